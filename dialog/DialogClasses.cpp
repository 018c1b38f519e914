/*
 * Maps the class names used in window layouts to factories, and loads secondary windows that
 * depend on them. LoadWindowLayout registers the classes before it reads the layout, because the
 * loader can only build a control whose name it knows. Both failures show an alert and end in a
 * null layout, so callers have to test the result.
 */
#include "dialog/DialogClasses.h"

#include <memory>

#include "dialog/AboutControllerGVP.h"
#include "dialog/ClickableTextGVP.h"
#include "dialog/MyBlickGVP.h"
#include "dialog/MyCheckBoxGVP.h"
#include "dialog/MyColorButtonGVP.h"
#include "dialog/MyImgButtonGVP.h"
#include "dialog/MyListGVP.h"
#include "dialog/MyMainWindowGVP.h"
#include "dialog/MyPreviewGVP.h"
#include "dialog/MyRotorGVP.h"
#include "dialog/MySliderGVP.h"
#include "dialog/MyTextFieldIntegerGVP.h"
#include "dialog/MyTextFieldRangeGVP.h"
#include "dialog/RangeEditControllerGVP.h"
#include "dialog/SavePresetControlGVP.h"
#include "dialog/TileableImgGVP.h"
#include "dialog/DialogGlobals.h"
#include "host/Alerts.h"
#include "platform/ui/Layout.h"

// Runs again for each secondary window, besides the main controller's constructor, so registering
// a name twice has to stay harmless.
void RegisterDialogClasses() {
  ui::RegisterObjectClass("AboutControllerGVP", [] { return std::unique_ptr<ui::Object>(new AboutControllerGVP); });
  ui::RegisterViewClass<ClickableTextGVP>("ClickableTextGVP");
  ui::RegisterViewClass<MyBlickGVP>("MyBlickGVP");
  ui::RegisterViewClass<MyBlickStepperGVP>("MyBlickStepperGVP");
  ui::RegisterViewClass<MyBlickTextFieldGVP>("MyBlickTextFieldGVP");
  ui::RegisterViewClass<MyCheckBoxGVP>("MyCheckBoxGVP");
  ui::RegisterViewClass<MyColorButtonGVP>("MyColorButtonGVP");
  ui::RegisterViewClass<MyImgButtonGVP>("MyImgButtonGVP");
  ui::RegisterViewClass<MyListGVP>("MyListGVP");
  ui::RegisterViewClass<MyPreviewGVP>("MyPreviewGVP");
  ui::RegisterViewClass<MyRotorGVP>("MyRotorGVP");
  ui::RegisterViewClass<MySliderGVP>("MySliderGVP");
  ui::RegisterViewClass<MyTextFieldIntegerGVP>("MyTextFieldIntegerGVP");
  ui::RegisterViewClass<MyTextFieldRangeGVP>("MyTextFieldRangeGVP");
  ui::RegisterViewClass<SavePresetTextFieldGVP>("SavePresetTextFieldGVP");
  ui::RegisterViewClass<TileableImgGVP>("TileableImgGVP");
  // A window needs its frame and style at construction, hence a factory with arguments in place of
  // the plain object form.
  ui::RegisterWindowClass("MyMainWindowGVP", [](ui::Rect r, unsigned style) {
    return std::unique_ptr<ui::Window>(new MyMainWindowGVP(r, style));
  });
  ui::RegisterObjectClass("SavePresetControlGVP", [] { return std::make_unique<SavePresetControlGVP>(); });
  ui::RegisterObjectClass("RangeEditControllerGVP", [] { return std::make_unique<RangeEditControllerGVP>(); });
}

std::unique_ptr<ui::Layout> LoadWindowLayout(const char* name, const char* what) {
  // The bundle is only tested here; the main dialog's constructor is what looks it up.
  if (!pluginBundle) {
    DebugAlert("Error get Bundle with Identifier");
    return nullptr;
  }
  RegisterDialogClasses();
  std::string error;
  std::unique_ptr<ui::Layout> layout = ui::Layout::loadNamed(pluginBundle, name, nullptr, &error);
  // The loader's error is appended directly to `what`, so `what` has to bring its own separator,
  // as in "About: ".
  if (!layout) DebugAlert((std::string(what) + error).c_str());
  return layout;
}
