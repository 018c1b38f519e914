/*
 * Fills triangles using one normal for each. DrawFlatOneTr looks up the vertices and builds the
 * local triangle, FlatWalk then picks the pixels, and FlatPixels depth-tests, shades and writes
 * them into the layer.
 */
#include "render/Flat.h"

#include "render/DrawModes.h"
#include "render/EdgeAA.h"
#include "render/FlatWalk.h"
#include "render/Settings.h"

namespace {

class FlatPixels {
 public:
  // normal_ is computed from t_, so t_ must stay declared before it; the target and its local
  // triangle must outlive this object.
  explicit FlatPixels(const FillTarget& f) : f_(f), t_(*f.local), normal_{-t_.a, -t_.b, -t_.c} {}
  bool Init() { return ip_.Init(t_, f_.scene->offX, f_.scene->offY, false); }

  void Interior(int x, int row) { Shade(x, row, nullptr, true); }
  void Band(int x, int row, const EdgeLine& line) { Shade(x, row, &line, true); }
  void Edge(int x, int row, const EdgeLine& line) { Shade(x, row, &line, false); }

 private:
  // withRecord: the spans hand the shader a previous-pixel record, which
  // flat mode never makes valid (no footprint averaging).
  void Shade(int x, int row, const EdgeLine* line, bool withRecord) {
    const float depth = PlaneDepth(t_, x, row);
    size_t index = 0;
    float oldDepth = 0;
    // A hidden pixel stops here, before the costlier interpolation and shading.
    if (!checkZBuff(x, row, depth, index, oldDepth)) return;
    float u, v;
    ip_.InterpNormFlat(x, row, depth, u, v);
    __PrevInfo none{};
    float rgb[3];
    const float opacity = ShadePixel(f_, x, row, depth, normal_, ip_.hasUV(), u, v, withRecord ? &none : nullptr, rgb);
    // Band pixels are weighted by edge coverage and put oldDepth back, so a soft edge does not
    // hide what is drawn behind it later.
    if (line)
      RenderPixelKonchikNormRastr(opacity, f_.layer, index, oldDepth, rgb[0], rgb[1], rgb[2], *line, x, row,
                                  kBandWidth);
    else
      SetGetPixelRastr(f_.layer, rgb[0], rgb[1], rgb[2], x, row, opacity);
  }

  const FillTarget& f_;
  const LocalTriangle& t_;
  const __Point normal_;  // the negated face normal, the same for every pixel
  TriangleInterp ip_;
};

}  // namespace

void FillFuckFlatRastr(const FillTarget& target) {
  FlatPixels px(target);
  if (!px.Init()) return;
  // At any other quality the walk calls only Interior, leaving edges unsmoothed.
  FlatWalk<FlatPixels>(*target.local, px).Run(_Quality == 1);
}

void DrawFlatOneTr(const RenderScene& s, uint8_t* layer, __Triangle3ds* triangle) {
  const __Point3ds* p[3];
  if (!s.TryVertices(*triangle, p[0], p[1], p[2])) return;
  LocalTriangle t;
  // The order matters: FillMissesTarget reads the t that SetupTriangle fills.
  if (!SetupTriangle(*p[0], *p[1], *p[2], s.offX, s.offY, t) || FillMissesTarget(t)) return;
  FillFuckFlatRastr({&s, layer, triangle, &t});
}

void DrawScenesFlat(const RenderScene& s) {
  DrawFilledScene(s, [&](uint8_t* layer, __Triangle3ds* tri) { DrawFlatOneTr(s, layer, tri); });
}
