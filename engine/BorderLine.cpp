/*
 * Reduces a traced outline to its significant points and can resample it evenly. The line is a
 * list of shared points, and flags on the points carry decisions from one pass to the next.
 * Approximate drives the passes: mark corners and extremes, replace stairs by segment midpoints,
 * clear the marks, pick nodes by deviation, drop the rest, then insert points. The storage can
 * return a point that is already in use, so a flag set here may show up in another line. A closed
 * line holds its first point again at the end.
 */
#include "engine/BorderLine.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace {

using It = CBaseLine::It;

// Marks that belong to one pass; ClearWorkFlags removes them so that the next pass does not take
// them for its own.
constexpr uint32_t kWorkFlags = kPtNode | kPtInserted | kPtDeleted;
// Resampling never packs points closer than this (they would merge in the set).
constexpr double kMinSpacing = 0.05;

int Sign(float v) { return (v > 0) - (v < 0); }

}  // namespace

// ---- CBaseLine ----

void CBaseLine::PushBack(CMyPoint* p) {
  if (!p) return;
  // A point on the far end closes the line and is still stored, as the closing copy; only a repeat
  // of the neighbouring end is dropped, since it would make a zero-length segment.
  if (!points.empty() && points.front()->SamePlace(*p)) closed = true;
  if (!points.empty() && points.back()->SamePlace(*p)) return;
  points.push_back(p);
}

void CBaseLine::PushFront(CMyPoint* p) {
  if (!p) return;
  if (!points.empty() && points.back()->SamePlace(*p)) closed = true;
  if (!points.empty() && points.front()->SamePlace(*p)) return;
  points.push_front(p);
}

CMyPoint* CBaseLine::GetNext() {
  // Forward steps first and then reads, so after SetCursorFirst the first call gives the second
  // point; past the end it returns null once and then wraps to the start. Backward reads first and
  // then steps, and stays null once the front has been given.
  if (forward) {
    cursor = cursor == points.end() ? points.begin() : std::next(cursor);
    return cursor == points.end() ? nullptr : cursor->get();
  }
  if (cursor == points.end()) return nullptr;
  CMyPoint* p = cursor->get();
  cursor = cursor == points.begin() ? points.end() : std::prev(cursor);
  return p;
}

CMyPoint* CBaseLine::GetLast() {
  forward = false;
  if (points.empty()) {
    cursor = points.end();
    return nullptr;
  }
  cursor = std::prev(points.end());
  return GetNext();
}

void CBaseLine::SetCursorFirst() {
  forward = true;
  cursor = points.begin();
}

float CBaseLine::ApproxLength() const {
  float sum = 0;
  // Adds |dx| + |dy|, not the true distance: a step of (3, 4) counts 7. For an empty line b is
  // never advanced.
  for (auto a = points.begin(), b = a; a != points.end() && ++b != points.end(); ++a)
    sum += std::fabs((*b)->x - (*a)->x) + std::fabs((*b)->y - (*a)->y);
  return sum;
}

double CBaseLine::FindMaxDeviation(It first, It last, It& farthest) const {
  if (first == last || std::next(first) == last) return 0;
  const CMathLine line(first->get(), last->get(), 0.01f);
  // Starting below 0 lets the first interior point win even at distance 0, so farthest is set even
  // when the points are collinear or the two ends coincide. With no interior point, farthest is
  // left untouched.
  double best = -1;
  for (It it = std::next(first); it != last && it != points.end(); ++it) {
    const double d =
        line.epsilon > std::fabs(line.norm) ? 0 : std::fabs(line.a * (*it)->x + line.b * (*it)->y + line.c) / line.norm;
    if (d > best) {
      best = d;
      farthest = it;
    }
  }
  return best < 0 ? 0 : best;
}

// ---- CBorderLine ----

int CBorderLine::PrepareLineToTrace(CPointsStorage& set) {
  if (points.size() < 3) return -1;
  ClearWorkFlags();
  // List iterators survive insertions elsewhere, so these two still mark the real ends after the
  // guard points are added.
  const It realFirst = points.begin();
  const It closingCopy = std::prev(points.end());
  if (closed) {
    // Let the rules see across the seam: the point before the closing copy
    // goes in front, the second point after the end.
    points.push_front(*std::prev(closingCopy));
    points.push_back(*std::next(realFirst));
  }
  // Starts at the real first point, not the front guard. The seam corner is tested once, with the
  // closing copy as the middle point.
  for (It it = realFirst; PrepareCheckAngle(it, set); ++it) {
  }
  for (It it = points.begin(); it != points.end() && PrepareCheckMinmax(it, set); ++it) {
  }
  if (closed) {
    // A node the angle rule put after the closing copy lies on the first
    // segment: move it there, so the line still ends on its first point.
    const It trailing = std::prev(points.end());
    points.splice(std::next(realFirst), points, std::next(closingCopy), trailing);
    points.pop_front();
    points.pop_back();

    size_t nodes = 0;
    // Skips the first point, as the closing copy stands for the same corner and would count twice.
    for (It it = std::next(points.begin()); it != points.end(); ++it) nodes += (*it)->Has(kPtNode);
    if (nodes <= 1) {
      // A blob without corners still needs two anchors.
      It hi = points.begin(), lo = points.begin();
      for (It it = points.begin(); it != points.end(); ++it) {
        if ((*it)->x > (*hi)->x) hi = it;
        if ((*it)->x < (*lo)->x) lo = it;
      }
      (*hi)->Set(kPtNode);
      (*lo)->Set(kPtNode);
    }
  }
  return 0;
}

// Classifies the corner at the middle of three points; false means fewer than three are left and
// ends the caller's loop. For (0,0), (5,0), (5,2) the node goes to (4.5, 0). For (0,0), (2,0),
// (2,6) it goes to (2, 0.5).
bool CBorderLine::PrepareCheckAngle(It pos, CPointsStorage& set) {
  if (pos == points.end()) return false;
  const It i1 = std::next(pos);
  if (i1 == points.end()) return false;
  const It i2 = std::next(i1);
  if (i2 == points.end()) return false;
  CMyPoint &p0 = **pos, &p1 = **i1, &p2 = **i2;
  const float d1x = p1.x - p0.x, d1y = p1.y - p0.y, d2x = p2.x - p1.x, d2y = p2.y - p1.y;
  const float ax1 = std::fabs(d1x), ay1 = std::fabs(d1y), ax2 = std::fabs(d2x), ay2 = std::fabs(d2y);
  // Traced points lie on pixel corners, so the comparisons are exact.
  if ((ax1 > 2 && ay2 > 2) || (ay1 > 2 && ax2 > 2)) {
    p1.Set(kPtNode);  // two long runs at a right angle: a real corner
  } else if ((ay1 == 2 && ax2 == 2) || (ax1 == 2 && ay2 == 2)) {
    p1.Set(kPtNode);
  } else if ((ax2 == 2 && ay1 > 2) || (ay2 == 2 && ax1 > 2)) {
    // A two-pixel step after a long run: the corner moves half a pixel back.
    CMyPoint* q = set.Add(p1.x - 0.5f * Sign(d1x), p1.y - 0.5f * Sign(d1y));
    q->Set(kPtNode);
    points.insert(i1, q);
  } else if ((ay1 == 2 && ax2 > 2) || (ax1 == 2 && ay2 > 2)) {
    CMyPoint* q = set.Add(p1.x + 0.5f * Sign(d2x), p1.y + 0.5f * Sign(d2y));
    q->Set(kPtNode);
    points.insert(i2, q);
  }
  return true;
}

bool CBorderLine::PrepareCheckMinmax(It pos, CPointsStorage& set) {
  // Points added by this rule are stepped over, here and as the next neighbour, so the test
  // compares the outline's own segments.
  if ((*pos)->Has(kPtInserted)) return true;
  It i1 = std::next(pos);
  if (i1 != points.end() && (*i1)->Has(kPtInserted)) ++i1;
  if (i1 == points.end()) return false;
  const It i2 = std::next(i1);
  if (i2 == points.end()) return false;
  const It i3 = std::next(i2);
  if (i3 == points.end()) return false;
  const CMyPoint &p0 = **pos, &p1 = **i1, &p2 = **i2, &p3 = **i3;
  if (p1.Has(kPtNode) && p2.Has(kPtNode)) return true;
  // In and out of the segment p1-p2 in opposite senses: a local extreme.
  if ((p1.x - p0.x) * (p2.x - p3.x) > 0 || (p1.y - p0.y) * (p2.y - p3.y) > 0) {
    CMyPoint* q = nullptr;
    if (p2.x != p1.x)
      q = set.Add(p1.x + 0.5f * (p2.x - p1.x), p1.y);
    else if (p2.y != p1.y)
      q = set.Add(p1.x, p1.y + 0.5f * (p2.y - p1.y));
    if (q) {
      q->Set(kPtNode | kPtInserted);
      points.insert(i2, q);
    }
  }
  return true;
}

void CBorderLine::ClearWorkFlags() {
  for (It it = points.begin(); it != points.end(); ++it) {
    // The ends of an open line keep their flags: they are nodes from tracing, and SmoothStairs
    // would delete them otherwise.
    const bool end = it == points.begin() || std::next(it) == points.end();
    if (closed || !end) (*it)->Clear(kWorkFlags);
  }
}

void CBorderLine::SmoothStairs(CPointsStorage& set) {
  // The positions are collected first so that new midpoints are not halved again. The stair (0,0),
  // (1,0), (1,1), (2,1) yields (0.5,0), (1,0.5), (1.5,1), which lie on one slope.
  std::vector<It> original;
  original.reserve(points.size());
  for (It it = points.begin(); it != points.end(); ++it) original.push_back(it);
  for (size_t i = 0; i + 1 < original.size(); ++i) {
    CMyPoint &a = **original[i], &b = **original[i + 1];
    if (a.Has(kPtInserted) || b.Has(kPtInserted)) continue;
    CMyPoint* mid = set.Add(MiddlePoint(a, b));
    // The storage may hand back a point already marked deleted, which the final removal would take
    // out of the line.
    mid->Clear(kPtDeleted);
    points.insert(original[i + 1], mid);
    if (!a.Has(kPtNode)) a.Set(kPtDeleted);
    if (!b.Has(kPtNode)) b.Set(kPtDeleted);
  }
  // Removal waits until here because a marked point is still an end of the next segment.
  points.remove_if([](const PMyPoint& p) { return p->Has(kPtDeleted); });
}

void CBorderLine::Simplify(float tolerance) {
  // A tolerance of 1.5 splits at deviations of 1 and more. At 0.5 or below the threshold is 0 and
  // the points between two nodes all become nodes, collinear ones too.
  const double threshold = tolerance - 0.5 > 0 ? tolerance - 0.5 : 0.0;  // NaN: 0
  std::vector<std::pair<It, It>> stack;
  It prevNode = points.end();
  for (It it = points.begin(); it != points.end(); ++it) {
    if (!(*it)->Has(kPtNode)) continue;
    if (prevNode != points.end()) stack.emplace_back(prevNode, it);
    prevNode = it;
  }
  while (!stack.empty()) {
    // Copied out before the pop destroys the entry. The explicit stack replaces recursion, so a
    // long line cannot exhaust the call stack.
    const auto [first, last] = stack.back();
    stack.pop_back();
    It far = points.end();
    const double dev = FindMaxDeviation(first, last, far);
    if (far != points.end() && dev >= threshold) {
      (*far)->Set(kPtNode);
      stack.emplace_back(first, far);
      stack.emplace_back(far, last);
    }
  }
}

void CBorderLine::Approximate(CPointsStorage& set, float step, float tolerance) {
  if (points.size() < 3) return;
  PrepareLineToTrace(set);
  if (closed) {
    // Start on a node; the loop stays closed on its new first point.
    for (size_t guard = points.size(); guard > 0 && !points.front()->Has(kPtNode); --guard) {
      // Rotates by one: A B C A becomes B C A B. The guard ends the loop if no point is a node.
      points.pop_front();
      points.push_back(points.front());
    }
  }
  SmoothStairs(set);
  if (points.size() < 2) return;
  // The corner marks have done their work in SmoothStairs; Simplify now chooses anew, starting
  // from the anchors set below.
  ClearWorkFlags();
  if (closed) {
    // First and closing point coincide and give no chord to measure from, so the point before the
    // closing copy becomes a second anchor.
    points.front()->Set(kPtNode);
    (*std::prev(points.end(), 2))->Set(kPtNode);
  } else {
    // The ends were nodes from tracing; a shared point may have lost the flag.
    points.front()->Set(kPtNode);
    points.back()->Set(kPtNode);
  }
  Simplify(tolerance);
  points.remove_if([](const PMyPoint& p) { return !p->Has(kPtNode); });
  // A step of -1 turns resampling off. A closed line needs four entries, three corners and the
  // closing copy, to enclose an area.
  if (step != -1 && (!closed || points.size() >= 4)) InsertPoints(step, set);
}

void CBorderLine::InsertPoints(float step, CPointsStorage& set) {
  if (!(step > 0) || !std::isfinite(step)) return;
  for (It a = points.begin(); a != points.end();) {
    const It b = std::next(a);
    if (b == points.end()) break;
    const CMyPoint &pa = **a, &pb = **b;
    const double dx = double(pb.x) - pa.x, dy = double(pb.y) - pa.y;
    const double l1 = std::fabs(dx) + std::fabs(dy);
    // Counts in |dx| + |dy|. From (0,0) to (10,0) with step 4 this gives 2 points, at 3.33 and
    // 6.67, so the gaps come out shorter than the step.
    double q = std::floor(l1 / step);
    q = std::min(q, std::floor(l1 / kMinSpacing));
    if (q >= 1) {
      const size_t n = static_cast<size_t>(q);
      for (size_t k = 1; k <= n; ++k) {
        const double t = double(k) / double(n + 1);
        points.insert(b, set.Add(static_cast<float>(pa.x + t * dx), static_cast<float>(pa.y + t * dy)));
      }
    }
    // Jumps to the old neighbour, so the points just inserted are not subdivided.
    a = b;
  }
}

void CBorderLine::MarkAllPointsAsNodes() {
  for (auto& p : points) p->Set(kPtNode);
}

// ---- CMathLine and helpers ----

CMathLine::CMathLine(const CMyPoint* p, const CMyPoint* q, float eps) {
  if (!p || !q) return;
  // Coefficients of a*x + b*y + c = 0, not normalised; distances must be divided by norm. Through
  // (0,0) and (4,0), b is -4 and norm 4, so (1,3) gives 12 / 4 = 3.
  a = double(q->y) - p->y;
  b = -(double(q->x) - p->x);
  c = -(p->x * a + p->y * b);
  norm = std::sqrt(a * a + b * b);
  epsilon = eps;
}

PMyPoint CMathLine::Intersection(const CMathLine& o) const {
  const double det = a * o.b - o.a * b;
  // Parallel lines return an empty pointer, which callers must test; the negated comparison also
  // catches NaN.
  if (!(std::fabs(det) > epsilon)) return PMyPoint();
  return PMyPoint(new CMyPoint(static_cast<float>((o.c * b - c * o.b) / det),
                               static_cast<float>((c * o.a - o.c * a) / det), -10.0f));
}

PMyPoint MiddlePoint(const CMyPoint& p, const CMyPoint& q) {
  return PMyPoint(new CMyPoint(p.x + 0.5f * (q.x - p.x), p.y + 0.5f * (q.y - p.y), -10.0f));
}

double Round(double x) {
  const double f = std::floor(x);
  // Exact halves go down: 2.5 gives 2 and -2.5 gives -3, unlike std::round.
  return x - f > 0.5 ? std::ceil(x) : f;
}
