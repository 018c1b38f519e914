// Pieces of the scan-line walk shared by the filled draw modes: the shader
// call, the lazily built previous-pixel record and clipped span visits.
#ifndef TESSERLACE_RENDER_SCANFILL_H
#define TESSERLACE_RENDER_SCANFILL_H

#include <algorithm>
#include <cstdint>

#include "render/EdgeAA.h"
#include "render/RenderScene.h"
#include "render/Sampling.h"
#include "render/Settings.h"
#include "render/Shader.h"
#include "render/TriangleSetup.h"

// What a fill draws into and shades with.
struct FillTarget {
  const RenderScene* scene;
  uint8_t* layer;  // byteBORDER in the final render, else the image
  __Triangle3ds* triangle;
  const LocalTriangle* local;
};

// Calls the installed shader for image pixel (x, y).
inline float ShadePixel(const FillTarget& f, int x, int y, float depth, const __Point& normal, uint8_t hasUV,
                        float u, float v, __PrevInfo* previous, float rgb[3]) {
  const RenderScene& s = *f.scene;
  const LocalTriangle& t = *f.local;
  __Point n = normal;  // the shader may not change the caller's copy
  return RenderOnePixel(s.offX, s.offY, f.layer, s.src, float(x) - s.offX, float(y) - s.offY, depth, f.triangle,
                        s.materials, s.materialCount, rgb[0], rgb[1], rgb[2], &n, hasUV, u, v, s.textures,
                        s.lightCount, s.lights, previous, s.glass, t.a, t.b, t.c, t.d);
}

// True when shading has no effect beyond its result (the built-in shader
// without glass layers to update), so that a pixel which will not be
// written need not be shaded at all.
inline bool ShadingIsPure() { return RenderOnePixel == RenderOnePixelRel && BackGlassFromSource(); }

// The previous pixel of a scanline. Pixels that fail the depth test (or lie
// outside the target) only move the position; their normal and texture
// coordinates are interpolated when a later pixel needs them, which gives
// the same record as interpolating every visited pixel.
class PrevTracker {
 public:
  void Invalidate() { valid_ = cached_ = false; }
  void Skipped(int x) { lastX_ = x, valid_ = true, cached_ = false; }
  void Took(int x, const __Point& n, float u, float v) {
    lastX_ = x, valid_ = true, cached_ = true;
    rec_.normal = n, rec_.u = u, rec_.v = v;
  }
  __PrevInfo* Record(const TriangleInterp& ip, const FillTarget& f, int row) {
    rec_.valid = valid_ ? 1 : 0;
    if (valid_ && !cached_) {
      ip.Eval(lastX_, row, PlaneDepth(*f.local, lastX_, row), rec_.normal, rec_.u, rec_.v);
      cached_ = true;
    }
    rec_.x = float(lastX_) - f.scene->offX;
    rec_.y = float(row) - f.scene->offY;
    return &rec_;
  }

 private:
  __PrevInfo rec_{};
  int lastX_ = 0;
  bool valid_ = false, cached_ = false;
};

// Visits columns xs..xe of a row clipped to the target: visit(x) for the
// columns inside, tracker.Skipped for the last column cut off on either side.
template <typename Visit>
inline void VisitSpan(int xs, int xe, PrevTracker& prev, Visit&& visit) {
  if (xe < xs) return;
  const int cs = std::max(xs, 0), ce = std::min(xe, Zwidth - 1);
  if (cs > ce) {
    prev.Skipped(xe);
    return;
  }
  if (cs > xs) prev.Skipped(cs - 1);
  for (int x = cs; x <= ce; ++x) visit(x);
  if (ce < xe) prev.Skipped(xe);
}

// The scene loop of the filled modes: every triangle the pass selects, drawn
// by draw(layer, triangle) through the border layer in the final render and
// straight into the image in the preview.
template <typename DrawOne>
void DrawFilledScene(const RenderScene& s, DrawOne&& draw) {
  for (int i = 0; i < s.triangleCount; ++i) {
    __Triangle3ds* tri = &s.triangles[i];
    const __Point3ds* p[3];
    if (!s.TryVertices(*tri, p[0], p[1], p[2])) continue;
    if (!SelectedForPass(FacingValue(*p[0], *p[1], *p[2]))) continue;
    if (_Quality != 1)
      draw(s.dest, tri);
    else
      ThroughBorder(s.dest, TriangleBorderRect(p, s.offX, s.offY), [&](uint8_t* layer) { draw(layer, tri); });
  }
}

#endif
