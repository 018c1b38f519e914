// The slider of the composite slider: a release waits 0.4 s for a second
// click before it counts; a double click resets the composite at once.
#ifndef TESSERLACE_DIALOG_MYSLIDERSMALLGVP_H
#define TESSERLACE_DIALOG_MYSLIDERSMALLGVP_H

#include <memory>

#include "platform/ui/Slider.h"
#include "platform/ui/Timer.h"

class MySliderSmallGVP : public ui::Slider {
 public:
  static constexpr double kDoubleClickWindow = 0.4;

  explicit MySliderSmallGVP(ui::Rect frame) : ui::Slider(frame) {}
  ~MySliderSmallGVP() override;

  unsigned char isScrolled() const { return isScrolled_; }
  void setIsScrolled(unsigned char v) { isScrolled_ = v; }

  bool acceptsFirstResponder() override { return true; }
  // A disabled slider ignores the press, its release and a double click.
  void mouseDown(const ui::Event& e) override;
  void rightMouseDown(const ui::Event& e) override;
  // The single-click timer: the release counts unless a double click came.
  void CheckDoubleClick();

 private:
  unsigned char isScrolled_ = 0;
  std::shared_ptr<ui::Timer> myTimer;
  int timesIsBroken = 0;
};

#endif
