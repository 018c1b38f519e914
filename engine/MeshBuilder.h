// The selection emitter's source: every border between areas of different
// mask value, traced on the pixel grid into polylines of grid corners,
// smoothed and resampled, returned as flat point and rib arrays.
#ifndef TESSERLACE_ENGINE_MESHBUILDER_H
#define TESSERLACE_ENGINE_MESHBUILDER_H

#include <cstdint>

#include "engine/BorderLine.h"
#include "engine/MyPoint.h"
#include "engine/Raster.h"

struct GVPoint;
struct GVRib;

struct TPointSimple {
  float x, y;
};

struct TRibSimple {
  int32_t p0, p1;
  float weight;  // largest in the middle of its line
};

// The triangulation's exchange records of its points and ribs.
struct TXchgVertex {
  float x, y;
};

struct TXchgRib {
  int32_t p0, p1;
};

// The value every mask read outside the tile gives; real masks never hold
// it, so lines along the tile's edge can be told apart.
constexpr uint8_t kOutsideColour = 121;

// Corner-code bits: the unit edge leaving a grid corner to the right, down,
// left, up separates two different pixels; kJunction marks where three or
// four borders meet.
enum : uint8_t { kEdgeRight = 1, kEdgeDown = 2, kEdgeLeft = 4, kEdgeUp = 8, kEdgeBits = 15, kJunction = 0x10 };

using BorderLines = TCStorage<CBorderLine*, 100>;

class CMeshBuilder {
 public:
  CMeshBuilder();
  ~CMeshBuilder();
  CMeshBuilder(const CMeshBuilder&) = delete;
  CMeshBuilder& operator=(const CMeshBuilder&) = delete;

  // Traces mask (height rows of rowLength bytes, width used). On true the
  // arrays are malloc'ed and owned by the caller (null with counts 0 when no
  // inner border was found). False on a bad mask or lack of memory.
  bool GoBorder(int width, int height, int rowLength, const uint8_t* mask, float tolerance, int step,
                int32_t& pointCount, int32_t& ribCount, TPointSimple*& points, TRibSimple*& ribs);

  // Builds the corner codes and traces every border into lines; throws a
  // message string when no corner raster can be had.
  void FindBorderLines(TCRaster<uint8_t>& mask, BorderLines& lines);
  // Traces one border from the corner (column, row) and clears the edges it
  // walks. colour kOutsideColour starts a line (any edge; the line's colours
  // are set); another colour follows edges with that colour on the right.
  bool TraceDirection(bool forward, uint8_t colour, int row, int column, TCRaster<uint8_t>& mask,
                      TCRaster<uint8_t>& corners, CBorderLine& line);

  // Distance-field analyses (3 per straight step, 4 per diagonal one).
  // The distance of every 255 pixel of mask to the nearest other pixel or
  // the raster's edge; other pixels are 0. False without a field (empty
  // mask, no memory).
  bool FindChamferDistance(const TCRaster<uint8_t>& mask, TCRaster<int>& distance);
  // Every 8-connected area of non-zero values gets its largest value; the
  // rest of peaks is 0.
  void FindAreasMaxs(const TCRaster<int>& distance, TCRaster<int>& peaks);
  // Borders between the levels value / step, traced into lines; lines
  // shorter than 5 are dropped with their points. Levels above
  // kMaxLevel are cut to it (*clamped tells). False for a step of 0.
  bool FindLevelLines(const TCRaster<int>& distance, unsigned step, BorderLines& lines, bool* clamped = nullptr);
  // Local peaks (at least 5, none of the four neighbours higher) of each
  // 4-connected area, thinned to minSpacing (L1), stored as skeleton nodes.
  void FindSkeletonPoints(const TCRaster<int>& distance, CPointsStorage& set, int minSpacing);
  static int Min5(int a, int b, int c, int d, int e);
  // Kept below the tracer's own value for "outside".
  static constexpr int kMaxLevel = kOutsideColour - 1;

  CPointsStorage& PointSet() { return pointSet_; }

  float maxHalfCount = 0;  // largest half point count of the last output
  // The message that made the last GoBorder fail; null after a success.
  const char* LastError() const { return lastError_; }

 private:
  const char* lastError_ = nullptr;
  void DeleteLines();
  void WriteOutput(int32_t& pointCount, int32_t& ribCount, TPointSimple*& points, TRibSimple*& ribs);

  BorderLines lines_;
  TCRaster<uint8_t> mask_{kOutsideColour};
  CPointsStorage pointSet_;
};

// The corner code at (column, row) of a mask (see the bits above).
uint8_t CornerCode(const TCRaster<uint8_t>& mask, int column, int row);

// The emitter from the builder's output, moved by (offX, offY): arrays
// malloc'ed, owned by the caller. A rib with an index outside the points is
// kept with zero length and normal. False (both null) on lack of memory.
bool ConvertTPointSimple_2_GV1(int32_t pointCount, int32_t ribCount, const TPointSimple* points,
                               const TRibSimple* ribs, GVPoint*& gvPoints, GVRib*& gvRibs, float offX, float offY);
// The same from the triangulation's records.
bool ConvertTR_2_GV(int32_t pointCount, int32_t ribCount, const TXchgVertex* points, const TXchgRib* ribs,
                    GVPoint*& gvPoints, GVRib*& gvRibs, float offX, float offY);
// The same, also setting PathLength to the ribs' total length, and freeing
// (and nulling) the two input arrays. A point count of 0 gives the tile's
// border instead: four points and four ribs (NgvPoint, NgvRib and both
// counts 4, PathLength 2 * (_width + _height)). On lack of memory both
// outputs are null and the counts 0.
bool ConvertTPointSimple_2_GV(int32_t& pointCount, int32_t& ribCount, TPointSimple*& points, TRibSimple*& ribs,
                              GVPoint*& gvPoints, GVRib*& gvRibs, float offX, float offY);

#endif
