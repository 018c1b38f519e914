// A scroll bar: a knob in a slot with the two arrows together at the end.
// Its value (0..1) is the knob's position, 0 at the top (or left).
#ifndef TESSERLACE_PLATFORM_UI_SCROLLER_H
#define TESSERLACE_PLATFORM_UI_SCROLLER_H

#include "platform/ui/Control.h"

namespace ui {

enum ScrollerPart : int {
  kScrollerNoPart = 0,
  kScrollerDecrementPage = 1,
  kScrollerKnob = 2,
  kScrollerIncrementPage = 3,
  kScrollerDecrementLine = 4,
  kScrollerIncrementLine = 5,
  kScrollerKnobSlot = 6,
};

class Scroller : public Control {
 public:
  static double scrollerWidth() { return 15; }
  explicit Scroller(Rect frame) : Control(frame) {}

  double knobProportion() const { return proportion_; }
  void setKnobProportion(double p);
  // Kept to 0..1 (NaN: 0).
  void setDoubleValue(double v) override;
  // The part the last press hit (what the action asks about).
  int hitPart() const { return hitPart_; }
  int testPart(Point viewPoint) const;
  bool isVertical() const { return frame().height() >= frame().width(); }

  // Dragging the knob moves the value and sends the action at each move;
  // the arrows and the slot send it (repeating while held) and leave the
  // value to the target.
  void mouseDown(const Event& e) override;
  void drawRect(GraphicsContext& ctx, const Rect& dirty) override;

  Rect rectForPart(int part) const;

 private:
  double proportion_ = 0.2;
  int hitPart_ = kScrollerNoPart;
};

}  // namespace ui

#endif
