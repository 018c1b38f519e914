// Carbon controls over the layer's views: the Unicode edit field, the user
// pane a handler draws and hit-tests itself, and the control calls (text,
// titles, values, bounds in QuickDraw window coordinates, visibility).
#ifndef TESSERLACE_PLATFORM_UI_CARBON_CARBONCONTROLS_H
#define TESSERLACE_PLATFORM_UI_CARBON_CARBONCONTROLS_H

#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/TextField.h"
#include "platform/ui/carbon/CarbonEvents.h"

// An edit field: losing the keyboard focus sends it a set-focus-part event
// with kControlFocusNoPart.
class CarbonEditField : public ui::TextField {
 public:
  explicit CarbonEditField(ui::Rect frame);
  void textDidEndEditing(int movement) override;
};

// A control that its handlers draw (control draw, in the window port's
// coordinates: y up from the bottom of the content), hit-test and follow
// with a tracking area. Unhandled: it draws nothing and a click anywhere on
// it hits its content.
class CarbonUserPane : public ui::Control {
 public:
  explicit CarbonUserPane(ui::Rect frame) : ui::Control(frame) {}
  void drawRect(ui::GraphicsContext& ctx, const ui::Rect& dirty) override;
  void mouseDown(const ui::Event& e) override;
  void mouseEntered(const ui::Event& e) override;
  void mouseExited(const ui::Event& e) override;
  void updateTrackingAreas() override;
  // Makes (or remakes) the tracking area over the whole pane.
  void setTracked(bool on);
  bool isTracked() const { return tracked_; }

 private:
  bool tracked_ = false;
};

// A control event to the control's handlers, then the window's.
OSStatus SendControlEvent(ControlRef control, EventKind kind, ControlPartCode part = 0, CGContextRef ctx = nullptr,
                          ControlPartCode* outPart = nullptr);

void RegisterCarbonControlClasses();

// Text of an edit field (what is typed while it is edited) or static text.
std::string GetControlText(ControlRef control);
void SetControlText(ControlRef control, const std::string& text);
void SetControlTitle(ControlRef control, const std::string& title);
std::string GetControlTitle(ControlRef control);
int32_t GetControl32BitValue(ControlRef control);
void SetControl32BitValue(ControlRef control, int32_t value);

void ShowControl(ControlRef control);
void HideControl(ControlRef control);
bool IsControlVisible(ControlRef control);
void EnableControl(ControlRef control);
void DisableControl(ControlRef control);
bool IsControlEnabled(ControlRef control);
void Draw1Control(ControlRef control);

// Bounds in the QuickDraw coordinates of the control's parent (the window's
// content for a control at the top level): y down from its top left.
Rect* GetControlBounds(ControlRef control, Rect* out);
void SetControlBounds(ControlRef control, const Rect* bounds);
void MoveControl(ControlRef control, int16_t h, int16_t v);
OSStatus GetSuperControl(ControlRef control, ControlRef* outParent);
OSStatus EmbedControl(ControlRef control, ControlRef parent);
Rect* GetWindowPortBounds(WindowRef window, Rect* out);

// Controls made in code, in `window` at `bounds` (window coordinates) and
// embedded in its root control.
OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds, const std::string& text, ControlRef* out);
OSStatus CreatePushButtonControl(WindowRef window, const Rect* bounds, const std::string& title, ControlRef* out);
OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, ControlRef* out);

// A tracking area over the control (a user pane) for entered/exited events.
OSStatus HIViewNewTrackingArea(ControlRef control);

void SysBeep(int16_t duration);
void InitCursor();
OSStatus SetThemeCursor(ThemeCursor cursor);

#endif
