// Prints one digest line per reference scene (render/tests/ReferenceScenes.h)
// in every draw mode, quality, depth and variant. Two builds that print the
// same lines render the same bytes: speed work is checked this way against
// the build before it.
// Usage: render_digest [threads] [--full-grids]   (threads sets
// TESSERLACE_THREADS; --full-grids never engages the patches' sample budget)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "render/PatchSampling.h"
#include "render/tests/ReferenceScenes.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--full-grids") == 0)
      SetPatchBudgetEnabled(false);
    else
      setenv("TESSERLACE_THREADS", argv[i], 1);
  }
  std::mt19937 rng(20261216);
  int scene = 0;
  // Maps at their own scale, then repeated nine times (large footprints).
  for (float mapScale : {1.0f, 9.0f})
    for (uint8_t mode : ref::kDrawModes)
      for (int quality = 0; quality < 2; ++quality)
        for (int deep = 0; deep < 2; ++deep)
          for (int variant = 0; variant < ref::kVariants; ++variant, ++scene) {
            ref::Configure(mode, quality, deep, variant);
            const ref::Mesh mesh = ref::RandomMesh(rng, variant);
            bool ok = false;
            const std::vector<uint8_t> bytes = ref::Render(mesh, variant, ok, mapScale);
            uint64_t h = 1469598103934665603ull;  // FNV-1a
            for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
            std::printf("%3d maps x%g mode %2d q%d d%d v%d %s %016llx\n", scene, double(mapScale), mode, quality, deep,
                        variant, ok ? "ok" : "fail", static_cast<unsigned long long>(h));
          }
  return 0;
}
