/*
 * Drives a six-step wizard: the step number selects a pane and its label, and entering a step lays
 * out that pane's controls in code and starts whatever work the step has. Control hits arrive in
 * one handler, which turns ID numbers into moves between steps, licence answers and stop requests.
 * Control references are cached in globals, so they have to be looked up once the window exists
 * and before a pane is shown; a reset clears them again. The step number is shared state: the
 * buttons change it, and the copy can move it on by itself.
 */
#include "installer/UI.h"

#include <cstring>
#include <string>

#include "installer/Config.h"
#include "installer/GeneratedPict.h"
#include "installer/Globals.h"
#include "installer/Steps.h"
#include "installer/Widgets.h"
#include "installer/yesnodialog.h"
#include "platform/ui/Application.h"
#include "platform/ui/carbon/CarbonControls.h"

uint8_t _State = 1;
uint8_t _Agree = 0;
ControlRef CloseCtr, NextCtr, PrevCtr;
ControlRef LIntroCtr, LLicenseCtr, LHDDCtr, LPlaceCtr, LInstallingCtr, LFinishCtr;
ControlRef IntroVersCtr, IntroVersLCtr, IntroCopyrightCtr, IntroIntroCtr, IntroIntroBackCtr;
ControlRef HDDScrollCtr, HDDViewCtr, HDDSelectedCtr;
ControlRef LicenseYesCtr, LicenseNoCtr, LicenseTxtCtr, LicenseTxtVCtr, LicenseBorderCtr;
ControlRef FindTextCtr, FindProgressCtr, FindIndicCtr, FindStopCtr, FindPathCtr, FindChangeCtr, FindDivCtr, FindHDDLCtr,
    FindHDDCtr, FindPathLCtr;
ControlRef CopyIntroCtr, CopyCurrentCtr, CopyProgressCtr, CopyStopCtr;
ControlRef FinishCongCtr, FinishCongBackCtr, FinishPathLCtr, FinishPathCtr;
TextFace ActiveStyle, GrayStyle, PassStyle;

namespace {

struct ControlSlot {
  int32_t id;
  ControlRef* slot;
};
// The same table serves the lookup and the reset, so a control added here is both found and
// cleared. The numbers have to match the ControlIDs in the window's layout.
const ControlSlot kWizardControls[] = {
    {8, &CloseCtr},           {10, &NextCtr},          {11, &PrevCtr},           {101, &LIntroCtr},
    {102, &LLicenseCtr},      {103, &LHDDCtr},         {104, &LPlaceCtr},        {105, &LInstallingCtr},
    {106, &LFinishCtr},       {1202, &IntroVersCtr},   {1203, &IntroVersLCtr},   {1204, &IntroCopyrightCtr},
    {1205, &IntroIntroCtr},   {1206, &IntroIntroBackCtr}, {1301, &HDDScrollCtr}, {1302, &HDDViewCtr},
    {1399, &HDDSelectedCtr},  {1401, &LicenseYesCtr},  {1402, &LicenseNoCtr},    {1403, &LicenseTxtCtr},
    {1404, &LicenseTxtVCtr},  {1405, &LicenseBorderCtr}, {1501, &FindTextCtr},   {1502, &FindProgressCtr},
    {1503, &FindIndicCtr},    {1504, &FindStopCtr},    {1505, &FindPathCtr},     {1506, &FindChangeCtr},
    {1507, &FindDivCtr},      {1509, &FindHDDLCtr},    {1510, &FindHDDCtr},      {1511, &FindPathLCtr},
    {1601, &CopyIntroCtr},    {1602, &CopyCurrentCtr}, {1603, &CopyProgressCtr}, {1604, &CopyStopCtr},
    {1702, &FinishCongCtr},   {1705, &FinishCongBackCtr}, {1703, &FinishPathLCtr}, {1704, &FinishPathCtr},
};

// Step by step: its pane and its label.
struct StepRow {
  int32_t pane;
  ControlRef* label;
  void (*setUp)(ControlRef pane);
};
// Indexed by the step minus one. The pane numbers do not follow the step order: step 2 uses pane
// 14 and step 3 uses pane 13. Labels are held by address because their references are filled in
// only when the controls are looked up.
const StepRow kSteps[6] = {
    {12, &LIntroCtr, SetIntroControls}, {14, &LLicenseCtr, SetLicenseControls}, {13, &LHDDCtr, SetHDDControls},
    {15, &LPlaceCtr, SetFindControls},  {16, &LInstallingCtr, SetCopyControls}, {17, &LFinishCtr, SetFinishControls},
};

const char kLicenseQuestion[] =
    "To continue installation, your must agree \n\nto the End User License Agreement.\n\n\nPlease click \"Yes\" to "
    "continue or \"No\" to cancel.";

// Takes left, top, right, bottom, while Rect stores top before left, hence the swapped order
// below. A null control is skipped, so a layout without it still gets the rest placed.
void Place(ControlRef c, int left, int top, int right, int bottom) {
  if (!c) return;
  const Rect r{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
  SetControlBounds(c, &r);
}
int Width(ControlRef c) {
  Rect r;
  GetControlBounds(c, &r);
  return r.right - r.left;
}
int Height(ControlRef c) {
  Rect r;
  GetControlBounds(c, &r);
  return r.bottom - r.top;
}
void PaneSize(ControlRef pane, int* w, int* h) {
  Rect r;
  GetControlBounds(pane, &r);
  *w = r.right - r.left;
  *h = r.bottom - r.top;
}

// The cast makes this a no-op for a null reference or a control of another class.
void SetLabelStyle(ControlRef label, const TextFace& face) {
  if (auto* l = dynamic_cast<StepLabel*>(label)) l->setFace(face);
}

void SetEnabled(ControlRef c, bool on) { on ? EnableControl(c) : DisableControl(c); }

void Arrow() { SetThemeCursor(kThemeArrowCursor); }

}  // namespace

ControlRef WizardControl(int32_t id) {
  ControlRef c = nullptr;
  const ControlID cid{kInstallerSignature, id};
  GetControlByID(MainDlg, &cid, &c);
  return c;
}

const char* myGetGenericRGBSpace() {
  static const char* space = "generic RGB";
  return space;
}

const GrayColor& myGetGrayColor() {
  static const GrayColor gray{{0.82438725f, 0.82438725f, 0.82438725f, 1.0f}};
  return gray;
}

// A null text clears the control, just as an empty string does.
void SetStaticText(ControlRef control, const char* text) {
  if (control) SetControlText(control, std::string(text ? text : "", text ? strlen(text) : 0));
}

void LookUpWizardControls() {
  for (const ControlSlot& s : kWizardControls) *s.slot = WizardControl(s.id);
}

// The greys are 16-bit levels scaled to 0..1: about 0.23 for steps already passed and 0.50 for
// steps still ahead.
void FillLabelStyles() {
  PassStyle = TextFace{12, kFaceBold, ui::Color::Gray(0x3C00 / 65535.0)};
  ActiveStyle = TextFace{12, kFaceBold | kFaceUnderline | kFaceShadow, ui::Color::Black()};
  GrayStyle = TextFace{12, 0, ui::Color::Gray(0x7F00 / 65535.0)};
}

// Afterwards the references stay null until LookUpWizardControls runs again for a window.
void ResetWizardState() {
  _State = 1;
  _Agree = 0;
  _HDDSelected = -1;
  _InstallUnfinished = false;
  for (const ControlSlot& s : kWizardControls) *s.slot = nullptr;
  GenPict->Reset();
  for (TPictCtr* p : {BannerLeft, IntroPic, FinishPic, SelectedPict}) p->Unbind();
  ResetFindAndCopyState();
}

// Hides the other panes, shows the current one, then runs its set-up and marks the labels. If the
// pane is not found, the set-up and the labels are skipped, but the buttons and the cursor are
// still brought up to date.
void ShowCurPannel() {
  ControlRef current = nullptr;
  for (int s = 1; s <= 6; ++s) {
    ControlRef pane = WizardControl(kSteps[s - 1].pane);
    if (s == _State) current = pane;
    else if (pane) HideControl(pane);
  }
  if (current) {
    // Focus is dropped before the new pane appears, so that keys do not go on to a control in a
    // pane that is now hidden.
    ClearKeyboardFocus(MainDlg);
    // This makes the pane 418 wide and 353 high. The set-up functions read these bounds back to
    // place their controls, so it has to come before them.
    Place(current, 181, 15, 599, 368);
    ShowControl(current);
  }
  auto labels = [] {
    for (int s = 1; s <= 6; ++s)
      SetLabelStyle(*kSteps[s - 1].label, s < _State ? PassStyle : s == _State ? ActiveStyle : GrayStyle);
  };
  // Kept as a copy because a set-up may move the wizard on before it returns: after a copy, _State
  // can already be 6. The button code below then still acts for the step this call was made for,
  // and does not undo what the later step showed.
  const uint8_t step = _State;
  if (current) {
    if (step == 5) {
      labels();  // "Installing" is marked while the copy runs
      SetCopyControls(current);
    } else {
      kSteps[step - 1].setUp(current);
      labels();
    }
  }
  if (step == 6) {
    HideControl(PrevCtr);
    HideControl(NextCtr);
    ShowControl(CloseCtr);
  } else if (step < 5 && IsControlVisible(CloseCtr)) {
    // Back from a failed copy, which showed Close in Next's place.
    HideControl(CloseCtr);
    ShowControl(NextCtr);
  }
  Arrow();
}

// Prev and Next by the step entered, whichever way it was reached: the
// search and the copy run with both off.
static void EnterStep(int step) {
  // The state has to be set before ShowCurPannel, which reads it. Entering step 3 with no volume
  // chosen (-1) leaves Prev on and Next off; from step 4 on both are off, until the search or the
  // copy turns them on again.
  _State = step;
  SetEnabled(PrevCtr, step == 2 || step == 3);
  SetEnabled(NextCtr, step == 3 ? _HDDSelected >= 0 : step <= 2);
}

// Steps 5 and 6 are not left this way: the press is ignored there. Leaving the licence step
// depends on the answer to the question.
void PressNext() {
  switch (_State) {
    case 1:
    case 3:
    case 4:
      break;
    case 2:
      if (!YesNoAlert(kLicenseQuestion)) return;  // No: the licence pane stays as it was
      break;
    default:
      return;
  }
  EnterStep(_State + 1);
  ShowCurPannel();
}

// On step 1 the same step is entered again. Step 6 is refused, so a finished install cannot be
// stepped back into.
void PressPrev() {
  if (_State < 1 || _State > 5) return;
  EnterStep(_State == 1 ? 1 : _State - 1);
  ShowCurPannel();
}

// Returns eventNotHandledErr even after acting on an event, so that the standard handling still
// follows.
OSStatus WindowEventHandler(EventHandlerCallRef, EventRef event, void*) {
  const EventClass cls = GetEventClass(event);
  const EventKind kind = GetEventKind(event);
  if (cls == kEventClassWindow && kind == kEventWindowClose) {
    // A running search or copy is stopped and waited for; the window goes
    // after this (the standard handler), so nothing may reach it later.
    ResetFindAndCopyState();
    MainDlg = nullptr;
    ui::Application::shared().stop();
    return eventNotHandledErr;
  }
  if (cls != kEventClassControl || kind != kEventControlHit) return eventNotHandledErr;
  ControlID id{};
  if (GetControlID(event->control, &id) != noErr) return eventNotHandledErr;
  switch (id.id) {
    case 8:
      ui::Application::shared().stop();
      break;
    case 10:
      PressNext();
      Arrow();
      break;
    case 11:
      PressPrev();
      Arrow();
      break;
    case 1401:
    case 1402: {
      // The two buttons work as a pair: a hit on either sets one and clears the other, and Next
      // follows the answer.
      const bool agree = id.id == 1401;
      SetControl32BitValue(LicenseYesCtr, agree ? 1 : 0);
      SetControl32BitValue(LicenseNoCtr, agree ? 0 : 1);
      SetEnabled(NextCtr, agree);
      Arrow();
      _Agree = agree ? 1 : 0;
      break;
    }
    case 1504:
      StopFolderSearch();
      break;
    case 1506:
      GetPathDialog();
      break;
    case 1604:
      StopCopy();
      break;
    default:
      // IDs not listed above are offered to the volume list.
      CheckHDDPress(id.id);
      break;
  }
  return eventNotHandledErr;
}

void SetIntroControls(ControlRef pane) {
  int W, H;
  PaneSize(pane, &W, &H);
  (void)W;
  Place(IntroVersLCtr, 160, H - 20, 160 + Width(IntroVersLCtr), H + 43);
  Rect l;
  // The bounds are read back after the move, so that the version number starts exactly where its
  // label ends.
  GetControlBounds(IntroVersLCtr, &l);
  Place(IntroVersCtr, l.right, H - 20, l.right + 50, H + 43);
  SetStaticText(IntroVersCtr, _Version);
  Place(IntroCopyrightCtr, 230, H - 20, 400, H);
  SetStaticText(IntroCopyrightCtr, _Copyright);
  Place(IntroIntroCtr, 21, H - 339, 400, H - 308);
  SetStaticText(IntroIntroCtr, _Intro);
  // The same text goes into a second control whose top left is one point up and to the left, which
  // doubles the lettering.
  Place(IntroIntroBackCtr, 20, H - 340, 400, H - 308);
  SetStaticText(IntroIntroBackCtr, _Intro);
  Draw1Control(NextCtr);
}

void SetLicenseControls(ControlRef pane) {
  int W, H;
  PaneSize(pane, &W, &H);
  Place(LicenseBorderCtr, 10, 30, W - 10, H - 10);
  Place(LicenseTxtCtr, 10, 10, W - 30, H - 50);
  // The answer is asked for by the alert in PressNext, so the pane's own buttons stay hidden.
  HideControl(LicenseYesCtr);
  HideControl(LicenseNoCtr);
  auto* view = dynamic_cast<ScrollingTextView*>(LicenseTxtVCtr);
  if (!view) return;
  // Framed before the file is read, so that the text is wrapped to its final width.
  if (LicenseTxtCtr) view->setFrame(LicenseTxtCtr->bounds());
  const std::string path = std::string(ScriptsPath) + "license.txt";
  std::string error;
  if (!view->readFile(path, &error)) {
    // Nobody should agree to a text they were not shown.
    DebugAlert("Cannot convert license file to URL");
    return;
  }
  view->scrollToEnd();
  view->scrollToTop();
  const GrayColor& g = myGetGrayColor();
  view->setBackgroundColor(ui::Color::RGB(g.components[0], g.components[1], g.components[2], g.components[3]));
}

void SetFindControls(ControlRef pane) {
  int W, H;
  PaneSize(pane, &W, &H);
  // The buttons keep their own size and hang from the right edge, and the bar takes what is left.
  // With W = 418 and a Stop button 80 wide, the bar runs from 20 to 308 and the button from 318 to
  // 398.
  const int Ws = Width(FindStopCtr), Hs = Height(FindStopCtr), Wc = Width(FindChangeCtr), Hc = Height(FindChangeCtr);
  Place(FindTextCtr, 20, 50, W - 20, 150);
  Place(FindProgressCtr, 20, 150, W - Ws - 30, 175);
  Place(FindStopCtr, W - Ws - 20, 150, W - 20, 150 + Hs);
  Place(FindIndicCtr, 20, 120, W - 20, 142);
  Place(FindDivCtr, 20, 180, W - 20, 181);
  Place(FindHDDLCtr, 20, 200, 170, 220);
  Place(FindHDDCtr, 25, 220, W - 20, 240);
  Place(FindPathLCtr, 20, 255, W - 20, 275);
  Place(FindChangeCtr, W - Wc - 20, 273, W - 20, 273 + Hc);
  Place(FindPathCtr, 25, 278, W - Wc - 30, H - 10);
  SetStaticText(FindPathCtr, _Path);
  // Comes last because the search writes into the controls placed above. It starts each time this
  // step is entered, also when coming back from the copy.
  RunFolderSearch();
}

// The unfinished flag must be raised before RunCopy, which can go on to the finish pane before it
// returns; raised later, it would mark a completed install as unfinished.
void SetCopyControls(ControlRef pane) {
  int W, H;
  PaneSize(pane, &W, &H);
  (void)H;
  const int Ws = Width(CopyStopCtr), Hs = Height(CopyStopCtr);
  Place(CopyIntroCtr, 20, 50, W - 20, 180);
  Place(CopyProgressCtr, 20, 150, W - Ws - 30, 175);
  Place(CopyStopCtr, W - Ws - 20, 150, W - 20, 150 + Hs);
  Place(CopyCurrentCtr, 20, 130, W - 20, 150);
  SetStaticText(CopyIntroCtr, _CopyIntro);
  _InstallUnfinished = true;  // until the copy ends whole
  RunCopy();
}

void SetFinishControls(ControlRef pane) {
  int W, H;
  PaneSize(pane, &W, &H);
  Place(FinishCongCtr, 41, 3, W - 30, 52);
  SetStaticText(FinishCongCtr, _Congratulation);
  Place(FinishCongBackCtr, 40, 2, W - 30, 52);
  // A second copy of the text one point up and left, as on the introduction pane.
  SetStaticText(FinishCongBackCtr, _Congratulation);
  Place(FinishPathCtr, 20, 335, W - 20, H - 5);
  SetStaticText(FinishPathCtr, _Path);
}
