#include "render/RasterScene.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <utility>
#include <new>
#include <vector>

#include "render/Bands.h"
#include "render/Bezier.h"
#include "render/DrawModes.h"
#include "render/PatchSampling.h"
#include "render/Pixels.h"
#include "render/Sampling.h"
#include "render/RenderScene.h"
#include "render/ScratchMemory.h"
#include "render/Settings.h"
#include "render/Shader.h"

namespace {

// Every z-buffer byte 0xFE: each entry starts as -1.6947395e38, far behind.
void FillFar(float* z, size_t n) { std::memset(z, 0xFE, n * sizeof(float)); }

// Rows of this call's own z-buffer, filled by the thread that draws them.
void FillFarRows(int y0, int y1) {
  FillFar(ZBuff + size_t(y0) * size_t(Zwidth), size_t(y1 - y0) * size_t(Zwidth));
}

// The per-pixel layers of the last pass of a render that needs them whole (a
// back pass first, or patches; see the windows below), given back as they are
// drawn: a drawn band's rows are not read again, so the render holds only the
// rows under the bands being drawn. The layers lie on huge pages (on small ones
// their address-cache misses and first-touch faults cost more than the drawing
// saves elsewhere). A band's rows go back as soon as it is drawn, rather than
// once every band over their huge page is drawn (with a thread a band, that
// held about twice the rows when a thread was put off), all but one small page:
// while a band over the huge page is still to come, that page keeps the huge
// page's table of small pages, so that the band backs its rows a small page at
// a time. Without it the system drops the emptied table, and the late band's
// first touch backs (and clears) a whole new huge page for its few rows there.
struct BandLayer {
  void* block;
  size_t bytes, rowBytes;
  std::vector<std::atomic<size_t>> drawn;  // bytes drawn of each huge page
};
BandLayer gBandLayers[4];
int gBandLayerCount = 0;
void AddBandLayer(void* block, size_t bytes, size_t rowBytes) {
  BandLayer& l = gBandLayers[gBandLayerCount++];
  l.block = block, l.bytes = bytes, l.rowBytes = rowBytes;
  l.drawn = std::vector<std::atomic<size_t>>((bytes + kHugePageBytes - 1) / kHugePageBytes);
}
void ReleaseBandRows(int y0, int y1) {
  constexpr int kMost = 16;  // ranges given back in one call
  constexpr size_t kKept = 4096;  // the small page kept in a huge page still drawn on
  ScratchRange done[kMost];
  int n = 0;
  auto giveBack = [&](const BandLayer& l, size_t a, size_t b) {
    if (n == kMost) ReleaseScratchRanges(done, n), n = 0;
    done[n++] = {l.block, l.bytes, a, b};
  };
  for (int i = 0; i < gBandLayerCount; ++i) {
    BandLayer& l = gBandLayers[i];
    const size_t from = std::min(l.bytes, size_t(y0) * l.rowBytes), to = std::min(l.bytes, size_t(y1) * l.rowBytes);
    for (size_t page = from / kHugePageBytes; from < to && page <= (to - 1) / kHugePageBytes; ++page) {
      const size_t a = page * kHugePageBytes, b = std::min(l.bytes, a + kHugePageBytes);
      const size_t lo = std::max(a, from), hi = std::min(b, to);
      if (l.drawn[page].fetch_add(hi - lo) + (hi - lo) == b - a) giveBack(l, a, b);  // its last rows drawn: all of it
      else if (hi - lo > kKept) giveBack(l, lo, hi - kKept);
    }
  }
  ReleaseScratchRanges(done, n);
}

// Rows of the z-buffer made far, and, where the band's pages are given back,
// every layer's pages backed in one call before they are written (the
// merge's layer too, though only edge pixels write it): faulting them in a
// page at a time costs more than the writing. The edge layers' rows are
// still all zero in this first pass; only where the system would not back
// them are they written zero here, since a page first read maps the shared
// zero page, whose replacement on the first write stops every thread.
void FillFarRowsAndLayers(int y0, int y1) {
  bool backed[4] = {};
  for (int i = 0; i < gBandLayerCount; ++i) {
    const BandLayer& l = gBandLayers[i];
    backed[i] = PopulateScratchRange(l.block, l.bytes, size_t(y0) * l.rowBytes, size_t(y1) * l.rowBytes);
  }
  if (ZBuff && _UseLocalZBuff) FillFarRows(y0, y1);
  const size_t row = size_t(Zwidth) * PixelBytes();
  for (uint8_t* layer : {byteBORDER, byteCOMPARE}) {
    bool populated = false;
    for (int i = 0; i < gBandLayerCount; ++i) populated = populated || (gBandLayers[i].block == layer && backed[i]);
    if (layer && !populated) std::memset(layer + size_t(y0) * row, 0, size_t(y1 - y0) * row);
  }
}

// In a render of one pass drawn in bands, the layers are no image-sized
// blocks: each drawing thread draws a band through a window of the band's
// rows (the same rows at the same places as in a whole layer), made at its
// first band and drawn over by its next ones. A fresh page costs its fault
// and its clearing, and whole layers passed about 16 bytes of fresh memory
// a pixel through the render; the windows hold a few bands' rows all told.
// The bands read and write only their own rows, which the sanitizer builds
// check.
struct BandWindows {
  std::mutex lock;
  std::vector<std::pair<void*, size_t>> owned;
  unsigned render = 0;  // which render the threads' windows are of
  bool z = false, layers = false;
  BandLayers base{};  // what is not windowed: the caller's
} gWindows;
struct BandWindow {
  unsigned render = 0;
  uint8_t* block = nullptr;
  int rows = 0;
};
thread_local BandWindow bandWindow;  // read a band at a time: the general model serves

// A window's memory: straight from the system, so that it goes back whole
// at the render's end (from the C library, a thread's heap would keep it);
// under the sanitizers from the allocator, whose bounds they check.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
void* WindowMemory(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}
void FreeWindowMemory(void* p, size_t bytes) { munmap(p, bytes); }
#else
void* WindowMemory(size_t bytes) { return std::malloc(bytes); }
void FreeWindowMemory(void* p, size_t) { std::free(p); }
#endif

// Rows of the window from row y0 on, where rows y0.. of a whole layer of
// rowBytes a row would lie (the pointer is formed as an address: only rows
// y0 to y0 + rows of it are ever reached).
template <typename T>
T* WindowRows(uint8_t* at, int y0, size_t rowBytes) {
  return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(at) - uintptr_t(y0) * rowBytes);
}

BandLayers WindowLayers(int y0, int y1) {
  BandWindows& g = gWindows;
  BandWindow& w = bandWindow;
  const int rows = y1 - y0;
  const size_t width = size_t(Zwidth), bpp = PixelBytes();
  const size_t zRow = g.z ? width * sizeof(float) : 0, layerRow = g.layers ? width * bpp : 0;
  if (w.render != g.render || w.rows < rows) {
    const size_t bytes = std::max<size_t>(1, size_t(rows) * (zRow + 3 * layerRow));
    void* block = WindowMemory(bytes);
    if (!block) throw std::bad_alloc();  // a failed render
    {
      std::lock_guard<std::mutex> hold(g.lock);
      try {
        g.owned.emplace_back(block, bytes);
      } catch (...) {
        FreeWindowMemory(block, bytes);
        throw;
      }
    }
    w = {g.render, static_cast<uint8_t*>(block), rows};
  }
  BandLayers l = g.base;
  uint8_t* at = w.block;
  if (g.z) l.z = WindowRows<float>(at, y0, zRow), at += size_t(w.rows) * zRow;
  if (g.layers) {
    l.border = WindowRows<uint8_t>(at, y0, layerRow), at += size_t(w.rows) * layerRow;
    l.compare = WindowRows<uint8_t>(at, y0, layerRow), at += size_t(w.rows) * layerRow;
    l.back = WindowRows<uint8_t>(at, y0, layerRow);
  }
  return l;
}

// A band's window rows readied: the z-buffer far, the edge layers zero.
void FillWindowRows(int y0, int y1) {
  if (ZBuff && _UseLocalZBuff) FillFarRows(y0, y1);
  const size_t row = size_t(Zwidth) * PixelBytes();
  for (uint8_t* layer : {byteBORDER, byteCOMPARE})
    if (layer) std::memset(layer + size_t(y0) * row, 0, size_t(y1 - y0) * row);
}

// The windows of one render, given back on every way out.
struct WindowsInUse {
  ~WindowsInUse() {
    SetBandLayersFor(nullptr);
    BandWindows& g = gWindows;
    for (const auto& [p, bytes] : g.owned) FreeWindowMemory(p, bytes);
    g.owned.clear();
    g.z = g.layers = false;
    ++g.render;  // no thread's window outlives it
  }
};

// The caller's hooks, and the renderer's own work on a band's rows that
// goes with them: the first pass readies rows, the last gives them back.
const RowHooks* gRowHooks = nullptr;
PrepareRows gFirstPrepare = nullptr, gLastFinish = nullptr;
int gDoneReach = -1;  // what done tells of src
void PrepareFirstPass(int y0, int y1) {
  if (gFirstPrepare) gFirstPrepare(y0, y1);
  if (gRowHooks && gRowHooks->fill) gRowHooks->fill(y0, y1, gRowHooks->context);
}
void FinishLastPass(int y0, int y1) {
  if (gRowHooks && gRowHooks->done) gRowHooks->done(y0, y1, gDoneReach, gRowHooks->context);
  if (gLastFinish) gLastFinish(y0, y1);
}
// Every row readied at once, for a render that does not ready them band by band.
void FillAllRows(int height) {
  if (gRowHooks && gRowHooks->fill && height > 0) gRowHooks->fill(0, height, gRowHooks->context);
}

// The rows above its band a pixel's glass reads in a scene drawn in bands
// (0 without glass; -1: any row, where no bound is known or no one can
// make the source whole again).
int SourceReach(const RenderScene& scene) {
  if (!scene.glass) return 0;
  int reach = 0;
  for (int i = 0; i < scene.materialCount; ++i) {
    if (!scene.glass[i].enabled) continue;
    const int r = GlassRowsReach(scene.glass[i]);
    if (r < 0) return -1;
    reach = std::max(reach, r);
  }
  return reach > 0 && !(gRowHooks && gRowHooks->sourceWhole) ? -1 : reach;
}

// The promise of SourceReach for one render, taken back on every way out.
struct SourcePromise {
  explicit SourcePromise(int reach) {
    if (reach > 0) PromiseSourceReach(reach, gRowHooks->sourceWhole, gRowHooks->context);
  }
  ~SourcePromise() { PromiseSourceReach(0, nullptr, nullptr); }
};

// The scratch memory of one call; released on every way out.
class Scratch {
 public:
  ~Scratch() {
    for (int i = 0; i < count_; ++i) FreeScratch(owned_[i], sizes_[i]);
    byteBORDER = byteCOMPARE = byteBACK = byteGLASS = nullptr;
    _BorderClean = 0;
    borderDirty.Reset();
    ZBuffGLASS = nullptr;
    ZBuff = nullptr;
    _UseLocalZBuff = 0;
    if (_UseLocalLight) LightDef = nullptr, _UseLocalLight = 0;
    ReleaseBumpSums();
    ReleaseGlassSpreads();
    for (int i = 0; i < gBandLayerCount; ++i) gBandLayers[i].drawn.clear();
    gBandLayerCount = 0;
  }
  template <typename T>
  bool Get(T*& p, size_t bytes, bool zeroed = false, bool hugePages = true) {
    p = static_cast<T*>(AllocScratch(bytes, zeroed, hugePages));
    if (!p) return false;
    sizes_[count_] = bytes;
    owned_[count_++] = p;
    return true;
  }

 private:
  void* owned_[8] = {};
  size_t sizes_[8] = {};
  int count_ = 0;
};

bool AnyGlass(int materialCount, const GlassProp* glass) {
  if (!glass) return false;
  for (int i = 0; i < materialCount; ++i)
    if (glass[i].enabled) return true;
  return false;
}

}  // namespace

void __SetRowHooks(const RowHooks* hooks) { gRowHooks = hooks; }

bool __RasterScene(uint8_t* dest, uint8_t* src, int width, int height, int rowbytes, int pointCount,
                   int triangleCount, __Triangle3ds* triangles, __Point3ds* points, int offX, int offY,
                   int materialCount, material3ds* materials, __Texture* textures, int lightCount, light3ds* lights,
                   GlassProp* glass) {
  ClearRenderStopped();
  if (width <= 0 || height <= 0) return true;  // nothing to draw into
  if (!dest || !src || rowbytes != 4 * width) return false;
  const long long pixelsLL = static_cast<long long>(width) * height;
  if (pixelsLL > kMaxRenderPixels) return false;
  const size_t pixels = static_cast<size_t>(pixelsLL);

  _rowbytes = rowbytes;
  MAXVAL = _Deep == 1 ? 32768 : 255;
  Zwidth = width, Zheight = height;

  RenderScene scene{dest, src, width, height, 0, nullptr, 0, nullptr, float(offX), float(offY), 0, nullptr,
                    nullptr, 0, nullptr, nullptr};
  if (points && triangles && pointCount > 0 && triangleCount > 0) {
    scene.pointCount = pointCount, scene.points = points;
    scene.triangleCount = triangleCount, scene.triangles = triangles;
  }
  if (materials && materialCount > 0) scene.materialCount = materialCount, scene.materials = materials;
  scene.textures = scene.materials ? textures : nullptr;
  scene.glass = scene.materials ? glass : nullptr;
  if (lights && lightCount > 0) scene.lightCount = lightCount, scene.lights = lights;

  PlanPatchBudget(scene, _DrawMode);
  if (_DrawMode == kModeRoughLines) {
    _DrawBackFaces = _DrawBackFaces1 = 0;
    ZBuff = nullptr;
    FillAllRows(height);
    const bool done = DrawPass(scene, DrawScenesLineRought, RenderThreadCount(), 0, 1);
    _UseLocalZBuff = 0;
    return done;
  }
  const SceneLoop loop = SceneLoopForMode(_DrawMode);
  if (!loop) {  // modes that draw nothing
    FillAllRows(height);
    return true;
  }

  Scratch scratch;
  const size_t bpp = PixelBytes();
  PrepareBumpSums(scene.textures, scene.materialCount);
  PrepareGlassSpreads(scene.glass, scene.materialCount);

  const bool customShader = RenderOnePixel != RenderOnePixelRel;
  // Glass reads its own layers only when it sees other glass or a back pass.
  const bool glassLayers = AnyGlass(scene.materialCount, scene.glass) && (_UseMultyRefract || _DrawBackFaces);
  // One thread where a pixel's result depends on other rows drawn before
  // it: glass that reads the image being drawn (byteGLASS) and a shader of
  // unknown effects. (The Bezier patch's footprint record stays within a
  // strip of rows, which bands never split.)
  const bool rowsIndependent = !(customShader || glassLayers);
  const int threads = rowsIndependent ? RenderThreadCount() : 0;
  // Drawn in bands, the per-pixel layers give their pages back as the bands
  // over them are done (BandLayer).
  const bool bandPages = threads > 0;
  // One pass in bands, whose layers hold nothing from one band for the next:
  // windows (the patch mode keeps depth runs over the whole z-buffer).
  const bool windows = bandPages && !_DrawBackFaces && _DrawMode != kModeBezier;
  const WindowsInUse windowsInUse;
  ++gWindows.render;

  // The caller's z-buffer is used only at its own size and never freed here.
  float* installed;
  int zw, zh;
  __GetZBuff(installed, zw, zh);
  if (!ModeUsesDepth(_DrawMode)) {  // no depth test: no z-buffer to make or fill
    ZBuff = nullptr;
    _UseLocalZBuff = 0;
  } else if (installed && zw == width && zh == height) {
    ZBuff = installed;
    _UseLocalZBuff = 0;
  } else if (windows) {
    ZBuff = nullptr;
    _UseLocalZBuff = 1;  // in the windows, filled band by band
    gWindows.z = true;
  } else {
    if (!scratch.Get(ZBuff, pixels * sizeof(float))) return false;
    _UseLocalZBuff = 1;  // filled by the pass, band by band
    if (bandPages) AddBandLayer(ZBuff, pixels * sizeof(float), size_t(width) * sizeof(float));
  }

  light3ds localLight{};
  if (!LightDef && scene.lightCount == 0) {
    localLight.x = 200, localLight.y = 200, localLight.z = 1000;
    localLight.r = localLight.g = localLight.b = 1;
    localLight.multiplier = 1;
    LightDef = &localLight;
    _UseLocalLight = 1;
  } else {
    _UseLocalLight = 0;
  }

  byteRESULT = dest;
  _BorderClean = 0;
  if (!customShader && windows && ModeUsesBorderLayer(_DrawMode, _Quality)) {
    gWindows.layers = true;
    _BorderClean = 1;
    borderDirty.Reset();
  } else if (customShader || ModeUsesBorderLayer(_DrawMode, _Quality)) {
    // Zeroed pages from the system: for blocks this large no pass over the memory.
    if (!scratch.Get(byteBORDER, pixels * bpp, true) || !scratch.Get(byteCOMPARE, pixels * bpp, true) ||
        !scratch.Get(byteBACK, pixels * bpp, false))
      return false;
    if (bandPages) {
      AddBandLayer(byteBORDER, pixels * bpp, size_t(width) * bpp);
      AddBandLayer(byteCOMPARE, pixels * bpp, size_t(width) * bpp);
      AddBandLayer(byteBACK, pixels * bpp, size_t(width) * bpp);
    }
    // Only the built-in shader is known to write the layer through SetGetPixelRastr alone.
    _BorderClean = customShader ? 0 : 1;
    borderDirty.Reset();
  }
  if (customShader || glassLayers) {
    if (!scratch.Get(byteGLASS, pixels * bpp) || !scratch.Get(ZBuffGLASS, pixels * sizeof(float))) return false;
    std::memcpy(byteGLASS, src, pixels * bpp);
    FillFar(ZBuffGLASS, pixels);
  }

  _DrawBackFaces1 = _DrawBackFaces ? 1 : 0;
  const double share = _DrawBackFaces1 ? 0.5 : 1;
  PrepareRows fillZ = _UseLocalZBuff ? FillFarRows : nullptr;
  // The edge memory carries over from the back pass to the front pass: only
  // the last pass gives rows back.
  PrepareRows release = gBandLayerCount > 0 ? ReleaseBandRows : nullptr;
  PrepareRows first = release ? FillFarRowsAndLayers : fillZ;  // the layers are still all zero here
  if (gWindows.z || gWindows.layers) {
    gWindows.base = {ZBuff, byteBORDER, byteCOMPARE, byteBACK};
    SetBandLayersFor(WindowLayers);
    first = FillWindowRows;
  }
  // The caller's rows band by band where the pass draws in bands, else all first.
  gFirstPrepare = first, gLastFinish = release;
  const bool hooks = bandPages && gRowHooks;
  if (hooks) {
    first = PrepareFirstPass;
    release = FinishLastPass;
    gDoneReach = SourceReach(scene);
  } else {
    FillAllRows(height);
  }
  const SourcePromise promise(hooks ? gDoneReach : 0);
  const bool patches = _DrawMode == kModeBezier;
  PrepareBezierDepths(patches, scene.triangleCount);
  bool done = DrawPass(scene, loop, threads, 0, share, first, _DrawBackFaces1 ? nullptr : release);
  if (done && _DrawBackFaces1 == 1) {  // that was the back pass: now the front faces over it
    if (byteGLASS) std::memcpy(byteGLASS, dest, pixels * bpp);
    _DrawBackFaces1 = 0;
    PrepareBezierDepths(patches, scene.triangleCount);
    done = DrawPass(scene, loop, threads, share, share, fillZ, release);
  }
  PrepareBezierDepths(false);
  _DrawBackFaces1 = 0;
  byteRESULT = nullptr;
  return done;
}
