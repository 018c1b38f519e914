// Cubic Bezier routines on one coordinate P[0..3] or on a pair X, Y of them,
// with the arc-length parameter search the work path is sampled by.
#ifndef TESSERLACE_ENGINE_BEZIER_H
#define TESSERLACE_ENGINE_BEZIER_H

float Bezier(float t, const float P[4]);
float BezierDer(const float P[4], float t);
// Speed |(X'(t), Y'(t))|.
float BezierVel(float t, const float X[4], const float Y[4]);
// Arc length by the midpoint rule over ten samples (exact for a straight,
// evenly parametrised segment).
float BezierLength(const float X[4], const float Y[4]);
// Control values of the part [0, t].
void BezierCut(const float P[4], float Q[4], float t);

// The parameter at which the arc length from the start is s times the whole
// length (s <= 0 gives 0, s >= 1 gives 1), and the point, the point and the
// derivative, or the cut part [0, t] there.
float BezierPartParam(float s, const float X[4], const float Y[4]);
void BezierPartPos(float s, const float X[4], const float Y[4], float& x, float& y);
void BezierPartPosDer(float s, const float X[4], const float Y[4], float& x, float& y, float& dx, float& dy);
void BezierPartCut(float s, const float X[4], const float Y[4], float Xc[4], float Yc[4]);

#endif
