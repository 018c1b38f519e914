// The settings table's rows: keys, defaults and ranges straight from the
// parameter table, names from the dialog's own captions where it has them.
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "dialog/ControlTable.h"
#include "host/Params.h"
#include "tools/help_gen/HelpGen.h"

namespace helpgen {
namespace {

enum class Page { Geometry, Material, None };
enum class Shown { Number, Colour, Switch, Menu, Source };

// The settings without a slider, in the table's order; `afterSliders` puts
// a row behind its tab's sliders.
struct Other {
  const char* key;
  const char* name;
  Page page;
  Shown shown;
  const char* menu;  // Shown::Menu: the pop-up whose items name the values 1, 2, ...
  bool afterSliders;
};

const Other kOthers[] = {
    {"EmTp", "Source", Page::Geometry, Shown::Source, nullptr, false},
    {"EfKn", "Effect", Page::Geometry, Shown::Number, nullptr, false},
    {"PtrK", "Effect variant", Page::Geometry, Shown::Number, nullptr, false},
    {"RndM", "Render mode", Page::Geometry, Shown::Menu, "iRenderMode", false},
    {"MskK", "Emitter shape", Page::Geometry, Shown::Menu, "iPatternKind", false},
    {"GrwD", "Growth direction", Page::Geometry, Shown::Menu, "iGrowDirect", false},
    {"CtnX", "Centre X", Page::Geometry, Shown::Number, nullptr, false},
    {"CtnY", "Centre Y", Page::Geometry, Shown::Number, nullptr, false},
    {"RttX", "Rotation", Page::Geometry, Shown::Number, nullptr, false},
    {"AlpC", "Cut at transparency", Page::Geometry, Shown::Switch, nullptr, true},
    {"BkCl", "Background", Page::Geometry, Shown::Colour, nullptr, true},
    {"LgAl", "Light azimuth", Page::Material, Shown::Number, nullptr, false},
    {"LgBt", "Light elevation", Page::Material, Shown::Number, nullptr, false},
    {"Diff", "Diffuse colour", Page::Material, Shown::Colour, nullptr, false},
    {"Spec", "Highlight colour", Page::Material, Shown::Colour, nullptr, false},
    {"LgCl", "Light colour", Page::Material, Shown::Colour, nullptr, false},
    {"UsGl", "Glass", Page::Material, Shown::Switch, nullptr, false},
    {"UsBk", "Back light", Page::None, Shown::Switch, nullptr, false},
    {"Alph", "Alpha", Page::None, Shown::Number, nullptr, false},
    {"Beta", "Beta", Page::None, Shown::Number, nullptr, false},
};

const ParamKey* Key(const char* text) { return FindParamKey(PLUGIN_FOURCC(text[0], text[1], text[2], text[3])); }

std::string Cell(const std::string& text, const char* cls = "num", int span = 1) {
  std::string td = "<td";
  if (cls) td += std::string(" class=\"") + cls + "\"";
  if (span > 1) td += " colspan=\"" + std::to_string(span) + "\"";
  return td + ">" + text + "</td>";
}

std::string Colour(double value) {
  const auto c = static_cast<uint32_t>(value);  // 0x00BBGGRR
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return std::string("<span class=\"swatch\" style=\"background:") + hex + "\"></span>" + hex;
}

class Table {
 public:
  explicit Table(const DialogFacts& facts) : facts_(facts) {}

  void Section(const char* title, const char* page) {
    html_ += "<tr class=\"section\"><th colspan=\"7\" scope=\"rowgroup\">";
    html_ += page ? std::string("<a href=\"") + page + "\">" + title + "</a>" : std::string(title);
    html_ += "</th></tr>\n";
  }

  bool Row(const ParamKey& k, const std::string& name, const char* page, Shown shown, const char* menu,
           std::string* error) {
    if (!done_.insert(k.text).second) {
      *error = std::string("the settings table names ") + k.text + " twice";
      return false;
    }
    std::string row = "<tr><th scope=\"row\">";
    row += page ? std::string("<a href=\"") + page + "#" + k.text + "\">" + Escape(name) + "</a>" : Escape(name);
    row += "</th><td><code>" + std::string(k.text) + "</code></td>";
    std::string value = ShownNumber(k.defaultValue);
    // Whole defaults keep a blank point and digit, so that 12.5 lines up
    // with them by its units (the figures are all one width).
    if (shown == Shown::Number && Number(k.defaultValue).find('.') == std::string::npos) value += "\u2008\u2007";
    if (shown == Shown::Colour) value = Colour(k.defaultValue);
    if (shown == Shown::Switch) value = k.defaultValue != 0 ? "on" : "off";
    if (shown == Shown::Menu || shown == Shown::Source) {
      const std::string label = ValueName(shown, menu, static_cast<int>(k.defaultValue));
      if (label.empty()) {
        *error = std::string("the dialog names no value ") + ShownNumber(k.defaultValue) + " of " + k.text;
        return false;
      }
      value += " <span class=\"name\">" + Escape(label) + "</span>";
    }
    row += Cell(value, shown == Shown::Colour ? "colour" : "num");
    if (shown == Shown::Colour) {
      row += Cell("any colour", "span", 4);
    } else if (shown == Shown::Switch) {
      row += Cell("off") + Cell("on") + Cell("&ndash;", "none", 2);
    } else {
      row += Cell(ShownNumber(k.rangeMin)) + Cell(ShownNumber(k.rangeMax));
      row += HasAllowedRange(k) ? Cell(ShownNumber(k.allowedMin)) + Cell(ShownNumber(k.allowedMax))
                                : Cell("&ndash;", "none", 2);
    }
    html_ += row + "</tr>\n";
    return true;
  }

  // Every keyed setting has its row.
  bool Complete(std::string* error) const {
    for (const ParamKey& k : kParamKeys)
      if (!done_.count(k.text)) {
        *error = std::string("the settings table has no row for ") + k.text;
        return false;
      }
    return true;
  }

  const std::string& html() const { return html_; }

 private:
  std::string ValueName(Shown shown, const char* menu, int value) const {
    if (shown == Shown::Source) {
      // The source radios name 0..2; 3, the automatic source, has none of its own.
      const char* radios[] = {"iPath", "iSelection", "iEmitter"};
      if (value < 0 || value > 2) return value == 3 ? "automatic" : "";
      const auto c = facts_.captions.find(radios[value]);
      return c == facts_.captions.end() ? "" : c->second;
    }
    const auto items = facts_.menus.find(menu ? menu : "");
    if (items == facts_.menus.end() || value < 1 || static_cast<size_t>(value) > items->second.size()) return "";
    return items->second[static_cast<size_t>(value - 1)];
  }

  const DialogFacts& facts_;
  std::set<std::string> done_;
  std::string html_;
};

const char* PageFile(Page p) {
  switch (p) {
    case Page::Geometry: return "tesserlacedoc_geometry.html";
    case Page::Material: return "tesserlacedoc_material.html";
    default: return nullptr;
  }
}

}  // namespace

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Number(double v) {
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));  // no "-0", no exponent
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s.precision(6);  // the parameter table's values are single floats
  s << v;
  return s.str();
}

std::string ShownNumber(double v) {
  const std::string plain = Number(v);
  return plain[0] == '-' ? "\u2212" + plain.substr(1) : plain;
}

bool SettingsRows(const DialogFacts& facts, std::string* html, std::string* error) {
  Table table(facts);
  const struct {
    Page page;
    DialogTab tab;
    const char* title;
  } sections[] = {{Page::Geometry, DialogTab::Geometry, "Geometry tab"},
                  {Page::Material, DialogTab::Material, "Material tab"}};
  auto others = [&](Page page, bool after) {
    for (const Other& o : kOthers) {
      if (o.page != page || o.afterSliders != after) continue;
      const ParamKey* k = Key(o.key);
      if (!k) {
        *error = std::string("no setting has the key ") + o.key;
        return false;
      }
      if (!table.Row(*k, o.name, PageFile(page), o.shown, o.menu, error)) return false;
    }
    return true;
  };
  for (const auto& s : sections) {
    table.Section(s.title, PageFile(s.page));
    if (!others(s.page, false)) return false;
    for (const SliderBinding& b : kSliderBindings) {
      if (b.tab != s.tab) continue;
      const auto caption = facts.captions.find(b.outlet);
      if (caption == facts.captions.end()) {
        *error = std::string("the dialog showed no caption for ") + b.outlet;
        return false;
      }
      if (!table.Row(SliderKey(b), caption->second, PageFile(s.page), Shown::Number, nullptr, error)) return false;
    }
    if (!others(s.page, true)) return false;
  }
  table.Section("Kept in presets, not used by the dialog", nullptr);
  if (!others(Page::None, false) || !table.Complete(error)) return false;
  *html = table.html();
  return true;
}

}  // namespace helpgen
