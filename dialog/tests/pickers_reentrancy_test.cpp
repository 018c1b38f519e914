// The picker, the dial, the list and the clickable text against their own
// window: every way each sends its action may close and free the window.
// The freed-memory cases are caught by the sanitizer build.
#include <gtest/gtest.h>

#include "dialog/ClickableTextGVP.h"
#include "dialog/MyBlickGVP.h"
#include "dialog/MyListGVP.h"
#include "dialog/MyRotorGVP.h"
#include "platform/ui/tests/HeadlessFixture.h"

using namespace ui;

namespace {

// A row works only as a pair: operate gets the View* that its own make returned, so its casts to
// MyBlickGVP or MyRotorGVP hold only for a view made by the same row. Both std::functions run
// before the application loop starts. The robot merely queues the input, which is played back
// later.
struct Gesture {
  const char* name;
  std::function<View*(View* content, ActionSender* unused)> make;
  std::function<void(Robot&, View*)> operate;
};

// A picker with one field and one stepper for its azimuth.
MyBlickGVP* Picker(View* c) {
  auto* p = c->add(std::make_unique<MyBlickGVP>(MakeRect(10, 10, 120, 120)));
  auto* f = c->add(std::make_unique<MyBlickTextFieldGVP>(MakeRect(140, 100, 60, 22)));
  auto* s = c->add(std::make_unique<MyBlickStepperGVP>(MakeRect(210, 100, 13, 22)));
  std::string error;
  // The field and stepper are siblings of the picker in the content view, and the outlets are the
  // link by which FieldOf and StepperOf find them again. The wiring comes before awakeFromNib, in
  // the order a loaded nib would give.
  p->setOutlet("iAlphaBlickE", f, &error);
  p->setOutlet("iAlphaBlickS", s, &error);
  f->setEditable(true);
  f->setOwner(p);
  s->setTarget(p);
  s->setAction("SteppersChanged:");
  p->awakeFromNib();
  return p;
}

// The static_cast is unchecked, so FieldOf and StepperOf take only a view built by Picker.
MyBlickTextFieldGVP* FieldOf(View* v) { return static_cast<MyBlickGVP*>(v)->iAlphaBlickE(); }
MyBlickStepperGVP* StepperOf(View* v) { return static_cast<MyBlickGVP*>(v)->iAlphaBlickS(); }
MyRotorGVP* Dial(View* c) { return c->add(std::make_unique<MyRotorGVP>(MakeRect(10, 10, 120, 120))); }

MyListGVP* List(View* c) {
  auto* l = c->add(std::make_unique<MyListGVP>(MakeRect(10, 10, 200, 117)));
  const char* lines[] = {"Default", "\t..", "Rime"};
  l->CreateImage(3, lines);
  return l;
}

// Waits are chosen to outlast the controls' own delays: the dial sends 0.4 s after a mouse release
// and 0.5 s after a stepper click, hence 0.5 and 0.7 here. With a shorter wait the action would
// fall into the later moves instead of the gesture itself.
const Gesture kGestures[] = {
    {"picker, single click", [](View* c, ActionSender*) { return Picker(c); },
     [](Robot& r, View* v) { r.click(Robot::InView(v, {60, 90})).wait(0.5); }},
    {"picker, double click", [](View* c, ActionSender*) { return Picker(c); },
     [](Robot& r, View* v) { r.doubleClick(Robot::InView(v, {60, 90})).wait(0.5); }},
    {"picker, stepper", [](View* c, ActionSender*) { return Picker(c); },
     [](Robot& r, View* v) { r.press(Robot::InView(StepperOf(v), {6, 16})).wait(0.7).release(); }},
    {"picker, field Return", [](View* c, ActionSender*) { return Picker(c); },
     [](Robot& r, View* v) { r.click(Robot::CenterOf(FieldOf(v))).type("33").key(kKeyReturn); }},
    {"dial, single click", [](View* c, ActionSender*) { return Dial(c); },
     [](Robot& r, View* v) { r.click(Robot::InView(v, {60, 105})).wait(0.5); }},
    {"dial, double click", [](View* c, ActionSender*) { return Dial(c); },
     [](Robot& r, View* v) { r.doubleClick(Robot::InView(v, {60, 105})).wait(0.5); }},
    {"dial, stepper", [](View* c, ActionSender*) { return Dial(c); },
     [](Robot& r, View* v) { r.click(Robot::InView(static_cast<MyRotorGVP*>(v)->iStepper(), {6, 16})).wait(0.7); }},
    {"dial, field Return", [](View* c, ActionSender*) { return Dial(c); },
     [](Robot& r, View* v) { r.click(Robot::CenterOf(static_cast<MyRotorGVP*>(v)->iText())).type("33").key(kKeyReturn); }},
    {"list, click", [](View* c, ActionSender*) { return List(c); },
     [](Robot& r, View* v) { r.click(Robot::InView(v, {50, 90})); }},
    {"list, arrow key", [](View* c, ActionSender*) { return List(c); },
     [](Robot& r, View* v) { r.then([v] { v->window()->makeFirstResponder(v); }).key(kKeyDownArrow); }},
};

TEST(PickersReentrancy, AnActionThatFreesItsOwnWindowIsTheLastThingEachControlDoes) {
  UseHeadlessBackend();
  // It covers the same area as the window under test, so input that follows the close still has a
  // window to land in.
  auto backdrop = std::make_unique<Window>(MakeRect(0, 0, 400, 300));
  backdrop->makeKeyAndOrderFront();
  Robot& robot = UseHeadlessBackend(false).robot();
  auto run = [&](const char* name, const std::function<View*(View*, std::unique_ptr<Window>*, Object*)>& make,
                 const std::function<void(Robot&, View*)>& operate) {
    SCOPED_TRACE(name);
    auto win = std::make_unique<Window>(MakeRect(100, 100, 300, 200));
    win->makeKeyAndOrderFront();
    int closed = 0;
    // The counter and the unique_ptr are locals of run, outside the window, so they can still be
    // read after reset has freed the window together with the control that is sending.
    struct Closer : Responder {
      Closer(std::unique_ptr<Window>* win, int* closed) {
        RegisterAction("act:", [win, closed](Object*) {
          ++*closed;
          win->reset();
        });
      }
    } closer(&win, &closed);
    View* v = make(win->contentView(), &win, &closer);
    operate(robot, v);
    // After the close the pointer moves twice with a second between, enough for a leftover 0.4 or
    // 0.5 s timer of the freed control to fire and be noticed.
    robot.moveTo(Robot::At({60, 40})).wait(1).moveTo(Robot::At({61, 41}));
    Application::shared().run();
    // One means both that the action arrived and that the rest of the gesture sent no second one.
    // From here on the control's pointer dangles and must not be used.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(win, nullptr);
    EXPECT_TRUE(robot.errors().empty()) << robot.errors().front();
    // The robot is shared by the runs, so one row's errors would otherwise fail the next row too.
    robot.clear();
  };
  for (const Gesture& g : kGestures) {
    run(g.name,
        [&g](View* c, std::unique_ptr<Window>*, Object* closer) {
          View* v = g.make(c, nullptr);
          // Each control in the table has to derive from ActionSender, or this cast gives null.
          // For a picker only its own target is set here: its stepper still reports to the picker,
          // which then sends "act:" to the closer.
          auto* sender = dynamic_cast<ActionSender*>(v);
          sender->setTarget(closer);
          sender->setAction("act:");
          return v;
        },
        g.operate);
  }
  run("clickable text",
      [](View* c, std::unique_ptr<Window>*, Object* closer) {
        ClickableTextGVP* t = CreateTextControl(10, 10, 120, 20, c, "Link", 1, 0);
        t->setTarget(closer);
        t->setAction("act:");
        return static_cast<View*>(t);
      },
      [](Robot& r, View* v) { r.click(Robot::CenterOf(v)); });
  backdrop.reset();
}

}  // namespace
