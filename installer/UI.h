// The wizard window: six steps (introduction, licence, volume, search,
// copying, finish), their panes, labels and the Next / Prev / Close buttons.
#ifndef TESSERLACE_INSTALLER_UI_H
#define TESSERLACE_INSTALLER_UI_H

#include <cstdint>

#include "installer/TextFaces.h"
#include "platform/ui/carbon/CarbonWindow.h"

extern uint8_t _State;  // 1..6
extern uint8_t _Agree;
extern ControlRef CloseCtr, NextCtr, PrevCtr;
extern ControlRef LIntroCtr, LLicenseCtr, LHDDCtr, LPlaceCtr, LInstallingCtr, LFinishCtr;
extern ControlRef IntroVersCtr, IntroVersLCtr, IntroCopyrightCtr, IntroIntroCtr, IntroIntroBackCtr;
extern ControlRef HDDScrollCtr, HDDViewCtr, HDDSelectedCtr;
extern ControlRef LicenseYesCtr, LicenseNoCtr, LicenseTxtCtr, LicenseTxtVCtr, LicenseBorderCtr;
extern ControlRef FindTextCtr, FindProgressCtr, FindIndicCtr, FindStopCtr, FindPathCtr, FindChangeCtr, FindDivCtr,
    FindHDDLCtr, FindHDDCtr, FindPathLCtr;
extern ControlRef CopyIntroCtr, CopyCurrentCtr, CopyProgressCtr, CopyStopCtr;
extern ControlRef FinishCongCtr, FinishCongBackCtr, FinishPathLCtr, FinishPathCtr;
extern TextFace ActiveStyle, GrayStyle, PassStyle;

struct GrayColor {
  float components[4];
};
const char* myGetGenericRGBSpace();
const GrayColor& myGetGrayColor();

// Looks up every control of the wizard window by its ControlID.
void LookUpWizardControls();
void FillLabelStyles();
OSStatus WindowEventHandler(EventHandlerCallRef call, EventRef event, void* userData);
void ShowCurPannel();
void PressNext();
void PressPrev();
void SetIntroControls(ControlRef pane);
void SetLicenseControls(ControlRef pane);
void SetFindControls(ControlRef pane);
void SetCopyControls(ControlRef pane);
void SetFinishControls(ControlRef pane);
// The wizard's state back to its start (a new window; tests).
void ResetWizardState();

// A control of the wizard window by its ControlID number; null when none.
ControlRef WizardControl(int32_t id);
// Static text of a control, as the panes set it.
void SetStaticText(ControlRef control, const char* text);

#endif
