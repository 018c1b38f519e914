/*
 * Draws fills, strokes, paths and gradients through cairo, on contexts that nest per thread. A
 * fill or stroke passes its cairo calls to composite(), where beginComposite() redirects them into
 * a temporary group unless the operation is SourceOver, and endComposite() merges that group into
 * the target with the chosen operator, or pixel by pixel for PlusDarker. Paths store their
 * elements and replay them into cairo when drawn. Gradients paint straight onto the context
 * instead, limited by its clip. Colours and operation live in the context's own state, which is
 * saved and restored in step with cairo's.
 */
#include "platform/ui/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace ui {

namespace {

// Innermost live context of this thread. The outer ones are reached through each context's
// previous_, so no separate stack is kept.
thread_local GraphicsContext* gCurrent = nullptr;

cairo_operator_t CairoOperator(CompositingOperation op) {
  switch (op) {
    case CompositingOperation::Clear: return CAIRO_OPERATOR_CLEAR;
    case CompositingOperation::Copy: return CAIRO_OPERATOR_SOURCE;
    case CompositingOperation::SourceOver: return CAIRO_OPERATOR_OVER;
    case CompositingOperation::SourceIn: return CAIRO_OPERATOR_IN;
    case CompositingOperation::SourceOut: return CAIRO_OPERATOR_OUT;
    case CompositingOperation::SourceAtop: return CAIRO_OPERATOR_ATOP;
    case CompositingOperation::DestinationOver: return CAIRO_OPERATOR_DEST_OVER;
    case CompositingOperation::DestinationIn: return CAIRO_OPERATOR_DEST_IN;
    case CompositingOperation::DestinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case CompositingOperation::DestinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
    case CompositingOperation::XOR: return CAIRO_OPERATOR_XOR;
    case CompositingOperation::PlusLighter: return CAIRO_OPERATOR_ADD;
    case CompositingOperation::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    case CompositingOperation::PlusDarker: return CAIRO_OPERATOR_OVER;  // done by hand
  }
  return CAIRO_OPERATOR_OVER;
}

double Clamp01(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // NaN gives 0

}  // namespace

void SetCairoColor(cairo_t* cr, const Color& c) {
  cairo_set_source_rgba(cr, Clamp01(c.red), Clamp01(c.green), Clamp01(c.blue), Clamp01(c.alpha));
}

// The y-up transform maps user y to height - y: with a height of 100, y = 10 lands on device row
// 90. Translate has to come before scale, because cairo applies the later call to coordinates
// first.
GraphicsContext::GraphicsContext(cairo_t* cr, double height, bool flipped)
    : cr_(cr), flipped_(flipped), previous_(gCurrent) {
  if (!flipped) {
    cairo_translate(cr_, 0, height);
    cairo_scale(cr_, 1, -1);
  }
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  gCurrent = this;
}

// Contexts must be destroyed in the reverse order of their construction and on the same thread, or
// gCurrent is left pointing at the wrong one.
GraphicsContext::~GraphicsContext() { gCurrent = previous_; }

GraphicsContext* GraphicsContext::current() { return gCurrent; }

// Cairo's stack knows nothing of our colours and operation, so state_ goes on a parallel stack.
// The two must always be pushed and popped together.
void GraphicsContext::saveGraphicsState() {
  cairo_save(cr_);
  saved_.push_back(state_);
}

void GraphicsContext::restoreGraphicsState() {
  if (saved_.empty()) return;  // unbalanced restore: ignore rather than corrupt cairo's stack
  cairo_restore(cr_);
  state_ = saved_.back();
  saved_.pop_back();
  cairo_set_antialias(cr_, state_.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void GraphicsContext::setShouldAntialias(bool on) {
  state_.antialias = on;
  cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void GraphicsContext::translate(double dx, double dy) { cairo_translate(cr_, dx, dy); }

// The clip only ever shrinks; undo it by restoring a state saved beforehand. Negative sizes are
// raised to zero, which clips everything away, whereas cairo would take a negative width as a
// rectangle extending to the left.
void GraphicsContext::clipToRect(const Rect& r) {
  cairo_rectangle(cr_, r.origin.x, r.origin.y, std::max(0.0, r.size.width), std::max(0.0, r.size.height));
  cairo_clip(cr_);
}

void GraphicsContext::fillRect(const Rect& r) {
  composite(r, 1, [&] {
    SetCairoColor(cr_, state_.fill);
    cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_fill(cr_);
  });
}

// The path strokes on the current context with that context's colour and operation, so call this
// on the context that is current. The same holds for strokeLine().
void GraphicsContext::strokeRect(const Rect& r, double lineWidth) {
  BezierPath p = BezierPath::rect(r);
  p.setLineWidth(lineWidth);
  p.stroke();
}

void GraphicsContext::strokeLine(Point a, Point b, double lineWidth) {
  BezierPath p;
  p.moveTo(a);
  p.lineTo(b);
  p.setLineWidth(lineWidth);
  p.stroke();
}

// The group starts transparent and collects what paint() draws, so the operator later sees the
// whole drawing as one source. The paint callback must leave the operation as it found it:
// endComposite() tests state_.op again to decide whether there is a group to pop.
void GraphicsContext::beginComposite() {
  cairo_save(cr_);
  if (state_.op != CompositingOperation::SourceOver) cairo_push_group(cr_);
}

void GraphicsContext::endComposite(const Rect& bounds, double alpha) {
  // Without a group the drawing is already on the target, and alpha is not applied here; a paint
  // callback that wants a fraction has to apply it itself, as Image::drawInRect does.
  if (state_.op == CompositingOperation::SourceOver) {
    cairo_restore(cr_);
    return;
  }
  cairo_pattern_t* group = cairo_pop_group(cr_);
  if (state_.op == CompositingOperation::PlusDarker) {
    // compositePlusDarker() takes no alpha, so the fraction is multiplied into the pixels by
    // painting the group into a second one.
    if (alpha < 1) {  // fold the fraction into the group first
      cairo_push_group(cr_);
      cairo_set_source(cr_, group);
      cairo_paint_with_alpha(cr_, Clamp01(alpha));
      // Our reference can go now, since cr_ holds its own one through the current source.
      cairo_pattern_destroy(group);
      group = cairo_pop_group(cr_);
    }
    compositePlusDarker(group);
  } else {
    // Operators that touch the destination outside the source stay inside `bounds`.
    cairo_rectangle(cr_, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height);
    cairo_clip(cr_);
    cairo_set_operator(cr_, CairoOperator(state_.op));
    cairo_set_source(cr_, group);
    cairo_paint_with_alpha(cr_, Clamp01(alpha));
  }
  cairo_pattern_destroy(group);
  // Matches the save in beginComposite(), and so also removes the clip, operator and source set
  // above.
  cairo_restore(cr_);
}

// Premultiplied plus-darker over the group's pixels, written into the target:
// r = s(1 - Da) + d(1 - Sa) + max(0, s Da + d Sa - Sa Da).
void GraphicsContext::compositePlusDarker(cairo_pattern_t* group) {
  // Both surfaces are borrowed from cairo and must not be destroyed here.
  cairo_surface_t* src = nullptr;
  cairo_surface_t* dst = cairo_get_group_target(cr_);
  if (cairo_pattern_get_surface(group, &src) != CAIRO_STATUS_SUCCESS || !dst ||
      cairo_surface_get_type(src) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_surface_get_type(dst) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(src) != CAIRO_FORMAT_ARGB32) {
    cairo_set_source(cr_, group);  // no pixel access: plain source-over
    cairo_paint(cr_);
    return;
  }
  cairo_format_t dstFormat = cairo_image_surface_get_format(dst);
  if (dstFormat != CAIRO_FORMAT_ARGB32 && dstFormat != CAIRO_FORMAT_RGB24) return;
  // Cairo may still hold pending drawing, so both surfaces are flushed before their pixels are
  // touched directly; cairo_surface_mark_dirty() below tells it about the changes.
  cairo_surface_flush(src);
  cairo_surface_flush(dst);
  double sox = 0, soy = 0, dox = 0, doy = 0;
  cairo_surface_get_device_offset(src, &sox, &soy);
  cairo_surface_get_device_offset(dst, &dox, &doy);
  const ptrdiff_t sw = cairo_image_surface_get_width(src), sh = cairo_image_surface_get_height(src);
  const ptrdiff_t dw = cairo_image_surface_get_width(dst), dh = cairo_image_surface_get_height(dst);
  const ptrdiff_t sstride = cairo_image_surface_get_stride(src), dstride = cairo_image_surface_get_stride(dst);
  unsigned char* sdata = cairo_image_surface_get_data(src);
  unsigned char* ddata = cairo_image_surface_get_data(dst);
  // The group may cover only the clipped part of the target, and the device offsets say which
  // part. If the group has offset -30 and the target 0, the shift is 30: column 0 of the group
  // lies on column 30 of the target.
  const ptrdiff_t shiftX = static_cast<ptrdiff_t>(std::lround(dox - sox));
  const ptrdiff_t shiftY = static_cast<ptrdiff_t>(std::lround(doy - soy));
  const bool dstAlpha = dstFormat == CAIRO_FORMAT_ARGB32;
  for (ptrdiff_t y = 0; y < sh; ++y) {
    const ptrdiff_t ty = y + shiftY;
    if (ty < 0 || ty >= dh) continue;
    const uint32_t* srow = reinterpret_cast<const uint32_t*>(sdata + y * sstride);
    uint32_t* drow = reinterpret_cast<uint32_t*>(ddata + ty * dstride);
    for (ptrdiff_t x = 0; x < sw; ++x) {
      const ptrdiff_t tx = x + shiftX;
      if (tx < 0 || tx >= dw) continue;
      const uint32_t s = srow[x];
      const int sa = static_cast<int>(s >> 24);
      // A fully transparent premultiplied source has zero colour too, and the formula then gives
      // back d unchanged.
      if (sa == 0) continue;
      const uint32_t d = drow[tx];
      // The top byte of an RGB24 pixel is undefined, so such a target is taken as opaque.
      const int da = dstAlpha ? static_cast<int>(d >> 24) : 255;
      uint32_t out = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const int sc = static_cast<int>((s >> shift) & 255), dc = static_cast<int>((d >> shift) & 255);
        // Values are scaled by 255 twice here, and the division below removes one factor, with 127
        // added to round to nearest. For opaque pixels with s = 200 and d = 100, both = 51000 +
        // 25500 - 65025 = 11475, and v = 11602 / 255 = 45, which is 200 + 100 - 255.
        const int both = std::max(0, sc * da + dc * sa - sa * da);
        const int v = (sc * (255 - da) + dc * (255 - sa) + both + 127) / 255;
        out |= static_cast<uint32_t>(std::min(255, v)) << shift;
      }
      // Coverage combines as in source-over: two alphas of 128 give 256 - 64 = 192.
      const int a = sa + da - (sa * da + 127) / 255;
      out |= static_cast<uint32_t>(dstAlpha ? std::min(255, a) : 255) << 24;
      drow[tx] = out;
    }
  }
  cairo_surface_mark_dirty(dst);
}

// --- BezierPath ---------------------------------------------------------

BezierPath BezierPath::rect(const Rect& r) {
  BezierPath p;
  p.appendRect(r);
  return p;
}

BezierPath BezierPath::ovalInRect(const Rect& r) {
  BezierPath p;
  p.appendOvalInRect(r);
  return p;
}

BezierPath BezierPath::roundedRect(const Rect& r, double rx, double ry) {
  BezierPath p;
  p.appendRoundedRect(r, rx, ry);
  return p;
}

void BezierPath::moveTo(Point p) { elements_.push_back({Op::Move, {p, {}, {}}}); }
void BezierPath::lineTo(Point p) { elements_.push_back({Op::Line, {p, {}, {}}}); }
// Stored in cairo's order, controls first and the end point last, although the end point is the
// first argument.
void BezierPath::curveTo(Point end, Point c1, Point c2) { elements_.push_back({Op::Curve, {c1, c2, end}}); }
void BezierPath::closePath() { elements_.push_back({Op::Close, {}}); }

// Runs counterclockwise in y-up space, as the oval and rounded rectangle do. Overlapping shapes in
// one path therefore stay filled under cairo's default winding rule instead of cutting holes.
void BezierPath::appendRect(const Rect& r) {
  moveTo({r.minX(), r.minY()});
  lineTo({r.maxX(), r.minY()});
  lineTo({r.maxX(), r.maxY()});
  lineTo({r.minX(), r.maxY()});
  closePath();
}

// Four quarter curves, starting at the rightmost point. Each control point lies k times the radius
// from its curve's end along the tangent, 5.52 for a radius of 10.
void BezierPath::appendOvalInRect(const Rect& r) {
  const double k = 0.5522847498;  // control distance of a quarter circle
  const double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
  moveTo({cx + rx, cy});
  curveTo({cx, cy + ry}, {cx + rx, cy + k * ry}, {cx + k * rx, cy + ry});
  curveTo({cx - rx, cy}, {cx - k * rx, cy + ry}, {cx - rx, cy + k * ry});
  curveTo({cx, cy - ry}, {cx - rx, cy - k * ry}, {cx - k * rx, cy - ry});
  curveTo({cx + rx, cy}, {cx + k * rx, cy - ry}, {cx + rx, cy - k * ry});
  closePath();
}

// Each radius is limited to half its side separately, so a 100 by 20 rectangle with radii of 15
// gets corners 15 wide and 10 high. If either radius ends up zero or NaN, the corners are square.
void BezierPath::appendRoundedRect(const Rect& r, double rx, double ry) {
  rx = std::clamp(rx, 0.0, std::max(0.0, r.width() / 2));
  ry = std::clamp(ry, 0.0, std::max(0.0, r.height() / 2));
  if (!(rx > 0) || !(ry > 0)) {
    appendRect(r);
    return;
  }
  const double k = 0.5522847498;
  const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
  moveTo({x0 + rx, y0});
  lineTo({x1 - rx, y0});
  curveTo({x1, y0 + ry}, {x1 - rx + k * rx, y0}, {x1, y0 + ry - k * ry});
  lineTo({x1, y1 - ry});
  curveTo({x1 - rx, y1}, {x1, y1 - ry + k * ry}, {x1 - rx + k * rx, y1});
  lineTo({x0 + rx, y1});
  curveTo({x0, y1 - ry}, {x0 + rx - k * rx, y1}, {x0, y1 - ry + k * ry});
  lineTo({x0, y0 + ry});
  curveTo({x0 + rx, y0}, {x0, y0 + ry - k * ry}, {x0 + rx - k * rx, y0});
  closePath();
}

// Covers the control points as well, so it can be larger than the curve: one from (0,0) to (10,0)
// with both controls at y = 10 rises only to 7.5, yet the height is 10. An empty path gives the
// zero rectangle.
Rect BezierPath::bounds() const {
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const Element& e : elements_) {
    // Number of entries of p in use: Close has none, and counting its zero points would drag the
    // origin into the bounds.
    int n = e.op == Op::Curve ? 3 : (e.op == Op::Close ? 0 : 1);
    for (int i = 0; i < n; ++i) {
      if (!any) {
        x0 = x1 = e.p[i].x;
        y0 = y1 = e.p[i].y;
        any = true;
      }
      x0 = std::min(x0, e.p[i].x);
      x1 = std::max(x1, e.p[i].x);
      y0 = std::min(y0, e.p[i].y);
      y1 = std::max(y1, e.p[i].y);
    }
  }
  return MakeRect(x0, y0, x1 - x0, y1 - y0);
}

void BezierPath::addToCairo(cairo_t* cr) const {
  // Drops whatever path was pending in cr, which would otherwise be drawn along with this one.
  cairo_new_path(cr);
  for (const Element& e : elements_) {
    switch (e.op) {
      case Op::Move: cairo_move_to(cr, e.p[0].x, e.p[0].y); break;
      case Op::Line: cairo_line_to(cr, e.p[0].x, e.p[0].y); break;
      case Op::Curve: cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y); break;
      case Op::Close: cairo_close_path(cr); break;
    }
  }
}

void BezierPath::fill() const {
  GraphicsContext* g = GraphicsContext::current();
  if (!g) return;
  g->composite(bounds(), 1, [&] {
    SetCairoColor(g->cairo(), g->fillColor());
    addToCairo(g->cairo());
    cairo_fill(g->cairo());
  });
}

void BezierPath::stroke() const {
  GraphicsContext* g = GraphicsContext::current();
  if (!g) return;
  double w = std::isfinite(lineWidth_) && lineWidth_ >= 0 ? lineWidth_ : 1;
  // A horizontal or vertical line has bounds with no area, and operators that clip to them would
  // lose the stroke. With w = 2 the bounds grow by 3 on each side, while a straight edge reaches
  // out by only 1.
  g->composite(InsetRect(bounds(), -w - 1, -w - 1), 1, [&] {
    SetCairoColor(g->cairo(), g->strokeColor());
    cairo_set_line_width(g->cairo(), w);
    addToCairo(g->cairo());
    cairo_stroke(g->cairo());
  });
}

// --- Gradient -----------------------------------------------------------

void Gradient::drawFromPoint(Point a, Point b) const {
  // Paints the entire current clip, since cairo extends the end colours beyond a and b; clip first
  // to limit it. It does not go through composite(), so the context's operation has no effect
  // here.
  GraphicsContext* g = GraphicsContext::current();
  if (!g || stops_.empty()) return;
  cairo_pattern_t* pat = cairo_pattern_create_linear(a.x, a.y, b.x, b.y);
  for (const auto& [c, loc] : stops_)
    cairo_pattern_add_color_stop_rgba(pat, Clamp01(loc), Clamp01(c.red), Clamp01(c.green), Clamp01(c.blue),
                                      Clamp01(c.alpha));
  cairo_t* cr = g->cairo();
  cairo_save(cr);
  cairo_set_source(cr, pat);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(pat);
}

void Gradient::drawInRect(const Rect& r, double angle) const {
  GraphicsContext* g = GraphicsContext::current();
  if (!g || IsEmptyRect(r)) return;
  const double rad = (std::isfinite(angle) ? angle : 0) * M_PI / 180.0;
  const double dx = std::cos(rad), dy = std::sin(rad);
  // Project the corners on the direction: the extremes become 0 and 1.
  double lo = 0, hi = 0;
  bool first = true;
  for (Point c : {Point{r.minX(), r.minY()}, Point{r.maxX(), r.minY()}, Point{r.minX(), r.maxY()},
                  Point{r.maxX(), r.maxY()}}) {
    // Signed distance of the corner from the centre along the direction. For a 100 by 50 rectangle
    // at 90 degrees the corners give -25 and 25, so the gradient spans the full height; at 45
    // degrees they reach about 53 either way.
    double t = (c.x - r.midX()) * dx + (c.y - r.midY()) * dy;
    lo = first ? t : std::min(lo, t);
    hi = first ? t : std::max(hi, t);
    first = false;
  }
  // The clip must come between save and restore, so that the gradient is confined to r and later
  // drawing is not.
  g->saveGraphicsState();
  g->clipToRect(r);
  drawFromPoint({r.midX() + lo * dx, r.midY() + lo * dy}, {r.midX() + hi * dx, r.midY() + hi * dy});
  g->restoreGraphicsState();
}

}  // namespace ui
