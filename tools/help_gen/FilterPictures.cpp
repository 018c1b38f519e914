// Thumbnails of what a setting does, drawn by the real filter over the
// built-in picture: every effect, render mode and emitter shape, and a few
// material settings side by side, each with every other setting at its
// default.
#include <set>

#include "dialog/EnableRules.h"
#include "host/Params.h"
#include "hostapp/DocumentFiles.h"
#include "hostapp/FilterSettings.h"
#include "hostapp/HostSession.h"
#include "hostapp/SampleImage.h"
#include "tools/help_gen/HelpGen.h"

namespace helpgen {
namespace {

constexpr int32_t kWidth = 240, kHeight = 180;

struct Setting {
  std::string key;  // four characters
  double value;
};
using Settings = std::vector<Setting>;

// "BmpP=-150 UsGl=0", as the program's --set takes each.
std::string Text(const Settings& settings) {
  std::string text;
  for (const Setting& s : settings) text += (text.empty() ? "" : " ") + s.key + "=" + Number(s.value);
  return text;
}

// The file of a picture: "RndM-3.png", "BmpP-m150.png", "defaults.png".
std::string FileFor(const Settings& settings) {
  if (settings.empty()) return "defaults.png";
  std::string name;
  for (const Setting& s : settings) {
    const std::string value = Number(s.value);
    name += (name.empty() ? "" : "_") + s.key + "-" + (value[0] == '-' ? "m" + value.substr(1) : value);
  }
  return name + ".png";
}

// True when every setting is at its key's default.
bool AllDefault(const Settings& settings) {
  for (const Setting& s : settings) {
    const ParamKey* k = FindParamKey(PLUGIN_FOURCC(s.key[0], s.key[1], s.key[2], s.key[3]));
    if (!k || s.value != k->defaultValue) return false;
  }
  return true;
}

class Painter {
 public:
  Painter(const hostapp::PluginModule& module, std::string folder) : module_(module), folder_(std::move(folder)) {}

  bool Init(std::string* error) {
    if (!hostapp::ParseParameterList(module_.Info("parameters"), &specs_, error)) return false;
    hostapp::DocumentRequest request;
    request.layers.push_back(hostapp::LayerImage{"Background", "the built-in picture", true,
                                                 hostapp::MakeSampleImage(kWidth, kHeight)});
    return hostapp::BuildDocument(request, &picture_, error);
  }

  // The picture of the same settings is drawn once; the defaults' once for all.
  bool Add(std::vector<Picture>* gallery, const std::string& setting, const std::string& value, const Settings& settings,
           std::string* error) {
    const bool isDefault = AllDefault(settings);
    const Settings drawn = isDefault ? Settings{} : settings;
    Picture p{FileFor(drawn), setting, value, Text(settings), isDefault};
    if (drawn_.insert(p.file).second && !Draw(drawn, folder_ + "/" + p.file, error)) return false;
    gallery->push_back(p);
    return true;
  }

 private:
  bool Draw(const Settings& settings, const std::string& path, std::string* error) {
    hostapp::ActionDescriptor values;
    for (const Setting& s : settings)
      if (!hostapp::ApplySetting(s.key + "=" + Number(s.value), specs_, &values, error)) return false;
    hostapp::HostSession session(module_);
    session.SetChecks(false);
    session.SetDocument(picture_);
    session.PlayDescriptor(&values, plugInDialogDontDisplay);
    const int16_t result = session.Run(true);
    if (result != noErr) {
      *error = "the filter ended with " + std::to_string(result) + " for '" + Text(settings) + "'";
      return false;
    }
    return hostapp::WritePng(path, hostapp::TargetLayerImage(session.document()), error, 9);
  }

  const hostapp::PluginModule& module_;
  std::string folder_;
  std::vector<hostapp::ParameterSpec> specs_;
  hostapp::Document picture_;
  std::set<std::string> drawn_;
};

// The words the dialog shows beside or on a control.
bool CaptionOf(const DialogFacts& facts, const std::string& outlet, std::string* caption, std::string* error) {
  const auto c = facts.captions.find(outlet);
  if (c == facts.captions.end()) {
    *error = "the dialog showed no caption for " + outlet;
    return false;
  }
  *caption = c->second;
  return true;
}

// One gallery per menu: the item's picture at each item.
bool MenuGallery(Painter& painter, const DialogFacts& facts, const char* menu,
                 Settings (*settingsOf)(int item), std::vector<Picture>* gallery, std::string* error) {
  const auto items = facts.menus.find(menu);
  if (items == facts.menus.end() || items->second.empty()) {
    *error = std::string("the dialog showed no items in ") + menu;
    return false;
  }
  std::string caption;
  if (!CaptionOf(facts, menu, &caption, error)) return false;
  for (size_t i = 0; i < items->second.size(); ++i)
    if (!painter.Add(gallery, caption, items->second[i], settingsOf(static_cast<int>(i)), error)) return false;
  return true;
}

// The values each menu item sets, as the dialog sets them.
Settings EffectSettings(int item) {
  uint8_t kind = 0, pattern = 0;
  EffectFromItem(item, &kind, &pattern);
  return {{"EfKn", double(kind)}, {"PtrK", double(pattern)}};
}
Settings RenderSettings(int item) { return {{"RndM", item + 1.0}}; }
Settings ShapeSettings(int item) { return {{"MskK", item + 1.0}}; }

// A material setting at a few values, named by the slider's caption.
struct Row {
  const char* gallery;
  const char* outlet;  // whose caption names the pictures
  const char* key;
  std::vector<double> values;
};

}  // namespace

bool MakePictures(const hostapp::PluginModule& module, const DialogFacts& facts, const std::string& folder,
                  std::map<std::string, std::vector<Picture>>* galleries, std::string* error) {
  Painter painter(module, folder);
  if (!painter.Init(error)) return false;
  if (!MenuGallery(painter, facts, "iEffectKind", EffectSettings, &(*galleries)["effect"], error) ||
      !MenuGallery(painter, facts, "iRenderMode", RenderSettings, &(*galleries)["render"], error) ||
      !MenuGallery(painter, facts, "iPatternKind", ShapeSettings, &(*galleries)["shape"], error))
    return false;
  // Glass off first among the refraction pictures, with the switch's own words.
  std::string caption;
  if (!CaptionOf(facts, "iUseGlass", &caption, error) ||
      !painter.Add(&(*galleries)["refraction"], caption, "off", {{"UsGl", 0}}, error))
    return false;
  const Row rows[] = {
      {"shininess", "iShininess", "Shin", {3, 15, 80}},
      {"transparency", "iTransparency", "Trns", {0, 50, 85}},
      {"bump", "iBump", "BmpP", {-150, 20, 150}},
      {"refraction", "iRefraction", "Rfrc", {-50, 0, 100}},
      {"aberration", "iAberration", "Abbr", {0, 20, 100}},
  };
  for (const Row& r : rows) {
    if (!CaptionOf(facts, r.outlet, &caption, error)) return false;
    for (double v : r.values)
      if (!painter.Add(&(*galleries)[r.gallery], caption, ShownNumber(v), {{r.key, v}}, error)) return false;
  }
  return true;
}

}  // namespace helpgen
