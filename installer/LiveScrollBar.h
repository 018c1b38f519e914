// A vertical scroll bar with an integer value between two limits and a
// live-tracking routine called with the Carbon part codes while the user
// works it (arrows and page areas: the routine moves the value; the thumb:
// the bar has moved already).
#ifndef TESSERLACE_INSTALLER_LIVESCROLLBAR_H
#define TESSERLACE_INSTALLER_LIVESCROLLBAR_H

#include <cstdint>

#include "platform/ui/Scroller.h"
#include "platform/ui/carbon/CarbonTypes.h"

enum : ControlPartCode {
  kControlUpButtonPart = 20,
  kControlDownButtonPart = 21,
  kControlPageUpPart = 22,
  kControlPageDownPart = 23,
  kControlIndicatorPart = 129,
};

class LiveScrollBar;
typedef void (*ControlActionProcPtr)(LiveScrollBar* bar, ControlPartCode part);
typedef ControlActionProcPtr ControlActionUPP;
inline ControlActionUPP NewControlActionUPP(ControlActionProcPtr proc) { return proc; }

class LiveScrollBar : public ui::Scroller {
 public:
  explicit LiveScrollBar(ui::Rect frame);
  void setLimits(int32_t lo, int32_t hi);
  void setValue(int32_t v);
  int32_t value() const { return value_; }
  int32_t minimum() const { return lo_; }
  int32_t maximum() const { return hi_; }
  void setLiveProc(ControlActionUPP proc) { proc_ = proc; }
  // What a press on `part` does (the Scroller's action in Carbon terms).
  void track(ControlPartCode part);

 private:
  int32_t lo_ = 0, hi_ = 0, value_ = 0;
  ControlActionUPP proc_ = nullptr;
};

#endif
