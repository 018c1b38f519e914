// Writes the help folder: the pages from their templates, with the pictures
// the filter and its dialog draw in this build and the settings table from
// the parameter table, and the stylesheet as it is.
// Usage: help_gen BUNDLE TEMPLATE_FOLDER HELP_FOLDER
//
// A template marks what is filled in with comments:
//   <!--@nav-->            the links between the pages
//   <!--@dialog FILE-->    a picture of the dialog with its numbered parts
//   <!--@pictures NAME-->  a gallery of the filter's pictures ("effect", "bump", ...)
//   <!--@settings-->       the settings table's rows
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "hostapp/PluginModule.h"
#include "platform/mac/Bundle.h"
#include "platform/ui/Image.h"
#include "tools/help_gen/HelpGen.h"

namespace fs = std::filesystem;

namespace {

using namespace helpgen;

const struct {
  const char* file;
  const char* title;
} kPages[] = {
    {"tesserlacedoc.html", "Overview"},
    {"tesserlacedoc_geometry.html", "Geometry"},
    {"tesserlacedoc_material.html", "Material"},
    {"VarlochManual_parameter.html", "All settings"},
};

struct Context {
  std::string folder;
  DialogFacts facts;
  std::map<std::string, std::vector<Picture>> galleries;
  std::string settingsRows;
};

std::string Nav(const std::string& page) {
  std::string html = "<nav class=\"pages\">";
  for (const auto& p : kPages) {
    html += std::string("<a href=\"") + p.file + "\"";
    if (page == p.file) html += " aria-current=\"page\"";
    html += std::string(">") + p.title + "</a>";
  }
  return html + "</nav>";
}

bool DialogFigure(const Context& c, const std::string& file, std::string* html, std::string* error) {
  const auto parts = c.facts.parts.find(file);
  const std::shared_ptr<ui::Image> image = ui::Image::FromPNGFile(c.folder + "/" + file);
  if (parts == c.facts.parts.end() || !image) {
    *error = "no dialog picture " + file;
    return false;
  }
  std::string list;
  for (const Part& p : parts->second) list += "<li><b>" + Escape(p.name) + "</b>: " + Escape(p.what) + "</li>";
  *html = "<figure class=\"dialog\"><img src=\"" + file + "\" width=\"" + std::to_string(image->pixelsWide()) +
          "\" height=\"" + std::to_string(image->pixelsHigh()) + "\" alt=\"The filter dialog, its parts numbered\">" +
          "<figcaption><ol class=\"parts\">" + list + "</ol></figcaption></figure>";
  return true;
}

bool Gallery(const Context& c, const std::string& name, std::string* html, std::string* error) {
  const auto g = c.galleries.find(name);
  if (g == c.galleries.end()) {
    *error = "no pictures named " + name;
    return false;
  }
  *html = "<div class=\"gallery\">";
  for (const Picture& p : g->second) {
    const std::string named = Escape(p.setting) + ": " + Escape(p.value);
    *html += "<figure><img src=\"" + p.file + "\" width=\"240\" height=\"180\" alt=\"" + named + "\"><figcaption>" +
             Escape(p.setting) + ": <b>" + Escape(p.value) + "</b>" +
             (p.isDefault ? " <span class=\"default\">default</span>" : "") + "<br><code>" + Escape(p.keys) +
             "</code></figcaption></figure>";
  }
  *html += "</div>";
  return true;
}

bool Expand(const Context& c, const std::string& page, const std::string& text, std::string* out, std::string* error) {
  size_t at = 0;
  for (;;) {
    const size_t open = text.find("<!--@", at);
    *out += text.substr(at, open == std::string::npos ? std::string::npos : open - at);
    if (open == std::string::npos) return true;
    const size_t close = text.find("-->", open);
    if (close == std::string::npos) {
      *error = page + ": a marker is not closed";
      return false;
    }
    std::istringstream marker(text.substr(open + 5, close - open - 5));
    std::string what, arg, html;
    marker >> what >> arg;
    bool ok = false;
    if (what == "nav") ok = true, html = Nav(page);
    else if (what == "dialog") ok = DialogFigure(c, arg, &html, error);
    else if (what == "pictures") ok = Gallery(c, arg, &html, error);
    else if (what == "settings") ok = true, html = c.settingsRows;
    else *error = "unknown marker " + what;
    if (!ok) {
      *error = page + ": " + *error;
      return false;
    }
    *out += html;
    at = close + 3;
  }
}

bool ReadAll(const fs::path& path, std::string* text) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  *text = s.str();
  return static_cast<bool>(f);
}

bool WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  return static_cast<bool>(f.flush());
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "help_gen: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: help_gen BUNDLE TEMPLATE_FOLDER HELP_FOLDER\n");
    return 2;
  }
  const std::string bundle = argv[1];
  const fs::path templates = argv[2];
  Context c;
  c.folder = argv[3];
  std::error_code ec;
  fs::create_directories(c.folder, ec);
  std::string error;
  std::unique_ptr<hostapp::PluginModule> module = hostapp::PluginModule::Load(bundle, &error);
  if (!module) return Fail(error);
  ResetBundleLookup(bundle.c_str());
  if (!DrawDialog(*module, c.folder, &c.facts, &error) || !MakePictures(*module, c.facts, c.folder, &c.galleries, &error) ||
      !SettingsRows(c.facts, &c.settingsRows, &error))
    return Fail(error);
  std::set<std::string> written;
  for (const auto& [file, parts] : c.facts.parts) written.insert(file);
  for (const auto& [name, pictures] : c.galleries)
    for (const Picture& p : pictures) written.insert(p.file);
  for (const auto& entry : fs::directory_iterator(templates, ec)) {
    const fs::path& from = entry.path();
    const std::string ext = from.extension().string();
    if (ext != ".html" && ext != ".css") continue;
    std::string text, page;
    if (!ReadAll(from, &text)) return Fail("cannot read " + from.string());
    if (ext == ".html" && !Expand(c, from.filename().string(), text, &page, &error)) return Fail(error);
    const fs::path to = fs::path(c.folder) / from.filename();
    if (!WriteAll(to, ext == ".html" ? page : text)) return Fail("cannot write " + to.string());
    written.insert(from.filename().string());
  }
  if (ec) return Fail("cannot list " + templates.string() + ": " + ec.message());
  // Pictures and pages of an earlier build that this one no longer makes
  // would otherwise ship with the installer.
  for (const auto& entry : fs::directory_iterator(c.folder, ec)) {
    const std::string ext = entry.path().extension().string();
    if ((ext == ".png" || ext == ".html" || ext == ".css") && !written.count(entry.path().filename().string()))
      fs::remove(entry.path(), ec);
  }
  return 0;
}
