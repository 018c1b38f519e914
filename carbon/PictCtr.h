// The plug-in's owner-drawn Carbon control: bound to a control of a nib
// window by its ControlID, it draws a picture or image per state, a theme
// button with an image or a colour swatch, a text link, a solid rectangle or
// a rounded panel, and follows the mouse (normal, hot, pressed; selected
// stays). Coordinates: iBounds and friends are QuickDraw window coordinates,
// the CGRects the port's, y up from its bottom edge.
#ifndef TESSERLACE_CARBON_PICTCTR_H
#define TESSERLACE_CARBON_PICTCTR_H

#include <cstdint>

#include "platform/ui/Object.h"
#include "platform/ui/carbon/CarbonDrawing.h"
#include "platform/ui/carbon/CarbonEvents.h"

namespace carbon {

constexpr size_t kLinkTextSize = 64;

enum : int16_t {
  kPictStateNormal = 0,
  kPictStateHot = 1,
  kPictStatePressed = 2,
  kPictStateSelected = 3,
};

enum : int16_t {
  kPictKindPicture = 0,
  kPictKindStatePictures = 1,
  kPictKindImageButton = 2,
  kPictKindSwatch = 3,
  kPictKindThemeButton = 4,
  kPictKindLink = 5,
  kPictKindSolid = 6,
  kPictKindRoundPanel = 7,
};

class TPictCtr {
 public:
  TPictCtr();
  virtual ~TPictCtr();
  TPictCtr(const TPictCtr&) = delete;
  TPictCtr& operator=(const TPictCtr&) = delete;

  // Paints by kind while the host control draws; at any other time asks the
  // control to be drawn again.
  virtual void Draw();

  void Init(int id, WindowRef window, signed char offset);
  void LoadImgs(const char* normal, const char* mask, const char* hot, const char* pressed, const char* disabled);
  void LoadImgsChecked(const char* normal, const char* mask, const char* hot, const char* pressed,
                       const char* disabled);
  void LoadPicts(const char* normal, const char* hot, const char* pressed, const char* disabled);
  void LoadRoundCorners(const char* topLeft, const char* topRight, const char* bottomRight, const char* bottomLeft);
  void ReleasePicts();

  void SetState(int16_t state);
  void SetEnable(int16_t enable);
  void SetColor(int colour);  // 0x00BBGGRR
  void SetColor8(int16_t r, int16_t g, int16_t b);
  int GetColor() const;
  void GetColor8(int16_t& r, int16_t& g, int16_t& b) const;
  // Kind 5 with the text, cut to kLinkTextSize - 1 bytes.
  void SetLink(const char* text);

  void SetPosition(int h, int v);
  void MoveBounds(int left, int top, int right, int bottom);
  void MoveControl(int h, int v);
  bool PointOnControl(int h, int v) const;
  int HitPalette(int, int) const { return -1; }
  void DrawPalette(CGContextRef, int) {}
  // Replaces `image` by a copy masked by the colour ranges; unchanged when refused.
  static void SetColorMsk(CGImageRef& image, const float* ranges);

  // The host control while its window lives; null after.
  ControlRef control() const;

  int16_t iState, iMouseIn, iKind, iEnable;
  PicHandle iNormPict, iActivPict, iPressedPict, iDisabledPict;
  CGImageRef iNormImg, iActivImg, iPressedImg;
  CGImageRef iMaskImg;
  CGImageRef iDisabledImg;
  CGImageRef iNormCheckedImg, iActivCheckedImg, iPressedCheckedImg, iDisabledCheckedImg;
  ControlID iControlID;
  ControlRef iControl;
  PicHandle iCornerPict[4];
  CGRect iCornerRect[4];
  Rect iEdgeRect[3];
  RGBColor iNormColor, iBackColor, iActivColor, iDisabledColor;
  unsigned char iFillBack;
  float iRed, iGreen, iBlue;
  int32_t iWidth, iHeight;
  Rect iBounds;
  Rect iPortBounds;
  Rect iThemeRect;
  GrafPtr iPort;
  CGRect iDrawRect;
  ThemeButtonDrawInfo iDrawInfo;
  int32_t iPortHeight;
  int16_t iThemeKind;
  int32_t iPaletteIndex;
  WindowRef iWindow;
  char iLinkText[kLinkTextSize];
  int32_t iTextStyle;

 private:
  friend OSStatus PictCtrControlHandler(EventHandlerCallRef, EventRef, void*);
  void Redraw() {
    if (iTextStyle != 3) Draw();
  }
  void Paint(CGContextRef c);
  void PlaceNormal(int w, int h);
  void SetHostBounds();
  // Where the control's parent sits in the window (Init's offset).
  int16_t iOffsetH = 0, iOffsetV = 0;
  ui::ObjectGuard iControlAlive;
  CGContextRef iPainting = nullptr;
};

OSStatus PictCtrControlHandler(EventHandlerCallRef call, EventRef event, void* userData);
EventHandlerUPP doGetPictCtrHandlerUPP();

}  // namespace carbon

#endif
