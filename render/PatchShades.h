// A Bezier patch's samples shaded as late as their pixels allow. A pixel that
// a later sample of the same patch covers wholly (coverage 1) keeps nothing
// of the earlier ones, so those are never shaded; the samples still seen are
// shaded last first and written in their own order, which gives the bytes of
// shading and writing every sample in turn. Only for the built-in shader in a
// render without glass layers, where shading reads nothing the patch writes.
#ifndef TESSERLACE_RENDER_PATCHSHADES_H
#define TESSERLACE_RENDER_PATCHSHADES_H

#include <cstdint>
#include <vector>

#include "render/RenderScene.h"
#include "render/Scene.h"

// What the shader is given for one drawn sample, and the pixel it is written to.
struct PatchSample {
  int32_t X, Y;
  float x, y, z;   // the sample's point, without the scene offset
  __Point normal;  // the interpolated normal, as the shader gets it
  float u, v;      // texture coordinates
  float d;         // the tangent plane's offset, -(P . N)
  float fade;      // the edge fade that scales the shader's opacity
  __PrevInfo previous;
};

class PatchShades {
 public:
  // Starts a patch: its samples go into target (the border layer).
  void Begin(const RenderScene& scene, uint8_t* target, __Triangle3ds* triangle, bool hasUV);
  void Add(const PatchSample& sample) {
    if (pending_.size() >= kPending) Flush();
    pending_.push_back(sample);
  }
  // Shades and writes every pending sample that is still seen.
  void Flush();
  // Gives the memory back.
  void Release();

 private:
  static constexpr size_t kPending = 8192;
  struct Shade {
    float rgb[3];
    float coverage;
    bool seen;
  };
  const RenderScene* scene_ = nullptr;
  uint8_t* target_ = nullptr;
  __Triangle3ds* triangle_ = nullptr;
  bool hasUV_ = false;
  std::vector<PatchSample> pending_;
  std::vector<Shade> shades_;
  // Pixels of the drawn rows already covered wholly by a later sample: those
  // holding the current mark.
  std::vector<uint32_t> covered_;
  uint32_t mark_ = 0;
};

#endif
