// The triangulation's point-location grid: G x G cells over the w x h
// rectangle at the origin, each remembering a triangle to start a walk from.
#ifndef TESSERLACE_ENGINE_TRIANGULATIONCACHE_H
#define TESSERLACE_ENGINE_TRIANGULATIONCACHE_H

#include <cstdint>
#include <vector>

class CMyPoint;
class CTriangle;

class CTriangulationStaticCache {
 public:
  // For n points; throws a message string for a rectangle under 0.01 a side.
  CTriangulationStaticCache(int32_t n, float w, float h);

  void GetCellIndex(const CMyPoint& p, int* index) const;
  CTriangle* Find(const CMyPoint& p);
  void FillCache(CTriangle* t);
  // The cell of the last Find now starts from t.
  void SetLast(CTriangle* t);

  int32_t CellsPerSide() const { return g_; }
  int32_t LastIndex() const { return last_; }

 private:
  std::vector<CTriangle*> cells_;
  float cellWidth_ = 0, cellHeight_ = 0;
  int32_t g_ = 0;
  int32_t last_ = -1;
};

#endif
