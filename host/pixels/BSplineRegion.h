// Evaluators of a two-dimensional blended B-spline given by a W x H grid of
// coefficients (row-major, knot (x, y) at index y * W + x). The enlarged
// output is W * sx wide: cell (gx, gy) owns sx columns and sy rows, sample
// (s, r) at (gy * sy + r) * (W * sx) + gx * sx + s and position
// (gx + s / sx, gy + r / sy). Knot output is W wide, one entry per knot.
//
// Only cells 2 <= gx <= W - 3, 2 <= gy <= H - 3 are written (the differences:
// 1 <= gx <= W - 1, 1 <= gy <= H - 1); everything else is left as it is.
// Each sample sums the 16 knots gx + i, gy + j, i, j = -1 .. 2. The caller
// owns every grid. Unused parameters are unnamed.
//
// Each returns false, writing nothing, for a missing grid or a non-positive
// enlargement, or when its weight tables could not be made.
#ifndef TESSERLACE_HOST_PIXELS_BSPLINEREGION_H
#define TESSERLACE_HOST_PIXELS_BSPLINEREGION_H

#include <cstdint>

// Bi per knot with blend factors cx (along x) and cy (along y) at the knot; a
// null grid stands for 1. Clamped to 0..255.
bool RSplineRegion(int32_t W, int32_t H, int32_t sx, int32_t sy, const uint8_t*, const float* coef,
                   const float* cx, const float* cy, float* out);
// The cubic's slope at knot (gx, gy) in every sample of the cell: along y for
// flag 0, along x otherwise. Not clamped.
bool RSplineRegionVar(int32_t W, int32_t H, int32_t sx, int32_t sy, const uint8_t*, const float* coef,
                      const float*, const float*, float* out, int32_t flag);
// One blend factor c, through CreateBMass tables; clamped, truncated bytes.
bool RSplineRegionQuick(int32_t W, int32_t H, int32_t sx, int32_t sy, const uint8_t*, const float* coef,
                        float c, uint8_t* out);
// The quadratic form on bytes: a 3 x 3 window of knots gx .. gx + 2, weights
// from the caller's table (normally CreateBMass2(n)) for both axes, so sx and
// sy must both be its n. Clamped, truncated bytes.
bool RSplineRegionQuickB2(int32_t W, int32_t H, int32_t sx, int32_t sy, const uint8_t* data, uint8_t* out,
                          const float* table);
// B2 + c * Ai tables with per-knot factors (null grid: 1). Not clamped.
bool RSplineRegionQuickAiBi(int32_t W, int32_t H, int32_t sx, int32_t sy, const uint8_t*, const float* coef,
                            const float* cx, const float* cy, float* out);
// The cubic's slope at every knot, along x for flag 1, along y otherwise,
// into knot output.
bool RSplineRegionQuickAiBiVar(int32_t W, int32_t H, int32_t, int32_t, const uint8_t*, const float* coef,
                               const float*, const float*, float* out, int32_t flag);
// The cubic's value at every knot, into knot output.
bool RSplineRegionQuickAiBi2(int32_t W, int32_t H, const uint8_t*, const float* coef, float* out);
// (1/36) * the sum over offsets i, j in -2 .. 1 of w(j) w(i) coef, with the
// weights 1, 1, -5, 9, into knot output.
bool RSplineRegionQuickAiBi1(int32_t W, int32_t H, int32_t, int32_t, const uint8_t*, const float* coef,
                             const float*, const float*, float* out);
// coef(gx, gy) - coef(gx - 1, gy) for flag != 0, else coef(gx, gy) -
// coef(gx, gy - 1), into knot output.
bool RSplineRegionQuickAiBiVar1(int32_t W, int32_t H, int32_t, int32_t, const uint8_t*, const float* coef,
                                const float*, const float*, float* out, int32_t flag);

#endif
