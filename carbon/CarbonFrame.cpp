/*
 * Finds the plug-in's bundle and its nested one, switches the global widgetBundle between them and
 * builds dialog windows from it. A dialog calls HavePluginBundle, then FindNestedBundle, and then
 * holds a BundleSwap while its window is up. CreateDialogWindow reads whichever bundle
 * widgetBundle names at that moment, so this order matters.
 */
#include "carbon/CarbonFrame.h"

#include <string>

#include "host/Alerts.h"
#include "host/Globals.h"
#include "platform/mac/Bundle.h"

namespace carbon {

const char kDialogNib[] = "DialogMy";
PluginBundle* widgetBundleCocoa = nullptr;
PluginBundle* widgetBundleStak = nullptr;
uint8_t _YesNoFromAbout = 0;

bool HavePluginBundle(bool lookUp) {
  if (!widgetBundle && lookUp) widgetBundle = CFBundleGetBundleWithIdentifier(kPluginBundleIdentifier);
  if (widgetBundle) return true;
  DebugAlert("Error get Bundle with Identifier");
  return false;
}

void FindNestedBundle() {
  if (!widgetBundleCocoa)
    widgetBundleCocoa = CFBundleGetBundleWithIdentifier((std::string(kPluginBundleIdentifier) + ".cocoa").c_str());
}

BundleSwap::BundleSwap(bool active) : active_(active) {
  if (!active_) return;
  // There is one save slot. A second active swap inside the first would store the nested bundle
  // here and lose the plug-in's, so an inner dialog passes false.
  widgetBundleStak = widgetBundle;
  widgetBundle = widgetBundleCocoa;
}

BundleSwap::~BundleSwap() {
  if (active_) widgetBundle = widgetBundleStak;
}

PluginBundleScope::PluginBundleScope() : saved_(widgetBundle) {
  // Outside a swap the pointers differ and nothing changes. If the nested bundle was not found,
  // both are null during the swap and the saved bundle still comes back.
  if (widgetBundle == widgetBundleCocoa && widgetBundleStak) widgetBundle = widgetBundleStak;
}

PluginBundleScope::~PluginBundleScope() { widgetBundle = saved_; }

WindowRef CreateDialogWindow(const char* windowName) {
  IBNibRef nib = nullptr;
  if (CreateNibReferenceWithCFBundle(widgetBundle, kDialogNib, &nib) != noErr) return nullptr;
  WindowRef window = nullptr;
  const OSStatus made = CreateWindowFromNib(nib, windowName, &window);
  // Released before the result is looked at, so both outcomes let go of it.
  DisposeNibReference(nib);
  return made == noErr ? window : nullptr;
}

ControlRef ControlByID(WindowRef window, int id) {
  const ControlID cid{kMcWD, id};
  ControlRef c = nullptr;
  GetControlByID(window, &cid, &c);
  return c;
}

void ResetCarbonFrameForTesting() {
  widgetBundleCocoa = nullptr;
  widgetBundleStak = nullptr;
  _YesNoFromAbout = 0;
}

}  // namespace carbon
