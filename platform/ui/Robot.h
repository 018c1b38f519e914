// A test robot for the headless back end: whole gestures queued in order and
// turned into events only when delivered, addressed to whatever window is key
// at that moment. Virtual time moves only through wait().
#ifndef TESSERLACE_PLATFORM_UI_ROBOT_H
#define TESSERLACE_PLATFORM_UI_ROBOT_H

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Event.h"

namespace ui {

class View;
class Window;

class Robot {
 public:
  // Where a gesture goes, found in the key window when it is delivered.
  using Locator = std::function<std::optional<Point>(Window& keyWindow)>;
  static Locator At(Point windowPoint);
  static Locator CenterOf(const View* view);
  static Locator InView(const View* view, Point viewPoint);
  // The first visible control with that title, or that tag.
  static Locator ControlTitled(const std::string& title);
  static Locator ControlTagged(int tag);

  Robot& moveTo(Locator where);
  Robot& click(Locator where, uint32_t modifiers = 0);
  Robot& doubleClick(Locator where);
  Robot& rightClick(Locator where);
  Robot& middleClick(Locator where);
  Robot& press(Locator where, uint32_t modifiers = 0, int clickCount = 1);
  Robot& dragTo(Locator where, int steps = 1);
  Robot& release();
  Robot& scroll(Locator where, double deltaY);
  Robot& leaveWindow();
  // A key pressed and released; without characters they follow the key code.
  Robot& key(uint16_t keyCode, uint32_t modifiers = 0, std::string characters = "");
  Robot& keyDown(uint16_t keyCode, uint32_t modifiers = 0, std::string characters = "");
  Robot& keyUp(uint16_t keyCode, uint32_t modifiers = 0, std::string characters = "");
  Robot& type(const std::string& text);
  Robot& closeWindow();
  Robot& resizeWindow(Size size, int steps = 1);
  Robot& wait(double seconds);
  // Runs `f` when reached, inside whatever loop is waiting then.
  Robot& then(std::function<void()> f);

  size_t pending() const { return steps_.size() + ready_.size(); }
  // What is left of the script, for a test that must have used all of it;
  // empty when nothing is.
  std::string undelivered() const;
  void clear();
  // Gestures whose locator found nothing, or that had no key window.
  const std::vector<std::string>& errors() const { return errors_; }
  Point mouseLocation() const { return mouse_; }

  // The back end's side.
  enum class Next { Event, Waited, Empty };
  Next next(double* clock, double deadline, Event* out);

 private:
  struct Step {
    enum class Kind { Emit, Wait, Call } kind = Kind::Emit;
    const char* what = "";
    std::function<void(std::deque<Event>*)> emit;
    double seconds = 0;
    bool started = false;
    double end = 0;
    std::function<void()> call;
  };
  Robot& emit(const char* what, std::function<void(std::deque<Event>*)> make);
  Robot& mouse(EventType type, Locator where, uint32_t modifiers, int clickCount, const char* what);
  Event base(EventType type) const;

  std::deque<Step> steps_;
  std::deque<Event> ready_;
  std::vector<std::string> errors_;
  Point mouse_{-1e9, -1e9};
  bool buttonDown_ = false;
  int clickCount_ = 0;
  uint32_t heldModifiers_ = 0;
};

}  // namespace ui

#endif
