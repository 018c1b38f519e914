/*
 * Draws the wizard's pictures, theme buttons and volume cells, and keeps their hover and press
 * state from Carbon events. Init binds an object to a nib control and installs a handler with the
 * object as user data; the handler changes the state and asks for a redraw, and the draw event
 * comes back through Draw, which clips, then paints content, then text. The kind must be set
 * before Init and LoadPicts, because both lay out rectangles by it. SetIcon must come before
 * LoadImgsHDD, whose images are placed against the icon.
 */
#include "installer/PictControl.h"

#include <cairo.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <utility>

#include "installer/GeneratedPict.h"
#include "installer/Globals.h"
#include "installer/TextFaces.h"
#include "installer/yesnodialog.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/carbon/CarbonControls.h"

namespace {
TPictCtr aBannerLeft, aIntroPic, aFinishPic, aSelectedPict, aYNIconLeft;

// The list is wider than what the handler acts on: mouse and object events are handed back as not
// handled.
const EventTypeSpec PictCtrEvents[] = {
    {kEventClassControl, kEventControlDraw},          {kEventClassControl, kEventControlHitTest},
    {kEventClassControl, kEventControlTrack},         {kEventClassControl, kEventControlHit},
    {kEventClassMouse, kEventMouseDragged},           {kEventClassMouse, kEventMouseEntered},
    {kEventClassMouse, kEventMouseExited},            {kEventClassMouse, kEventMouseMoved},
    {kEventClassMouse, kEventMouseDown},              {kEventClassControl, kEventControlTrackingAreaEntered},
    {kEventClassControl, kEventControlTrackingAreaExited}, {kEventClassControl, FourCC("ctra")},
    {kEventClassControl, kEventControlTrack},         {kEventClassHIObject, kEventHIObjectInitialize},
    {kEventClassControl, kEventControlHiliteChanged}, {kEventClassControl, kEventControlValueFieldChanged},
};

// Moves the state between normal, hot and pressed: entering gives hot, leaving gives normal, a hit
// test gives pressed and a hit gives hot again. A selected control keeps its state through all of
// these, and kPictKindSingle never changes its look. Returning eventNotHandledErr lets the event
// travel on, so the window can still act on a hit.
OSStatus PictCtrControlHandler(EventHandlerCallRef, EventRef event, void* userData) {
  auto* pict = static_cast<TPictCtr*>(userData);
  if (!pict || event->control != pict->control || GetEventClass(event) != kEventClassControl) return eventNotHandledErr;
  const bool changes = pict->kind != kPictKindSingle;
  switch (GetEventKind(event)) {
    case kEventControlDraw:
      pict->Draw();
      return noErr;
    case kEventControlHitTest:
      // Testing for kPictPressed spares a redraw when hit tests repeat during one press.
      if (changes && pict->state != kPictPressed && pict->state != kPictSelected) {
        pict->state = kPictPressed;
        Draw1Control(pict->control);
      }
      event->part = kControlButtonPart;  // a part, so the click tracks and hits
      return noErr;
    case kEventControlTrackingAreaEntered:
      if (changes && pict->state != kPictSelected) {
        pict->state = kPictHot;
        Draw1Control(pict->control);
      }
      return eventNotHandledErr;
    case kEventControlTrackingAreaExited:
      if (changes && pict->state != kPictSelected) {
        pict->state = kPictNormal;
        Draw1Control(pict->control);
      }
      return eventNotHandledErr;
    case kEventControlHit:
      if (!pict->enabled) return noErr;  // swallowed: the window never hears of it
      if (changes && pict->state != kPictSelected) {
        pict->state = kPictHot;
        Draw1Control(pict->control);
      }
      return eventNotHandledErr;
    default:
      return eventNotHandledErr;
  }
}

void Alert(const char* text) { DebugAlert(text); }
}  // namespace

TPictCtr *BannerLeft = &aBannerLeft, *IntroPic = &aIntroPic, *FinishPic = &aFinishPic,
         *SelectedPict = &aSelectedPict, *YNIconLeft = &aYNIconLeft;
TPictCtr HDDViewPic;

void FreePixelData(void*, const void* data, size_t) { delete[] static_cast<const uint8_t*>(data); }

void FixOpaqueness(uint8_t*, size_t, size_t, size_t) {}

CGImageRef CreateMaskedImage2(const CGImageRef& image, const CGImageRef& mask) {
  if (!image || !mask) return nullptr;
  std::unique_ptr<GreyBitmap> grey = DrawIntoGreyBitmap(mask);
  if (!grey) return nullptr;
  const size_t w = size_t(grey->width), h = size_t(grey->height);
  FixOpaqueness(grey->data.get(), w, h, w);
  // The bytes belong to the mask's provider from here on, which frees them
  // once, when its last user goes: at the end of this call, as the masked
  // image keeps pixels of its own.
  std::shared_ptr<uint8_t> provider(grey->data.release(), [w, h](uint8_t* p) { FreePixelData(nullptr, p, w * h); });
  // A second GreyBitmap over the provider's bytes, because the masking call takes that type. Only
  // the provider may free them, so borrowed has to let go before it leaves scope, or the bytes
  // would be deleted twice. The earlier release() gave up only the bytes, so grey's width and
  // height are still readable here.
  GreyBitmap borrowed;
  borrowed.width = grey->width;
  borrowed.height = grey->height;
  borrowed.data.reset(provider.get());
  CGImageRef masked = CGImageCreateWithGreyMask(image, borrowed);
  borrowed.data.release();  // still the provider's
  return masked;
}

CGImageRef CreateMaskedImage(const CGImageRef& image) { return CreateMaskedImage2(image, image); }

namespace {
// An image masked by a grey image as it is, without the inverted decode: its
// samples are inverse alpha (white removes a pixel, black keeps it).
CGImageRef MaskDirectly(const CGImageRef& image, const CGImageRef& mask) {
  // A missing image or mask leaves grey null, and the null result makes LoadImgs keep the unmasked
  // image.
  std::unique_ptr<GreyBitmap> grey = image && mask ? DrawIntoGreyBitmap(mask) : nullptr;
  if (!grey) return nullptr;
  const size_t n = size_t(grey->width) * size_t(grey->height);
  // Flips each sample to suit a call that keeps white: 255 becomes 0 and removes the pixel, 0
  // becomes 255 and keeps it, 200 becomes 55.
  for (size_t i = 0; i < n; ++i) grey->data[i] = uint8_t(255 - grey->data[i]);
  return CGImageCreateWithGreyMask(image, *grey);
}

bool ResourceThere(const char* name) {
  struct stat st;
  // A null bundle answers false before a path is built from it, and a folder of that name does not
  // count.
  return widgetBundle && stat(BundleResourcePath(widgetBundle, name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A picture file by its first bytes (PNG, the one kind the images are read from).
bool HasPictureSignature(const std::string& path) {
  static const char kPng[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  char head[sizeof kPng] = {};
  std::ifstream in(path, std::ios::binary);
  // A file shorter than eight bytes fails the read, so memcmp compares only a full header.
  return in.read(head, sizeof head) && std::memcmp(head, kPng, sizeof kPng) == 0;
}

// A resource image read step by step: the file, a picture file, its first
// image; the alert for the step that fails, as `says` names them in order.
bool ReadImageOrSay(const char* name, CGImageRef* slot, const char* const (&says)[3]) {
  const char* failed = nullptr;
  // The chain ends at the first failure, so there is at most one alert. The slot is written only
  // in the third step, and is null if that step fails.
  if (!ResourceThere(name)) failed = says[0];
  else if (!HasPictureSignature(BundleResourcePath(widgetBundle, name))) failed = says[1];
  else if (!(*slot = CGImageFromBundle(widgetBundle, name))) failed = says[2];
  if (failed) Alert(failed);
  return !failed;
}
}  // namespace

TPictCtr::TPictCtr() = default;
TPictCtr::~TPictCtr() = default;  // pictures, images and the icon are shared references

// Looks the control up by its ID and takes its size from the nib. Returns false when the window
// has no such control, before the size, tracking area or handler is touched. The clip rectangle is
// used only when the flag is set and a rectangle is given.
bool TPictCtr::Init(int32_t number, WindowRef w, bool withOffset, const Rect* off) {
  controlID = ControlID{kInstallerSignature, number};
  window = w ? w : MainDlg;
  control = nullptr;
  if (GetControlByID(window, &controlID, &control) != noErr) return false;
  offsetFlag = withOffset && off;
  if (offsetFlag) offset = *off;
  Rect b;
  GetControlBounds(control, &b);
  width = b.right - b.left;
  height = b.bottom - b.top;
  // The entered and exited events that drive the hot state need a tracking area.
  HIViewNewTrackingArea(control);
  if (kind == kPictKindThemeButton) themeInfo = ThemeButtonDrawInfo{kThemeStateActive, kThemeButtonOff, 1};
  // Margins of 3 and 7 on every side: a 100 by 80 control gets an inset of 94 by 74 and an image
  // area of 86 by 66.
  if (kind == 3) {
    insetRect = LocalRect{3, 3, width - 6.0, height - 6.0};
    imageRect = LocalRect{7, 7, width - 14.0, height - 14.0};
  }
  // A pane visited again binds again: one handler per control, not one per visit.
  if (handled_ != control)
    InstallControlEventHandler(control, NewEventHandlerUPP(PictCtrControlHandler), std::size(PictCtrEvents),
                               PictCtrEvents, this, nullptr);
  handled_ = control;
  return true;
}

// Clearing handled_ as well makes the next Init install a handler again, even if a new control
// happens to have the old one's address.
void TPictCtr::Unbind() {
  control = nullptr;
  handled_ = nullptr;
  window = nullptr;
}

void TPictCtr::SetPosition(int16_t left, int16_t top) {
  if (!control) return;
  // A Rect lists top, left, bottom, right. Moving a 100 by 50 control to left 10, top 20 gives
  // {20, 10, 70, 110}.
  const Rect b{top, left, static_cast<int16_t>(top + height), static_cast<int16_t>(left + width)};
  SetControlBounds(control, &b);
}

// Drops the pictures and images but not the icon or the rectangles, so the loaders can call it
// first and still place images by iconRect.
void TPictCtr::ReleasePicts() {
  pictNormal.reset();
  pictHot.reset();
  pictPressed.reset();
  imgNormal.reset();
  iActivImg.reset();
  imgPressed.reset();
  imgMask.reset();
  imgDisabled.reset();
}

// Volume cells and theme buttons keep their size and centre the picture; with width 100 and a
// picture 40 wide, left is 30. Other kinds shrink or grow the control to the picture, with its top
// left corner fixed. Width and height must then follow, because ToPort and the clip in Draw work
// from them.
void TPictCtr::PlaceNormal(int picW, int picH) {
  imageRect = LocalRect{0, 0, double(picW), double(picH)};
  if (kind == kPictKindVolume || kind == kPictKindThemeButton) {
    imageRect.left = (width - picW) / 2.0;
    imageRect.top = (height - picH) / 2.0;
    if (kind == kPictKindThemeButton) insetRect = LocalRect{3, 3, width - 6.0, height - 6.0};
  } else if (control) {
    Rect b;
    GetControlBounds(control, &b);
    const Rect sized{b.top, b.left, static_cast<int16_t>(b.top + picH), static_cast<int16_t>(b.left + picW)};
    SetControlBounds(control, &sized);
    width = picW;
    height = picH;
  }
}

// Only a missing normal picture raises an alert. A missing hot or pressed one stays empty, and
// DrawContent falls back to the normal picture.
void TPictCtr::LoadPicts(const char* normal, const char* hot, const char* pressed) {
  ReleasePicts();
  auto load = [](const char* n) { return n ? GetPictureFromBundle(widgetBundle, n) : PicHandle(); };
  pictNormal = load(normal);
  pictHot = load(hot);
  pictPressed = load(pressed);
  if (normal && !pictNormal) Alert("Cannot load Image Resource");
  if (pictNormal) PlaceNormal(pictNormal->width, pictNormal->height);
  // Requested last, since PlaceNormal may have resized the control.
  if (control) HIViewNewTrackingArea(control);
}

void TPictCtr::LoadImgs(const char* normal, const char* mask, const char* hot, const char* pressed,
                        const char* disabled) {
  ReleasePicts();
  // The mask has to be read first: the normal image and the three others are all cut with it
  // below.
  if (mask) ReadImageOrSay(mask, &imgMask, {"Cannot Get Mask URL", "Cannot get Mask Source", "Cannot Get Mask Index"});
  if (normal && ReadImageOrSay(normal, &imgNormal, {"Cannot load Image Resource", "Cannot Create Image Source",
                                                    "Cannot Create Image At Index"})) {
    if (imgMask) {
      // If masking fails, the alert is shown and the plain image stays in use.
      if (CGImageRef masked = CreateMaskedImage2(imgNormal, imgMask)) imgNormal = masked;
      else Alert("Cannot CreateWithMask");
    }
    PlaceNormal(int(CGImageGetWidth(imgNormal)), int(CGImageGetHeight(imgNormal)));
  }
  const std::pair<const char*, CGImageRef*> others[] = {{hot, &iActivImg}, {pressed, &imgPressed}, {disabled, &imgDisabled}};
  for (auto [name, slot] : others) {
    // The order of the tests matters: the image is loaded into its slot before the mask is looked
    // at, so without a mask it stays as read. A name that cannot be loaded is passed over without
    // an alert.
    if (!name || !(*slot = CGImageFromBundle(widgetBundle, name)) || !imgMask) continue;
    if (CGImageRef masked = MaskDirectly(*slot, imgMask)) *slot = masked;
  }
  if (control) HIViewNewTrackingArea(control);
}

// Places images against iconRect. When both are loaded, imageRect follows the active one, which is
// handled last.
void TPictCtr::LoadImgsHDD(const char* normalName, const char* activeName) {
  ReleasePicts();
  if (normalName) {
    imgNormal = CGImageFromBundle(widgetBundle, normalName);
    if (!imgNormal) {
      Alert("Cannot load Image Resource");
    } else {
      const double w = double(CGImageGetWidth(imgNormal)), h = double(CGImageGetHeight(imgNormal));
      // The image shares the icon's bottom edge and sticks out a third of its width to the right:
      // with the icon's right edge at 84 and an image 24 wide, left is 84 - 16 = 68.
      imageRect = LocalRect{iconRect.right() - w * 2 / 3, iconRect.bottom() - h, w, h};
    }
  }
  if (activeName) {
    iActivImg = CGImageFromBundle(widgetBundle, activeName);
    if (!iActivImg) {
      Alert("iActivImg==NULL");
    } else {
      const double w = double(CGImageGetWidth(iActivImg)), h = double(CGImageGetHeight(iActivImg));
      imageRect = LocalRect{iconRect.left, iconRect.bottom() - h, w, h};
      activeRect = imageRect;
    }
  }
}

// Any slot other than 0 means the active image. An empty slot is skipped without a word, and a
// failed masking leaves the image as it was. Loading again brings back the unmasked image, so the
// mask has to be set after each load.
void TPictCtr::SetColorMsk(int slot, int rMin, int rMax, int gMin, int gMax, int bMin, int bMax) {
  CGImageRef& img = slot == 0 ? imgNormal : iActivImg;
  if (!img) return;
  const float ranges[6] = {float(rMin), float(rMax), float(gMin), float(gMax), float(bMin), float(bMax)};
  CGImageRef masked = CGImageCreateWithMaskingColors(img, ranges);
  if (!masked) {
    Alert("Can Create Color Mask");
    return;
  }
  img = masked;
}

// Disabling swallows hits for every kind, but only the theme button also looks different.
void TPictCtr::SetEnable(bool on) {
  enabled = on ? 1 : 0;
  if (control) Draw1Control(control);
}

// The event handler neither enters nor leaves kPictSelected, so selection has to be set and
// cleared from outside it, as here.
void TPictCtr::SetState(int16_t s) {
  state = s;
  if (control) Draw1Control(control);
}

void TPictCtr::SetIcon(CGImageRef newIcon) {
  icon = std::move(newIcon);
  // The icon is centred and then raised by 28, which leaves room for the texts below. For a 120 by
  // 150 cell, bottom is 51 + 20 = 71, top is 23 and left is 36. The division is between integers,
  // so an odd remainder drops half a pixel.
  const double bottom = (height - 48) / 2 + 20;
  iconRect = LocalRect{double((width - 48) / 2), bottom - 48, 48, 48};
  if (control) HIViewNewTrackingArea(control);
}

void TPictCtr::CopyOff() {
  saved_[0] = insetRect;
  saved_[1] = iconRect;
  saved_[2] = imageRect;
  saved_[3] = activeRect;
}

void TPictCtr::CopyHDDInfo(const _HDDInfo& info) {
  name = HDDName(info);
  hasName = true;
  SizeToStr(info.totalBytes, SizeText);
  SizeToStr(info.freeBytes, FreeText);
  // Zero means usable; otherwise the reason is stored negated, and DrawTexts picks its message by
  // that negative number.
  status = info.status == kHDDUsable ? 0 : -static_cast<int8_t>(info.status);
}

// Takes the texts, status and shared images from the cell, but not its kind, state or rectangles,
// since the box has a layout of its own.
void TPictCtr::CopySelected(const TPictCtr& cell, const _HDDInfo& info) {
  name = cell.name;
  hasName = cell.hasName;
  memcpy(SizeText, cell.SizeText, sizeof SizeText);
  memcpy(FreeText, cell.FreeText, sizeof FreeText);
  status = cell.status;
  icon = cell.icon;
  imgNormal = cell.imgNormal;
  iActivImg = cell.iActivImg;
  (void)info;
  // In a box 200 high the icon's top is 91 and its bottom 155. The sign then starts at left 210,
  // top 161, and ends 30 below the icon.
  iconRect = LocalRect{30, height - 45.0 - 64, 64, 64};
  imageRect = LocalRect{iconRect.left + 180, iconRect.bottom() + 30 - 24, 25, 24};
}

// Turns y-down control coordinates into y-up window ones. In a control 100 high, a rectangle with
// top 10 and height 20 has its bottom at 30, so it lands 70 above the control's lower edge. The
// origin is asked for on every call, so a moved control needs no update here. The control must not
// be null; Draw checks that.
CGRect TPictCtr::ToPort(const LocalRect& r) const {
  // The control's bottom-left corner in the window's y-up coordinates.
  const ui::Point o = control->convertPointToView(ui::Point{0, 0}, nullptr);
  return CGRectMake(o.x + r.left, o.y + (height - r.bottom()), r.width, r.height);
}

namespace {
// Uses only the rectangle's lower left corner and draws the image at its own size. A null image
// draws nothing.
void DrawImageIn(CGContextRef c, const CGRect& r, const CGImageRef& img) {
  if (img) CGContextDrawImage(c, CGRectMake(r.origin.x, r.origin.y, double(CGImageGetWidth(img)), double(CGImageGetHeight(img))), img);
}
void Ellipse(CGContextRef c, const CGRect& r, double fr, double fg, double fb, double fa, double sr, double sg, double sb,
             double sa) {
  cairo_t* cr = c->cairo();
  cairo_save(cr);
  cairo_translate(cr, r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
  cairo_scale(cr, r.size.width / 2, r.size.height / 2);
  cairo_arc(cr, 0, 0, 1, 0, 6.283185307179586);
  // Restoring drops the scaling but keeps the path, so the outline is stroked one unit wide all
  // round and is not stretched with the circle.
  cairo_restore(cr);
  cairo_set_source_rgba(cr, fr, fg, fb, fa);
  // Preserves the path, which the stroke below still needs.
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, sr, sg, sb, sa);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}
}  // namespace

void TPictCtr::DrawContent(CGContextRef c) {
  const CGRect all = ToPort(LocalRect{0, 0, double(width), double(height)});
  auto pict = [&](const PicHandle& p) {
    // The picture keeps its own size; imageRect gives only the top left corner.
    if (p) CGContextDrawPicture(c, ToPort(LocalRect{imageRect.left, imageRect.top, double(p->width), double(p->height)}), p);
  };
  const bool problem = status != 0;
  switch (kind) {
    case kPictKindByState:
      // A missing hot or pressed picture falls back to the normal one, and if that is missing too,
      // nothing is drawn.
      pict(state == kPictHot && pictHot ? pictHot
           : (state == kPictPressed || state == kPictSelected) && pictPressed ? pictPressed
                                                                              : pictNormal);
      break;
    case kPictKindThemeButton: {
      ThemeButtonDrawInfo info{kThemeStateActive, kThemeButtonOff, themeInfo.adornment};
      const CGImageRef* img = &imgNormal;
      // Disabled comes first, so hovering or pressing cannot change the look of a disabled button.
      if (!enabled) info.state = kThemeStateUnavailableInactive, img = &imgDisabled;
      else if (state == kPictHot) info.value = kThemeButtonOn, img = &iActivImg;
      else if (state == kPictPressed || state == kPictSelected) info.state = kThemeStatePressedDown, img = &imgPressed;
      Rect b;
      GetControlBounds(control, &b);
      // The theme button is drawn from the control's bounds in QuickDraw order, not through
      // ToPort, so the margin of 3 is applied here again.
      const Rect inset{int16_t(b.top + 3), int16_t(b.left + 3), int16_t(b.bottom - 3), int16_t(b.right - 3)};
      DrawThemeButton(&inset, themeKind, &info);
      if (*img) CGContextDrawImage(c, ToPort(imageRect), *img, false);
      break;
    }
    case kPictKindVolume: {
      CGContextSetRGBFillColor(c, 1, 1, 1, 1);
      CGContextFillRect(c, all);
      LocalRect ir = iconRect;
      if (state == kPictHot) ir = LocalRect{ir.left - 1.5, ir.top - 1.5, 50, 50};  // grows by 2, half a pixel each side
      if (state == kPictSelected) {
        // Height is used for both sides, so the ring is round: a 48 icon gets a 70 circle, 11
        // beyond each edge. It is red for a volume with a problem and green otherwise.
        const LocalRect e{iconRect.left - 11, iconRect.top - 11, iconRect.height + 22, iconRect.height + 22};
        if (problem) Ellipse(c, ToPort(e), 1, 0, 0.25, 0.1, 1, 0, 0, 0.25);
        else Ellipse(c, ToPort(e), 0, 1, 0.25, 0.4, 0, 0.75, 0, 0.75);
      }
      if (icon) CGContextDrawImage(c, ToPort(ir), icon);
      if (hasName) {
        // The problem sign shows in every state, while the arrow of a usable volume shows only
        // once the cell is selected.
        if (problem) {
          LocalRect r = imageRect;
          // Shifts the sign a little up and right, along with the enlarged icon.
          if (state == kPictHot) r.left += 1, r.top -= 1;
          DrawImageIn(c, ToPort(r), imgNormal);
        } else if (state == kPictSelected) {
          DrawImageIn(c, ToPort(LocalRect{imageRect.left + 5, imageRect.top - 10, imageRect.width, imageRect.height}), iActivImg);
        }
      }
      break;
    }
    case kPictKindEmptyCell:
      CGContextSetRGBFillColor(c, 1, 1, 1, 1);
      CGContextFillRect(c, all);
      break;
    case kPictKindSelectedBox:
      CGContextSetRGBFillColor(c, 0.9098, 0.9098, 0.9098, 1);
      CGContextFillRect(c, all);
      if (icon) CGContextDrawImage(c, ToPort(iconRect), icon);
      if (hasName) {
        // No state is tested, unlike in a volume cell: the box always shows the sign or the arrow.
        if (problem) DrawImageIn(c, ToPort(imageRect), imgNormal);
        else DrawImageIn(c, ToPort(LocalRect{imageRect.left + 5, imageRect.top - 10, imageRect.width, imageRect.height}), iActivImg);
      }
      break;
    default:
      pict(pictNormal);
      break;
  }
}

void TPictCtr::DrawTexts() {
  if (!hasName) return;
  Rect b;
  GetControlBounds(control, &b);
  // In the control's y-up view the top left corner is (0, height). With content 400 high and that
  // corner at y 340, top becomes 60.
  const ui::Point o = control->convertPointToView(ui::Point{0, double(height)}, nullptr);
  const double top = window->contentSize().height - o.y, left = o.x;  // the control's top left, window QD
  const TextFace plain12{12, 0, ui::Color::Black()};
  const TextFace bold10{10, kFaceBold | kFaceCondense, ui::Color::Black()};
  const TextFace cond10{10, kFaceCondense, ui::Color::Black()};
  // Each label returns its width, which places the value right after it. The second line sits 15
  // lower.
  auto sizes = [&](double x, double v) {
    double w = DrawFaceText(window, x, v, "Size:  ", bold10);
    DrawFaceText(window, x + w, v, SizeText, cond10);
    w = DrawFaceText(window, x, v + 15, "Free:  ", bold10);
    DrawFaceText(window, x + w, v + 15, FreeText, cond10);
  };
  if (kind == kPictKindSelectedBox) {
    const double rTop = top + 10, rLeft = left + 250;
    DrawFaceText(window, rLeft - 120, rTop + 12, "Selected Volume is: ", plain12);
    DrawFaceText(window, rLeft, rTop + 12, name, plain12);
    sizes(left + 35, top + iconRect.bottom() + 20);
    if (status != 0) {
      // Any other non-zero status reads as a lack of space.
      const char* reason = status == -2   ? "The disk is network volume."
                           : status == -1 ? "The disk is locked."
                           : status == -4 ? "Folders lose their contents when renamed on this disk."
                                          : "No enoght space.";
      DrawFaceText(window, rLeft - 120, rTop + 33, reason, TextFace{12, 0, ui::Color::RGB(0xC8 / 255.0, 0, 0)});
      DrawFaceText(window, rLeft - 120, rTop + 54, "Please select another disk.", plain12);
    } else {
      DrawFaceText(window, rLeft - 120, rTop + 33, "The items will be installed here.", plain12);
    }
    return;
  }
  // The name centred under the icon, by its real width.
  const double w = FaceTextWidth(name, plain12);
  // Centres the name but never starts it left of 5. With width 120 and a name 60 wide the offset
  // is 27.5; a name too long for the cell starts at 5 and runs into the clip on the right.
  const double x = left + std::max(5.0, (width - 5 - w) / 2);
  DrawFaceText(window, x, top + iconRect.bottom() + 10 + 12, name, plain12);
  sizes(left + 35, top + iconRect.bottom() + 40 + 10);
}

// Does nothing without a control, a window and a current graphics context. The clips are set
// between save and restore, so they do not reach the next control. Texts come after the content,
// because volume cells and boxes fill their background first.
void TPictCtr::Draw() {
  ui::GraphicsContext* c = ui::GraphicsContext::current();
  if (!control || !window || !c) return;
  c->saveGraphicsState();
  // Cells clip to the volume area; everything else to itself.
  if (offsetFlag) {
    // The offset rectangle is y-down, so its lower edge is measured from the content height:
    // content 400 with top 100 and bottom 300 gives y 100 and height 200.
    c->clipToRect(ui::MakeRect(offset.left, window->contentSize().height - offset.bottom, offset.right - offset.left,
                               offset.bottom - offset.top));
  }
  const CGRect all = ToPort(LocalRect{0, 0, double(width), double(height)});
  c->clipToRect(ui::MakeRect(all.origin.x, all.origin.y, all.size.width, all.size.height));
  DrawContent(c);
  DrawTexts();
  c->restoreGraphicsState();
}
