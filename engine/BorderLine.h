// Border polylines of the mesh builder and the approximation that turns a
// traced pixel staircase into a smooth, evenly resampled polyline.
#ifndef TESSERLACE_ENGINE_BORDERLINE_H
#define TESSERLACE_ENGINE_BORDERLINE_H

#include <cstddef>
#include <cstdint>
#include <list>

#include "engine/MyPoint.h"

// A polyline of shared points with a reading cursor.
class CBaseLine {
 public:
  using List = std::list<PMyPoint>;
  using It = List::iterator;

  CBaseLine() : cursor(points.end()) {}
  virtual ~CBaseLine() = default;
  CBaseLine(const CBaseLine&) = delete;
  CBaseLine& operator=(const CBaseLine&) = delete;

  // Appends p; a point equal to the first closes the line (and is still
  // appended), a point equal to the last is not added. PushFront mirrors it.
  void PushBack(CMyPoint* p);
  void PushFront(CMyPoint* p);

  // The cursor walks forward from the list's end (before the first point)
  // or backward from a point; null once it runs off.
  CMyPoint* GetNext();
  CMyPoint* GetLast();
  void SetCursorFirst();

  size_t Count() const { return points.size(); }
  // Sum of |dx| + |dy| over consecutive points.
  float ApproxLength() const;
  // The largest distance of a point strictly between first and last from the
  // line through them (farthest = the first such point); 0 when none lies
  // between, and farthest is then left alone.
  double FindMaxDeviation(It first, It last, It& farthest) const;

  List points;
  It cursor;
  bool forward = true;
  bool closed = false;
};

class CBorderLine : public CBaseLine {
 public:
  // Node marking, stair smoothing, Douglas-Peucker against tolerance and,
  // unless step is -1, resampling at step. New points go through the set.
  void Approximate(CPointsStorage& set, float step, float tolerance);
  // Marks corners and extremes as nodes; -1 for lines of fewer than 3 points.
  int PrepareLineToTrace(CPointsStorage& set);
  // The node rules at one position; false when they need points past the end.
  bool PrepareCheckAngle(It pos, CPointsStorage& set);
  bool PrepareCheckMinmax(It pos, CPointsStorage& set);
  void InsertPoints(float step, CPointsStorage& set);
  void MarkAllPointsAsNodes();

  uint8_t rightColour = 0;  // mask value on the right of the traced direction
  uint8_t leftColour = 0;

 private:
  void ClearWorkFlags();
  void SmoothStairs(CPointsStorage& set);
  void Simplify(float tolerance);
};

// The line through two points as a*x + b*y + c = 0.
class CMathLine {
 public:
  CMathLine(const CMyPoint* p, const CMyPoint* q, float eps);
  // The crossing point (z -10), or null for (nearly) parallel lines.
  PMyPoint Intersection(const CMathLine& o) const;

  double a = 0, b = 0, c = 0, norm = 0;
  float epsilon = 0;
};

PMyPoint MiddlePoint(const CMyPoint& p, const CMyPoint& q);
// Nearest integer; an exact half goes down.
double Round(double x);

#endif
