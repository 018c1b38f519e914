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
      ip.InterpNorm2(lastX_, row, PlaneDepth(*f.local, lastX_, row), rec_.normal, rec_.u, rec_.v);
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
// columns inside, tracker.Skipped for the last column cut off on either side;
// VisitSpanClipped hands the columns inside to visitRun(cs, ce) at once.
template <typename VisitRun>
inline void VisitSpanClipped(int xs, int xe, PrevTracker& prev, VisitRun&& visitRun) {
  if (xe < xs) return;
  const int cs = std::max(xs, 0), ce = std::min(xe, Zwidth - 1);
  if (cs > ce) {
    prev.Skipped(xe);
    return;
  }
  if (cs > xs) prev.Skipped(cs - 1);
  visitRun(cs, ce);
  if (ce < xe) prev.Skipped(xe);
}
template <typename Visit>
inline void VisitSpan(int xs, int xe, PrevTracker& prev, Visit&& visit) {
  VisitSpanClipped(xs, xe, prev, [&](int cs, int ce) {
    for (int x = cs; x <= ce; ++x) visit(x);
  });
}

// A band's triangles lie far apart in the scene's vertex array and over the
// image, and drawing one waits on memory: the vertices of the triangle
// kVertexLead ahead and the pixels of the one kPixelLead ahead are asked for
// while this one is drawn. Hints only: nothing is read or written.
constexpr int kVertexLead = 8, kPixelLead = 2;
constexpr int kMaxPrefetchSide = 64;  // larger boxes are long rows the hardware streams by itself

inline void PrefetchVertices(const RenderScene& s, int i) {
  if (i >= s.triangleCount) return;
  const __Triangle3ds& t = s.triangles[i];
  for (const int32_t k : {t.a, t.b, t.c})
    if (k >= 0 && k < s.pointCount) {
      const char* p = reinterpret_cast<const char*>(&s.points[k]);
      __builtin_prefetch(p), __builtin_prefetch(p + sizeof(__Point3ds) - 1);
    }
}

// Bytes [from, to) of a row, for writing.
inline void PrefetchRun(const void* from, const void* to) {
  const char* a = static_cast<const char*>(from);
  const char* b = static_cast<const char*>(to);
  for (; a < b; a += 64) __builtin_prefetch(a, 1);
  __builtin_prefetch(b - 1, 1);
}

// The rows of triangle i's box in the image, the layers and the z-buffer.
inline void PrefetchPixels(const RenderScene& s, int i) {
  if (i >= s.triangleCount) return;
  const __Point3ds* p[3];
  if (!s.TryVertices(s.triangles[i], p[0], p[1], p[2])) return;
  const PixelRect r = TriangleBorderRect(p, s.offX, s.offY);
  const int ya = std::max(r.ya, DrawTop()), yb = std::min(r.yb, DrawBottom());
  const int xa = std::max(r.xa, 0), xb = std::min(r.xb, Zwidth);
  if (ya >= yb || xa >= xb || yb - ya > kMaxPrefetchSide || xb - xa > kMaxPrefetchSide) return;
  const size_t bpp = PixelBytes();
  uint8_t* const layers[] = {s.dest, byteBORDER, byteCOMPARE, byteBACK};
  for (int y = ya; y < yb; ++y) {
    const size_t row = size_t(y) * size_t(Zwidth);
    for (const uint8_t* layer : layers)
      if (layer) PrefetchRun(layer + (row + size_t(xa)) * bpp, layer + (row + size_t(xb)) * bpp);
    if (ZBuff) PrefetchRun(ZBuff + row + size_t(xa), ZBuff + row + size_t(xb));
  }
}

// The scene loop of the filled modes: every triangle the pass selects, drawn
// by draw(layer, triangle) through the border layer in the final render and
// straight into the image in the preview.
template <typename DrawOne>
void DrawFilledScene(const RenderScene& s, DrawOne&& draw) {
  for (int i = 0; i < s.triangleCount; ++i) {
    PrefetchVertices(s, i + kVertexLead);
    PrefetchPixels(s, i + kPixelLead);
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
