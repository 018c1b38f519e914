// A rectangle of a view that reports the mouse entering, leaving and moving
// inside it to its owner.
#ifndef TESSERLACE_PLATFORM_UI_TRACKINGAREA_H
#define TESSERLACE_PLATFORM_UI_TRACKINGAREA_H

#include "platform/ui/Geometry.h"

namespace ui {

class Responder;

enum TrackingOptions : unsigned {
  kTrackingMouseEnteredAndExited = 0x01,
  kTrackingMouseMoved = 0x02,
  kTrackingCursorUpdate = 0x04,
  kTrackingActiveWhenFirstResponder = 0x10,
  kTrackingActiveInKeyWindow = 0x20,
  kTrackingActiveInActiveApp = 0x40,
  kTrackingActiveAlways = 0x80,
  kTrackingInVisibleRect = 0x200,
  kTrackingEnabledDuringMouseDrag = 0x400,
};

class TrackingArea {
 public:
  // `rect` is in the coordinates of the view it is added to.
  TrackingArea(Rect rect, unsigned options, Responder* owner) : rect_(rect), options_(options), owner_(owner) {}
  const Rect& rect() const { return rect_; }
  unsigned options() const { return options_; }
  Responder* owner() const { return owner_; }
  bool isMouseInside() const { return inside_; }
  void setMouseInside(bool inside) { inside_ = inside; }

 private:
  Rect rect_;
  unsigned options_;
  Responder* owner_;
  bool inside_ = false;
};

}  // namespace ui

#endif
