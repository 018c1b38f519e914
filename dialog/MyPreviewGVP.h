// The live preview (style 0) and the navigator (style 1). The main preview
// asks the host for the visible window of the image at the zoom, has the
// filter render it and shows the result over a checkerboard or the layers
// below; the navigator shows the whole area with the main window outlined.
// Dragging pans, a cross-hair marks the single object's centre.
#ifndef TESSERLACE_DIALOG_MYPREVIEWGVP_H
#define TESSERLACE_DIALOG_MYPREVIEWGVP_H

#include <cstdint>
#include <memory>
#include <vector>

#include "dialog/PreviewMath.h"
#include "dialog/TBmpColor.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

struct TCrossHairObject {
  uint8_t Type = 0;  // 0 full cross, 1..3 corner shapes
  uint8_t Visible = 0;
  uint8_t Dragging = 0;
  float X = 0, Y = 0;              // -100..100 across the filter area, Y up
  float ScreenX = 0, ScreenY = 0;  // where the last draw put it, view points
  bool isHit(float x, float y) const {
    return Visible && x >= ScreenX - 10 && x <= ScreenX + 10 && y >= ScreenY - 10 && y <= ScreenY + 10;
  }
};

class MyPreviewGVP : public ui::View {
 public:
  explicit MyPreviewGVP(ui::Rect frame);
  void awakeFromNib() override;

  void SetStyle(uint8_t style) { iStyle = style; }
  uint8_t Style() const { return iStyle; }
  void SetPreview(MyPreviewGVP* main) { Preview = main; }
  void SetPreview1(MyPreviewGVP* navigator) { Preview1 = navigator; }
  MyPreviewGVP* mainPreview() const { return Preview; }

  int32_t getStarti() const { return window_.Starti; }
  int32_t getStartj() const { return window_.Startj; }
  void setStarti(int32_t v) { window_.Starti = v; }
  void setStartj(int32_t v) { window_.Startj = v; }
  int32_t PreviewWidth() const { return window_.PreviewWidth; }
  int32_t PreviewHeight() const { return window_.PreviewHeight; }
  void setPreviewWidth(int32_t v) { window_.PreviewWidth = v; }
  void setPreviewHeight(int32_t v) { window_.PreviewHeight = v; }
  float ScaleS() const { return nav_.ScaleS; }
  int32_t iWidth() const { return iWidth_; }
  int32_t iHeight() const { return iHeight_; }
  int32_t iPreviewOffsetX() const { return 0; }
  int32_t iPreviewOffsetY() const { return 0; }
  const PreviewWindow& previewWindow() const { return window_; }

  // Builds the picture for the view's size from the origin 0 (Initialize)
  // or from the current origin after a resize (ReInitialize, main preview).
  void Initialize();
  void ReInitialize();
  // Main preview: asks the host for the visible window at the zoom.
  void SetupFilterRecordForProxy();
  // Navigator: fits the whole area into the view.
  void SetupFilterRecordForProxyAll();
  // Turns the host's output (main) or the navigator picture into the bitmap.
  void RasterBuffer();
  const ui::BitmapImageRep* bitmap() const { return iBitmap.get(); }
  // A w x h picture of the host's output (about its centre when larger,
  // zeros where it is smaller) over the checkerboard; the 8-bit copy B, G, R.
  void CutRastered(TBmpColor& picture, int w, int h) const;
  // (0, 0, PreviewWidth, PreviewHeight) of the picture last rastered.
  const ui::Rect& bitmapRect() const { return iBitmapRect; }

  // Carried but not used: the sizes and flags stay 0, Byte1 empty.
  int32_t widthS = 0, heightS = 0;
  uint8_t IsOffsetting = 0;
  uint8_t AFXMode = 0;
  std::vector<uint8_t> Byte1;

  void allocCrossHairs(int n);
  TCrossHairObject* CrossHairs() { return crossHairs_.empty() ? nullptr : crossHairs_.data(); }
  int NCrossHairs() const { return static_cast<int>(crossHairs_.size()); }
  void SetDrawCrossHair(uint8_t on);
  bool isMoving() const { return IsMoving != 0; }

  bool isOpaque() const override { return true; }
  void drawRect(ui::GraphicsContext& ctx, const ui::Rect& dirty) override;
  void mouseDown(const ui::Event& e) override;
  void mouseMoved(const ui::Event& e) override;
  void mouseEntered(const ui::Event& e) override { mouseMoved(e); }
  void cursorUpdate(const ui::Event& e) override {}
  void updateTrackingAreas() override;
  // The open hand over the whole view.
  void resetCursorRects() override;

  // The picture's corner in the view (it is centred).
  int32_t offX() const { return (iWidth_ - window_.PreviewWidth) / 2; }
  int32_t offY() const { return (iHeight_ - window_.PreviewHeight) / 2; }

 private:
  void Process_mouseDown(const ui::Event& e);
  void Draw(ui::GraphicsContext& ctx);
  void DrawCrosHair(ui::GraphicsContext& ctx, int x, int y, uint8_t type);
  void RasterMain();
  void RasterNavigator();
  void TakeFrameSize();
  void StageAndRender();
  // A point of the view as (x, y up) and (x, y down).
  void ViewPoint(const ui::Event& e, double* px, double* py, double* fy) const;

  uint8_t isScrolled = 0;
  // A new picture of w x h (at least 1 x 1) and its rectangle.
  void NewBitmap(int w, int h);

  std::unique_ptr<ui::BitmapImageRep> iBitmap;
  ui::Rect iBitmapRect;
  int32_t iWidth_ = 0, iHeight_ = 0;
  PreviewWindow window_;
  NavigatorFit nav_{1, 0, 0};
  uint8_t IsMoving = 0;
  uint8_t iDrawCrossHair = 0;
  int32_t MoveX = 0, MoveY = 0, GotoX = 0, GotoY = 0;
  uint8_t iStyle = 0;
  MyPreviewGVP* Preview = nullptr;
  MyPreviewGVP* Preview1 = nullptr;
  std::vector<TCrossHairObject> crossHairs_;
  ui::TrackingArea* tracking_ = nullptr;
  // The origin and zoom the main preview's picture was made for.
  int32_t pictureStarti_ = 0, pictureStartj_ = 0;
  float pictureScale_ = 0;
};

// The navigator's picture from the target layer or the whole-area copy
// (nearest sampling, over the layers below or a checkerboard).
void CreateWholePixtureForPreview1(MyPreviewGVP* navigator);

#endif
