/*
 * Samples lines and frames into arrays of emitter points and of ribs joining neighbouring points.
 * Spacing grows with the distance from a centre, so points crowd around it. The shapes made of
 * sides go through ShapeLists, which appends the sides to one pair of linked lists with running
 * indices and converts them once at the end. GenerateLineRIBS skips the lists: it walks the line
 * once to count and again to fill. SetAutoEmitter is separate and settles the emitter type in the
 * global parameters.
 */
#include "engine/Emitters.h"

#include <cmath>

#include "engine/WorkPath.h"
#include "host/Globals.h"

namespace {

bool SampleSide(bool horizontal, int32_t& pointCount, int32_t& ribCount, GVPNode*& pointTail, GVRNode*& ribTail,
                GVPNode*& pointHead, GVRNode*& ribHead, float fixed, float start, float length, float end,
                float scale, float centre, float nx, float ny, float nz) {
  // length only scales the distance from centre, while end decides where the side stops. With
  // start 0, length 100, centre 0 and scale 50 the steps are 0.5, 0.75 and so on, giving points 0,
  // 0.5, 1.25.
  float o = start;
  float prevStep = 0;
  for (int32_t i = 0; o <= end && i < kMaxSidePoints && pointCount < INT32_MAX; ++i) {
    GVPNode* p = horizontal ? AppendGV(pointTail, o, fixed, 0, nx, ny, nz) : AppendGV(pointTail, fixed, o, 0, nx, ny, nz);
    // Nodes appended so far stay in the lists on failure; whoever holds the heads must release
    // them.
    if (!p) return false;
    if (!pointHead) pointHead = p;
    // The division and the sum in double, the product in single precision.
    const double q = length > 0 ? std::fabs(o - centre) / static_cast<double>(length) + 0.009999999776482582 : 0.0;
    const float step = static_cast<float>(q) * scale;
    // The first point of a side gets no rib, so separate sides stay unconnected although their
    // indices run on. A side of n points adds n - 1 ribs.
    if (i > 0) {
      // pointCount is still the index of the point just appended, so it must be raised only after
      // this call. prevStep is the distance between the two ends.
      GVRNode* r = AppendIR(ribTail, pointCount - 1, pointCount, nx, ny, nz, prevStep);
      if (!r) return false;
      if (!ribHead) ribHead = r;
      ++ribCount;
    }
    ++pointCount;
    // A step that cannot move o on (zero, negative, NaN, or lost in rounding)
    // ends the side instead of looping for ever.
    const float next = o + step;
    if (!(step > 0) || !(next > o)) break;
    prevStep = step;
    o = next;
  }
  return true;
}

// Collects the sides of one shape and hands them out as arrays.
struct ShapeLists {
  int32_t pointCount = 0, ribCount = 0;
  GVPNode *pointHead = nullptr, *pointTail = nullptr;
  GVRNode *ribHead = nullptr, *ribTail = nullptr;
  // Once a side fails this stays false, so the remaining sides are skipped and Finish returns an
  // empty result.
  bool ok = true;

  void Horz(float y, float start, float length, float end, float scale, float centre, float nx, float ny) {
    if (ok)
      ok = InnerLineHorzList(pointCount, ribCount, pointTail, ribTail, pointHead, ribHead, y, start, length, end,
                             scale, centre, nx, ny, 0);
  }
  void Vert(float x, float start, float length, float end, float scale, float centre, float nx, float ny) {
    if (ok)
      ok = InnerLineVertList(pointCount, ribCount, pointTail, ribTail, pointHead, ribHead, x, start, length, end,
                             scale, centre, nx, ny, 0);
  }
  void Finish(int32_t& outPoints, int32_t& outRibs, GVPoint*& points, GVRib*& ribs) {
    if (!ok) {
      // A failed shape gives up its partial lists and reports zero counts with null arrays, so the
      // caller sees no half-built shape.
      ClearAllGVPNode(pointHead);
      ClearAllGVRNode(ribHead);
      outPoints = outRibs = 0;
      points = nullptr;
      ribs = nullptr;
      return;
    }
    InnerConvertListToGVIR(ribs, points, outRibs, outPoints, ribHead, pointHead);
  }
};

}  // namespace

bool InnerLineHorzList(int32_t& pointCount, int32_t& ribCount, GVPNode*& pointTail, GVRNode*& ribTail,
                       GVPNode*& pointHead, GVRNode*& ribHead, float y, float start, float length, float end,
                       float scale, float centre, float nx, float ny, float nz) {
  // The caller's tails and counts carry on from one call to the next, which lets several sides
  // share one list.
  return SampleSide(true, pointCount, ribCount, pointTail, ribTail, pointHead, ribHead, y, start, length, end, scale,
                    centre, nx, ny, nz);
}

bool InnerLineVertList(int32_t& pointCount, int32_t& ribCount, GVPNode*& pointTail, GVRNode*& ribTail,
                       GVPNode*& pointHead, GVRNode*& ribHead, float x, float start, float length, float end,
                       float scale, float centre, float nx, float ny, float nz) {
  return SampleSide(false, pointCount, ribCount, pointTail, ribTail, pointHead, ribHead, x, start, length, end, scale,
                    centre, nx, ny, nz);
}

void GenerateLineRIBSList(int32_t& pointCount, int32_t& ribCount, GVPoint*& points, GVRib*& ribs, float x0,
                          float length, float y, float ny) {
  ShapeLists s;
  // The end is length / 2 and the centre 0, both absolute x, so a symmetric line needs x0 =
  // -length / 2. For length 100 the points start at -50, -24.5, -11.75.
  s.Horz(y, x0, length, length / 2, length / 2, 0, 0, ny);
  s.Finish(pointCount, ribCount, points, ribs);
}

void GenerateLineTopBottomRIBSList(int32_t& pointCount, int32_t& ribCount, GVPoint*& points, GVRib*& ribs,
                                   float x0, float length, float yTop, float yBottom) {
  ShapeLists s;
  // Both lines use the same spacing values, so their points match in x; only y and the normal
  // differ.
  s.Horz(yTop, x0, length, length / 2, length / 2, 0, 0, 1);
  s.Horz(yBottom, x0, length, length / 2, length / 2, 0, 0, -1);
  s.Finish(pointCount, ribCount, points, ribs);
}

void GeneratePerimeterRIBSList(int32_t& pointCount, int32_t& ribCount, GVPoint*& points, GVRib*& ribs, float x0,
                               float y0, float W, float H) {
  ShapeLists s;
  // For positive W and H the four normals point into the rectangle. The upright sides are densest
  // at mid-height, the level ones at x = 0, which is their middle when x0 is -W / 2.
  s.Vert(x0, y0, H, y0 + H, H / 2, y0 + H / 2, 1, 0);
  s.Vert(x0 + W, y0, H, y0 + H, H / 2, y0 + H / 2, -1, 0);
  s.Horz(y0 + H, x0, W, x0 + W, W / 2, 0, 0, -1);
  s.Horz(y0, x0, W, x0 + W, W / 2, 0, 0, 1);
  s.Finish(pointCount, ribCount, points, ribs);
}

void Generate_U_RIBSList(int32_t& pointCount, int32_t& ribCount, GVPoint*& points, GVRib*& ribs, float x0, float y0,
                         float W, float H) {
  ShapeLists s;
  // The uprights begin a third of the way along H with their centre at that same point, so they
  // start dense and thin out. For H = 300 the first steps are 1.5 and 2.25.
  s.Vert(x0, y0 + H / 3, H, y0 + H, H / 2, y0 + H / 3, 1, 0);
  s.Vert(x0 + W, y0 + H / 3, H, y0 + H, H / 2, y0 + H / 3, -1, 0);
  s.Horz(y0 + H, x0, W, x0 + W, W / 2, 0, 0, -1);
  s.Finish(pointCount, ribCount, points, ribs);
}

void GenerateWindowRIBSList(int32_t& pointCount, int32_t& ribCount, GVPoint*& points, GVRib*& ribs, float x0,
                            float y0, float W, float H) {
  const float pw = W / 2, ph = H / 2;
  // Top-left, bottom-left, bottom-right, top-right.
  const float origins[4][2] = {{x0, y0}, {x0, y0 + ph}, {x0 + pw, y0 + ph}, {x0 + pw, y0}};
  ShapeLists s;
  // The panes are sampled as closed rectangles with normals pointing inwards, so an edge between
  // two panes is sampled twice, once for either side.
  for (const auto& o : origins) {
    const float px = o[0], py = o[1];
    s.Vert(px, py, ph, py + ph, ph / 2, py + ph / 2, 1, 0);
    s.Vert(px + pw, py, ph, py + ph, ph / 2, py + ph / 2, -1, 0);
    s.Horz(py + ph, px, pw, px + pw, pw / 2, px + pw / 2, 0, -1);
    s.Horz(py, px, pw, px + pw, pw / 2, px + pw / 2, 0, 1);
  }
  s.Finish(pointCount, ribCount, points, ribs);
}

namespace {

// GenerateLineRIBS's distance from s to the next point.
float LineStep(float s, int32_t length) {
  // length must be above 0, and its half is an integer division, so 5 gives 2. For length 90 the
  // step is 5.1 at s = 0 and 0.1 at s = 45.
  return (std::fabs(s - static_cast<float>(length / 2)) / static_cast<float>(length) + 0.01f) *
         (static_cast<float>(length) / 9.0f);
}

// Visits the line's points at s = 0, then on by LineStep while s <= length;
// a step that cannot move s on ends the line. Returns the point count.
template <typename Visit>
int32_t WalkLine(int32_t length, Visit visit) {
  if (length < 0) return 0;
  int32_t n = 0;
  float s = 0;
  for (; s <= static_cast<float>(length) && n < kMaxSidePoints; ++n) {
    const float step = length > 0 ? LineStep(s, length) : 0;
    visit(n, s, step);
    const float next = s + step;
    if (!(next > s)) {
      // The point just visited still counts, but break skips the loop's own increment. Length 0
      // therefore yields one point.
      ++n;
      break;
    }
    s = next;
  }
  return n;
}

}  // namespace

void GenerateLineRIBS(int32_t& pointCount, int32_t& ribCount, GVPoint*& points, GVRib*& ribs, int32_t length,
                      int32_t side, float x0, float y) {
  pointCount = ribCount = 0;
  points = nullptr;
  ribs = nullptr;
  // The counting walk must take the same steps as the filling walk below, because the arrays are
  // sized from n.
  const int32_t n = WalkLine(length, [](int32_t, float, float) {});
  if (n == 0) return;
  if (!AllocEmitterArrays(static_cast<size_t>(n), static_cast<size_t>(n - 1), points, ribs)) return;
  const float ny = side != 0 ? -1.0f : 1.0f;
  // side both selects the normal and shifts the line. The sum loses its fraction towards zero:
  // side 600 and y 0.7 give 600.
  const float py = std::trunc(static_cast<float>(side) + y);
  WalkLine(length, [&](int32_t j, float s, float step) {
    points[j] = GVPoint{x0 + s, py, 0, 0, ny, 0, 1};
    // A rib stores the step to the following point, so the last point has none and the array needs
    // n - 1 entries.
    if (j + 1 < n) ribs[j] = GVRib{j, j + 1, 0, ny, 0, step, 1};
  });
  // The counts are set only after filling; a failed allocation returns with both still 0.
  pointCount = n;
  ribCount = n - 1;
}

void SetAutoEmitter() {
  // Type 3 is replaced by 0 or 1 for good, so a later call does not choose afresh. Type 0 needs
  // _headSegment and otherwise becomes 1; other values stay.
  if (!gParams) return;
  if (gParams->EmitterType == 3) gParams->EmitterType = _headSegment ? 0 : 1;
  if (gParams->EmitterType == 0 && !_headSegment) gParams->EmitterType = 1;
}
