// The shared, reference-counted points of the mesh builder's border lines,
// and the set that makes lines meeting at one position share one point.
#ifndef TESSERLACE_ENGINE_MYPOINT_H
#define TESSERLACE_ENGINE_MYPOINT_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class CTriangle;
class CRib;
template <class T>
class TCAutoPtr;

// Point flags.
enum : uint32_t {
  kPtNode = 1,        // kept by the simplification
  kPtInserted = 2,    // made by the extreme rule
  kPtDeleted = 4,     // removed by the next clean-up
  kPtSkeleton8 = 8,   // skeleton point (set together with kPtSkeleton40)
  kPtRibMark = 0x10,  // cleared on both ends when a rib is detached
  kPtTemp = 0x20,     // inserted while resampling
  kPtSkeleton40 = 0x40,
  kPtTiny = 0x100,    // point of a dropped tiny line
  kPtShortLevel = 0x200,  // point of a dropped short level line
};

class CMyPoint {
 public:
  CMyPoint(float x_, float y_, float z_ = -10.0f);
  CMyPoint(const CMyPoint&) = delete;
  CMyPoint& operator=(const CMyPoint&) = delete;

  void AddRef() { ++refcount; }
  // Drops one reference; the point deletes itself when the last one goes.
  uint32_t Release();

  bool Has(uint32_t f) const { return (flags & f) != 0; }
  void Set(uint32_t f) { flags |= f; }
  void Clear(uint32_t f) { flags &= ~f; }

  // Equivalent (neither is less) within 0.01 in x, y and z.
  bool operator<(const CMyPoint& o) const;
  bool SamePlace(const CMyPoint& o) const { return !(*this < o) && !(o < *this); }

  // The first rib of this point's list that also ends at q, else null.
  TCAutoPtr<CRib> FindRRib(const CMyPoint& q) const;
  // Removes every entry of rib from the rib list.
  void DelRRibRef(const CRib* rib);

  uint32_t flags = 0;
  float x, y, z;
  uint32_t refcount = 0;
  // Triangulation links: the triangles having this point as a corner (not
  // owned) and the restriction ribs ending here (shared).
  std::vector<CTriangle*> triangles;
  std::vector<TCAutoPtr<CRib>> ribs;

 private:
  ~CMyPoint();
};

// Intrusive counting pointer: holding a point keeps it alive.
template <class T>
class TCAutoPtr {
 public:
  TCAutoPtr() = default;
  TCAutoPtr(T* p) : p_(p) {  // NOLINT: implicit like a raw pointer
    if (p_) p_->AddRef();
  }
  TCAutoPtr(const TCAutoPtr& o) : TCAutoPtr(o.p_) {}
  TCAutoPtr(TCAutoPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  TCAutoPtr& operator=(TCAutoPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~TCAutoPtr() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

using PMyPoint = TCAutoPtr<CMyPoint>;

struct PPointLess {
  bool operator()(const PMyPoint& a, const PMyPoint& b) const { return *a < *b; }
};

// Every corner point of every traced line, unique by position.
class CPointsStorage {
 public:
  // The stored point equivalent to p, storing p when there is none.
  CMyPoint* Add(const PMyPoint& p);
  CMyPoint* Add(float x, float y, float z = -10.0f) { return Add(PMyPoint(new CMyPoint(x, y, z))); }
  // Removes every point whose flags hold all bits of mask.
  void DeleteByFlag(uint32_t mask);
  size_t size() const { return points_.size(); }
  std::set<PMyPoint, PPointLess>::const_iterator begin() const { return points_.begin(); }
  std::set<PMyPoint, PPointLess>::const_iterator end() const { return points_.end(); }

 private:
  std::set<PMyPoint, PPointLess> points_;
};

#endif
