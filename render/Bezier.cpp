#include "render/Bezier.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/Bands.h"
#include "render/BezierPatch.h"
#include "render/PatchSampling.h"
#include "render/DrawModes.h"
#include "render/EdgeAA.h"
#include "render/Pixels.h"
#include "render/Settings.h"
#include "render/TriangleSetup.h"

namespace {

// The least depth of each run of kTileWidth pixels of a row, kept for the
// depth buffer of the render and recomputed when a pixel of it was written.
// A run lies in one row, so the threads of a banded render never share one.
constexpr int kTileWidth = 16;
std::vector<float> gTileMin;
std::vector<uint8_t> gTileStale;
int gTilesPerRow = 0;

inline size_t TileOf(int x, int y) { return size_t(y) * size_t(gTilesPerRow) + size_t(x / kTileWidth); }

float TileMin(int tx, int y) {
  const size_t t = size_t(y) * size_t(gTilesPerRow) + size_t(tx);
  if (gTileStale[t]) {
    const float* row = ZBuff + size_t(y) * size_t(Zwidth);
    const int x0 = tx * kTileWidth, x1 = std::min(int(Zwidth), x0 + kTileWidth);
    float m = row[x0];
    for (int x = x0 + 1; x < x1; ++x) m = std::min(m, row[x]);
    gTileMin[t] = m;
    gTileStale[t] = 0;
  }
  return gTileMin[t];
}

// PatchPixel against the drawn target, its bounds read once a patch.
inline bool PatchPixelIn(const PatchNet& n, double u, double v, float offX, float offY, int x1, int y0, int y1,
                         Vec3d& P, int& X, int& Y) {
  P = n.Point(u, v, 1 - u - v);
  if (!(std::fabs(P.x) <= kMaxCoord && std::fabs(P.y) <= kMaxCoord && std::fabs(P.z) <= 1e30)) return false;
  X = tsl::FloorI(offX + P.x + 0.5), Y = tsl::FloorI(offY + P.y + 0.5);
  return X >= 0 && X < x1 && Y >= y0 && Y < y1;
}

// Whether every sample of the block that lands on the drawn target lies
// behind (or at) the depth already there, so that it would fail its test.
bool BlockBehindDepths(const PatchNet& net, const PatchGrid& g, const SampleBlock& b, float offX, float offY) {
  if (!ZBuff || gTileStale.empty()) return false;
  TargetBox px;
  if (!BlockPixels(net, g, b, offX, offY, px)) return false;
  px.x0 = std::max(px.x0, 0), px.x1 = std::min(px.x1, int(Zwidth));
  px.y0 = std::max(px.y0, int(DrawTop())), px.y1 = std::min(px.y1, int(DrawBottom()));
  if (px.x0 >= px.x1 || px.y0 >= px.y1) return true;  // none lands on the target
  const int tx0 = px.x0 / kTileWidth, tx1 = (px.x1 - 1) / kTileWidth + 1;
  // A depth read costs a fraction of a sample; far more of them would gain nothing.
  if (double(tx1 - tx0) * double(px.y1 - px.y0) > 4 * double(b.i1 - b.i0) * double(b.j1 - b.j0)) return false;
  const double nearest = BlockNearestDepth(net, g, b);
  float z = float(nearest);
  if (double(z) < nearest) z = std::nextafter(z, HUGE_VALF);  // a sample's float depth is at most this
  if (!std::isfinite(z)) return false;
  for (int y = px.y0; y < px.y1; ++y)
    for (int tx = tx0; tx < tx1; ++tx)
      if (TileMin(tx, y) < z) return false;
  return true;
}

}  // namespace

void PrepareBezierDepths(bool use) {
  gTileMin.clear(), gTileStale.clear(), gTilesPerRow = 0;
  if (!use || !ZBuff || Zwidth <= 0 || Zheight <= 0) return;
  gTilesPerRow = (Zwidth + kTileWidth - 1) / kTileWidth;
  try {
    gTileMin.assign(size_t(gTilesPerRow) * size_t(Zheight), 0.0f);
    gTileStale.assign(gTileMin.size(), 1);
  } catch (...) {  // without them every block is sampled
    gTileMin.clear(), gTileStale.clear(), gTilesPerRow = 0;
  }
}

void DrawBezierOneTr(const RenderScene& s, uint8_t* target, __Triangle3ds* triangle) {
  const __Point3ds* p[3];
  PatchNet net;
  if (!s.TryVertices(*triangle, p[0], p[1], p[2]) || !BuildPatchNet(*p[0], *p[1], *p[2], net)) return;
  if (!net.MayReachTarget(s.offX, s.offY, 1)) return;
  __PrevInfo prev{};
  const TargetBox drawn = DrawnTarget();
  int recordStrip = -1;
  SamplePatch(
      net, s.offX, s.offY, [&] { prev.valid = 0; },
      [&](double u, double v) {
        Vec3d P;
        int X, Y;
        if (!PatchPixelIn(net, u, v, s.offX, s.offY, drawn.x1, drawn.y0, drawn.y1, P, X, Y)) {
          prev.valid = 0;
          return;
        }
        // The record does not reach across strips of rows, so that bands of
        // whole strips draw on their own threads what one walk would draw.
        if (prev.valid && Y / kRecordStripRows != recordStrip) prev.valid = 0;
        const Vec3d Nd = net.Normal(u, v, 1 - u - v);
        const __Point N{float(Nd.x), float(Nd.y), float(Nd.z)};
        if (!std::isfinite(N.x) || !std::isfinite(N.y) || !std::isfinite(N.z)) return;
        if (!SelectedForPass(N.z)) return;  // a facing rejection keeps the record
        const float Z = float(P.z);
        if (ZBuff) {
          float& z = ZBuff[static_cast<size_t>(Y) * static_cast<size_t>(Zwidth) + static_cast<size_t>(X)];
          if (Z <= z) {  // strictly nearer only
            prev.valid = 0;
            return;
          }
          z = Z;
          if (!gTileStale.empty()) gTileStale[TileOf(X, Y)] = 1;
        }
        const double aNz = std::fabs(double(N.z));
        const float fade = aNz >= kBezierFadeNz ? 1.0f : float(std::min(1.0, (N.z / kBezierFadeNz) * (N.z / kBezierFadeNz)));
        float tu = 0, tv = 0;
        if (net.hasUV) net.UV(u, v, 1 - u - v, tu, tv);
        __Point shadeN = N;
        float rgb[3];
        const float alpha = RenderOnePixel(
            s.offX, s.offY, target, s.src, float(P.x), float(P.y), Z, triangle, s.materials, s.materialCount, rgb[0],
            rgb[1], rgb[2], &shadeN, net.hasUV ? 1 : 0, tu, tv, s.textures, s.lightCount, s.lights, &prev, s.glass,
            N.x, N.y, N.z, float(-(P.x * Nd.x + P.y * Nd.y + P.z * Nd.z)));
        prev = {N, 1, float(P.x), float(P.y), tu, tv};
        recordStrip = Y / kRecordStripRows;
        SetGetPixelRastr(target, rgb[0], rgb[1], rgb[2], X, Y, fade * alpha);
      },
      [&](const PatchGrid& g, const SampleBlock& b) { return BlockBehindDepths(net, g, b, s.offX, s.offY); },
      [&] { return prev.valid == 0; });
}

void DrawSceneBezier(const RenderScene& s) {
  for (int i = 0; i < s.triangleCount; ++i) {
    __Triangle3ds* tri = &s.triangles[i];
    const __Point3ds* p[3];
    PixelRect r;
    if (!s.TryVertices(*tri, p[0], p[1], p[2]) || !PatchBorderRect(p, s.offX, s.offY, r)) continue;
    ThroughBorder(s.dest, r, [&](uint8_t* layer) { DrawBezierOneTr(s, layer, tri); });
  }
}
