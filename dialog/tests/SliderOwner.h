// The owner of a composite slider in tests: logs each action with the clock
// and the value the slider hands over, and may then do something more (close
// the window, say).
#ifndef TESSERLACE_DIALOG_TESTS_SLIDEROWNER_H
#define TESSERLACE_DIALOG_TESTS_SLIDEROWNER_H

#include <functional>
#include <vector>

#include "dialog/MySliderGVP.h"
#include "platform/ui/Application.h"

struct Sent {
  double time;
  float value;
};

class SliderOwner : public ui::Responder {
 public:
  explicit SliderOwner(MySliderGVP* slider) {
    RegisterAction("act:", [this, slider](ui::Object*) {
      sent.push_back({ui::Application::shared().now(), slider->Value()});
      if (after) after();
    });
    slider->setTarget(this);
    slider->setAction("act:");
  }
  std::vector<Sent> sent;
  std::function<void()> after;
};

#endif
