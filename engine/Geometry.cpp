/*
 * Builds and frees the linked records of the pattern engine and turns finished point and rib lists
 * into flat arrays. Points and ribs are appended to singly linked lists, which
 * InnerConvertListToGVIR copies and uses up. Triangles go into a doubly linked list that needs its
 * sentinel before the first append: AppendTrDirect asks the growth budget, then AppendTriangle
 * works out the normals and links the node. Nodes come from nothrow new and arrays from malloc, so
 * a lack of memory shows as null or false, never as an exception.
 */
#include "engine/Geometry.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/GrowthBudget.h"

GVTrNode::~GVTrNode() = default;

bool GVTrList::InitWithSentinel() {
  DeleteAll();
  GVTrNode* sentinel = new (std::nothrow) GVTrNode;
  if (!sentinel) return false;
  first = last = sentinel;
  return true;
}

void GVTrList::DeleteAll() {
  for (GVTrNode* n = first; n;) {
    // The link is read before its node is freed. The triangle is deleted here because the node's
    // destructor leaves it alone; the sentinel's null triangle needs no special case.
    GVTrNode* next = n->newer;
    delete n->triangle;
    delete n;
    n = next;
  }
  first = last = nullptr;
}

GVPNode* AppendGV(GVPNode*& tail, float x, float y, float z, float nx, float ny, float nz) {
  GVPNode* node = new (std::nothrow) GVPNode{nullptr, nullptr};
  if (!node) return nullptr;
  node->point = new (std::nothrow) GVPoint{x, y, z, nx, ny, nz, 1};
  if (!node->point) {
    delete node;
    return nullptr;
  }
  // With a null tail the node starts a new list. Only the tail is updated, so the caller must keep
  // the first returned node as its head.
  if (tail) tail->next = node;
  tail = node;
  return node;
}

GVRNode* AppendIR(GVRNode*& tail, int32_t p0, int32_t p1, float nx, float ny, float nz, float length) {
  GVRNode* node = new (std::nothrow) GVRNode{nullptr, nullptr};
  if (!node) return nullptr;
  node->rib = new (std::nothrow) GVRib{p0, p1, nx, ny, nz, length, 1};
  if (!node->rib) {
    delete node;
    return nullptr;
  }
  if (tail) tail->next = node;
  tail = node;
  return node;
}

void ClearAllGVPNode(GVPNode* head) {
  while (head) {
    GVPNode* next = head->next;
    delete head->point;
    delete head;
    head = next;
  }
}

void ClearAllGVRNode(GVRNode* head) {
  while (head) {
    GVRNode* next = head->next;
    delete head->rib;
    delete head;
    head = next;
  }
}

namespace {

template <typename Node>
size_t ListLength(const Node* head) {
  size_t n = 0;
  for (; head; head = head->next) ++n;
  return n;
}

// The arrays are handed to the engine run, which frees them with free().
template <typename Record, typename Node, typename Field>
Record* CopyList(const Node* head, size_t n, Field field) {
  // Null stands for an empty list as well as for failure, so the caller has to look at n to tell
  // them apart.
  if (n == 0) return nullptr;
  Record* out = static_cast<Record*>(std::malloc(n * sizeof(Record)));
  if (!out) return nullptr;
  for (size_t i = 0; head; head = head->next) out[i++] = *(head->*field);
  return out;
}

}  // namespace

bool AllocEmitterArrays(size_t pointCount, size_t ribCount, GVPoint*& points, GVRib*& ribs) {
  // At least one record is requested because calloc of size 0 may return null, which would look
  // like a lack of memory.
  points = static_cast<GVPoint*>(std::calloc(pointCount ? pointCount : 1, sizeof(GVPoint)));
  ribs = static_cast<GVRib*>(std::calloc(ribCount ? ribCount : 1, sizeof(GVRib)));
  if (points && ribs) return true;
  std::free(points);
  std::free(ribs);
  points = nullptr;
  ribs = nullptr;
  return false;
}

void InnerConvertListToGVIR(GVRib*& ribs, GVPoint*& points, int32_t& ribCount, int32_t& pointCount,
                            GVRNode* ribHead, GVPNode* pointHead) {
  const size_t nr = ListLength(ribHead), np = ListLength(pointHead);
  ribs = CopyList<GVRib>(ribHead, nr, &GVRNode::rib);
  points = CopyList<GVPoint>(pointHead, np, &GVPNode::point);
  // A null array is a failure only if its list had records. One failure drops both arrays, so ribs
  // are never returned without the points they index.
  const bool ok = (nr == 0 || ribs) && (np == 0 || points) && nr <= INT32_MAX && np <= INT32_MAX;
  if (!ok) {
    std::free(ribs);
    std::free(points);
    ribs = nullptr;
    points = nullptr;
  }
  ribCount = ok ? static_cast<int32_t>(nr) : 0;
  pointCount = ok ? static_cast<int32_t>(np) : 0;
  // The lists are freed on failure too; the caller must not use either head afterwards.
  ClearAllGVRNode(ribHead);
  ClearAllGVPNode(pointHead);
}

void CalcNormAB(float xa, float ya, float xb, float yb, float& nx, float& ny) {
  const float dx = xb - xa, dy = yb - ya;
  const float len = std::sqrt(dx * dx + dy * dy);
  // From (0, 0) to (3, 4) the length is 5 and the normal (0.8, -0.6). The test avoids dividing 0
  // by 0 when both ends coincide.
  if (len != 0) {
    nx = dy / len;
    ny = -dx / len;
  } else {
    nx = dy;
    ny = -dx;
  }
}

void CalculateNormalDirect(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2, float z2,
                           float& nx, float& ny, float& nz) {
  const float ax = x0 - x1, ay = y0 - y1, az = z0 - z1;
  const float bx = x2 - x1, by = y2 - y1, bz = z2 - z1;
  // Corners (1, 0, 0), (0, 0, 0), (0, 1, 0) give (0, 0, 1); swapping the outer two flips the sign.
  nx = ay * bz - az * by;
  ny = az * bx - ax * bz;
  nz = ax * by - ay * bx;
  const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (len != 0) {
    nx /= len;
    ny /= len;
    nz /= len;
  }
}

GVTriangle* AppendTriangle(GVTrList& list, int32_t level, float x0, float y0, float z0, float x1, float y1, float z1,
                           float x2, float y2, float z2) {
  if (!list.last) return nullptr;
  GVTriangle* t = new (std::nothrow) GVTriangle;
  GVTrNode* node = t ? new (std::nothrow) GVTrNode : nullptr;
  if (!node) {
    delete t;
    MarkGrowthTruncated();
    return nullptr;
  }
  float fx, fy, fz;
  CalculateNormalDirect(x0, y0, z0, x1, y1, z1, x2, y2, z2, fx, fy, fz);
  const float xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, zs[3] = {z0, z1, z2};
  for (int i = 0; i < 3; ++i) {
    // The index wraps, so corner 2 takes the normal of the edge back to corner 0.
    const int j = (i + 1) % 3;
    GVPoint& c = t->p[i];
    c.x = xs[i];
    c.y = ys[i];
    c.z = zs[i];
    CalcNormAB(xs[i], ys[i], xs[j], ys[j], c.nx, c.ny);  // every edge leans outwards: the bevelled look
    // The sum is not normalised again: in a flat triangle in the xy plane with distinct corners,
    // the edge part and nz both have length 1, so the corner normal has length sqrt(2).
    c.nz = -fz;
    c.flag = 1;
  }
  t->level = level;
  node->triangle = t;
  node->older = list.last;
  list.last->newer = node;
  list.last = node;
  return t;
}

bool AppendTrDirect(int32_t level, GVTrList& list, float x0, float y0, float z0, float x1, float y1, float z1,
                    float x2, float y2, float z2) {
  // The sentinel is tested first, so a list without one uses up no budget. A triangle that is
  // counted but then finds no memory stays counted.
  if (!list.last || !TakeTriangle()) return false;
  return AppendTriangle(list, level, x0, y0, z0, x1, y1, z1, x2, y2, z2) != nullptr;
}
