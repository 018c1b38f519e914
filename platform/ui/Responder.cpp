/*
 * Forwards unhandled events link by link and walks the same chain to find a performer for an
 * action.
 */
#include "platform/ui/Responder.h"

namespace ui {

// The call on next_ is virtual, so an override further up takes the event; at the end of the chain
// it is dropped.
#define TESSERLACE_PASS_ON(method) \
  void Responder::method(const Event& e) {  \
    if (next_) next_->method(e);            \
  }
TESSERLACE_PASS_ON(mouseDown)
TESSERLACE_PASS_ON(mouseUp)
TESSERLACE_PASS_ON(mouseDragged)
TESSERLACE_PASS_ON(rightMouseDown)
TESSERLACE_PASS_ON(rightMouseUp)
TESSERLACE_PASS_ON(otherMouseDown)
TESSERLACE_PASS_ON(mouseMoved)
TESSERLACE_PASS_ON(mouseEntered)
TESSERLACE_PASS_ON(mouseExited)
TESSERLACE_PASS_ON(cursorUpdate)
TESSERLACE_PASS_ON(scrollWheel)
TESSERLACE_PASS_ON(keyDown)
TESSERLACE_PASS_ON(keyUp)
#undef TESSERLACE_PASS_ON

bool Responder::tryToPerform(const Selector& sel, Object* sender) {
  for (Responder* r = this; r; r = r->next_) {
    if (r->performAction(sel, sender)) return true;
  }
  return false;
}

}  // namespace ui
