// The whole filter run end to end: the real plug-in bundle driven silently
// through the host stand-in, over RGB and CMYK documents of 8 and 16 bits.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/Params.h"
#include "hostapp/ColorEngine.h"
#include "hostapp/FilterSettings.h"
#include "hostapp/HostSession.h"
#include "hostapp/PluginModule.h"
#include "tests/RealPlugin.h"
#include "hostapp/SampleImage.h"
#include "hostapp/SvgPath.h"

namespace {

using hostapp::ActionDescriptor;
using hostapp::Document;
using hostapp::HostSession;
using hostapp::Layer;
using hostapp::PluginModule;

constexpr int32_t kW = 96, kH = 64;
using Settings = std::vector<std::string>;  // KEY=VALUE, as the program's --set takes them

const PluginModule& Module() { return RealPlugin(); }

// A 16-bit sample whose top bits are the 8-bit value and whose low bits vary,
// so a write-back that goes through 8 bits cannot return it unchanged.
uint16_t Deepen(uint8_t v, size_t salt) {
  const uint16_t low = static_cast<uint16_t>((salt * 37 + 11) % 128);
  return static_cast<uint16_t>(v * 128u + low);
}

uint8_t Narrow(uint16_t v, bool deep) {
  if (!deep) return static_cast<uint8_t>(v);
  return v & 0x8000 ? 255 : static_cast<uint8_t>(v >> 7);
}

struct Flavour {
  const char* name;
  bool cmyk;
  int depth;
  bool alpha;
};

// The built-in picture in the flavour's mode and depth; every flavour stages
// to the same 8-bit RGBA, so the engine draws the same result in all of them.
Document MakePicture(const Flavour& f) {
  const hostapp::RasterImage img = hostapp::MakeSampleImage(kW, kH);
  Document d;
  d.width = kW;
  d.height = kH;
  d.mode = hostapp::ModeFor(f.cmyk ? 4 : 3, f.depth);
  std::string error;
  EXPECT_TRUE(d.AddLayer("Background", f.alpha, 0, &error)) << error;
  Layer& layer = d.layers.back();
  const bool deep = f.depth == 16;
  const size_t planes = static_cast<size_t>(d.planes(layer));
  for (size_t i = 0; i < d.pixelCount(); ++i) {
    int32_t c[4] = {0, 0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      const auto v = static_cast<uint8_t>(img.samples[3 * i + static_cast<size_t>(k)]);
      c[k] = deep ? Deepen(v, 3 * i + static_cast<size_t>(k)) : v;
    }
    if (f.cmyk) {
      EXPECT_TRUE(hostapp::ConvertScaled(plugIncolorServicesRGBSpace, plugIncolorServicesCMYKSpace, d.maxSample(), c));
    }
    for (int k = 0; k < d.colorChannels(); ++k) layer.samples.Set(i * planes + static_cast<size_t>(k), static_cast<uint16_t>(c[k]));
    if (f.alpha) {
      const auto a = static_cast<uint8_t>(128 + (i % kW + i / kW) % 128);
      layer.samples.Set(i * planes + planes - 1, deep ? Deepen(a, i) : a);
    }
  }
  return d;
}

// One pixel as 8-bit RGB(A), CMYK converted back through the host's colour engine.
std::vector<uint8_t> Rgba8(const Document& d, const hostapp::SampleBuffer& samples, size_t i) {
  const Layer& l = d.targetLayer();
  const size_t planes = static_cast<size_t>(d.planes(l));
  uint16_t px[5] = {};
  for (size_t k = 0; k < planes && k < 5; ++k) px[k] = samples[i * planes + k];
  const bool deep = d.depth() == 16;
  int32_t c[4] = {px[0], px[1], px[2], d.colorChannels() == 4 ? px[3] : 0};
  if (hostapp::IsCmykMode(d.mode))
    hostapp::ConvertScaled(plugIncolorServicesCMYKSpace, plugIncolorServicesRGBSpace, d.maxSample(), c);
  std::vector<uint8_t> out;
  for (int k = 0; k < 3; ++k) out.push_back(Narrow(static_cast<uint16_t>(c[k]), deep));
  if (l.transparency) out.push_back(Narrow(px[planes - 1], deep));
  return out;
}

std::vector<uint8_t> PixelOf(const Document& d, size_t i) {
  const size_t planes = static_cast<size_t>(d.planes(d.targetLayer()));
  const auto& s = d.targetLayer().samples;
  std::vector<uint8_t> px;
  for (size_t k = 0; k < planes; ++k) px.push_back(static_cast<uint8_t>(s[i * planes + k]));
  return px;
}

size_t ChangedPixels(const Document& before, const Document& after) {
  const size_t planes = static_cast<size_t>(before.planes(before.targetLayer()));
  const auto &a = before.targetLayer().samples, &b = after.targetLayer().samples;
  size_t n = 0;
  for (size_t i = 0; i < before.pixelCount(); ++i)
    for (size_t k = 0; k < planes; ++k)
      if (a[i * planes + k] != b[i * planes + k]) {
        ++n;
        break;
      }
  return n;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class FilterEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TESSERLACE_DIALOG", "cancel", 1);  // a dialog is built headless and cancelled: no window waits for a person
    alertLog_ = ::testing::TempDir() + "filter_e2e_alerts.log";
    std::remove(alertLog_.c_str());
    setenv("TESSERLACE_ALERT_LOG", alertLog_.c_str(), 1);
  }
  void TearDown() override { unsetenv("TESSERLACE_ALERT_LOG"); }

  static ActionDescriptor Values(const Settings& settings) {
    std::vector<hostapp::ParameterSpec> specs;
    std::string error;
    EXPECT_TRUE(hostapp::ParseParameterList(Module().Info("parameters"), &specs, &error)) << error;
    ActionDescriptor d;
    for (const std::string& s : settings) EXPECT_TRUE(hostapp::ApplySetting(s, specs, &d, &error)) << error;
    return d;
  }

  // What the plug-in must have given back once a final run is over: with the
  // recorded descriptor taken, only the parameter and data handles stay.
  static void ExpectBalanced(HostSession& s) {
    EXPECT_EQ(s.buffers().LiveCount(), 0u);
    EXPECT_EQ(s.basic().Outstanding(), 0);
    EXPECT_EQ(s.basic().LiveBlocks(), 0u);
    EXPECT_EQ(s.descriptors().LiveCount(), 0u);
    EXPECT_EQ(s.references().LiveCount(), 0u);
    const Handle params = s.record().parameters;
    const auto data = reinterpret_cast<Handle>(s.dataCell());
    ASSERT_TRUE(s.handles().IsLive(params));
    ASSERT_TRUE(s.handles().IsLive(data));
    ActionDescriptor recorded;
    std::string error;
    EXPECT_TRUE(s.TakeRecordedDescriptor(&recorded, &error)) << error;
    EXPECT_EQ(s.handles().LiveCount(), 2u);
    EXPECT_EQ(s.handles().LockCount(params), 0);
    EXPECT_EQ(s.handles().LockCount(data), 0);
    const auto* p = reinterpret_cast<const TFilterParams*>(s.handles().Data(params));
    EXPECT_EQ(p->PatternImage, nullptr);
  }

  // Plays the values as a silent action and runs the whole road in `s`.
  static Document RunIn(HostSession& s, const Settings& settings, bool firstRun = true) {
    const ActionDescriptor values = Values(settings);
    s.PlayDescriptor(&values, plugInDialogDontDisplay);
    EXPECT_EQ(s.Run(firstRun), noErr);
    for (const auto& [selector, code] : s.road()) EXPECT_EQ(code, noErr) << hostapp::SelectorName(selector);
    EXPECT_EQ(s.lastProgress(), std::make_pair(int32_t{0}, int32_t{100}));
    ExpectBalanced(s);
    return s.document();
  }

  static Document Run(const Document& doc, const Settings& settings) {
    HostSession s(Module());
    s.SetDocument(doc);
    return RunIn(s, settings);
  }

  static Document WithPath(Document d, const char* svg) {
    hostapp::DocumentPath p;
    p.name = "Work Path";
    std::string error;
    EXPECT_TRUE(hostapp::ParseSvgPath(svg, &p, &error)) << error;
    d.paths.push_back(p);
    d.workPath = 0;
    return d;
  }

  std::string alertLog_;
};

const Flavour kRgb8{"RGB8", false, 8, false}, kRgba8{"RGBA8", false, 8, true};
const Flavour kFlavours[] = {{"RGB16", false, 16, false},  {"RGBA16", false, 16, true}, {"CMYK8", true, 8, false},
                             {"CMYKA8", true, 8, true},    {"CMYK16", true, 16, false}, {"CMYKA16", true, 16, true}};
const char kBlueBackground[] = "BkCl=0xFF0000";  // 0x00BBGGRR

// Cancel seen during the render (at its first look at the host's abort):
// the run ends cancelled and the picture is as it was, on one thread or several.
TEST_F(FilterEndToEnd, CancelDuringTheRenderLeavesThePictureAsItWas) {
  const Document src = MakePicture(kRgb8);
  for (const char* threads : {"1", "4"}) {
    setenv("TESSERLACE_THREADS", threads, 1);
    HostSession s(Module());
    s.SetDocument(src);
    const ActionDescriptor values = Values({});
    s.PlayDescriptor(&values, plugInDialogDontDisplay);
    s.SetAbort(true);
    EXPECT_EQ(s.Run(true), userCanceledErr) << threads;
    EXPECT_EQ(ChangedPixels(src, s.document()), 0u) << threads;
    EXPECT_EQ(s.buffers().LiveCount(), 0u);
  }
  unsetenv("TESSERLACE_THREADS");
}

// Ctrl-C during the run is the host's Cancel: here the interrupt arrives
// with the engine's first progress report of the render.
TEST_F(FilterEndToEnd, InterruptDuringTheRunCancelsIt) {
  const Document src = MakePicture(kRgb8);
  HostSession s(Module());
  s.SetDocument(src);
  const ActionDescriptor values = Values({});
  s.PlayDescriptor(&values, plugInDialogDontDisplay);
  bool raised = false;
  s.SetProgressSink([&raised](int32_t done, int32_t) {
    if (done >= 75 && !raised) raised = true, std::raise(SIGINT);
  });
  EXPECT_EQ(s.Run(true), userCanceledErr);
  EXPECT_TRUE(raised);
  EXPECT_EQ(ChangedPixels(src, s.document()), 0u);
  EXPECT_EQ(std::signal(SIGINT, SIG_DFL), SIG_DFL);  // the run put the handler back
}

// Every mode and depth gives the 8-bit RGB run's result: where that run left
// a pixel as it was, the document keeps its own samples bit for bit; elsewhere
// the pixel, back in 8-bit RGB(A), is the reference run's.
TEST_F(FilterEndToEnd, EveryModeAndDepthWritesTheSameResult) {
  const struct {
    const char* name;
    Settings settings;
    bool someUntouched;
  } variants[] = {{"defaults", {}, true}, {"alpha cut", {"AlpC=1", "UsGl=0", kBlueBackground}, false}};
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    const Document srcFlat = MakePicture(kRgb8), srcAlpha = MakePicture(kRgba8);
    const Document refFlat = Run(srcFlat, v.settings), refAlpha = Run(srcAlpha, v.settings);
    for (const Document* ref : {&refFlat, &refAlpha}) {
      const size_t changed = ChangedPixels(ref == &refFlat ? srcFlat : srcAlpha, *ref);
      EXPECT_GT(changed, ref->pixelCount() / 50) << "the pattern is drawn";
      if (v.someUntouched) {
        EXPECT_LT(changed, ref->pixelCount()) << "and leaves some of the picture";
      }
    }
    for (const Flavour& f : kFlavours) {
      SCOPED_TRACE(f.name);
      const Document src = MakePicture(f);
      const Document out = Run(src, v.settings);
      const Document& ref = f.alpha ? refAlpha : refFlat;
      const Document& refSrc = f.alpha ? srcAlpha : srcFlat;
      size_t bad = 0;
      for (size_t i = 0; i < src.pixelCount() && bad < 5; ++i) {
        const bool untouched = PixelOf(ref, i) == PixelOf(refSrc, i);
        if (untouched ? PixelOf(out, i) != PixelOf(src, i)
                      : Rgba8(out, out.targetLayer().samples, i) != Rgba8(ref, ref.targetLayer().samples, i)) {
          ADD_FAILURE() << "pixel " << i % kW << "," << i / kW << (untouched ? " untouched" : " drawn");
          ++bad;
        }
      }
    }
  }
}

// A flattened image and an opaque RGBA one of the same picture get the same colours.
TEST_F(FilterEndToEnd, FlattenedRunMatchesTheOpaqueRgbaRun) {
  Document opaque = MakePicture(kRgba8);
  for (size_t i = 0; i < opaque.pixelCount(); ++i) opaque.targetLayer().samples[4 * i + 3] = 255;
  const Document rgba = Run(opaque, {});
  const Document flat = Run(MakePicture(kRgb8), {});
  for (size_t i = 0; i < flat.pixelCount(); ++i) {
    const std::vector<uint8_t> p = PixelOf(rgba, i);
    ASSERT_EQ(p[3], 255) << i;
    ASSERT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 3), PixelOf(flat, i)) << i;
  }
}

// With AlphaCut the RGBA result goes back as it is, clear pixels included;
// a flattened image shows the background colour where nothing is drawn.
TEST_F(FilterEndToEnd, AlphaCutWritesClearPixelsOrTheBackgroundColour) {
  const Settings cut{"AlpC=1", "UsGl=0", kBlueBackground};
  const Document rgba = Run(MakePicture(kRgba8), cut);
  const Document flat = Run(MakePicture(kRgb8), cut);
  const Document cmyk = Run(MakePicture({"CMYK8", true, 8, false}), cut);
  size_t clear = 0, partial = 0;
  for (size_t i = 0; i < rgba.pixelCount(); ++i) {
    const std::vector<uint8_t> p = PixelOf(rgba, i);
    if (p[3] > 0 && p[3] < 255) ++partial;
    if (p != std::vector<uint8_t>{0, 0, 0, 0}) continue;
    ++clear;
    ASSERT_EQ(PixelOf(flat, i), (std::vector<uint8_t>{0, 0, 255})) << i;
    ASSERT_EQ(Rgba8(cmyk, cmyk.targetLayer().samples, i), (std::vector<uint8_t>{0, 0, 255})) << i;
  }
  EXPECT_GT(clear, rgba.pixelCount() / 10);
  EXPECT_LT(clear, rgba.pixelCount());
  EXPECT_GT(partial, 0u) << "edge coverage reaches the host as alpha";
}

// The emitter sources and effects: each draws, and each source is really used.
TEST_F(FilterEndToEnd, EveryEmitterSourceDraws) {
  const char kSquare[] = "M 20 14 L 76 14 L 76 50 L 20 50 Z";
  const Document plain = MakePicture(kRgb8), pathed = WithPath(plain, kSquare);
  const struct {
    const char* name;
    bool path;
    Settings settings;
  } cases[] = {
      {"work path", true, {"EmTp=0"}},        {"no work path", false, {"EmTp=0"}},
      {"image", false, {"EmTp=1"}},           {"auto with path", true, {"EmTp=3"}},
      {"auto without path", false, {"EmTp=3"}}, {"shape 1", false, {"EmTp=2", "MskK=1"}},
      {"shape 2", false, {"EmTp=2", "MskK=2"}}, {"shape 3", false, {"EmTp=2", "MskK=3"}},
      {"shape 4", false, {"EmTp=2", "MskK=4"}}, {"shape 5", false, {"EmTp=2", "MskK=5"}},
      {"shape 6", false, {"EmTp=2", "MskK=6"}}, {"effect 1", false, {"EfKn=1"}},
      {"effect 2", false, {"EfKn=2"}},          {"effect 3", false, {"EfKn=3"}},
  };
  std::vector<std::vector<uint16_t>> results;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Document out = Run(c.path ? pathed : plain, c.settings);
    EXPECT_GT(ChangedPixels(plain, out), 0u);
    results.push_back(out.targetLayer().samples);
  }
  EXPECT_NE(results[0], results[2]) << "the work path shapes the pattern";
  EXPECT_EQ(results[1], results[2]) << "without a work path the image is the source";
  EXPECT_EQ(results[3], results[0]) << "auto takes the work path when there is one";
  EXPECT_EQ(results[4], results[2]) << "and the image when there is none";
  EXPECT_EQ(std::set<std::vector<uint16_t>>(results.begin() + 5, results.begin() + 11).size(), 6u) << "six shapes";
  EXPECT_EQ(std::set<std::vector<uint16_t>>(results.begin() + 11, results.end()).size(), 3u) << "three effects";
}

// The host blends the result by the selection; the plug-in's own result is
// the unselected one when the selection spans the document.
TEST_F(FilterEndToEnd, SelectionBlendsTheResultByTheMask) {
  Document doc = MakePicture(kRgb8);
  const Document whole = Run(doc, {"EmTp=2"});
  doc.selection.assign(doc.pixelCount(), 0);
  for (size_t i = 0; i < doc.pixelCount(); ++i) {
    const size_t x = i % kW;
    doc.selection[i] = x < 40 || x == kW - 1 ? 255 : x < 64 ? 128 : 0;
  }
  const Document selected = Run(doc, {"EmTp=2"});
  const auto &o = doc.targetLayer().samples, &w = whole.targetLayer().samples, &s = selected.targetLayer().samples;
  for (size_t j = 0; j < o.size(); ++j) {
    const uint32_t m = doc.selection[j / 3];
    ASSERT_EQ(s[j], (o[j] * (255 - m) + w[j] * m + 127) / 255) << "sample " << j;
  }
}

TEST_F(FilterEndToEnd, PixelsOutsideASmallSelectionAreUntouched) {
  const struct {
    Flavour flavour;
    const char* emitter;
  } cases[] = {{kRgb8, "EmTp=1"}, {kRgb8, "EmTp=2"}, {{"CMYKA16", true, 16, true}, "EmTp=1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.flavour.name) + " " + c.emitter);
    Document doc = MakePicture(c.flavour);
    doc.selection.assign(doc.pixelCount(), 0);
    // A diamond: its outline lies inside the filter rectangle for the tracer to find.
    for (int32_t y = 16; y <= 48; ++y)
      for (int32_t x = 24; x <= 72; ++x)
        if (std::abs(x - 48) * 16 + std::abs(y - 32) * 24 <= 24 * 16) doc.selection[static_cast<size_t>(y * kW + x)] = 255;
    const Document out = Run(doc, {c.emitter});
    size_t inside = 0;
    for (size_t i = 0; i < doc.pixelCount(); ++i) {
      if (doc.selection[i]) {
        inside += PixelOf(out, i) != PixelOf(doc, i);
      } else {
        ASSERT_EQ(PixelOf(out, i), PixelOf(doc, i)) << i % kW << "," << i / kW;
      }
    }
    EXPECT_GT(inside, 0u);
  }
}

TEST_F(FilterEndToEnd, UnsupportedModeIsCopiedThroughWithItsAlert) {
  for (const int16_t mode : {plugInModeGrayScale, plugInModeGray16}) {
    SCOPED_TRACE(mode);
    std::remove(alertLog_.c_str());
    Document doc = Document::Filled(kW, kH, 1, mode, 0);
    for (size_t i = 0; i < doc.pixelCount(); ++i)
      doc.targetLayer().samples[i] = static_cast<uint16_t>((i * 331) % (doc.maxSample() + 1u));
    const Document out = Run(doc, {});
    EXPECT_EQ(out.targetLayer().samples, doc.targetLayer().samples);
    EXPECT_EQ(ReadAll(alertLog_), "alert: Wrong Image mode!\\r\\n Image should be RGB or CMYK\n");
  }
}

TEST_F(FilterEndToEnd, SameValuesGiveTheSameImage) {
  const Settings values{"RndS=7", "EmTp=1"};
  const Document doc = MakePicture({"RGBA16", false, 16, true});
  HostSession s(Module());
  s.SetDocument(doc);
  const Document first = RunIn(s, values);
  s.SetDocument(doc);
  const Document again = RunIn(s, values, false);
  EXPECT_EQ(first.targetLayer().samples, again.targetLayer().samples) << "the same session";
  EXPECT_EQ(Run(doc, values).targetLayer().samples, first.targetLayer().samples) << "a new session";
  EXPECT_NE(Run(doc, {"RndS=8", "EmTp=1"}).targetLayer().samples, first.targetLayer().samples)
      << "the seed matters";
}

}  // namespace
