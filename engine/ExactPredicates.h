// Exact signs of the two geometric predicates of the triangulation, for
// finite float coordinates. A fast double evaluation answers when its result
// is above Shewchuk's forward error bound for the same formula; otherwise the
// determinant is summed exactly from error-free products and sums.
#ifndef TESSERLACE_ENGINE_EXACTPREDICATES_H
#define TESSERLACE_ENGINE_EXACTPREDICATES_H

// Sign of (b - a) x (c - a): +1 counter-clockwise (y up), -1 clockwise, 0 collinear.
int Orient2DSign(double ax, double ay, double bx, double by, double cx, double cy);

// +1 when d lies strictly inside the circle through a, b, c (counter-clockwise),
// -1 strictly outside, 0 on it. The sign flips when a, b, c run clockwise.
int InCircleSign(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy);

#endif
