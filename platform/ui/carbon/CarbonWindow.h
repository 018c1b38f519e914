// Carbon windows: made afresh from a named window of a layout ("nib") file at
// each opening, with a window event target, controls found by ControlID, the
// keyboard focus, and the application-modal loop. A handler may dispose of
// its own window: the window is hidden at once and freed once no event of it
// is being dispatched any more.
#ifndef TESSERLACE_PLATFORM_UI_CARBON_CARBONWINDOW_H
#define TESSERLACE_PLATFORM_UI_CARBON_CARBONWINDOW_H

#include <map>
#include <memory>
#include <string>

#include "platform/ui/Window.h"
#include "platform/ui/carbon/CarbonEvents.h"

struct PluginBundle;
typedef PluginBundle* CFBundleRef;
// Nib references: a layout file "<name>.layout" of a bundle's resources.
struct OpaqueIBNibRef;
typedef OpaqueIBNibRef* IBNibRef;

class CarbonWindow : public ui::Window {
 public:
  CarbonWindow(ui::Rect contentRect, unsigned style);
  ~CarbonWindow() override;

  // Layout attributes: nibName="Save Parameters" (the name CreateWindowFromNib
  // looks for) and signature=McWD (the ControlID signature of its tagged
  // controls, whose tag is the id).
  bool setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) override;
  const std::string& nibName() const { return nibName_; }
  OSType signature() const { return signature_; }

  EventTarget& eventTarget() { return target_; }
  EventTarget* controlTarget(const ui::View* control);

  void setControlID(ui::View* control, ControlID id);
  bool controlID(const ui::View* control, ControlID* out) const;
  ui::View* controlByID(ControlID id) const;

  // The Carbon dispatch: window handlers first, the layer's own behaviour
  // (the standard handler) when they pass.
  void sendEvent(const ui::Event& e) override;
  // A control was clicked (a button's action, a pane's release inside):
  // its own handlers, then the window's.
  void controlHit(ui::View* control);
  // Runs one window event through the chain and reports whether it was handled.
  bool dispatch(CarbonEvent& event);

  bool isDisposed() const { return disposed_; }
  int dispatchDepth() const { return depth_; }

  // Top left of the content in global QuickDraw coordinates.
  Point16 globalOrigin() const;
  // Window content point (y up) <-> QuickDraw window point (y down).
  Point16 toQD(ui::Point p) const;
  ui::Point fromQD(Point16 p) const;

 private:
  friend void DisposeWindow(WindowRef);
  friend OSStatus CreateWindowFromNib(IBNibRef, const char*, WindowRef*);
  void wireControls(ui::View* v);
  EventTarget target_;
  std::map<const ui::View*, std::unique_ptr<EventTarget>> controlTargets_;
  std::map<const ui::View*, ControlID> ids_;
  std::string nibName_;
  OSType signature_ = 0;
  bool disposed_ = false;
  int depth_ = 0;
};

// The Carbon window a control is in; null outside one.
CarbonWindow* CarbonWindowOf(const ui::View* control);

OSStatus CreateNibReferenceWithCFBundle(CFBundleRef bundle, const char* nibName, IBNibRef* outNib);
void DisposeNibReference(IBNibRef nib);
// A new window of the nib, hidden; it lives until DisposeWindow.
OSStatus CreateWindowFromNib(IBNibRef nib, const char* windowName, WindowRef* outWindow);
void DisposeWindow(WindowRef window);
// False once the window is disposed (or for a pointer that never was one).
bool IsValidWindowPtr(WindowRef window);
// Carbon windows alive (not disposed), for tests.
size_t CarbonWindowCount();

void ShowWindow(WindowRef window);
void HideWindow(WindowRef window);
void SetWindowTitle(WindowRef window, const std::string& title);

OSStatus GetControlByID(WindowRef window, const ControlID* id, ControlRef* outControl);
OSStatus SetControlID(ControlRef control, const ControlID* id);
OSStatus GetControlID(ControlRef control, ControlID* outId);
ControlRef GetRootControl(WindowRef window);
WindowRef GetControlOwner(ControlRef control);

// The keyboard focus: the control being typed into (an edit field), or the
// control that has it otherwise; null when none. Setting kControlFocusNoPart
// takes the focus away from whatever control has it.
OSStatus GetKeyboardFocus(WindowRef window, ControlRef* outControl);
OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, ControlPartCode part);
OSStatus ClearKeyboardFocus(WindowRef window);

// Runs until QuitAppModalLoopForWindow (or the window goes); nests inside any
// other loop of the layer.
OSStatus RunAppModalLoopForWindow(WindowRef window);
OSStatus QuitAppModalLoopForWindow(WindowRef window);

// Registers CarbonWindow and the Carbon control classes for layouts.
void RegisterCarbonClasses();

#endif
