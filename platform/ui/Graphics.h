// Drawing through cairo in y-up points: the current context, fills, strokes,
// paths, compositing operators, clipping and gradients.
#ifndef TESSERLACE_PLATFORM_UI_GRAPHICS_H
#define TESSERLACE_PLATFORM_UI_GRAPHICS_H

#include <cairo.h>

#include <utility>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace ui {

enum class CompositingOperation {
  Clear,
  Copy,
  SourceOver,
  SourceIn,
  SourceOut,
  SourceAtop,
  DestinationOver,
  DestinationIn,
  DestinationOut,
  DestinationAtop,
  XOR,
  PlusDarker,   // max(0, S + D - 1): darkens, used for selection bars
  PlusLighter,
  Difference,
};

// A drawing context. Constructing one makes it current until it is destroyed
// (contexts nest); drawing calls without a context argument use the current one.
class GraphicsContext {
 public:
  // `cr` draws on an image surface of `height` device pixels. With `flipped`
  // false the user space is made y-up (origin bottom left).
  GraphicsContext(cairo_t* cr, double height, bool flipped);
  ~GraphicsContext();
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

  static GraphicsContext* current();

  cairo_t* cairo() const { return cr_; }
  bool isFlipped() const { return flipped_; }

  void saveGraphicsState();
  void restoreGraphicsState();

  void setShouldAntialias(bool on);
  bool shouldAntialias() const { return state_.antialias; }
  void setCompositingOperation(CompositingOperation op) { state_.op = op; }
  CompositingOperation compositingOperation() const { return state_.op; }
  void setFillColor(const Color& c) { state_.fill = c; }
  void setStrokeColor(const Color& c) { state_.stroke = c; }
  void setColor(const Color& c) { state_.fill = state_.stroke = c; }
  const Color& fillColor() const { return state_.fill; }
  const Color& strokeColor() const { return state_.stroke; }

  void translate(double dx, double dy);
  void clipToRect(const Rect& r);

  void fillRect(const Rect& r);
  void strokeRect(const Rect& r, double lineWidth = 1);
  void strokeLine(Point a, Point b, double lineWidth = 1);

  // Runs `paint` (which draws with cairo's OVER onto this context) and
  // composites the result with the current operation and `alpha`. `bounds`
  // (user space) limits the work for the operators cairo lacks.
  template <class Paint>
  void composite(const Rect& bounds, double alpha, Paint paint) {
    beginComposite();
    paint();
    endComposite(bounds, alpha);
  }

 private:
  struct State {
    bool antialias = true;
    CompositingOperation op = CompositingOperation::SourceOver;
    Color fill = Color::Black();
    Color stroke = Color::Black();
  };
  void beginComposite();
  void endComposite(const Rect& bounds, double alpha);
  void compositePlusDarker(cairo_pattern_t* group);

  cairo_t* cr_;
  bool flipped_;
  State state_;
  std::vector<State> saved_;
  GraphicsContext* previous_;
};

// A path of lines, curves and closed shapes.
class BezierPath {
 public:
  static BezierPath rect(const Rect& r);
  static BezierPath ovalInRect(const Rect& r);
  static BezierPath roundedRect(const Rect& r, double radiusX, double radiusY);

  void moveTo(Point p);
  void lineTo(Point p);
  void curveTo(Point end, Point control1, Point control2);
  void closePath();
  void appendRect(const Rect& r);
  void appendOvalInRect(const Rect& r);
  void appendRoundedRect(const Rect& r, double radiusX, double radiusY);

  void setLineWidth(double w) { lineWidth_ = w; }
  double lineWidth() const { return lineWidth_; }
  Rect bounds() const;

  // Draw with the current context's colours and operation.
  void fill() const;
  void stroke() const;
  void addToCairo(cairo_t* cr) const;

 private:
  enum class Op { Move, Line, Curve, Close };
  struct Element {
    Op op;
    Point p[3];
  };
  std::vector<Element> elements_;
  double lineWidth_ = 1;
};

// A linear gradient through colour stops at locations 0..1.
class Gradient {
 public:
  Gradient(std::vector<std::pair<Color, double>> stops) : stops_(std::move(stops)) {}
  // Runs along `angle` degrees (0 = left to right, 90 = bottom to top); the
  // rectangle's extreme corners lie at 0 and 1.
  void drawInRect(const Rect& r, double angle) const;
  void drawFromPoint(Point a, Point b) const;

 private:
  std::vector<std::pair<Color, double>> stops_;
};

void SetCairoColor(cairo_t* cr, const Color& c);

}  // namespace ui

#endif
