/*
 * Keeps triangles, points and restriction ribs linked to each other. A triangle holds counted
 * references to its corners, while the points list their triangles by plain pointer, so code that
 * changes corners has to detach first and attach afterwards. A rib and its end points hold counted
 * references to each other, a cycle that lasts until the rib is detached. Edge lookups compare
 * point objects, not coordinates.
 */
#include "engine/TriangulationRecords.h"

#include <algorithm>
#include <vector>

#include "engine/BorderLine.h"

// The copy shares corners and neighbours but is in no point's list until AttachToPoints is called.
CTriangle::CTriangle(const CTriangle& o) : flags(o.flags), colour(o.colour) {
  for (int i = 0; i < 3; ++i) {
    v[i] = o.v[i];
    n[i] = o.n[i];
    r[i] = o.r[i];
  }
}

void CTriangle::AttachToPoints() {
  for (PMyPoint& p : v)
    if (p) p->triangles.push_back(this);
}

void CTriangle::DetachFromPoints() {
  for (PMyPoint& p : v)
    if (p) p->triangles.erase(std::remove(p->triangles.begin(), p->triangles.end(), this), p->triangles.end());
}

void CTriangle::ClearPoints() {
  for (PMyPoint& p : v) p = PMyPoint();
}

void CTriangle::SetCorners(CMyPoint* a, CMyPoint* b, CMyPoint* c) {
  v[0] = PMyPoint(a);
  v[1] = PMyPoint(b);
  v[2] = PMyPoint(c);
}

int CTriangle::IndexOf(const CMyPoint* p) const {
  for (int i = 0; i < 3; ++i)
    if (v[i].get() == p) return i;
  return -1;
}

// With a at v[0] and b at v[1], k is 0 and the answer is n[2]. Null means a border edge or no edge
// at all, and then *index is left alone.
CTriangle* CTriangle::FindTriangle(const CMyPoint* a, const CMyPoint* b, int* index) const {
  const int k = IndexOf(a);
  if (k < 0) return nullptr;
  CTriangle* t = nullptr;
  if (v[(k + 1) % 3].get() == b)
    t = n[(k + 2) % 3];
  else if (v[(k + 2) % 3].get() == b)
    t = n[(k + 1) % 3];
  if (t && index) t->HasRib(a, b, index);
  return t;
}

bool CTriangle::HasRib(const CMyPoint* a, const CMyPoint* b, int* index) const {
  const int ka = IndexOf(a), kb = IndexOf(b);
  if (ka < 0 || kb < 0 || ka == kb) return false;
  // For corners 2 and 0 the index is 2, since that edge runs from v[2] to v[0].
  if (index) *index = kb == (ka + 1) % 3 ? ka : kb;
  return true;
}

bool CTriangle::SetAcross(const CMyPoint* a, const CMyPoint* b, CTriangle* t) {
  int i = 0;
  if (!HasRib(a, b, &i)) return false;
  Across(i) = t;
  return true;
}

void CTriangle::ColorNghs() {
  // A work list: a region can hold every triangle of the mesh.
  std::vector<CTriangle*> work{this};
  flags |= kTriVisited;
  while (!work.empty()) {
    CTriangle* t = work.back();
    work.pop_back();
    for (int j = 0; j < 3; ++j) {
      CTriangle* u = t->n[j];
      // The edge to n[j] is opposite v[j], so its mark has index j + 1; for n[2] that is r[0].
      if (t->r[(j + 1) % 3] || !u || (u->flags & kTriVisited)) continue;
      u->colour = t->colour;
      u->flags |= kTriVisited;
      work.push_back(u);
    }
  }
}

void FCallDelete::operator()(CTriangle* t) const {
  if (!t) return;
  for (int i = 2; i >= 0; --i) t->v[i] = PMyPoint();
  delete t;
}

CRib::CRib(CMyPoint* a, CMyPoint* b, uint8_t right, uint8_t left) : p0(a), p1(b), rightColour(right), leftColour(left) {
  Attach2Points();
}

CRib::~CRib() {
  refcount = 1u << 30;  // a stray release during teardown must not delete twice
  DetachFromPoints();
  p1 = PMyPoint();
  p0 = PMyPoint();
}

uint32_t CRib::Release() {
  if (refcount <= 1) {
    refcount = 0;
    delete this;
    return 0;
  }
  return --refcount;
}

void CRib::Attach2Points() {
  // Counted while attaching, so the first list entry cannot drop the rib.
  AddRef();
  for (PMyPoint* end : {&p0, &p1})
    if (*end) {
      (*end)->ribs.push_back(PRib(this));
      (*end)->Set(kPtRibMark);
    }
  // A plain decrement, not Release, so a rib without ends is not deleted in its own constructor. A
  // new rib with two ends is left with a count of 2.
  --refcount;
}

void CRib::DetachFromPoints() {
  // Held for the duration: the ends' lists may hold its last references.
  ++refcount;
  PMyPoint a = p0, b = p1;
  if (a) {
    a->DelRRibRef(this);
    a->Clear(kPtRibMark);
  }
  if (b) {
    b->DelRRibRef(this);
    b->Clear(kPtRibMark);
  }
  --refcount;
}

PMyPoint CRib::Intersection(const CRib& o) const {
  if (&o == this || !p0 || !p1 || !o.p0 || !o.p1) return PMyPoint();
  if (p0.get() == o.p0.get() || p0.get() == o.p1.get()) return p0;
  if (p1.get() == o.p0.get() || p1.get() == o.p1.get()) return p1;
  const CMathLine l1(p0.get(), p1.get(), 0.01f), l2(o.p0.get(), o.p1.get(), 0.01f);
  PMyPoint x = l1.Intersection(l2);
  if (!x) return x;
  auto between = [&x](const CMyPoint& a0, const CMyPoint& a1) {
    const double dx = double(a1.x) - a0.x, dy = double(a1.y) - a0.y;
    // On a segment from 0 to 10, x at 4 gives 40 * -60 and passes; x at 12 gives 120 * 20 and
    // fails.
    const double s0 = (x->x - a0.x) * dx + (x->y - a0.y) * dy, s1 = (x->x - a1.x) * dx + (x->y - a1.y) * dy;
    return s0 * s1 < 0.01;
  };
  if (!between(*p0, *p1) || !between(*o.p0, *o.p1)) return PMyPoint();
  return x;
}

PRib CRib::Break(CMyPoint* p) {
  if (!p) return PRib();
  // Made first, while p1 is still the old end.
  PRib second(new CRib(p, p1.get(), rightColour, leftColour));
  PRib self(this);  // the ends' lists may hold the only references
  DetachFromPoints();
  p1 = PMyPoint(p);
  Attach2Points();
  return second;
}
