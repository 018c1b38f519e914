// The controller's life: the layout is loaded, the dialog set up and run
// modally, then the pictures and lists are torn down. OK keeps the record,
// Cancel puts the snapshot back.
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "dialog/DialogClasses.h"
#include "dialog/DialogFunctions.h"
#include "dialog/DialogGlobals.h"
#include "dialog/MyCheckBoxGVP.h"
#include "dialog/MyListGVP.h"
#include "dialog/MyPreviewGVP.h"
#include "dialog/RangeEditor.h"
#include "dialog/SavePresetControlGVP.h"
#include "dialog/WindowRun.h"
#include "dialog/dialogmainGVP.h"
#include "host/Alerts.h"
#include "host/Globals.h"
#include "host/FilterRun.h"
#include "host/ImageGlobals.h"
#include "host/MeshCache.h"
#include "host/PresetLists.h"
#include "host/Staging.h"
#include "host/UpdateCheck.h"
#include "platform/mac/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/X11Backend.h"
#include "platform/ui/TextField.h"

using ui::Application;
using ui::Object;

uint8_t StorePar[sizeof(TFilterParams)];

dialogmainGVP::dialogmainGVP() {
  iControlsAreInitialized = 0;
  dialogMainControl = this;
  if (!pluginBundle) pluginBundle = CFBundleGetBundleWithIdentifier(kPluginBundleIdentifier);
  RegisterOutlets();
  RegisterActions();
  RegisterDialogClasses();
  if (!pluginBundle) {
    loadError_ = "no plug-in bundle";
    return;
  }
  layout_ = ui::Layout::loadNamed(pluginBundle, "TesserlacePSD", this, &loadError_);
}

dialogmainGVP::~dialogmainGVP() {
  // The layout's windows go first; their views may still name the controller.
  layout_.reset();
  if (dialogMainControl == this) dialogMainControl = nullptr;
}

void dialogmainGVP::awakeFromNib() {
  ScaleF = 1;
  InitControllers();
}

dialogmainGVP* DialogController() { return dynamic_cast<dialogmainGVP*>(dialogMainControl); }

namespace {

void FreeDialogPictures() {
  _Preview1RGB.clear();
  _Preview1RGB.shrink_to_fit();
  FreeStagingPictures();
  FreeFilesLists();
  EngineDelete();
}

}  // namespace

int32_t dialogmainGVP::showWindow() {
  iLiveResized = 0;
  if (!dialogMainWindow_) {
    DebugAlert("Cannot load dialog from Xib");
    return 0;
  }
  dialogMainWindow_->setDelegate(this);
  dialogMainWindow_->setAcceptsMouseMovedEvents(true);

  HisBasic[0] = HisUser[0] = 0;
  FreeFilesLists();
  PresetsListUserCount = LoadPresetsList(kPresetListUser);
  PresetsListBasicCount = LoadPresetsList(kPresetListBasic);
  if (iMyListUser_) {
    iMyListUser_->setTarget(this);
    iMyListUser_->setAction("ListBoxUserChanged:");
    iMyListUser_->CreateImage(PresetsListUserCount, PresetsListUser);
    iMyListUser_->Resizing();
    iMyListUser_->SetTitle("User settings");
    iMyListUser_->SetSelected(-1);
  }
  CheckDeleteEnable(kPresetListUser);
  if (iMyListBasic_) {
    iMyListBasic_->setTarget(this);
    iMyListBasic_->setAction("ListBoxBasicChanged:");
    iMyListBasic_->CreateImage(PresetsListBasicCount, PresetsListBasic);
    iMyListBasic_->SetTitle("Basic settings");
    iMyListBasic_->SetSelected(-1);
  }
  CheckDeleteEnable(kPresetListBasic);

  if (gParams) std::memcpy(StorePar, gParams, sizeof StorePar);
  LayersInit();  // the automatic update check, once per load

  _DontDrawProgress = 1;
  _SOURCECMYKMODE = gFilterRecord && (gFilterRecord->imageMode == plugInModeCMYKColor ||
                                      gFilterRecord->imageMode == plugInModeCMYK64)
                        ? 1
                        : 0;
  AddScale = -1;
  ScaleF = 1;
  Starti = Startj = 0;
  SetSlidersBasic();
  SetUpControllers();
  InitializeUnderlied();
  if (iPreview_) {
    iPreview_->SetPreview1(iPreview1_);
    iPreview_->Initialize();
    if (iPreview1_) {
      iPreview1_->SetPreview(iPreview_);
      iPreview1_->SetStyle(1);
      iPreview1_->Initialize();
    }
  }
  RefreshZoomControls();
  lastTabIndex = static_cast<int16_t>(iTabView_ && iTabView_->indexOfSelectedTabViewItem() > 0
                                          ? iTabView_->indexOfSelectedTabViewItem()
                                          : 0);
  _DontDrawProgress = 0;
  iControlsAreInitialized = 1;
  LayoutUnderPreviewControls();
  dialogMainWindow_->makeKeyAndOrderFront();
  const int code = Application::shared().runModalForWindow(dialogMainWindow_);
  // A loop that ended another way (aborted, or no input can come) is no OK
  // either: the record goes back as after Cancel.
  if (code != 1 && code != 0) RestoreSnapshot();

  dialogMainWindow_->orderOut();
  FreeDialogPictures();
  ReleaseRangeEditor();
  ReleaseSavePresetControl();
  DialogActive = 0;
  return code == 1 ? 1 : 0;  // an aborted or starved loop is no OK
}

bool dialogmainGVP::EditingField(Object* sender) {
  auto* view = dynamic_cast<ui::View*>(sender);
  ui::Window* w = view ? view->window() : nullptr;
  return w && dynamic_cast<ui::TextView*>(w->firstResponder());
}

void dialogmainGVP::okPressed(Object*) {
  // A number still being typed is the user's last edit: ending the edit
  // applies it (and renders) before the dialog closes, so one click is
  // enough and the result has it.
  if (dialogMainWindow_ && dynamic_cast<ui::TextView*>(dialogMainWindow_->firstResponder()))
    dialogMainWindow_->makeFirstResponder(nullptr);
  ClickStopConnect();
  Application::shared().stopModalWithCode(1);
}

void dialogmainGVP::cancelPressed(Object* sender) {
  if (EditingField(sender)) {
    // Cancel while a number is typed only reverts the field.
    ui::Window* w = dynamic_cast<ui::View*>(sender)->window();
    ui::Event escape;
    escape.type = ui::EventType::KeyUp;
    escape.window = w;
    escape.keyCode = ui::kKeyEscape;
    w->firstResponder()->keyUp(escape);
    w->makeFirstResponder(nullptr);
    return;
  }
  ClickStopConnect();
  RestoreSnapshot();
  Application::shared().stopModalWithCode(0);
}

void dialogmainGVP::RestoreSnapshot() {
  if (!gParams) return;
  std::memcpy(gParams, StorePar, sizeof StorePar);
  // The mesh and pattern grown meanwhile are freed by their owner; the
  // restored block's mirrors then name nothing (the snapshot was taken with
  // the cache empty, so the bytes are the snapshot's again).
  ReleaseMeshCache();
  SetPatternImage(nullptr);
}

void dialogmainGVP::windowWillClose(ui::Window*) { cancelPressed(nullptr); }

void dialogmainGVP::CloseMainDlg() {
  ClickStopConnect();
  if (gResult) *gResult = userCanceledErr;
  Application::shared().stopModalWithCode(0);
}

// ---- the glue ------------------------------------------------------------------

namespace dialog {

int ShowDialogMain() {
  if (DialogController()) return 0;  // one dialog at a time
  const WindowRun run = ChooseWindowRun("dialog");
  if (run == WindowRun::Refused) return 0;
  // Made for this run and gone after it, so a second dialog in the same
  // process builds its own window again and nothing keeps a stale one.
  auto controller = std::make_unique<dialogmainGVP>();
  // Pressed like a person would, once the dialog waits for input.
  if (run != WindowRun::Interactive) PressWhenWaiting(run == WindowRun::PressOK ? "OK" : "Cancel");
  return controller->showWindow();
}

}  // namespace dialog

int32_t GetPreviewStarti() {
  dialogmainGVP* c = DialogController();
  return c && c->iPreview() ? c->iPreview()->getStarti() : 0;
}
int32_t GetPreviewStartj() {
  dialogmainGVP* c = DialogController();
  return c && c->iPreview() ? c->iPreview()->getStartj() : 0;
}
int32_t GetPreviewWidth() {
  dialogmainGVP* c = DialogController();
  return c && c->iPreview() ? c->iPreview()->PreviewWidth() : 0;
}
int32_t GetPreviewHeight() {
  dialogmainGVP* c = DialogController();
  return c && c->iPreview() ? c->iPreview()->PreviewHeight() : 0;
}
int32_t GetPreview1Width() {
  dialogmainGVP* c = DialogController();
  return c && c->iPreview1() ? c->iPreview1()->PreviewWidth() : 0;
}
int32_t GetPreview1Height() {
  dialogmainGVP* c = DialogController();
  return c && c->iPreview1() ? c->iPreview1()->PreviewHeight() : 0;
}
int32_t GetPreviewOffsetX() {
  dialogmainGVP* c = DialogController();
  return c && c->iPreview() ? c->iPreview()->iPreviewOffsetX() : 0;
}
int32_t GetPreviewOffsetY() {
  dialogmainGVP* c = DialogController();
  return c && c->iPreview() ? c->iPreview()->iPreviewOffsetY() : 0;
}
float GetPreview1ScaleS() {
  dialogmainGVP* c = DialogController();
  return c && c->iPreview1() ? c->iPreview1()->ScaleS() : 0;
}
void SETPROGRESSOR_DLG(float value, float max) {
  if (dialogmainGVP* c = DialogController()) c->SetProgress(value, max);
}
void UpdateTableViewDlg(PresetListKind kind) {
  if (dialogmainGVP* c = DialogController()) c->UpdateMyList(kind);
}
void SetUpfCenterEdits(float x, float y) {
  if (dialogmainGVP* c = DialogController()) c->SetUpfCenterEdits(x, y);
}
void SetupControllers() {
  if (dialogmainGVP* c = DialogController()) c->SetUpControllers();
}
void SetSlidersGeometry() {
  if (dialogmainGVP* c = DialogController()) c->SetSlidersGeometry();
}
void EnableGeometry() {
  if (dialogmainGVP* c = DialogController()) c->EnableGeometry();
}
void SetSlidersFire() {
  if (dialogmainGVP* c = DialogController()) c->SetSlidersFire();
}
void EnableFire() {
  if (dialogmainGVP* c = DialogController()) c->EnableFire();
}
void AllowToolTips(int flag) {
  if (dialogmainGVP* c = DialogController()) c->AllowToolTips(static_cast<uint8_t>(flag & 0xFF));
}
void DeleteFile(const char* path) {
  if (!path || !*path) return;
  struct stat st;
  if (lstat(path, &st) != 0) return;
  // The object at the path itself: rmdir and unlink never follow the last
  // component, and rmdir leaves a folder that still holds something.
  if (S_ISDIR(st.st_mode)) (void)rmdir(path);
  else if (S_ISREG(st.st_mode)) (void)unlink(path);
}
void EnableControls() {}
void SetupParams() {}
void CheckDeleteEnable(PresetListKind kind) {
  if (dialogmainGVP* c = DialogController()) c->CheckDeleteEnable(kind);
}
int32_t Get_m_Page() {
  dialogmainGVP* c = DialogController();
  return c ? c->Get_m_Page() : 0;
}
void CloseMainDlg() {
  if (dialogmainGVP* c = DialogController()) c->CloseMainDlg();
}
void HideShowNewVersionDlg() {
  if (dialogmainGVP* c = DialogController()) c->HideShowNewVersion();
}

void ResetupEngineDlg() {
  if (!gParams) return;
  _fCenterX = gParams->CenterX;
  _fCenterY = gParams->CenterY;
  dialogmainGVP* c = DialogController();
  if (c && c->iPreview() && c->iPreview()->NCrossHairs() > 0) {
    c->iPreview()->CrossHairs()[0].X = gParams->CenterX;
    c->iPreview()->CrossHairs()[0].Y = gParams->CenterY;
  }
}

namespace {
PreviewRenderCounts gCounts;
}

const PreviewRenderCounts& PreviewRenders() { return gCounts; }
void ResetPreviewRenders() { gCounts = PreviewRenderCounts{}; }

void UPDATE() {
  // Only while a dialog runs: the host's record and result cell belong to
  // the call that opened it, and are stale once it has returned.
  dialogmainGVP* c = DialogController();
  if (!c) return;
  const bool asked = gParams && gParams->RebuildGeometry;
  const void* mesh = OwnedMeshTriangles();
  DoFilter();
  ++gCounts.renders;
  if (asked || OwnedMeshTriangles() != mesh) ++gCounts.regrowths;
  if (c->iPreview()) {
    c->iPreview()->RasterBuffer();
    c->iPreview()->display();
  }
}
