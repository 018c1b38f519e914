// The incremental build inside a rectangle and the point insertion it uses.
#include <algorithm>
#include <cmath>

#include "engine/Triangulation.h"

namespace {
const char kErrRect[] = "Error! CTriangulation::BuildDelone2: (0)";
const char kErrNoStart[] = "Error! CTriangulation::BuildDelone2: (1)";
const char kErrInsert[] = "Error! CTriangulation::BuildDelone2: (2)";
const char kErrOutside[] = "Error! CTriangulation::BuildDelone2: (3) a point lies outside the rectangle.";
const char kErrWalk[] = "Error! CTriangulation::BuildDelone2: (4) the point walk does not end.";
const char kErrBreakDamaged[] = "Error! BreakRib: Triangulation structure is damaged!";
const char kErrBreakRibs[] = "Error! BreakRib : cannot restore restriction ribs info!";

// Points the outer triangle's slot for the edge a-b at t; the outer one must have that edge.
void Relink(CTriangle* outer, const CMyPoint* a, const CMyPoint* b, CTriangle* t) {
  if (outer && !outer->SetAcross(a, b, t)) throw kErrBreakDamaged;
}
}  // namespace

// Cuts the quadrilateral along c[0]-c[2]. Just that diagonal is linked; a null neighbour slot
// stands for the border of the mesh.
bool CTriangulation::BuildInitialTriangulation(const std::vector<PMyPoint>& c) {
  if (c.size() != 4 || !c[0] || !c[1] || !c[2] || !c[3]) return false;
  // Both halves must have an area and the quadrilateral be convex, or the
  // points said to lie inside it could lie outside both triangles.
  for (int i = 0; i < 4; ++i)
    if (::ConvexTest(*c[size_t(i)], *c[size_t(i + 1) % 4], *c[size_t(i + 2) % 4]) <= 0) throw kErrRect;
  if (used_ + 2 > capacity_) capacity_ = used_ + 2;
  CTriangle* t0 = AddTriangle();
  CTriangle* t1 = AddTriangle();
  t0->SetCorners(c[0].get(), c[1].get(), c[2].get());
  t1->SetCorners(c[2].get(), c[3].get(), c[0].get());
  t0->AttachToPoints();
  t1->AttachToPoints();
  // The diagonal lies opposite corner 1 in both halves, c[1] in t0 and c[3] in t1.
  t0->n[1] = t1;
  t1->n[1] = t0;
  return true;
}

// Crosses the first edge that has p strictly on its right until no edge has, so the result may
// have p on its border.
CTriangle* CTriangulation::Walk(CTriangle* t, const CMyPoint& p) const {
  // In a Delaunay triangulation this walk visits no triangle twice.
  for (int32_t steps = 0; steps <= used_; ++steps) {
    int i = 0;
    while (i < 3 && ::ConvexTest(*t->v[i], *t->v[(i + 1) % 3], p) >= 0) ++i;
    if (i == 3) return t;
    // With p right of v[1]-v[2], i is 1 and Across(1) gives n[0].
    t = t->Across(i);
    if (!t) throw kErrOutside;
  }
  throw kErrWalk;
}

// Expects points_ sorted by x, then y, and corners counter-clockwise. Too few points or a missing
// corner returns false; bad geometry throws. The mesh is repaired after each insertion because
// Walk relies on a Delaunay mesh.
bool CTriangulation::BuildDelone2(const std::vector<PMyPoint>& corners) {
  if (points_.size() <= 3) return false;
  if (corners.size() != 4 || !corners[0] || !corners[1] || !corners[2] || !corners[3]) return false;
  const float w = corners[1]->x - corners[0]->x, h = corners[3]->y - corners[0]->y;
  if (!(w > 0) || !(h > 0)) throw kErrRect;
  // The corners join the point set; a point at a corner's place is that corner.
  for (const PMyPoint& c : corners) {
    if (!std::isfinite(c->x) || !std::isfinite(c->y)) throw kErrRect;
    auto at = std::lower_bound(points_.begin(), points_.end(), c, [](const PMyPoint& a, const PMyPoint& b) {
      return a->x != b->x ? a->x < b->x : a->y < b->y;
    });
    // The corner object replaces an equal point because HasCorner, which skips the corners below,
    // compares objects and not coordinates.
    if (at != points_.end() && (*at)->x == c->x && (*at)->y == c->y)
      *at = c;
    else
      points_.insert(at, c);
  }
  // n points with at least four on the hull make at most 2n - 6 triangles: 10 points need 14 at
  // most and get a capacity of 28.
  capacity_ = int32_t(std::min<size_t>(2 * (points_.size() + 4), INT32_MAX));
  for (const PMyPoint& p : points_)
    for (size_t i = 0; i < 4; ++i)
      if (::ConvexTest(*corners[i], *corners[(i + 1) % 4], *p) < 0) throw kErrOutside;
  built_ = true;
  DeleteTriangles();
  CheckPointsFree();
  if (!BuildInitialTriangulation(corners)) return false;
  locator_ = std::make_unique<CTriangulationStaticCache>(int32_t(std::min<size_t>(points_.size(), INT32_MAX)), w, h);
  CTriangle* const t0 = table_[0];
  locator_->FillCache(t0);
  for (const PMyPoint& pp : points_) {
    CMyPoint* p = pp.get();
    CTriangle* t = locator_->Find(*p);
    if (!t) throw kErrNoStart;
    t = Walk(t, *p);
    locator_->SetLast(t);
    if (t->HasCorner(p)) continue;
    if (!InsertTriangulationVertex(t, p)) throw kErrInsert;
    // Attaching and detaching edit p->triangles, so the repair gets a copy.
    const std::vector<CTriangle*> around = p->triangles;
    RepairAround(around);
    // The cell may have kept a triangle the flips turned elsewhere; one
    // around p is as good a start and is certain to exist.
    locator_->SetLast(p->triangles.front());
  }
  return true;
}

// Splits t into three around p, or leaves an edge hit to BreakRib. False means the mesh is
// unchanged; after true the caller must restore the Delaunay property.
bool CTriangulation::InsertTriangulationVertex(CTriangle* t, CMyPoint* p) {
  int s[3];
  for (int i = 0; i < 3; ++i) s[i] = ::ConvexTest(*t->v[i], *t->v[(i + 1) % 3], *p);
  if (s[0] < 0 || s[1] < 0 || s[2] < 0) return false;  // not in t
  if (s[0] > 0 && s[1] > 0 && s[2] > 0) {
    if (used_ + 2 > capacity_) return false;
    CMyPoint* v0 = t->v[0].get();
    CMyPoint* v1 = t->v[1].get();
    CMyPoint* v2 = t->v[2].get();
    CTriangle* const nb[3] = {t->n[0], t->n[1], t->n[2]};
    // Keeps the corners alive while SetCorners drops t's references to them.
    PMyPoint hold[3] = {PMyPoint(v0), PMyPoint(v1), PMyPoint(v2)};
    // Must precede SetCorners: it leaves the lists of the current corners, and v2 would otherwise
    // go on listing t.
    t->DetachFromPoints();
    CTriangle* a = AddTriangle();
    CTriangle* b = AddTriangle();
    t->SetCorners(p, v0, v1);
    a->SetCorners(p, v1, v2);
    b->SetCorners(p, v2, v0);
    t->AttachToPoints();
    a->AttachToPoints();
    b->AttachToPoints();
    // t is now p, v0, v1; its edge opposite p, v0-v1, lay opposite v2 before, hence nb[2].
    t->n[0] = nb[2];
    t->n[1] = a;
    t->n[2] = b;
    a->n[0] = nb[0];
    a->n[1] = b;
    a->n[2] = t;
    b->n[0] = nb[1];
    b->n[1] = t;
    b->n[2] = a;
    Relink(nb[2], v0, v1, t);
    Relink(nb[0], v1, v2, a);
    Relink(nb[1], v2, v0, b);
    return true;
  }
  for (int i = 0; i < 3; ++i)
    if (s[i] == 0) {
      // On two edges means at a corner's place: nothing to insert there.
      if (s[(i + 1) % 3] == 0 || s[(i + 2) % 3] == 0) return false;
      return BreakRib(p, t->v[i].get(), t->v[(i + 1) % 3].get());
    }
  return false;
}

// Splits the triangle on each side of a-b in two; a border edge has one side. False comes before
// any change.
bool CTriangulation::BreakRib(CMyPoint* p, CMyPoint* a, CMyPoint* b) {
  int i1 = 0;
  CTriangle* t1 = FindTriangle(a, b, &i1);
  if (!t1) return false;
  int i2 = 0;
  CTriangle* t2 = t1->FindTriangle(a, b, &i2);
  if (used_ + (t2 ? 2 : 1) > capacity_) return false;
  Pairs marks;
  // A1 and B1 are a and b in t1's order, possibly swapped. t2 runs the edge the other way, so from
  // i2 on its corners are B1, A1, Y.
  CMyPoint* A1 = t1->v[i1].get();
  CMyPoint* B1 = t1->v[(i1 + 1) % 3].get();
  CMyPoint* X = t1->v[(i1 + 2) % 3].get();
  CMyPoint* Y = t2 ? t2->v[(i2 + 2) % 3].get() : nullptr;
  PMyPoint hold[4] = {PMyPoint(A1), PMyPoint(B1), PMyPoint(X), PMyPoint(Y)};
  // A mark on the split edge goes to both of its halves.
  if (t1->r[i1]) {
    marks.emplace_back(A1, p);
    marks.emplace_back(B1, p);
    // The whole edge is about to vanish, so its mark goes from both triangles and the halves are
    // marked instead.
    t1->r[i1] = 0;
    if (t2) t2->r[i2] = 0;
  }
  TakeMarks(t1, marks);
  if (t2) TakeMarks(t2, marks);
  CTriangle* const o1[3] = {t1->n[0], t1->n[1], t1->n[2]};
  t1->DetachFromPoints();
  CTriangle* n1 = AddTriangle();
  n1->colour = t1->colour;
  t1->SetCorners(p, B1, X);
  n1->SetCorners(p, X, A1);
  CTriangle* outerB1X = o1[i1];
  CTriangle* outerA1X = o1[(i1 + 1) % 3];
  if (!t2) {
    t1->n[0] = outerB1X;
    t1->n[1] = n1;
    t1->n[2] = nullptr;
    n1->n[0] = outerA1X;
    n1->n[1] = nullptr;
    n1->n[2] = t1;
    t1->AttachToPoints();
    n1->AttachToPoints();
    Relink(outerB1X, B1, X, t1);
    Relink(outerA1X, A1, X, n1);
  } else {
    CTriangle* const o2[3] = {t2->n[0], t2->n[1], t2->n[2]};
    t2->DetachFromPoints();
    CTriangle* n2 = AddTriangle();
    n2->colour = t2->colour;
    t2->SetCorners(p, Y, B1);
    n2->SetCorners(p, A1, Y);
    t1->n[0] = outerB1X;
    t1->n[1] = n1;
    t1->n[2] = t2;
    n1->n[0] = outerA1X;
    n1->n[1] = n2;
    n1->n[2] = t1;
    // Y-B1 lay opposite A1, corner i2 + 1 of t2, and A1-Y opposite B1, corner i2.
    t2->n[0] = o2[(i2 + 1) % 3];
    t2->n[1] = t1;
    t2->n[2] = n2;
    n2->n[0] = o2[i2];
    n2->n[1] = t2;
    n2->n[2] = n1;
    for (CTriangle* t : {t1, n1, t2, n2}) t->AttachToPoints();
    Relink(outerB1X, B1, X, t1);
    Relink(outerA1X, A1, X, n1);
    Relink(o2[i2], A1, Y, n2);
    Relink(o2[(i2 + 1) % 3], B1, Y, t2);
  }
  // Marks travel as point pairs because the old edge indexes no longer fit the new corners.
  RestoreMarks(marks, kErrBreakRibs);
  return true;
}
