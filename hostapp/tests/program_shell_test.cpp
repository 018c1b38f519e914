// The program as a shell and a system start it: closed standard streams, a
// reader that goes away, limits, other writers of its files, kills at chosen
// system calls.
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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
    const std::string cmd = "cd " + Quote(dir_) + " && export T=" + Quote(TESSERLACE_PROGRAM) +
                            " PROBE=" + Quote(TESSERLACE_PROBE_BUNDLE) + " TESSERLACE_REGISTRY=" +
                            Quote(dir_ + "registry") + " XDG_CONFIG_HOME=" + Quote(dir_ + "config") + " && " + script;
    const int status = std::system(("bash -c " + Quote(cmd)).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

}  // namespace
