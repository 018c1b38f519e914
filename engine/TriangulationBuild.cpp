// The sweep build, the Delaunay flips and the flip itself.
#include <algorithm>

#include "engine/ExactPredicates.h"
#include "engine/Triangulation.h"

namespace {
const char kErrSweep[] = "Error: Build primitive: cannot find border! (Neighbours search failed)";
const char kErrIsDelone[] = "Error: IsDelone: Wrong pair of triangles - no common side!";
const char kErrRebuildPair[] = "Error: RebuildTriangles: Wrong pair of triangles - no common side!";
const char kErrRebuildN1[] = "Error: RebuildTriangles: Wrong neighbours info in CTriangles!";
const char kErrRebuildN2[] = "Error:  RebuildTriangles: Wrong neighbours info in CTriangles!";
const char kErrRebuildRibs[] = "Error! RebuildTriangles : cannot restore restriction ribs info!";
const char kErrFlips[] = "Error! CTriangulation: Delaunay flips do not end.";

int SlotOf(const CTriangle* t, const CTriangle* u) {
  for (int k = 0; k < 3; ++k)
    if (t->n[k] == u) return k;
  return -1;
}

// Points t's slot for the edge a-b at u (t may be null).
void LinkAcross(CTriangle* t, const CMyPoint* a, const CMyPoint* b, CTriangle* u) {
  if (t) t->SetAcross(a, b, u);
}
}  // namespace

bool CTriangulation::BuildPrimitive() {
  const size_t n = points_.size();
  if (n < 3) return false;
  built_ = true;
  DeleteTriangles();
  CheckPointsFree();
  auto P = [this](size_t i) { return points_[i].get(); };
  // The first point off the line of the first two: every point before it is
  // collinear, and fanning them to it gives no flat triangle.
  size_t m = 2;
  while (m < n && ::ConvexTest(*P(0), *P(1), *P(m)) == 0) ++m;
  if (m == n) return false;  // all on one line: nothing with an area to build
  const bool ccw = ::ConvexTest(*P(0), *P(1), *P(m)) > 0;

  // The hull as a ring over point indices; edgeTri[i] lies inside the edge i -> next[i].
  std::vector<size_t> next(n), prev(n);
  std::vector<CTriangle*> edgeTri(n, nullptr);
  auto make = [this](CMyPoint* a, CMyPoint* b, CMyPoint* c) {
    CTriangle* t = AddTriangle();
    if (!t) throw kErrSweep;
    t->SetCorners(a, b, c);
    t->AttachToPoints();
    return t;
  };
  auto link = [](size_t a, size_t b, std::vector<size_t>& nx, std::vector<size_t>& pv) {
    nx[a] = b;
    pv[b] = a;
  };
  CTriangle* before = nullptr;
  std::vector<CTriangle*> fan;
  for (size_t i = 0; i + 1 < m; ++i) {
    CTriangle* t = ccw ? make(P(i), P(i + 1), P(m)) : make(P(i + 1), P(i), P(m));
    LinkAcross(t, P(i), P(m), before);
    LinkAcross(before, P(i), P(m), t);
    before = t;
    fan.push_back(t);
  }
  if (ccw) {
    for (size_t i = 0; i + 1 < m; ++i) {
      link(i, i + 1, next, prev);
      edgeTri[i] = fan[i];
    }
    link(m - 1, m, next, prev);
    edgeTri[m - 1] = fan.back();
    link(m, 0, next, prev);
    edgeTri[m] = fan.front();
  } else {
    link(0, m, next, prev);
    edgeTri[0] = fan.front();
    link(m, m - 1, next, prev);
    edgeTri[m] = fan.back();
    for (size_t i = m - 1; i >= 1; --i) {
      link(i, i - 1, next, prev);
      edgeTri[i] = fan[i - 1];
    }
  }

  // Each further point is right of (or above) all before it, so it sees a
  // chain of hull edges around the last point added; each seen edge gets a
  // triangle to it.
  for (size_t j = m + 1; j < n; ++j) {
    CMyPoint* q = P(j);
    auto visible = [&](size_t e) { return ::ConvexTest(*P(e), *P(next[e]), *q) < 0; };
    size_t first = j - 1, last = j - 1, steps = 0;
    while (visible(prev[first]) && ++steps < n) first = prev[first];
    while (visible(last) && ++steps < 2 * n) last = next[last];
    if (first == last || steps >= 2 * n) throw kErrSweep;
    CTriangle* left = nullptr;
    CTriangle* firstNew = nullptr;
    for (size_t e = first; e != last; e = next[e]) {
      CTriangle* t = make(P(next[e]), P(e), q);
      LinkAcross(t, P(e), P(next[e]), edgeTri[e]);
      LinkAcross(edgeTri[e], P(e), P(next[e]), t);
      LinkAcross(t, P(e), q, left);
      LinkAcross(left, P(e), q, t);
      left = t;
      if (!firstNew) firstNew = t;
    }
    link(first, j, next, prev);
    link(j, last, next, prev);
    edgeTri[first] = firstNew;
    edgeTri[j] = left;
  }
  return true;
}

bool CTriangulation::BuildDelone() {
  if (!built_ && !BuildPrimitive()) return false;
  if (used_ == 0 && !BuildPrimitive()) return false;
  ResetFlipBudget();
  FlipQueue queue;
  for (int32_t i = 0; i < used_; ++i) {
    CTriangle* t = table_[size_t(i)];
    for (int j = 0; j < 3; ++j) QueueFlip(queue, t, t->n[j]);
  }
  FlipUntilDelaunay(queue);
  return true;
}

void CTriangulation::ResetFlipBudget() {
  const uint64_t n = points_.size() + 4;
  flipBudget_ = n * (n - 1) / 2 + 16;
}

void CTriangulation::QueueFlip(FlipQueue& queue, CTriangle* t, CTriangle* u) {
  // An earlier flip in the same round may have parted the two.
  if (!u || SlotOf(t, u) < 0 || IsDelone(t, u) || !RebuildTriangles(t, u)) return;
  // Every flip lowers the lifted surface, so no edge comes back: at most one
  // flip per pair of points.
  if (flipBudget_ == 0) throw kErrFlips;
  --flipBudget_;
  queue.emplace_back(t, u);
}

void CTriangulation::FlipUntilDelaunay(FlipQueue& queue) {
  while (!queue.empty()) {
    const auto pr = queue.front();
    queue.pop_front();
    for (CTriangle* x : {pr.first, pr.second}) {
      CTriangle* other = x == pr.first ? pr.second : pr.first;
      CTriangle* around[3] = {x->n[0], x->n[1], x->n[2]};
      for (CTriangle* z : around)
        if (z && z != other) QueueFlip(queue, x, z);
    }
  }
}

void CTriangulation::RepairAround(const std::vector<CTriangle*>& fresh) {
  ResetFlipBudget();
  FlipQueue queue;
  for (CTriangle* t : fresh)
    for (int j = 0; j < 3; ++j) QueueFlip(queue, t, t->n[j]);
  FlipUntilDelaunay(queue);
}

bool CTriangulation::IsDelone(const CTriangle* t1, const CTriangle* t2) const {
  const int k1 = SlotOf(t1, t2), k2 = SlotOf(t2, t1);
  if (k1 < 0 || k2 < 0) throw kErrIsDelone;
  // The far corner of t2 strictly inside t1's circumcircle wants the flip;
  // on the circle (a tie) the edge stays. Same outcome as comparing the
  // smallest angles, without their rounding.
  const CMyPoint &a = *t1->v[0], &b = *t1->v[1], &c = *t1->v[2], &d = *t2->v[k2];
  return InCircleSign(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y) <= 0;
}

bool CTriangulation::RebuildTriangles(CTriangle* t1, CTriangle* t2) {
  const int k1 = SlotOf(t1, t2), k2 = SlotOf(t2, t1);
  if (k1 < 0 || k2 < 0) throw kErrRebuildPair;
  if (t1->r[(k1 + 1) % 3] || t2->r[(k2 + 1) % 3]) return false;
  CMyPoint* a1 = t1->v[k1].get();
  CMyPoint* p = t1->v[(k1 + 1) % 3].get();
  CMyPoint* q = t1->v[(k1 + 2) % 3].get();
  CMyPoint* a2 = t2->v[k2].get();
  // Strictly convex only: a collinear corner would leave a flat triangle.
  if (::ConvexTest(*a1, *p, *a2) <= 0 || ::ConvexTest(*a1, *q, *a2) >= 0) return false;
  Pairs marks;
  TakeMarks(t1, marks);
  TakeMarks(t2, marks);
  CTriangle* const c1[3] = {t1->n[0], t1->n[1], t1->n[2]};
  CTriangle* const c2[3] = {t2->n[0], t2->n[1], t2->n[2]};
  PMyPoint hold[4] = {PMyPoint(a1), PMyPoint(p), PMyPoint(q), PMyPoint(a2)};
  // Only four list entries change: P loses t2, Q loses t1, A2 gains t1, A1 gains t2.
  auto drop = [](CMyPoint* x, CTriangle* t) {
    x->triangles.erase(std::remove(x->triangles.begin(), x->triangles.end(), t), x->triangles.end());
  };
  drop(p, t2);
  drop(q, t1);
  a2->triangles.push_back(t1);
  a1->triangles.push_back(t2);
  t1->SetCorners(a1, p, a2);
  t2->SetCorners(a2, q, a1);
  t1->n[0] = c2[(k2 + 1) % 3];
  t1->n[1] = t2;
  t1->n[2] = c1[(k1 + 2) % 3];
  t2->n[0] = c1[(k1 + 1) % 3];
  t2->n[1] = t1;
  t2->n[2] = c2[(k2 + 2) % 3];
  if (CTriangle* o = t1->n[0]) {
    const int s = SlotOf(o, t2);
    if (s < 0) throw kErrRebuildN1;
    o->n[s] = t1;
  }
  if (CTriangle* o = t2->n[0]) {
    const int s = SlotOf(o, t1);
    if (s < 0) throw kErrRebuildN2;
    o->n[s] = t2;
  }
  RestoreMarks(marks, kErrRebuildRibs);
  return true;
}
