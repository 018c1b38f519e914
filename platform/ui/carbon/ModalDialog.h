// What the window handlers of the nib-made modal dialogs (the Carbon
// dialogs' and the installer's questions) share: which events end the
// dialog, how the window goes, and the cursor.
#ifndef TESSERLACE_PLATFORM_UI_CARBON_MODALDIALOG_H
#define TESSERLACE_PLATFORM_UI_CARBON_MODALDIALOG_H

#include <functional>

#include "platform/ui/carbon/CarbonControls.h"
#include "platform/ui/carbon/CarbonEvents.h"
#include "platform/ui/carbon/CarbonWindow.h"

// The events such a window's handler is installed for: the close box, a
// control hit and the mouse moving.
extern const EventTypeSpec kModalDialogEvents[3];

// What a hit on one of the dialog's controls did.
enum class DialogHit {
  NotMine,  // not one of the dialog's buttons: passed on
  Stays,    // handled, the dialog goes on (an answer refused)
  Ends      // handled, the result is written: the loop ends, the window goes
};

struct ModalDialogActions {
  std::function<void()> closeBox;         // writes the neutral result
  std::function<DialogHit(int id)> hit;   // a control hit, by control id
  bool arrowCursor = true;                // the arrow on every mouse move
};

// A dialog window's handler: the close box writes the neutral result, ends
// the loop and passes the event on (the standard handler closes the
// window); a hit that ends the dialog ends the loop and disposes of the
// window itself. Events of other kinds are passed on.
OSStatus HandleModalDialogEvent(EventRef event, WindowRef window, const ModalDialogActions& actions);
// Ends the window's modal loop and disposes of it (the last use of window).
void EndModalDialog(WindowRef window);
// Runs the shown window's modal loop; the window is gone afterwards however
// the loop ended.
void RunModalDialog(WindowRef window);
// The control id of an event's control (0 without one).
int EventControlID(EventRef event);

#endif
