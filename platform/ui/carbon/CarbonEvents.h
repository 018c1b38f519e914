// Carbon events: an event of a class and kind with its parameters, event
// targets holding handler chains, and the dispatch that runs the newest
// handler first and passes on while a handler answers eventNotHandledErr
// (after the last one, the caller runs the standard behaviour).
#ifndef TESSERLACE_PLATFORM_UI_CARBON_CARBONEVENTS_H
#define TESSERLACE_PLATFORM_UI_CARBON_CARBONEVENTS_H

#include <cstddef>
#include <vector>

#include "platform/ui/carbon/CarbonTypes.h"

struct CarbonEvent {
  EventClass eventClass = 0;
  EventKind eventKind = 0;
  ControlRef control = nullptr;   // control events: the control
  WindowRef window = nullptr;     // window events: the window
  unsigned char charCode = 0;     // raw key down
  uint16_t keyCode = 0;
  uint32_t modifiers = 0;         // Carbon bits (cmdKey, shiftKey, ...)
  Point16 mouseLocation{0, 0};    // mouse events: global, y down
  ControlPartCode part = 0;       // focus part in; hit-test part out
  CGContextRef context = nullptr; // control draw: the window's port context
};
typedef CarbonEvent* EventRef;

struct EventHandlerCall;
typedef EventHandlerCall* EventHandlerCallRef;
typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef, EventRef, void* userData);
typedef EventHandlerProcPtr EventHandlerUPP;
inline EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc) { return proc; }

struct EventHandlerEntry {
  EventHandlerUPP proc;
  std::vector<EventTypeSpec> types;
  void* userData;
  unsigned serial;
};

class EventTarget {
 public:
  void install(EventHandlerUPP proc, const EventTypeSpec* types, size_t count, void* userData);
  // Handlers of this class and kind, newest first.
  std::vector<EventHandlerEntry> handlersFor(EventClass c, EventKind k) const;
  bool empty() const { return handlers_.empty(); }

 private:
  std::vector<EventHandlerEntry> handlers_;
};
typedef EventTarget* EventTargetRef;
typedef unsigned* EventHandlerRef;

EventTargetRef GetWindowEventTarget(WindowRef window);
// Null for a control that is not in a Carbon window.
EventTargetRef GetControlEventTarget(ControlRef control);
OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP proc, size_t count, const EventTypeSpec* types,
                             void* userData, EventHandlerRef* outRef);
inline OSStatus InstallWindowEventHandler(WindowRef w, EventHandlerUPP proc, size_t count, const EventTypeSpec* types,
                                          void* userData, EventHandlerRef* outRef) {
  return InstallEventHandler(GetWindowEventTarget(w), proc, count, types, userData, outRef);
}
inline OSStatus InstallControlEventHandler(ControlRef c, EventHandlerUPP proc, size_t count,
                                           const EventTypeSpec* types, void* userData, EventHandlerRef* outRef) {
  return InstallEventHandler(GetControlEventTarget(c), proc, count, types, userData, outRef);
}
// Runs the target's chain: the first answer other than eventNotHandledErr,
// or eventNotHandledErr when every handler passed (or there are none).
OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target);
// Inside a handler: the rest of the chain.
OSStatus CallNextEventHandler(EventHandlerCallRef call, EventRef event);

EventClass GetEventClass(EventRef e);
EventKind GetEventKind(EventRef e);

#endif
