// Local edits of a built triangulation: removing an interior point, and the
// flips that join skeleton points.
#include <algorithm>
#include <map>

#include "engine/PolygonEars.h"
#include "engine/Triangulation.h"

namespace {
const char kErrDeleteMarks[] = "Error! Error in CTriangulation::DeleteTriangulationVertex.(4)";
}  // namespace

bool CTriangulation::DeleteTriangulationVertex(CMyPoint* p) {
  if (!p || p->Has(kPtRibMark) || p->triangles.size() < 3) return false;
  const std::vector<CTriangle*> work = p->triangles;
  const size_t m = work.size();
  // The ring of p's neighbours, counter-clockwise: each triangle (p, u, w)
  // steps u -> w. A border point (an edge at p without a neighbour, or a
  // ring that does not close) is refused before anything changes.
  std::map<CMyPoint*, CMyPoint*> step;
  for (CTriangle* t : work) {
    const int k = t->IndexOf(p);
    if (k < 0) return false;
    if (!t->n[(k + 1) % 3] || !t->n[(k + 2) % 3]) return false;
    // A marked edge at p would be lost with it.
    if (t->r[k] || t->r[(k + 2) % 3]) return false;
    if (!step.emplace(t->v[(k + 1) % 3].get(), t->v[(k + 2) % 3].get()).second) return false;
  }
  std::vector<CMyPoint*> ring;
  CMyPoint* c = step.begin()->first;
  for (size_t i = 0; i < m; ++i) {
    ring.push_back(c);
    auto it = step.find(c);
    if (it == step.end()) return false;
    c = it->second;
  }
  if (c != ring.front()) return false;
  std::vector<EarTriangle> ears;
  if (!ClipEars(ring, ears) || ears.size() != m - 2) return false;

  // Reuse in table order (a fixed order, unlike addresses).
  std::vector<std::pair<int32_t, CTriangle*>> byPosition;
  for (CTriangle* t : work) {
    const auto at = std::find(table_.begin(), table_.begin() + used_, t);
    if (at == table_.begin() + used_) return false;
    byPosition.emplace_back(int32_t(at - table_.begin()), t);
  }
  std::sort(byPosition.begin(), byPosition.end());
  std::vector<PMyPoint> hold(ring.begin(), ring.end());
  hold.emplace_back(p);
  Pairs marks;
  for (CTriangle* t : work) {
    TakeMarks(t, marks);
    t->DetachFromPoints();
    for (CTriangle*& nb : t->n) nb = nullptr;
    t->ClearPoints();
  }
  // Outer triangles still point at the old ones; LinkByEdges re-points them.
  std::vector<CTriangle*> fresh;
  for (size_t i = 0; i + 2 < m; ++i) {
    CTriangle* t = byPosition[i].second;
    for (int k = 0; k < 3; ++k) t->v[k] = PMyPoint(ears[i][size_t(k)]);
    t->flags &= ~kTriTaken;
    t->AttachToPoints();
    fresh.push_back(t);
  }
  LinkByEdges(fresh);
  RestoreMarks(marks, kErrDeleteMarks);
  RemoveFromTable(byPosition[m - 1].second);
  RemoveFromTable(byPosition[m - 2].second);
  if (locator_ && used_ > 0) locator_->FillCache(table_[0]);  // cells may name a removed triangle
  RepairAround(fresh);
  p->Set(kPtDeleted);
  return true;
}

void CTriangulation::Improve4Lens() {
  for (int32_t i = 0; i < used_; ++i) {
    CTriangle* t = table_[size_t(i)];
    int s = 0, e = 0, r = 0;
    for (const PMyPoint& v : t->v) {
      if (v->Has(kPtRibMark)) {
        ++r;
        continue;
      }
      s += v->Has(kPtSkeleton40);
      e += v->Has(kPtSkeleton8);
    }
    int k = -1;
    if (s == 1) {
      for (int j = 0; j < 3 && k < 0; ++j)
        if (t->v[j]->Has(kPtSkeleton40)) k = j;
      if (k < 0 || t->r[(k + 1) % 3] || !t->n[k]) continue;
      CTriangle* nb = t->FindTriangle(t->v[(k + 1) % 3].get(), t->v[(k + 2) % 3].get());
      if (!nb) continue;
      CMyPoint* far = nullptr;
      for (const PMyPoint& v : nb->v)
        if (!t->HasCorner(v.get())) far = v.get();
      if (far && far->Has(kPtSkeleton40)) RebuildTriangles(t, nb);
    } else if (r == 2 && e == 1) {
      for (int j = 0; j < 3 && k < 0; ++j)
        if (t->v[j]->Has(kPtSkeleton8)) k = j;
      if (k < 0 || t->r[(k + 1) % 3] || !t->n[k]) continue;
      RebuildTriangles(t, t->n[k]);
    }
  }
}
