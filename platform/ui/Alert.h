// A modal alert panel: an icon, a message, informative text and buttons.
#ifndef TESSERLACE_PLATFORM_UI_ALERT_H
#define TESSERLACE_PLATFORM_UI_ALERT_H

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Object.h"
#include "platform/ui/Window.h"

namespace ui {

class Button;

enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

constexpr int kAlertFirstButtonReturn = 1000;
constexpr int kAlertSecondButtonReturn = 1001;
constexpr int kAlertThirdButtonReturn = 1002;

class Alert : public Object, public WindowDelegate {
 public:
  Alert();
  ~Alert() override;

  void setMessageText(const std::string& t) { message_ = t; }
  const std::string& messageText() const { return message_; }
  void setInformativeText(const std::string& t) { informative_ = t; }
  const std::string& informativeText() const { return informative_; }
  void setAlertStyle(AlertStyle s) { style_ = s; }
  AlertStyle alertStyle() const { return style_; }
  // The first button is the default (Return); one titled "Cancel" answers Escape.
  void addButtonWithTitle(const std::string& title);
  const std::vector<std::string>& buttonTitles() const { return titles_; }

  // Shows the panel over whatever is key (or alone), runs a modal loop until
  // a button ends it: kAlertFirstButtonReturn + the button's index. Without a
  // button an "OK" button is added.
  int runModal();
  // The panel while runModal runs (null before and after).
  Window* window() const { return window_.get(); }
  // The window manager's close declines: No or Cancel where the alert has
  // one, its only button otherwise (an alert with neither has no close box).
  bool windowShouldClose(Window* window) override;

 private:
  void build();
  std::string message_, informative_;
  AlertStyle style_ = AlertStyle::Warning;
  std::vector<std::string> titles_;
  std::unique_ptr<Window> window_;
  int declining_ = -1;  // the button a close stands for
};

}  // namespace ui

#endif
