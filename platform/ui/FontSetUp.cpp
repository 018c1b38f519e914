#include "platform/ui/FontSetUp.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <string>

#include "platform/ui/Text.h"

namespace ui {

void ReleaseFontCachesAtExit() {
  static const bool registered = [] {
    std::atexit([] {
      cairo_debug_reset_static_data();
      FcFini();
    });
    return true;
  }();
  (void)registered;
}

void WarmUpFonts() {
  ReleaseFontCachesAtExit();
  std::string latin;
  for (char c = ' '; c <= '~'; ++c) latin += c;
  // Measured as the text layer measures, so that its lookups find these.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  // The sizes the layouts use: the system's, the small system's and 10.
  for (double size : {Font::systemFontSize(), Font::smallSystemFontSize(), 10.0}) {
    for (const Font& font : {Font::systemFont(size), Font::boldSystemFont(size)}) {
      cairo_select_font_face(cr, font.family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                             font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(cr, font.size);
      cairo_text_extents_t extents;
      cairo_text_extents(cr, latin.c_str(), &extents);
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace ui
