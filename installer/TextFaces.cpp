/*
 * Measures and paints one line of text in the installer's faces through the current graphics
 * context. Both entry points build the font alike, and the drawing takes its width from the
 * measuring call, so the underline and the returned width agree with it. Positions arrive with y
 * down and are flipped against the window's content height before anything is painted.
 */
#include "installer/TextFaces.h"

#include "platform/ui/Graphics.h"
#include "platform/ui/Text.h"
#include "platform/ui/carbon/CarbonWindow.h"

namespace {
constexpr double kCondense = 0.82;  // horizontal scale of the condensed face
// Only the size and bold go into the font; condensing, shadow and underline are added by the code
// below.
ui::Font FontOf(const TextFace& f) { return ui::Font{"DejaVu Sans", f.size, (f.face & kFaceBold) != 0}; }
}  // namespace

double FaceTextWidth(const std::string& text, const TextFace& face) {
  const double w = ui::StringWidth(ui::SanitizeUtf8(text), FontOf(face));
  return face.face & kFaceCondense ? w * kCondense : w;
}

double DrawFaceText(const CarbonWindow* window, double h, double v, const std::string& text, const TextFace& face) {
  ui::GraphicsContext* g = ui::GraphicsContext::current();
  if (!g || !window || text.empty()) return 0;
  const ui::Font font = FontOf(face);
  const double lh = ui::LineHeight(font);
  // In a content area 400 high, v = 30 puts the baseline at 370.
  const double baseline = window->contentSize().height - v;  // y up
  const double bottom = baseline - lh * 0.23;                // the descent under the baseline
  const double width = FaceTextWidth(text, face);
  auto draw = [&](double dx, double dy, const ui::Color& c) {
    g->saveGraphicsState();
    if (face.face & kFaceCondense) {
      // Scaling about the text's own left edge keeps its start in place; only the advance shrinks,
      // 100 points to 82.
      cairo_translate(g->cairo(), h + dx, 0);
      cairo_scale(g->cairo(), kCondense, 1);
      cairo_translate(g->cairo(), -(h + dx), 0);
    }
    ui::DrawString(text, ui::Point{h + dx, bottom + dy}, ui::TextStyle{font, c, ui::TextAlignment::Left});
    g->restoreGraphicsState();
  };
  // The shadow goes first so that the text covers it; a negative dy is downwards here.
  if (face.face & kFaceShadow) draw(1.5, -1.5, ui::Color::Gray(0.55, 0.8));
  draw(0, 0, face.color);
  if (face.face & kFaceUnderline) {
    g->saveGraphicsState();
    g->setStrokeColor(face.color);
    g->strokeLine(ui::Point{h, baseline - 2}, ui::Point{h + width, baseline - 2}, 1);
    g->restoreGraphicsState();
  }
  return width;
}
