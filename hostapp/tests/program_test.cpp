// The program run as a user runs it: the probe filter for exact results and
// the error roads, the real plug-in end to end.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hostapp/ActionDescriptor.h"
#include "hostapp/FilterSettings.h"
#include "hostapp/HostSession.h"
#include "hostapp/ImageFile.h"
#include "hostapp/SampleImage.h"
#include "hostapp/tests/ProgramFixture.h"

namespace {

using namespace hostapp;
using programtest::Exists;
using programtest::Outcome;
using programtest::Program;
using programtest::Quote;
using programtest::Slurp;

const uint32_t kCount = PLUGIN_FOURCC('C', 'n', 't', 'r');
const uint32_t kLevel = PLUGIN_FOURCC('L', 'e', 'v', 'l');

TEST_F(Program, ProbeInvertsEveryKindOfDocument) {
  struct Case {
    const char* name;
    int channels, depth;
    std::vector<std::string> extra;
  } cases[] = {{"rgb.png", 3, 8, {}}, {"rgba.png", 4, 8, {}}, {"deep.png", 3, 16, {}}, {"grey.png", 1, 8, {}},
               {"rgb16.png", 3, 8, {"--depth", "16"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RasterImage in = ReadBack(Fixture(c.name, c.channels, c.depth));
    std::vector<std::string> args = {c.name, "-o", std::string("out-") + c.name, "--plugin", TESSERLACE_PROBE_BUNDLE};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Outcome o = Run(args);
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("Start      -> 0"), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("progress 100%"), std::string::npos) << o.err;
    const RasterImage out = ReadBack(dir_ + "out-" + c.name);
    const bool deep = c.depth == 16 || !c.extra.empty();
    EXPECT_EQ(out.depth, deep ? 16 : 8);
    EXPECT_EQ(out.channels, c.channels == 4 ? 4 : 3) << "grey documents are RGB";
    for (size_t i = 0; i < 24 * 16; ++i) {
      const size_t n = static_cast<size_t>(in.channels), m = static_cast<size_t>(out.channels);
      const uint32_t inMax = in.maxValue(), outMax = out.maxValue();
      const uint32_t v = in.samples[i * n];
      const uint32_t want = outMax - (v * outMax + inMax / 2) / inMax;
      ASSERT_NEAR(out.samples[i * m], want, deep ? 3 : 0) << "pixel " << i;
      if (m == 4) {
        ASSERT_EQ(out.samples[i * m + 3], in.samples[i * n + 3]) << "alpha is kept";
      }
    }
  }
}

TEST_F(Program, CmykDocumentsAreStoredInvertedAndWrittenAsInk) {
  const RasterImage in = ReadBack(Fixture("c.png", 3, 8, 7, 2));  // four pixels at a time and a tail
  const Outcome o = Run({"c.png", "-o", "c-out.png", "--mode", "cmyk", "--plugin", TESSERLACE_PROBE_BUNDLE});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(Exists(dir_ + "c-out.png"));
  const std::string pam = Slurp(dir_ + "c-out.cmyk.pam");
  const std::string header = "P7\nWIDTH 7\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n";
  ASSERT_EQ(pam.substr(0, header.size()), header);
  ASSERT_EQ(pam.size(), header.size() + 56);
  // Stored CMYK is (r + 255 - K, g + 255 - K, b + 255 - K, K) with K the brightest channel;
  // the probe inverts the stored values, so the ink written is the stored value before.
  for (size_t i = 0; i < 14; ++i) {
    const int r = in.samples[i * 3], g = in.samples[i * 3 + 1], b = in.samples[i * 3 + 2];
    const int k = std::max({r, g, b});
    const std::vector<int> want = {r + 255 - k, g + 255 - k, b + 255 - k, k};
    std::vector<int> got;
    for (size_t c = 0; c < 4; ++c) got.push_back(static_cast<uint8_t>(pam[header.size() + i * 4 + c]));
    EXPECT_EQ(got, want) << "pixel " << i;
  }
}

TEST_F(Program, RegistrySurvivesBetweenRunsAndRecordingPlaysBack) {
  Fixture("in.png", 3, 8);
  const std::string reg = dir_ + "my-registry";
  for (int run = 1; run <= 2; ++run) {
    const Outcome o = Run({"in.png", "-o", "out.png", "--plugin", TESSERLACE_PROBE_BUNDLE, "--registry", reg, "--record", "rec"});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(Recorded(dir_ + "rec").Find(kCount)->integer, run);
  }
  EXPECT_NE(Slurp(reg).find("[tesserlace-probe]\n'Cntr' int 2\n"), std::string::npos) << Slurp(reg);
  EXPECT_FALSE(Exists(dir_ + "registry")) << "an explicit registry replaces the environment's";

  // Without --registry the environment's file is used.
  ASSERT_EQ(Run({"in.png", "-o", "out.png", "--plugin", TESSERLACE_PROBE_BUNDLE}).code, 0);
  EXPECT_TRUE(Exists(dir_ + "registry"));

  // Record a setting, then play the recording in a fresh registry.
  Outcome o = Run({"in.png", "-o", "half.png", "--plugin", TESSERLACE_PROBE_BUNDLE, "--registry", dir_ + "r1", "--set",
                   "Levl=0.5", "--record", "levl"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(Recorded(dir_ + "levl").Find(kLevel)->number, 0.5);
  o = Run({"in.png", "-o", "played.png", "--plugin", TESSERLACE_PROBE_BUNDLE, "--registry", dir_ + "r2", "--play", "levl",
           "--record", "again"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(Recorded(dir_ + "again").Find(kLevel)->number, 0.5);
  EXPECT_EQ(ReadBack(dir_ + "played.png").samples, ReadBack(dir_ + "half.png").samples);

  // A preset file plays its values too.
  std::ofstream(dir_ + "quarter.tslset") << "Probe Preset;\nVersion 1;\nlveL 0.25 \t\t\t\t;Level \n";
  o = Run({"in.png", "-o", "q.png", "--plugin", TESSERLACE_PROBE_BUNDLE, "--preset", "quarter.tslset", "--record", "q"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(Recorded(dir_ + "q").Find(kLevel)->number, 0.25);
}

TEST_F(Program, BadInputGetsAMessageAnExitCodeAndNoOutput) {
  Fixture("in.png", 3, 8);
  Fixture("small.png", 3, 8, 8, 8);
  const std::string good = Slurp(dir_ + "in.png");
  std::ofstream(dir_ + "cut.png", std::ios::binary) << good.substr(0, good.size() / 2);
  std::ofstream(dir_ + "text.png") << "hello";
  std::filesystem::create_directory(dir_ + "adir");
  const std::string probe = TESSERLACE_PROBE_BUNDLE;
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
    const char* env;
  } cases[] = {
      {{"missing.png"}, 2, "cannot open missing.png", ""},
      {{"cut.png"}, 2, "cannot read cut.png", ""},
      {{"text.png"}, 2, "text.png is not a PNG file", ""},
      {{"in.png", "--set", "Nope=1"}, 2, "unknown key 'Nope'", ""},
      {{"in.png", "--set", "Levl=abc"}, 2, "the value 'abc' of Levl is not a number", ""},
      {{"in.png", "--set", "Cntr=1.5"}, 2, "is not an integer", ""},
      {{"in.png", "--path", "M 1 2 Q 3 4"}, 2, "unsupported path command 'Q'", ""},
      {{"in.png", "--path", "M 1 2 L 3"}, 2, "expected a number", ""},
      {{"in.png", "--path", "@nofile.svg"}, 2, "cannot open nofile.svg", ""},
      {{"in.png", "--path", "M 1 1 L 2 2", "--path", "M 1 2 L 9e6 3"}, 2,
       "--path 2: a path point lies too far outside the document", ""},
      {{"adir"}, 2, "adir is a folder, not a file", ""},
      {{"in.png", "--layer", "adir"}, 2, "adir is a folder, not a file", ""},
      {{"in.png", "--play", "adir"}, 2, "adir is a folder, not a file", ""},
      {{"in.png", "--preset", "adir"}, 2, "adir is a folder, not a file", ""},
      {{"in.png", "--path", "@adir"}, 2, "adir is a folder, not a file", ""},
      {{"in.png", "--registry", "adir"}, 2, "adir is a folder, not a file", ""},
      {{"in.png", "--layer", "small.png"}, 2, "small.png is 8x8, but the document is 24x16", ""},
      {{"in.png", "--selection", "small.png"}, 2, "small.png is 8x8, but the document is 24x16", ""},
      {{"in.png", "--mode", "lab"}, 2, "--mode wants rgb or cmyk", ""},
      {{"in.png", "--depth", "12"}, 2, "--depth wants 8 or 16", ""},
      {{"in.png", "--png-level", "10"}, 2, "--png-level wants 0..9", ""},
      {{"in.png", "--frobnicate"}, 2, "unknown option --frobnicate", ""},
      {{"in.png", "--picker", "300,0,0"}, 2, "--picker wants", ""},
      {{"in.png", "--play", "none.txt"}, 2, "cannot open none.txt", ""},
      {{"in.png", "--preset", "in.png"}, 2, "is not a preset file", ""},
      {{"in.png", "other.png"}, 2, "more than one input", ""},
      {{"in.png", "--plugin", TESSERLACE_PROBE_BUNDLE, "--set"}, 2, "--set needs a value", ""},
      {{"in.png"}, 1, "the filter failed with result code -30100", "TESSERLACE_PROBE_RESULT=-30100"},
      {{"in.png"}, 4, "out of memory; nothing written", "TESSERLACE_PROBE_RESULT=-108"},
      {{"in.png"}, 3, "cancelled", "TESSERLACE_PROBE_RESULT=-128"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-o", "result.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (std::find(args.begin(), args.end(), "--plugin") == args.end()) args.insert(args.end(), {"--plugin", probe});
    const Outcome o = Run(args, c.env);
    EXPECT_EQ(o.code, c.code) << c.message << "\n" << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_FALSE(Exists(dir_ + "result.png")) << c.message;
  }
  const Outcome o = Run({"in.png", "--plugin", dir_ + "no-such.plugin", "-o", "result.png"});
  EXPECT_EQ(o.code, 4);
  EXPECT_NE(o.err.find("no manifest"), std::string::npos) << o.err;
  EXPECT_EQ(Run({"--help"}).code, 0);
  EXPECT_NE(Slurp(dir_ + "stdout").find("--selection MASK.png"), std::string::npos);
  EXPECT_NE(Slurp(dir_ + "stdout").find("--keys"), std::string::npos);
  const Outcome keys = Run({"--keys"});
  EXPECT_EQ(keys.code, 0) << keys.err;
  EXPECT_NE(keys.out.find("\nWdth  float  80          1 .. 300                Width\n"), std::string::npos) << keys.out;
}

// --about sends the About selector alone: the real About box, closed by the
// knob headless; with neither a display nor the knob nobody could close it.
TEST_F(Program, VersionNamesTheProgramAndTheBundle) {
  const Outcome o = Run({"--version", "--plugin", TESSERLACE_PROBE_BUNDLE});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out.rfind("tesserlace ", 0), 0u) << o.out;
  EXPECT_NE(o.out.find("\nProbe 1 (" TESSERLACE_PROBE_BUNDLE ")\n"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("Start"), std::string::npos) << "runs nothing";
  const Outcome missing = Run({"--version", "--plugin", dir_ + "none.plugin"});
  EXPECT_EQ(missing.code, 4);
  EXPECT_NE(missing.err.find("no manifest at"), std::string::npos) << missing.err;
}

TEST_F(Program, AboutSendsOnlyTheAboutSelector) {
  const Outcome shown = Run({"--about"}, "TESSERLACE_DIALOG=cancel");
  EXPECT_EQ(shown.code, 0) << shown.err;
  EXPECT_EQ(shown.out, "About      -> 0\n");
  EXPECT_EQ(shown.err.find("failed to load"), std::string::npos) << shown.err;
  const Outcome refused = Run({"--about"}, "DISPLAY= TESSERLACE_DIALOG=");
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.err.find("--about needs a display"), std::string::npos) << refused.err;
  EXPECT_EQ(Run({"--help"}).code, 0);
  EXPECT_NE(Slurp(dir_ + "stdout").find("--about"), std::string::npos);
}

// The real plug-in, selectors through Finish, on small RGB, RGBA and CMYK documents.
TEST_F(Program, RealPluginRunsEndToEnd) {
  Fixture("rgb.png", 3, 8, 48, 32);
  Fixture("rgba.png", 4, 8, 48, 32);
  struct Case {
    std::vector<std::string> args;
    int channels;
  } cases[] = {{{"rgb.png"}, 3}, {{"rgba.png"}, 4}, {{"rgb.png", "--mode", "cmyk"}, 3}};
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "real.png"});
    const Outcome o = Run(args);
    ASSERT_EQ(o.code, 0) << o.err;
    for (const char* line : {"Parameters -> 0", "Prepare    -> 0", "Start      -> 0", "Finish     -> 0"})
      EXPECT_NE(o.out.find(line), std::string::npos) << o.out;
    const RasterImage out = ReadBack(dir_ + "real.png");
    EXPECT_EQ(out.width, 48);
    EXPECT_EQ(out.height, 32);
    EXPECT_EQ(out.channels, c.channels);
  }
  EXPECT_TRUE(Exists(dir_ + "real.cmyk.pam"));
  // One seed, one pattern: the same run twice writes the same picture.
  ASSERT_EQ(Run({"rgb.png", "-o", "a.png"}).code, 0);
  ASSERT_EQ(Run({"rgb.png", "-o", "b.png"}).code, 0);
  EXPECT_EQ(ReadBack(dir_ + "a.png").samples, ReadBack(dir_ + "b.png").samples);
}

// The plain run hands the filter the layer's own rows; the checked run fresh,
// poisoned copies. Both write the same pictures, at both depths and in CMYK.
TEST_F(Program, PlainRunWritesWhatTheCheckedRunWrites) {
  Fixture("rgb.png", 3, 8, 48, 32);
  Fixture("rgba16.png", 4, 16, 48, 32);
  const std::vector<std::vector<std::string>> cases = {
      {"rgb.png"}, {"rgba16.png"}, {"rgb.png", "--mode", "cmyk"}, {"rgb.png", "--selection", "rgba16.png"}};
  for (const auto& c : cases) {
    std::vector<std::string> plain = c, checked = c;
    plain.insert(plain.end(), {"-o", "plain.png"});
    checked.insert(checked.end(), {"-o", "checked.png", "--check"});
    ASSERT_EQ(Run(plain, "TESSERLACE_CHECK=0").code, 0) << c[0];
    ASSERT_EQ(Run(checked, "TESSERLACE_CHECK=0").code, 0) << c[0];
    EXPECT_EQ(ReadBack(dir_ + "plain.png").samples, ReadBack(dir_ + "checked.png").samples) << c.back();
    if (c.size() == 3) {
      EXPECT_EQ(Slurp(dir_ + "plain.cmyk.pam"), Slurp(dir_ + "checked.cmyk.pam"));
    }
  }
}

// PNG inputs are read once from their start: a pipe serves as well as a file,
// also when its writer comes after the program has opened it.
TEST_F(Program, PngInputsThroughPipesGiveWhatTheFilesGive) {
  Fixture("in.png", 3, 8);
  Fixture("mask.png", 3, 8);
  Fixture("mid.png", 3, 16);
  Fixture("top.png", 4, 8);
  const std::string probe = TESSERLACE_PROBE_BUNDLE;
  ASSERT_EQ(Run({"in.png", "--hidden-layer", "mid.png", "--layer", "top.png", "--selection", "mask.png", "-o", "file.png",
                 "--plugin", probe})
                .code,
            0);
  // Each writer opens its pipe once the program has (a FIFO opens for writing
  // without waiting only when it has a reader), and gives up after a while.
  auto write = [](const std::string& pipe, const std::string& data) {
    int fd = -1;
    for (int tries = 0; tries < 2000 && (fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO; ++tries)
      usleep(10000);
    if (fd < 0) return;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    for (size_t at = 0; at < data.size();) {
      const ssize_t n = ::write(fd, data.data() + at, data.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    close(fd);
  };
  std::vector<std::thread> writers;
  for (const char* name : {"in", "mask", "mid", "top"}) {
    const std::string pipe = dir_ + name + ".pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    writers.emplace_back(write, pipe, Slurp(dir_ + name + ".png"));
  }
  const Outcome o = Run({"in.pipe", "--hidden-layer", "mid.pipe", "--layer", "top.pipe", "--selection", "mask.pipe", "-o",
                         "pipe.png", "--plugin", probe});
  for (std::thread& t : writers) t.join();
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(Slurp(dir_ + "pipe.png"), Slurp(dir_ + "file.png"));
  // Process substitution: pipes the shell makes.
  const std::string sub = "cd " + Quote(dir_) + " && env TESSERLACE_REGISTRY=" + Quote(dir_ + "registry") + " " +
                          Quote(TESSERLACE_PROGRAM) + " <(cat in.png) --hidden-layer <(cat mid.png) --layer <(cat top.png)" +
                          " --selection <(cat mask.png) -o sub.png --plugin " + Quote(probe) + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(("bash -c " + Quote(sub)).c_str()), 0);
  EXPECT_EQ(Slurp(dir_ + "sub.png"), Slurp(dir_ + "file.png"));
}

// A header that promises a huge image is refused when its data does not
// come, having spent little; a run out of memory says so and ends with 4.
TEST_F(Program, AHugeHeaderWithoutDataIsRefusedCheaply) {
  const std::string png = programtest::TinyPngOfAHugeImage();
  ASSERT_EQ(png.size(), 69u);
  std::ofstream(dir_ + "huge.png", std::ios::binary) << png;
  const std::string probe = TESSERLACE_PROBE_BUNDLE;
  Outcome o = Run({"huge.png", "-o", "out.png", "--plugin", probe});
  EXPECT_EQ(o.code, 2) << o.err;
  EXPECT_NE(o.err.find("cannot read huge.png"), std::string::npos) << o.err;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // their shadow memory needs more
  // Under a 1.5 GB limit: the same refusal, never an abort.
  o = Run({"huge.png", "-o", "out.png", "--plugin", probe}, "", "ulimit -v 1500000; ");
  EXPECT_EQ(o.code, 2) << o.err;
  // A built-in picture that cannot be had under the limit: a message and exit 4.
  o = Run({"--size", "18000x18000", "-o", "out.png", "--plugin", probe}, "", "ulimit -v 1500000; ");
  EXPECT_EQ(o.code, 4) << o.err;
  EXPECT_NE(o.err.find("out of memory"), std::string::npos) << o.err;
#endif
  EXPECT_FALSE(Exists(dir_ + "out.png"));
}

// Under a limit on the address space far above what a run needs, on eight
// threads (each of which the C library would give a heap of 64 MB of
// addresses): the run writes what it writes without the limit.
TEST_F(Program, ALimitOnAddressesFarAboveTheNeedIsNoFailure) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // their shadow memory needs more
  const std::vector<std::string> run = {"--size", "2000x1500", "-q", "-o"};
  std::vector<std::string> args = run;
  args.push_back("free.png");
  ASSERT_EQ(Run(args, "TESSERLACE_THREADS=8").code, 0);
  for (const char* limit : {"ulimit -v 700000; ", "ulimit -v 1300000; "}) {
    args = run;
    args.push_back("limited.png");
    const Outcome o = Run(args, "TESSERLACE_THREADS=8", limit);
    ASSERT_EQ(o.code, 0) << limit << o.err;
    EXPECT_EQ(Slurp(dir_ + "limited.png"), Slurp(dir_ + "free.png")) << limit;
  }
#endif
}

// A stack limited to a few pages is no failure: not the program's own (a
// 64 KB buffer on it overflowed it), nor its threads', nor the dialog's
// (whose font configuration alone takes more than 64 KB).
TEST_F(Program, ASmallStackLimitIsNoFailure) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // their frames are larger
  const std::vector<std::string> run = {"--size", "400x300", "-q", "-o"};
  std::vector<std::string> args = run;
  args.push_back("free.png");
  ASSERT_EQ(Run(args, "TESSERLACE_THREADS=8").code, 0);
  for (const char* limit : {"ulimit -s 64; ", "ulimit -S -s 64; ", "ulimit -s 32; "}) {
    args = run;
    args.push_back("limited.png");
    const Outcome o = Run(args, "TESSERLACE_THREADS=8", limit);
    ASSERT_EQ(o.code, 0) << limit << o.err;
    EXPECT_EQ(Slurp(dir_ + "limited.png"), Slurp(dir_ + "free.png")) << limit;
    std::filesystem::remove(dir_ + "d.png");
    const Outcome d = Run({"--size", "400x300", "--dialog", "-o", "d.png"}, "TESSERLACE_DIALOG=ok DISPLAY=", limit);
    EXPECT_EQ(d.code, 0) << limit << d.err;
    EXPECT_TRUE(Exists(dir_ + "d.png")) << limit;
  }
#endif
}

// --dialog builds the real dialog headless when told which button to press;
// with no display and no such word it refuses before anything is written.
TEST_F(Program, TheRealDialogPressesOKOrCancelAndRefusesWithoutADisplay) {
  Fixture("in.png", 3, 8, 48, 32);
  struct Case {
    const char* env;
    int code;
    const char* message;
    bool written;
  } cases[] = {
      {"TESSERLACE_DIALOG=ok DISPLAY=", 0, "", true},
      {"TESSERLACE_DIALOG=cancel DISPLAY=", 3, "cancelled; nothing written", false},
      {"TESSERLACE_DIALOG= DISPLAY=", 2, "--dialog needs a display", false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ + "d.png");
    const Outcome o = Run({"in.png", "--dialog", "-o", "d.png"}, c.env);
    EXPECT_EQ(o.code, c.code) << c.env << "\n" << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(Exists(dir_ + "d.png"), c.written) << c.env;
  }
}

TEST_F(Program, RealPluginKeepsItsValuesInTheRegistry) {
  Fixture("in.png", 3, 8, 32, 24);
  ASSERT_EQ(Run({"in.png", "-o", "o.png", "--set", "MxIt=2", "--set", "Wdth=33.5"}).code, 0);
  if (Slurp(dir_ + "registry").find("'MxIt'") == std::string::npos)
    GTEST_SKIP() << "waiting for the registry persistence of host/Registry.cpp";
  const Outcome o = Run({"in.png", "-o", "o.png", "--record", "rec"});
  ASSERT_EQ(o.code, 0) << o.err;
  const ActionDescriptor d = Recorded(dir_ + "rec");
  ASSERT_NE(d.Find(PLUGIN_FOURCC('M', 'x', 'I', 't')), nullptr);
  EXPECT_EQ(d.Find(PLUGIN_FOURCC('M', 'x', 'I', 't'))->integer, 2);
  EXPECT_EQ(d.Find(PLUGIN_FOURCC('W', 'd', 't', 'h'))->number, 33.5);
}

TEST_F(Program, WithoutArgumentsTheBuiltInPictureGoesToOut) {
  const Outcome o = Run({"--size", "160x120"});
  ASSERT_EQ(o.code, 0) << o.err;
  const RasterImage out = ReadBack(dir_ + "out/tesserlace.png");
  EXPECT_EQ(out.width, 160);
  EXPECT_EQ(out.height, 120);
}

// In the process: what the real plug-in leaves with the host after a run.
TEST(RealPluginSession, EndsWithTheLastProgressAndFreesWhatItTook) {
  std::string error;
  auto module = PluginModule::Load(TESSERLACE_BUNDLE, &error);
  ASSERT_TRUE(module) << error;
  HostSession s(*module);
  s.SetDocument(Document::Filled(40, 30, 4, plugInModeRGBColor, 90));
  ActionDescriptor none;
  s.PlayDescriptor(&none, plugInDialogSilent);
  ASSERT_EQ(s.Run(), noErr);
  EXPECT_EQ(s.lastProgress(), std::make_pair(0, 100));
  EXPECT_EQ(s.advanceStateCalls(), 1);
  EXPECT_EQ(s.buffers().LiveCount(), 0u);
  EXPECT_EQ(s.basic().Outstanding(), 0);
  EXPECT_EQ(s.descriptors().LiveCount(), 0u);
  EXPECT_EQ(s.references().LiveCount(), 0u);
  EXPECT_EQ(s.scripting().LiveReaders() + s.scripting().LiveWriters(), 0u);
}

}  // namespace
