// Push, toggle, check-box and radio buttons, with bezels, titles, images,
// states and key equivalents.
#ifndef TESSERLACE_PLATFORM_UI_BUTTON_H
#define TESSERLACE_PLATFORM_UI_BUTTON_H

#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/Theme.h"

namespace ui {

enum class ButtonType {
  MomentaryLight = 0,
  PushOnPushOff = 1,
  Toggle = 2,
  Switch = 3,  // check box
  Radio = 4,
  MomentaryChange = 5,
  OnOff = 6,
  MomentaryPushIn = 7,
};

constexpr int kOffState = 0;
constexpr int kOnState = 1;
constexpr int kMixedState = -1;

class Button : public Control {
 public:
  explicit Button(Rect frame);

  std::string title() const override { return title_; }
  void setTitle(const std::string& t);
  ButtonType buttonType() const { return type_; }
  void setButtonType(ButtonType t);
  int bezelStyle() const { return bezel_; }
  void setBezelStyle(int style);
  bool isBordered() const { return bordered_; }
  void setBordered(bool b);
  int state() const { return state_; }
  void setState(int s);
  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> img);
  // "\r" answers Return (and Enter), "\x1b" Escape.
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(const std::string& k) {
    keyEquivalent_ = k;
    setNeedsDisplay();
  }
  // Return presses it: drawn as the window's default button.
  bool isDefaultButton() const { return keyEquivalent_ == "\r" && keyMask_ == 0; }
  uint32_t keyEquivalentModifierMask() const { return keyMask_; }
  void setKeyEquivalentModifierMask(uint32_t m) { keyMask_ = m; }

  double doubleValue() const override { return state_; }
  void setDoubleValue(double v) override;

  void drawRect(GraphicsContext& ctx, const Rect& dirty) override;
  // The button's face alone, as its cell draws it, in `frame`.
  void drawBezelWithFrame(GraphicsContext& ctx, const Rect& frame) const;
  // A press follows the mouse until release; the action goes out when the
  // mouse is released inside. Disabled buttons ignore it.
  void mouseDown(const Event& e) override;
  bool performKeyEquivalent(const Event& e) override;
  bool hasKeyEquivalent(const Event& e) const override;
  void performClick() override;
  bool setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) override;

 protected:
  // The state after a click: toggles flip, radios turn on, momentary stay.
  void advanceState();

 private:
  std::string title_;
  ButtonType type_ = ButtonType::MomentaryLight;
  int bezel_ = kRoundedBezelStyle;
  bool bordered_ = true;
  int state_ = kOffState;
  std::shared_ptr<Image> image_;
  std::string keyEquivalent_;
  uint32_t keyMask_ = 0;
};

}  // namespace ui

#endif
