/*
 * Queues a patch's samples, then walks the queue twice: backwards to shade and find what is
 * hidden, forwards to write. Begin discards whatever is still pending, so a patch must end with
 * Flush. The buffers are reused between patches until Release.
 */
#include "render/PatchShades.h"

#include <algorithm>

#include "render/Settings.h"
#include "render/TriangleSetup.h"

// Only pointers are kept: scene, target and triangle must stay valid until the last Flush.
void PatchShades::Begin(const RenderScene& scene, uint8_t* target, __Triangle3ds* triangle, bool hasUV) {
  scene_ = &scene, target_ = target, triangle_ = triangle, hasUV_ = hasUV;
  pending_.clear();
}

void PatchShades::Flush() {
  const size_t n = pending_.size();
  if (n == 0) return;
  const RenderScene& s = *scene_;
  const int top = DrawTop(), rows = std::min(int(Zheight), DrawBottom()) - top;
  const size_t pixels = size_t(Zwidth) * size_t(std::max(rows, 0));
  // Raising the mark makes all older stamps stale, so the buffer needs no clearing per flush.
  if (covered_.size() < pixels || ++mark_ == 0) {  // new rows, or the marks went round
    covered_.assign(std::max(pixels, covered_.size()), 0);
    mark_ = 1;
  }
  shades_.resize(n);
  // Last first: a sample is still seen unless a later one covers its pixel wholly.
  for (size_t k = n; k-- > 0;) {
    PatchSample& p = pending_[k];
    Shade& out = shades_[k];
    uint32_t& pixel = covered_[size_t(p.Y - top) * size_t(Zwidth) + size_t(p.X)];
    out.seen = pixel != mark_;
    if (!out.seen) continue;
    __Point N = p.normal;
    const float alpha = RenderOnePixel(s.offX, s.offY, target_, s.src, p.x, p.y, p.z, triangle_, s.materials,
                                       s.materialCount, out.rgb[0], out.rgb[1], out.rgb[2], &N, hasUV_ ? 1 : 0, p.u,
                                       p.v, s.textures, s.lightCount, s.lights, &p.previous, s.glass, p.normal.x,
                                       p.normal.y, p.normal.z, p.d);
    out.coverage = p.fade * alpha;
    // Fade 0.5 with alpha 1 gives 0.5: the pixel stays unmarked and earlier samples there are
    // shaded too.
    if (out.coverage == 1) pixel = mark_;  // written whole: nothing earlier shows
  }
  for (size_t k = 0; k < n; ++k) {
    const PatchSample& p = pending_[k];
    const Shade& out = shades_[k];
    if (out.seen) SetGetPixelRastr(target_, out.rgb[0], out.rgb[1], out.rgb[2], p.X, p.Y, out.coverage);
  }
  pending_.clear();
}

void PatchShades::Release() {
  // Swapping frees the capacity, which clear() would keep.
  std::vector<PatchSample>().swap(pending_);
  std::vector<Shade>().swap(shades_);
  std::vector<uint32_t>().swap(covered_);
  mark_ = 0;
}
