// What the four Carbon dialogs share: the nested bundle that holds their nib
// "DialogMy" and images, the bundle swap with its one save slot, and controls
// found by ControlID ('McWD', id).
#ifndef TESSERLACE_CARBON_CARBONFRAME_H
#define TESSERLACE_CARBON_CARBONFRAME_H

#include <cstdint>

#include "platform/ui/carbon/CarbonControls.h"
#include "platform/ui/carbon/CarbonWindow.h"
#include "platform/ui/carbon/ModalDialog.h"

struct PluginBundle;

namespace carbon {

constexpr OSType kMcWD = FourCC("McWD");
extern const char kDialogNib[];  // "DialogMy"

extern PluginBundle* widgetBundleCocoa;  // the nested bundle, kept once found
extern PluginBundle* widgetBundleStak;   // widgetBundle saved by the swap
extern uint8_t _YesNoFromAbout;          // 1: a yes/no asked inside a dialog that holds the swap

// Step 1 of every opening: the plug-in's bundle in widgetBundle, looked up
// by identifier when `lookUp`; false after the alert when there is none.
bool HavePluginBundle(bool lookUp);
// The nested bundle: the plug-in's identifier + ".cocoa".
void FindNestedBundle();

// The swap for as long as it lives: widgetBundle holds the nested bundle and
// gets the plug-in's back on every way out. Inactive: nothing changes.
class BundleSwap {
 public:
  explicit BundleSwap(bool active = true);
  ~BundleSwap();
  BundleSwap(const BundleSwap&) = delete;
  BundleSwap& operator=(const BundleSwap&) = delete;

 private:
  bool active_;
};

// The plug-in's own bundle in widgetBundle while it lives, for work done
// inside a dialog that reads the plug-in's manifest (web pages, the update
// check) rather than the dialog's resources.
class PluginBundleScope {
 public:
  PluginBundleScope();
  ~PluginBundleScope();
  PluginBundleScope(const PluginBundleScope&) = delete;
  PluginBundleScope& operator=(const PluginBundleScope&) = delete;

 private:
  PluginBundle* saved_;
};

// A window of "DialogMy" from widgetBundle (the nested bundle after the
// swap), made afresh; null when the nib or the window is missing.
WindowRef CreateDialogWindow(const char* windowName);
// The window's control ('McWD', id); null when it has none.
ControlRef ControlByID(WindowRef window, int id);

// For tests: forget the nested bundle.
void ResetCarbonFrameForTesting();

}  // namespace carbon

#endif
