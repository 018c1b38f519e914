// TPictCtr: an owner-drawn control bound to a nib control by ControlID. It
// draws pictures or images by its state, or a volume cell (icon, name, sizes,
// the problem sign or the green arrow), or the chosen-volume box. All its
// rectangles are kept in the control's own QuickDraw coordinates (top left
// 0,0, y down), so a cell moved by the grid's scrolling draws where it is.
#ifndef TESSERLACE_INSTALLER_PICTCONTROL_H
#define TESSERLACE_INSTALLER_PICTCONTROL_H

#include <cstdint>
#include <string>

#include "platform/ui/carbon/CarbonDrawing.h"
#include "platform/ui/carbon/CarbonWindow.h"

struct _HDDInfo;

enum : int16_t { kPictNormal = 0, kPictHot = 1, kPictPressed = 2, kPictSelected = 3 };
enum : int16_t {
  kPictKindSingle = 0,
  kPictKindByState = 1,
  kPictKindThemeButton = 2,
  kPictKindVolume = 5,
  kPictKindEmptyCell = 6,
  kPictKindSelectedBox = 7,
};

// A rectangle in the control's own coordinates, y down.
struct LocalRect {
  double left = 0, top = 0, width = 0, height = 0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
};

class TPictCtr {
 public:
  TPictCtr();
  ~TPictCtr();
  TPictCtr(const TPictCtr&) = delete;
  TPictCtr& operator=(const TPictCtr&) = delete;

  // Binds to control 'inst'/number of `window` (null: MainDlg). The offset
  // rectangle (window coordinates) clips a grid cell to the volume area.
  bool Init(int32_t number, WindowRef window, bool offsetFlag, const Rect* offset);
  // Forgets the control (its window is going); the images stay.
  void Unbind();
  void SetPosition(int16_t left, int16_t top);
  void LoadPicts(const char* normal, const char* hot, const char* pressed);
  // Five images of the bundle (normal, mask, hot, pressed, disabled; each
  // may be null): the normal one masked by the mask through its grey
  // samples, the others by the mask image itself; placed as LoadPicts
  // places its picture. Nothing in the installer calls it.
  void LoadImgs(const char* normal, const char* mask, const char* hot, const char* pressed, const char* disabled);
  void LoadImgsHDD(const char* normalName, const char* activeName);
  void ReleasePicts();
  // slot 0 normal, 1 active; ranges red min/max, green min/max, blue min/max.
  void SetColorMsk(int slot, int rMin, int rMax, int gMin, int gMax, int bMin, int bMax);
  void SetEnable(bool on);
  void SetState(int16_t state);
  void SetIcon(CGImageRef icon);
  void CopyOff();
  void CopySelected(const TPictCtr& cell, const _HDDInfo& info);
  void CopyHDDInfo(const _HDDInfo& info);
  void Draw();

  std::string name;
  bool hasName = false;
  char SizeText[64] = {0};
  char FreeText[64] = {0};
  int8_t status = 0;
  int16_t state = kPictNormal;
  int16_t kind = kPictKindSingle;
  int16_t enabled = 1;
  PicHandle pictNormal, pictHot, pictPressed;
  CGImageRef imgNormal, iActivImg, imgPressed, imgMask, imgDisabled;
  ControlID controlID{0, 0};
  ControlRef control = nullptr;
  WindowRef window = nullptr;
  int32_t width = 0, height = 0;
  LocalRect iconRect, imageRect, activeRect, insetRect;
  bool offsetFlag = false;
  Rect offset{0, 0, 0, 0};
  ThemeButtonDrawInfo themeInfo{kThemeStateActive, kThemeButtonOff, kThemeAdornmentNone};
  ThemeButtonKind themeKind = kThemeRoundedBevelButton;
  CGImageRef icon;

 private:
  void PlaceNormal(int picW, int picH);
  void DrawContent(CGContextRef ctx);
  void DrawTexts();
  CGRect ToPort(const LocalRect& r) const;
  LocalRect saved_[4];
  ControlRef handled_ = nullptr;  // the control our handler is installed on
};

// The fixed pictures and the question windows' icon.
extern TPictCtr *BannerLeft, *IntroPic, *FinishPic, *SelectedPict, *YNIconLeft;
// A picture control made and destroyed with the program, used by nothing.
extern TPictCtr HDDViewPic;

// CreateMaskedImage2: `image` masked by `mask`: the mask drawn into an 8-bit
// grey bitmap of its size, read with the inverted decode (white keeps a
// pixel, black removes it). Null when an image is missing or the sizes
// differ. CreateMaskedImage: an image masked by itself.
CGImageRef CreateMaskedImage2(const CGImageRef& image, const CGImageRef& mask);
CGImageRef CreateMaskedImage(const CGImageRef& image);
// The release routine of a mask's bytes (allocated with new[]): called once,
// when the last user of the mask is gone.
void FreePixelData(void* info, const void* data, size_t size);
// The opaqueness fix of a mask's bytes: a grey bitmap has no alpha to fix,
// so its samples stay as drawn.
void FixOpaqueness(uint8_t* data, size_t width, size_t height, size_t bytesPerRow);

#endif
