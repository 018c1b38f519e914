// The host program's dialog on the X server, as a user runs `tesserlace
// --dialog` and types into it: Width typed and Return twice writes the
// result, Escape twice cancels it, one click on OK takes the typed Width,
// and the window carries its name and class. The results are compared with
// runs given the same Width by --set. Skipped without a display.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dialog/DialogGlobals.h"
#include "dialog/MySliderGVP.h"
#include "dialog/MyTextFieldGVP.h"
#include "dialog/dialogmainGVP.h"
#include "host/Globals.h"
#include "hostapp/tests/ProgramFixture.h"
#include "platform/mac/Bundle.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/tests/FakeXInput.h"

extern char** environ;

namespace {

using programtest::Exists;
using programtest::Quote;
using programtest::Slurp;

// Where the Width field and OK sit in the dialog's window (content
// coordinates, y down), from the same layout the program loads, laid out as
// the dialog lays it out when it opens.
struct DialogPlaces {
  int widthX = 0, widthY = 0, okX = 0, okY = 0;
};

bool FindPlaces(DialogPlaces* out) {
  ui::UseHeadlessBackend();
  ResetBundleLookup(TESSERLACE_BUNDLE);
  pluginBundle = nullptr;
  bool found = false;
  {
    auto c = std::make_unique<dialogmainGVP>();
    if (c->dialogMainWindow() && c->slider("iWidth")) {
      c->LayoutUnderPreviewControls();
      const double h = c->dialogMainWindow()->contentSize().height;
      auto place = [h](const ui::View* v, int* x, int* y) {
        const ui::Point p = v->convertPointToView(ui::Point{v->bounds().midX(), v->bounds().midY()}, nullptr);
        *x = static_cast<int>(p.x);
        *y = static_cast<int>(h - p.y);
      };
      place(c->slider("iWidth")->iText(), &out->widthX, &out->widthY);
      place(dynamic_cast<ui::View*>(c->outlet("iOKBtn")), &out->okX, &out->okY);
      found = true;
    }
  }
  ResetBundleLookup(nullptr);
  pluginBundle = nullptr;
  widgetBundle = nullptr;
  return found;
}

class ProgramDialogX11 : public programtest::Program {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    if (!input_.usable()) GTEST_SKIP() << "the X server has no XTEST";
    programtest::Program::SetUp();
    ASSERT_TRUE(FindPlaces(&places_));
  }

  // Starts the program in the test's folder with a registry of its own.
  pid_t Start(const std::string& output, const std::vector<std::string>& args) {
    std::string cmd = "cd " + Quote(dir_) + " && exec " + Quote(TESSERLACE_PROGRAM) + " --size 200x150 -q -o " +
                      Quote(output) + " --registry " + Quote(output + ".registry");
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " > " + Quote(output + ".out") + " 2>&1";
    const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    return pid;
  }
  // The exit code, or -1 when it has not ended in time (then it is killed).
  static int Wait(pid_t pid, double seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  // The program's dialog window once it is on the screen; 0 when it never comes.
  unsigned long DialogWindow(pid_t pid) {
    for (int i = 0; i < 1500; ++i) {
      // Up once it has the keyboard (a window manager has placed it by then).
      const std::vector<unsigned long> found = input_.windowsNamed("Tesserlace");
      if (!found.empty() && input_.hasFocus(found.front())) return found.front();
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
  }
  void ClickAt(unsigned long xid, int x, int y) {
    int rootX = 0, rootY = 0, w = 0, h = 0;
    ASSERT_TRUE(input_.geometry(xid, &rootX, &rootY, &w, &h));
    input_.click(rootX + x, rootY + y);
  }
  // Runs the dialog with `gestures` (given its window); the exit code.
  int RunDialog(const std::string& output, const std::function<void(unsigned long)>& gestures,
                FakeXInput::WindowProperties* seen = nullptr) {
    const pid_t pid = Start(output, {"--dialog"});
    EXPECT_GT(pid, 0);
    if (pid <= 0) return -1;
    const unsigned long xid = DialogWindow(pid);
    EXPECT_NE(xid, 0u) << Slurp(output + ".out");
    if (xid) {
      if (seen) *seen = input_.properties(xid);
      gestures(xid);
    }
    const int code = Wait(pid);
    EXPECT_NE(code, -1) << "the dialog did not end: " << Slurp(output + ".out");
    return code;
  }
  void TypeWidth(unsigned long xid, const std::string& text) {
    ClickAt(xid, places_.widthX, places_.widthY);
    input_.type(text);
  }

  FakeXInput input_;
  DialogPlaces places_;
};

TEST_F(ProgramDialogX11, ReturnTwiceWritesTheTypedWidthEscapeTwiceCancelsOneClickOnOKTakesIt) {
  const std::string reference = dir_ + "reference.png";
  ASSERT_EQ(Wait(Start(reference, {"--set", "Wdth=40"})), 0) << Slurp(reference + ".out");
  const std::string untouched = dir_ + "untouched.png";
  ASSERT_EQ(Wait(Start(untouched, {})), 0);
  ASSERT_TRUE(Slurp(reference) != Slurp(untouched));  // the Width shows in the picture

  // Return applies the field, the second Return is OK.
  const std::string returned = dir_ + "returned.png";
  FakeXInput::WindowProperties props;
  EXPECT_EQ(RunDialog(returned, [&](unsigned long xid) {
    TypeWidth(xid, "40");
    input_.tap(XK_Return);
    input_.tap(XK_Return);
  }, &props), 0) << Slurp(returned + ".out");
  EXPECT_TRUE(Exists(returned) && Slurp(returned) == Slurp(reference)) << "not the picture --set Wdth=40 gives";

  // Escape puts the shown value back, the second Escape is Cancel.
  const std::string escaped = dir_ + "escaped.png";
  EXPECT_EQ(RunDialog(escaped, [&](unsigned long xid) {
    TypeWidth(xid, "40");
    input_.tap(XK_Escape);
    input_.tap(XK_Escape);
  }), 3) << Slurp(escaped + ".out");
  EXPECT_FALSE(Exists(escaped));  // cancelled: nothing written

  // One click on OK with the number still typed in the field.
  const std::string clicked = dir_ + "clicked.png";
  EXPECT_EQ(RunDialog(clicked, [&](unsigned long xid) {
    TypeWidth(xid, "40");
    ClickAt(xid, places_.okX, places_.okY);
  }), 0) << Slurp(clicked + ".out");
  EXPECT_TRUE(Exists(clicked) && Slurp(clicked) == Slurp(reference)) << "not the picture --set Wdth=40 gives";

  // What a window manager reads of the program's window.
  EXPECT_TRUE(props.ok);
  EXPECT_EQ(props.name, "Tesserlace");
  EXPECT_EQ(props.netName, "Tesserlace");
  EXPECT_EQ(props.resName, "tesserlace");
  EXPECT_EQ(props.resClass, "Tesserlace");
  EXPECT_EQ(props.transientFor, 0u);
}

}  // namespace
