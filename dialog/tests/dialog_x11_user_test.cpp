// The dialog as a user meets it on an X server: keys typed through the
// server's own keyboard map (modifiers, locks, the keypad, another layout,
// shortcuts), preset names, the windows' names and class for a window
// manager, Escape on the About box, resizing, panning, and the pickers'
// number fields. Every gesture is real input sent through XTEST.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "dialog/AboutControllerGVP.h"
#include "dialog/MyBlickGVP.h"
#include "dialog/NumberText.h"
#include "dialog/RangeEditControllerGVP.h"
#include "dialog/SavePresetControlGVP.h"
#include "dialog/tests/X11DialogSession.h"
#include "host/ImageGlobals.h"
#include "hostapp/ActionDescriptor.h"
#include "hostapp/FilterSettings.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TabView.h"

using namespace dialogtest;
namespace fs = std::filesystem;

namespace {

MyTextFieldGVP* WidthField() { return DialogController()->slider("iWidth")->iText(); }

bool Editing(const ui::TextField* f) { return f && f->isEditing(); }

// The field stops being edited without taking what was typed, and shows its
// value again: the next row starts from the same place.
void LeaveField(MySliderGVP* s) {
  ui::Window* w = s->window();
  w->endEditingFor(s->iText());
  s->SetValue(s->Value());
}


// Every visible view of the window, and every two of them (neither inside
// the other) whose frames share more than a line of pixels.
void CollectVisible(ui::View* v, std::vector<ui::View*>* out) {
  if (v->isHidden()) return;
  out->push_back(v);
  for (auto& child : v->subviews()) CollectVisible(child.get(), out);
}

std::vector<std::string> Overlaps(ui::Window* w) {
  std::vector<ui::View*> views;
  CollectVisible(w->contentView(), &views);
  std::vector<std::string> found;
  for (size_t i = 0; i < views.size(); ++i)
    for (size_t j = i + 1; j < views.size(); ++j) {
      ui::View *a = views[i], *b = views[j];
      if (a->isDescendantOf(b) || b->isDescendantOf(a)) continue;
      const ui::Rect ra = a->convertRectToView(a->bounds(), nullptr), rb = b->convertRectToView(b->bounds(), nullptr);
      const double dx = std::min(ra.maxX(), rb.maxX()) - std::max(ra.minX(), rb.minX());
      const double dy = std::min(ra.maxY(), rb.maxY()) - std::max(ra.minY(), rb.minY());
      if (dx <= 0 || dy <= 0) continue;
      char text[200];
      std::snprintf(text, sizeof text, "%s at %.0f,%.0f %.0fx%.0f and %s at %.0f,%.0f %.0fx%.0f", typeid(*a).name(),
                    ra.minX(), ra.minY(), ra.width(), ra.height(), typeid(*b).name(), rb.minX(), rb.minY(), rb.width(),
                    rb.height());
      found.push_back(text);
    }
  return found;
}

// The pixels of a rectangle of the window (content coordinates, y up) in a
// picture of the window (rows down).
std::vector<uint32_t> Region(const std::vector<uint32_t>& picture, int pictureWidth, int pictureHeight, ui::Rect r) {
  std::vector<uint32_t> out;
  const int x0 = std::max(0, static_cast<int>(r.minX())), x1 = std::min(pictureWidth, static_cast<int>(r.maxX()));
  const int y0 = std::max(0, pictureHeight - static_cast<int>(r.maxY()));
  const int y1 = std::min(pictureHeight, pictureHeight - static_cast<int>(r.minY()));
  for (int y = y0; y < y1; ++y)
    out.insert(out.end(), picture.begin() + static_cast<ptrdiff_t>(y) * pictureWidth + x0,
               picture.begin() + static_cast<ptrdiff_t>(y) * pictureWidth + x1);
  return out;
}

ui::Rect InWindow(const ui::View* v) { return v->convertRectToView(v->bounds(), nullptr); }

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(X11DialogTest, KeysTypeWhatTheKeyboardMapsAndShortcutsNeverType) {
  OpenDocument(1200, 900);  // larger than the preview, so that Fit zooms out
  struct Row {
    const char* what;
    std::function<void(FakeXInput&)> keys;
    const char* text;  // the field's text afterwards
  };
  const Row rows[] = {
      {"Shift gives capitals", [](FakeXInput& in) { in.type("1E2"); }, "1E2"},
      {"Shift alone types nothing", [](FakeXInput& in) { in.tap(XK_Shift_L); in.type("5"); }, "5"},
      {"Control alone types nothing", [](FakeXInput& in) { in.tap(XK_Control_L); in.type("6"); }, "6"},
      {"Alt alone types nothing", [](FakeXInput& in) { in.tap(XK_Alt_L); in.type("7"); }, "7"},
      {"Caps Lock gives capitals",
       [](FakeXInput& in) { in.tap(XK_Caps_Lock); in.type("e"); in.tap(XK_Caps_Lock); in.type("e"); }, "Ee"},
      {"the keypad's digits and point with Num Lock",
       [](FakeXInput& in) {
         if (!in.numLockOn()) in.tap(XK_Num_Lock);
         in.tap(XK_KP_End);
         in.tap(XK_KP_Delete);
         in.tap(XK_KP_Begin);
         in.tap(XK_Num_Lock);
       },
       "1.5"},
      // A key of another layout (the keyboard map changed as a layout switch does).
      {"a German layout's letter",
       [](FakeXInput& in) {
         in.mapSpareKey(XK_odiaeresis, XK_Odiaeresis);
         in.tapSpare(false);
         in.tapSpare(true);
       },
       "\xC3\xB6\xC3\x96"},
      {"a Russian layout's letter",
       [](FakeXInput& in) {
         in.mapSpareKey(XK_Cyrillic_de, XK_Cyrillic_DE);
         in.tapSpare(false);
         in.tapSpare(true);
       },
       "\xD0\xB4\xD0\x94"},
  };
  WaitForDialog();
  for (const Row& row : rows) {
    steps_.then([this] { ClickView(input_, WidthField()); });
    steps_.waitFor("the Width field edited", [] { return Editing(WidthField()); });
    steps_.then([this, &row] { row.keys(input_); });
    steps_.waitFor(std::string(row.what) + ": \"" + row.text + "\"", [&row] { return EditedText(*WidthField()) == row.text; }, 5,
                   [] { return "\"" + EditedText(*WidthField()) + "\""; });
    steps_.then([] { LeaveField(C()->slider("iWidth")); });
  }
  // Shortcuts while the field is edited zoom and type nothing: each in turn,
  // with the scale it must move to (ScaleF is picture pixels a screen pixel).
  struct Shortcut {
    const char* what;
    unsigned long key;  // a keysym
    int direction;  // +1 the scale grows (zoom out), -1 it shrinks, 0 it becomes 1
  };
  const Shortcut shortcuts[] = {
      {"Ctrl-0 fits the picture", XK_0, +1},
      {"Ctrl-= zooms in", XK_equal, -1},
      {"Ctrl-minus zooms out", XK_minus, +1},
      {"Ctrl-1 shows it at 100%", XK_1, 0},
      {"Ctrl-0 fits it again", XK_0, +1},
  };
  float scaleBefore = 0, firstScale = 0;
  std::string labelBefore;
  std::vector<std::string> afterShortcut;
  steps_.then([this] { ClickView(input_, WidthField()); });
  steps_.waitFor("the Width field edited", [] { return Editing(WidthField()); });
  steps_.then([&] {
    firstScale = ScaleF;
    labelBefore = C()->iScaleLabel()->stringValue();
    input_.type("4");
  });
  for (const Shortcut& sc : shortcuts) {
    steps_.then([&] {
      scaleBefore = ScaleF;
      input_.key(XK_Control_L, true);
      input_.tap(sc.key);
      input_.key(XK_Control_L, false);
      input_.flush();
    });
    steps_.waitFor(sc.what, [&] {
      return sc.direction > 0 ? ScaleF > scaleBefore : sc.direction < 0 ? ScaleF < scaleBefore : ScaleF == 1;
    });
    steps_.then([&] { afterShortcut.push_back(EditedText(*WidthField())); });
  }
  steps_.then([] { LeaveField(C()->slider("iWidth")); });
  // A preset name with capitals and a space, saved with Return.
  const fs::path saved = folder_.presets() / "User" / "My Frost.tslset";
  steps_.then([this] { ClickView(input_, Outlet("iSaveUserBtn")); });
  steps_.waitFor("the name window", [] {
    return savePresetControl && XidOf(savePresetControl->window()) && Editing(savePresetControl->iFileName());
  });
  steps_.then([this] {
    input_.type("My Frost");
    input_.tap(XK_Return);
  });
  steps_.waitFor("the preset saved", [&] { return fs::exists(saved) && !savePresetControl->window()->isVisible(); });
  std::vector<std::string> entries;
  float widthAtEnd = 0;
  steps_.then([&] {
    for (int i = 0; i < PresetsListUserCount; ++i) entries.push_back(PresetsListUser[i]);
    widthAtEnd = Params()->Width;
    ClickView(input_, Outlet("iCancelBtn"));
  });
  EXPECT_EQ(RunDialog(), userCanceledErr);
  EXPECT_EQ(afterShortcut, std::vector<std::string>(std::size(shortcuts), "4"));
  EXPECT_NE(labelBefore, "");
  EXPECT_GT(ScaleF, firstScale);  // fitted at the end: fewer pixels on the screen than in the picture
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_NE(std::find(entries.begin(), entries.end(), "My Frost"), entries.end());
  EXPECT_EQ(widthAtEnd, 80);  // nothing typed was applied
}

// Width as a user edits a desktop's number field: Home, a selection made
// with Shift and typed over, the clipboard both ways with xclip, and Tab on
// to the next field with nothing typed lost.
TEST_F(X11DialogTest, TheWidthFieldEditsAsADesktopsFieldAndTabMovesOn) {
  if (std::system("command -v xclip > /dev/null") != 0) GTEST_SKIP() << "no xclip (scripts/packages.txt has it)";
  OpenDocument(240, 180);
  const std::string pasted = folder_.file("pasted.txt");
  auto chord = [this](unsigned long modifier, unsigned long key) {
    input_.key(modifier, true);
    input_.tap(key);
    input_.key(modifier, false);
    input_.flush();
  };
  unsigned long ownerBefore = 0;
  struct Row {
    const char* what;
    std::function<void()> keys;
    float width;  // recorded after Return
  };
  const Row rows[] = {
      {"5, Home, 2", [&] { input_.type("5"); input_.tap(XK_Home); input_.type("2"); }, 25},
      {"Shift-Left selects and typing replaces it",
       [&] { input_.type("47"); chord(XK_Shift_L, XK_Left); input_.type("2"); }, 42},
      {"Ctrl-V pastes what xclip put on the clipboard", [&] { chord(XK_Control_L, XK_v); }, 33},
      {"Ctrl-A, Ctrl-C copies for xclip", [&] {
         input_.type("61");
         chord(XK_Control_L, XK_a);
         chord(XK_Control_L, XK_c);
       }, 61},
  };
  WaitForDialog();
  for (const Row& row : rows) {
    if (row.width == 33) {
      steps_.then([&] {
        ownerBefore = input_.selectionOwner("CLIPBOARD");
        std::system("printf 33 | timeout 30 xclip -quiet -selection clipboard -loops 1 > /dev/null 2>&1 &");
      });
      steps_.waitFor("xclip holding the clipboard", [&] {
        const unsigned long owner = input_.selectionOwner("CLIPBOARD");
        return owner && owner != ownerBefore;
      });
    }
    steps_.then([this] { ClickView(input_, WidthField()); });
    steps_.waitFor("the Width field edited", [] { return Editing(WidthField()); });
    steps_.then([&row] { row.keys(); });
    if (row.width == 61) {
      // Taken from the clipboard xclip left empty when it ended.
      steps_.waitFor("the copy on the clipboard", [&] { return input_.selectionOwner("CLIPBOARD") != 0; });
      steps_.then([&] { std::system(("timeout 10 xclip -selection clipboard -o > " + pasted + " 2>&1 &").c_str()); });
      steps_.waitFor("xclip reading 61", [&] { return FileText(pasted) == "61"; }, 15, [&] { return FileText(pasted); });
    }
    steps_.then([this] { input_.tap(XK_Return); });
    steps_.waitFor(std::string(row.what) + ": " + std::to_string(row.width), [this, &row] { return Params()->Width == row.width; },
                   15, [this] { return std::to_string(Params()->Width) + ", the field \"" + EditedText(*WidthField()) + "\""; });
  }
  // Width 40, Tab, 7, Return, Return: both values, and OK.
  MySliderGVP *next = nullptr, *onItsRow = nullptr;
  steps_.then([this] { ClickView(input_, WidthField()); });
  steps_.waitFor("the Width field edited", [] { return Editing(WidthField()); });
  steps_.then([this] {
    input_.type("40");
    input_.tap(XK_Tab);
  });
  steps_.waitFor("the next field edited", [&] {
    ui::Window* w = C()->dialogMainWindow();
    ui::TextField* f = w->fieldEditor()->field();
    next = f && f != WidthField() ? dynamic_cast<MySliderGVP*>(f->superview()) : nullptr;
    onItsRow = C()->slider("iCompletenessDist");
    return next != nullptr && !w->viewsNeedDisplay();
  });
  steps_.then([this] {
    EXPECT_TRUE(ui::X11ScreenshotPNG(*C()->dialogMainWindow(), Artifact("dialog_x11_tab_focus.png")));
    input_.type("7");
    input_.tap(XK_Return);
    input_.tap(XK_Return);
  });
  EXPECT_EQ(RunDialog(), noErr);
  EXPECT_EQ(Params()->Width, 40);
  EXPECT_EQ(next, onItsRow);  // the next on its row
  EXPECT_EQ(Params()->CompletenessDist, 7);
}

// The dialog moved by the window manager: its frame follows, and About,
// Save Preset, the range editor and an alert open over where it is now.
TEST_F(X11DialogTest, ChildWindowsOpenOverTheMovedDialog) {
  OpenDocument(240, 180);
  auto middle = [this](const ui::Window* w, int* x, int* y) {
    int left = 0, top = 0, width = 0, height = 0;
    if (!input_.geometry(XidOf(w), &left, &top, &width, &height)) return false;
    *x = left + width / 2;
    *y = top + height / 2;
    return true;
  };
  auto modal = [] { return ui::Application::shared().modalWindow(); };
  struct Row {
    const char* what;
    std::function<void()> open;  // a gesture, or for the alert the steps to it
    std::function<ui::Window*()> window;
    unsigned long closeKey;  // Return only for the alert
  };
  const Row rows[] = {
      {"About", [this] { ClickView(input_, Outlet("iAboutBtn")); },
       [] { return aboutController ? aboutController->aboutWindow : nullptr; }, XK_Escape},
      {"Save Preset", [this] { ClickView(input_, Outlet("iSaveUserBtn")); },
       [] { return savePresetControl ? savePresetControl->window() : nullptr; }, XK_Escape},
      {"the range editor",
       [this] {
         int x = 0, y = 0;
         if (RootPoint(C()->slider("iWidth")->iSlider(), &x, &y)) input_.click(x, y, 3);
       },
       [] { return rangeEditController ? rangeEditController->window() : nullptr; }, XK_Escape},
      // Over the name window, which is over the dialog.
      {"an alert (a name refused)",
       [this] {
         steps_.then([this] { ClickView(input_, Outlet("iSaveUserBtn")); });
         steps_.waitFor("the name window", [] { return savePresetControl && Editing(savePresetControl->iFileName()); });
         steps_.then([this] {
           input_.type("../x");
           input_.tap(XK_Return);
         });
       },
       [modal] { return modal() && modal()->title() == "Plugin Alert" ? modal() : nullptr; }, XK_Return},
  };
  WaitForDialog();
  int dialogX = 0, dialogY = 0;
  steps_.then([this] { input_.moveResize(XidOf(C()->dialogMainWindow()), 900, 600, 1200, 767); });
  steps_.waitFor("the dialog moved, its frame with it", [&] {
    ui::Window* w = C()->dialogMainWindow();
    int left = 0, top = 0, width = 0, height = 0;
    input_.geometry(XidOf(w), &left, &top, &width, &height);
    int screenW = 0, screenH = 0;
    input_.screenSize(&screenW, &screenH);
    return std::abs(left - 900) <= 2 && w->frame().origin == (ui::Point{double(left), double(screenH - top - height)}) &&
           middle(w, &dialogX, &dialogY);
  }, 15, [] { return std::to_string(C()->dialogMainWindow()->frame().minX()); });
  std::vector<std::string> off;
  for (const Row& row : rows) {
    if (row.closeKey == XK_Return) row.open();  // its own steps
    else steps_.then([&row] { row.open(); });
    steps_.waitFor(std::string(row.what) + " up", [this, &row] { return row.window() && UpWithKeyboard(input_, row.window()); });
    steps_.then([&] {
      int x = 0, y = 0;
      if (!middle(row.window(), &x, &y) || std::abs(x - dialogX) > 2 || std::abs(y - dialogY) > 2)
        off.push_back(std::string(row.what) + " at " + std::to_string(x) + "," + std::to_string(y));
      input_.tap(row.closeKey);
    });
    if (row.closeKey == XK_Return) {  // and the name window under it
      steps_.waitFor("the alert closed", [&] { return modal() == savePresetControl->window(); });
      steps_.then([this] { input_.tap(XK_Escape); });
    }
    steps_.waitFor(std::string(row.what) + " closed", [&] { return modal() == C()->dialogMainWindow(); });
  }
  steps_.then([this] { input_.tap(XK_Escape); });
  EXPECT_EQ(RunDialog(), userCanceledErr);
  EXPECT_TRUE(off.empty()) << "the dialog's middle is " << dialogX << "," << dialogY << "; " << ::testing::PrintToString(off);
}

// A ping and a message of another program's leave the dialog open; with the
// range editor open, a click on the dialog does not take the keyboard from
// the editor, which is modal over it.
TEST_F(X11DialogTest, MessagesLeaveTheDialogOpenAndKeysReachTheModalRangeEditor) {
  OpenDocument(240, 180);
  auto modal = [] { return ui::Application::shared().modalWindow(); };
  auto range = [] { return rangeEditController ? rangeEditController->window() : nullptr; };
  FakeXInput::WindowProperties seen;
  std::string typed;
  WaitForDialog();
  steps_.then([this] {
    input_.sendMessage(XidOf(C()->dialogMainWindow()), "TESSERLACE_TEST_MESSAGE");
    input_.ping(XidOf(C()->dialogMainWindow()), 4711);
  });
  steps_.waitFor("the ping answered", [this] { return input_.pingAnswered(XidOf(C()->dialogMainWindow()), 4711); });
  steps_.then([this] {
    EXPECT_EQ(ui::Application::shared().modalWindow(), C()->dialogMainWindow());  // still open
    int x = 0, y = 0;
    if (RootPoint(C()->slider("iWidth")->iSlider(), &x, &y)) input_.click(x, y, 3);
  });
  steps_.waitFor("the range editor", [&] { return range() && UpWithKeyboard(input_, range()); });
  steps_.then([&] {
    seen = input_.properties(XidOf(range()));
    ClickView(input_, rangeEditController->valueField());
  });
  steps_.waitFor("its value edited", [] { return Editing(rangeEditController->valueField()); });
  steps_.then([&] {
    ClickView(input_, C()->iPreview());  // the window manager gives the dialog the keyboard
    input_.type("9");
  });
  steps_.waitFor("9 in the range editor", [&] {
    ui::TextView* ed = range()->fieldEditor();
    typed = ed->field() ? ed->string() : "";
    return typed == "9";
  }, 15, [&] { return "\"" + typed + "\""; });
  steps_.then([this] { input_.tap(XK_Escape); });  // the typed 9 given up
  steps_.waitFor("the typed 9 given up", [&] { return range()->fieldEditor()->string() != "9"; });
  steps_.then([this] { input_.tap(XK_Escape); });
  steps_.waitFor("the range editor closed", [&] { return modal() == C()->dialogMainWindow(); });
  steps_.then([this] { input_.tap(XK_Escape); });
  EXPECT_EQ(RunDialog(), userCanceledErr);
  EXPECT_TRUE(seen.modal);
  EXPECT_NE(seen.transientFor, 0u);
}

// What a window manager reads of every window the dialog shows: a name and
// the program's one class, and the window it belongs over. Escape closes the
// About box, an alert takes Return, and with nothing typed Escape cancels the
// name window, the range editor and the dialog.
TEST_F(X11DialogTest, EveryWindowIsNamedAndClassedAndEscapeClosesTheAboutBox) {
  OpenDocument(240, 180);
  struct Seen {
    std::string expected;
    FakeXInput::WindowProperties p;
    unsigned long owner;
  };
  std::vector<Seen> seen;
  auto look = [&](const char* expected, ui::Window* w, ui::Window* owner) {
    seen.push_back(Seen{expected, input_.properties(XidOf(w)), owner ? XidOf(owner) : 0});
  };
  auto modal = [] { return ui::Application::shared().modalWindow(); };
  WaitForDialog();
  steps_.then([&] {
    look("Tesserlace", C()->dialogMainWindow(), nullptr);
    ClickView(input_, Outlet("iAboutBtn"));
  });
  steps_.waitFor("the About box", [this] { return aboutController && UpWithKeyboard(input_, aboutController->aboutWindow); }, 15, [&] {
    return std::string(aboutController ? "a controller" : "no controller") + ", modal " +
           (modal() ? modal()->title() : std::string("none"));
  });
  steps_.then([&] {
    look("About Tesserlace", aboutController->aboutWindow, C()->dialogMainWindow());
    EXPECT_TRUE(ui::X11ScreenshotPNG(*aboutController->aboutWindow, Artifact("dialog_x11_about.png")));
    input_.tap(XK_Escape);
  });
  steps_.waitFor("Escape to close the About box",
                 [&] { return !aboutController->aboutWindow->isVisible() && modal() == C()->dialogMainWindow(); });
  steps_.then([this] { ClickView(input_, Outlet("iSaveUserBtn")); });
  steps_.waitFor("the name window", [] {
    return savePresetControl && XidOf(savePresetControl->window()) && Editing(savePresetControl->iFileName());
  });
  steps_.then([&] {
    look("Save Preset", savePresetControl->window(), C()->dialogMainWindow());
    input_.type("../x");  // a name the window refuses with an alert
    input_.tap(XK_Return);
  });
  steps_.waitFor("the alert", [&] { return modal() && modal()->title() == "Plugin Alert" && UpWithKeyboard(input_, modal()); });
  steps_.then([&] {
    look("Plugin Alert", modal(), savePresetControl->window());
    EXPECT_TRUE(ui::X11ScreenshotPNG(*modal(), Artifact("dialog_x11_alert.png")));
    input_.tap(XK_Return);
  });
  steps_.waitFor("Return to close the alert", [&] { return modal() == savePresetControl->window(); });
  steps_.then([this] { input_.tap(XK_Escape); });
  steps_.waitFor("Escape to cancel the name window", [&] { return modal() == C()->dialogMainWindow(); });
  steps_.then([this] {
    int x = 0, y = 0;
    if (RootPoint(C()->slider("iWidth")->iSlider(), &x, &y)) input_.click(x, y, 3);
  });
  steps_.waitFor("the range editor", [] { return rangeEditController && XidOf(rangeEditController->window()); });
  steps_.then([&] {
    look("Range", rangeEditController->window(), C()->dialogMainWindow());
    input_.tap(XK_Escape);
  });
  steps_.waitFor("Escape to cancel the range editor", [&] { return modal() == C()->dialogMainWindow(); });
  steps_.then([this] { input_.tap(XK_Escape); });
  EXPECT_EQ(RunDialog(), userCanceledErr);

  std::string cls = program_invocation_short_name;
  cls[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(cls[0])));
  ASSERT_EQ(seen.size(), 5u);
  for (const Seen& s : seen) {
    SCOPED_TRACE(s.expected);
    EXPECT_TRUE(s.p.ok);
    EXPECT_EQ(s.p.name, s.expected);
    EXPECT_EQ(s.p.netName, s.expected);
    EXPECT_EQ(s.p.resName, program_invocation_short_name);
    EXPECT_EQ(s.p.resClass, cls);
    EXPECT_EQ(s.p.transientFor, s.owner);
  }
}

// The window made as small as it goes, wider, full HD and as large as the
// screen (through the window manager, full screen at the last): on both tabs no
// two visible controls share any pixels.
TEST_F(X11DialogTest, NoTwoVisibleControlsOverlapFromTheSmallestSizeToTheScreens) {
  OpenDocument(320, 240);
  int screenW = 0, screenH = 0;
  ASSERT_TRUE(input_.screenSize(&screenW, &screenH));
  std::vector<std::pair<int, int>> sizes;
  for (auto s : {std::pair<int, int>{1200, 767}, {1500, 860}, {1920, 1080}})
    if (s.first <= screenW && s.second <= screenH) sizes.push_back(s);
  sizes.push_back({screenW, screenH});
  WaitForDialog();
  std::vector<std::string> overlaps;
  for (const auto& [w, h] : sizes) {
    const ui::Size expected{std::max(w, 1200) * 1.0, std::max(h, 767) * 1.0};
    const std::string name = std::to_string(w) + "x" + std::to_string(h);
    // The screen's size as a window manager gives it: full screen, without
    // its frame (a window of that size inside the frame would not fit).
    const bool fullScreen = w == screenW && h == screenH;
    steps_.then([this, w = w, h = h, fullScreen] {
      const unsigned long xid = XidOf(C()->dialogMainWindow());
      if (!fullScreen || std::system(("wmctrl -i -r " + std::to_string(xid) + " -b add,fullscreen").c_str()) != 0)
        input_.moveResize(xid, 0, 0, w, h);
    });
    steps_.waitFor("the window at " + name, [expected] {
      ui::Window* win = C()->dialogMainWindow();
      return win->contentSize() == expected && !win->inLiveResize() && !win->viewsNeedDisplay();
    }, 15, [] {
      const ui::Size s = C()->dialogMainWindow()->contentSize();
      return std::to_string(s.width) + " x " + std::to_string(s.height);
    });
    for (int tab : {1, 0}) {
      steps_.then([&, tab, name] {
        C()->iTabView()->selectTabViewItemAtIndex(tab);
        ui::Window* win = C()->dialogMainWindow();
        win->display();
        for (const std::string& o : Overlaps(win)) overlaps.push_back(name + " tab " + std::to_string(tab) + ": " + o);
      });
      steps_.then([tab, name] {
        EXPECT_TRUE(ui::X11ScreenshotPNG(*C()->dialogMainWindow(),
                                         Artifact("dialog_x11_" + name + (tab ? "_material.png" : "_geometry.png"))));
      });
    }
  }
  steps_.then([this] { ClickView(input_, Outlet("iCancelBtn")); });
  EXPECT_EQ(RunDialog(), userCanceledErr);
  for (const std::string& o : overlaps) ADD_FAILURE() << o;
}

// Pictures of the window taken by the server at every progress step of a
// render, while a test watches.
std::vector<std::vector<uint32_t>> gFrames;
bool gWatching = false;
int gFrameW = 0, gFrameH = 0;
void WatchProgress(float done, float total) {
  SETPROGRESSOR_DLG(done, total);
  dialogmainGVP* c = DialogController();
  std::vector<uint32_t> frame;
  if (gWatching && c && ui::X11WindowPixels(*c->dialogMainWindow(), &frame, &gFrameW, &gFrameH)) gFrames.push_back(frame);
}

// A pan released: while the preview renders the new window, every frame
// shows the dragged picture where the drag left it (never the picture from
// before the drag), and only the progress bar changes.
TEST_F(X11DialogTest, AReleasedPanKeepsTheDraggedPictureWhileItRenders) {
  OpenDocument(1200, 900);  // larger than the preview: it can pan
  DialogGlue glue = CurrentDialogGlue();
  glue.setProgress = WatchProgress;
  SetDialogGlue(glue);
  gFrames.clear();
  std::vector<uint32_t> before, dragged, now;
  int w = 0, h = 0, x = 0, y = 0;
  ui::Rect preview, bar;
  auto grab = [&](std::vector<uint32_t>* out) { return ui::X11WindowPixels(*C()->dialogMainWindow(), out, &w, &h); };
  auto shows = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, ui::Rect r) {
    return Region(a, w, h, r) == Region(b, w, h, r);
  };
  WaitForDialog();
  steps_.then([&] {
    preview = InWindow(C()->iPreview());
    bar = InWindow(C()->iProgress());
    ASSERT_TRUE(grab(&before));
    RootPoint(C()->iPreview(), &x, &y);
    input_.move(x, y);
    input_.button(true);
    input_.flush();
  });
  for (int k = 1; k <= 6; ++k)
    steps_.then([&, k] {
      input_.move(x + 12 * k, y + 9 * k);
      input_.flush();
    });
  steps_.waitFor("the last move taken and the picture following it", [&] {
    const ui::Point last = WindowPointOf(C()->dialogMainWindow(), x + 72, y + 54);
    return C()->dialogMainWindow()->mouseLocationOutsideOfEventStream() == last && grab(&now) &&
           !shows(now, before, preview);
  });
  steps_.then([&] {
    ASSERT_TRUE(grab(&dragged));
    gWatching = true;
    input_.button(false);
    input_.flush();
  });
  steps_.waitFor("the new render on the screen", [&] {
    return !C()->iPreview()->isMoving() && grab(&now) && !shows(now, dragged, preview);
  });
  steps_.then([&] {
    gWatching = false;
    ClickView(input_, Outlet("iCancelBtn"));
  });
  EXPECT_EQ(RunDialog(), userCanceledErr);
  gWatching = false;
  ASSERT_FALSE(gFrames.empty()) << "no progress step while the pan rendered";
  ASSERT_FALSE(dragged.empty());
  // Everything but the bar, and the bar moved.
  const ui::Rect whole = ui::MakeRect(0, 0, w, h);
  bool barMoved = false;
  for (size_t i = 0; i < gFrames.size(); ++i) {
    const std::vector<uint32_t>& f = gFrames[i];
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_FALSE(shows(f, before, preview)) << "the picture from before the drag";
    EXPECT_TRUE(shows(f, dragged, preview)) << "not the dragged picture";
    std::vector<uint32_t> a = f, b = dragged;
    for (auto* p : {&a, &b})
      for (int yy = std::max(0, h - static_cast<int>(bar.maxY())); yy < std::min(h, h - static_cast<int>(bar.minY())); ++yy)
        for (int xx = std::max(0, static_cast<int>(bar.minX())); xx < std::min(w, static_cast<int>(bar.maxX())); ++xx)
          (*p)[static_cast<size_t>(yy) * w + xx] = 0;
    EXPECT_TRUE(shows(a, b, whole)) << "more than the bar was drawn";
    barMoved = barMoved || !shows(f, dragged, bar);
  }
  EXPECT_TRUE(barMoved);
}

// The light picker's fields and stepper, and the centre picker's fields, as
// a user types and clicks them; the values reach the output, which equals a
// run given the same values without the dialog.
TEST_F(X11DialogTest, ThePickersFieldsAndSteppersMoveTheLightAndTheCentreIntoTheResult) {
  OpenDocument(240, 180);
  MyBlickGVP* light = nullptr;
  MyBlickGVP* centre = nullptr;
  std::vector<uint8_t> sphereBefore, sphereAfter;
  auto sphere = [](MyBlickGVP* b) {
    const ui::BitmapImageRep& r = b->bitmap();
    return std::vector<uint8_t>(r.bitmapData(), r.bitmapData() + r.bytesPerRow() * r.pixelsHigh());
  };
  auto clickTab = [this](int i) {
    const ui::Rect t = C()->iTabView()->tabRect(i);
    const ui::Point mid{t.midX(), t.midY()};
    int x = 0, y = 0;
    if (RootPoint(C()->iTabView(), &x, &y, &mid)) input_.click(x, y);
  };
  // Types into a field and applies it with Return.
  auto typeInto = [this](const char* what, std::function<ui::TextField*()> field, const std::string& text,
                         std::function<bool()> applied) {
    steps_.then([this, field] { ClickView(input_, field()); });
    steps_.waitFor(std::string(what) + " edited", [field] { return Editing(field()); });
    steps_.then([this, text] {
      input_.type(text);
      input_.tap(XK_Return);
    });
    steps_.waitFor(std::string(what) + " applied", applied);
  };
  WaitForDialog();
  steps_.then([&] {
    light = dynamic_cast<MyBlickGVP*>(C()->outlet("iLightPos"));
    centre = dynamic_cast<MyBlickGVP*>(C()->outlet("iCenter"));
    clickTab(1);
  });
  steps_.waitFor("the material tab", [&] { return C()->iTabView()->indexOfSelectedTabViewItem() == 1; });
  steps_.then([&] { sphereBefore = sphere(light); });
  typeInto("the azimuth", [&] { return light->iAlphaBlickE(); }, "120", [this] { return Params()->LightAlpha == 120; });
  typeInto("the elevation", [&] { return light->iBetaBlickE(); }, "30", [this] { return Params()->LightBeta == 30; });
  steps_.then([&] {
    sphereAfter = sphere(light);
    const ui::View* up = light->iAlphaBlickS();
    const ui::Point upper{up->bounds().midX(), up->bounds().minY() + 0.75 * up->bounds().height()};
    int x = 0, y = 0;
    if (RootPoint(up, &x, &y, &upper)) input_.click(x, y);
  });
  steps_.waitFor("the azimuth stepped", [this] { return Params()->LightAlpha == 121; }, 15,
                 [this] { return std::to_string(Params()->LightAlpha); });
  steps_.then([&] { clickTab(0); });
  steps_.waitFor("the geometry tab", [&] { return C()->iTabView()->indexOfSelectedTabViewItem() == 0; });
  steps_.then([] {
    auto* effect = dynamic_cast<ui::PopUpButton*>(C()->outlet("iEffectKind"));
    effect->selectItemAtIndex(6);  // a single crystal: the centre counts
    C()->EffectKindPressed(effect);
  });
  steps_.waitFor("the centre picker enabled", [&] { return centre->isEnabled(); });
  typeInto("the centre's x", [&] { return centre->iAlphaBlickE(); }, "40",
           [this] { return std::fabs(Params()->CenterX - 40) < 0.01; });
  typeInto("the centre's y", [&] { return centre->iBetaBlickE(); }, "-30",
           [this] { return std::fabs(Params()->CenterY - 30) < 0.01; });  // the picker's y runs down
  steps_.then([this] { ClickView(input_, Outlet("iOKBtn")); });
  ASSERT_EQ(RunDialog(), noErr);
  EXPECT_NE(sphereAfter, sphereBefore);  // the light moved on the sphere
  const TFilterParams edited = *Params();
  EXPECT_EQ(edited.LightAlpha, 121);
  EXPECT_EQ(edited.LightBeta, 30);
  EXPECT_NE(session_->document().targetLayer().samples, before_);

  // The same values given without the dialog give the same picture.
  std::vector<hostapp::ParameterSpec> specs;
  std::string error;
  ASSERT_TRUE(hostapp::ParseParameterList(RealPlugin().Info("parameters"), &specs, &error)) << error;
  char centreX[64], centreY[64];
  std::snprintf(centreX, sizeof centreX, "CtnX=%.9g", edited.CenterX);
  std::snprintf(centreY, sizeof centreY, "CtnY=%.9g", edited.CenterY);
  hostapp::ActionDescriptor played;
  for (const std::string& setting : std::vector<std::string>{"LgAl=121", "LgBt=30", "EfKn=3", "PtrK=1", centreX, centreY})
    ASSERT_TRUE(hostapp::ApplySetting(setting, specs, &played, &error)) << error;
  hostapp::HostSession other(RealPlugin(), &PluginMain);
  std::string buildError;
  hostapp::DocumentRequest request;
  request.layers.push_back(hostapp::LayerImage{"Background", "the built-in picture", true, hostapp::MakeSampleImage(240, 180)});
  hostapp::Document doc;
  ASSERT_TRUE(hostapp::BuildDocument(request, &doc, &buildError)) << buildError;
  other.SetDocument(std::move(doc));
  other.PlayDescriptor(&played, plugInDialogDontDisplay);
  ASSERT_EQ(other.Call(filterSelectorParameters), noErr);
  ASSERT_EQ(other.Call(filterSelectorStart), noErr);
  const auto* q = reinterpret_cast<const TFilterParams*>(other.handles().Data(other.record().parameters));
  for (const ParamKey& k : kParamKeys)
    if (GetParamValue(*q, k) != GetParamValue(edited, k))
      ADD_FAILURE() << k.text << ": " << GetParamValue(edited, k) << " after the dialog, " << GetParamValue(*q, k);
  EXPECT_EQ(session_->document().targetLayer().samples, other.document().targetLayer().samples);
}

}  // namespace
