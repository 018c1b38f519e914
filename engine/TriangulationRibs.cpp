// Restriction ribs: forcing segments into the triangulation as marked
// edges, their side colours, and the colour flood over rib-bounded regions.
#include <cmath>

#include "engine/PolygonEars.h"
#include "engine/Triangulation.h"

namespace {
const char kErrRibStart[] = "Error! CTriangulation::AddRestrictionRibs: (0)";
const char kErrRibLookup[] = "Error! CTriangulation::AddRestrictionRibs: (1)";
const char kErrRibCross[] = "Error! CTriangulation::AddRestrictionRibs: (2)";
const char kErrRibNoNeighbour[] = "Error! CTriangulation::AddRestrictionRibs: (3)";
const char kErrRibWalk[] = "Error! CTriangulation::AddRestrictionRibs: (4)";
const char kErrRibInsert[] = "Error! CTriangulation::AddRestrictionRibs: (8)";
const char kErrInsertWalk[] = "Error! CTriangulation::InsertRRib: Cannot insert restriction rib.";
const char kErrInsertMarks[] = "Error! CTriangulation::InsertRRib() (2)";

CMyPoint* FarCorner(const CTriangle* t, const CMyPoint* u, const CMyPoint* w) {
  for (const PMyPoint& p : t->v)
    if (p.get() != u && p.get() != w) return p.get();
  return nullptr;
}

bool Marked(const CTriangle* t, const CMyPoint* u, const CMyPoint* w) {
  int i = 0;
  return t->HasRib(u, w, &i) && t->r[i];
}

// The triangle around c that the ray c -> b (on the line a -> b) leaves
// through: its far edge (u, w) has u right of or on the line, w left or on.
CTriangle* Leaving(const CMyPoint* c, const CMyPoint& a, const CMyPoint& b, CMyPoint*& u, CMyPoint*& w, int& ou,
                   int& ow) {
  for (CTriangle* t : c->triangles) {
    const int k = t->IndexOf(c);
    u = t->v[(k + 1) % 3].get();
    w = t->v[(k + 2) % 3].get();
    ou = ConvexTest(a, b, *u);
    ow = ConvexTest(a, b, *w);
    if (ou <= 0 && ow >= 0 && (ou != 0 || ow != 0)) return t;
  }
  return nullptr;
}
}  // namespace

bool CTriangulation::TraceRib(CMyPoint* a, CMyPoint* b, std::vector<CMyPoint*>& chain) const {
  chain.assign(1, a);
  CMyPoint* c = a;
  // Each step passes a triangle or a point; none comes twice.
  const size_t limit = size_t(used_) + points_.size() + 2;
  for (size_t steps = 0; steps < limit; ++steps) {
    CMyPoint *u = nullptr, *w = nullptr;
    int ou = 0, ow = 0;
    CTriangle* t = Leaving(c, *a, *b, u, w, ou, ow);
    if (!t) throw kErrRibStart;
    if (t->HasCorner(b)) {
      chain.push_back(b);
      return true;
    }
    if (ou == 0 || ow == 0) {
      c = ou == 0 ? u : w;
      chain.push_back(c);
      continue;
    }
    for (;; ++steps) {
      if (steps >= limit) throw kErrRibWalk;
      if (Marked(t, u, w)) {
        // Ribs meet only at shared points.
        if (!u->FindRRib(*w)) throw kErrRibLookup;
        throw kErrRibCross;
      }
      CTriangle* next = t->FindTriangle(u, w);
      if (!next) throw kErrRibNoNeighbour;
      CMyPoint* x = FarCorner(next, u, w);
      if (!x) throw kErrRibWalk;
      if (x == b) {
        chain.push_back(b);
        return true;
      }
      const int ox = ConvexTest(*a, *b, *x);
      t = next;
      if (ox == 0) {
        c = x;
        chain.push_back(c);
        break;
      }
      (ox < 0 ? u : w) = x;
    }
  }
  throw kErrRibWalk;
}

bool CTriangulation::AddRestrictionRibs(std::deque<PRib>& ribs, const CPointsStorage*) {
  std::vector<PRib> inserted;
  std::vector<CMyPoint*> chain;
  while (!ribs.empty()) {
    PRib rib = ribs.front();
    ribs.pop_front();
    if (!rib || !rib->p0 || !rib->p1 || rib->p0.get() == rib->p1.get()) continue;  // no segment to keep
    CMyPoint* a = rib->p0.get();
    CMyPoint* b = rib->p1.get();
    if (MarkEdge(a, b)) {
      inserted.push_back(rib);
      continue;
    }
    TraceRib(a, b, chain);
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
      if (!InsertRRib(chain[i], chain[i + 1])) throw kErrRibInsert;
      inserted.push_back(PRib(new CRib(chain[i], chain[i + 1], rib->rightColour, rib->leftColour)));
    }
  }
  for (const PRib& d : inserted) {
    const CMyPoint& p = *d->p0;
    const CMyPoint& q = *d->p1;
    if (&p != &q && (std::fabs(p.x - q.x) >= 0.01f || std::fabs(p.y - q.y) >= 0.01f || std::fabs(p.z - q.z) >= 0.01f))
      SetRestrRibInfo(d->p0.get(), d->p1.get(), d->rightColour, d->leftColour);
  }
  return true;
}

bool CTriangulation::InsertRRib(CMyPoint* a, CMyPoint* b) {
  if (!a || !b || a == b) return false;
  if (MarkEdge(a, b)) return true;
  CMyPoint *u = nullptr, *w = nullptr;
  int ou = 0, ow = 0;
  CTriangle* t = Leaving(a, *a, *b, u, w, ou, ow);
  if (!t || ou == 0 || ow == 0) return false;  // through a point, or a not in the mesh
  std::vector<CTriangle*> crossed{t};
  std::vector<CMyPoint*> right{u}, left{w};
  for (int32_t steps = 0;; ++steps) {
    if (steps > used_) throw kErrInsertWalk;
    if (Marked(t, u, w)) return false;
    CTriangle* next = t->FindTriangle(u, w);
    if (!next) throw kErrInsertWalk;
    crossed.push_back(next);
    CMyPoint* x = FarCorner(next, u, w);
    if (!x) throw kErrInsertWalk;
    if (x == b) break;
    const int ox = ConvexTest(*a, *b, *x);
    if (ox == 0) return false;
    if (ox < 0) {
      u = x;
      right.push_back(x);
    } else {
      w = x;
      left.push_back(x);
    }
    t = next;
  }
  // Both sides are cut before anything changes, so a refusal leaves the
  // mesh as it was. The right side runs counter-clockwise as a, ..., b; the
  // left side does so backwards.
  std::vector<CMyPoint*> rightPoly{a};
  rightPoly.insert(rightPoly.end(), right.begin(), right.end());
  rightPoly.push_back(b);
  std::vector<CMyPoint*> leftPoly{b};
  leftPoly.insert(leftPoly.end(), left.rbegin(), left.rend());
  leftPoly.push_back(a);
  std::vector<EarTriangle> ears, more;
  if (!ClipEars(rightPoly, ears) || !ClipEars(leftPoly, more)) return false;
  ears.insert(ears.end(), more.begin(), more.end());
  if (ears.size() != crossed.size()) return false;

  std::vector<PMyPoint> hold;
  Pairs marks;
  for (CTriangle* c : crossed) {
    for (const PMyPoint& p : c->v) hold.push_back(p);
    TakeMarks(c, marks);
    c->DetachFromPoints();
  }
  for (size_t i = 0; i < crossed.size(); ++i) {
    CTriangle* c = crossed[i];
    for (int k = 0; k < 3; ++k) {
      c->v[k] = PMyPoint(ears[i][size_t(k)]);
      c->n[k] = nullptr;
    }
    c->AttachToPoints();
  }
  LinkByEdges(crossed);
  if (!MarkEdge(a, b)) throw kErrInsertMarks;
  RestoreMarks(marks, kErrInsertMarks);
  RepairAround(crossed);
  return true;
}

bool CTriangulation::SetRestrRibInfo(CMyPoint* a, CMyPoint* b, uint8_t right, uint8_t left) {
  int i = 0;
  CTriangle* t = FindTriangle(a, b, &i);
  if (!t) return false;
  int j = 0;
  CTriangle* u = t->FindTriangle(a, b, &j);
  t->r[i] = 1;
  if (u) u->r[j] = 1;
  auto paint = [](CTriangle* x, uint8_t c) {
    if (!x) return;
    if (x->colour == kNoColour)
      x->colour = c;
    else if (x->colour != c)
      x->colour = 0;
  };
  // Interior lies left of each counter-clockwise edge: the triangle whose
  // edge runs a -> b is on the left of the rib.
  const bool tLeft = t->v[i].get() == a;
  paint(t, tLeft ? left : right);
  paint(u, tLeft ? right : left);
  a->Set(kPtRibMark);
  b->Set(kPtRibMark);
  return true;
}

void CTriangulation::ColorTriangles() {
  for (uint8_t colour : {uint8_t(0), uint8_t(255)})
    for (int32_t i = 0; i < used_; ++i) {
      CTriangle* t = table_[size_t(i)];
      if (!(t->flags & kTriVisited) && t->colour == colour) t->ColorNghs();
    }
}
