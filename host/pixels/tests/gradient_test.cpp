#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "host/ImageGlobals.h"
#include "host/pixels/GradColor.h"
#include "host/pixels/GradDataStore.h"
#include "host/pixels/GradField.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << c.r << "," << c.g << "," << c.b; }

Rgb ColorAt(TGradColor& g, float x, float* opacity = nullptr) {
  uint8_t r = 1, gg = 2, b = 3;
  float o = -1;
  g.GetColor(x, r, gg, b, o);
  if (opacity) *opacity = o;
  return {r, gg, b};
}

// Sorted stops, n - 1 midpoints, links both ways, midpoint averages.
void ExpectConsistent(const TGradEntry* stops, int32_t n, const TGradEntry* mids, int32_t m) {
  ASSERT_EQ(m, n - 1);
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) {
      EXPECT_LT(stops[i - 1].position, stops[i].position);
    }
    EXPECT_EQ(stops[i].first, i - 1);
    EXPECT_EQ(stops[i].second, i + 1 < n ? i : -1);
  }
  for (int32_t k = 0; k < m; ++k) {
    const TGradEntry &l = stops[k], &r = stops[k + 1], &mid = mids[k];
    EXPECT_EQ(mid.first, k);
    EXPECT_EQ(mid.second, k + 1);
    EXPECT_EQ(mid.red, (l.red + r.red) / 2);
    EXPECT_EQ(mid.blue, (l.blue + r.blue) / 2);
    EXPECT_FLOAT_EQ(mid.value, (l.value + r.value) / 2);
    EXPECT_FLOAT_EQ(mid.opacity, (l.opacity + r.opacity) / 2);
  }
}

void ExpectConsistent(const TGradColor& g) {
  ExpectConsistent(g.ColorStops, g.ColorCount, g.ColorMids, g.ColorMidCount);
  ExpectConsistent(g.AlphaStops, g.AlphaCount, g.AlphaMids, g.AlphaMidCount);
}

TEST(Gradient, ResetEvaluatesAcrossTheMidpoint) {
  TGradColor g;
  ExpectConsistent(g);
  struct Case {
    float x;
    Rgb colour;
    float opacity, value;
  } cases[] = {
      {0.0f, {255, 0, 0}, 1.0f, 100.0f},   {0.25f, {191, 0, 63}, 0.75f, 75.25f}, {0.5f, {127, 0, 127}, 0.5f, 50.5f},
      {1.0f, {0, 0, 255}, 0.0f, 1.0f},     {-3.0f, {255, 0, 0}, 1.0f, 100.0f},   {7.0f, {0, 0, 255}, 0.0f, 1.0f},
      // A position that is not finite is taken as the first stop.
      {NAN, {255, 0, 0}, 1.0f, 100.0f},    {INFINITY, {255, 0, 0}, 1.0f, 100.0f},
      {-INFINITY, {255, 0, 0}, 1.0f, 100.0f},
  };
  for (const Case& c : cases) {
    float opacity, valueOpacity;
    EXPECT_EQ(ColorAt(g, c.x, &opacity), c.colour) << c.x;
    EXPECT_FLOAT_EQ(opacity, c.opacity) << c.x;
    EXPECT_FLOAT_EQ(g.GetValue(c.x, valueOpacity), c.value) << c.x;
    EXPECT_FLOAT_EQ(valueOpacity, c.opacity) << c.x;
  }
  g.OpacityOnly = 1;
  float opacity;
  EXPECT_EQ(ColorAt(g, 0.25f, &opacity), (Rgb{0, 0, 0}));
  EXPECT_FLOAT_EQ(opacity, 0.75f);
  // Fewer than two colour stops: the colour is left alone, opacity and value 0.
  g.OpacityOnly = 0;
  g.ColorCount = 1;
  EXPECT_EQ(ColorAt(g, 0.25f, &opacity), (Rgb{1, 2, 3}));
  EXPECT_EQ(opacity, 0.0f);
  EXPECT_EQ(g.GetValue(0.25f, opacity), 0.0f);
  EXPECT_EQ(opacity, 0.0f);
}

TEST(Gradient, MovedMidpointSplitsTheSpan) {
  TGradColor g;
  g.ColorMids[0].position = 0.25f;  // the midpoint colour now sits at 0.25
  EXPECT_EQ(ColorAt(g, 0.125f), (Rgb{191, 0, 63}));
  EXPECT_EQ(ColorAt(g, 0.25f), (Rgb{127, 0, 127}));
  EXPECT_EQ(ColorAt(g, 0.625f), (Rgb{63, 0, 191}));
  g.ColorMids[0].position = NAN;  // a broken midpoint gives an end colour, not NaN bytes
  EXPECT_EQ(ColorAt(g, 0.4f), (Rgb{255, 0, 0}));
}

TEST(Gradient, AddingStops) {
  TGradColor g;
  EXPECT_EQ(g.AddRGB(0.5f, 0, 255, 0, 10.0f), 1);
  ExpectConsistent(g);
  EXPECT_EQ(g.ColorStops[1].selected, 1);
  EXPECT_EQ(g.ColorMids[0].green, 127);
  EXPECT_EQ(g.ColorMids[0].position, 0.5f);
  EXPECT_EQ(ColorAt(g, 0.5f), (Rgb{0, 255, 0}));
  float opacity;
  EXPECT_FLOAT_EQ(g.GetValue(0.25f, opacity), 55.0f);
  g.ColorMids[1].position = 0.8f;
  EXPECT_EQ(g.AddRGB(-0.5f, 9, 9, 9, 0.0f), 0);  // before the first: everything moves up
  ExpectConsistent(g);
  EXPECT_EQ(g.ColorStops[2].selected, 0);
  EXPECT_FLOAT_EQ(g.ColorMids[2].position, 0.8f);  // an untouched midpoint keeps its place
  EXPECT_EQ(g.AddRGB(1.5f, 1, 1, 1, 0.0f), 4);       // after the last: appended
  EXPECT_EQ(g.AddRGB(1.5f, 1, 1, 1, 0.0f), -1);      // at the last stop's position
  EXPECT_EQ(g.AddRGB(NAN, 1, 1, 1, 0.0f), -1);
  EXPECT_EQ(g.AddRGB(0.75f, 1, 1, 1, 0.0f), 3);
  ExpectConsistent(g);
  EXPECT_EQ(g.ColorCount, 6);
  EXPECT_EQ(g.AddRGB(0.3f, 1, 1, 1, 0.0f), -1);  // a seventh stop is refused
  EXPECT_EQ(g.AddAlpha(0.5f, 0.2f), 1);
  ExpectConsistent(g);
  g.GetAlpha(0.5f, opacity);
  EXPECT_FLOAT_EQ(opacity, 0.2f);
}

TEST(Gradient, DeletingStops) {
  TGradColor g;
  EXPECT_FALSE(g.DeleteRGB(0));  // two stops are kept
  g.AddRGB(0.25f, 0, 255, 0, 10.0f);
  g.AddRGB(0.5f, 0, 0, 0, 20.0f);
  g.ColorMids[0].position = 0.9f;
  g.ColorMids[2].position = 0.1f;
  for (int32_t bad : {-1, 4, 99}) EXPECT_FALSE(g.DeleteRGB(bad)) << bad;
  EXPECT_EQ(g.ColorCount, 4);
  EXPECT_TRUE(g.DeleteRGB(1));  // a middle stop: its neighbours get a fresh midpoint
  ExpectConsistent(g);
  EXPECT_FLOAT_EQ(g.ColorMids[0].position, 0.5f);
  EXPECT_FLOAT_EQ(g.ColorMids[1].position, 0.1f);
  EXPECT_EQ(ColorAt(g, 0.5f), (Rgb{0, 0, 0}));
  EXPECT_TRUE(g.DeleteRGB(2));  // the last
  ExpectConsistent(g);
  EXPECT_EQ(ColorAt(g, 1.0f), (Rgb{0, 0, 0}));
  EXPECT_TRUE(g.AddAlpha(0.5f, 0.3f) == 1 && g.DeleteAlpha(0));  // the first
  ExpectConsistent(g);
  float opacity;
  g.GetAlpha(0.0f, opacity);
  EXPECT_FLOAT_EQ(opacity, 0.3f);
}

TEST(Gradient, RandomEditsKeepTheInvariants) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(-0.2f, 1.2f);
  TGradColor g;
  for (int step = 0; step < 400; ++step) {
    if (rng() % 3 == 0) {
      g.DeleteRGB(static_cast<int32_t>(rng() % 8) - 1);
    } else {
      const uint8_t c = static_cast<uint8_t>(rng());
      const float x = pos(rng);
      const int32_t at = g.AddRGB(x, c, static_cast<uint8_t>(255 - c), 7, x);
      if (at >= 0) {
        EXPECT_EQ(ColorAt(g, x), (Rgb{c, 255 - c, 7}));  // a stop's own colour at its position
      }
    }
    ExpectConsistent(g);
    if (HasFailure()) return;
  }
}

TEST(Gradient, HitTestingByPosition) {
  TGradColor g;
  EXPECT_FALSE(g.Construct(0, 3, 2));
  EXPECT_TRUE(g.Construct(100, 3, 2));  // 3 and 2 pixels of a 100-pixel axis
  EXPECT_FLOAT_EQ(g.StopTolerance, 0.03f);
  EXPECT_FLOAT_EQ(g.MidTolerance, 0.02f);
  struct Case {
    float x;
    int stop, mid;
  } cases[] = {{0.02f, 0, -1}, {0.98f, 1, -1}, {0.5f, -1, 0}, {0.515f, -1, 0}, {0.53f, -1, -1}, {0.2f, -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(g.HitXRGB(c.x), c.stop) << c.x;
    EXPECT_EQ(g.HitXAlpha(c.x), c.stop) << c.x;
    EXPECT_EQ(g.HitXRGBCentr(c.x), c.mid) << c.x;
    EXPECT_EQ(g.HitXAlphaCentr(c.x), c.mid) << c.x;
  }
  g.ColorMids[0].position = 0.25f;
  EXPECT_EQ(g.HitXRGBCentr(0.26f), 0);
  EXPECT_EQ(g.HitXRGBCentr(0.5f), -1);
  g.ColorMids[0].second = 7;  // a midpoint with a broken link is never hit
  EXPECT_EQ(g.HitXRGBCentr(0.26f), -1);
}

TEST(Gradient, PresetsAndTheFlatCopy) {
  struct Case {
    void (*reset)(TGradDataStore&);
    Rgb first, mid, last;
    float value, opacityMid, opacityLast;
  } cases[] = {
      {ResetGradData, {255, 255, 0}, {255, 127, 0}, {255, 0, 0}, 50.5f, 1.0f, 1.0f},
      {ResetSmokeGradData, {0, 128, 128}, {0, 64, 114}, {0, 0, 100}, 100.0f, 0.625f, 0.25f},
  };
  for (const Case& c : cases) {
    TGradDataStore store{};
    c.reset(store);
    TGradColor g;
    GradData2GradParam(g, store);
    ExpectConsistent(g);
    float opacity;
    EXPECT_EQ(ColorAt(g, 0.0f), c.first);
    EXPECT_EQ(ColorAt(g, 0.5f, &opacity), c.mid);
    EXPECT_FLOAT_EQ(opacity, c.opacityMid);
    EXPECT_EQ(ColorAt(g, 1.0f, &opacity), c.last);
    EXPECT_FLOAT_EQ(opacity, c.opacityLast);
    EXPECT_FLOAT_EQ(g.GetValue(0.5f, opacity), c.value);
  }
  // Out and back: links come back rebuilt, evaluation unchanged.
  TGradColor g;
  g.AddRGB(0.3f, 10, 20, 30, 5.0f);
  g.ColorMids[1].position = 0.7f;
  TGradDataStore store;
  GradParam2GradData(store, g);
  for (TGradEntry& e : store.ColorStops) e.first = e.second = 123;
  TGradColor back;
  GradData2GradParam(back, store);
  ExpectConsistent(back);
  for (float x : {0.1f, 0.3f, 0.45f, 0.8f}) EXPECT_EQ(ColorAt(back, x), ColorAt(g, x)) << x;
  // A damaged store stays inside the arrays.
  store.ColorCount = 99;
  store.ColorMidCount = -4;
  store.AlphaCount = -1;
  GradData2GradParam(back, store);
  EXPECT_EQ(back.ColorCount, 6);
  EXPECT_EQ(back.ColorMidCount, 5);
  EXPECT_EQ(back.AlphaCount, 0);
  ColorAt(back, 0.5f);
  back.ColorCount = 50;  // set past the arrays by hand
  ColorAt(back, 0.5f);
  EXPECT_EQ(back.HitXRGB(2.0f), -1);
  EXPECT_EQ(back.AddRGB(2.0f, 0, 0, 0, 0.0f), -1);
  EXPECT_FALSE(back.DeleteRGB(30));
}

TEST(Gradient, SimpleStep) {
  TGradColorSimple s(0.5f);
  struct Case {
    float x;
    int want;
  } cases[] = {{0.6f, 0}, {0.5f, 0}, {0.495f, 127}, {0.2f, 255}, {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(s.GetGradient(c.x), c.want) << c.x;
}

// Hands the profile value back as the value (opacity 1), so a value-mode
// field shows the profile itself.
class Probe : public TGradColorBase {
 public:
  float GetValue(float p, float& opacity) override {
    opacity = 1.0f;
    return p;
  }
  void GetColor(float, uint8_t&, uint8_t&, uint8_t&, float&) override {}
  uint8_t GetGradient(float) override { return 0; }
};

TEST(GradientField, ProfilesAtTheCentreEdgesAndTurned) {
  // A 9 x 5 field over a 9 x 5 box: centre (4, 2).
  struct Case {
    int shape;
    float angle;
    int i, j;
    float want;
  } cases[] = {
      {0, 0, 4, 0, 1.0f},    {0, 0, 4, 2, 0.6f},  {0, 0, 0, 4, 0.2f},   {0, 90, 4, 2, 0.6f},  {0, 90, 0, 2, 1.4f},
      {1, 0, 4, 2, 1.0f},    {1, 0, 0, 2, 0.0f},  {1, 0, 4, 0, 0.0f},   {1, 0, 2, 1, 0.5f},   {1, 90, 4, 1, 0.75f},
      {2, 0, 4, 2, 1.0f},    {2, 0, 0, 2, 0.0f},  {2, 0, 4, 0, 0.5f},   {2, 45, 5, 3, 1.0f - std::sqrt(2.0f) / 4},
      {3, 0, 4, 2, 1.0f},    {3, 0, 0, 0, 0.0f},  {3, 0, 0, 2, 0.2f},   {3, 70, 0, 2, 0.2f},
      {4, 0, 4, 2, 1.0f},    {4, 0, 0, 2, 0.2f},  {4, 0, 4, 0, 1.0f - 12.96f / 20}, {4, 90, 4, 0, 0.8f},
  };
  Probe probe;
  for (const Case& c : cases) {
    TGradFieldLinear f;
    f.ValueMode = 1;
    ASSERT_EQ(f.Construct(9, 5), 1);
    f.Generate(c.shape, 9, 5, 0, 0, 1.0f, c.angle, &probe, 0, 0);
    EXPECT_NEAR(f.Value[c.j * 9 + c.i], c.want, 1e-5) << "shape " << c.shape << " angle " << c.angle << " at " << c.i
                                                       << "," << c.j;
    EXPECT_EQ(f.Opacity[c.j * 9 + c.i], 1.0f);
  }
}

TEST(GradientField, ModesScaleAndOffset) {
  TGradColor g;
  TGradFieldLinear colour;
  ASSERT_EQ(colour.Construct(9, 5), 1);
  colour.Generate(3, 9, 5, 0, 0, 1.0f, 0, &g, 500, 500);  // colour mode ignores the offset
  EXPECT_EQ(colour.Colour[(2 * 9 + 4) * 3 + 2], 255);   // centre: p = 1, blue
  EXPECT_EQ(colour.Opacity[2 * 9 + 4], 0.0f);
  EXPECT_EQ(colour.Colour[0], 255);  // corner: p = 0, red
  EXPECT_EQ(colour.Opacity[0], 1.0f);

  TGradColorSimple step(0.5f);
  TGradFieldLinear bytes;
  bytes.ByteMode = 1;
  ASSERT_EQ(bytes.Construct(1, 5), 1);
  bytes.Generate(0, 1, 5, 0, 0, 1.0f, 0, &step, 0, 0);  // p = 1, 0.8, 0.6, 0.4, 0.2
  EXPECT_EQ(std::vector<uint8_t>(bytes.Colour.begin(), bytes.Colour.end()), (std::vector<uint8_t>{0, 0, 0, 255, 255}));

  Probe probe;
  TGradFieldLinear values;
  values.ValueMode = 1;
  ASSERT_EQ(values.Construct(9, 5), 1);
  values.Generate(0, 9, 10, 0, 0, 2.0f, 0, &probe, 0, 0);  // row 1 samples y = 2: p = 0.8, halved
  EXPECT_FLOAT_EQ(values.Value[9], 0.4f);
  const int32_t savedW = _widthIn, savedH = _heightIn;
  _widthIn = 20;
  _heightIn = 40;
  // Offsets of 50 * 20 / 2000 = 0.5 to the left and 25 * 40 / 2000 = 0.5 down.
  values.Generate(0, 9, 5, 0, 0, 1.0f, 90, &probe, 50, 25);
  EXPECT_NEAR(values.Value[4], 0.7f, 1e-5);  // x = 4 samples 3.5
  values.Generate(0, 9, 5, 0, 0, 1.0f, 0, &probe, 50, 25);
  EXPECT_NEAR(values.Value[4], 0.9f, 1e-5);  // y = 0 samples 0.5
  _widthIn = savedW;
  _heightIn = savedH;
}

TEST(GradientField, PlanesAndDegenerateShapes) {
  TGradFieldLinear f;
  Probe probe;
  f.Generate(1, 9, 5, 0, 0, 1.0f, 0, &probe, 0, 0);  // no planes yet: nothing
  EXPECT_EQ(f.Construct(4, 3), 1);
  EXPECT_EQ(f.Construct(4, 3), 0);
  f.ValueMode = 1;
  EXPECT_EQ(f.Construct(4, 3), 1);  // another mode's planes
  f.Reallocate = 1;
  EXPECT_EQ(f.Construct(4, 3), 1);
  EXPECT_EQ(f.Construct(0, 3), -1);
  EXPECT_FALSE(f.HasPlanes());
  EXPECT_EQ(f.Construct(1 << 20, 1 << 20), -1);
  ASSERT_EQ(f.Construct(4, 3), 1);
  f.GenerateSolid(0, 7.0f, 0.5f, 0, 0, 0);
  // A box of width or height 1 has a half-size of 0: the shapes that divide
  // by it are skipped.
  for (int shape : {1, 2, 3, 4}) f.Generate(shape, 1, 1, 0, 0, 1.0f, 0, &probe, 0, 0);
  f.Generate(1, 1, 9, 0, 0, 1.0f, 0, &probe, 0, 0);
  f.Generate(0, 9, 9, 0, 0, 0.0f, 0, &probe, 0, 0);  // scale 0
  f.Generate(0, 9, 9, 0, 0, 1.0f, 0, nullptr, 0, 0);
  f.Generate(9, 9, 9, 0, 0, 1.0f, 0, &probe, 0, 0);
  for (float v : f.Value) EXPECT_EQ(v, 7.0f);
  // A tall thin ellipse: its aspect ratio 1/10 is no longer truncated to 0.
  f.Generate(4, 1, 10, 0, 0, 1.0f, 0, &probe, 0, 0);
  EXPECT_FLOAT_EQ(f.Value[0], 0.0f);  // (0, -5) from the centre: on the ellipse
  EXPECT_FLOAT_EQ(f.Value[1], -4.0f);  // (1, -5): 1 - (10^2 + 5^2) / 25
}

}  // namespace
