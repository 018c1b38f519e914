/*
 * Turns key strokes into zoom, fit, product page and help actions of the dialog's controller.
 * sendEvent and performKeyEquivalent catch the keys, keyUp looks them up with ShortcutFor and
 * calls the controller, and other events go on to the base window.
 */
#include "dialog/MyMainWindowGVP.h"

#include "dialog/DialogFunctions.h"
#include "dialog/dialogmainGVP.h"
#include "host/Paths.h"
#include "platform/ui/Button.h"

using ui::Event;
using ui::EventType;

namespace {

bool CommandDown(uint32_t modifiers) { return (modifiers & (ui::kControlKeyMask | ui::kCommandKeyMask)) != 0; }

}  // namespace

// F4 and F1 are tested before the modifiers, so they need none. The main keys and the keypad give
// the same zoom actions.
DialogShortcut ShortcutFor(uint16_t keyCode, uint32_t modifiers) {
  if (keyCode == ui::kKeyF4) return DialogShortcut::ProductPage;
  if (keyCode == ui::kKeyF1) return DialogShortcut::Help;
  if (!CommandDown(modifiers)) return DialogShortcut::None;
  switch (keyCode) {
    case ui::kKey1: case ui::kKeypad1: return DialogShortcut::NoZoom;
    case ui::kKeyEquals: case ui::kKeypadPlus: return DialogShortcut::ZoomIn;
    case ui::kKeyMinus: case ui::kKeypadMinus: return DialogShortcut::ZoomOut;
    case ui::kKey0: case ui::kKeypad0: return DialogShortcut::Fit;
    default: return DialogShortcut::None;
  }
}

bool MyMainWindowGVP::performKeyEquivalent(const Event& e) {
  if (e.type == EventType::KeyDown && e.keyCode == ui::kKeyEquals) {
    // Without Command or Control the key is swallowed and nothing happens.
    if (CommandDown(e.modifierFlags)) sendEvent(e);
    return true;
  }
  return ui::Window::performKeyEquivalent(e);
}

void MyMainWindowGVP::sendEvent(const Event& e) {
  if (e.type == EventType::KeyDown &&
      (CommandDown(e.modifierFlags) || e.keyCode == ui::kKeyF1 || e.keyCode == ui::kKeyF4)) {
    // Called directly with the key-down, which keyUp tells from a real release by the event's
    // type.
    keyUp(e);
    return;
  }
  ui::Window::sendEvent(e);
}

void MyMainWindowGVP::keyUp(const Event& e) {
  // Looked up at each stroke and may be null, in which case the key does nothing.
  dialogmainGVP* c = DialogController();
  // Only the key-down acts: the key-up of the same stroke reaches the window
  // too, and one stroke is one zoom step.
  if (!c || e.type != EventType::KeyDown) return;
  // Every action goes last: it may end the dialog and free this window.
  switch (ShortcutFor(e.keyCode, e.modifierFlags)) {
    case DialogShortcut::NoZoom: c->NoZoomPressed(this); break;
    case DialogShortcut::ZoomIn:
      // A zoom key obeys its button: while that is missing or disabled, the stroke has no effect.
      if (c->iPlusBtn() && c->iPlusBtn()->isEnabled()) c->PlusPressed(this);
      break;
    case DialogShortcut::ZoomOut:
      if (c->iMinusBtn() && c->iMinusBtn()->isEnabled()) c->MinusPressed(this);
      break;
    case DialogShortcut::Fit: c->FitPressed(this); break;
    case DialogShortcut::ProductPage: c->D2Pressed(this); break;
    case DialogShortcut::Help: ShowHelp(c->HelpTopic()); break;
    case DialogShortcut::None: break;
  }
}
