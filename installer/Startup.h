// Start-up of the installer: the privileged relaunch, the configuration,
// the source folder, the nib, the check that Photoshop is not running, and
// the wizard window.
#ifndef TESSERLACE_INSTALLER_STARTUP_H
#define TESSERLACE_INSTALLER_STARTUP_H

#include <cstdint>
#include <string>

#include "platform/ui/carbon/CarbonEvents.h"
#include "platform/ui/carbon/CarbonWindow.h"

constexpr char kSelfRepairFlag[] = "--self-repair";
constexpr EventClass kEventClassCommand = FourCC("cmds");
constexpr EventKind kEventCommandProcess = 1;
constexpr uint32_t kAboutCommand = FourCC("abou");
constexpr char kAboutText[] = "The Installer of Stonefold Premium plug-in for Adobe Photoshop and compatible.";

// A command-process event (a menu item) with its command identifier.
struct CommandEvent : CarbonEvent {
  uint32_t commandID = 0;
};

// The whole program: returns its exit code.
int InstallerMain(int argc, const char* const* argv);
void DetectPPC();
bool CheckIsLaunched();
bool WaitUntilLaunched();
OSStatus AppEventHandler(EventHandlerCallRef call, EventRef event, void* userData);
EventHandlerUPP GetWindowEventHandlerUPP();
OSStatus HandleNew();
// Shows the nib's menu bar window (its items send their commands).
OSStatus SetMenuBarFromNib(IBNibRef nib, const char* name);
// The application's own event target (menu commands, control hits).
EventTargetRef GetApplicationEventTarget();
// A menu command sent to the application (the menu bar's items).
OSStatus ProcessHICommand(uint32_t commandID);

// The bundle folder of an executable at <bundle>/Contents/Linux/<name>;
// empty when the path has no such shape.
std::string BundlePathOfExecutable(const std::string& exe);
// For tests: the bundle to run from instead of the executable's own.
void SetInstallerBundleForTesting(const std::string& path);
// Closes the wizard and drops every global the program set (tests).
void ShutDownInstaller();

#endif
