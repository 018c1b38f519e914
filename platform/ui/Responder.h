// An object in the responder chain: events it does not take, and actions it
// does not answer, travel on to its next responder.
#ifndef TESSERLACE_PLATFORM_UI_RESPONDER_H
#define TESSERLACE_PLATFORM_UI_RESPONDER_H

#include "platform/ui/Event.h"
#include "platform/ui/Object.h"

namespace ui {

class Responder : public Object {
 public:
  Responder* nextResponder() const { return next_; }
  void setNextResponder(Responder* next) { next_ = next; }

  virtual bool acceptsFirstResponder() { return false; }
  virtual bool becomeFirstResponder() { return true; }
  virtual bool resignFirstResponder() { return true; }

  // Each default hands the event to the next responder.
  virtual void mouseDown(const Event& e);
  virtual void mouseUp(const Event& e);
  virtual void mouseDragged(const Event& e);
  virtual void rightMouseDown(const Event& e);
  virtual void rightMouseUp(const Event& e);
  virtual void otherMouseDown(const Event& e);
  virtual void mouseMoved(const Event& e);
  virtual void mouseEntered(const Event& e);
  virtual void mouseExited(const Event& e);
  virtual void cursorUpdate(const Event& e);
  virtual void scrollWheel(const Event& e);
  virtual void keyDown(const Event& e);
  virtual void keyUp(const Event& e);
  virtual bool performKeyEquivalent(const Event& e) { return false; }

  // The first object from here up the chain that answers `sel` performs it.
  bool tryToPerform(const Selector& sel, Object* sender);

 private:
  Responder* next_ = nullptr;
};

}  // namespace ui

#endif
