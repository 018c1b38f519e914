/*
 * Measures, wraps and draws text through cairo. Strings pass through SanitizeUtf8 before they
 * reach cairo, for measuring as well as drawing, so widths match what is shown. Measuring uses a
 * scratch context of its own and therefore works outside any drawing, while the drawing functions
 * need a current GraphicsContext and do nothing without one. Baselines are computed separately for
 * flipped and y-up contexts, and ShowLine turns the glyphs upright.
 */
#include "platform/ui/Text.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/FontSetUp.h"
#include "platform/ui/Graphics.h"

namespace ui {

namespace {

// NaN, infinities and sizes up to 1 all become 1, and large sizes stop at 512, so cairo gets a
// usable font size.
double SafeSize(double size) { return std::isfinite(size) && size > 1 ? std::min(size, 512.0) : 1; }

void SelectFont(cairo_t* cr, const Font& font) {
  cairo_select_font_face(cr, font.family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                         font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, SafeSize(font.size));
}

// A scratch context for measuring outside any drawing.
cairo_t* MeasureContext() {
  ReleaseFontCachesAtExit();
  // One tiny surface per thread, made at the first measurement and kept until the thread ends, so
  // threads do not share a cairo context.
  thread_local struct Scratch {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(s);
    ~Scratch() {
      cairo_destroy(cr);
      cairo_surface_destroy(s);
    }
  } scratch;
  return scratch.cr;
}

// The result has at least one line, even for empty text, and a trailing break adds an empty one:
// "a\n" gives "a" and "". Dropping "\r" makes "\r\n" count as a single break.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') lines.emplace_back();
    else if (c != '\r') lines.back() += c;
  }
  return lines;
}

double Ascent(const Font& font) {
  cairo_t* cr = MeasureContext();
  SelectFont(cr, font);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  return fe.ascent;
}

// One line with its baseline at (x, baseline) in user space.
void ShowLine(GraphicsContext* g, double x, double baseline, const std::string& line, const TextStyle& style) {
  cairo_t* cr = g->cairo();
  std::string clean = SanitizeUtf8(line);
  cairo_save(cr);
  cairo_translate(cr, x, baseline);
  if (!g->isFlipped()) cairo_scale(cr, 1, -1);  // glyphs are drawn y-down
  SelectFont(cr, style.font);
  SetCairoColor(cr, style.color);
  cairo_move_to(cr, 0, 0);
  cairo_show_text(cr, clean.c_str());
  cairo_restore(cr);
}

}  // namespace

Font Font::named(const std::string& family, double size) {
  // Only the DejaVu families are installed; anything else maps onto them.
  std::string f = family.rfind("DejaVu", 0) == 0 ? family : "DejaVu Sans";
  return Font{f, size, false};
}

std::string SanitizeUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    // The lead byte gives the length of the sequence; 0 marks a byte that cannot start one, such
    // as a stray continuation byte.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // The length test must come first, as the checks below read the following bytes.
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) ok = (s[i + k] & 0xC0) == 0x80;
    if (ok && len == 2) ok = c >= 0xC2;                                       // no overlong forms
    // Rules out overlong forms after E0 and the surrogates U+D800 to U+DFFF after ED.
    if (ok && len == 3) ok = !(c == 0xE0 && s[i + 1] < 0xA0) && !(c == 0xED && s[i + 1] >= 0xA0);
    // Rules out overlong forms after F0 and anything above U+10FFFF.
    if (ok && len == 4) ok = c <= 0xF4 && !(c == 0xF0 && s[i + 1] < 0x90) && !(c == 0xF4 && s[i + 1] >= 0x90);
    // A zero byte is dropped, because cairo takes C strings and would stop there.
    if (ok && c == 0) ok = false;
    if (ok) {
      out.append(text, i, len);
      i += len;
    } else {
      // A rejected byte is 0x80 or higher here, so it becomes two bytes: 0xE9 turns into C3 A9.
      // Only this one byte is consumed, and those after it are judged afresh.
      if (c != 0) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
      ++i;
    }
  }
  return out;
}

double LineHeight(const Font& font) {
  cairo_t* cr = MeasureContext();
  SelectFont(cr, font);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  return std::ceil(fe.ascent + fe.descent);
}

double StringWidth(const std::string& line, const Font& font) {
  cairo_t* cr = MeasureContext();
  SelectFont(cr, font);
  cairo_text_extents_t te;
  std::string clean = SanitizeUtf8(line);
  cairo_text_extents(cr, clean.c_str(), &te);
  // The advance, unlike the ink width, also counts spaces at the ends.
  return te.x_advance;
}

Size MeasureString(const std::string& text, const Font& font) {
  double w = 0;
  std::vector<std::string> lines = SplitLines(text);
  for (const std::string& l : lines) w = std::max(w, StringWidth(l, font));
  return Size{std::ceil(w), LineHeight(font) * static_cast<double>(lines.size())};
}

namespace {
// How much of a line wider than `width` stays on it: up to its last "/" that
// fits (a path breaks between its components), else the characters that
// fit; at least one character.
size_t BreakWithin(const std::string& line, const Font& font, double width) {
  // Grows by whole characters, so `fits` stays on a character boundary and a line is not cut
  // inside a UTF-8 sequence.
  size_t fits = 0;
  for (size_t next = 0; next < line.size(); fits = next) {
    next = fits + 1;
    while (next < line.size() && (static_cast<unsigned char>(line[next]) & 0xC0) == 0x80) ++next;
    if (StringWidth(line.substr(0, next), font) > width) break;
  }
  if (fits == 0) {
    fits = 1;
    while (fits < line.size() && (static_cast<unsigned char>(line[fits]) & 0xC0) == 0x80) ++fits;
    return fits;
  }
  // The slash itself moves to the next line: if "/usr/sh" of "/usr/share" fits, "/usr" stays and
  // "/share" follows. A slash at 0 is ignored, since keeping nothing would make the caller loop
  // forever.
  const size_t slash = line.rfind('/', fits);
  return slash != std::string::npos && slash > 0 ? slash : fits;
}
}  // namespace

std::vector<std::string> WrapLines(const std::string& text, const Font& font, double width) {
  std::vector<std::string> out;
  for (const std::string& para : SplitLines(text)) {
    std::string line;
    size_t pos = 0;
    // An empty paragraph skips the loop below, so its blank line is added here.
    if (para.empty()) out.emplace_back();
    while (pos < para.size()) {
      size_t end = para.find(' ', pos);
      if (end == std::string::npos) end = para.size();
      std::string word = para.substr(pos, end - pos);
      std::string candidate = line.empty() ? word : line + " " + word;
      if (!line.empty() && StringWidth(candidate, font) > width) {
        out.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
      // A word wider than the line (a long path) is broken, never cut off.
      while (StringWidth(line, font) > width && line.size() > 1) {
        const size_t keep = BreakWithin(line, font, width);
        // A single multi-byte character wider than the width cannot be split further, and this
        // ends the loop for it.
        if (keep >= line.size()) break;
        out.push_back(line.substr(0, keep));
        line.erase(0, keep);
      }
      pos = end + 1;
      if (pos >= para.size()) out.push_back(line);
    }
  }
  return out;
}

void DrawString(const std::string& text, Point origin, const TextStyle& style) {
  GraphicsContext* g = GraphicsContext::current();
  if (!g) return;
  std::vector<std::string> lines = SplitLines(text);
  const double lh = LineHeight(style.font), ascent = Ascent(style.font);
  // In a y-up context the origin is the bottom: with 3 lines of height 16 and origin.y 10, the top
  // is 58 and baselines step down from there.
  const double top = g->isFlipped() ? origin.y : origin.y + lh * static_cast<double>(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    double lineX = origin.x;
    if (style.alignment == TextAlignment::Center || style.alignment == TextAlignment::Right) {
      // Alignment without a rectangle lines the lines up against the widest one.
      double widest = MeasureString(text, style.font).width;
      double w = StringWidth(lines[i], style.font);
      lineX += style.alignment == TextAlignment::Center ? (widest - w) / 2 : widest - w;
    }
    const double step = lh * static_cast<double>(i);
    ShowLine(g, lineX, g->isFlipped() ? top + ascent + step : top - ascent - step, lines[i], style);
  }
}

void DrawStringInRect(const std::string& text, const Rect& rect, const TextStyle& style) {
  GraphicsContext* g = GraphicsContext::current();
  if (!g || IsEmptyRect(rect)) return;
  std::vector<std::string> lines = WrapLines(text, style.font, rect.width());
  const double lh = LineHeight(style.font), ascent = Ascent(style.font);
  g->saveGraphicsState();
  g->clipToRect(rect);
  for (size_t i = 0; i < lines.size(); ++i) {
    double w = StringWidth(lines[i], style.font);
    double x = rect.minX();
    // Justified and Natural are drawn like Left.
    if (style.alignment == TextAlignment::Center) x += (rect.width() - w) / 2;
    else if (style.alignment == TextAlignment::Right) x += rect.width() - w;
    const double step = lh * static_cast<double>(i);
    ShowLine(g, x, g->isFlipped() ? rect.minY() + ascent + step : rect.maxY() - ascent - step, lines[i], style);
  }
  g->restoreGraphicsState();
}

}  // namespace ui
