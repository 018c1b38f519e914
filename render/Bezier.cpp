#include "render/Bezier.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/Bands.h"
#include "render/BezierPatch.h"
#include "render/PatchSampling.h"
#include "render/PatchShades.h"
#include "render/DrawModes.h"
#include "render/EdgeAA.h"
#include "render/Pixels.h"
#include "render/Settings.h"
#include "render/Shader.h"
#include "render/TriangleSetup.h"

namespace {

// Least depths kept for the depth buffer of the render: of each run of
// kTileWidth pixels of a row, and of each square of kTileWidth runs (a strip
// of kRecordStripRows rows), each recomputed when needed after a pixel of it
// was written. Runs and squares lie in one strip, so the threads of a banded
// render never share one. A stale least depth is still a lower bound.
constexpr int kTileWidth = 16;
static_assert(kRecordStripRows == kTileWidth, "a square is one strip high");
std::vector<float> gRunMin, gSquareMin;
std::vector<uint8_t> gRunStale, gSquareStale;
int gTilesPerRow = 0;
// How often each triangle's grid was coarsened, for the other bands.
std::vector<GridMemo> gGridMemo;
// The shading put off within a patch, one a drawing thread.
thread_local PatchShades gShades;

inline size_t RunOf(int x, int y) { return size_t(y) * size_t(gTilesPerRow) + size_t(x / kTileWidth); }
inline size_t SquareOf(int x, int y) {
  return size_t(y / kTileWidth) * size_t(gTilesPerRow) + size_t(x / kTileWidth);
}

float RunMin(int tx, int y) {
  const size_t t = size_t(y) * size_t(gTilesPerRow) + size_t(tx);
  if (gRunStale[t]) {
    const float* row = ZBuff + size_t(y) * size_t(Zwidth);
    const int x0 = tx * kTileWidth, x1 = std::min(int(Zwidth), x0 + kTileWidth);
    float m = row[x0];
    for (int x = x0 + 1; x < x1; ++x) m = std::min(m, row[x]);
    gRunMin[t] = m;
    gRunStale[t] = 0;
  }
  return gRunMin[t];
}

float SquareMin(int tx, int ty) {
  const size_t t = size_t(ty) * size_t(gTilesPerRow) + size_t(tx);
  if (gSquareStale[t]) {
    const int y0 = ty * kTileWidth, y1 = std::min(int(Zheight), y0 + kTileWidth);
    float m = RunMin(tx, y0);
    for (int y = y0 + 1; y < y1; ++y) m = std::min(m, RunMin(tx, y));
    gSquareMin[t] = m;
    gSquareStale[t] = 0;
  }
  return gSquareMin[t];
}

// Whether every depth of the pixels of box (within the z-buffer) is at least z.
bool DepthsAtLeast(const TargetBox& px, float z) {
  const int tx0 = px.x0 / kTileWidth, tx1 = (px.x1 - 1) / kTileWidth + 1;
  for (int y = px.y0; y < px.y1;) {
    const int strip = y / kTileWidth, next = std::min(px.y1, (strip + 1) * kTileWidth);
    const bool wholeStrip = y == strip * kTileWidth && (next == (strip + 1) * kTileWidth || next == Zheight);
    if (wholeStrip) {
      for (int tx = tx0; tx < tx1; ++tx) {
        const size_t t = size_t(strip) * size_t(gTilesPerRow) + size_t(tx);
        if (gSquareMin[t] < z && SquareMin(tx, strip) < z) return false;  // a stale value is a lower bound
      }
    } else {
      for (int r = y; r < next; ++r)
        for (int tx = tx0; tx < tx1; ++tx) {
          const size_t t = size_t(r) * size_t(gTilesPerRow) + size_t(tx);
          if (gRunMin[t] < z && RunMin(tx, r) < z) return false;
        }
    }
    y = next;
  }
  return true;
}

// PatchPixel of a point P against the drawn target, its bounds read once a patch.
inline bool PixelIn(const Vec3d& P, float offX, float offY, int x1, int y0, int y1, int& X, int& Y) {
  if (!(std::fabs(P.x) <= kMaxCoord && std::fabs(P.y) <= kMaxCoord && std::fabs(P.z) <= 1e30)) return false;
  X = tsl::FloorI(offX + P.x + 0.5), Y = tsl::FloorI(offY + P.y + 0.5);
  return X >= 0 && X < x1 && Y >= y0 && Y < y1;
}

// Whether every sample of a block with the span that lands on the drawn
// target lies behind (or at) the depth already there, so that it would fail
// its test. reads: how many least depths the test may read at most.
bool BehindDepths(const BlockSpan& span, float offX, float offY, double reads) {
  if (!ZBuff || gRunStale.empty()) return false;
  const double x0 = std::floor(offX + span.lo.x + 0.5), x1 = std::floor(offX + span.hi.x + 0.5);
  const double y0 = std::floor(offY + span.lo.y + 0.5), y1 = std::floor(offY + span.hi.y + 0.5);
  const double top = DrawTop(), bottom = DrawBottom();
  const TargetBox px{int(std::clamp(x0, 0.0, double(Zwidth))), int(std::clamp(y0, top, bottom)),
                     int(std::clamp(x1 + 1, 0.0, double(Zwidth))), int(std::clamp(y1 + 1, top, bottom))};
  if (px.x0 >= px.x1 || px.y0 >= px.y1) return true;  // none lands on the target
  const int tx0 = px.x0 / kTileWidth, tx1 = (px.x1 - 1) / kTileWidth + 1;
  // A depth read costs a fraction of a sample; far more of them would gain nothing.
  if (double(tx1 - tx0) * (double(px.y1 - px.y0) / kTileWidth + 2) > reads) return false;
  float z = float(span.hi.z);
  if (double(z) < span.hi.z) z = std::nextafter(z, HUGE_VALF);  // a sample's float depth is at most this
  if (!std::isfinite(z)) return false;
  return DepthsAtLeast(px, z);
}

// What the plan of a patch may know of its blocks in this pass.
struct PatchJudgeContext {
  NetBounds normals;
  float offX, offY;
};

// Samples of a block whose normals all face the pass are drawn unless they
// fail their depth test (a failure ends the record): a hidden block of them
// is a gap. Samples that all face away draw nothing and keep the record.
BlockVerdict JudgePatchBlock(const PatchNet& n, const PatchGrid& g, const SampleBlock& b, const BlockSpan* points,
                             bool onTarget, const void* context) {
  const auto& c = *static_cast<const PatchJudgeContext*>(context);
  BlockSpan N;
  // Finite float components: the samples reach the facing test.
  const bool finite = SpanOfBlock(n, c.normals, true, g, b, N) &&
                      std::max({-N.lo.x, N.hi.x, -N.lo.y, N.hi.y, -N.lo.z, N.hi.z}) < 1e37;
  const bool either = _DubleSide != 0 || (_UseMultyRefract == 2 && _DrawBackFaces1 == 0);
  // A float below -1e-30 is negative; one at or above 0 is not (-0 counts as 0).
  const bool front = finite && (either || (_DrawBackFaces1 == 0 ? N.lo.z >= 0 : N.hi.z < -1e-30));
  const bool away = finite && !either && (_DrawBackFaces1 == 0 ? N.hi.z < -1e-30 : N.lo.z >= 0);
  if (away) return onTarget ? BlockVerdict::PassedOver : BlockVerdict::Hidden;
  const double samples = double(b.i1 - b.i0) * double(b.j1 - b.j0);
  if (!points || !BehindDepths(*points, c.offX, c.offY, samples)) return BlockVerdict::Unknown;
  return front ? BlockVerdict::Gap : BlockVerdict::Hidden;
}

}  // namespace

void PrepareBezierDepths(bool use, int triangles) {
  gRunMin.clear(), gRunStale.clear(), gSquareMin.clear(), gSquareStale.clear(), gTilesPerRow = 0;
  std::vector<GridMemo>().swap(gGridMemo);
  gShades.Release();  // the calling thread's (the bands' threads end with the pass)
  if (!use) return;
  try {
    if (triangles > 0) {
      std::vector<GridMemo> memo(static_cast<size_t>(triangles));
      for (GridMemo& m : memo) m.store(-1, std::memory_order_relaxed);
      gGridMemo.swap(memo);
    }
    if (!ZBuff || Zwidth <= 0 || Zheight <= 0) return;
    gTilesPerRow = (Zwidth + kTileWidth - 1) / kTileWidth;
    // Stale from the start: until computed, the least depths are -infinity.
    gRunMin.assign(size_t(gTilesPerRow) * size_t(Zheight), -HUGE_VALF);
    gRunStale.assign(gRunMin.size(), 1);
    gSquareMin.assign(size_t(gTilesPerRow) * size_t((Zheight + kTileWidth - 1) / kTileWidth), -HUGE_VALF);
    gSquareStale.assign(gSquareMin.size(), 1);
  } catch (...) {  // without them every block is sampled, and every band plans its own grid
    gRunMin.clear(), gRunStale.clear(), gSquareMin.clear(), gSquareStale.clear(), gTilesPerRow = 0;
    std::vector<GridMemo>().swap(gGridMemo);
  }
}

void DrawBezierOneTr(const RenderScene& s, uint8_t* target, __Triangle3ds* triangle, GridMemo* memo) {
  const __Point3ds* p[3];
  PatchNet net;
  if (!s.TryVertices(*triangle, p[0], p[1], p[2]) || !BuildPatchNet(*p[0], *p[1], *p[2], net)) return;
  if (!net.MayReachTarget(s.offX, s.offY, 1)) return;
  __PrevInfo prev{};
  const TargetBox drawn = DrawnTarget();
  // The built-in shader without glass layers reads nothing the patch writes
  // and writes nothing but its results: shading may wait until the patch's
  // pixels are known, and a wholly transparent material (it writes no pixel)
  // needs none, its samples only setting depths.
  const bool builtIn = RenderOnePixel == RenderOnePixelRel;
  const bool deferred = builtIn && !byteGLASS;
  const bool unseen =
      deferred && ShadesWhollyTransparent(triangle, s.materials, s.materialCount, s.textures, net.hasUV);
  PatchShades& shades = gShades;
  if (deferred) shades.Begin(s, target, triangle, net.hasUV);
  int recordStrip = -1;
  auto row = [&] { prev.valid = 0; };
  // The sample (u, v) at its point P.
  auto sampleAt = [&](double u, double v, const Vec3d& P) {
    int X, Y;
    if (!PixelIn(P, s.offX, s.offY, drawn.x1, drawn.y0, drawn.y1, X, Y)) {
      prev.valid = 0;
      return;
    }
    // The record does not reach across strips of rows, so that bands of
    // whole strips draw on their own threads what one walk would draw.
    if (prev.valid && Y / kRecordStripRows != recordStrip) prev.valid = 0;
    const float Z = float(P.z);
    float* const depth =
        ZBuff ? &ZBuff[static_cast<size_t>(Y) * static_cast<size_t>(Zwidth) + static_cast<size_t>(X)] : nullptr;
    // Without a record, a sample behind the depth changes nothing whichever way it faces.
    if (!prev.valid && depth && Z <= *depth) return;
    const Vec3d Nd = net.Normal(u, v, 1 - u - v);
    const __Point N{float(Nd.x), float(Nd.y), float(Nd.z)};
    if (!std::isfinite(N.x) || !std::isfinite(N.y) || !std::isfinite(N.z)) return;
    if (!SelectedForPass(N.z)) return;  // a facing rejection keeps the record
    if (depth) {
      float& z = *depth;
      if (Z <= z) {  // strictly nearer only
        prev.valid = 0;
        return;
      }
      z = Z;
      if (!gRunStale.empty()) gRunStale[RunOf(X, Y)] = 1, gSquareStale[SquareOf(X, Y)] = 1;
    }
    if (unseen) {
      prev.valid = 0;  // read by the shader alone
      return;
    }
    const double aNz = std::fabs(double(N.z));
    const float fade = aNz >= kBezierFadeNz ? 1.0f : float(std::min(1.0, (N.z / kBezierFadeNz) * (N.z / kBezierFadeNz)));
    float tu = 0, tv = 0;
    if (net.hasUV) net.UV(u, v, 1 - u - v, tu, tv);
    const float d = float(-(P.x * Nd.x + P.y * Nd.y + P.z * Nd.z));
    if (deferred) {
      shades.Add({X, Y, float(P.x), float(P.y), Z, N, tu, tv, d, fade, prev});
      prev = {N, 1, float(P.x), float(P.y), tu, tv};
      recordStrip = Y / kRecordStripRows;
      return;
    }
    __Point shadeN = N;
    float rgb[3];
    const float alpha = RenderOnePixel(s.offX, s.offY, target, s.src, float(P.x), float(P.y), Z, triangle, s.materials,
                                       s.materialCount, rgb[0], rgb[1], rgb[2], &shadeN, net.hasUV ? 1 : 0, tu, tv,
                                       s.textures, s.lightCount, s.lights, &prev, s.glass, N.x, N.y, N.z, d);
    prev = {N, 1, float(P.x), float(P.y), tu, tv};
    recordStrip = Y / kRecordStripRows;
    SetGetPixelRastr(target, rgb[0], rgb[1], rgb[2], X, Y, fade * alpha);
  };
  auto sample = [&](double u, double v) { sampleAt(u, v, net.Point(u, v, 1 - u - v)); };
  // A row of a block: the points first, as they do not wait on each other.
  auto run = [&](const PatchGrid& g, long long i0, long long i1, double v) {
    constexpr int kBatch = 32;
    double us[kBatch];
    Vec3d points[kBatch];
    for (long long i = i0; i < i1; i += kBatch) {
      const int m = int(std::min<long long>(kBatch, i1 - i));
      for (int k = 0; k < m; ++k) us[k] = double(i + k) * g.du;
      net.Points(us, v, m, points);
      for (int k = 0; k < m; ++k) sampleAt(us[k], v, points[k]);
    }
  };
  if (!builtIn) {  // a shader of unknown effects: every sample in turn
    PatchGrid grid;
    PlanPatchGrid(net, s.offX, s.offY, WholeTarget(), grid, memo);
    SamplePatchPlainly(grid, row, sample);
    return;
  }
  const PatchJudgeContext judged{NormalBounds(net), s.offX, s.offY};
  SamplePatch(
      net, s.offX, s.offY, row, sample, run,
      [&](const PatchGrid& g, const SampleBlock& b) {
        BlockSpan span;
        return SpanOfBlock(net, g.position, false, g, b, span) &&
               BehindDepths(span, s.offX, s.offY, 4 * double(b.i1 - b.i0) * double(b.j1 - b.j0));
      },
      [&] { return prev.valid == 0; }, memo, JudgePatchBlock, &judged);
  if (deferred) shades.Flush();
}

void DrawSceneBezier(const RenderScene& s) {
  for (int i = 0; i < s.triangleCount; ++i) {
    __Triangle3ds* tri = &s.triangles[i];
    const __Point3ds* p[3];
    PixelRect r;
    if (!s.TryVertices(*tri, p[0], p[1], p[2]) || !PatchBorderRect(p, s.offX, s.offY, r)) continue;
    const size_t index = size_t(s.SceneIndex(i));
    GridMemo* memo = index < gGridMemo.size() ? &gGridMemo[index] : nullptr;
    ThroughBorder(s.dest, r, [&](uint8_t* layer) { DrawBezierOneTr(s, layer, tri, memo); });
  }
}
