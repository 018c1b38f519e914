// The triangle budget of a whole pass: sized by the filter area, shared
// evenly along the emitter when a setting explodes, told once, and leaving
// every pattern under it exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/Alerts.h"
#include "engine/EngineRun.h"
#include "engine/GrowthBudget.h"
#include "engine/tests_run/WorkingImage.h"
#include "host/Globals.h"
#include "host/tests/AlertRecorder.h"
#include "host/ImageGlobals.h"
#include "host/MeshCache.h"
#include "render/Scene.h"

namespace {

uint64_t Fnv(uint64_t h, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

class GrowthBudgetRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&params_, 0, sizeof params_);
    gParams = &params_;
    ResetParametersInner();
    std::memset(&record_, 0, sizeof record_);
    record_.planes = 3;
    gFilterRecord = &record_;
    result_ = noErr;
    gResult = &result_;
    DialogActive = 1;
  }
  void TearDown() override {
    ReleaseMeshCache();
    FreeWorkingBuffer(_byte);
    FreeWorkingBuffer(_byte1);
    DialogActive = 0;
    gParams = nullptr;
    gFilterRecord = nullptr;
    gResult = nullptr;
  }

  // A plain grey-blue gradient: no pattern image, so no bundle is needed.
  void SetImage(int w, int h) {
    MakeWorkingImage(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* px = _byte1 + 4 * (size_t(y) * w + x);
        px[0] = static_cast<uint8_t>(60 + x % 100);
        px[1] = static_cast<uint8_t>(80 + y % 90);
        px[2] = 120;
        px[3] = 255;
      }
  }

  uint64_t MeshAndImageHash() const {
    uint64_t h = 1469598103934665603ull;
    h = Fnv(h, params_.MeshTriangles, sizeof(__Triangle3ds) * size_t(params_.MeshTriangleCount));
    h = Fnv(h, params_.MeshPoints, sizeof(__Point3ds) * size_t(params_.MeshPointCount));
    return Fnv(h, _byte, size_t(4) * _width * _height);
  }

  TFilterParams params_;
  FilterRecord record_;
  int16_t result_;
  AlertRecorder alerts_;
};

TEST_F(GrowthBudgetRun, OrdinaryPatternsAreByteIdenticalAndUntold) {
  // Hashes of these passes taken before the budget was shared along the emitter.
  struct Case {
    uint8_t effect, pattern, mask;
    int32_t iterations, triangles;
    uint64_t hash;
  } cases[] = {
      {1, 3, 6, 3, 3, 14860335861213364073ull},
      {2, 3, 5, 3, 3, 2772479159467972443ull},
      {3, 1, 5, 3, 3, 14498475135527898791ull},
  };
  for (const Case& c : cases) {
    SetImage(160, 120);
    ResetParametersInner();
    params_.EffectKind = c.effect;
    params_.PatternKind = c.pattern;
    params_.MaskKind = c.mask;
    params_.MaxIterations = c.iterations;
    params_.MaxTriangles = c.triangles;
    params_.RebuildGeometry = 1;
    Render();
    EXPECT_GE(params_.MeshTriangleCount, 100) << int(c.effect);
    EXPECT_EQ(MeshAndImageHash(), c.hash) << "effect " << int(c.effect) << " " << params_.MeshTriangleCount;
  }
  EXPECT_TRUE(alerts_.texts.empty());
}

TEST(TriangleBudget, OneTrianglePerPixelWithinBounds) {
  struct Case {
    double w, h;
    int32_t budget;
  } cases[] = {{10, 10, kMinTriangleBudget}, {400, 300, 120000}, {640, 480, 307200},
               {4000, 3000, kTriangleBudget}, {0, 0, kMinTriangleBudget}, {NAN, 5, kMinTriangleBudget}};
  for (const Case& c : cases) EXPECT_EQ(TriangleBudgetForArea(c.w, c.h), c.budget) << c.w << "x" << c.h;
}

// Crystal settings inside the sliders' ranges whose full pattern would be
// billions of triangles.
void Explosive(TFilterParams& p, int32_t iterations, int32_t triangles) {
  p.EffectKind = 1;
  p.PatternKind = 3;
  p.EmitterType = 2;
  p.MaskKind = 2;  // a line along the top edge, growing down
  p.MaxIterations = iterations;
  p.MaxTriangles = triangles;
  p.RenderMode = 5;
  p.RebuildGeometry = 1;
}

TEST_F(GrowthBudgetRun, ExplosiveCrystalGrowsEvenlyAlongTheWholeEmitter) {
  constexpr int kW = 400, kH = 300;
  struct Case {
    int32_t iterations, triangles;
  } cases[] = {{4, 10}, {5, 12}, {6, 15}};
  for (const Case& c : cases) {
    SetImage(kW, kH);
    Explosive(params_, c.iterations, c.triangles);
    Render();
    ASSERT_EQ(result_, noErr);
    const int32_t n = params_.MeshTriangleCount;
    EXPECT_LE(n, TriangleBudgetForArea(kW, kH));
    EXPECT_GT(n, TriangleBudgetForArea(kW, kH) / 20) << "a limited pattern, not an empty one";
    // Triangle centres by eighths of the width: each eighth holds its share.
    int64_t bins[8] = {};
    for (int32_t i = 0; i < n; ++i) {
      const __Triangle3ds& t = params_.MeshTriangles[i];
      const float x = (params_.MeshPoints[t.a].x + params_.MeshPoints[t.b].x + params_.MeshPoints[t.c].x) / 3 + kW / 2;
      ++bins[std::clamp(static_cast<int>(x * 8 / kW), 0, 7)];
    }
    for (int b = 0; b < 8; ++b)
      EXPECT_GT(bins[b], n / 8 / 3) << c.iterations << "/" << c.triangles << " eighth " << b << " of " << n;
  }
}

TEST_F(GrowthBudgetRun, LimitIsToldOncePerRunAndPreviewMatchesFinal) {
  constexpr int kW = 400, kH = 300;
  // The dialog's preview at half size: the budget is by the whole area.
  MakeWorkingImage(kW / 2, kH / 2);
  _widthIn = kW;
  _heightIn = kH;
  ScaleF = 2;
  Explosive(params_, 6, 15);
  doEngine();
  const int32_t preview = params_.MeshTriangleCount;
  params_.RebuildGeometry = 1;
  doEngine();
  ASSERT_EQ(alerts_.texts.size(), 1u);
  EXPECT_NE(alerts_.texts[0].find("limited"), std::string::npos) << alerts_.texts[0];

  DialogActive = 0;  // the final pass of the same run
  SetImage(kW, kH);
  params_.RebuildGeometry = 1;
  doEngine();
  EXPECT_EQ(params_.MeshTriangleCount, 0) << "the final pass frees its mesh";
  EXPECT_EQ(alerts_.texts.size(), 1u);

  // A run of its own tells again; and grows as many triangles as the preview did.
  SetTriangleBudget(0);
  params_.RebuildGeometry = 1;
  Render();
  EXPECT_EQ(params_.MeshTriangleCount, preview);
  doEngine();
  EXPECT_EQ(alerts_.texts.size(), 2u);
}

}  // namespace
