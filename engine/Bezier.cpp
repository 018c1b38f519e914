/*
 * Evaluates cubic Bezier curves and finds points on them by arc length. The search cuts the curve
 * at a trial parameter and measures the piece with the same ten-sample rule as the whole, and the
 * part functions evaluate at the parameter it returns. No state is kept between calls.
 */
#include "engine/Bezier.h"

#include <cmath>

float Bezier(float t, const float P[4]) {
  const float u = 1 - t;
  return u * u * u * P[0] + 3 * t * u * u * P[1] + 3 * t * t * u * P[2] + t * t * t * P[3];
}

float BezierDer(const float P[4], float t) {
  return 3 * (t * t * (-P[0] + 3 * P[1] - 3 * P[2] + P[3]) + 2 * t * (P[0] - 2 * P[1] + P[2]) + (P[1] - P[0]));
}

float BezierVel(float t, const float X[4], const float Y[4]) {
  const float dx = BezierDer(X, t), dy = BezierDer(Y, t);
  return std::sqrt(dx * dx + dy * dy);
}

float BezierLength(const float X[4], const float Y[4]) {
  float sum = 0;
  for (int i = 0; i < 10; ++i) sum += BezierVel(0.05f + 0.1f * i, X, Y);
  return sum / 10;
}

void BezierCut(const float P[4], float Q[4], float t) {
  // Q must not be P: later lines still read P[1] and P[2].
  Q[0] = P[0];
  Q[1] = P[0] + (P[1] - P[0]) * t;
  Q[2] = P[0] + (P[0] - 2 * P[1] + P[2]) * t * t + 2 * (P[1] - P[0]) * t;
  Q[3] = Bezier(t, P);
}

float BezierPartParam(float s, const float X[4], const float Y[4]) {
  if (s <= 0) return 0;
  if (s >= 1) return 1;
  const float target = s * BezierLength(X, Y);
  // Bisection with steps 0.5, 0.25 down to 1/1024. On an evenly parametrised straight segment s =
  // 0.3 goes 0.5, 0, 0.25, 0.375, 0.3125 and closes in.
  float t = 0.5f, h = 0.5f;
  for (int i = 0; i < 10; ++i) {
    float Xc[4], Yc[4];
    BezierCut(X, Xc, t);
    BezierCut(Y, Yc, t);
    t = target > BezierLength(Xc, Yc) ? t + h : t - h;
    h /= 2;
  }
  return t;
}

void BezierPartPos(float s, const float X[4], const float Y[4], float& x, float& y) {
  const float t = BezierPartParam(s, X, Y);
  x = Bezier(t, X);
  y = Bezier(t, Y);
}

void BezierPartPosDer(float s, const float X[4], const float Y[4], float& x, float& y, float& dx, float& dy) {
  const float t = BezierPartParam(s, X, Y);
  x = Bezier(t, X);
  y = Bezier(t, Y);
  dx = BezierDer(X, t);
  dy = BezierDer(Y, t);
}

void BezierPartCut(float s, const float X[4], const float Y[4], float Xc[4], float Yc[4]) {
  const float t = BezierPartParam(s, X, Y);
  BezierCut(X, Xc, t);
  BezierCut(Y, Yc, t);
}
