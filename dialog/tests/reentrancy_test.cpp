// Controls against their own window: an action that closes and frees the
// window from every kind of control, and disabled controls taking no input.
// The freed-memory cases are caught by the sanitizer build.
#include <gtest/gtest.h>

#include <cstring>

#include "dialog/MyCheckBoxGVP.h"
#include "dialog/MyColorButtonGVP.h"
#include "dialog/MyImgButtonGVP.h"
#include "host/Globals.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Scroller.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Stepper.h"
#include "platform/ui/TextField.h"
#include "platform/ui/tests/HeadlessFixture.h"

using namespace ui;

namespace {

// Counts calls of PickTeal across tests, so a case that checks it sets it to 0 first.
int gPicks = 0;

// Answers at once with a fixed colour and 0, meaning no error, so a request for a colour never
// waits for a person.
OSErr PickTeal(ColorServicesInfo* info) {
  ++gPicks;
  info->colorComponents[0] = 0;
  info->colorComponents[1] = 128;
  info->colorComponents[2] = 128;
  return 0;
}

class ReentrancyTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // FilterRecord is a plain struct, and zeroing it leaves colorServices as the one callback that
    // is set.
    std::memset(&record, 0, sizeof record);
    record.colorServices = &PickTeal;
    gFilterRecord = &record;
    backdrop = keyWindow(400, 300);  // stays key once the window under test is gone
  }
  void TearDown() override {
    // The global points into this fixture, so it is cleared before the record goes away.
    gFilterRecord = nullptr;
    HeadlessTest::TearDown();
  }
  FilterRecord record;
  std::unique_ptr<Window> backdrop;
};

// The view given to operate is alive while the input is being queued but may be freed halfway
// through the playback. Steps that come after the action must not need it, which is why the
// continuous slider uses window points.
struct Control_ {
  const char* name;
  // Makes the control in `content`, aimed at `target` with "act:".
  std::function<View*(View* content, Object* target)> make;
  // Operates it once.
  std::function<void(Robot&, View*)> operate;
};

// The content view takes ownership, and the returned pointer is good as long as the window lives.
// Keeping the concrete type T lets a row go on with calls such as setMaxValue.
template <class T>
T* Aimed(View* content, Object* target, std::unique_ptr<T> control) {
  T* c = content->add(std::move(control));
  c->setTarget(target);
  c->setAction("act:");
  return c;
}

// The button is not loaded from a nib, so awakeFromNib is called by hand before the type is set.
// The rows use type 0 for push, 1 for toggle, 2 for hover and 3 for animated.
MyImgButtonGVP* ImgButton(View* content, Object* target, int type) {
  auto* b = Aimed(content, target, std::make_unique<MyImgButtonGVP>(MakeRect(20, 20, 60, 40)));
  b->awakeFromNib();
  b->setType(type);
  b->setEnabled(1);
  return b;
}

void Click(Robot& r, View* v) { r.click(Robot::CenterOf(v)); }

// Shared by both tests: enabled, a row must send "act:" exactly once, and disabled, the same
// gesture must send nothing. A new row has to suit both.
const Control_ kControls[] = {
    {"push button", [](View* c, Object* t) { return Aimed(c, t, std::make_unique<Button>(MakeRect(20, 20, 90, 30))); },
     Click},
    {"push button by its Return key",
     [](View* c, Object* t) {
       auto* b = Aimed(c, t, std::make_unique<Button>(MakeRect(20, 20, 90, 30)));
       // The key goes to the key window and not to a view, so the row's operate has no use for its
       // View* argument.
       b->setKeyEquivalent("\r");
       return b;
     },
     [](Robot& r, View*) { r.key(kKeyReturn); }},
    {"image button, push", [](View* c, Object* t) { return ImgButton(c, t, 0); }, Click},
    {"image button, hover", [](View* c, Object* t) { return ImgButton(c, t, 2); }, Click},
    {"image button, animated", [](View* c, Object* t) { return ImgButton(c, t, 3); }, Click},
    {"check box",
     [](View* c, Object* t) { return Aimed(c, t, std::make_unique<MyCheckBoxGVP>(MakeRect(20, 20, 90, 22))); }, Click},
    {"colour button",
     [](View* c, Object* t) {
       auto* b = Aimed(c, t, std::make_unique<MyColorButtonGVP>(MakeRect(20, 20, 60, 30)));
       b->awakeFromNib();
       return b;
     },
     Click},
    {"slider, on release",
     [](View* c, Object* t) { return Aimed(c, t, std::make_unique<Slider>(MakeRect(20, 20, 150, 22))); }, Click},
    {"slider, continuous while dragged",
     [](View* c, Object* t) {
       auto* s = Aimed(c, t, std::make_unique<Slider>(MakeRect(20, 20, 150, 22)));
       // Continuous sending puts the action at the start of the drag instead of at the release, so
       // the remaining moves and the release arrive with the window already gone.
       s->setContinuous(true);
       return s;
     },
     // Window points: the slider is gone after the press.
     [](Robot& r, View*) { r.press(Robot::At({40, 31})).dragTo(Robot::At({140, 31}), 3).release(); }},
    {"stepper",
     [](View* c, Object* t) {
       auto* s = Aimed(c, t, std::make_unique<Stepper>(MakeRect(20, 20, 13, 22)));
       s->setMaxValue(10);
       return s;
     },
     [](Robot& r, View* v) { r.press(Robot::InView(v, {6, 18})).wait(0.8).release(); }},
    {"scroller arrow",
     [](View* c, Object* t) { return Aimed(c, t, std::make_unique<Scroller>(MakeRect(20, 20, 15, 150))); },
     [](Robot& r, View* v) {
       // The arrow's place is asked of the scroller while it still exists, so the row does not
       // depend on the layout. The 0.8 s hold leaves time for repeats, which must not reach a
       // freed scroller.
       const ui::Rect arrow = static_cast<Scroller*>(v)->rectForPart(kScrollerIncrementLine);
       r.press(Robot::InView(v, {arrow.midX(), arrow.midY()})).wait(0.8).release();
     }},
    {"pop-up menu",
     [](View* c, Object* t) {
       // Set at y 100 to leave room beneath it: the drag ends at y -8, which is 8 points below the
       // control's lower edge.
       auto* p = Aimed(c, t, std::make_unique<PopUpButton>(MakeRect(20, 100, 120, 24)));
       p->addItemsWithTitles({"One", "Two"});
       return p;
     },
     [](Robot& r, View* v) { r.press(Robot::CenterOf(v)).dragTo(Robot::InView(v, {60, -8})).release(); }},
    {"text field, Return",
     [](View* c, Object* t) {
       auto* f = Aimed(c, t, std::make_unique<TextField>(MakeRect(20, 20, 120, 22)));
       f->setEditable(true);
       return f;
     },
     [](Robot& r, View* v) { r.click(Robot::CenterOf(v)).type("5").key(kKeyReturn); }},
};

// The window under test is freed by the control's action; the rest of the
// gesture and a move over the same place go to the backdrop.
TEST_F(ReentrancyTest, AnActionThatFreesItsOwnWindowIsTheLastThingTheControlDoes) {
  for (const Control_& c : kControls) {
    SCOPED_TRACE(c.name);
    auto win = keyWindow(300, 200);
    int closed = 0;
    // Counting comes before the reset, because the reset destroys the sender and its window while
    // the action is still running.
    struct Closer : Responder {
      Closer(std::unique_ptr<Window>* win, int* closed) {
        RegisterAction("act:", [win, closed](Object*) {
          ++*closed;
          win->reset();
        });
      }
    } closer(&win, &closed);
    // This pointer dangles once the loop has run, so the checks below look only at the counter,
    // the window's owner and the key window.
    View* control = c.make(win->contentView(), &closer);
    c.operate(robot(), control);
    robot().moveTo(Robot::At({60, 40})).wait(0.5).moveTo(Robot::At({61, 41}));
    app().run();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(win, nullptr);
    EXPECT_EQ(app().keyWindow(), backdrop.get());
  }
}

// A view of ours with its own enabled flag: the window's rule covers it too.
class HomeMadeControl : public View {
 public:
  using View::View;
  bool isInputEnabled() const override { return enabled; }
  // Accepting the focus matters here: makeFirstResponder can then succeed, and it is left to
  // isInputEnabled to keep keys out.
  bool acceptsFirstResponder() override { return true; }
  void mouseDown(const Event&) override { log += "down "; }
  void mouseUp(const Event&) override { log += "up "; }
  void rightMouseDown(const Event&) override { log += "right "; }
  void scrollWheel(const Event&) override { log += "scroll "; }
  void keyDown(const Event&) override { log += "key "; }
  bool enabled = false;
  std::string log;
};

TEST_F(ReentrancyTest, ADisabledControlTakesNoPressReleaseDoubleClickOrKey) {
  struct Case {
    Control_ control;
    std::function<std::string(View*)> state;  // what must not change
  };
  // A dynamic_cast to a base class matches whatever derives from it, so the broad Control comes
  // last, after the types with a more telling state of their own.
  auto stateOf = [](View* v) -> std::string {
    if (auto* h = dynamic_cast<HomeMadeControl*>(v)) return h->log;
    if (auto* p = dynamic_cast<PopUpButton*>(v)) return std::to_string(p->indexOfSelectedItem());
    if (auto* b = dynamic_cast<Button*>(v)) return std::to_string(b->state());
    if (auto* i = dynamic_cast<MyImgButtonGVP*>(v)) return std::to_string(i->state()) + std::to_string(i->iState_());
    if (auto* f = dynamic_cast<TextField*>(v)) return f->stringValue();
    if (auto* c = dynamic_cast<Control*>(v)) return FormatNumber(c->doubleValue());
    return "";
  };
  // A copy, so that the extra rows below run only in this test. The home-made view, for one, sends
  // no action and could not close a window.
  std::vector<Control_> cases(std::begin(kControls), std::end(kControls));
  cases.push_back({"image button, toggle", [](View* c, Object* t) { return ImgButton(c, t, 1); }, Click});
  cases.push_back({"toggle button",
                   [](View* c, Object* t) {
                     auto* b = Aimed(c, t, std::make_unique<Button>(MakeRect(20, 20, 90, 30)));
                     b->setButtonType(ButtonType::PushOnPushOff);
                     return b;
                   },
                   Click});
  cases.push_back({"a view of our own",
                   [](View* c, Object*) { return c->add(std::make_unique<HomeMadeControl>(MakeRect(20, 20, 60, 40))); },
                   Click});
  cases.push_back({"an enabled part of a disabled control of our own",
                   [](View* c, Object* t) {
                     // The button fills the whole 100 by 40 area and stays enabled itself, so a
                     // click in the centre hits it. It has to stay silent only because the view
                     // around it is disabled.
                     auto* whole = c->add(std::make_unique<HomeMadeControl>(MakeRect(20, 20, 100, 40)));
                     Aimed(whole, t, std::make_unique<Button>(MakeRect(0, 0, 100, 40)));
                     return whole;
                   },
                   Click});
  for (const Control_& c : cases) {
    SCOPED_TRACE(c.name);
    auto win = keyWindow(300, 200);
    Recorder target("act:");
    View* v = c.make(win->contentView(), &target);
    // More than one of these casts may fit, as the image and colour buttons are switched through
    // their own int setters as well. The home-made view needs none, since its flag starts false.
    if (auto* ctl = dynamic_cast<Control*>(v)) ctl->setEnabled(false);
    if (auto* i = dynamic_cast<MyImgButtonGVP*>(v)) i->setEnabled(0);
    if (auto* k = dynamic_cast<MyColorButtonGVP*>(v)) k->setEnabled(0);
    // Set before the state is noted, so a "5" or "7" that got through would differ from the "3".
    if (auto* f = dynamic_cast<TextField*>(v)) f->setStringValue("3");
    const std::string before = stateOf(v);
    gPicks = 0;
    c.operate(robot(), v);
    robot().doubleClick(Robot::CenterOf(v)).rightClick(Robot::CenterOf(v)).scroll(Robot::CenterOf(v), 3);
    // The focus is forced onto the view in a queued step, after the mouse input, so the keys are
    // aimed at the disabled control itself.
    robot().then([&] { win->makeFirstResponder(v); }).type("7").key(kKeyReturn).key(kKeyUpArrow);
    app().run();
    EXPECT_EQ(target.count, 0);
    EXPECT_EQ(gPicks, 0);
    // The view may still be read here, because this target only counts and does not close the
    // window.
    EXPECT_EQ(stateOf(v), before);
  }
}

}  // namespace
