// Whole engine passes over small images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "engine/EngineRun.h"
#include "engine/EngineStages.h"
#include "engine/GrowthBudget.h"
#include "engine/WorkPath.h"
#include "engine/tests_run/WorkingImage.h"
#include "host/DialogGlue.h"
#include "host/Bmp.h"
#include "host/ByteOrder.h"
#include "host/Globals.h"
#include "host/ImageGlobals.h"
#include "host/MeshCache.h"
#include "host/Paths.h"
#include "host/tests/TestSupport.h"
#include "render/Scene.h"
#include "render/tests/ReferenceScenes.h"
#include "render/Settings.h"

namespace {

// Both progress callbacks append here, so a test sees one sequence whichever route the engine
// uses. SetUp empties it.
std::vector<int32_t> gProgress;
void RecordProgress(int32_t done, int32_t total) {
  EXPECT_EQ(total, 100);
  gProgress.push_back(done);
}
// While the dialog is open progress goes to its bar instead.
void RecordDialogProgress(float done, float total) { RecordProgress(static_cast<int32_t>(done), static_cast<int32_t>(total)); }

// A bundle folder holding the pattern image, made once and removed when the
// test program ends.
const char* PatternBundle() {
  static testsupport::TempDir root;
  // Runs once, on the first call. root is declared first because this initialiser needs its
  // folder, and it is therefore destroyed after path. The pointer returned stays valid until the
  // program ends.
  static std::string path = [] {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(root.path()) / "bundle";
    fs::create_directories(dir / "Contents/Resources");
    std::vector<uint8_t> rgb(100 * 100 * 3);
    // All three channels of a pixel get the same grey: twice the column plus the row modulo 7.
    // Column 10, row 8 gives 20 + 1 = 21, and the largest value is 198 + 6 = 204, so nothing
    // wraps.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i / 3 % 100) * 2 + (i / 300) % 7);
    EXPECT_EQ(SaveBMP(rgb.data(), 100, 100, 0, (dir / "Contents/Resources/Uzor100.bmp").c_str()), 1);
    return dir.string();
  }();
  return path.c_str();
}

// The engine takes its input and output through global pointers. The fixture aims them at its own
// members and buffers for one test and clears them afterwards, so two such tests cannot share a
// process at the same time.
class EngineRun : public ::testing::Test {
 protected:
  static constexpr int kW = 96, kH = 72;

  void SetUp() override {
    std::memset(&params_, 0, sizeof params_);
    gParams = &params_;
    // The reset takes no argument and works on the block behind gParams, so the pointer has to be
    // set before this call.
    ResetParametersInner();
    std::memset(&record_, 0, sizeof record_);
    record_.planes = 3;
    record_.progressProc = RecordProgress;
    gFilterRecord = &record_;
    result_ = noErr;
    gResult = &result_;
    // Tests run as a dialog preview unless they set this to 0 for the final pass.
    DialogActive = 1;
    SetImage(kW, kH);
    // The engine looks for its pattern image below this folder; an empty path means no pattern
    // image.
    std::snprintf(FullPath, sizeof FullPath, "%s", PatternBundle());
    gProgress.clear();
    DialogGlue glue;
    glue.setProgress = RecordDialogProgress;
    SetDialogGlue(glue);
  }

  void TearDown() override {
    SetDialogGlue(DialogGlue{});
    // The mesh and the pattern image are released while gParams still points at the block that
    // mirrors them. The pointers are cleared last, because the members they refer to end with the
    // fixture.
    ReleaseMeshCache();
    SetPatternImage(nullptr);
    ReleaseAllSegments();
    FreeWorkingBuffer(_byte);
    FreeWorkingBuffer(_byte1);
    DialogActive = 0;
    FullPath[0] = 0;
    // ScaleF is global, so a test that changes the zoom would otherwise affect the next one.
    ScaleF = 1;
    gParams = nullptr;
    gFilterRecord = nullptr;
    gResult = nullptr;
  }

  // A source with a bright disc on a dark ground, so brightness levels have borders.
  void SetImage(int w, int h) {
    const size_t bytes = MakeWorkingImage(w, h);
    // The result buffer starts with a value unlike the source, so an untouched result is not
    // mistaken for a copy of it.
    std::memset(_byte, 0x5A, bytes);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* px = _byte1 + 4 * (size_t(y) * w + x);
        // For the 96 x 72 image this is a disc of radius 24 around (48, 36).
        const bool disc = std::hypot(x - w / 2.0, y - h / 2.0) < h / 3.0;
        px[0] = disc ? 240 : 20;
        px[1] = disc ? 220 : 30;
        px[2] = disc ? 200 : 40;
        px[3] = 255;
      }
  }

  // A small, quick pattern.
  void Light() {
    // Sets Length and RenderMode too, so a test must call this before it applies its own values.
    params_.MaxIterations = 2;
    params_.MaxTriangles = 2;
    params_.Length = 6;
    params_.RenderMode = 5;  // Phong2
  }

  bool ResultIsSource() const { return std::memcmp(_byte, _byte1, size_t(4) * _width * _height) == 0; }

  TFilterParams params_;
  FilterRecord record_;
  int16_t result_;
};

TEST_F(EngineRun, EmptyEmitterLeavesTheSourceOrTheBackground) {
  params_.EmitterType = 2;
  params_.MaskKind = 0;  // no such shape: no emitter
  doEngine();
  EXPECT_EQ(params_.MeshTriangleCount, 0);
  EXPECT_TRUE(ResultIsSource());

  struct Case {
    // A plane beyond the colour planes is transparency: RGB has three colour planes and CMYK four.
    // Four planes are thus transparent in RGB but opaque in CMYK, and just the opaque images get
    // the background colour.
    int16_t planes;
    uint8_t cmyk;
    bool filled;  // background colour; otherwise cleared to transparent
  } cases[] = {{3, 0, true}, {4, 0, false}, {4, 1, true}, {5, 1, false}};
  for (const auto& c : cases) {
    record_.planes = c.planes;
    _SOURCECMYKMODE = c.cmyk;
    params_.AlphaCut = 1;
    params_.BackgroundColor = 0x123456;
    params_.RebuildGeometry = 1;
    doEngine();
    // The low byte of the colour is the first byte of the pixel, so 0x123456 is written as 0x56,
    // 0x34, 0x12 with full alpha.
    const uint8_t expect[4] = {0x56, 0x34, 0x12, 255};
    for (int i = 0; i < kW * kH; ++i)
      for (int k = 0; k < 4; ++k) ASSERT_EQ(_byte[4 * i + k], c.filled ? expect[k] : 0) << c.planes << " " << i;
  }
  _SOURCECMYKMODE = 0;
}

TEST_F(EngineRun, CacheIsReusedForMaterialAndRebuiltForGeometry) {
  Light();
  Render();
  ASSERT_EQ(params_.RebuildGeometry, 0);
  const int32_t count = params_.MeshTriangleCount;
  ASSERT_GT(count, 0);
  // The same address later shows that the mesh was not rebuilt. The copies of points and pixels
  // are needed because the next pass may write over both.
  const __Triangle3ds* tris = params_.MeshTriangles;
  std::vector<__Point3ds> before(params_.MeshPoints, params_.MeshPoints + params_.MeshPointCount);
  std::vector<uint8_t> first(_byte, _byte + 4 * kW * kH);

  params_.Diffuse = 0x0000FF;  // a material setting: same mesh, new pixels
  params_.RenderMode = 5;
  Render();
  EXPECT_EQ(params_.MeshTriangles, tris);
  ASSERT_EQ(params_.MeshPointCount, static_cast<int32_t>(before.size()));
  EXPECT_EQ(std::memcmp(params_.MeshPoints, before.data(), before.size() * sizeof(__Point3ds)), 0);
  EXPECT_NE(std::memcmp(_byte, first.data(), first.size()), 0);

  params_.RandomSeed = 77;  // a geometry setting, flagged as the dialog does
  params_.RebuildGeometry = 1;
  Render();
  EXPECT_EQ(params_.RebuildGeometry, 0);
  EXPECT_GT(params_.MeshTriangleCount, 0);
  // The counts are compared first: a new mesh may be smaller, and memcmp would then read past its
  // end.
  const bool same = params_.MeshPointCount == static_cast<int32_t>(before.size()) &&
                    std::memcmp(params_.MeshPoints, before.data(), before.size() * sizeof(__Point3ds)) == 0;
  EXPECT_FALSE(same);
}

TEST_F(EngineRun, RecordThatMirrorsNoOwnedMeshIsRebuiltNotFreed) {
  Light();
  Render();
  ASSERT_GT(params_.MeshTriangleCount, 0);
  // As after restoring an old snapshot of the block: pointers this process
  // never allocated (freeing or drawing them would crash).
  static __Triangle3ds foreignTris[1];
  static __Point3ds foreignPoints[3];
  params_.MeshTriangles = foreignTris;
  params_.MeshPoints = foreignPoints;
  // The count does not fit the one-element arrays either, so drawing from this record would run
  // far past them.
  params_.MeshTriangleCount = 1000000;
  // The flag asks for reuse, so only a comparison with the mesh the engine owns can reveal that
  // the pointers are foreign.
  params_.RebuildGeometry = 0;
  Render();
  EXPECT_NE(params_.MeshTriangles, foreignTris);
  EXPECT_EQ(params_.MeshTriangles, OwnedMeshTriangles());
  EXPECT_GT(params_.MeshTriangleCount, 0);
  EXPECT_LT(params_.MeshTriangleCount, 1000000);
}

TEST_F(EngineRun, DrawModeMap) {
  const struct {
    // Codes 0, 8 and 255 fall back to draw mode 6, the same as code 5.
    uint8_t renderMode, drawMode;
  } map[] = {{0, 6}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 6}, {6, 8}, {7, 9}, {8, 6}, {255, 6}};
  Light();
  for (auto m : map) {
    EXPECT_EQ(DrawModeFor(m.renderMode), m.drawMode) << int(m.renderMode);
    // The table is checked twice, as a plain function above and here through a whole pass, which
    // shows that the mode reaches the renderer.
    params_.RenderMode = m.renderMode;
    Render();
    EXPECT_EQ(__GetDrawMode(), m.drawMode);
    EXPECT_EQ(__GetQuality(), 0);  // the preview draws fast
  }
}

// Every material, glass and light field set to a value no other field has,
// so that any two fields swapped on the way into the scene show.
TEST_F(EngineRun, SceneRecordsCarryEveryMaterialGlassAndLightField) {
  TFilterParams& p = params_;
  p.Diffuse = 0x112233;  // 0x00BBGGRR
  p.Specular = 0x445566;
  p.LightColor = 0x778899;
  p.Shininess = 37;
  p.ShineStrength = 53;
  p.Transparency = 41;
  p.SelfIllumination = 29;
  p.BumpPercent = 12;
  p.UseGlass = 1;
  p.OpticCoefficient = 17;
  p.Refraction = 23;
  p.Aberration = 31;
  p.LightAlpha = 33;
  p.LightBeta = 61;
  p.LightStrength = 87;
  EngineFrame fr;
  fr.r = 0.5f;
  // Takes byte i of the colour and scales it to 0..1. Red is the low byte: 0x112233 has red 0x33 =
  // 51, and 51 / 255 = 0.2.
  auto rgb = [](int64_t c, int i) { return static_cast<float>((c >> (8 * i)) & 0xFF) / 255.0f; };
  // e is -25 degrees with this same short value of pi: 25 * 3.141592 / 180 = 0.43633222.
  const double pi = 3.141592, a = 33 * pi / 180, b = 61 * pi / 180, e = -0.43633223;
  const struct {
    const char* what;
    int dialog;
    // BumpPercent 12 becomes 12 * 2 / 1000 in the final pass and twice that in the dialog.
    float bump;
  } passes[] = {{"final", 0, 24 / 1000.0f}, {"dialog: a low bump is doubled", 1, 48 / 1000.0f}};
  for (const auto& pass : passes) {
    SCOPED_TRACE(pass.what);
    DialogActive = pass.dialog;
    const SceneRecords s = MakeSceneRecords(fr, p, true);
    const material3ds& m = s.material;
    EXPECT_STREQ(m.name, "Material#0");
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(m.ambient[i], rgb(p.Diffuse, i)) << i;
      EXPECT_FLOAT_EQ(m.diffuse[i], rgb(p.Diffuse, i)) << i;
      EXPECT_FLOAT_EQ(m.specular[i], rgb(p.Specular, i)) << i;
    }
    // Shininess and shine strength are divided by 10, transparency by 100 with its sign turned,
    // and self-illumination by 100.
    EXPECT_FLOAT_EQ(m.shininess, 3.7f);
    EXPECT_FLOAT_EQ(m.shineStrength, 5.3f);
    EXPECT_FLOAT_EQ(m.transparency, -0.41f);
    EXPECT_FLOAT_EQ(m.selfIllum, 0.29f);
    EXPECT_STREQ(m.maps[kMapBump].name, "Bump");
    EXPECT_FLOAT_EQ(m.maps[kMapBump].strength, pass.bump);
    EXPECT_FLOAT_EQ(m.maps[kMapBump].uScale, 1);
    EXPECT_FLOAT_EQ(m.maps[kMapBump].vScale, 1);
    for (size_t slot : {kMapTexture, kMapOpacity, kMapReflection}) EXPECT_STREQ(m.maps[slot].name, "") << slot;

    EXPECT_EQ(s.glass.enabled, 1);
    EXPECT_FLOAT_EQ(s.glass.refraction, 1.7f);
    // The Refraction setting feeds displacement, 23 / 10 scaled by the frame's r of 0.5, which is
    // 1.15. The glass's own refraction comes from OpticCoefficient, 17 / 10.
    EXPECT_FLOAT_EQ(s.glass.displacement, 2.3f * 0.5f);
    EXPECT_FLOAT_EQ(s.glass.aberration, 31);

    // Both lights lie 2000 from the origin. The first follows LightAlpha and LightBeta, so its z
    // is 2000 * sin(61 degrees), about 1749. The second stands on the opposite side at the fixed
    // elevation e, whatever LightBeta says.
    const struct {
      const char* name;
      double x, y, z;
    } lights[] = {{"LightOne", 2000 * std::cos(b) * std::cos(a), 2000 * std::cos(b) * std::sin(a), 2000 * std::sin(b)},
                  {"Light#2", 2000 * std::cos(e) * std::cos(a + pi), 2000 * std::cos(e) * std::sin(a + pi),
                   2000 * std::sin(e)}};
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(lights[i].name);
      const light3ds& l = s.lights[i];
      EXPECT_STREQ(l.name, lights[i].name);
      EXPECT_FLOAT_EQ(l.x, static_cast<float>(lights[i].x));
      EXPECT_FLOAT_EQ(l.y, static_cast<float>(lights[i].y));
      EXPECT_FLOAT_EQ(l.z, static_cast<float>(lights[i].z));
      EXPECT_FLOAT_EQ(l.r, rgb(p.LightColor, 0));
      EXPECT_FLOAT_EQ(l.g, rgb(p.LightColor, 1));
      EXPECT_FLOAT_EQ(l.b, rgb(p.LightColor, 2));
      EXPECT_FLOAT_EQ(l.multiplier, 0.87f);
    }
  }
  // The back light does not depend on UseBackLight; without a pattern there is no bump.
  DialogActive = 0;
  const SceneRecords with = MakeSceneRecords(fr, p, true);
  // Flips the setting, so any influence it had on the lights would show in the comparison.
  p.UseBackLight = !p.UseBackLight;
  const SceneRecords without = MakeSceneRecords(fr, p, false);
  EXPECT_EQ(std::memcmp(with.lights, without.lights, sizeof with.lights), 0);
  EXPECT_STREQ(without.material.maps[kMapBump].name, "");
  EXPECT_EQ(without.material.maps[kMapBump].strength, 0);
}

// One way to grow a pattern: the effect, where it starts and which pattern is used. Both
// parameterised suites below share the table. The flags tell the test to supply a host mask or a
// path first.
struct SourceCase {
  const char* name;
  uint8_t effect, emitter, maskKind, patternKind;
  bool hostMask = false, path = false;
  float length = 6;  // ferns stop below a few pixels: theirs must be longer
};

class EngineSources : public EngineRun, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(EngineSources, ProduceTriangles) {
  const SourceCase& c = GetParam();
  Light();
  params_.EffectKind = c.effect;
  params_.EmitterType = c.emitter;
  params_.MaskKind = c.maskKind;
  params_.PatternKind = c.patternKind;
  params_.Length = c.length;
  // The record keeps only a pointer to this buffer. It must live through Render, and the record is
  // cleared again before the buffer goes.
  std::vector<uint8_t> hostMask(size_t(kW) * kH, 0);
  if (c.hostMask) {
    for (int y = 20; y < 50; ++y)
      for (int x = 30; x < 70; ++x) hostMask[size_t(y) * kW + x] = 128;
    record_.haveMask = 1;
    record_.maskData = hostMask.data();
    record_.maskRowBytes = kW;
  }
  if (c.path) {
    // Coordinates are passed as whole numbers shifted left by 16 bits, two for each of the curve's
    // four points.
    ASSERT_TRUE(WriteSegment(10 << 16, 60 << 16, 30 << 16, 10 << 16, 60 << 16, 10 << 16, 85 << 16, 60 << 16));
  }
  Render();
  EXPECT_GT(params_.MeshTriangleCount, 0) << c.name;
  // Triangles do not share points: each one brings its own three.
  EXPECT_EQ(params_.MeshPointCount, 3 * params_.MeshTriangleCount);
  EXPECT_FALSE(ResultIsSource()) << c.name;
  EXPECT_EQ(result_, noErr);
  record_.haveMask = 0;
  record_.maskData = nullptr;
}

const SourceCase kSources[] = {
    {"crystal_on_brightness", 1, 1, 0, 1},
    {"crystal_on_selection", 1, 1, 0, 2, true},
    {"crystal_on_path", 1, 0, 0, 1, false, true},
    {"flowers_on_line_bottom", 2, 2, 1, 1},
    {"ferns_on_line_top", 2, 2, 2, 2, false, false, 40},
    {"mixed_on_top_bottom", 2, 2, 3, 3},
    {"flowers_on_perimeter", 2, 2, 4, 1},
    {"mixed_on_u", 2, 2, 5, 3},
    {"crystal_on_window", 1, 2, 6, 1},
    {"flowers_on_brightness", 2, 1, 0, 3},
    {"single_flower", 3, 2, 5, 1},
    {"single_flower_with_base", 3, 2, 5, 2},
    {"single_fern", 3, 2, 5, 3, false, false, 40},
    {"single_fern_kind_4", 3, 2, 5, 4, false, false, 40},
};
// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(All, EngineSources, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

// The grown pattern of each case, rendered in every draw mode, quality and
// depth at 1, 2, 3 or 8 threads in turn: the bands give the bytes of one walk
// over the whole image.
class EnginePatternThreads : public EngineSources {};

TEST_P(EnginePatternThreads, RenderTheSameBytesAtEveryThreadCount) {
  const SourceCase& c = GetParam();
  Light();
  params_.EffectKind = c.effect;
  params_.EmitterType = c.emitter;
  params_.MaskKind = c.maskKind;
  params_.PatternKind = c.patternKind;
  params_.Length = c.length;
  std::vector<uint8_t> hostMask(size_t(kW) * kH, 0);
  for (int y = 20; y < 50; ++y)
    for (int x = 30; x < 70; ++x) hostMask[size_t(y) * kW + x] = 128;
  if (c.hostMask) record_.haveMask = 1, record_.maskData = hostMask.data(), record_.maskRowBytes = kW;
  if (c.path) {
    ASSERT_TRUE(WriteSegment(10 << 16, 60 << 16, 30 << 16, 10 << 16, 60 << 16, 10 << 16, 85 << 16, 60 << 16));
  }
  Render();
  // The mask is needed for growing alone. Everything below draws the copied mesh.
  record_.haveMask = 0, record_.maskData = nullptr;
  ASSERT_GT(params_.MeshTriangleCount, 0);
  ref::Mesh mesh;
  // Every point is kept although only some triangles are, so the triangles can be copied
  // unchanged.
  mesh.points.assign(params_.MeshPoints, params_.MeshPoints + params_.MeshPointCount);
  // At most about 120 of the pattern's triangles, spread over it: the patch
  // modes sample deep triangles densely, and the test runs under the sanitizers.
  const int32_t stride = std::max(1, params_.MeshTriangleCount / 120);
  // The step is the count divided by 120: 1000 triangles give 8 and keep 125. Its lower limit of 1
  // matters for small patterns, where a step of 0 would never end the loop.
  for (int32_t i = 0; i < params_.MeshTriangleCount; i += stride) mesh.tris.push_back(params_.MeshTriangles[i]);
  mesh.width = kW, mesh.height = kH, mesh.offX = kW / 2, mesh.offY = kH / 2;
  int combination = 0;
  for (uint8_t mode : ref::kDrawModes)
    for (int quality = 0; quality < 2; ++quality)
      for (int deep = 0; deep < 2; ++deep) {
        // A skipped combination must still be counted, otherwise the later ones would get other
        // numbers and other thread counts. On the other path the number advances in the thread
        // loop's header.
        if (!ref::SweptHere(combination)) {
          ++combination;
          continue;
        }
        ref::Configure(mode, quality, deep, 1);
        bool ok = false;
        // A single walk over the whole image gives the expected bytes for all thread counts of
        // this combination.
        const std::vector<uint8_t> walk = ref::RenderOneWalk(mesh, 1, ok);
        ASSERT_TRUE(ok);
        for (int threads : ref::ThreadCountsFor(combination++)) {
          setenv("TESSERLACE_THREADS", std::to_string(threads).c_str(), 1);
          // The settings are applied again before each render, so every run starts from the state
          // the expected bytes were made with.
          ref::Configure(mode, quality, deep, 1);
          const std::vector<uint8_t> bytes = ref::Render(mesh, 1, ok);
          ASSERT_TRUE(ok);
          ASSERT_EQ(bytes, walk) << c.name << " mode " << int(mode) << " quality " << quality << " deep " << deep
                                 << " threads " << threads;
        }
      }
  // The environment and the render settings are shared by the whole process and must not reach the
  // next test.
  unsetenv("TESSERLACE_THREADS");
  __ResetRenderSettings();
}

INSTANTIATE_TEST_SUITE_P(All, EnginePatternThreads, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineRun, SettingsThatGrowNothingGiveAnEmptyScene) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since none of the lambdas captures anything.
    void (*set)(TFilterParams&);
  } cases[] = {
      {"min_interval_0", [](TFilterParams& p) { p.MinInterval = 0; }},
      {"completeness_0", [](TFilterParams& p) { p.Completeness = 0, p.CompletenessDist = 0; }},
      {"effect_0", [](TFilterParams& p) { p.EffectKind = 0; }},
      {"single_object_kind_0", [](TFilterParams& p) { p.EffectKind = 3, p.PatternKind = 0; }},
      {"single_object_kind_5", [](TFilterParams& p) { p.EffectKind = 3, p.PatternKind = 5; }},
      {"emitter_9", [](TFilterParams& p) { p.EmitterType = 9; }},
      {"path_without_segments", [](TFilterParams& p) { p.EmitterType = 0; }},
      {"uniform_brightness", [](TFilterParams& p) {
         p.EmitterType = 1;
         // This overwrites the source image itself, which the reset in the loop does not restore.
         // It has to stay the last case.
         std::memset(_byte1, 90, size_t(4) * _width * _height);
       }},
  };
  for (const auto& c : cases) {
    // The order matters: the reset undoes the previous case, Light sets the base, and the case's
    // own change comes last so that nothing overwrites it.
    ResetParametersInner();
    Light();
    c.set(params_);
    Render();
    EXPECT_EQ(params_.MeshTriangleCount, 0) << c.name;
    EXPECT_TRUE(ResultIsSource()) << c.name;
  }
}

TEST_F(EngineRun, ImageNarrowerThanTheZoomStepGrowsNothing) {
  // At 1000 the 96 columns shrink to less than a tenth of a pixel. Zero, negative, infinite and
  // undefined scales must end the same way, with the source left as the result.
  for (float scale : {1000.0f, 0.0f, NAN, INFINITY, -2.0f}) {
    params_.RebuildGeometry = 1;
    ScaleF = scale;
    Render();
    EXPECT_EQ(params_.MeshTriangleCount, 0) << scale;
    EXPECT_TRUE(ResultIsSource()) << scale;
  }
}

TEST_F(EngineRun, BadNumbersInTheRecordAreSafe) {
  params_.Length = NAN;
  params_.Width = INFINITY;
  params_.Completeness = 1e30f;
  params_.CompletenessDist = -1e30f;
  // Fits in 32 bits, but three points for each triangle would not, so the limit has to come from
  // the budget and not from this number.
  params_.MaxTriangles = 2000000000;
  params_.MaxIterations = -5;
  params_.Scale = NAN;
  params_.CenterX = INFINITY;
  params_.MinInterval = 1e-30f;
  Render();
  EXPECT_EQ(result_, noErr);
  // Only the bound is checked, as the shape grown from such settings is not defined by the test.
  EXPECT_LE(params_.MeshTriangleCount, TriangleBudget());
}

TEST_F(EngineRun, ProgressMovesOnlyWhenThePercentChanges) {
  SetImage(400, 300);  // many ribs
  Light();
  params_.EmitterType = 2;
  params_.MaskKind = 6;
  params_.MinInterval = 100;
  Render();
  ASSERT_FALSE(gProgress.empty());
  // Only neighbours are compared, so the final return from 100 to 0 is allowed.
  for (size_t i = 1; i < gProgress.size(); ++i) EXPECT_NE(gProgress[i], gProgress[i - 1]);
  EXPECT_LE(gProgress.size(), 92u);  // each percent from 10 to 100 at most once, then 0
  EXPECT_EQ(gProgress.front(), 10);
  EXPECT_EQ(gProgress.back(), 0);
  // The geometry stage only climbs.
  for (size_t i = 1; i < gProgress.size() && gProgress[i] <= 55; ++i) EXPECT_GT(gProgress[i], gProgress[i - 1]);
}

TEST_F(EngineRun, FinalPassFreesWhatItMadeAndRegrowsNextTime) {
  DialogActive = 0;
  Light();
  doEngine();
  EXPECT_EQ(PatternImageOwned(), nullptr);
  EXPECT_EQ(params_.PatternImage, nullptr);
  EXPECT_EQ(params_.MeshTriangles, nullptr);
  // The mesh has been freed, so the flag comes back set and the next pass has to grow it again.
  EXPECT_EQ(params_.RebuildGeometry, 1);
  EXPECT_EQ(__GetQuality(), 1);
  EXPECT_FALSE(ResultIsSource());
  EXPECT_EQ(params_.EmitterType, 2);  // a generated source is left as it is
  params_.EmitterType = 3;            // automatic, and the document has no path
  doEngine();
  // The automatic choice is written back into the settings: without a path it becomes 1,
  // brightness.
  EXPECT_EQ(params_.EmitterType, 1);
}

// Where the final pass's rows are taken as they are drawn, the background
// is filled band by band and every row comes out once, with the bytes of a
// render whose result stands whole. The source's rows are spoilt as far as
// the engine says it reads them no more: without glass behind every band,
// with glass from as far above as it says, and, under a steep bump that
// tilts its normals beyond that, not once it has asked for them back.
struct TakenRows {
  // told counts deliveries per row. low is the first row still missing, with every row above it
  // delivered. spoilt is the number of source rows, from the top, overwritten so far for glass.
  // The lock guards this bookkeeping.
  std::vector<uint8_t> kept, source;
  std::vector<int> told;
  int calls = 0, low = 0, spoilt = 0, reach = -2, wholeCalls = 0;
  bool whole = false;
  std::mutex lock;
};
void TakeRows(int y0, int y1, int reach, void* context) {
  auto& t = *static_cast<TakenRows*>(context);
  const size_t row = size_t(4) * size_t(_width), at = size_t(y0) * row, n = size_t(y1 - y0) * row;
  // The copies are made before taking the lock: each call touches only its own rows y0 to y1, and
  // these do not overlap.
  std::memcpy(t.kept.data() + at, _byte + at, n);
  std::memset(_byte + at, 0xEE, n);  // as good as given back
  std::lock_guard<std::mutex> hold(t.lock);
  for (int y = y0; y < y1; ++y) ++t.told[size_t(y)];
  ++t.calls;
  t.reach = reach;
  while (t.low < _height && t.told[size_t(t.low)] > 0) ++t.low;
  // With reach 0 the source rows of this band can go at once, wherever the band lies.
  if (reach == 0) {
    std::memset(_byte1 + at, 0x11, n);
  } else if (reach > 0 && !t.whole && t.low - reach > t.spoilt) {
    // Only rows more than reach above low may go, as bands can finish out of order. With low at
    // 100 and reach 30, rows 0 to 69 are overwritten and spoilt becomes 70. Once the source has
    // been asked for back, nothing more is spoilt.
    std::memset(_byte1 + size_t(t.spoilt) * row, 0x11, size_t(t.low - reach - t.spoilt) * row);
    t.spoilt = t.low - reach;
  }
}
void SourceBack(void* context) {
  auto& t = *static_cast<TakenRows*>(context);
  std::lock_guard<std::mutex> hold(t.lock);
  ++t.wholeCalls;
  // Set under the same lock that TakeRows holds, so no band can spoil further rows once the
  // restore has begun.
  t.whole = true;
  // Only the rows given up: the others are being read.
  std::memcpy(_byte1, t.source.data(), size_t(t.spoilt) * 4 * size_t(_width));
}

TEST_F(EngineRun, FinalRowsTakenAsTheyAreDrawnAreTheWholeRendersBytes) {
  constexpr int w = 64, h = 480;  // tall enough for glass's source rows to go behind the bands
  SetImage(w, h);
  DialogActive = 0;
  const std::vector<uint8_t> source(_byte1, _byte1 + size_t(4) * w * h);
  struct Case {
    uint8_t glass, alphaCut;
    float bump, refraction;
  } cases[] = {{0, 0, 20, -50}, {0, 1, 20, -50}, {1, 0, 20, -50}, {1, 1, 20, -50}, {1, 0, 300, -50}, {1, 0, 300, -4}};
  for (const Case& c : cases) {
    const std::string where = std::string(c.glass ? "glass" : "no glass") + (c.alphaCut ? ", background colour" : "") +
                              ", bump " + std::to_string(int(c.bump)) + ", refraction " + std::to_string(int(c.refraction));
    // Both renders of a case start from here. The source has to be copied back because the
    // previous case spoilt it, and the rebuild flag makes each render grow its own mesh from the
    // same settings.
    auto setUp = [&] {
      std::memcpy(_byte1, source.data(), source.size());
      std::memset(_byte, 0x5A, source.size());
      Light();
      params_.UseGlass = c.glass;
      params_.AlphaCut = c.alphaCut;
      params_.BumpPercent = c.bump;
      params_.Refraction = c.refraction;
      params_.BackgroundColor = 0x123456;
      params_.RebuildGeometry = 1;
    };
    setUp();
    doEngine();
    ASSERT_EQ(result_, noErr);
    const std::vector<uint8_t> whole(_byte, _byte + source.size());
    // With a background colour the result differs from the source even if no triangle was drawn,
    // so this check would prove nothing there.
    if (!c.alphaCut) {
      ASSERT_NE(whole, source) << where << ": nothing drawn";
    }

    setUp();
    TakenRows taken;
    taken.kept.assign(source.size(), 0);
    taken.source = source;
    taken.told.assign(size_t(h), 0);
    const FinishedRows sink{TakeRows, SourceBack, &taken};
    SetFinishedRows(&sink);
    doEngine();
    // The engine was given the address of a local object. It is withdrawn before the next
    // assertion, which may leave the test early.
    SetFinishedRows(nullptr);
    ASSERT_EQ(result_, noErr) << where;
    EXPECT_GT(taken.calls, 1) << where << ": drawn in bands";
    EXPECT_EQ(taken.reach > 0, c.glass != 0) << where;
    EXPECT_LE(taken.wholeCalls, 1) << where;
    for (int y = 0; y < h; ++y) {
      // Exactly one delivery: 0 would be a row left out, 2 a row drawn again.
      ASSERT_EQ(taken.told[size_t(y)], 1) << where << " row " << y;
      const size_t row = size_t(4) * w, at = size_t(y) * row;
      // Puts the rows back as they were when taken, over the filler that TakeRows left, so the
      // whole image can be compared at once.
      std::memcpy(_byte + at, taken.kept.data() + at, row);
    }
    EXPECT_EQ(std::vector<uint8_t>(_byte, _byte + source.size()), whole) << where;
  }
}

TEST_F(EngineRun, DialogPassKeepsThePatternImageAndBumps) {
  Light();
  doEngine();
  ASSERT_NE(PatternImageOwned(), nullptr);
  std::vector<uint8_t> bumped(_byte, _byte + 4 * kW * kH);
  SetPatternImage(nullptr);
  FullPath[0] = 0;  // no pattern image: no bump map
  // Keeps the mesh, so the missing bump map is the only difference between the two pictures.
  params_.RebuildGeometry = 0;
  doEngine();
  EXPECT_EQ(PatternImageOwned(), nullptr);
  EXPECT_NE(std::memcmp(_byte, bumped.data(), bumped.size()), 0);
}

// The reference render of the x86_64 build: a header line with the size and
// an FNV-1a digest of the pixels, then the raw RGBA bytes. Another processor
// (the big-endian build) may differ by one level where its maths library
// rounds differently, never more.
struct ReferenceRender {
  // The digest is the one from the header, not computed while reading; the test compares it with
  // the pixels.
  int width = 0, height = 0;
  uint64_t digest = 0;
  std::vector<uint8_t> pixels;
};

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  // The byte is mixed in before the multiplication, which is what sets FNV-1a apart from FNV-1.
  // The unsigned product wraps at 64 bits as intended.
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

bool ReadReference(const char* path, ReferenceRender& out) {
  std::ifstream f(path, std::ios::binary);
  std::string header;
  if (!std::getline(f, header)) return false;
  unsigned long long digest = 0;
  // All three fields must be read, and the size limit of 1024 keeps a damaged header from asking
  // for more than 4 MB.
  if (std::sscanf(header.c_str(), "tesserlace render %dx%d rgba fnv1a64 %16llx", &out.width, &out.height, &digest) != 3 ||
      out.width <= 0 || out.height <= 0 || out.width > 1024 || out.height > 1024)
    return false;
  out.digest = digest;
  out.pixels.assign(size_t(4) * out.width * out.height, 0);
  // A file that ends too early gives false. Bytes after the last pixel are ignored.
  return bool(f.read(reinterpret_cast<char*>(out.pixels.data()), static_cast<std::streamsize>(out.pixels.size())));
}

void WriteReference(const char* path, int width, int height, const std::vector<uint8_t>& pixels) {
  std::ofstream f(path, std::ios::binary);
  char header[96];
  std::snprintf(header, sizeof header, "tesserlace render %dx%d rgba fnv1a64 %016llx\n", width, height,
                static_cast<unsigned long long>(Fnv1a(pixels)));
  // The header's newline is required: the reader takes one line and expects the pixels right after
  // it. Binary mode keeps either part from being translated.
  f << header;
  f.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
}

// A seeded crystal pattern grown and rendered (final quality, bump-mapped from
// the pattern image written and read through the BMP routines) on a 64 x 48
// image. TESSERLACE_WRITE_REFERENCE=1 rewrites the reference from this build.
TEST_F(EngineRun, SeededRenderMatchesTheX86Reference) {
  constexpr int w = 64, h = 48;
  SetImage(w, h);
  DialogActive = 0;
  // A fixed seed makes the growth repeatable. Settings not named here come from the reset, so a
  // change to those defaults changes the picture too.
  params_.RandomSeed = 20261215;
  params_.RenderMode = 5;  // Phong2
  params_.BumpPercent = 60;
  doEngine();
  ASSERT_EQ(result_, noErr);
  const std::vector<uint8_t> pixels(_byte, _byte + size_t(4) * w * h);
  // Only a value starting with 1 counts, and a big-endian build never writes the reference. The
  // test then ends as skipped, since nothing was compared.
  if (const char* update = std::getenv("TESSERLACE_WRITE_REFERENCE"); update && *update == '1' && !kBigEndianBuild) {
    WriteReference(TESSERLACE_RENDER_REFERENCE, w, h, pixels);
    GTEST_SKIP() << "reference written to " << TESSERLACE_RENDER_REFERENCE;
  }
  ReferenceRender ref;
  ASSERT_TRUE(ReadReference(TESSERLACE_RENDER_REFERENCE, ref));
  // Checked first, so a damaged file is not reported as a rendering difference.
  ASSERT_EQ(Fnv1a(ref.pixels), ref.digest) << "the reference file is damaged";
  // The size must match before the loop, which indexes the reference by the length of the new
  // render.
  ASSERT_EQ(ref.width, w);
  ASSERT_EQ(ref.height, h);
  EXPECT_FALSE(ResultIsSource());
  int worst = 0, differing = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const int d = std::abs(int(pixels[i]) - int(ref.pixels[i]));
    worst = std::max(worst, d);
    // Adds 1 for each differing byte. The count goes into the test report, while the verdict rests
    // on the largest difference alone.
    differing += d != 0;
  }
  RecordProperty("differing_samples", differing);
  EXPECT_LE(worst, 1) << differing << " of " << pixels.size() << " samples differ";
}

}  // namespace
