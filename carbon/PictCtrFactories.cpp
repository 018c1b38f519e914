/*
 * Makes Carbon controls from code rather than from a nib. The creation functions pass each new
 * control through one helper that places it and gives it its ControlID. A picture control is a
 * user pane plus a TPictCtr, joined by passing that same id to Init, so the ID has to be set
 * before Init runs. The coloured link builds on the plain link and then sets its colours. The lock
 * marker stands apart and paints straight into a context.
 */
#include "carbon/PictCtrFactories.h"

#include "carbon/CarbonFrame.h"
#include "platform/ui/carbon/CarbonControls.h"
#include "platform/ui/carbon/CarbonWindow.h"

namespace carbon {

namespace {
// Made off-screen, then embedded and placed (bounds in window coordinates).
ControlRef Place(ControlRef made, int x, int y, int w, int h, ControlRef parent, int id) {
  if (!made) return nullptr;
  if (parent) EmbedControl(made, parent);
  // A Rect takes top, left, bottom, right, so x 10, y 20, w 80, h 30 becomes {20, 10, 50, 90}.
  const Rect r{int16_t(y), int16_t(x), int16_t(y + h), int16_t(x + w)};
  SetControlBounds(made, &r);
  const ControlID cid{kMcWD, id};
  SetControlID(made, &cid);
  return made;
}
const Rect kOffScreen{0, 1000, 100, 1100};
}  // namespace

ControlRef CreateLabel(int x, int y, int w, int h, WindowRef window, ControlRef parent, int id, const char* text) {
  ControlRef c = nullptr;
  if (CreateStaticTextControl(window, &kOffScreen, text ? text : "", &c) != noErr) return nullptr;
  return Place(c, x, y, w, h, parent, id);
}

namespace {
std::unique_ptr<TPictCtr> MakePict(int16_t kind, int x, int y, int w, int h, WindowRef window, ControlRef parent,
                                   int id) {
  // A user pane hosts the object: it draws and hit-tests the whole control.
  ControlRef c = nullptr;
  if (CreateUserPaneControl(window, &kOffScreen, &c) != noErr || !Place(c, x, y, w, h, parent, id)) return nullptr;
  auto p = std::make_unique<TPictCtr>();
  p->iKind = kind;
  p->Init(id, window, 0);
  return p;
}
}  // namespace

std::unique_ptr<TPictCtr> CreateSolidControl(int x, int y, int w, int h, WindowRef window, ControlRef parent, int id,
                                             const RGBColor& colour) {
  auto p = MakePict(kPictKindSolid, x, y, w, h, window, parent, id);
  if (p) p->iNormColor = colour;
  return p;
}

std::unique_ptr<TPictCtr> CreateTextControl(int x, int y, int w, int h, WindowRef window, ControlRef parent, int id,
                                            const char* text, unsigned char enabled, unsigned char) {
  auto p = MakePict(kPictKindLink, x, y, w, h, window, parent, id);
  if (!p) return p;
  // With null text the control still has the link kind, which MakePict has already set.
  if (text) p->SetLink(text);
  p->iEnable = enabled;
  return p;
}

std::unique_ptr<TPictCtr> CreateTextControlColored(int x, int y, int w, int h, WindowRef window, ControlRef parent,
                                                   int id, const char* text, unsigned char enabled,
                                                   unsigned char ignored, const RGBColor& normal,
                                                   const RGBColor& second, const RGBColor& back,
                                                   const RGBColor* disabled) {
  auto p = CreateTextControl(x, y, w, h, window, parent, id, text, enabled, ignored);
  if (!p) return p;
  p->iTextStyle = 1;
  p->iNormColor = normal;
  p->iBackColor = back;
  // The role of second depends on disabled: with it, second is the active colour; without it,
  // second is the disabled colour and active equals normal.
  p->iActivColor = disabled ? second : normal;
  p->iDisabledColor = disabled ? *disabled : second;
  return p;
}

void DrawLockMarker(CGContextRef c, const CGRect& rect) {
  if (!c) return;
  // For a rect at (10, 20) and 100 wide, the square spans x 106 to 110 and y 22 to 26.
  const CGRect square = CGRectMake(rect.origin.x + rect.size.width - 4, rect.origin.y + 2, 4, 4);
  const ui::Color stroke = c->strokeColor();
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, square);
  CGContextSetRGBStrokeColor(c, stroke.red, stroke.green, stroke.blue, stroke.alpha);
  CGContextStrokeRect(c, square);
}

}  // namespace carbon
