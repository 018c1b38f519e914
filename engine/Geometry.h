// The records the pattern engine passes between its stages: the emitter
// (points and ribs along which the pattern grows), the singly linked lists in
// which the generated shapes collect them, and the doubly linked triangle
// list into which every grower appends the pattern.
#ifndef TESSERLACE_ENGINE_GEOMETRY_H
#define TESSERLACE_ENGINE_GEOMETRY_H

#include <cstddef>
#include <cstdint>

struct GVPoint {
  float x, y, z;     // tile-centred working pixels; z is 0 for emitters
  float nx, ny, nz;  // normal
  uint8_t flag;      // 1 when the normal is set
};

struct GVRib {
  int32_t p0, p1;    // indices into the GVPoint array
  float nx, ny, nz;  // growth direction (nz is 0)
  float length;
  uint8_t flag;      // always 1
};

struct GVPNode {
  GVPoint* point;
  GVPNode* next;
};

struct GVRNode {
  GVRib* rib;
  GVRNode* next;
};

// One pattern triangle: three corners laid out like GVPoint, and the
// recursion level of the grower that made it.
struct GVTriangle {
  GVPoint p[3];
  int32_t level;
};

class GVTrNode {
 public:
  GVTrNode() = default;
  GVTrNode(const GVTrNode&) = delete;
  GVTrNode& operator=(const GVTrNode&) = delete;
  virtual ~GVTrNode();  // does not free the triangle

  GVTrNode* older = nullptr;
  GVTrNode* newer = nullptr;
  GVTriangle* triangle = nullptr;  // owned by the list
};

// A list in use starts with one sentinel node without a triangle; triangles
// are appended after last. The list frees whatever it still holds.
struct GVTrList {
  GVTrNode* first = nullptr;
  GVTrNode* last = nullptr;

  GVTrList() = default;
  GVTrList(const GVTrList&) = delete;
  GVTrList& operator=(const GVTrList&) = delete;
  ~GVTrList() { DeleteAll(); }

  // Frees any nodes, then makes the sentinel (first = last = sentinel).
  bool InitWithSentinel();
  // Frees every node from first on, the sentinel included; first = last = null.
  void DeleteAll();
};

// Appends a point (flag 1) after tail and makes it the new tail; null when
// no memory could be had.
GVPNode* AppendGV(GVPNode*& tail, float x, float y, float z, float nx, float ny, float nz);
GVRNode* AppendIR(GVRNode*& tail, int32_t p0, int32_t p1, float nx, float ny, float nz, float length);
void ClearAllGVPNode(GVPNode* head);
void ClearAllGVRNode(GVRNode* head);

// Two zeroed emitter arrays (malloc'ed, owned by the caller; at least one
// record each). False, both null, when either cannot be had.
bool AllocEmitterArrays(size_t pointCount, size_t ribCount, GVPoint*& points, GVRib*& ribs);

// Copies both lists in order into new malloc'ed arrays (owned by the caller)
// and frees the lists. The counts become the numbers of records copied; on
// lack of memory both arrays are null and both counts 0.
void InnerConvertListToGVIR(GVRib*& ribs, GVPoint*& points, int32_t& ribCount, int32_t& pointCount,
                            GVRNode* ribHead, GVPNode* pointHead);

// 2-D normal of the segment A -> B: (dy, -dx) / |d|, or (0, 0) for A = B.
void CalcNormAB(float xa, float ya, float xb, float yb, float& nx, float& ny);
// Face normal (P0 - P1) x (P2 - P1), normalised unless it has length 0.
void CalculateNormalDirect(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2, float z2,
                           float& nx, float& ny, float& nz);

// Appends a triangle with the bevelled normals (each corner gets the normal of
// the edge leaving it, and the negated face-normal z) without counting it.
// Null when the list has no sentinel or no memory could be had (the growth is
// then marked truncated).
GVTriangle* AppendTriangle(GVTrList& list, int32_t level, float x0, float y0, float z0, float x1, float y1, float z1,
                           float x2, float y2, float z2);
// Counts the triangle against the budget and appends it; false when the
// budget is spent or memory is short: the grower must stop.
bool AppendTrDirect(int32_t level, GVTrList& list, float x0, float y0, float z0, float x1, float y1, float z1,
                    float x2, float y2, float z2);

#endif
