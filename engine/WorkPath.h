// The document's work path: read from the host's saved-path records into a
// list of cubic segments, and sampled by arc length into emitter ribs of
// about 5 pixels.
#ifndef TESSERLACE_ENGINE_WORKPATH_H
#define TESSERLACE_ENGINE_WORKPATH_H

#include <cstdint>

#include "engine/Geometry.h"
#include "platform/pluginapi/PluginAPI.h"

// One cubic segment in document pixels.
struct PathSegment {
  float x[4];  // start anchor, leaving control, arriving control, end anchor
  float y[4];
  float length;  // arc length
  PathSegment* next;
};

// The segment list: null when the document has no usable path.
extern PathSegment* _headSegment;
extern PathSegment* _lastSegment;

// One host record after byte-order fix-up. For a length record (selector 0
// closed, 3 open) the knot count is the high half of v[0] (bytes 2-3 of the
// record); a knot record holds the preceding control point (y, x), the anchor
// (y, x) and the leaving control point (y, x), as 8.24 fractions of the
// document's height and width.
struct SavedPathElement {
  int16_t selector;
  int16_t pad;
  int32_t v[6];
};
constexpr int32_t kSizeSavedPath = 28;   // stride of the fixed-up elements
constexpr int32_t kSizeHostPathRecord = 26;  // the host's big-endian records
static_assert(sizeof(SavedPathElement) == kSizeSavedPath, "fixed-up path element is 28 bytes");

// Most records read from one path, and most ribs sampled from all of them;
// far beyond any drawn path.
constexpr int32_t kMaxPathRecords = 1 << 20;
constexpr int32_t kMaxPathRibs = 1 << 21;

// The document's size in points, 16.16 fixed point.
extern int32_t gDocWidth, gDocHeight;

// Frees the segment list and reads the work path again from the host. Host
// errors of the property calls are left in *gResult.
void IsPathExist();
void ReleaseAllSegments();

// Appends one segment; the arguments are 16.16 values in points. False when
// the node cannot be allocated.
bool WriteSegment(Fixed x0, Fixed y0, Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3);

// pixels at a resolution (16.16 dpi, 0 taken as 72) as a 16.16 value in
// points; false when it does not fit.
bool ConvertToPoints(int32_t pixels, Fixed resolution, Fixed& out);
// Sets gDocWidth and gDocHeight from the filter record.
bool CalculateBoundingBox();
// A saved point (8.24 fractions of the document) as 16.16 points.
bool ConvertSavedPoint(int32_t x, int32_t y, Fixed& outX, Fixed& outY);

// Big-endian 16- and 32-bit values at p, in the processor's order.
int16_t SwapWord(const uint8_t* p);
int32_t SwapLong(const uint8_t* p);
// One host record (kSizeHostPathRecord bytes) as an element.
void FixupOne(const uint8_t* record, SavedPathElement& out);

// Element stepping: one on (never past count); past records of selector 6
// and above; one on and past those, giving the element there or null at
// the end.
void AdvanceOneElement(int32_t count, int32_t& index);
void SkipUnidentifiedElements(const SavedPathElement* elements, int32_t count, int32_t& index);
const SavedPathElement* GetNextElement(const SavedPathElement* elements, int32_t count, int32_t& index);

double DoFloor(double v);
// Whether an 8.24 fraction of a 16.16 size fits a 16.16 value, and that
// product (truncated; saturated when it does not fit).
bool CheckRange(int32_t fraction, Fixed size);
Fixed DoFixMul(int32_t fraction, Fixed size);

// Reads one subpath starting at elements[index] and writes its segments.
// index is left on the last element it consumed (the caller steps past it);
// false for a malformed subpath, whose segments already written stay.
bool ParseSubPath(const SavedPathElement* elements, int32_t count, int32_t& index);

// ScaleF, or 1 when it is no usable divisor.
float SafeScaleF();

// Ribs a segment of arc length L yields: int(L) / 5, 0 for L <= 0.
int32_t CalcN_inSegment(float L);

// The emitter of the work path, in working pixels of the tile (ScaleF,
// Starti, Startj) moved by (offX, offY). Every rib owns its two points
// (2k, 2k + 1). Arrays are malloc'ed and owned by the caller; both null and
// both counts 0 when there is nothing to sample.
void ConvertPath_2_GV(int32_t& pointCount, int32_t& ribCount, GVPoint*& points, GVRib*& ribs, float offX,
                      float offY);
// Samples one segment into the arrays from rib ribIndex on, never past
// ribLimit ribs or pointTotal points.
void ConvertSegment_2_GV(int32_t pointTotal, int32_t ribLimit, int32_t& ribIndex, GVPoint* points, GVRib* ribs,
                         float offX, float offY, const float X[4], const float Y[4], float L);

// The number of paths of the document ("nupa"); false (count 0) on failure.
bool GetPathCount(int32_t& count);

#endif
