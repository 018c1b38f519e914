/*
 * Runs the About box as a modal window and opens the site's pages from its buttons. ShowAboutDlg
 * makes a controller if there is none, loads the layout on first use and hands over to whichever
 * controller aboutController then names. That controller's showWindow blocks in the modal loop
 * until the close action or the window's close box stops it with 0. The layout is kept after
 * closing, so later calls reuse the same window. Apart from this, a helper here collects names
 * from preset set files.
 */
#include "dialog/AboutBox.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dialog/AboutControllerGVP.h"
#include "dialog/DialogClasses.h"
#include "dialog/DialogGlobals.h"
#include "dialog/MyCheckBoxGVP.h"
#include "dialog/WindowRun.h"
#include "host/Globals.h"
#include "host/Paths.h"
#include "host/Strings.h"
#include "host/UpdateCheck.h"
#include "host/WebSite.h"
#include "platform/mac/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layout.h"
#include "platform/ui/TextField.h"

// The controller constructed last, without owning it. The constructor sets it and the destructor
// clears it.
AboutControllerGVP* aboutController = nullptr;

namespace {

// The controller made by ShowAboutDlg and the loaded window layout; both
// live while the plug-in is loaded.
std::unique_ptr<AboutControllerGVP> gMadeController;
// Declared after gMadeController, so at exit it is destroyed first, before the controller that was
// passed to it on loading.
std::unique_ptr<ui::Layout> gAboutLayout;

const char kUpdatePagePath[] = "/RegServer/updates/tesserlacepsd/getupdates.php";

}  // namespace

// The names given here are the keys by which a layout's connections are found, so they must stay
// spelled as the layout spells them, "iVerion" included.
AboutControllerGVP::AboutControllerGVP() {
  aboutController = this;
  RegisterOutlet("aboutWindow", &aboutWindow);
  RegisterOutlet("iVerion", &iVerion);
  RegisterOutlet("iUpdatesBtn", &iUpdatesBtn);
  RegisterOutlet("iTutorialsBtn", &iTutorialsBtn);
  RegisterOutlet("iCloseBtn", &iCloseBtn);
  RegisterAction("CancelPress:", [](Object*) { ui::Application::shared().stopModalWithCode(0); });
  RegisterAction("LinkCorvanePress:", [](Object*) { ShowWebPage("/"); });
  RegisterAction("LinkPress:", [](Object*) { ShowWebPage("/"); });
  RegisterAction("TutorialsPress:", [](Object*) { ShowWebPage("/tutorials.php"); });
  RegisterAction("D231Pressed:", [](Object*) { ShowWebPage("/products/products.php?menu=get_prod_id&prod_id=5"); });
  RegisterAction("UpdatesPress:", [](Object*) {
    ShowGetUpdateURL();
    CHECKUPDATES();
  });
  // The layout is loaded from pluginBundle, so it has to be filled in by now. A bundle already in
  // widgetBundle is reused and the lookup by identifier happens only without one.
  if (!pluginBundle) {
    if (!widgetBundle) widgetBundle = CFBundleGetBundleWithIdentifier(kPluginBundleIdentifier);
    pluginBundle = widgetBundle;
  }
}

AboutControllerGVP::~AboutControllerGVP() {
  // Once the layout's controller has taken over, destroying the older one must not clear the
  // pointer to the newer.
  if (aboutController == this) aboutController = nullptr;
}

const char* UpdatesCaption() {
  return NewVersionAvailable || NewPresetsAvailable ? "Get Updates" : "Check Updates";
}

void AboutControllerGVP::awakeFromNib() {
  if (iUpdatesBtn) iUpdatesBtn->setMyCaption(UpdatesCaption());
  if (iTutorialsBtn) iTutorialsBtn->setMyCaption("Tutorials");
  if (iCloseBtn) iCloseBtn->setMyCaption("Close");
}

void AboutControllerGVP::SetControllers() {
  if (iUpdatesBtn) iUpdatesBtn->setHidden(false);
  if (iTutorialsBtn) iTutorialsBtn->setHidden(false);
  char text[64];
  std::snprintf(text, sizeof text, "%s (64Bit)", kPluginVersion);
  if (iVerion) iVerion->setStringValue(text);
}

bool AboutControllerGVP::windowShouldClose(ui::Window*) {
  ui::Application::shared().stopModalWithCode(0);
  return true;
}

// Returns 0 when no window was connected, and turns a negative loop code into 0 as well.
// Afterwards the window is only hidden, which keeps it ready for the next call.
int32_t AboutControllerGVP::showWindow() {
  if (!aboutWindow) return 0;
  aboutWindow->makeKeyAndOrderFront();
  GetPaths();
  SetControllers();
  ui::Window* window = aboutWindow;
  const int code = ui::Application::shared().runModalForWindow(window);
  window->orderOut();
  return code < 0 ? 0 : code;
}

int32_t dialog::ShowAboutDlg() {
  if (!aboutController) gMadeController = std::make_unique<AboutControllerGVP>();
  if (!gAboutLayout) {
    RegisterDialogClasses();  // also when opened from the host's menu, before any dialog
    // The layout makes its own controller, which takes over aboutController.
    std::string error;
    gAboutLayout = ui::Layout::loadNamed(pluginBundle, kAboutLayoutName, gMadeController.get(), &error);
    // After a failed load gAboutLayout stays null, so the next call tries again.
    if (!gAboutLayout) {
      std::fprintf(stderr, "failed to load DissolveDialog xib\n");
      return 0;
    }
  }
  if (!aboutController) return 0;
  const WindowRun run = ChooseWindowRun("About box");
  if (run == WindowRun::Refused) return 0;
  // For a run that is not interactive the press must be arranged beforehand, since showWindow
  // blocks until something closes the box.
  if (run != WindowRun::Interactive) PressWhenWaiting("Close");
  return aboutController->showWindow();
}

void ResetAboutBoxForTesting() {
  gAboutLayout.reset();
  gMadeController.reset();
  aboutController = nullptr;
}

void ShowGetUpdateURL(const char* system) {
  // The encoded string is a char array that this function must free. A null result leaves the
  // version empty in the address.
  std::unique_ptr<char[]> vers(URLEncode1(kPluginVersion));
  std::string url = std::string(kUpdatePagePath) + "?vers=" + (vers ? vers.get() : "");
  if (system) url += std::string("&sys=") + system;
  ShowWebPage(url.c_str());
}

void ReadPresetsLists(char* buffer) { (void)buffer; }

// Gathers the names in a string of its own and touches the list only after every check has passed,
// so a failure leaves it as it was.
bool CheckPresetFileAndAdd(char* list, size_t capacity, const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char line[256];
  // Compares all 21 characters of the heading, ignoring case. Anything after them on the line is
  // accepted.
  bool ok = ReadStr(f, line, sizeof line) && strncasecmp(line, ";Set of Presets v.1.0", 21) == 0;
  std::string names;
  while (ok && ReadStr(f, line, sizeof line)) {
    // A line of 7 characters is skipped; one of 8 or more adds exactly 8. The names follow each
    // other with no separator, so that fixed width is what tells them apart.
    if (std::strlen(line) > 7) names.append(line, 8);
  }
  std::fclose(f);
  if (!ok) return false;
  const size_t have = std::strlen(list);
  // The extra 1 is for the terminating null. With 8 characters in a list of 24 bytes, one more
  // name needs 17 and fits, while two need 25 and are refused.
  if (have + names.size() + 1 > capacity) return false;
  std::memcpy(list + have, names.c_str(), names.size() + 1);
  return true;
}
