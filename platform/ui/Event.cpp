/*
 * Sorts events by type: button, movement, drag and scroll events count as mouse events, while
 * MouseEntered, MouseExited and CursorUpdate fall to the default and do not.
 */
#include "platform/ui/Event.h"

namespace ui {

bool Event::isMouse() const {
  switch (type) {
    case EventType::LeftMouseDown:
    case EventType::LeftMouseUp:
    case EventType::RightMouseDown:
    case EventType::RightMouseUp:
    case EventType::MouseMoved:
    case EventType::LeftMouseDragged:
    case EventType::RightMouseDragged:
    case EventType::ScrollWheel:
    case EventType::OtherMouseDown:
    case EventType::OtherMouseUp:
      return true;
    default:
      return false;
  }
}

}  // namespace ui
