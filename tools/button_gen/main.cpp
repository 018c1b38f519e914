// Writes the pictures of the dialog's three image buttons into a folder:
// the About banner ("TesserlacePas", "TesserlaceAct"), the help button
// ("help_passive", "help_active") and the product-page button ("f4_pass",
// "f4_act", and "f4_new_pass", "f4_new_act" for a newer version). Each is a
// rounded frost-blue plate with its caption; the active look is lighter.
#include <cstdio>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace {

struct Picture {
  const char* name;
  int width, height;
  const char* caption;
  bool active;
  bool notice;  // the new-version look: a warm plate
};

const Picture kPictures[] = {
    {"TesserlacePas", 180, 28, "Tesserlace", false, false},
    {"TesserlaceAct", 180, 28, "Tesserlace", true, false},
    {"help_passive", 70, 24, "Help", false, false},
    {"help_active", 70, 24, "Help", true, false},
    {"f4_pass", 120, 30, "Product page", false, false},
    {"f4_act", 120, 30, "Product page", true, false},
    {"f4_new_pass", 120, 30, "New version", false, true},
    {"f4_new_act", 120, 30, "New version", true, true},
};

bool Write(const Picture& p, const std::string& folder) {
  ui::Image image(ui::Size{static_cast<double>(p.width), static_cast<double>(p.height)});
  {
    ui::ImageFocus focus(image);
    const ui::Rect plate = ui::MakeRect(0.5, 0.5, p.width - 1, p.height - 1);
    const double lift = p.active ? 0.12 : 0;
    const ui::Color top = p.notice ? ui::Color::RGB(0.98, 0.62 + lift, 0.25 + lift) : ui::Color::RGB(0.42 + lift, 0.66 + lift, 0.9);
    const ui::Color bottom = p.notice ? ui::Color::RGB(0.85, 0.38, 0.1) : ui::Color::RGB(0.12 + lift, 0.32 + lift, 0.62 + lift);
    focus.context().saveGraphicsState();
    ui::BezierPath shape = ui::BezierPath::roundedRect(plate, 5, 5);
    cairo_t* cr = focus.context().cairo();
    shape.addToCairo(cr);
    cairo_clip(cr);
    ui::Gradient({{bottom, 0}, {top, 1}}).drawInRect(plate, 90);
    focus.context().restoreGraphicsState();
    focus.context().setStrokeColor(ui::Color::RGB(0.08, 0.18, 0.38));
    shape.stroke();
    const double size = p.height >= 28 ? 13 : 12;
    ui::TextStyle style{ui::Font::boldSystemFont(size), ui::Color::White(), ui::TextAlignment::Center};
    const double lineHeight = ui::LineHeight(style.font);
    ui::DrawStringInRect(p.caption, ui::MakeRect(0, (p.height - lineHeight) / 2, p.width, lineHeight), style);
  }
  const std::string path = folder + "/" + p.name + ".png";
  if (image.writePNG(path)) return true;
  std::fprintf(stderr, "button_gen: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: button_gen FOLDER\n");
    return 2;
  }
  bool ok = true;
  for (const Picture& p : kPictures) ok = Write(p, argv[1]) && ok;
  return ok ? 0 : 1;
}
