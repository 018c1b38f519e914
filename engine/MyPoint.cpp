/*
 * Points live while a reference is held, and the set holds one for each point it stores. Its
 * tolerant ordering makes Add return the point already at a place. Ribs are shared the same way,
 * through the lists of their points.
 */
#include "engine/MyPoint.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/TriangulationRecords.h"

namespace {
constexpr double kSamePlace = 0.01;
}

uint32_t CMyPoint::Release() {
  if (refcount == 0) return 0;  // never held: nothing to drop
  if (--refcount == 0) {
    delete this;
    return 0;
  }
  return refcount;
}

CMyPoint::CMyPoint(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

CMyPoint::~CMyPoint() = default;

TCAutoPtr<CRib> CMyPoint::FindRRib(const CMyPoint& q) const {
  for (const TCAutoPtr<CRib>& r : ribs)
    for (const TCAutoPtr<CRib>& s : q.ribs)
      if (r.get() == s.get()) return r;
  return TCAutoPtr<CRib>();
}

void CMyPoint::DelRRibRef(const CRib* rib) {
  // Swap the entries out first: dropping the last reference destroys the
  // rib, which edits this very list.
  std::vector<TCAutoPtr<CRib>> dropped;
  auto keep = std::stable_partition(ribs.begin(), ribs.end(), [rib](const TCAutoPtr<CRib>& r) { return r.get() != rib; });
  std::move(keep, ribs.end(), std::back_inserter(dropped));
  ribs.erase(keep, ribs.end());
}

// With equal z, (1, 5) and (1.005, 5) are equivalent, but (1, 5) sorts before (1.005, 6), since
// the exact x then decides.
bool CMyPoint::operator<(const CMyPoint& o) const {
  if (std::fabs(double(x) - o.x) < kSamePlace && std::fabs(double(y) - o.y) < kSamePlace &&
      std::fabs(double(z) - o.z) < kSamePlace)
    return false;
  if (x != o.x) return x < o.x;
  if (y != o.y) return y < o.y;
  return z < o.z;
}

CMyPoint* CPointsStorage::Add(const PMyPoint& p) {
  if (!p) return nullptr;
  return points_.insert(p).first->get();
}

// Erasing drops only the set's reference, so a point held elsewhere survives; a mask of 0 matches
// every point.
void CPointsStorage::DeleteByFlag(uint32_t mask) {
  for (auto it = points_.begin(); it != points_.end();) {
    if (((*it)->flags & mask) == mask)
      it = points_.erase(it);
    else
      ++it;
  }
}
