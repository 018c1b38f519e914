// Window layouts: classes, frames, nesting, outlets, actions, delegates, and
// a clear error naming the line of anything malformed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/tests/TestSupport.h"
#include "platform/mac/Bundle.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layout.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TabView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/tests/HeadlessFixture.h"

using namespace ui;

namespace {

// Loads window layouts from text, both from strings and from a bundle's resources, and checks the
// objects, connections and errors that result. Controller plays the owner: it registers outlets
// and actions by name, the loader fills and connects them, and scripted clicks then show that the
// connections work. A load that fails returns null and puts a message with file and line into the
// error string. Classes of the tests' own, such as Helper, must be registered before a layout that
// names them is loaded.
class LayoutTest : public HeadlessTest {};

// A controller like the dialog's: outlets, actions and the delegates.
class Controller : public Responder, public WindowDelegate, public TabViewDelegate {
 public:
  // An outlet ties a name to the address of a typed pointer, and the loader stores the object of
  // that name there. The type counts as well: a TextField called okButton is rejected, as a case
  // further down expects.
  Controller() {
    RegisterOutlet("mainWindow", &mainWindow);
    RegisterOutlet("okButton", &okButton);
    RegisterOutlet("amount", &amount);
    RegisterOutlet("tabs", &tabs);
    RegisterOutlet("kind", &kind);
    RegisterAction("okPressed:", [this](Object* s) { log += "ok "; sender = s; });
    RegisterAction("kindPressed:", [this](Object*) { log += "kind "; });
  }
  // Notes whether the outlet was already filled at this moment, so waking the owner too early
  // would leave it false.
  void awakeFromNib() override { awoke = okButton != nullptr; }
  // Asks the tab view instead of using the item, so the log also shows that the selection has
  // changed before the delegate is told.
  void tabViewDidSelectTabViewItem(TabView* t, TabViewItem*) override {
    log += "tab" + std::to_string(t->indexOfSelectedTabViewItem()) + " ";
  }
  void windowWillClose(Window*) override { log += "close "; }

  // These pointers do not own anything; they stay null unless the layout has an object of the same
  // name.
  Window* mainWindow = nullptr;
  Button* okButton = nullptr;
  Slider* amount = nullptr;
  TabView* tabs = nullptr;
  PopUpButton* kind = nullptr;
  bool awoke = false;
  std::string log;
  Object* sender = nullptr;
};

// A top-level object with its own outlet, filled by a connect line.
class Helper : public Object {
 public:
  // No object in the layout is called "label", so a connect line is needed to fill this one.
  Helper() { RegisterOutlet("label", &label); }
  // A count and not a flag, so that being woken twice would be noticed.
  void awakeFromNib() override { ++awakened; }
  TextField* label = nullptr;
  int awakened = 0;
};

// Two spaces of indent put a view inside the one above. The name after the class is optional, as
// with the Box here, and "owner" stands for the object passed to the load call.
const char kLayout[] = R"(# a dialog
Window mainWindow frame=100,100,400,300 title="Settings" style=titled|closable|resizable delegate=owner
  Button okButton frame=300,10,80,30 title="OK" keyEquivalent=return target=owner action=okPressed:
  Box frame=10,50,380,240 title="Geometry"
    Slider amount frame=10,10,200,20 min=0 max=100 value=25 ticks=5 target=owner action=okPressed:
    TextField caption frame=220,10,100,20 text="Amount: \"25\""
  TabView tabs frame=10,50,380,200 delegate=owner hidden=yes
    TabViewItem label="Shape"
      PopUpButton kind frame=10,10,150,26 items="Line|Star|Ring" selected=1 target=owner action=kindPressed:
    TabViewItem label="Light"
Helper helper
connect helper.label caption
)";

// First checks what the loader built, then works the window with the robot to see that targets,
// actions and delegates are really connected.
TEST_F(LayoutTest, ALayoutMakesItsWindowsViewsOutletsAndConnections) {
  Controller owner;
  std::string error;
  RegisterObjectClass("Helper", [] { return std::make_unique<Helper>(); });
  auto layout = Layout::loadFromString(kLayout, "test.layout", &owner, nullptr, &error);
  ASSERT_NE(layout, nullptr) << error;

  ASSERT_NE(owner.mainWindow, nullptr);
  EXPECT_EQ(owner.mainWindow->title(), "Settings");
  EXPECT_EQ(owner.mainWindow->frame(), MakeRect(100, 100, 400, 300));
  EXPECT_TRUE(owner.mainWindow->styleMask() & kResizableWindowMask);
  EXPECT_EQ(owner.mainWindow->delegate(), static_cast<WindowDelegate*>(&owner));
  ASSERT_NE(owner.okButton, nullptr);
  EXPECT_EQ(owner.okButton->target(), &owner);
  EXPECT_EQ(owner.okButton->action(), "okPressed:");
  ASSERT_NE(owner.amount, nullptr);
  EXPECT_EQ(owner.amount->doubleValue(), 25);
  EXPECT_EQ(owner.amount->numberOfTickMarks(), 5);
  // The slider's superview is the Box itself, with no view in between; otherwise the cast would
  // give null.
  EXPECT_EQ(dynamic_cast<Box*>(owner.amount->superview())->title(), "Geometry");
  ASSERT_NE(owner.tabs, nullptr);
  EXPECT_EQ(owner.tabs->numberOfTabViewItems(), 2);
  EXPECT_TRUE(owner.tabs->isHidden());
  ASSERT_NE(owner.kind, nullptr);
  EXPECT_EQ(owner.kind->titleOfSelectedItem(), "Star");
  // Views under a TabViewItem go into that item's own view and not straight into the TabView.
  EXPECT_EQ(owner.kind->superview(), owner.tabs->tabViewItemAtIndex(0)->view());
  auto* helper = layout->find<Helper>("helper");
  ASSERT_NE(helper, nullptr);
  ASSERT_NE(helper->label, nullptr);
  // Checks two things: connect reached a view that has no outlet in the owner, and the escaped
  // quotes came through as plain ones.
  EXPECT_EQ(helper->label->stringValue(), "Amount: \"25\"");
  EXPECT_EQ(helper->awakened, 1);
  EXPECT_TRUE(owner.awoke);  // the owner wakes last, with its outlets set

  owner.mainWindow->makeKeyAndOrderFront();
  // The layout hides the tab view, so it has to be shown before the click on its second tab can
  // land.
  owner.tabs->setHidden(false);
  // The click and the Return key each press OK, which gives "ok " twice in the log.
  robot().click(Robot::ControlTitled("OK")).key(kKeyReturn);
  // Aims just right of the middle and 12 below the top edge, where the second tab's label is; its
  // index 1 gives "tab1 ".
  robot().click(Robot::InView(owner.tabs, {owner.tabs->bounds().midX() + 20, owner.tabs->bounds().maxY() - 12}));
  robot().closeWindow();
  app().run();
  EXPECT_EQ(owner.log, "ok ok tab1 close ");
  EXPECT_EQ(owner.sender, owner.okButton);
}

TEST_F(LayoutTest, AMalformedLineIsReportedWithItsNumber) {
  struct Case {
    const char* text;
    // Only the beginning of the message, so its wording can go on after this.
    const char* expected;
  };
  // Some rows depend on Controller: it registers no action "missing:", and its outlet okButton
  // takes a Button only. In the indent row, four spaces skip a level below the window.
  const Case cases[] = {
      {"Window w frame=0,0,10,10\n  Gadget g frame=0,0,1,1\n", "test.layout:2: unknown view class \"Gadget\""},
      {"Window w frame=0,0,10,10\n    Button frame=0,0,1,1\n", "test.layout:2: indent by two spaces"},
      {"Window w frame=0,0,10,10\n  Button b\n", "test.layout:2: Button needs frame="},
      {"Window w\n", "test.layout:1: Window needs frame="},
      {"Window w frame=0,0,10\n", "test.layout:1: frame wants"},
      {"Window w frame=0,0,10,10\n  Button frame=0,0,1,1 colour=red\n", "test.layout:2: unknown attribute \"colour\""},
      {"Window w frame=0,0,10,10\n  Slider frame=0,0,1,1 max=lots\n", "test.layout:2: max wants a number"},
      {"Window w frame=0,0,10,10\n  Button w frame=0,0,1,1\n", "test.layout:2: the name \"w\" is used twice"},
      {"Window w frame=0,0,10,10\n  Button frame=0,0,1,1 target=nobody action=a:\n",
       "test.layout:2: target \"nobody\" is not in the layout"},
      {"Window w frame=0,0,10,10\n  Button frame=0,0,1,1 target=owner action=missing:\n",
       "test.layout:2: target \"owner\" does not answer missing:"},
      {"Window w frame=0,0,10,10\n  TextField okButton frame=0,0,1,1\n",
       "test.layout:2: outlet \"okButton\" cannot hold an object of that class"},
      {"Window w frame=0,0,10,10 title=\"open\n", "test.layout:1: a quoted value of \"title\" is not closed"},
      {"Window w frame=0,0,10,10\n  TabViewItem label=x\n", "test.layout:2: TabViewItem belongs directly under a TabView"},
      {"Button b frame=0,0,1,1\n", "test.layout:1: Button must be inside a window"},
      {"\tWindow w frame=0,0,10,10\n", "test.layout:1: indent with spaces, not tabs"},
      {"Window w frame=0,0,10,10 style=floating\n", "test.layout:1: window style \"floating\""},
      {"Window w frame=0,0,10,10\n  Box frame=0,0,1,1 delegate=owner\n", "test.layout:2: only windows and tab views"},
      {"connect nobody.label w\n", "test.layout:1: \"nobody\" is not in the layout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new owner for each row, so outlets filled by one failed load cannot affect the next.
    Controller owner;
    std::string error;
    EXPECT_EQ(Layout::loadFromString(c.text, "test.layout", &owner, nullptr, &error), nullptr);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
  }
}

// Builds a small bundle on disk, loads one good layout from it and then tries a missing and a
// broken one.
TEST_F(LayoutTest, LayoutsAndImagesComeFromTheBundlesResources) {
  namespace fs = std::filesystem;
  const testsupport::TempDir tmp;  // removed however the test ends
  // With an empty path the bundle would be created relative to the working directory, so the test
  // stops here instead.
  ASSERT_FALSE(tmp.path().empty());
  const fs::path bundle = fs::path(tmp.path()) / "LayoutBundle.plugin";
  fs::create_directories(bundle / "Contents" / "Resources");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the loader reads it.
  std::ofstream(bundle / "Contents" / "Resources" / "Panel.layout")
      << "Window panel frame=0,0,120,80\n  Button icon frame=10,10,40,40 image=dot\n";
  {  // a 4 x 4 PNG made here rather than checked in
    Image dot(Size{4, 4});
    {
      // The inner braces end the drawing before the image is written out.
      ImageFocus f(dot);
      f.context().setFillColor(Color::Red());
      f.context().fillRect(MakeRect(0, 0, 4, 4));
    }
    ASSERT_TRUE(dot.writePNG((bundle / "Contents" / "Resources" / "dot.png").string()));
  }
  PluginBundle b;
  b.path = bundle.string();
  std::string error;
  // The name is given without its extension; the loader finds Panel.layout among the resources,
  // and image=dot likewise finds dot.png.
  auto layout = Layout::loadNamed(&b, "Panel", nullptr, &error);
  ASSERT_NE(layout, nullptr) << error;
  auto* icon = layout->find<Button>("icon");
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(icon->image(), nullptr);
  EXPECT_EQ(icon->image()->pixelsWide(), 4);

  EXPECT_EQ(Layout::loadNamed(&b, "Missing", nullptr, &error), nullptr);
  EXPECT_NE(error.find("cannot be read"), std::string::npos);
  std::ofstream(bundle / "Contents" / "Resources" / "Broken.layout")
      << "Window panel frame=0,0,120,80\n  Button frame=1,1,1,1 image=nothing\n";
  EXPECT_EQ(Layout::loadNamed(&b, "Broken", nullptr, &error), nullptr);
  // The message names the layout file, the line and the image file with its extension, although
  // the layout says only "nothing".
  EXPECT_NE(error.find("Broken.layout:2: image \"nothing.png\" is not in the resources"), std::string::npos) << error;
}

}  // namespace
