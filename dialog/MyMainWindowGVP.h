// The dialog's window: its keyboard shortcuts reach the controller before
// any control sees the key. Control is the Command key here.
#ifndef TESSERLACE_DIALOG_MYMAINWINDOWGVP_H
#define TESSERLACE_DIALOG_MYMAINWINDOWGVP_H

#include "platform/ui/Window.h"

class MyMainWindowGVP : public ui::Window {
 public:
  MyMainWindowGVP(ui::Rect contentRect, unsigned style) : ui::Window(contentRect, style) {}

  bool acceptsFirstResponder() override { return true; }
  // The equals key is always taken, so a disabled Plus does not beep.
  bool performKeyEquivalent(const ui::Event& e) override;
  // Key-downs with the Command (Control) key, and F1 and F4 with any
  // modifiers, go to keyUp and no further.
  void sendEvent(const ui::Event& e) override;
  void keyUp(const ui::Event& e) override;
};

// What a key does in the dialog, for the window and for tests.
enum class DialogShortcut { None, NoZoom, ZoomIn, ZoomOut, Fit, ProductPage, Help };
DialogShortcut ShortcutFor(uint16_t keyCode, uint32_t modifiers);

#endif
