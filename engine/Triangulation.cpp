/*
 * Prepares the point set, keeps the triangle table, and answers edge queries for the build and
 * edit code. Points list the triangles around them while triangles hold their corners and
 * neighbours, so an edge is found by searching one end's list for the other end. The constructor
 * only sorts and filters points; a build must fill the table before edge lookups or FindBorder
 * have anything to work on. Rib marks are taken off before triangles are re-cut and put back
 * afterwards by end points.
 */
#include "engine/Triangulation.h"

#include <algorithm>
#include <cmath>

#include "engine/ExactPredicates.h"

namespace {
const char kErrPoint[] = "Error! CTriangulation: a point has no finite position.";
const char kErrFind[] = "Error! CTriangulation::FindTriangle(): (0)";
const char kErrNeighbours[] = "Error: IsNeighbours: Wrong neighbours info in CTriangles!";
const char kErrCosSame[] = "Error: FindCos: Wrong triangle - consilient vertixes.";
const char kErrCosZero[] = "Error: FindCos: Division by zero.";
const char kErrBorderInfo[] = "Error: Find border: Wrong neighbours info in CMyPoint.";
const char kErrBorder[] = "Error: FindBorder: Cannot find border!";
const char kErrShared[] = "Error! CTriangulation: a point belongs to another triangulation.";
}  // namespace

int ConvexTest(const CMyPoint& a, const CMyPoint& b, const CMyPoint& c) {
  return Orient2DSign(a.x, a.y, b.x, b.y, c.x, c.y);
}

CTriangulation::CTriangulation(const CPointsStorage& set)
    : CTriangulation(std::vector<PMyPoint>(set.begin(), set.end())) {}

CTriangulation::CTriangulation(std::vector<PMyPoint> points) {
  points.erase(std::remove_if(points.begin(), points.end(), [](const PMyPoint& p) { return !p; }), points.end());
  // Checked before sorting, because a NaN coordinate would break the strict order the sort relies
  // on.
  for (const PMyPoint& p : points)
    if (!std::isfinite(p->x) || !std::isfinite(p->y)) throw kErrPoint;
  // The builds need a strict (x, y) order with one point per place; the
  // point set's own order is looser (0.01 equivalence, z taken into account).
  std::stable_sort(points.begin(), points.end(), [](const PMyPoint& a, const PMyPoint& b) {
    return a->x != b->x ? a->x < b->x : a->y < b->y;
  });
  // The stable sort keeps input order among equal positions, so the earliest given point survives,
  // whatever its z.
  points.erase(std::unique(points.begin(), points.end(),
                           [](const PMyPoint& a, const PMyPoint& b) { return a->x == b->x && a->y == b->y; }),
               points.end());
  points_ = std::move(points);
  // A planar triangulation of n points has at most 2n - 5 triangles, so this leaves slack: 100
  // points allow 208 where 195 can occur.
  capacity_ = int32_t(std::min<size_t>(2 * (points_.size() + 4), INT32_MAX));
}

CTriangulation::~CTriangulation() {
  DeleteTriangles();
  // Ribs and their ends hold each other; detaching breaks the cycle.
  for (PMyPoint& p : points_)
    while (!p->ribs.empty()) {
      // The local copy keeps the rib alive while its ends drop it, so rib.get() is still valid
      // below.
      PRib rib = p->ribs.back();
      rib->DetachFromPoints();
      p->DelRRibRef(rib.get());  // a rib listed here whose ends are elsewhere
    }
}

void CTriangulation::DeleteTriangles() {
  // Corners first lose their lists' pointers, so none dangles afterwards.
  for (CTriangle* t : table_)
    if (t) t->DetachFromPoints();
  for (CTriangle*& t : table_) {
    FCallDelete()(t);
    t = nullptr;
  }
  table_.clear();
  used_ = 0;
  border_.clear();
}

// BuildPrimitive calls this after DeleteTriangles, so an entry still listed cannot come from this
// table. Edge searches would otherwise return foreign triangles.
void CTriangulation::CheckPointsFree() const {
  for (const PMyPoint& p : points_)
    if (!p->triangles.empty()) throw kErrShared;
}

// Slots 0 to used_ - 1 are the live triangles. The new one has no corners yet; the caller sets
// them and attaches it to its points. Null means the capacity is reached.
CTriangle* CTriangulation::AddTriangle() {
  if (used_ >= capacity_) return nullptr;
  if (table_.size() <= size_t(used_)) table_.resize(size_t(used_) + 1, nullptr);
  FCallDelete()(table_[size_t(used_)]);
  table_[size_t(used_)] = new CTriangle();
  return table_[size_t(used_++)];
}

// The last live triangle moves into the gap to keep the table dense, so a table index held across
// a removal may name another triangle. The caller must already have detached t from its points and
// neighbours.
void CTriangulation::RemoveFromTable(CTriangle* t) {
  for (int32_t i = 0; i < used_; ++i)
    if (table_[size_t(i)] == t) {
      table_[size_t(i)] = table_[size_t(used_ - 1)];
      table_[size_t(used_ - 1)] = nullptr;
      --used_;
      FCallDelete()(t);
      return;
    }
}

// Returns the first triangle in a's list that also has b. Edge i runs from corner i to corner i +
// 1, so index gets whichever end comes first in the triangle's own order: with b at 0 and a at 2,
// it is 2.
CTriangle* CTriangulation::FindTriangle(const CMyPoint* a, const CMyPoint* b, int* index) const {
  if (!a || !b) return nullptr;
  for (CTriangle* t : a->triangles) {
    const int c = t->IndexOf(b);
    if (c < 0) continue;
    if (index) {
      if (t->v[(c + 1) % 3].get() == a)
        *index = c;
      else if (t->v[(c + 2) % 3].get() == a)
        *index = (c + 2) % 3;
      else
        throw kErrFind;
    }
    return t;
  }
  return nullptr;
}

// Links must run both ways; a one-sided link is thrown as an error, not reported as false.
bool CTriangulation::IsNeighbours(const CTriangle* t1, const CTriangle* t2) const {
  const bool a = std::find(std::begin(t1->n), std::end(t1->n), t2) != std::end(t1->n);
  const bool b = std::find(std::begin(t2->n), std::end(t2->n), t1) != std::end(t2->n);
  if (a != b) throw kErrNeighbours;
  return a;
}

// Cosine of the angle at q: p (1, 0), q (0, 0), r (0, 1) gives 0. Arms shorter than 0.01 throw
// before the division.
double CTriangulation::FindCos(const CMyPoint* p, const CMyPoint* q, const CMyPoint* r) {
  if (p == q || q == r || p == r) throw kErrCosSame;
  const double ax = double(p->x) - q->x, ay = double(p->y) - q->y;
  const double bx = double(r->x) - q->x, by = double(r->y) - q->y;
  const double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
  if (la < 0.01 || lb < 0.01) throw kErrCosZero;
  return (ax * bx + ay * by) / (la * lb);
}

// Follows edges without a neighbour, in each triangle's corner order, until the start comes round
// again. The start is stored at both ends, so a hull of three points gives four entries.
void CTriangulation::FindBorder() {
  if (!built_ || points_.empty()) return;
  border_.clear();
  CMyPoint* s = points_.front().get();
  CMyPoint* c = s;
  // A ring has at most every point once.
  for (size_t steps = 0; steps <= points_.size(); ++steps) {
    border_.push_back(PMyPoint(c));
    CMyPoint* next = nullptr;
    for (CTriangle* t : c->triangles) {
      const int k = t->IndexOf(c);
      if (k < 0) throw kErrBorderInfo;
      // A neighbour slot is numbered by the corner opposite the edge: for k = 1 the edge 1-2 has
      // its neighbour in n[0].
      if (!t->n[(k + 2) % 3]) {
        next = t->v[(k + 1) % 3].get();
        break;
      }
    }
    if (!next) throw kErrBorder;
    if (next == s) {
      border_.push_back(border_.front());
      return;
    }
    c = next;
  }
  throw kErrBorder;
}

bool CTriangulation::MarkEdge(const CMyPoint* a, const CMyPoint* b) {
  int i = 0;
  CTriangle* t = FindTriangle(a, b, &i);
  if (!t) return false;
  t->r[i] = 1;
  int j = 0;
  // The triangle across numbers its edges from its own corners, so j may differ from i. On the
  // border there is none, and one mark is enough.
  if (CTriangle* u = t->FindTriangle(a, b, &j)) u->r[j] = 1;
  return true;
}

// Marks are saved as point pairs because corner slots change when a triangle is re-cut. An edge
// shared by two taken triangles may be listed twice, and marking it again changes nothing.
void CTriangulation::TakeMarks(CTriangle* t, Pairs& pairs) {
  for (int i = 0; i < 3; ++i)
    if (t->r[i]) {
      pairs.emplace_back(t->v[i].get(), t->v[(i + 1) % 3].get());
      t->r[i] = 0;
    }
}

void CTriangulation::RestoreMarks(const Pairs& pairs, const char* error) {
  for (const auto& pr : pairs)
    if (!MarkEdge(pr.first, pr.second)) throw error;
}

// All of fresh must be attached to its points first, or edges between new triangles would be
// missed. An edge with no other triangle gets a null link.
void CTriangulation::LinkByEdges(const std::vector<CTriangle*>& fresh) {
  for (CTriangle* t : fresh)
    for (int i = 0; i < 3; ++i) {
      CMyPoint* a = t->v[i].get();
      CMyPoint* b = t->v[(i + 1) % 3].get();
      CTriangle* across = nullptr;
      for (CTriangle* u : a->triangles)
        if (u != t && u->HasCorner(b)) {
          across = u;
          break;
        }
      t->Across(i) = across;
      if (across) across->SetAcross(a, b, t);
    }
}
