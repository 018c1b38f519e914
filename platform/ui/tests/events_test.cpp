// Event dispatch, the responder chain, key equivalents, tracking areas,
// modal loops, the close box, live resize and the field editor.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/tests/HeadlessFixture.h"

using namespace ui;

namespace {

// Drives a headless application by queueing input steps on robot() and then draining them with
// app().run() or runModalForWindow(), after which the tests compare the strings and counts
// gathered on the way. Small views, responders and delegates do the gathering by appending to logs
// instead of acting. Steps given to then() sit in the same queue, so checks inside them see the
// state between two inputs, not the final one. Windows own the views added to them, and the raw
// pointers that add() returns are kept for setup and checks. Targets, delegates and tracking areas
// must be in place before the queue is drained.
class EventsTest : public HeadlessTest {};

// A view that logs the events it gets.
class LogView : public View {
 public:
  // Focus is off by default, so the mouse tests get a view that declines to be first responder;
  // the key tests pass true.
  explicit LogView(Rect f, bool takesFocus = false) : View(f), takesFocus_(takesFocus) {}
  bool acceptsFirstResponder() override { return takesFocus_; }
  void mouseDown(const Event&) override { log += "down "; }
  void mouseDragged(const Event&) override { log += "drag "; }
  void mouseUp(const Event&) override { log += "up "; }
  void mouseEntered(const Event&) override { log += "enter "; }
  void mouseExited(const Event&) override { log += "exit "; }
  void mouseMoved(const Event&) override { log += "moved "; }
  // Entries carry the key code and end in a space, so a whole sequence compares as one string:
  // code 1 pressed and released gives "key1 keyup1 ". None of these overrides calls View, so
  // logging is all they do.
  void keyDown(const Event& e) override { log += "key" + std::to_string(e.keyCode) + " "; }
  void keyUp(const Event& e) override { log += "keyup" + std::to_string(e.keyCode) + " "; }
  std::string log;

 private:
  bool takesFocus_;
};

// Joins an action target and a window delegate in one object. Actions are counted by Recorder,
// while the delegate calls go to the separate string events, so the two can be checked apart.
class DelegateObject : public Recorder, public WindowDelegate {
 public:
  using Recorder::Recorder;
  // Returning false vetoes the close; windowWillClose is then not expected to follow.
  bool windowShouldClose(Window*) override { return allowClose; }
  void windowWillClose(Window*) override { events += "willClose "; }
  // Hands the proposed size back unchanged, so any limit seen in a test comes from the window and
  // not from here.
  Size windowWillResizeToSize(Window*, Size s) override {
    events += "willResize ";
    return s;
  }
  // Asks the window at the moment of the call, which shows whether the live state is already set
  // while the notice is being delivered.
  void windowDidResize(Window* w) override { events += w->inLiveResize() ? "didResize(live) " : "didResize "; }
  void windowWillStartLiveResize(Window*) override { events += "start "; }
  void windowDidEndLiveResize(Window*) override { events += "end "; }
  bool allowClose = true;
  std::string events;
};

// Each row silences one more object from the front of the chain, so the next one has to perform
// the action. In row two the view does not answer but its superview and both delegates could, and
// "parent" must win.
TEST_F(EventsTest, NilTargetActionsTravelTheResponderChain) {
  struct Case {
    const char* name;
    bool viewAnswers, parentAnswers, delegateAnswers, appDelegateAnswers;
    const char* expected;  // who performs it
  };
  const Case cases[] = {
      {"first responder", true, true, true, true, "view"},
      {"its superview", false, true, true, true, "parent"},
      {"the window's delegate", false, false, true, true, "delegate"},
      {"the application's delegate", false, false, false, true, "appDelegate"},
      {"nobody", false, false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto win = keyWindow();
    struct Answering : LogView {
      Answering(Rect f, bool answers, std::string* who, const char* name) : LogView(f, true) {
        // Registering is conditional because an object answers an action just by having it
        // registered. The lambda writes through a pointer to the row's own string, which outlives
        // the view's use of it in this iteration.
        if (answers) RegisterAction("doIt:", [who, name](Object*) { *who = name; });
      }
    };
    std::string who;
    View* parent = win->contentView()->add(std::make_unique<Answering>(MakeRect(0, 0, 200, 200), c.parentAnswers, &who, "parent"));
    View* view = parent->add(std::make_unique<Answering>(MakeRect(10, 10, 50, 50), c.viewAnswers, &who, "view"));
    // The constructor needs an action name, so it gets one that is not sent here. The object then
    // answers doIt: only if listen() adds it.
    DelegateObject delegate("unused:");
    if (c.delegateAnswers) delegate.listen("doIt:");
    win->setDelegate(&delegate);
    Recorder appDelegate("unused:");
    if (c.appDelegateAnswers) appDelegate.listen("doIt:");
    app().setDelegate(&appDelegate);
    // A nil-target search starts at the first responder, so the row means nothing unless the inner
    // view holds the focus.
    ASSERT_TRUE(win->makeFirstResponder(view));

    bool sent = app().sendAction("doIt:", nullptr, nullptr);
    // The views write their name themselves, but the recorders only count, so their names are
    // filled in afterwards. A name already written by a view is kept.
    if (who.empty() && delegate.count) who = "delegate";
    if (who.empty() && appDelegate.count) who = "appDelegate";
    // The last row expects an empty name, and there sendAction() must return false; the four
    // others need true.
    EXPECT_EQ(sent, std::string(c.expected) != "");
    EXPECT_EQ(who, c.expected);
    // The application outlives this loop body but appDelegate does not, so the pointer is cleared
    // before the recorder goes out of scope.
    app().setDelegate(nullptr);
  }
}

// Covers the difference between a nil target, which searches the chain, and a given one, which is
// asked alone.
TEST_F(EventsTest, AGivenTargetThatDoesNotAnswerGetsNothingAndNoFallback) {
  auto win = keyWindow();
  Recorder chain("doIt:");
  // Placed behind the window, this recorder would catch doIt: if a refused target led to a search
  // of the chain.
  win->setNextResponder(&chain);
  Recorder target("other:");
  EXPECT_FALSE(app().sendAction("doIt:", &target, nullptr));
  // An empty action name is refused too, even though a nil target permits a search.
  EXPECT_FALSE(app().sendAction("", nullptr, nullptr));
  EXPECT_EQ(chain.count, 0);
  // The same action without a target does arrive, so the zero count above was not due to an
  // unreachable recorder.
  EXPECT_TRUE(app().sendAction("doIt:", nullptr, nullptr));
  EXPECT_EQ(chain.count, 1);
}

// The view under the press owns the mouse until the release. The pointer goes from (50,50) in a to
// (200,50) in b, and b logs nothing, not even the "up".
TEST_F(EventsTest, DragsAndReleaseGoToTheViewThatGotTheMouseDown) {
  auto win = keyWindow();
  auto* a = win->contentView()->add(std::make_unique<LogView>(MakeRect(0, 0, 100, 100)));
  auto* b = win->contentView()->add(std::make_unique<LogView>(MakeRect(150, 0, 100, 100)));
  // The 2 is the number of drag steps, which is why the expected log holds "drag " twice.
  robot().press(Robot::CenterOf(a)).dragTo(Robot::CenterOf(b), 2).release();
  app().run();
  EXPECT_EQ(a->log, "down drag drag up ");
  EXPECT_EQ(b->log, "");
}

// Two views fill the same rectangle, and the one added later would take the click at (50,50) if it
// were showing.
TEST_F(EventsTest, HiddenViewsAreNotHitAndTheViewBelowIs) {
  auto win = keyWindow();
  auto* below = win->contentView()->add(std::make_unique<LogView>(MakeRect(0, 0, 100, 100)));
  auto* above = win->contentView()->add(std::make_unique<LogView>(MakeRect(0, 0, 100, 100)));
  above->setHidden(true);
  robot().click(Robot::At({50, 50}));
  app().run();
  EXPECT_EQ(below->log, "down up ");
  EXPECT_EQ(above->log, "");
}

// Both strokes carry code 1 and the text "s"; the button matches the text and the log prints the
// code.
TEST_F(EventsTest, CommandKeyEquivalentsComeBeforeTheFirstResponderSeesTheKey) {
  auto win = keyWindow();
  auto* focus = win->contentView()->add(std::make_unique<LogView>(MakeRect(0, 0, 50, 50), true));
  win->makeFirstResponder(focus);
  Recorder target("save:");
  auto* save = win->contentView()->add(std::make_unique<Button>(MakeRect(100, 0, 80, 30)));
  save->setKeyEquivalent("s");
  // With this mask a bare S is no match, so the second stroke goes on to the focused view and the
  // count stays at 1.
  save->setKeyEquivalentModifierMask(kCommandKeyMask);
  save->setTarget(&target);
  save->setAction("save:");
  robot().key(1, kCommandKeyMask, "s").key(1, 0, "s");
  app().run();
  EXPECT_EQ(target.count, 1);              // Command-S clicked the button
  // The first "keyup1 " belongs to Command-S: the button consumed its key down, but the release
  // still went to the first responder.
  EXPECT_EQ(focus->log, "keyup1 key1 keyup1 ");  // plain S reached the focus
}

// Bare Return and Escape press the buttons that carry them as key equivalents. The A key matches
// neither button and nothing else takes it, so it accounts for the single beep.
TEST_F(EventsTest, ReturnAndEscapeReachDefaultAndCancelButtonsAndOtherKeysBeep) {
  auto win = keyWindow();
  Recorder target("ok:");
  target.listen("cancel:");
  auto* ok = win->contentView()->add(std::make_unique<Button>(MakeRect(0, 0, 80, 30)));
  ok->setKeyEquivalent("\r");
  ok->setTarget(&target);
  ok->setAction("ok:");
  auto* cancel = win->contentView()->add(std::make_unique<Button>(MakeRect(100, 0, 80, 30)));
  cancel->setKeyEquivalent("\x1b");
  cancel->setTarget(&target);
  cancel->setAction("cancel:");
  robot().key(kKeyReturn).key(kKeyEscape).key(kKeyA);
  app().run();
  // The recorder appends action names without a separator, so this string also fixes their order.
  EXPECT_EQ(target.log, "ok:cancel:");
  EXPECT_EQ(app().beepCount(), 1);
  ok->setEnabled(false);  // a disabled default button does not answer Return
  robot().key(kKeyReturn);
  app().run();
  EXPECT_EQ(target.log, "ok:cancel:");
}

// The window is offered a key at two points. With Command that happens before the focused view
// sees the key; without it, only after the responder chain has let the key pass.
TEST_F(EventsTest, AWindowThatTakesAKeyEquivalentStopsTheKeyDown) {
  struct Shortcuts : Window {
    using Window::Window;
    bool performKeyEquivalent(const Event& e) override {
      // Other keys go on to the base class, so the override takes away none of the window's normal
      // handling.
      if (e.keyCode != kKeyEquals) return Window::performKeyEquivalent(e);
      ++taken;
      return true;
    }
    int taken = 0;
  };
  Shortcuts win(MakeRect(0, 0, 200, 200));
  win.makeKeyAndOrderFront();
  auto* focus = win.contentView()->add(std::make_unique<LogView>(MakeRect(0, 0, 50, 50), true));
  win.makeFirstResponder(focus);
  // Only key downs are sent, so the log has no "keyup" entries to allow for.
  robot().keyDown(kKeyEquals, kCommandKeyMask).keyDown(kKeyEquals, 0);
  app().run();
  EXPECT_EQ(win.taken, 1);  // with Command it comes first
  EXPECT_EQ(focus->log, "key24 ");
  // The focused view swallows plain keys by overriding keyDown. With no first responder the key
  // reaches the window, and taken goes from 1 to 2.
  win.makeFirstResponder(nullptr);
  robot().keyDown(kKeyEquals, 0);
  app().run();
  EXPECT_EQ(win.taken, 2);  // without, at the end of the chain
}

// The pointer enters a at x=50, crosses to b at x=150, moves inside b to x=160 and then leaves.
// The crossing must give "-a" before "+b", so that two neighbours are not both entered at once.
TEST_F(EventsTest, TrackingAreasReportEnterAndExitExitsFirst) {
  auto win = keyWindow();
  auto* a = win->contentView()->add(std::make_unique<LogView>(MakeRect(0, 0, 100, 100)));
  auto* b = win->contentView()->add(std::make_unique<LogView>(MakeRect(100, 0, 100, 100)));
  std::string order;
  // A plain Responder, not a view, which shows that a tracking area can report to any responder.
  // Both owners write into one string, since separate logs could not show the order between the
  // two areas.
  struct Owner : Responder {
    Owner(std::string* o, const char* n) : order(o), name(n) {}
    void mouseEntered(const Event&) override { *order += std::string("+") + name; }
    void mouseExited(const Event&) override { *order += std::string("-") + name; }
    std::string* order;
    const char* name;
  } ownerA(&order, "a"), ownerB(&order, "b");
  a->addTrackingArea(a->bounds(), kTrackingMouseEnteredAndExited | kTrackingActiveAlways, &ownerA);
  // b has two areas over the same rectangle, each with its own owner and options. The view asks
  // for moves as well; ownerB does not, and each gets its own enter and exit.
  b->addTrackingArea(b->bounds(), kTrackingMouseEnteredAndExited | kTrackingMouseMoved | kTrackingActiveAlways, b);
  b->addTrackingArea(b->bounds(), kTrackingMouseEnteredAndExited | kTrackingActiveAlways, &ownerB);
  robot().moveTo(Robot::At({50, 50})).moveTo(Robot::At({150, 50})).moveTo(Robot::At({160, 50})).leaveWindow();
  app().run();
  EXPECT_EQ(order, "+a-a+b-b");
  // The move to x=150 counts twice, as an enter and as a move; the one to x=160 adds the second
  // "moved ".
  EXPECT_EQ(b->log, "enter moved moved exit ");
}

// The drag goes from (50,50) to (150,150) in eager and on to (150,50) in plain. Only eager asks
// for reports during a drag, so it logs at once, while plain hears nothing until the button is up.
TEST_F(EventsTest, TrackingAreasWaitForTheEndOfADragUnlessAskedOtherwise) {
  auto win = keyWindow();
  auto* pressed = win->contentView()->add(std::make_unique<LogView>(MakeRect(0, 0, 100, 100)));
  auto* plain = win->contentView()->add(std::make_unique<LogView>(MakeRect(100, 0, 100, 100)));
  auto* eager = win->contentView()->add(std::make_unique<LogView>(MakeRect(100, 100, 100, 100)));
  plain->addTrackingArea(plain->bounds(), kTrackingMouseEnteredAndExited | kTrackingActiveAlways, plain);
  eager->addTrackingArea(eager->bounds(), kTrackingMouseEnteredAndExited | kTrackingEnabledDuringMouseDrag, eager);
  robot().press(Robot::CenterOf(pressed)).dragTo(Robot::CenterOf(eager)).dragTo(Robot::CenterOf(plain));
  // This check has to be queued: after run() the release has already been handled and plain would
  // no longer be empty.
  robot().then([&] {
    EXPECT_EQ(plain->log, "");                // not during the drag
    EXPECT_EQ(eager->log, "enter exit ");
  });
  robot().release();
  app().run();
  EXPECT_EQ(plain->log, "enter ");  // caught up at the release
}

// The outer loop starts only at runModalForWindow() near the end. The click on Open then starts
// the inner loop from inside an action, so Done must stop just the inner one, with 7, and Close
// later the outer one, with 3.
TEST_F(EventsTest, NestedModalLoopsReturnTheirOwnStopCodes) {
  auto outer = keyWindow();
  Window inner(MakeRect(0, 0, 150, 100));
  std::vector<int> codes;
  Recorder opener("open:");
  opener.listen("closeInner:");
  opener.listen("closeOuter:");
  auto* open = outer->contentView()->add(std::make_unique<Button>(MakeRect(10, 10, 80, 30)));
  open->setTitle("Open");
  open->setAction("open:");
  auto* innerClose = inner.contentView()->add(std::make_unique<Button>(MakeRect(10, 10, 80, 30)));
  innerClose->setTitle("Done");
  auto* outerClose = outer->contentView()->add(std::make_unique<Button>(MakeRect(100, 10, 80, 30)));
  outerClose->setTitle("Close");
  struct Actions : Responder {
    Actions(Window* inner, std::vector<int>* codes) {
      // This action blocks in its own modal loop while the remaining script runs on inside it. The
      // code is stored only after Done has stopped that loop, and the inner window is then taken
      // off the screen.
      RegisterAction("open:", [inner, codes](Object*) {
        codes->push_back(Application::shared().runModalForWindow(inner));
        inner->orderOut();
      });
      RegisterAction("closeInner:", [](Object*) { Application::shared().stopModalWithCode(7); });
      RegisterAction("closeOuter:", [](Object*) { Application::shared().stopModalWithCode(3); });
    }
  } actions(&inner, &codes);
  open->setTarget(&actions);
  innerClose->setTarget(&actions);
  innerClose->setAction("closeInner:");
  outerClose->setTarget(&actions);
  outerClose->setAction("closeOuter:");

  robot().click(Robot::ControlTitled("Open"));
  // Runs inside the nested loop, where both loops are still active, hence a depth of 2.
  robot().then([&] {
    EXPECT_EQ(app().keyWindow(), &inner);
    EXPECT_EQ(app().modalDepth(), 2u);
  });
  robot().click(Robot::ControlTitled("Done"));
  robot().then([&] { EXPECT_EQ(app().keyWindow(), outer.get()); });  // key again after the inner loop
  robot().click(Robot::ControlTitled("Close"));
  // No app().run() is needed, since the modal loop itself drains the queue filled above.
  codes.push_back(app().runModalForWindow(outer.get()));
  // The 7 comes first because the inner call returns, and is recorded, before the outer one.
  EXPECT_EQ(codes, (std::vector<int>{7, 3}));
  EXPECT_EQ(app().modalDepth(), 0u);
}

// The script first tries to make the other window key and then clicks its button. The modal loop
// refuses the click with one beep, and the button's target hears nothing.
TEST_F(EventsTest, AModalLoopBlocksOtherWindowsAndEndsWhenTheScriptRunsOut) {
  auto other = keyWindow();
  Recorder target("act:");
  auto* b = other->contentView()->add(std::make_unique<Button>(MakeRect(0, 0, 80, 30)));
  b->setTarget(&target);
  b->setAction("act:");
  Window modal(MakeRect(0, 0, 100, 100));
  robot().then([&] { other->makeKeyWindow(); }).click(Robot::CenterOf(b));  // aimed at the blocked window
  // Nothing here calls stopModalWithCode(), so the loop returns this code once the queue is empty
  // instead of waiting for ever.
  EXPECT_EQ(app().runModalForWindow(&modal), kModalResponseStarved);
  EXPECT_EQ(target.count, 0);
  EXPECT_EQ(app().beepCount(), 1);
}

// The close box is pressed twice, first against a veto and then with permission.
TEST_F(EventsTest, TheCloseBoxAsksTheDelegateFirst) {
  // Made by hand rather than by keyWindow(), to choose a style that has a close box.
  auto win = std::make_unique<Window>(MakeRect(0, 0, 200, 100), kTitledWindowMask | kClosableWindowMask);
  win->makeKeyAndOrderFront();
  DelegateObject d;
  win->setDelegate(&d);
  d.allowClose = false;
  robot().closeWindow();
  app().run();
  EXPECT_TRUE(win->isVisible());
  d.allowClose = true;
  robot().closeWindow();
  app().run();
  EXPECT_FALSE(win->isVisible());
  // One entry for two attempts: the vetoed close must not announce itself.
  EXPECT_EQ(d.events, "willClose ");
  EXPECT_EQ(app().keyWindow(), nullptr);
}

// The script asks for 300 by 50 from 200 by 100. The minimum raises the height to 80, so the
// content grows by 100 across and shrinks by 20 down.
TEST_F(EventsTest, LiveResizeTellsTheDelegateAndResizesFlexibleViews) {
  Window win(MakeRect(0, 0, 200, 100), kTitledWindowMask | kResizableWindowMask);
  win.makeKeyAndOrderFront();
  win.setMinSize(Size{150, 80});
  DelegateObject d;
  win.setDelegate(&d);
  auto* stretchy = win.contentView()->add(std::make_unique<View>(MakeRect(10, 10, 180, 80)));
  // Both sizes are flexible, so the view takes up the whole change: 180+100=280 wide and 80-20=60
  // high, with its origin unmoved.
  stretchy->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  auto* pinned = win.contentView()->add(std::make_unique<View>(MakeRect(150, 70, 40, 20)));
  // The flexible margins lie on the low sides, so the view keeps its size and its distance from
  // the right and top edges: x is 150+100=250 and y is 70-20=50.
  pinned->setAutoresizingMask(kViewMinXMargin | kViewMinYMargin);
  // Two steps give two willResize and didResize pairs, framed by a single start and end.
  robot().resizeWindow(Size{300, 50}, 2);
  app().run();
  EXPECT_EQ(d.events, "start willResize didResize(live) willResize didResize(live) end ");
  EXPECT_EQ(win.contentSize(), (Size{300, 80}));  // the minimum height holds
  EXPECT_EQ(stretchy->frame(), MakeRect(10, 10, 280, 60));
  EXPECT_EQ(pinned->frame(), MakeRect(250, 50, 40, 20));
}

// Records which key releases reach the field and how each edit ended, while it keeps working as a
// normal text field.
class KeyField : public TextField {
 public:
  using TextField::TextField;
  void keyUp(const Event& e) override { keys += std::to_string(e.keyCode) + " "; }
  void textDidEndEditing(int movement) override {
    movements += std::to_string(movement) + " ";
    // The base class must still be called, or this override would replace the field's own handling
    // of the end of editing.
    TextField::textDidEndEditing(movement);
  }
  std::string keys, movements;
};

// The click selects "old", so typing replaces it: "12.5" loses its last character to Delete, and 7
// makes it "12.7". Return applies that text and keeps the field active; Tab then hands the editing
// to the second field.
TEST_F(EventsTest, TheFieldEditorTypesAppliesOnReturnAndMovesOnTab) {
  auto win = keyWindow();
  Recorder target("changed:");
  auto* first = win->contentView()->add(std::make_unique<KeyField>(MakeRect(10, 150, 100, 22)));
  auto* second = win->contentView()->add(std::make_unique<KeyField>(MakeRect(10, 100, 100, 22)));
  for (KeyField* f : {first, second}) {
    f->setEditable(true);
    f->setTarget(&target);
    f->setAction("changed:");
  }
  first->setStringValue("old");
  robot().click(Robot::CenterOf(first)).type("12.5").key(kKeyDelete).type("7").key(kKeyReturn);
  robot().then([&] {
    EXPECT_EQ(first->stringValue(), "12.7");
    EXPECT_TRUE(first->isEditing());  // Return applies and keeps the focus
    EXPECT_EQ(target.count, 1);
  });
  robot().key(kKeyEscape).key(kKeyTab);
  app().run();
  // 16 is from Return and 17 from Tab; Escape, pressed between them, adds no entry.
  EXPECT_EQ(first->movements, "16 17 ");
  // Searched for rather than compared whole, because the releases of the earlier keys are in the
  // string too.
  EXPECT_NE(first->keys.find("26 36 53 "), std::string::npos);  // key-ups reach the field
  // The press of Tab moves the focus before its release comes, so the release is delivered to the
  // second field.
  EXPECT_EQ(second->keys, "48 ");                                // Tab's went to the next one
  EXPECT_FALSE(first->isEditing());
  EXPECT_TRUE(second->isEditing());
  // While a field is edited, the first responder is the window's field editor and not the field,
  // so code that compares firstResponder() with a field finds no match.
  EXPECT_EQ(dynamic_cast<TextView*>(win->firstResponder()), win->fieldEditor());
  EXPECT_EQ(target.count, 1);  // Tab sends nothing by default
  EXPECT_FLOAT_EQ(first->floatValue(), 12.7f);
}

// A point of an edited field just after `prefix` of its text.
Robot::Locator After(const TextField* f, std::string prefix) {
  // The point is worked out when the robot reaches the step, not when it is queued, since the
  // text's position is known only once the field is being edited. The prefix is copied for that
  // reason, and the field must live until the script has run.
  return [f, prefix](Window&) -> std::optional<Point> {
    // Start of the text plus the measured width of the prefix, so an empty prefix gives the very
    // beginning of the text.
    const Point p{f->editedTextX() + StringWidth(prefix, f->font()), f->bounds().midY()};
    return f->convertPointToView(p, nullptr);
  };
}

// Each row starts with a click into the field (which selects its text) and
// ends with what the field holds.
TEST_F(EventsTest, AFieldEditsAsADesktopsTextField) {
  // Rows named after Ctrl send the Command mask. The scripts that use these masks copy them, as
  // they are called later from the loop.
  const uint32_t shift = kShiftKeyMask, cmd = kCommandKeyMask;
  struct Row {
    const char* what;
    const char* start;
    // Only queues steps; nothing happens until the loop below calls run().
    std::function<void(Robot&, TextField*)> script;
    const char* text;
  };
  // Right drops the click's selection and leaves the caret at the end. In "12345", two Shift-Lefts
  // then select "45", which x replaces to give "123x". In the next row Right and Left put the
  // caret before the 5, Shift-Home selects "1234", and Delete leaves "5". For the middle button
  // "45" is selected and then inserted at the start of the text, giving "4512345".
  const Row rows[] = {
      {"Home, then typing goes in first", "123", [](Robot& r, TextField*) { r.key(kKeyHome).type("9"); }, "9123"},
      {"End after Home", "123", [](Robot& r, TextField*) { r.key(kKeyHome).key(kKeyEnd).type("9"); }, "1239"},
      {"Shift-Left selects and typing replaces it", "12345",
       [=](Robot& r, TextField*) { r.key(kKeyRightArrow).key(kKeyLeftArrow, shift).key(kKeyLeftArrow, shift).type("x"); },
       "123x"},
      {"Shift-Home and Backspace", "12345",
       [=](Robot& r, TextField*) { r.key(kKeyRightArrow).key(kKeyLeftArrow).key(kKeyHome, shift).key(kKeyDelete); }, "5"},
      {"Shift-End and Delete", "12345",
       [=](Robot& r, TextField*) { r.key(kKeyHome).key(kKeyEnd, shift).key(kKeyForwardDelete); }, ""},
      {"a second click places the caret", "12345", [](Robot& r, TextField* f) { r.click(After(f, "12")).type("x"); },
       "12x345"},
      {"a drag selects", "12345",
       [](Robot& r, TextField* f) { r.press(After(f, "1")).dragTo(After(f, "123")).release().type("x"); }, "1x45"},
      {"a double click selects a word", "ab 12.5 cd", [](Robot& r, TextField* f) { r.doubleClick(After(f, "ab 1")).type("x"); },
       "ab x cd"},
      {"Ctrl-A selects everything", "12345", [=](Robot& r, TextField*) { r.key(kKeyEnd).key(kKeyA, cmd, "a").type("7"); },
       "7"},
      {"Ctrl-C copies, Ctrl-V pastes", "12", [=](Robot& r, TextField*) { r.key(kKeyC, cmd, "c").key(kKeyEnd).key(kKeyV, cmd, "v"); },
       "1212"},
      {"Ctrl-X cuts", "12",
       [=](Robot& r, TextField*) { r.key(kKeyX, cmd, "x").key(kKeyV, cmd, "v").key(kKeyV, cmd, "v"); }, "1212"},
      {"the middle button pastes what was selected", "12345",
       [=](Robot& r, TextField* f) { r.key(kKeyEnd).key(kKeyLeftArrow, shift).key(kKeyLeftArrow, shift).middleClick(After(f, "")); },
       "4512345"},
      {"a command shortcut types nothing", "12", [=](Robot& r, TextField*) { r.key(kKeyEnd).key(12, cmd, "q").type("3"); },
       "123"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto win = keyWindow();
    auto* field = win->contentView()->add(std::make_unique<TextField>(MakeRect(10, 150, 200, 22)));
    field->setEditable(true);
    field->setStringValue(row.start);
    std::string text;
    // Every row begins with all of its text selected, so a script that typed without moving the
    // caret first would replace everything.
    robot().click(Robot::CenterOf(field));
    row.script(robot(), field);
    // Reads the editor's own string while the edit is still open, so no Return or Tab is needed
    // and none can alter the result.
    robot().then([&] { text = win->fieldEditor()->string(); });
    app().run();
    EXPECT_EQ(text, row.text);
  }
}

// The order runs from the top row down and from left to right within a row, with larger y higher
// up: (10,150), (150,150), (10,60), (150,20). The disabled and the hidden field are passed over.
TEST_F(EventsTest, TabAndShiftTabGoRoundTheTextFieldsInTheirOrderOnTheScreen) {
  auto win = keyWindow();
  struct TakesFocus : View {
    using View::View;
    bool acceptsFirstResponder() override { return true; }
  };
  // Finds the name of the field being edited from its address.
  std::map<const TextField*, std::string> names;
  auto field = [&](const char* name, double x, double y) {
    auto* f = win->contentView()->add(std::make_unique<TextField>(MakeRect(x, y, 100, 22)));
    f->setEditable(true);
    names[f] = name;
    return f;
  };
  // Made out of screen order, between views that are not in the loop: one
  // that takes the focus (as a slider does), a disabled and a hidden field.
  field("bottom", 150, 20);
  TextField* topLeft = field("top left", 10, 150);
  win->contentView()->add(std::make_unique<TakesFocus>(MakeRect(10, 100, 100, 22)));
  field("disabled", 10, 20)->setEnabled(false);
  field("top right", 150, 150);
  field("hidden", 150, 60)->setHidden(true);
  field("middle", 10, 60);
  std::vector<std::string> seen;
  // A field that is not in the map would come out as an empty name, so a wrong stop shows up as a
  // difference in the list.
  auto look = [&] { seen.push_back(names[win->fieldEditor()->field()]); };
  robot().click(Robot::CenterOf(topLeft)).then(look);
  // Four Tabs for four fields, so the last one has to wrap from the bottom back to the top left.
  for (int i = 0; i < 4; ++i) robot().key(kKeyTab).then(look);
  // Going backwards from the top left wraps to the bottom first, then reaches the middle.
  for (int i = 0; i < 2; ++i) robot().key(kKeyTab, kShiftKeyMask).then(look);
  // Tab from the view out of the loop goes on from its place.
  robot().click(Robot::At({60, 111})).key(kKeyTab).then(look);
  app().run();
  // The second "middle" comes from the click on the plain view at y=100: it lies between the top
  // row and the middle field, so Tab goes on to the latter.
  EXPECT_EQ(seen, (std::vector<std::string>{"top left", "top right", "middle", "bottom", "top left", "bottom", "middle",
                                            "middle"}));
}

// The field is 60 wide and the text much wider, so at any time only part of it can show. Both
// positions are taken during the script because Home scrolls the text again.
TEST_F(EventsTest, ALongTextScrollsToKeepTheCaretInView) {
  auto win = keyWindow();
  auto* field = win->contentView()->add(std::make_unique<TextField>(MakeRect(10, 150, 60, 22)));
  field->setEditable(true);
  double endAfterTyping = 0, startAfterHome = 0;
  robot().click(Robot::CenterOf(field)).type("a preset name far longer than its field");
  // Start of the text plus its full width is where the caret stands after typing. The start has to
  // lie left of the field for this to fall inside it.
  robot().then([&] { endAfterTyping = field->editedTextX() + StringWidth(win->fieldEditor()->string(), field->font()); });
  robot().key(kKeyHome);
  robot().then([&] { startAfterHome = field->editedTextX(); });
  app().run();
  EXPECT_LE(endAfterTyping, field->bounds().maxX());  // the end, where the caret is, shows
  // Also bounds the scrolling from the other side: the end stays within 10 of the right edge and
  // is not pushed further in than that.
  EXPECT_GT(endAfterTyping, field->bounds().maxX() - 10);
  EXPECT_GE(startAfterHome, 0);  // and so does the start again after Home
}

// After the press the view is out of the window but still alive in removed. The drag and release
// that follow must cope without it.
TEST_F(EventsTest, AViewRemovedDuringItsOwnMouseDownLeavesNoDanglingPointer) {
  auto win = keyWindow();
  std::unique_ptr<View> removed;
  struct SelfRemoving : View {
    SelfRemoving(Rect f, std::unique_ptr<View>* keep) : View(f), keep(keep) {}
    // Accepting focus lets the press make this view first responder, so its removal has a
    // reference in the window to clear.
    bool acceptsFirstResponder() override { return true; }
    // removeFromSuperview() gives up ownership. Storing the result keeps the object alive while
    // its own method is still running; dropping it would destroy the view in the middle of the
    // call.
    void mouseDown(const Event&) override { *keep = removeFromSuperview(); }
    std::unique_ptr<View>* keep;
  };
  win->contentView()->add(std::make_unique<SelfRemoving>(MakeRect(0, 0, 50, 50), &removed));
  robot().press(Robot::At({25, 25})).dragTo(Robot::At({30, 30})).release();
  app().run();
  // Shows that mouseDown really ran, without which the next check would prove nothing.
  EXPECT_NE(removed, nullptr);
  EXPECT_EQ(win->firstResponder(), nullptr);
}

}  // namespace
