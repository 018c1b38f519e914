// Points, sizes and rectangles in points, y growing upwards.
#ifndef TESSERLACE_PLATFORM_UI_GEOMETRY_H
#define TESSERLACE_PLATFORM_UI_GEOMETRY_H

#include <algorithm>

namespace ui {

struct Point {
  double x = 0, y = 0;
};

struct Size {
  double width = 0, height = 0;
};

struct Rect {
  Point origin;
  Size size;
  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  double midX() const { return origin.x + size.width * 0.5; }
  double midY() const { return origin.y + size.height * 0.5; }
  double width() const { return size.width; }
  double height() const { return size.height; }
};

inline Point MakePoint(double x, double y) { return Point{x, y}; }
inline Size MakeSize(double w, double h) { return Size{w, h}; }
inline Rect MakeRect(double x, double y, double w, double h) { return Rect{{x, y}, {w, h}}; }

// Written as negated comparisons so that a NaN side counts as empty, just like a zero or negative
// one.
inline bool IsEmptyRect(const Rect& r) { return !(r.size.width > 0) || !(r.size.height > 0); }

// Half-open on the far edges, so adjacent rectangles never both contain a point.
inline bool PointInRect(Point p, const Rect& r) {
  return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

// Negative dx and dy grow the rectangle. Too large an inset leaves a negative size rather than
// clamping: a width of 10 inset by 6 becomes -2, which IsEmptyRect reports as empty.
inline Rect InsetRect(const Rect& r, double dx, double dy) {
  return MakeRect(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}

inline Rect OffsetRect(const Rect& r, double dx, double dy) {
  return MakeRect(r.origin.x + dx, r.origin.y + dy, r.size.width, r.size.height);
}

inline Rect IntersectionRect(const Rect& a, const Rect& b) {
  double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
  double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
  if (x1 <= x0 || y1 <= y0) return Rect{};
  return MakeRect(x0, y0, x1 - x0, y1 - y0);
}

// An empty rectangle adds nothing, not even its origin, so a union can be accumulated starting
// from Rect{}. If both are empty, b comes back unchanged.
inline Rect UnionRect(const Rect& a, const Rect& b) {
  if (IsEmptyRect(a)) return b;
  if (IsEmptyRect(b)) return a;
  double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
  double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
  return MakeRect(x0, y0, x1 - x0, y1 - y0);
}

// Exact comparison with no tolerance: values that differ by rounding are unequal, and a NaN
// coordinate makes a point unequal even to itself.
inline bool operator==(Point a, Point b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(Size a, Size b) { return a.width == b.width && a.height == b.height; }
inline bool operator==(const Rect& a, const Rect& b) { return a.origin == b.origin && a.size == b.size; }

}  // namespace ui

#endif
