// A coarse copy of the z-buffer per tile of 8 x 8 pixels of the rows a
// thread draws, for dropping triangles that lie wholly behind what is drawn.
#ifndef TESSERLACE_RENDER_DEPTHTILES_H
#define TESSERLACE_RENDER_DEPTHTILES_H

#include <cstdint>
#include <vector>

#include "render/EdgeAA.h"
#include "render/Settings.h"
#include "render/TriangleSetup.h"

// Each tile keeps a value no greater than the least depth of its pixels (a
// NaN depth, which nothing passes, left out): the depths only grow while a
// band is drawn, so a value once true stays true, and a tile drawn into is
// only marked, to be worked out again when a test needs it.
class DepthTiles {
 public:
  // Arms the tiles for the current band, once its z-buffer rows are made;
  // Disarm ends them. Unarmed, Hides is always false.
  void Arm();
  void Disarm() { armed_ = false; }
  bool Armed() const { return armed_; }
  // Whether every pixel of r (inside the current target) has a depth no less
  // than zMax, so that a depth no greater than zMax passes nowhere in r.
  bool Hides(const PixelRect& r, double zMax);
  // Whether the next triangle is worth testing: after a long run of tests
  // that found nothing hidden (a scene of few layers), only one in eight is.
  bool Worth() { return misses_ < kMissRun || (++skipped_ & 7) == 0; }
  // The depths of r may have grown.
  void Touched(const PixelRect& r);
  // How many tests Hides has passed on this thread.
  long long Hidden() const { return hidden_; }

 private:
  bool Clip(const PixelRect& r, int& tx0, int& ty0, int& tx1, int& ty1) const;
  float Least(int tx, int ty) const;
  bool Behind(const PixelRect& r, double zMax) const;
  bool Found();
  static constexpr int kShift = 3;
  std::vector<float> least_;
  std::vector<uint8_t> stale_;
  const float* z_ = nullptr;
  int width_ = 0, top_ = 0, bottom_ = 0, cols_ = 0;
  static constexpr int kMissRun = 32;
  int misses_ = 0;
  unsigned skipped_ = 0;
  bool armed_ = false;
  long long hidden_ = 0;
};
extern thread_local DepthTiles depthTiles;

// Off, no triangle is dropped (for comparing the renders both ways).
extern bool gDropHidden;

// Arms depthTiles for the scope of one band's drawing.
class ArmedDepthTiles {
 public:
  ArmedDepthTiles() { depthTiles.Arm(); }
  ~ArmedDepthTiles() { depthTiles.Disarm(); }
  ArmedDepthTiles(const ArmedDepthTiles&) = delete;
  ArmedDepthTiles& operator=(const ArmedDepthTiles&) = delete;
};

// The pixels of a fill of t that could pass the depth test and so change
// anything, inside the current target: those it visits (FillMissesTarget's
// reach), or with pure shading those it shades; false when that is empty or
// not known.
bool FillReachRect(const LocalTriangle& t, bool pureShading, PixelRect& r);
// An upper bound of the fill's depth (RowDepth) over the pixels of r, its
// float rounding included; NaN when not known.
double MaxFillDepth(const LocalTriangle& t, const PixelRect& r);

#endif
