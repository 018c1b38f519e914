/*
 * Runs a nested event loop for a drag, and restarts the one-shot timer that ends a click window.
 */
#include "dialog/DragTracking.h"

#include <utility>

#include "platform/ui/Window.h"

using namespace ui;

bool TrackMouseDrag(View& view, unsigned char& isScrolled, const std::function<void(float x, float y)>& move) {
  Window* w = view.window();
  if (!w) return false;
  // Taken before the loop, since waiting for an event can run code that frees the view.
  const ObjectGuard alive = view.guard();
  isScrolled = 1;
  for (;;) {
    std::optional<Event> next = w->nextEventMatchingMask(MaskFor(EventType::LeftMouseUp, EventType::LeftMouseDragged));
    if (!alive) return false;  // a timer's action took the control away meanwhile
    if (!next || view.window() != w) break;
    const Point at = view.convertPointFromView(next->locationInWindow, nullptr);
    // Subtracting the bounds' origin makes positions relative to the corner: x 25 in bounds
    // starting at 10 gives 15.
    const Rect b = view.bounds();
    const float x = static_cast<float>(at.x - b.minX()), y = static_cast<float>(at.y - b.minY());
    move(x, y);
    if (next->type != EventType::LeftMouseUp) continue;
    // Cleared before the second move, so the callback can tell the final position from a dragged
    // one.
    isScrolled = 0;
    move(x, y);  // the mirror outlet learns the value now
    return true;
  }
  isScrolled = 0;
  return false;
}

void OpenClickWindow(std::shared_ptr<Timer>& timer, int& timesIsBroken, double seconds,
                     std::function<void()> closed) {
  timesIsBroken = 0;
  if (timer) timer->invalidate();
  timer = Timer::scheduledTimer(seconds, false, [closed = std::move(closed)](Timer&) { closed(); });
}
