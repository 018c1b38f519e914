/*
 * Keeps copies of the text lines and paints them as rows under a header strip. Rebuild draws the
 * rows into one picture; the mouse, the arrow keys, the wheel and the scroller then change the
 * selected row or iOffset and ask for a redraw, and drawRect shows the matching part of the
 * picture with the selection bar on top. iOffset is a fraction, 0 at the top and 1 at the bottom,
 * kept in step with the scroller's value, and ScrollPoints turns it into points. y grows upward,
 * so row 0 has the highest y.
 */
#include "dialog/MyListGVP.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "dialog/ListIcons.h"
#include "platform/ui/Text.h"

using namespace ui;

namespace {

constexpr int kHeader = MyListGVP::kRowHeight;
// 17 points a row must stay an int32 height.
constexpr int32_t kMaxLines = INT32_MAX / MyListGVP::kRowHeight;

// NaN, infinite and negative sizes become 0 and huge ones 1e9, so the cast to int32_t is defined;
// 100.9 gives 100.
int32_t Points(double v) { return static_cast<int32_t>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1e9)); }

const TextStyle& RowStyle() {
  static const TextStyle style{Font::systemFont(Font::smallSystemFontSize()), Color::Black(), TextAlignment::Left};
  return style;
}

}  // namespace

// Rebuild comes last because it sets the scroller, which must exist by then. With a frame 200 wide
// and a 15-point scroller the rows get 185 points.
MyListGVP::MyListGVP(Rect frame) : View(frame), ActionSender(this) {
  const int32_t sw = static_cast<int32_t>(Scroller::scrollerWidth());
  iScrollWidth = iClipWidth = std::max(0, Points(frame.width()) - sw);
  iClipHeight = std::max(0, Points(frame.height()) - kHeader);
  auto scroller = std::make_unique<Scroller>(MakeRect(iClipWidth, 0, sw, iClipHeight));
  scroller->setEnabled(true);
  scroller->setContinuous(true);
  scroller->setTarget(this);
  scroller->setAction("ScrollerChanged:");
  iScroller = add(std::move(scroller));
  auto header = std::make_unique<Button>(MakeRect(0, iClipHeight, Points(frame.width()), kHeader));
  header->setTitle("");
  header->setBezelStyle(kShadowlessSquareBezelStyle);
  header->setFont(Font::systemFont(Font::smallSystemFontSize()));
  header->setAlignment(TextAlignment::Left);
  header->setEnabled(false);
  iHeader = add(std::move(header));
  RegisterAction("ScrollerChanged:", [this](Object* sender) { ScrollerChanged(sender); });
  Rebuild();
}

void MyListGVP::SetTitle(const std::string& title) { iHeader->setTitle(title); }

// Sends no action, unlike a click or an arrow key.
void MyListGVP::SetSelected(int row) {
  iSelected_ = row < 0 ? -1 : row;
  setNeedsDisplay();
}

// A null list counts as empty and a null line becomes an empty row. The selection is left as it
// was; SetSelected changes it.
void MyListGVP::CreateImage(int count, const char* const* lines) {
  iLines.clear();
  const int32_t n = lines ? std::clamp(count, 0, kMaxLines) : 0;
  iLines.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) iLines.emplace_back(lines[i] ? lines[i] : "");
  Rebuild();
}

// The range is cut to the rows that exist, so a caller may ask for one too many, and an empty list
// draws nothing.
void MyListGVP::DrawRows(double top, int first, int last) const {
  const double lh = LineHeight(RowStyle().font);
  first = std::max(first, 0);
  last = std::min(last, iCount - 1);
  for (int i = first; i <= last; ++i) {
    const std::string& line = iLines[static_cast<size_t>(i)];
    const double rowTop = top - double(kRowHeight) * i;
    // A leading tab marks a folder. It is stripped before the name is compared with ".." and
    // drawn.
    if (!line.empty() && line[0] == '\t') {
      const std::string name = line.substr(1);
      const std::shared_ptr<Image>& icon = name == ".." ? _BackIconImg : _FolderIconImg;
      if (icon) icon->drawInRect(MakeRect(5, rowTop + 1 - 16, 16, 16), Rect{}, CompositingOperation::SourceOver, 1);
      DrawString(name, {24, rowTop - lh}, RowStyle());
    } else {
      DrawString(line, {5, rowTop - lh}, RowStyle());
    }
  }
}

void MyListGVP::Rebuild() {
  // Comes before the drawing, as DrawRows leaves out an icon whose image is null.
  MakeListIcons();
  iCount = static_cast<int32_t>(iLines.size());
  const int64_t rows = int64_t{kRowHeight} * iCount;
  const bool scrolls = rows > iClipHeight;
  // At least the height of the row area, so the picture covers it. In 100 points, 10 rows give 170
  // and a knob of 100/170; 5 rows give 100, a full knob and a disabled scroller.
  iScrollHeight = scrolls ? static_cast<int32_t>(rows) : iClipHeight;
  iScroller->setEnabled(scrolls);
  iScroller->setKnobProportion(scrolls ? double(iClipHeight) / iScrollHeight : 1);
  iOffset = 0;
  iScroller->setDoubleValue(0);
  // A null picture tells drawRect to draw the rows itself.
  iScrollImage.reset();
  const double w = std::max(1, iScrollWidth);
  // A list taller than a picture can be is drawn row by row as it shows.
  if (iScrollHeight <= kMaxImageSide) {
    iScrollImage = std::make_shared<Image>(Size{w, double(std::max(1, iScrollHeight))});
    ImageFocus focus(*iScrollImage);
    focus.context().setFillColor(Color::White());
    focus.context().fillRect(MakeRect(0, 0, w, std::max(1, iScrollHeight)));
    DrawRows(iScrollHeight, 0, iCount - 1);
  }
  // Only one row of the bar is ever shown: that is all it needs.
  iSelectImage = std::make_shared<Image>(Size{w, double(kRowHeight)});
  {
    ImageFocus focus(*iSelectImage);
    Gradient({{Color::RGB(0.3, 0.7, 1), 0}, {Color::RGB(0.3, 0.6, 1), 0.35}, {Color::RGB(0.2, 0.2, 1), 0.77},
              {Color::RGB(0, 0.4, 1), 1}})
        .drawInRect(MakeRect(0, 0, w, kRowHeight), 45);
  }
  setNeedsDisplay();
}

// The header's origin is the new height of the row area, since it sits on top of it. Rebuild also
// sends the list back to the top.
void MyListGVP::Resizing() {
  iClipHeight = std::max(0, Points(frame().height()) - kHeader);
  iScroller->setFrame(MakeRect(iScroller->frame().minX(), 0, iScroller->frame().width(), iClipHeight));
  iHeader->setFrameOrigin({iHeader->frame().minX(), double(iClipHeight)});
  Rebuild();
}

int MyListGVP::ScrollPoints() const {
  // A height of 170 in a 100-point area leaves 70 points to scroll, so an offset of 0.5 gives 35.
  // A list that fits gives 0.
  return static_cast<int>(double(iScrollHeight - iClipHeight) * iOffset);
}

void MyListGVP::mouseDown(const Event&) {}  // the release picks

void MyListGVP::mouseUp(const Event& e) {
  if (!isEnable) return;
  if (iCount == 0) {
    iSelected_ = -1;
    setNeedsDisplay();
    return;
  }
  Point p = convertPointFromView(e.locationInWindow, nullptr);
  p = Point{p.x - bounds().minX(), p.y - bounds().minY()};
  // A press dragged off the rows and released (over the header, the
  // scroller or outside) picks nothing: row 0 of the basic list would reset
  // every setting.
  if (!PointInRect(p, MakeRect(0, 0, iClipWidth, iClipHeight))) return;
  // Distance from the top of the list, divided by the row height: in a 100-point area scrolled by
  // 35, y = 60 gives 40 + 35 = 75, which is row 4.
  const int row = static_cast<int>(iClipHeight - p.y + ScrollPoints()) / kRowHeight;
  // The blank space below a short list keeps the old selection.
  if (row >= iCount) return;
  iSelected_ = row;
  setNeedsDisplay();
  sendAction();  // last: the action may free the list
}

void MyListGVP::keyDown(const Event& e) {
  if (e.keyCode == kKeyDownArrow || e.keyCode == kKeyUpArrow) return;  // the key-up moves
  View::keyDown(e);
}

void MyListGVP::keyUp(const Event& e) {
  const bool down = e.keyCode == kKeyDownArrow;
  if (!isEnable || iCount == 0 || (!down && e.keyCode != kKeyUpArrow)) return;
  // With nothing selected, either arrow picks row 0. At the ends the row stays put but the action
  // is still sent.
  int row = iSelected_ < 0 ? 0 : iSelected_ + (down ? 1 : -1);
  row = std::clamp(row, 0, iCount - 1);
  iSelected_ = row;
  const double a = double(kRowHeight) * row, s = ScrollPoints();
  if (a < s || a + kRowHeight > s + iClipHeight) {
    const int32_t range = iScrollHeight - iClipHeight;
    // One row as a fraction of the scroll range: with 70 points to scroll, 17/70 moves the view by
    // 17 points. A range of 0 would divide by zero.
    const double step = double(kRowHeight) / (range > 0 ? range : 1);
    const double v = std::clamp(iScroller->doubleValue() + (down ? step : -step), 0.0, 1.0);
    iOffset = static_cast<float>(v);
    iScroller->setDoubleValue(v);
  }
  setNeedsDisplay();
  sendAction();  // last: the action may free the list
}

void MyListGVP::scrollWheel(const Event& e) {
  if (!isEnable || !iScroller->isEnabled() || iCount == 0) return;
  // One unit of the wheel is one part in iCount of the range: with 20 rows, a deltaY of 1 moves
  // 0.05 towards the top.
  const double v = std::clamp(iScroller->doubleValue() - e.deltaY / iCount, 0.0, 1.0);
  iOffset = static_cast<float>(v);
  iScroller->setDoubleValue(v);
  setNeedsDisplay();
}

void MyListGVP::ScrollerChanged(Object*) {
  if (!isEnable || iCount == 0) return;
  double v = iScroller->doubleValue();
  // Page and line clicks are turned into steps here; for the knob the scroller's value is taken as
  // it is.
  switch (iScroller->hitPart()) {
    case kScrollerDecrementPage: v -= 0.2; break;
    case kScrollerIncrementPage: v += 0.2; break;
    case kScrollerDecrementLine: v -= 1.0 / iCount; break;
    case kScrollerIncrementLine: v += 1.0 / iCount; break;
    case kScrollerKnob: break;
    default: return;
  }
  iScroller->setDoubleValue(v);  // kept to 0..1
  iOffset = static_cast<float>(iScroller->doubleValue());
  setNeedsDisplay();
}

void MyListGVP::drawSelection(int s) {
  if (iSelected_ < 0 || !iSelectImage) return;
  const double a = double(kRowHeight) * iSelected_;
  if (a + kRowHeight < s || a >= s + double(iClipHeight)) return;
  // A row partly out of the window is clipped by the row area.
  const double y = iClipHeight - (a - s) - kRowHeight;
  // Drawn over the rows: PlusDarker leaves black text black and gives white paper the bar's
  // colour.
  iSelectImage->drawInRect(MakeRect(0, y, iClipWidth, kRowHeight), Rect{}, CompositingOperation::PlusDarker, 1);
}

void MyListGVP::drawRect(GraphicsContext& ctx, const Rect&) {
  // The heights must follow the frame before anything below uses them.
  if (inLiveResize()) Resizing();
  iOffset = std::isfinite(iOffset) ? std::clamp(iOffset, 0.0f, 1.0f) : 0.0f;
  const Rect rows = MakeRect(0, 0, iClipWidth, iClipHeight);
  if (IsEmptyRect(rows)) return;
  ctx.saveGraphicsState();
  ctx.clipToRect(rows);
  ctx.setFillColor(Color::White());
  ctx.fillRect(rows);
  const int s = ScrollPoints();
  if (iScrollImage) {
    ctx.setShouldAntialias(false);
    // The source is counted from the picture's bottom: height 170, scroll 35 and area 100 give 35,
    // so points 35 to 135 are shown.
    iScrollImage->drawInRect(rows, MakeRect(0, iScrollHeight - s - iClipHeight, iClipWidth, iClipHeight),
                             CompositingOperation::SourceOver, 1);
    ctx.setShouldAntialias(true);
  } else {
    // Row 0's top lies s points above the area. With s = 35 and 100 points, rows 2 to 7 are drawn,
    // the outer ones cut by the clip.
    DrawRows(iClipHeight + s, s / kRowHeight, (s + iClipHeight) / kRowHeight);
  }
  drawSelection(s);
  ctx.restoreGraphicsState();
}
