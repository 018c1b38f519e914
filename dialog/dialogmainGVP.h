// The filter dialog's controller: it loads the window layout, binds every
// control to the parameter record, runs the modal loop and puts the record
// back on Cancel. One exists while a dialog runs (dialogMainControl).
#ifndef TESSERLACE_DIALOG_DIALOGMAINGVP_H
#define TESSERLACE_DIALOG_DIALOGMAINGVP_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "dialog/ControlTable.h"
#include "host/Params.h"
#include "host/PresetLists.h"
#include "platform/ui/Layout.h"
#include "platform/ui/TabView.h"
#include "platform/ui/Window.h"

class MyBlickGVP;
class MyCheckBoxGVP;
class MyColorButtonGVP;
class MyImgButtonGVP;
class MyListGVP;
class MyPreviewGVP;
class MyRotorGVP;
class MySliderGVP;
namespace ui {
class Button;
class PopUpButton;
class ProgressIndicator;
class TextField;
}  // namespace ui

// The 256 bytes of the record as the dialog found them.
extern uint8_t StorePar[sizeof(TFilterParams)];

class dialogmainGVP : public ui::Responder, public ui::WindowDelegate, public ui::TabViewDelegate {
 public:
  // Records itself in dialogMainControl and loads the layout "TesserlacePSD".
  dialogmainGVP();
  // Clears dialogMainControl: nothing may reach a freed controller.
  ~dialogmainGVP() override;
  void awakeFromNib() override;

  // Sets the dialog up, runs it modally and tears the pictures down: 1 for
  // OK, 0 for Cancel or a closed window.
  int32_t showWindow();
  void okPressed(ui::Object* sender);
  void cancelPressed(ui::Object* sender);
  void CloseMainDlg();
  const std::string& loadError() const { return loadError_; }

  // Parameter binding.
  void InitControllers();
  void SetUpControllers();
  // No basic sliders in this dialog: a hook that does nothing.
  void SetSlidersBasic() {}
  void SetSlidersGeometry();
  void SetSlidersFire();
  void EnableGeometry();
  void EnableFire();
  void SetEnableCase();
  void SetUpfCenterEdits(float x, float y);
  void GeometryPressed(ui::Object* sender);
  void MaterialPressed(ui::Object* sender);
  void EffectKindPressed(ui::Object* sender);
  void PatternKindPressed(ui::Object* sender);
  void GrowDirectPressed(ui::Object* sender);
  void RenderModePressed(ui::Object* sender);
  void EmitterRadioPressed(ui::Object* sender);
  void NeedRebuild(uint8_t unused);

  // Presets.
  void ListBoxBasicChanged(ui::Object* sender);
  void ListBoxUserChanged(ui::Object* sender);
  uint8_t ListBoxChangesProcesses(PresetListKind kind, int item);
  void UpdateMyList(PresetListKind kind);
  void CheckDeleteEnable(PresetListKind kind);
  void DeletePreset(PresetListKind kind);
  void SaveUserPressed(ui::Object* sender);

  // Zoom.
  void PlusPressed(ui::Object* sender);
  void MinusPressed(ui::Object* sender);
  void NoZoomPressed(ui::Object* sender);
  void FitPressed(ui::Object* sender);

  // The window.
  void SetProgress(float value, float max);
  void HideShowNewVersion();
  void D2Pressed(ui::Object* sender);
  void HelpPressed(ui::Object* sender);
  void AboutPressed(ui::Object* sender);
  int32_t Get_m_Page() const;
  // Tool tips stay as they are whatever the flag.
  void AllowToolTips(uint8_t) {}
  // F1: the help topic of the selected tab.
  int HelpTopic() const;
  void LayoutUnderPreviewControls();

  // WindowDelegate.
  void windowWillClose(ui::Window* window) override;
  ui::Size windowWillResizeToSize(ui::Window* window, ui::Size proposed) override;
  void windowWillStartLiveResize(ui::Window*) override { iLiveResized = 1; }
  void windowDidEndLiveResize(ui::Window* window) override;
  void windowDidResize(ui::Window* window) override;
  // TabViewDelegate.
  void tabViewDidSelectTabViewItem(ui::TabView* tabView, ui::TabViewItem* item) override;

  // Outlets, for the glue and for tests.
  ui::Window* dialogMainWindow() const { return dialogMainWindow_; }
  MyPreviewGVP* iPreview() const { return iPreview_; }
  MyPreviewGVP* iPreview1() const { return iPreview1_; }
  ui::Button* iPlusBtn() const { return iPlusBtn_; }
  ui::Button* iMinusBtn() const { return iMinusBtn_; }
  ui::TabView* iTabView() const { return iTabView_; }
  ui::TextField* iScaleLabel() const { return iScaleLabel_; }
  ui::ProgressIndicator* iProgress() const { return iProgress_; }
  MyListGVP* iMyListBasic() const { return iMyListBasic_; }
  MyListGVP* iMyListUser() const { return iMyListUser_; }
  MyCheckBoxGVP* iDeleteUserBtn() const { return iDeleteUserBtn_; }
  MySliderGVP* slider(const char* outlet) const;
  ui::Object* outlet(const std::string& name) const;
  ui::Layout* layout() const { return layout_.get(); }

 private:
  friend void ResetupEngineDlg();
  void RegisterOutlets();
  void RestoreSnapshot();
  void RegisterActions();
  void InitSliders();
  void ApplyEnables(const std::vector<struct ControlEnable>& enables);
  void RefreshZoomControls();
  void RebuildAfterZoom();
  void StepZoom(bool in);  // Plus (in) or Minus
  void ShowScale();
  bool EditingField(ui::Object* sender);
  void ReloadList(PresetListKind kind);
  void OpenProductPage();

  uint8_t iLiveResized = 0;
  uint8_t iControlsAreInitialized = 0;
  ui::Window* dialogMainWindow_ = nullptr;
  ui::Button* iCancelBtn_ = nullptr;
  ui::Button* iOKBtn_ = nullptr;
  MyPreviewGVP* iPreview_ = nullptr;
  MyPreviewGVP* iPreview1_ = nullptr;
  ui::ProgressIndicator* iProgress_ = nullptr;
  ui::Button* iPlusBtn_ = nullptr;
  ui::Button* iMinusBtn_ = nullptr;
  // Fit and 100 %: optional buttons that follow OK along the row, at the
  // gaps the layout gave them.
  ui::Button* fitBtn_ = nullptr;
  ui::Button* noZoomBtn_ = nullptr;
  double fitGap_ = 0, noZoomGap_ = 0;
  ui::TextField* iScaleLabel_ = nullptr;
  ui::TabView* iTabView_ = nullptr;
  MyListGVP* iMyListUser_ = nullptr;
  MyListGVP* iMyListBasic_ = nullptr;
  MyCheckBoxGVP* iDeleteUserBtn_ = nullptr;
  MyCheckBoxGVP* iSaveUserBtn_ = nullptr;
  ui::TextField* iHisBasic_ = nullptr;
  ui::TextField* iHisUser_ = nullptr;
  MyImgButtonGVP* iAboutBtn_ = nullptr;
  MyImgButtonGVP* iHelpBtn_ = nullptr;
  MyImgButtonGVP* iD2Btn_ = nullptr;
  ui::Button* iPath_ = nullptr;
  ui::Button* iSelection_ = nullptr;
  ui::Button* iEmitter_ = nullptr;
  std::array<MySliderGVP*, kSliderCount> sliders_{};
  MyBlickGVP* iCenter_ = nullptr;
  MyRotorGVP* iRotate_ = nullptr;
  MyCheckBoxGVP* iAlphaCut_ = nullptr;
  ui::PopUpButton* iEffectKind_ = nullptr;
  ui::PopUpButton* iPatternKind_ = nullptr;
  ui::PopUpButton* iGrowDirect_ = nullptr;
  ui::PopUpButton* iRenderMode_ = nullptr;
  MyColorButtonGVP* iBkColor_ = nullptr;
  MyBlickGVP* iLightPos_ = nullptr;
  MyCheckBoxGVP* iUseGlass_ = nullptr;
  MyColorButtonGVP* iDiffuseColor_ = nullptr;
  MyColorButtonGVP* iSpecularColor_ = nullptr;
  MyColorButtonGVP* iLightColor_ = nullptr;

  // The centre picker's point for the record's centre, as last shown.
  float lastProgressShown_ = 0;
  bool centerShown_ = false;
  float centerShownX_ = 0, centerShownY_ = 0;

  std::unique_ptr<ui::Layout> layout_;
  std::string loadError_;
};

#endif
