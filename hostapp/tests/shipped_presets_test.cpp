// Every shipped basic preset, run by the real plug-in on an ordinary picture:
// it must draw a clearly visible ornament of its own and keep most of the
// picture. Only a preset named for a plain background may replace it.
#include <algorithm>
#include <cstdlib>

#include "hostapp/tests/ProgramFixture.h"

namespace {

using namespace hostapp;
using programtest::Outcome;
using programtest::Program;

namespace fs = std::filesystem;

// Both the program's --size and the comparison use these, so the two pictures match pixel for
// pixel; 240 x 180 makes 43200 pixels.
constexpr int kW = 240, kH = 180;

// Pixels the run visibly changed.
std::vector<bool> Changed(const RasterImage& before, const RasterImage& after) {
  std::vector<bool> changed(static_cast<size_t>(kW) * kH);
  // A pixel counts once if one of its three channels moved by more than 32: 100 to 132 doesn't
  // count, 100 to 133 does. The 3 * i index needs both pictures to hold three samples per pixel.
  for (size_t i = 0; i < changed.size(); ++i)
    for (size_t c = 0; c < 3; ++c)
      changed[i] = changed[i] || std::abs(before.samples[3 * i + c] - after.samples[3 * i + c]) > 32;
  return changed;
}

double Share(const std::vector<bool>& v) { return double(std::count(v.begin(), v.end(), true)) / v.size(); }

using ShippedPresets = Program;

TEST_F(ShippedPresets, EachDrawsAVisibleOrnamentOfItsOwnAndKeepsThePicture) {
  // The runs below name no input, so the program draws its built-in picture; this must be that
  // same picture at the same size.
  const RasterImage picture = MakeSampleImage(kW, kH);
  std::vector<std::pair<std::string, std::vector<bool>>> drawn;
  for (const auto& e : fs::recursive_directory_iterator(TESSERLACE_SHIPPED_PRESETS)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().stem().string();
    const std::string text = programtest::Slurp(e.path().string());
    // A match adds a demand on the name but lifts none of the limits below.
    if (text.find("CplA 1 ") != std::string::npos) {
      EXPECT_NE(name.find("Background"), std::string::npos) << name << " replaces the picture";
    }
    const Outcome o = Run({"-q", "--size", std::to_string(kW) + "x" + std::to_string(kH), "--preset", e.path().string(),
                           "-o", "out.png"});
    // Stops here because out.png is reused: after a failed run, the previous preset's picture
    // could be measured instead.
    ASSERT_EQ(o.code, 0) << name << ": " << o.err;
    const std::vector<bool> changed = Changed(picture, ReadBack(dir_ + "out.png"));
    if (std::getenv("TESSERLACE_SHOW_SHARES")) std::printf("%-24s %.3f\n", name.c_str(), Share(changed));
    EXPECT_GE(Share(changed), 0.04) << name << ": too little of an ornament to see";
    EXPECT_LE(Share(changed), 0.6) << name << ": the picture is mostly gone";
    drawn.emplace_back(name, changed);
  }
  // Without this, an empty folder would pass.
  EXPECT_GE(drawn.size(), 6u);
  for (size_t a = 0; a < drawn.size(); ++a)
    for (size_t b = a + 1; b < drawn.size(); ++b) {
      size_t differ = 0;
      // Compares where pixels changed, not their colours; a pair needs more than 864 differing
      // pixels of 43200.
      for (size_t i = 0; i < drawn[a].second.size(); ++i) differ += drawn[a].second[i] != drawn[b].second[i];
      EXPECT_GT(double(differ) / drawn[a].second.size(), 0.02) << drawn[a].first << " and " << drawn[b].first << " look alike";
    }
}

}  // namespace
