// The program as a shell and a system start it: closed standard streams, a
// reader that goes away, limits, other writers of its files, kills at chosen
// system calls.
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hostapp/RegistrySuite.h"
#include "hostapp/tests/ProgramFixture.h"

namespace {

using namespace hostapp;
using programtest::Exists;
using programtest::Program;
using programtest::Quote;
using programtest::Slurp;

namespace fs = std::filesystem;

class Shell : public Program {
 protected:
  // `script` run by bash in the test's folder, where $T is the program and
  // $PROBE the probe filter's bundle; the registry is the folder's. Its exit
  // code, or 128 + the signal that ended it.
  int Bash(const std::string& script) {
    const std::string cmd = "cd " + Quote(dir_) + " || exit 99\nexport T=" + Quote(TESSERLACE_PROGRAM) +
                            " PROBE=" + Quote(TESSERLACE_PROBE_BUNDLE) + " TESSERLACE_REGISTRY=" +
                            Quote(dir_ + "registry") + " XDG_CONFIG_HOME=" + Quote(dir_ + "config") + "\n" + script;
    const int status = std::system(("bash -c " + Quote(cmd)).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // The hidden temporaries of file writers in the test's folder.
  size_t Temporaries() const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir_)) n += e.path().filename().string().rfind(".tsl-tmp-", 0) == 0;
    return n;
  }
};

// A layer of a megabyte or more lives in a memory file: with a standard
// stream closed, that file must not take its number.
TEST_F(Shell, ClosedStandardStreamsChangeNothingInTheImage) {
  Fixture("in.png", 3, 8, 800, 600);
  const std::string run = "$T -q ";  // the real filter reads the layer after its first progress
  ASSERT_EQ(Bash(run + "--size 800x600 -o ref.png 2>/dev/null && " + run + "in.png -o ref-in.png >/dev/null 2>&1"), 0);
  struct Case {
    const char* name;
    std::string command;
  } cases[] = {
      {"built-in, 2>&-", run + "--size 800x600 -o out.png 2>&-"},
      {"built-in, >&- 2>&-", run + "--size 800x600 -o out.png >&- 2>&-"},
      {"built-in, <&- >&- 2>&-", run + "--size 800x600 -o out.png <&- >&- 2>&-"},
      {"input, >&- 2>&-", run + "in.png -o out-in.png >&- 2>&-"},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ + "out.png"), fs::remove(dir_ + "out-in.png");
    EXPECT_EQ(Bash(c.command), 0) << c.name;
    const bool input = c.command.find("in.png") != std::string::npos;
    EXPECT_TRUE(Slurp(dir_ + (input ? "out-in.png" : "out.png")) == Slurp(dir_ + (input ? "ref-in.png" : "ref.png"))) << c.name;
  }
}

// A reader of the progress that goes away: the progress stops, the run goes
// on to its outputs.
TEST_F(Shell, AClosedPipeOnStandardErrorEndsOnlyTheProgress) {
  const char* commands[] = {
      "$T -q --size 160x120 -o out.png 2>&1 | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}",
      // A pipe whose reader is gone before the program starts.
      "mkfifo gone && exec 4<>gone 5>gone 4<&- && rm gone && $T --size 160x120 -o out.png >&5 2>&5",
  };
  for (const char* command : commands) {
    fs::remove(dir_ + "out.png");
    EXPECT_EQ(Bash(command), 0) << command;
    EXPECT_TRUE(Exists(dir_ + "out.png")) << command;
    EXPECT_TRUE(Exists(dir_ + "registry")) << command;
  }
}

// A file-size limit: the output that does not fit is reported, and nothing of
// the run is left, not even the folders it made.
TEST_F(Shell, AFileSizeLimitIsReportedWithTheFileItStopped) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {{"-o out.png", "cannot write out.png: File too large"},
               {"--mode cmyk -o out.png", "cannot write out.cmyk.pam: File too large"},
               {"-o new/deeper/out.png", "cannot write new/deeper/out.png: File too large"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Bash(std::string("ulimit -f 100; $T -q --size 320x240 ") + c.args + " 2>err"), 4) << c.args;
    EXPECT_NE(Slurp(dir_ + "err").find(c.message), std::string::npos) << Slurp(dir_ + "err");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"err"}) << c.args;
  }
}

// The width in a PNG's header or a PAM's, or 0 when there is no such file.
int WidthOf(const std::string& path) {
  const std::string bytes = Slurp(path);
  if (bytes.size() > 24 && bytes.compare(1, 3, "PNG") == 0)
    return static_cast<unsigned char>(bytes[18]) << 8 | static_cast<unsigned char>(bytes[19]);
  const size_t at = bytes.find("WIDTH ");
  return at == std::string::npos ? 0 : std::atoi(bytes.c_str() + at + 6);
}

// Killed at the first and the second rename of a CMYK run that replaces
// another's files (PAM, then PNG): a PNG never stands beside a PAM of another
// run, and the next run removes the temporary the killed one left.
TEST_F(Shell, AKillWhileACmykRunReplacesItsFiles) {
  if (Bash("strace -o /dev/null true 2>/dev/null") != 0) GTEST_SKIP() << "strace cannot trace here";
  for (const int rename : {1, 2}) {
    // Runs told apart by their widths: 64 before and after, 72 the one killed.
    ASSERT_EQ(Bash("$T -q --plugin \"$PROBE\" --size 64x48 --mode cmyk -o out.png 2>/dev/null"), 0);
    const int killed = Bash("{ strace -f -o /dev/null -e trace=renameat -e inject=renameat:signal=KILL:when=" +
                            std::to_string(rename) + " $T -q --plugin \"$PROBE\" --size 72x48 --mode cmyk -o out.png; } 2>/dev/null");
    EXPECT_EQ(killed, 128 + SIGKILL) << rename;
    EXPECT_EQ(Temporaries(), 1u) << "rename " << rename << ": killed with its file under a hidden name";
    const int png = WidthOf(dir_ + "out.png"), pam = WidthOf(dir_ + "out.cmyk.pam");
    EXPECT_TRUE(png == 0 || png == pam) << "rename " << rename << ": a PNG of width " << png << " beside a PAM of " << pam;
    ASSERT_EQ(Bash("$T -q --plugin \"$PROBE\" --size 64x48 --mode cmyk -o out.png 2>/dev/null"), 0);
    EXPECT_EQ(WidthOf(dir_ + "out.png"), 64);
    EXPECT_EQ(WidthOf(dir_ + "out.cmyk.pam"), 64);
    EXPECT_EQ(Temporaries(), 0u) << "rename " << rename;
  }
}

// Two outputs that name one file, however spelled, are refused before the
// run: one would silently replace the other.
TEST_F(Shell, TwoOutputsNamingOneFileAreRefused) {
  ASSERT_EQ(Bash("mkdir sub && echo old > kept.png && ln kept.png hard.png && ln -s x.png link"), 0);
  struct Case {
    const char* args;
    const char* first;
    const char* second;
  } cases[] = {
      {"-o x.png --record x.png", "-o x.png", "--record x.png"},
      {"--mode cmyk -o x.png --record x.cmyk.pam", "the CMYK file of -o x.cmyk.pam", "--record x.cmyk.pam"},
      {"--mode cmyk -o x.png --registry x.cmyk.pam", "the CMYK file of -o x.cmyk.pam", "--registry x.cmyk.pam"},
      {"-o sub/../x.png --registry ./x.png", "-o sub/../x.png", "--registry ./x.png"},
      {"-o x.png --registry link", "-o x.png", "--registry link"},
      {"-o kept.png --record hard.png", "-o kept.png", "--record hard.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bash(std::string("$T --plugin \"$PROBE\" --size 8x8 ") + c.args + " >out 2>err"), 2) << c.args;
    const std::string err = Slurp(dir_ + "err");
    EXPECT_NE(err.find(std::string(c.first) + " and " + c.second + " name the same file"), std::string::npos) << err;
    EXPECT_EQ(Slurp(dir_ + "out").find("Start"), std::string::npos) << c.args;
    EXPECT_FALSE(Exists(dir_ + "x.png") || Exists(dir_ + "x.cmyk.pam")) << c.args;
  }
  EXPECT_EQ(Slurp(dir_ + "kept.png"), "old\n");
}

// Only the default registry's own folder is made: a registry named in a
// folder that does not exist, or reached through a link into one, is
// refused, and nothing is made through the link.
TEST_F(Shell, ARegistryInAMissingFolderIsRefused) {
  ASSERT_EQ(Bash("ln -s nowhere/dir/reg dangling && mkdir -p linked/tesserlace && "
                 "ln -s ../../nowhere/reg linked/tesserlace/registry"),
            0);
  const std::string run = "$T -q --plugin \"$PROBE\" --size 8x8 -o out.png ";
  struct Case {
    std::string command;
    int code;
    const char* message;
  } cases[] = {
      {run + "--registry dangling", 2, "the registry dangling (nowhere/dir/reg) is in a folder nowhere/dir that does not exist"},
      {run + "--registry missing/reg", 2, "the registry missing/reg is in a folder missing that does not exist"},
      {"unset TESSERLACE_REGISTRY; XDG_CONFIG_HOME=$PWD/linked " + run, 2, "linked/tesserlace/registry (" },
      {"unset TESSERLACE_REGISTRY; XDG_CONFIG_HOME=$PWD/fresh " + run, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bash(c.command + " 2>err"), c.code) << c.command;
    EXPECT_NE(Slurp(dir_ + "err").find(c.message), std::string::npos) << Slurp(dir_ + "err");
    EXPECT_EQ(Exists(dir_ + "out.png"), c.code == 0) << c.command;
  }
  EXPECT_FALSE(Exists(dir_ + "nowhere"));
  EXPECT_FALSE(Exists(dir_ + "missing"));
  EXPECT_TRUE(Exists(dir_ + "fresh/tesserlace/registry")) << "the default registry's folder is made";
}

// Out of memory inside the filter is told as out of memory anywhere is.
TEST_F(Shell, OutOfMemoryInTheFilterIsExit4) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "their shadow memory needs more than the limit";
#endif
  ASSERT_EQ(Bash("ulimit -v 400000; $T -q --size 4000x3000 -o out.png 2>err"), 4);
  EXPECT_NE(Slurp(dir_ + "err").find("tesserlace: out of memory; nothing written"), std::string::npos) << Slurp(dir_ + "err");
  EXPECT_FALSE(Exists(dir_ + "out.png"));
  EXPECT_FALSE(Exists(dir_ + "registry"));
}

// The registry is read at the start of a run and written at its end; what
// another program wrote meanwhile must survive that write.
TEST_F(Shell, OtherWritersOfTheRegistryKeepTheirEntries) {
  std::ofstream(dir_ + "registry") << "[from-before]\n'Wdth' float 1\n";
  // A run paused at its outputs, long after it read the registry; another
  // filter's run writes its entry meanwhile.
  ASSERT_EQ(Bash("TESSERLACE_TEST_PAUSE_BEFORE_LINK=paused $T -q --plugin \"$PROBE\" --size 64x48 -o a.png 2>/dev/null & "
                 "until [ -e paused ] || ! kill -0 $! 2>/dev/null; do sleep 0.01; done; "
                 "TESSERLACE_PROBE_KEY=written-meanwhile $T -q --plugin \"$PROBE\" --size 64x48 -o b.png 2>/dev/null && "
                 "rm paused && wait $!"),
            0);
  std::string text = Slurp(dir_ + "registry");
  for (const char* entry : {"[from-before]\n", "[written-meanwhile]\n", "[tesserlace-probe]\n"})
    EXPECT_NE(text.find(entry), std::string::npos) << entry << "\n" << text;

  // Twenty runs at once, each its own filter's entry: their commits take turns.
  ASSERT_EQ(Bash("for i in $(seq 20); do TESSERLACE_PROBE_KEY=filter-$i $T -q --plugin \"$PROBE\" --size 64x48 "
                 "-o o$i.png 2>/dev/null & done; wait"),
            0);
  text = Slurp(dir_ + "registry");
  std::map<std::string, ActionDescriptor> entries;
  std::string error;
  ASSERT_TRUE(RegistrySuite::Parse(text, &entries, &error)) << error << "\n" << text;
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(entries.count("filter-" + std::to_string(i)), 1u) << i << "\n" << text;
  EXPECT_EQ(entries.size(), 23u) << text;
  EXPECT_EQ(Temporaries(), 0u);
}

}  // namespace
