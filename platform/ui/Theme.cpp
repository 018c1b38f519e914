/*
 * Paints the shared parts of the standard controls: button faces, check boxes, radio buttons,
 * field frames and arrows. The functions keep no state and draw into the current graphics context,
 * so a caller must have one set; without it they draw nothing. Most shapes are built as a path,
 * then go through Fill and Stroke, fill first so that the outline lies on top.
 */
#include "platform/ui/Theme.h"

#include <algorithm>

namespace ui {

namespace {
// The colour stays set in the context afterwards; a caller that minds must save and restore the
// state around the call.
void Fill(const BezierPath& p, const Color& c) {
  if (GraphicsContext* g = GraphicsContext::current()) {
    g->setFillColor(c);
    p.fill();
  }
}
void Stroke(const BezierPath& p, const Color& c) {
  if (GraphicsContext* g = GraphicsContext::current()) {
    g->setStrokeColor(c);
    p.stroke();
  }
}
}  // namespace

void DrawBezel(const Rect& r, int style, bool highlighted, bool enabled, bool isDefault) {
  GraphicsContext* g = GraphicsContext::current();
  if (!g || IsEmptyRect(r)) return;
  const bool rounded = style == kRoundedBezelStyle || style == kRoundRectBezelStyle ||
                       style == kTexturedRoundedBezelStyle || style == kRecessedBezelStyle;
  // Rounded faces keep a margin of 2 inside `r`. The half-unit inset centres a line of width 1
  // within the edge units instead of across them.
  Rect face = rounded ? InsetRect(r, 2, 2) : InsetRect(r, 0.5, 0.5);
  // Capped at half the height so that the corners fit: a face 16 high gets 5, one 6 high gets 3.
  double radius = rounded ? std::min(5.0, face.height() / 2) : 0;
  BezierPath shape = BezierPath::roundedRect(face, radius, radius);
  g->saveGraphicsState();
  if (highlighted) {
    Fill(shape, Color::RGB(0.55, 0.7, 0.92));
  } else if (isDefault && enabled) {
    // The inner save confines the clip to the gradient. If it lasted until the outline is stroked,
    // the outer half of that line would be cut off.
    g->saveGraphicsState();
    cairo_t* cr = g->cairo();
    shape.addToCairo(cr);
    cairo_clip(cr);
    Gradient({{Color::RGB(0.72, 0.85, 1.0), 0}, {Color::RGB(0.36, 0.6, 0.95), 1}}).drawInRect(face, -90);
    g->restoreGraphicsState();
  } else {
    g->saveGraphicsState();
    cairo_t* cr = g->cairo();
    shape.addToCairo(cr);
    cairo_clip(cr);
    Gradient({{Color::Gray(enabled ? 1.0 : 0.96), 0}, {Color::Gray(enabled ? 0.88 : 0.92), 1}}).drawInRect(face, -90);
    g->restoreGraphicsState();
  }
  // Highlighting wins over the default look, here as in the fill above. A shadowless face has a
  // paler edge until it is pressed.
  if (isDefault && enabled && !highlighted)
    Stroke(shape, Color::RGB(0.15, 0.35, 0.75));
  else if (style != kShadowlessSquareBezelStyle || highlighted)
    Stroke(shape, enabled ? Color::ControlEdge() : Color::Gray(0.75));
  else
    Stroke(shape, Color::Gray(enabled ? 0.65 : 0.8));
  g->restoreGraphicsState();
}

void DrawCheckBox(const Rect& box, int state, bool highlighted, bool enabled) {
  BezierPath frame = BezierPath::roundedRect(InsetRect(box, 0.5, 0.5), 2, 2);
  Fill(frame, highlighted ? Color::Gray(0.8) : Color::White());
  Stroke(frame, enabled ? Color::ControlEdge() : Color::Gray(0.75));
  if (state == 0) return;
  BezierPath mark;
  if (state < 0) {  // mixed
    mark.moveTo({box.minX() + 3, box.midY()});
    mark.lineTo({box.maxX() - 3, box.midY()});
  } else {
    // The tick runs from mid left down to the low point and up to the top right, with y growing
    // upwards. In a 14 by 14 box at the origin: (3,7), (5.88,3), (11,11).
    mark.moveTo({box.minX() + 3, box.midY()});
    mark.lineTo({box.minX() + box.width() * 0.42, box.minY() + 3});
    mark.lineTo({box.maxX() - 3, box.maxY() - 3});
  }
  mark.setLineWidth(2);
  Stroke(mark, enabled ? Color::Black() : Color::DisabledText());
}

void DrawRadio(const Rect& circle, bool on, bool highlighted, bool enabled) {
  BezierPath ring = BezierPath::ovalInRect(InsetRect(circle, 0.5, 0.5));
  Fill(ring, highlighted ? Color::Gray(0.8) : Color::White());
  Stroke(ring, enabled ? Color::ControlEdge() : Color::Gray(0.75));
  // Insetting by 0.3 on each side leaves a dot 0.4 of the circle across: 6.4 for a circle of 16.
  if (on) Fill(BezierPath::ovalInRect(InsetRect(circle, circle.width() * 0.3, circle.height() * 0.3)),
               enabled ? Color::Black() : Color::DisabledText());
}

void DrawFieldBezel(const Rect& r, const Color& fill, bool drawFill) {
  GraphicsContext* g = GraphicsContext::current();
  if (!g) return;
  if (drawFill) {
    g->setFillColor(fill);
    g->fillRect(r);
  }
  g->setStrokeColor(Color::Gray(0.6));
  g->strokeRect(InsetRect(r, 0.5, 0.5), 1);
}

void DrawArrow(const Rect& r, bool up, bool enabled) {
  // At least 2 stays free on either side and the width stops at 7: `r` 20 wide gives 7 by 4.2, 9
  // wide gives 5 by 3.
  const double w = std::min(r.width() - 4, 7.0), h = w * 0.6;
  const double cx = r.midX(), cy = r.midY();
  BezierPath tri;
  if (up) {
    tri.moveTo({cx - w / 2, cy - h / 2});
    tri.lineTo({cx + w / 2, cy - h / 2});
    tri.lineTo({cx, cy + h / 2});
  } else {
    tri.moveTo({cx - w / 2, cy + h / 2});
    tri.lineTo({cx + w / 2, cy + h / 2});
    tri.lineTo({cx, cy - h / 2});
  }
  tri.closePath();
  Fill(tri, enabled ? Color::Gray(0.2) : Color::Gray(0.65));
}

}  // namespace ui
