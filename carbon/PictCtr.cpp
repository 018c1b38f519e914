/*
 * Draws a picture control over an existing window control and tracks its normal, hot, pressed and
 * selected states. Init binds the object to the control and registers PictCtrControlHandler with
 * the object's address, so the object must stay in place while events can arrive. The loaders fill
 * the picture slots and fit the geometry to the normal picture. The handler then changes iState
 * and asks for a redraw, which reaches Paint when a draw event supplies a context in iPainting.
 * Bounds are kept top-down, and Quartz rectangles are derived from them by flipping with
 * iPortHeight.
 */
#include "carbon/PictCtr.h"

#include <cstdio>
#include <cstring>

#include "carbon/CarbonFrame.h"
#include "carbon/MaskedImages.h"
#include "host/Alerts.h"
#include "host/ColorServices.h"
#include "host/Globals.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/View.h"
#include "platform/ui/carbon/CarbonControls.h"
#include "platform/ui/carbon/CarbonWindow.h"

namespace carbon {

namespace {

const EventTypeSpec PictCtrEvents[] = {
    {kEventClassControl, kEventControlDraw},
    {kEventClassControl, kEventControlHitTest},
    {kEventClassControl, kEventControlHit},
    {kEventClassControl, kEventControlTrack},
    {kEventClassControl, kEventControlHiliteChanged},
    {kEventClassControl, kEventControlValueFieldChanged},
    {kEventClassControl, kEventControlTrackingAreaEntered},
    {kEventClassControl, kEventControlTrackingAreaExited},
    {kEventClassControl, kEventControlInitialize},
    {kEventClassMouse, kEventMouseDown},
    {kEventClassMouse, kEventMouseUp},
    {kEventClassMouse, kEventMouseMoved},
    {kEventClassMouse, kEventMouseDragged},
    {kEventClassMouse, kEventMouseEntered},
    {kEventClassMouse, kEventMouseExited},
    {kEventClassHIObject, kEventHIObjectInitialize},
};

// Moves every side inwards by d: a width of 20 with d 3 becomes 14.
Rect Inset(const Rect& r, int d) {
  return Rect{int16_t(r.top + d), int16_t(r.left + d), int16_t(r.bottom - d), int16_t(r.right - d)};
}

// Gives null without an alert, so an optional state image may be absent.
CGImageRef LoadQuiet(const char* name) { return name ? CGImageFromBundle(widgetBundle, name) : nullptr; }

// Cuts the fraction instead of rounding: 0.5 gives 127.
int Trunc255(float c) { return static_cast<int>(c * 255); }

}  // namespace

TPictCtr::TPictCtr()
    : iState(0), iMouseIn(0), iKind(0), iEnable(1), iControlID{kMcWD, 0}, iControl(nullptr), iCornerRect{},
      iEdgeRect{}, iNormColor{}, iBackColor{}, iActivColor{}, iDisabledColor{}, iFillBack(0), iRed(0), iGreen(0),
      iBlue(0), iWidth(0), iHeight(0), iBounds{}, iPortBounds{}, iThemeRect{}, iPort(nullptr), iDrawRect{},
      iDrawInfo{kThemeStateActive, kThemeButtonOff, kThemeAdornmentNone}, iPortHeight(0),
      iThemeKind(kThemeRoundedBevelButton), iPaletteIndex(-1), iWindow(nullptr), iLinkText{}, iTextStyle(0) {}

TPictCtr::~TPictCtr() { ReleasePicts(); }

// Null once the guard reports the control gone. Test this before using the raw iControl, which
// keeps its old address.
ControlRef TPictCtr::control() const { return iControlAlive ? iControl : nullptr; }

// Binds the object to a window's control. iKind must be set first, as the geometry depends on it.
// If the control is not found, iControl stays null, no handler is installed and the old bounds
// remain.
void TPictCtr::Init(int id, WindowRef window, signed char offset) {
  iControlID = ControlID{kMcWD, id};
  iWindow = window;
  iControl = nullptr;
  // Drops the guard of the previous control first, so that a failed lookup below does not leave
  // the object tied to it.
  iControlAlive = ui::ObjectGuard();
  iOffsetH = iOffsetV = 0;
  if (GetControlByID(window, &iControlID, &iControl) != noErr || !iControl) return;
  iControlAlive = iControl->guard();
  iPort = GetControlOwner(iControl);
  GetWindowPortBounds(iPort, &iPortBounds);
  GetControlBounds(iControl, &iBounds);
  if (offset) {
    ControlRef root = GetRootControl(window);
    // Adds up the positions of the enclosing views, leaving out the root: a control at left 10 in
    // a box at 20 inside a box at 30 gets offset 50 and a window position of 60.
    for (ControlRef p = iControl->superview(); p && p != root; p = p->superview()) {
      Rect pb;
      GetControlBounds(p, &pb);
      iOffsetH = int16_t(iOffsetH + pb.left);
      iOffsetV = int16_t(iOffsetV + pb.top);
    }
    iBounds = Rect{int16_t(iBounds.top + iOffsetV), int16_t(iBounds.left + iOffsetH), int16_t(iBounds.bottom + iOffsetV),
                   int16_t(iBounds.right + iOffsetH)};
  }
  iPortHeight = iPortBounds.bottom;
  iWidth = iBounds.right - iBounds.left;
  iHeight = iBounds.bottom - iBounds.top;
  switch (iKind) {
    case kPictKindLink:
      // Quartz counts y upwards from the bottom: with a port height of 300 and bounds from 40 to
      // 60, the rectangle starts at 300 - 60 = 240 and is 20 high.
      iDrawRect = CGRectMake(iBounds.left, iPortHeight - iBounds.bottom, iWidth, iHeight);
      HIViewNewTrackingArea(iControl);
      break;
    case kPictKindImageButton:
      iDrawInfo = ThemeButtonDrawInfo{kThemeStateActive, kThemeButtonOff, kThemeAdornmentNone};
      break;
    case kPictKindSwatch:
      iThemeRect = Inset(iBounds, 3);
      iDrawInfo = ThemeButtonDrawInfo{kThemeStateActive, kThemeButtonOff, kThemeAdornmentNone};
      // The colour area is set in 7 on every side, hence 14 off each dimension, and so lies within
      // the button frame, which is set in 3.
      iDrawRect = CGRectMake(iBounds.left + 7, iPortHeight - (iBounds.bottom - 7), iWidth - 14, iHeight - 14);
      HIViewNewTrackingArea(iControl);
      break;
    case kPictKindThemeButton:
      iThemeRect = iBounds;
      iDrawInfo = ThemeButtonDrawInfo{kThemeStateActive, kThemeButtonOff, kThemeAdornmentNone};
      iThemeKind = kThemeBevelButton;
      HIViewNewTrackingArea(iControl);
      break;
    default:
      break;
  }
  InstallControlEventHandler(iControl, doGetPictCtrHandlerUPP(), sizeof PictCtrEvents / sizeof PictCtrEvents[0],
                             PictCtrEvents, this, nullptr);
}

// Undoes the offset Init added: the control's own bounds are relative to its enclosing view, while
// iBounds may be relative to the window.
void TPictCtr::SetHostBounds() {
  if (!control()) return;
  const Rect local{int16_t(iBounds.top - iOffsetV), int16_t(iBounds.left - iOffsetH), int16_t(iBounds.bottom - iOffsetV),
                   int16_t(iBounds.right - iOffsetH)};
  SetControlBounds(iControl, &local);
}

// An image button keeps its bounds and centres the picture in them; every other kind takes the
// picture's size and resizes its control to match.
void TPictCtr::PlaceNormal(int w, int h) {
  iDrawRect = CGRectMake(iBounds.left, iPortHeight - (iBounds.top + h), w, h);
  if (iKind == kPictKindImageButton) {
    iThemeRect = Inset(iBounds, 3);
    iDrawRect.origin.x = iBounds.left + (iWidth - w) * 0.5;
    // With port height 300, top 100, a control 40 high and a picture 20 high, y goes from 180 to
    // 170. The picture then covers 170 to 190 in the middle of the control's 160 to 200.
    iDrawRect.origin.y -= (iHeight - h) * 0.5;
  } else {
    iWidth = w;
    iHeight = h;
    iBounds.right = int16_t(iBounds.left + w);
    iBounds.bottom = int16_t(iBounds.top + h);
    SetHostBounds();
  }
  // The bounds may just have changed, so the tracking area is made again.
  if (control()) HIViewNewTrackingArea(iControl);
}

void TPictCtr::LoadImgs(const char* normal, const char* mask, const char* hot, const char* pressed,
                        const char* disabled) {
  // This empties the checked images too, so LoadImgsChecked has to be called after LoadImgs.
  ReleasePicts();
  // Loaded first because the normal and state images below are cut with it. If it is missing, they
  // are used unmasked after the alert.
  if (mask && !(iMaskImg = CGImageFromBundle(widgetBundle, mask))) DebugAlert("Cannot Get Mask URL");
  if (normal) {
    iNormImg = CGImageFromBundle(widgetBundle, normal);
    if (!iNormImg) {
      DebugAlert("Cannot load Image Resource");
      // Without the normal image there is no size to place, and the state images are not loaded.
      return;
    }
    if (iMaskImg) {
      // When masking fails, for instance because the sizes differ, the unmasked image stays in
      // use.
      if (CGImageRef masked = CreateMaskedImage2(iNormImg, iMaskImg)) iNormImg = masked;
      else DebugAlert("Cannot CreateWithMask");
    }
    PlaceNormal(iNormImg->pixelsWide(), iNormImg->pixelsHigh());
  }
  // These do not change the geometry: Paint draws them in the rectangle that the normal image set.
  const std::pair<const char*, CGImageRef*> states[] = {{hot, &iActivImg}, {pressed, &iPressedImg}, {disabled, &iDisabledImg}};
  for (auto [name, slot] : states) {
    *slot = LoadQuiet(name);
    if (*slot && iMaskImg)
      if (CGImageRef masked = CreateMaskedImage2(*slot, iMaskImg)) *slot = masked;
  }
}

// Adds images for the selected state without releasing or placing anything; they use the rectangle
// LoadImgs has set. The mask name is not used.
void TPictCtr::LoadImgsChecked(const char* normal, const char*, const char* hot, const char* pressed,
                               const char* disabled) {
  if (!normal) DebugAlert("aNormName = NULL");
  else if (!(iNormCheckedImg = LoadQuiet(normal))) DebugAlert("curRef = NULL");
  if (!hot) DebugAlert("aActiveName=NULL");
  else if (!(iActivCheckedImg = LoadQuiet(hot))) DebugAlert("curRef = NULL");
  iPressedCheckedImg = LoadQuiet(pressed);
  iDisabledCheckedImg = LoadQuiet(disabled);
}

void TPictCtr::LoadPicts(const char* normal, const char* hot, const char* pressed, const char* disabled) {
  ReleasePicts();
  const std::pair<const char*, PicHandle*> picts[] = {
      {normal, &iNormPict}, {hot, &iActivPict}, {pressed, &iPressedPict}, {disabled, &iDisabledPict}};
  for (auto [name, slot] : picts)
    if (name) *slot = GetPictureFromBundle(widgetBundle, name);
  // Only the normal picture decides the size; without it the geometry stays as Init left it.
  if (iNormPict) PlaceNormal(iNormPict->width, iNormPict->height);
}

void TPictCtr::LoadRoundCorners(const char* topLeft, const char* topRight, const char* bottomRight,
                                const char* bottomLeft) {
  ReleasePicts();
  const char* names[4] = {topLeft, topRight, bottomRight, bottomLeft};
  for (int i = 0; i < 4; ++i) iCornerPict[i] = names[i] ? GetPictureFromBundle(widgetBundle, names[i]) : nullptr;
  // A missing corner counts as 0 by 0, so its rectangle is empty.
  auto size = [&](int i, int* w, int* h) {
    *w = iCornerPict[i] ? iCornerPict[i]->width : 0;
    *h = iCornerPict[i] ? iCornerPict[i]->height : 0;
  };
  int w, h;
  size(0, &w, &h);
  // Corners run clockwise from the top left, in flipped Quartz coordinates, and each is pushed
  // against its own corner of the bounds.
  iCornerRect[0] = CGRectMake(iBounds.left, iPortHeight - (iBounds.top + h), w, h);
  size(1, &w, &h);
  iCornerRect[1] = CGRectMake(iBounds.right - w, iPortHeight - (iBounds.top + h), w, h);
  size(2, &w, &h);
  iCornerRect[2] = CGRectMake(iBounds.right - w, iPortHeight - iBounds.bottom, w, h);
  size(3, &w, &h);
  iCornerRect[3] = CGRectMake(iBounds.left, iPortHeight - iBounds.bottom, w, h);
  // w and h still hold the size of the last corner, the bottom left. All three filled areas are
  // built from it, so they meet the corners exactly when the four pictures are of equal size.
  const int16_t w4 = int16_t(w), h4 = int16_t(h);
  // For bounds of 100 by 100 and corners of 10, the side strips run from 10 to 90 down, and the
  // middle takes the full height from 10 to 90 across. These are top-down; Paint converts them.
  iEdgeRect[0] = Rect{int16_t(iBounds.top + h4), iBounds.left, int16_t(iBounds.bottom - h4), int16_t(iBounds.left + w4)};
  iEdgeRect[1] = Rect{int16_t(iBounds.top + h4), int16_t(iBounds.right - w4), int16_t(iBounds.bottom - h4), iBounds.right};
  iEdgeRect[2] = Rect{iBounds.top, int16_t(iBounds.left + w4), iBounds.bottom, int16_t(iBounds.right - w4)};
}

// Clears the slots of every loader, so switching from images to pictures or corners leaves nothing
// of the earlier set to be drawn.
void TPictCtr::ReleasePicts() {
  for (PicHandle* p : {&iNormPict, &iActivPict, &iPressedPict, &iDisabledPict}) KillPicture(*p);
  for (PicHandle& p : iCornerPict) KillPicture(p);
  for (CGImageRef* i : {&iNormImg, &iActivImg, &iPressedImg, &iMaskImg, &iDisabledImg, &iNormCheckedImg,
                        &iActivCheckedImg, &iPressedCheckedImg, &iDisabledCheckedImg})
    CGImageRelease(*i);
}

void TPictCtr::SetState(int16_t state) {
  iState = state;
  Redraw();
}

void TPictCtr::SetEnable(int16_t enable) {
  iEnable = enable;
  // The flag is kept even when the control is gone; only the calls on the control itself need it
  // alive.
  if (control()) {
    if (enable) EnableControl(iControl);
    else DisableControl(iControl);
  }
  Draw();
}

void TPictCtr::SetColor(int colour) {
  // Red is in the lowest byte: 0x804020 gives red 0x20, green 0x40 and blue 0x80, each divided by
  // 255. GetColor packs them in the same order.
  iRed = (colour & 0xFF) / 255.0f;
  iGreen = ((colour >> 8) & 0xFF) / 255.0f;
  iBlue = ((colour >> 16) & 0xFF) / 255.0f;
  Draw();
}

void TPictCtr::SetColor8(int16_t r, int16_t g, int16_t b) {
  iRed = r / 255.0f;
  iGreen = g / 255.0f;
  iBlue = b / 255.0f;
  Draw();
}

int TPictCtr::GetColor() const { return Trunc255(iRed) | (Trunc255(iGreen) << 8) | (Trunc255(iBlue) << 16); }

void TPictCtr::GetColor8(int16_t& r, int16_t& g, int16_t& b) const {
  r = int16_t(Trunc255(iRed));
  g = int16_t(Trunc255(iGreen));
  b = int16_t(Trunc255(iBlue));
}

void TPictCtr::SetLink(const char* text) {
  iKind = kPictKindLink;
  // The buffer holds 63 bytes and its zero: a longer text is cut, never overrun.
  if (text) std::snprintf(iLinkText, sizeof iLinkText, "%s", text);
}

void TPictCtr::SetPosition(int h, int v) {
  // The size comes from iWidth and iHeight: h 10 and v 20 with a size of 30 by 40 give left 10,
  // top 20, right 40, bottom 60.
  iBounds = Rect{int16_t(v), int16_t(h), int16_t(v + iHeight), int16_t(h + iWidth)};
  SetHostBounds();
}

void TPictCtr::MoveBounds(int left, int top, int right, int bottom) {
  // The arguments come left first, but Rect's fields start with top.
  iBounds = Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
  SetHostBounds();
  Draw();
}

void TPictCtr::MoveControl(int h, int v) {
  if (!control()) return;
  ::MoveControl(iControl, int16_t(h - iOffsetH), int16_t(v - iOffsetV));
  // The bounds are read back from the control, relative to its enclosing view, so the offsets are
  // added again to return to window coordinates.
  GetControlBounds(iControl, &iBounds);
  iBounds = Rect{int16_t(iBounds.top + iOffsetV), int16_t(iBounds.left + iOffsetH), int16_t(iBounds.bottom + iOffsetV),
                 int16_t(iBounds.right + iOffsetH)};
  // The drawing rectangles are not tied to iBounds and must be worked out again, by the same
  // formulas as in Init.
  switch (iKind) {
    case kPictKindLink:
    case kPictKindStatePictures:
      iDrawRect = CGRectMake(iBounds.left, iPortHeight - iBounds.bottom, iWidth, iHeight);
      break;
    case kPictKindSwatch:
      iThemeRect = Inset(iBounds, 3);
      iDrawRect = CGRectMake(iBounds.left + 7, iPortHeight - (iBounds.bottom - 7), iWidth - 14, iHeight - 14);
      break;
    case kPictKindThemeButton:
      iThemeRect = iBounds;
      break;
    default:
      break;
  }
  if (iKind == kPictKindStatePictures || iKind == kPictKindSwatch || iKind == kPictKindThemeButton ||
      iKind == kPictKindLink)
    HIViewNewTrackingArea(iControl);
  Draw();
}

bool TPictCtr::PointOnControl(int h, int v) const {
  // All four edges count as inside: bounds from 10 to 20 accept both 10 and 20.
  return h >= iBounds.left && h <= iBounds.right && v >= iBounds.top && v <= iBounds.bottom;
}

void TPictCtr::SetColorMsk(CGImageRef& image, const float* ranges) {
  // The image is replaced only when masking succeeds; otherwise the caller keeps the old one.
  if (CGImageRef masked = CGImageCreateWithMaskingColors(image, ranges)) image = masked;
}

void TPictCtr::Draw() {
  // During a draw event this paints straight into its context. At other times the control is asked
  // to draw, and the event that follows comes back here with a context.
  if (iPainting) Paint(iPainting);
  else if (control()) Draw1Control(iControl);
}

namespace {
void Fill(CGContextRef c, const CGRect& r, const RGBColor& col) {
  // RGBColor has 16 bits per channel, so 0xE500 becomes 58624 / 65535, about 0.89.
  CGContextSetRGBFillColor(c, col.red / 65535.0, col.green / 65535.0, col.blue / 65535.0, 1);
  CGContextFillRect(c, r);
}
}  // namespace

void TPictCtr::Paint(CGContextRef c) {
  // No branch below returns early, so the caller's port is put back at the end in every case.
  const GrafPtr old = SetPort(iPort);
  EraseRect(&iBounds);
  const CGRect bounds = CGRectFromQD(iBounds);
  switch (iKind) {
    case kPictKindStatePictures: {
      // Being disabled shows only if there is a picture for it; otherwise the state decides as
      // usual.
      if (!iEnable && iDisabledPict) CGContextDrawPicture(c, iDrawRect, iDisabledPict);
      else if (iState == kPictStatePressed || iState == kPictStateSelected) CGContextDrawPicture(c, iDrawRect, iPressedPict);
      else if (iState == kPictStateHot) CGContextDrawPicture(c, iDrawRect, iActivPict);
      else if (iNormPict) CGContextDrawPicture(c, iDrawRect, iNormPict);
      else CGContextDrawImage(c, iDrawRect, iNormImg, false);
      break;
    }
    case kPictKindImageButton:
    case kPictKindSwatch: {
      CGImageRef image = iNormImg;
      iDrawInfo.value = kThemeButtonOff;
      // Tested before the state, so a disabled control looks the same whether hot, pressed or
      // selected.
      if (!iEnable) {
        iDrawInfo.state = kThemeStateUnavailableInactive;
        image = iDisabledImg;
      } else if (iState == kPictStatePressed) {
        iDrawInfo.state = kThemeStatePressedDown;
        image = iPressedImg;
      } else if (iState == kPictStateSelected && iKind == kPictKindImageButton) {
        // A selected swatch does not enter here and is drawn as in the normal state.
        iDrawInfo.state = kThemeStatePressedDown;
        // Without checked images a selected button reuses the pressed one; with them, the mouse
        // position chooses between the hot and the normal version.
        image = !iNormCheckedImg ? iPressedImg : iMouseIn ? iActivCheckedImg : iNormCheckedImg;
      } else if (iState == kPictStateHot) {
        iDrawInfo.state = kThemeStateActive;
        iDrawInfo.value = kThemeButtonOn;
        image = iActivImg;
      } else {
        iDrawInfo.state = kThemeStateActive;
      }
      DrawThemeButton(&iThemeRect, iThemeKind, &iDrawInfo);
      if (iKind == kPictKindImageButton) {
        CGContextDrawImage(c, iDrawRect, image, false);
      } else {
        // A swatch shows its colour inside the frame and ignores the image chosen above.
        CGContextSetRGBFillColor(c, iRed, iGreen, iBlue, 1);
        CGContextFillRect(c, iDrawRect);
      }
      break;
    }
    case kPictKindThemeButton:
      iDrawInfo.state = iState == kPictStatePressed ? kThemeStatePressedDown : kThemeStateInactive;
      iDrawInfo.value = iState == kPictStateHot ? kThemeButtonOn : kThemeButtonOff;
      DrawThemeButton(&iThemeRect, iThemeKind, &iDrawInfo);
      break;
    case kPictKindLink: {
      const double x = iBounds.left;
      // Styles 1 and 2 take the colours stored in the object. Otherwise the text is blue when
      // enabled and black when disabled.
      const bool coloured = iTextStyle == 1 || iTextStyle == 2;
      double r = 0, g = 0, b = 0;
      if (coloured) {
        Fill(c, bounds, iBackColor);
        // Hot, pressed and selected all share the active colour.
        const RGBColor& t = !iEnable ? iDisabledColor : iState == kPictStateNormal ? iNormColor : iActivColor;
        r = t.red / 65535.0, g = t.green / 65535.0, b = t.blue / 65535.0;
      } else {
        if (iFillBack) Fill(c, bounds, iBackColor);
        if (iEnable) b = 1;
      }
      const double size = iTextStyle == 1 ? 12.5 : 13;
      CGContextSelectFont(c, iTextStyle == 1 ? "Helvetica" : "Arial", size);
      // The baseline lies one font size below the top edge: port height 300, top 40 and size 13
      // give 300 - 40 - 13 = 247.
      const double y = iPortHeight - iBounds.top - size;
      CGContextSetRGBFillColor(c, r, g, b, 1);
      if (iTextStyle == 2) {
        // This style ignores the link text and draws a row of dots 10 apart: a width of 30 gets
        // dots at 0, 10 and 20 from the left edge.
        for (double dx = x; dx < iBounds.right; dx += 10) CGContextShowTextAtPoint(c, dx, y, ".", 1);
      } else {
        // The returned end point gives the width of the text as drawn, so the underline below is
        // just as long.
        const CGPoint end = CGContextShowTextAtPoint(c, x, y, iLinkText, std::strlen(iLinkText));
        if (iTextStyle == 0 && iEnable) {
          CGContextSetRGBStrokeColor(c, 0, 0, 1, 1);
          CGContextStrokeLine(c, CGPoint{x, y - 2}, CGPoint{end.x, end.y - 2});
        }
      }
      break;
    }
    case kPictKindSolid:
      Fill(c, bounds, iNormColor);
      break;
    case kPictKindRoundPanel:
      for (int i = 0; i < 4; ++i) CGContextDrawPicture(c, iCornerRect[i], iCornerPict[i]);
      CGContextSetRGBFillColor(c, 0, 0, 0, 1);
      for (const Rect& e : iEdgeRect) CGContextFillRect(c, CGRectFromQD(e));
      break;
    default:  // kind 0 and any unknown kind: one picture
      if (iNormPict) CGContextDrawPicture(c, iDrawRect, iNormPict);
      else CGContextDrawImage(c, iDrawRect, iNormImg, false);
      break;
  }
  SetPort(old);
}

OSStatus PictCtrControlHandler(EventHandlerCallRef, EventRef event, void* userData) {
  auto* self = static_cast<TPictCtr*>(userData);
  // The mouse and HIObject events that are also registered are turned away here.
  if (!self || GetEventClass(event) != kEventClassControl) return eventNotHandledErr;
  switch (GetEventKind(event)) {
    case kEventControlDraw: {
      self->iPainting = event->context;
      self->Draw();
      // The context belongs to this event only. Left set, it would make a later Draw paint into it
      // instead of asking the control to draw.
      self->iPainting = nullptr;
      return noErr;
    }
    case kEventControlHitTest:
      if (self->iKind == kPictKindPicture) return eventNotHandledErr;
      // The hit test doubles as the press: it moves the state to pressed, except that a selected
      // control stays selected and is only redrawn.
      if (self->iState != kPictStatePressed) {
        if (self->iState != kPictStateSelected) self->iState = kPictStatePressed;
        self->Redraw();
      }
      event->part = kControlContentPart;
      // Forgets the earlier palette choice, so a hit without a new one is ignored by the range
      // test below.
      if (self->iKind == kPictKindThemeButton) self->iPaletteIndex = -1;
      return noErr;
    case kEventControlHit:
      if (!self->iEnable) return noErr;
      switch (self->iKind) {
        case kPictKindSwatch: {
          int16_t r, g, b;
          self->GetColor8(r, g, b);
          // A false answer leaves the stored colour as it was.
          if (!PSDColorPicker(r, g, b)) return noErr;
          self->SetColor8(r, g, b);
          return eventNotHandledErr;
        }
        case kPictKindThemeButton:
          if (self->iPaletteIndex < 0 || self->iPaletteIndex > 9) return eventNotHandledErr;
          self->Draw();
          return eventNotHandledErr;
        case kPictKindPicture:
          return noErr;
        default:
          // The mouse is still over the control after a click, so it goes back to hot, not to
          // normal; a selected control stays selected.
          if (self->iState != kPictStateSelected) self->iState = kPictStateHot;
          self->Redraw();
          return eventNotHandledErr;
      }
    case kEventControlTrackingAreaEntered:
    case kEventControlTrackingAreaExited: {
      if (self->iKind == kPictKindPicture) return eventNotHandledErr;
      const bool in = GetEventKind(event) == kEventControlTrackingAreaEntered;
      if (self->iState != kPictStateSelected) self->iState = in ? kPictStateHot : kPictStateNormal;
      // Kept apart from iState, which does not change while selected: Paint needs it to choose
      // between the checked images.
      self->iMouseIn = in ? 1 : 0;
      self->Draw();
      return eventNotHandledErr;
    }
    default:
      return eventNotHandledErr;
  }
}

EventHandlerUPP doGetPictCtrHandlerUPP() {
  static EventHandlerUPP upp = NewEventHandlerUPP(PictCtrControlHandler);
  return upp;
}

}  // namespace carbon
