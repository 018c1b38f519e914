// Exact oracles for triangulation tests: coordinates on a 1/256 grid are
// scaled to integers and every predicate is evaluated in __int128.
#ifndef TESSERLACE_ENGINE_TESTS_TRIANGULATIONORACLE_H
#define TESSERLACE_ENGINE_TESTS_TRIANGULATIONORACLE_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/Triangulation.h"

using i128 = __int128;

struct Fixed {
  int64_t x, y;
};
// The point scaled by 256; fails the test when it is off the grid.
Fixed Scaled(const CMyPoint& p);
i128 Orient(const CMyPoint& a, const CMyPoint& b, const CMyPoint& c);
i128 InCircle(const CMyPoint& a, const CMyPoint& b, const CMyPoint& c, const CMyPoint& d);

enum class Shape { kUniform, kGrid, kHalfGrid, kCircle, kCocircular, kCollinearPrefix, kDuplicates };
const char* ShapeName(Shape s);
constexpr Shape kShapes[] = {Shape::kUniform, Shape::kGrid, Shape::kHalfGrid, Shape::kCircle,
                             Shape::kCocircular, Shape::kCollinearPrefix, Shape::kDuplicates};

// n points (or about n) of the shape inside [1, side - 1]^2, on the 1/256 grid.
std::vector<PMyPoint> MakePoints(Shape shape, int n, float side, std::mt19937& rng);
// The four corners of [0, side]^2, counter-clockwise from the lower left.
std::vector<PMyPoint> Corners(float side);

struct CheckOptions {
  bool delaunay = true;     // empty circle across every unmarked edge
  bool bruteForce = false;  // triangles equal the brute-force Delaunay set (when unique)
  i128 area2 = -1;          // expected doubled area (scaled); -1: the hull of the points
};

// Every structural invariant of a built triangulation over its own points;
// the empty string when all hold, else the first fault found.
std::string CheckTriangulation(const CTriangulation& t, const CheckOptions& options = {});

#endif
