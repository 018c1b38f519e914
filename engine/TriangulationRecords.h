// The records of the constrained Delaunay triangulation: triangles with
// shared corners and neighbour links, and restriction ribs, the segments
// that must stay triangle edges.
#ifndef TESSERLACE_ENGINE_TRIANGULATIONRECORDS_H
#define TESSERLACE_ENGINE_TRIANGULATIONRECORDS_H

#include <cstdint>

#include "engine/MyPoint.h"

constexpr uint8_t kNoColour = 121;

enum : uint32_t { kTriTaken = 1, kTriVisited = 2 };

// Counter-clockwise corners v[0..2]; n[i] lies across the edge opposite v[i]
// (v[i+1], v[i+2]); edge index i names (v[i], v[i+1]) and its rib mark r[i].
class CTriangle {
 public:
  CTriangle() = default;
  CTriangle(const CTriangle& o);
  CTriangle& operator=(const CTriangle&) = delete;

  void AttachToPoints();
  void DetachFromPoints();
  void ClearPoints();
  void SetCorners(CMyPoint* a, CMyPoint* b, CMyPoint* c);

  // Corner index of p (same object), or -1.
  int IndexOf(const CMyPoint* p) const;
  bool HasCorner(const CMyPoint* p) const { return IndexOf(p) >= 0; }
  // The neighbour across the edge a-b of this triangle; *index = that edge's
  // index in the neighbour.
  CTriangle* FindTriangle(const CMyPoint* a, const CMyPoint* b, int* index = nullptr) const;
  // Both a and b are corners; *index = the edge index of a-b.
  bool HasRib(const CMyPoint* a, const CMyPoint* b, int* index = nullptr) const;
  // Points the slot for the edge a-b at t; false when a-b is no edge here.
  bool SetAcross(const CMyPoint* a, const CMyPoint* b, CTriangle* t);
  // The neighbour slot across edge index i.
  CTriangle*& Across(int edge) { return n[(edge + 2) % 3]; }
  // Floods this triangle's colour over its rib-bounded region (work list).
  void ColorNghs();

  uint32_t flags = 0;
  PMyPoint v[3];
  CTriangle* n[3] = {nullptr, nullptr, nullptr};
  uint8_t r[3] = {0, 0, 0};
  uint8_t colour = kNoColour;
};

struct FCallDelete {
  void operator()(CTriangle* t) const;
};

class CRib {
 public:
  CRib(CMyPoint* a, CMyPoint* b, uint8_t right, uint8_t left);
  CRib(const CRib&) = delete;
  CRib& operator=(const CRib&) = delete;

  void AddRef() { ++refcount; }
  uint32_t Release();

  void Attach2Points();
  void DetachFromPoints();
  // The shared end, or the crossing point of the two segments, or null.
  PMyPoint Intersection(const CRib& other) const;
  // Splits at p: this rib becomes p0-p, the returned new rib p-p1.
  TCAutoPtr<CRib> Break(CMyPoint* p);

  PMyPoint p0, p1;
  uint8_t rightColour, leftColour;
  uint32_t refcount = 0;

 private:
  ~CRib();
};

using PRib = TCAutoPtr<CRib>;

#endif
