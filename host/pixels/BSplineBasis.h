// The blended uniform B-spline basis on integer knots: basis a (of knot a) at
// position x, with t = x - a. A blend factor c moves Bi from the quadratic
// B-spline B2 (c = 0, support [a - 2, a + 1)) to the cubic B-spline (c = 1,
// support [a - 2, a + 2)); Ai is the difference of the two.
#ifndef TESSERLACE_HOST_PIXELS_BSPLINEBASIS_H
#define TESSERLACE_HOST_PIXELS_BSPLINEBASIS_H

#include <cstdint>

// The unit piece of basis a that holds x: -2, -1, 0 or 1 for [a - 2, a - 1)
// ... [a + 1, a + 2); -3 outside them and for NaN.
int interval(int32_t a, float x);

float Ai(int32_t a, float x);
float B2(int32_t a, float x);
float Bi(int32_t a, float x, float c);  // B2 + c * Ai, through the two
float B3(int32_t a, float x, float c);  // the same value in one expression per piece

// The value (or slope) of the basis at the left end of the piece holding x,
// so constant on every piece: the basis at a knot.
float Ai1(int32_t a, float x);
float B21(int32_t a, float x);
float Bi1(int32_t a, float x);
float AiVar(int32_t a, float x);
float B2Var(int32_t a, float x);
float BiVar1(int32_t a, float x);

#endif
