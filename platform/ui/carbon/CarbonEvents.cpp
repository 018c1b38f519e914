/*
 * Keeps handlers per event target and dispatches events to them. Sending an event collects the
 * matching handlers, newest first, and RunFrom calls them until one gives an answer other than
 * eventNotHandledErr. A handler can run the rest of the chain itself through CallNextEventHandler,
 * which starts a nested RunFrom one place further on.
 */
#include "platform/ui/carbon/CarbonEvents.h"

#include "platform/ui/carbon/CarbonWindow.h"

// Lives on RunFrom's stack, so a handler must not keep its call reference after returning.
struct EventHandlerCall {
  std::vector<EventHandlerEntry> chain;
  size_t index;
  bool passedOn = false;  // the handler ran the rest of the chain itself
};

namespace {
unsigned gNextSerial = 1;

OSStatus RunFrom(std::vector<EventHandlerEntry> chain, size_t from, EventRef event) {
  EventHandlerCall call{std::move(chain), from};
  for (; call.index < call.chain.size(); ++call.index) {
    const EventHandlerEntry& h = call.chain[call.index];
    const OSStatus r = h.proc(&call, event, h.userData);
    // Without the passedOn test, a handler that called the next ones and then answered
    // eventNotHandledErr would make them run twice.
    if (r != eventNotHandledErr || call.passedOn) return r;
  }
  return eventNotHandledErr;
}
}  // namespace

// The type list is copied, so the caller's array may go away; userData is kept as a bare pointer.
void EventTarget::install(EventHandlerUPP proc, const EventTypeSpec* types, size_t count, void* userData) {
  handlers_.push_back({proc, std::vector<EventTypeSpec>(types, types + count), userData, gNextSerial++});
}

std::vector<EventHandlerEntry> EventTarget::handlersFor(EventClass c, EventKind k) const {
  std::vector<EventHandlerEntry> out;
  for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it)
    for (const EventTypeSpec& t : it->types)
      if (t.eventClass == c && t.eventKind == k) {
        out.push_back(*it);
        // One entry per handler, even if its list names the same event twice.
        break;
      }
  return out;
}

EventTargetRef GetWindowEventTarget(WindowRef window) { return window ? &window->eventTarget() : nullptr; }

EventTargetRef GetControlEventTarget(ControlRef control) {
  CarbonWindow* w = CarbonWindowOf(control);
  return w ? w->controlTarget(control) : nullptr;
}

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP proc, size_t count, const EventTypeSpec* types,
                             void* userData, EventHandlerRef* outRef) {
  if (!target || !proc || (count && !types)) return paramErr;
  target->install(proc, types, count, userData);
  if (outRef) *outRef = nullptr;
  return noErr;
}

OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target) {
  if (!event || !target) return eventNotHandledErr;
  // A copy of the chain: a handler may dispose of the window and its targets.
  return RunFrom(target->handlersFor(event->eventClass, event->eventKind), 0, event);
}

OSStatus CallNextEventHandler(EventHandlerCallRef call, EventRef event) {
  if (!call) return eventNotHandledErr;
  call->passedOn = true;
  return RunFrom(call->chain, call->index + 1, event);
}

EventClass GetEventClass(EventRef e) { return e ? e->eventClass : 0; }
EventKind GetEventKind(EventRef e) { return e ? e->eventKind : 0; }
