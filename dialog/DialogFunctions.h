// The dialog's plain functions: what the core's glue and the dialog's views
// call without holding the controller. Each forwards to dialogMainControl
// and does nothing (or answers 0) while no dialog exists.
#ifndef TESSERLACE_DIALOG_DIALOGFUNCTIONS_H
#define TESSERLACE_DIALOG_DIALOGFUNCTIONS_H

#include <cstdint>

#include "host/PresetLists.h"

class dialogmainGVP;
dialogmainGVP* DialogController();

int32_t GetPreviewStarti();
int32_t GetPreviewStartj();
int32_t GetPreviewWidth();
int32_t GetPreviewHeight();
int32_t GetPreviewOffsetX();
int32_t GetPreviewOffsetY();
int32_t GetPreview1Width();
int32_t GetPreview1Height();
float GetPreview1ScaleS();
void SETPROGRESSOR_DLG(float value, float max);
void UpdateTableViewDlg(PresetListKind kind);
void ResetupEngineDlg();
void SetUpfCenterEdits(float x, float y);
void SetupControllers();
void SetSlidersGeometry();
void EnableGeometry();
void SetSlidersFire();
void EnableFire();
// The low byte goes to the controller, which keeps every tip as it is.
void AllowToolTips(int flag);
// Removes what is at the UTF-8 path when it is a regular file or an empty
// folder; a link is never followed (and left alone), anything else too.
// Errors are ignored.
void DeleteFile(const char* path);
// Kept for the callers they once had: they do nothing.
void EnableControls();
void SetupParams();
void CheckDeleteEnable(PresetListKind kind);
int32_t Get_m_Page();
void CloseMainDlg();
// The product-page button's pictures for the update flags (the glue's
// hideShowNewVersion).
void HideShowNewVersionDlg();

// One engine pass over the staged window, then the main preview shows it.
void UPDATE();
inline void IDSLIDER() { UPDATE(); }

// How many edits rendered the preview, and how many of them grew the pattern
// again (asked for, or a new mesh came out).
struct PreviewRenderCounts {
  int renders = 0;
  int regrowths = 0;
};
const PreviewRenderCounts& PreviewRenders();
void ResetPreviewRenders();

#endif
