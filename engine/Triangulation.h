// A constrained Delaunay triangulation of a planar point set (x and y of
// the points; z is carried along). Restriction ribs are segments forced to
// be edges; the triangles on their sides take the ribs' colours, which then
// flood over the regions the ribs bound. Failures are thrown message
// strings; after one the triangulation must be discarded.
#ifndef TESSERLACE_ENGINE_TRIANGULATION_H
#define TESSERLACE_ENGINE_TRIANGULATION_H

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "engine/MyPoint.h"
#include "engine/TriangulationCache.h"
#include "engine/TriangulationRecords.h"

// Exact orientation of a, b, c: +1 counter-clockwise (y up), -1 clockwise, 0 collinear.
int ConvexTest(const CMyPoint& a, const CMyPoint& b, const CMyPoint& c);

class CTriangulation {
 public:
  // The points are sorted by (x, y) and a point at the place of an earlier
  // one is left out. A point without a finite position throws. A point
  // takes part in one triangulation at a time (its triangle list is shared).
  explicit CTriangulation(const CPointsStorage& set);
  explicit CTriangulation(std::vector<PMyPoint> points);
  ~CTriangulation();
  CTriangulation(const CTriangulation&) = delete;
  CTriangulation& operator=(const CTriangulation&) = delete;

  static int ConvexTest(const CMyPoint& a, const CMyPoint& b, const CMyPoint& c) { return ::ConvexTest(a, b, c); }

  // Basic queries.
  CTriangle* AddTriangle();
  CTriangle* FindTriangle(const CMyPoint* a, const CMyPoint* b, int* index = nullptr) const;
  bool IsNeighbours(const CTriangle* t1, const CTriangle* t2) const;
  static double FindCos(const CMyPoint* p, const CMyPoint* q, const CMyPoint* r);
  void SortVertices() { built_ = true; }
  void FindBorder();

  // Construction.
  bool BuildPrimitive();
  bool BuildDelone();
  bool BuildInitialTriangulation(const std::vector<PMyPoint>& corners);
  bool BuildDelone2(const std::vector<PMyPoint>& corners);
  bool InsertTriangulationVertex(CTriangle* t, CMyPoint* p);
  bool BreakRib(CMyPoint* p, CMyPoint* a, CMyPoint* b);
  bool IsDelone(const CTriangle* t1, const CTriangle* t2) const;
  bool RebuildTriangles(CTriangle* t1, CTriangle* t2);

  // Restriction ribs and colouring.
  bool AddRestrictionRibs(std::deque<PRib>& ribs, const CPointsStorage* unused = nullptr);
  bool InsertRRib(CMyPoint* a, CMyPoint* b);
  bool SetRestrRibInfo(CMyPoint* a, CMyPoint* b, uint8_t right, uint8_t left);
  void ColorTriangles();

  // Local edits.
  bool DeleteTriangulationVertex(CMyPoint* p);
  void Improve4Lens();

  int32_t UsedCount() const { return used_; }
  int32_t PointCount() const { return int32_t(points_.size()); }
  CTriangle* Triangle(int32_t i) const { return table_[size_t(i)]; }
  const std::vector<PMyPoint>& Points() const { return points_; }
  const std::vector<PMyPoint>& Border() const { return border_; }
  bool Built() const { return built_; }
  const CTriangulationStaticCache* Locator() const { return locator_.get(); }

 private:
  using Pairs = std::vector<std::pair<CMyPoint*, CMyPoint*>>;
  using FlipQueue = std::deque<std::pair<CTriangle*, CTriangle*>>;

  void DeleteTriangles();
  // Throws when a point still lists triangles: it belongs to another triangulation.
  void CheckPointsFree() const;
  void ResetFlipBudget();
  void QueueFlip(FlipQueue& queue, CTriangle* t, CTriangle* u);
  void FlipUntilDelaunay(FlipQueue& queue);
  void RepairAround(const std::vector<CTriangle*>& fresh);
  // Sets the rib mark of edge a-b on both its triangles; false without one.
  bool MarkEdge(const CMyPoint* a, const CMyPoint* b);
  void RestoreMarks(const Pairs& pairs, const char* error);
  static void TakeMarks(CTriangle* t, Pairs& pairs);
  // Sets every neighbour link of fresh from the point lists (both ways).
  static void LinkByEdges(const std::vector<CTriangle*>& fresh);
  CTriangle* Walk(CTriangle* t, const CMyPoint& p) const;
  bool TraceRib(CMyPoint* a, CMyPoint* b, std::vector<CMyPoint*>& chain) const;
  void RemoveFromTable(CTriangle* t);

  std::vector<CTriangle*> table_;
  std::vector<PMyPoint> points_;
  std::vector<PMyPoint> border_;
  int32_t used_ = 0;
  int32_t capacity_ = 0;
  bool built_ = false;
  uint64_t flipBudget_ = 0;
  std::unique_ptr<CTriangulationStaticCache> locator_;
};

#endif
