// The Carbon About box: the version, the tutorials and update buttons, the
// host-name link to the home page and the picture.
#include <string>

#include "carbon/CarbonDialogs.h"
#include "carbon/CarbonFrame.h"
#include "carbon/PictCtr.h"
#include "dialog/AboutControllerGVP.h"
#include "host/Globals.h"
#include "host/Paths.h"
#include "host/UpdateCheck.h"
#include "host/WebSite.h"

namespace carbon {

namespace {

WindowRef AboutDlg = nullptr;
ControlRef UpdateCtr = nullptr, TutorialCtr = nullptr, VersionCtr = nullptr;

const char kAboutPicture[] = "tesserlace_left01.png";
const char kTutorialsPage[] = "/tutorials.php";
const char kHomePage[] = "/";

// The site's host name ("www.example.org" of "https://www.example.org/");
// without a site the link opens the bundled help, and says so.
std::string SiteHostName() {
  // ShowAboutDlg calls this while its swap is active, so the plug-in's bundle has to be put back
  // for the lookup.
  PluginBundleScope plugin;
  std::string url = WebSiteURL("");
  const size_t scheme = url.find("://");
  // For a five-letter scheme the match is at 5, so 8 characters go. The cut at the next slash
  // leaves the host; with no slash, find gives npos and the whole rest stays.
  if (scheme != std::string::npos) url.erase(0, scheme + 3);
  url = url.substr(0, url.find('/'));
  return url.empty() ? "Tesserlace help" : url;
}

// Pages and the update check read the plug-in's manifest, not the dialog's.
void OpenPage(const char* path) {
  PluginBundleScope plugin;
  ShowWebPage(path);
}

void SetUpAbout() {
  ShowControl(UpdateCtr);
  ShowControl(TutorialCtr);
  // With neither flag set the button keeps the title it has in the nib.
  if (NewVersionAvailable || NewPresetsAvailable) SetControlTitle(UpdateCtr, "Get Updates");
  SetControlText(VersionCtr, kPluginVersion);
}

EventHandlerUPP doGetAboutDialogHandlerUPP() {
  // The static is made on the first call and reused by every later opening.
  static EventHandlerUPP upp = NewEventHandlerUPP(AboutDialogEventHandler);
  return upp;
}

const EventTypeSpec kAboutEvents[] = {{kEventClassWindow, kEventWindowClose},
                                      {kEventClassControl, kEventControlHit},
                                      {kEventClassKeyboard, kEventRawKeyDown},
                                      {kEventClassMouse, kEventMouseMoved}};

}  // namespace

TPictCtr& AboutImage() {
  // Built on first use and kept between openings; each ShowAboutDlg binds it to the new window's
  // control through Init.
  static TPictCtr aAboutImg;
  return aAboutImg;
}

TPictCtr& AboutLink() {
  static TPictCtr SALink;
  return SALink;
}

void ShowAboutDlg() {
  if (!HavePluginBundle(true)) return;
  GetPaths();
  FindNestedBundle();
  // Must follow both lookups: it saves the plug-in's bundle and puts the nested one in
  // widgetBundle, from which the window and the picture below are loaded.
  BundleSwap swap;
  AboutDlg = CreateDialogWindow("About");
  if (!AboutDlg) return;
  WindowRef window = AboutDlg;
  InstallWindowEventHandler(window, doGetAboutDialogHandlerUPP(), 4, kAboutEvents, window, nullptr);
  UpdateCtr = ControlByID(window, 10);
  TutorialCtr = ControlByID(window, 7);

  TPictCtr& link = AboutLink();
  // Has to be set before Init, which chooses the draw rectangle and the tracking area by kind.
  // SetLink sets it too, but only after Init has run.
  link.iKind = kPictKindLink;
  // The last argument makes Init add the offsets of the enclosing views, so that the link's bounds
  // are in window coordinates, as the mouse handler expects.
  link.Init(24, window, 1);
  link.SetLink(SiteHostName().c_str());
  // Paint fills behind a link of text style 0 only when this is set.
  link.iFillBack = 1;
  const uint16_t grey = OSXVersion < 0x1060 ? 0xE000 : 0xE500;
  link.iBackColor = RGBColor{grey, grey, grey};

  VersionCtr = ControlByID(window, 8);
  SetUpAbout();

  TPictCtr& picture = AboutImage();
  picture.Init(4, window, 0);
  // The control takes on the size of this image, as its kind is not that of an image button.
  picture.LoadImgs(kAboutPicture, nullptr, nullptr, nullptr, nullptr);

  ShowWindow(window);
  InitCursor();
  // Blocks until the handler ends the loop. The swap is undone only after that, when the function
  // returns.
  RunAppModalLoopForWindow(window);
  AboutDlg = nullptr;
}

OSStatus AboutDialogEventHandler(EventHandlerCallRef, EventRef event, void* userData) {
  auto window = static_cast<WindowRef>(userData);
  switch (GetEventClass(event)) {
    case kEventClassKeyboard:
      if (event->charCode == kEscapeCharCode) {
        EndModalDialog(window);
        return noErr;
      }
      if (event->charCode == kFunctionKeyCharCode) {
        OpenPage(kTutorialsPage);
        return noErr;
      }
      return eventNotHandledErr;
    case kEventClassMouse: {
      const Point16 origin = window->globalOrigin();
      // The mouse position is global and the link's bounds are relative to the window: a mouse at
      // h 340 over a window that starts at 300 gives 40.
      const int h = event->mouseLocation.h - origin.h, v = event->mouseLocation.v - origin.v;
      SetThemeCursor(AboutLink().PointOnControl(h, v) ? kThemePointingHandCursor : kThemeArrowCursor);
      return eventNotHandledErr;
    }
    case kEventClassWindow:
      QuitAppModalLoopForWindow(window);
      // Left unhandled so that the standard handling of the close still follows the end of the
      // loop.
      return eventNotHandledErr;
    case kEventClassControl:
      switch (EventControlID(event)) {
        case 2:
          EndModalDialog(window);
          return noErr;
        case 7:
          OpenPage(kTutorialsPage);
          break;
        case 9:
        // The control that AboutLink is bound to.
        case 24:
          OpenPage(kHomePage);
          break;
        case 10: {
          // One scope covers both calls, and the braces end it, with the nested bundle back in
          // place, before the case is left.
          PluginBundleScope plugin;
          ShowGetUpdateURL(nullptr);  // this build sends the version alone
          CHECKUPDATES();
          break;
        }
        default:
          break;
      }
      return eventNotHandledErr;
    default:
      return eventNotHandledErr;
  }
}

}  // namespace carbon
