// Coefficients of a blended B-spline through a W x H grid of data at the
// interior knots: tridiagonal sweeps along every interior row, then along
// every interior column. The equation of knot k is
//   B3(k - 1, k, c) x[k - 1] + B3(k, k, c) x[k] + B3(k + 1, k, c) x[k + 1] = d[k]
// with x[0] and x[last] taken as 0. Written: rows 0 .. H - 2 of the columns
// 1 .. W - 2 (row 0 with zeros); the rest of out is left as it was.
//
// Each returns false, writing nothing, for a missing grid or when the work
// storage could not be had. Sizes below 3 solve nothing.
#ifndef TESSERLACE_HOST_PIXELS_SPLINESOLVERS_H
#define TESSERLACE_HOST_PIXELS_SPLINESOLVERS_H

#include <cstdint>

// flag != 0 only copies the bytes into out as floats; flag 0 solves with c.
bool __PROGONKA(int32_t W, int32_t H, float* out, const uint8_t* data, float c, int32_t flag);
// The cubic spline (c = 1).
bool PROGONKA1(int32_t W, int32_t H, float* out, const float* data);
// Per-knot factors: cx in the row pass, cy in the column pass, each equation
// taking the factor of its own knot.
bool PROGONKA(int32_t W, int32_t H, float* out, const float* data, const float* cx, const float* cy);

#endif
