/*
 * Starts the installer as a wizard in windows built from a nib. InstallerMain first tries to hand
 * the whole run to a privileged copy of the same program; if that copy ran, this instance only
 * returns its exit code. Otherwise it resolves the bundle paths, reads the configuration, finds
 * the source folder, and opens the menu bar and the main window before entering the event loop.
 * The steps share globals such as FullPath, widgetBundle and sNibRef, so their order matters, and
 * ShutDownInstaller clears them again.
 */
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <strings.h>

#include "installer/Config.h"
#include "installer/Globals.h"
#include "installer/PictControl.h"
#include "installer/Startup.h"
#include "installer/Steps.h"
#include "installer/UI.h"
#include "installer/Widgets.h"
#include "installer/yesnodialog.h"
#include "platform/mac/Authorization.h"
#include "platform/mac/Gestalt.h"
#include "platform/mac/Processes.h"
#include "platform/ui/Application.h"
#include "platform/ui/carbon/CarbonControls.h"

namespace {

// Empty means no override: MakeBundlePaths then derives the path from the running executable.
std::string& ForcedBundle() {
  static std::string p;
  return p;
}
// Owns the bundle that widgetBundle points to as a raw pointer.
std::unique_ptr<PluginBundle>& OwnBundle() {
  static std::unique_ptr<PluginBundle> b;
  return b;
}

// Asks for the right and starts the privileged copy; true when that copy
// ran (this instance then ends with *exitCode: 0, or the copy's failure).
// *failed: the right was not had.
bool RelaunchWithRight(bool* failed, int* exitCode) {
  *failed = false;
  *exitCode = 0;
  AuthorizationRef auth = nullptr;
  if (AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &auth) != errAuthorizationSuccess) {
    *failed = true;
    return false;
  }
  AuthorizationItem item{"system.privilege.admin", 0, nullptr, 0};
  AuthorizationRights rights{1, &item};
  const AuthorizationFlags flags =
      kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights | kAuthorizationFlagPreAuthorize;
  if (AuthorizationCopyRights(auth, &rights, nullptr, flags, nullptr) != errAuthorizationSuccess) {
    AuthorizationFree(auth, kAuthorizationFlagDefaults);
    *failed = true;
    return false;
  }
  // The program's own file, never argv[0], which the caller chooses freely.
  const std::string self = OwnExecutablePath();
  // The argument vector takes non-const char pointers, so the flag is copied into a writable
  // array.
  char flag[sizeof kSelfRepairFlag];
  memcpy(flag, kSelfRepairFlag, sizeof flag);
  char* args[] = {flag, nullptr};
  // An unknown own path becomes an execute failure without starting anything, so it takes the last
  // return below and this instance carries on.
  const OSStatus r = self.empty() ? errAuthorizationToolExecuteFailure
                                  : AuthorizationExecuteWithPrivileges(auth, self.c_str(), kAuthorizationFlagDefaults,
                                                                       args, nullptr);
  if (r == errAuthorizationCanceled) {  // pkexec's prompt said no
    AuthorizationFree(auth, kAuthorizationFlagDefaults);
    *failed = true;
    return false;
  }
  // Both results mean the copy was started. After the environment error its exit status is passed
  // on, so 3 stays 3, but a status of 0 becomes 1.
  if (r == errAuthorizationSuccess || r == errAuthorizationToolEnvironmentError) {
    AuthorizationFree(auth, kAuthorizationFlagDestroyRights);
    // The privileged copy ran; one that failed or was killed gives its
    // failure back, never a success.
    if (r != errAuthorizationSuccess) *exitCode = LastPrivilegedExitStatus() ? LastPrivilegedExitStatus() : 1;
    return true;
  }
  AuthorizationFree(auth, kAuthorizationFlagDefaults);
  return false;  // this instance goes on without the right
}

bool MakeBundlePaths() {
  std::string path = ForcedBundle().empty() ? BundlePathOfExecutable(OwnExecutablePath()) : ForcedBundle();
  if (path.empty()) {
    DebugAlert("Error get Bundle with Identifier");
    return false;
  }
  // Measures the longer of the two strings. The literal has 28 characters and sizeof adds its
  // terminator, so a path of 100 bytes needs 129.
  if (path.size() + sizeof "/Contents/Resources/Scripts/" > sizeof FullPath) {
    DebugAlert("Error convert bundle to FS Path!");
    return false;
  }
  OwnBundle() = std::make_unique<PluginBundle>();
  OwnBundle()->path = path;
  widgetBundle = OwnBundle().get();
  const std::string scripts = path + "/Contents/Resources/Scripts/";
  memcpy(FullPath, path.c_str(), path.size() + 1);  // both fit: checked above
  memcpy(ScriptsPath, scripts.c_str(), scripts.size() + 1);
  return true;
}

void LocateSourceFolder() {
  // Stays null unless the folder is found, so null is the sign that there is no source.
  _SourceFolder = nullptr;
  const int n = snprintf(_aSourceFolder, sizeof _aSourceFolder, "%s/Contents/Resources/%s", FullPath, _StoreFolder);
  struct stat st {};
  // snprintf returns the length it needed, so a result of the buffer size or more means the path
  // was cut short and could name another folder.
  if (n > 0 && size_t(n) < sizeof _aSourceFolder && stat(_aSourceFolder, &st) == 0 && S_ISDIR(st.st_mode))
    _SourceFolder = _aSourceFolder;
  else
    DebugAlert("No source folder!");
}

}  // namespace

// Takes what precedes the last "/Contents/Linux/", provided the executable lies directly in that
// folder: "/opt/A.app/Contents/Linux/run" gives "/opt/A.app". An empty string comes back when the
// tail is missing, nothing precedes it, or a further subfolder follows.
std::string BundlePathOfExecutable(const std::string& exe) {
  const std::string tail = "/Contents/Linux/";
  const size_t at = exe.rfind(tail);
  if (at == std::string::npos || at == 0 || exe.find('/', at + tail.size()) != std::string::npos) return std::string();
  return exe.substr(0, at);
}

void SetInstallerBundleForTesting(const std::string& path) { ForcedBundle() = path; }

EventTargetRef GetApplicationEventTarget() {
  static EventTarget target;
  return &target;
}

// Reaches AppEventHandler once InstallerMain has installed it on the application target.
OSStatus ProcessHICommand(uint32_t commandID) {
  CommandEvent e;
  e.eventClass = kEventClassCommand;
  e.eventKind = kEventCommandProcess;
  e.commandID = commandID;
  return SendEventToEventTarget(&e, GetApplicationEventTarget());
}

void DetectPPC() {
  // 255 marks the value as undecided; any other value was set earlier and is kept.
  if (_UsePPC != 255) return;
  // Reads the byte order from memory: these bytes load as 1 on a little-endian machine, giving 0,
  // and as 0x01000000 on a big-endian one, giving 1.
  const unsigned char bytes[4] = {1, 0, 0, 0};
  uint32_t v;
  memcpy(&v, bytes, sizeof v);
  _UsePPC = v == 1 ? 0 : 1;
}

bool CheckIsLaunched() {
  ProcessSerialNumber psn;
  while (GetNextProcess(&psn) == 0) {
    std::string name;
    // A process whose name can't be read is skipped, and the search goes on.
    if (!CopyProcessBundleName(psn, &name)) continue;
    if (strcasecmp(name.c_str(), "Photoshop") == 0) return true;  // the whole name, not a part of it
  }
  return false;
}

// True means the user gave up waiting, false that the program is no longer running. Each repeat
// scans the processes afresh.
bool WaitUntilLaunched() {
  while (CheckIsLaunched())
    if (!RepeatCancelAlert("Please quit Photoshop before continuing")) return true;
  return false;
}

OSStatus AppEventHandler(EventHandlerCallRef, EventRef event, void*) {
  // Class and kind are tested before the cast, which holds only for command events. Everything but
  // the about command is reported as not handled.
  if (GetEventClass(event) == kEventClassCommand && GetEventKind(event) == kEventCommandProcess &&
      static_cast<CommandEvent*>(event)->commandID == kAboutCommand) {
    DebugAlert(kAboutText);
    return noErr;
  }
  return eventNotHandledErr;
}

EventHandlerUPP GetWindowEventHandlerUPP() {
  static EventHandlerUPP upp = NewEventHandlerUPP(WindowEventHandler);
  return upp;
}

OSStatus HandleNew() {
  WindowRef window = nullptr;
  if (const OSStatus err = CreateWindowFromNib(sNibRef, "MainWindow", &window)) return err;
  const EventTypeSpec types[] = {{kEventClassCommand, kEventCommandProcess},
                                 {kEventClassControl, kEventControlHit},
                                 {kEventClassWindow, kEventWindowClose}};
  // The count 3 must match the entries in types.
  InstallWindowEventHandler(window, GetWindowEventHandlerUPP(), 3, types, nullptr, nullptr);
  MainDlg = window;
  const ui::Size screen = ui::Application::shared().screenSize();
  const ui::Size size = window->contentSize();
  // Centres the window: 1920 wide with a 620 wide window gives x = 650.
  window->setFrameOrigin(ui::Point{(screen.width - size.width) / 2, (screen.height - size.height) / 2});
  LookUpWizardControls();
  HideControl(CloseCtr);
  BannerLeft->Init(9, window, false, nullptr);
  BannerLeft->LoadPicts("MacInstallerLeft", nullptr, nullptr);
  BannerLeft->SetPosition(0, 0);
  for (auto [pict, id] : {std::pair<TPictCtr*, int32_t>{IntroPic, 1201}, {FinishPic, 1701}}) {
    pict->Init(id, window, false, nullptr);
    pict->LoadPicts("MacInstallerRight", nullptr, nullptr);
    pict->SetPosition(166, 0);
  }
  ResetFindAndCopyState();
  // Cleared here so that leaving the wizard before an install begins makes InstallerMain return 0.
  _InstallUnfinished = false;
  FillLabelStyles();
  // The window's content colour.
  if (auto* back = dynamic_cast<ColorPane*>(window->contentView()->subviews().empty()
                                                ? nullptr
                                                : window->contentView()->subviews().front().get()))
    back->setColor(ui::Color::Gray(0xEB00 / 65535.0));
  // The page is set up before the window is shown.
  ShowCurPannel();
  ShowWindow(window);
  return noErr;
}

OSStatus SetMenuBarFromNib(IBNibRef nib, const char* name) {
  if (MenuBarWindow && IsValidWindowPtr(MenuBarWindow)) DisposeWindow(MenuBarWindow);
  // Cleared before the nib call, so a failure leaves no pointer to the disposed window.
  MenuBarWindow = nullptr;
  if (const OSStatus err = CreateWindowFromNib(nib, name, &MenuBarWindow)) return err;
  // Along the top of the screen, as wide as it, like a system menu bar.
  const ui::Size screen = ui::Application::shared().screenSize();
  const double h = MenuBarWindow->contentSize().height;
  MenuBarWindow->setContentSize(ui::Size{screen.width, h});
  // The origin is at the bottom left, so a bar 22 high on a screen of 1080 sits at y = 1058.
  MenuBarWindow->setFrameOrigin(ui::Point{0, screen.height - h});
  for (auto& v : MenuBarWindow->contentView()->subviews())
    if (v->frame().width() >= 1280) v->setFrame(ui::MakeRect(0, 0, screen.width, h));  // its background
  ShowWindow(MenuBarWindow);
  return noErr;
}

// Handles are tested before release and nulled after it, so a start that stopped halfway skips
// what it never made.
void ShutDownInstaller() {
  if (MenuBarWindow && IsValidWindowPtr(MenuBarWindow)) DisposeWindow(MenuBarWindow);
  MenuBarWindow = nullptr;
  if (MainDlg && IsValidWindowPtr(MainDlg)) DisposeWindow(MainDlg);
  MainDlg = nullptr;
  ResetWizardState();
  if (sNibRef) DisposeNibReference(sNibRef);
  sNibRef = nullptr;
  // The borrowed pointer goes before its owner is reset, so it never dangles.
  widgetBundle = nullptr;
  OwnBundle().reset();
  FullPath[0] = ScriptsPath[0] = _aSourceFolder[0] = '\0';
  _SourceFolder = nullptr;
  ResetConfig();
}

int InstallerMain(int argc, const char* const* argv) {
  bool privileged = false;
  // The privileged copy is started with this flag. Without the check it would ask for the right
  // and start yet another copy.
  for (int i = 1; i < argc; ++i)
    if (argv[i] && strcmp(argv[i], kSelfRepairFlag) == 0) privileged = true;
  if (!privileged) {
    bool failed = false;
    int exitCode = 0;
    if (RelaunchWithRight(&failed, &exitCode)) return exitCode;
    if (failed) return -1;
  }
  // The flag alone grants nothing: the right is what the process really holds.
  _HasAdminRight = ProcessHasAdminRight();
  // The umask stays as the user has it: files get their own modes, not 0777.
  Gestalt(FourCC("sysv"), &OSXVersion);
  DetectPPC();
  if (!MakeBundlePaths()) return 0;
  ParseConfig();
  LocateSourceFolder();
  // Both registrations come before the first window is built from the nib.
  RegisterCarbonClasses();
  RegisterInstallerViewClasses();
  if (const OSStatus err = CreateNibReferenceWithCFBundle(widgetBundle, "main", &sNibRef)) return err;
  if (const OSStatus err = SetMenuBarFromNib(sNibRef, "MenuBar")) return err;
  const EventTypeSpec appTypes[] = {{kEventClassCommand, kEventCommandProcess}, {kEventClassControl, kEventControlHit}};
  // The event target lives as long as the process, so a second run must not install the handler
  // again.
  static bool installed = false;
  if (!installed) InstallEventHandler(GetApplicationEventTarget(), NewEventHandlerUPP(AppEventHandler), 2, appTypes, nullptr, nullptr);
  installed = true;
  if (WaitUntilLaunched()) return 0;
  if (HandleNew() != noErr) return 0;
  ui::Application::shared().run();
  // The launcher passes this on: an install begun and not ended whole is no
  // success, whichever way the wizard was left.
  return _InstallUnfinished ? kInstallUnfinishedExit : 0;
}
