#include "engine/MyPoint.h"

#include <cmath>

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

void CPointsStorage::DeleteByFlag(uint32_t mask) {
  for (auto it = points_.begin(); it != points_.end();) {
    if (((*it)->flags & mask) == mask)
      it = points_.erase(it);
    else
      ++it;
  }
}
