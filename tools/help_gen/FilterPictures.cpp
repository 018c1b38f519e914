// Thumbnails of what a setting does, drawn by the real filter over the
// built-in picture: every effect, render mode and emitter shape, and a few
// material settings side by side, each with every other setting at its
// default.
#include <set>
#include <sstream>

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

// The file of a setting's picture: "RndM-3.png", "BmpP-m100.png", and
// "defaults.png" for no setting.
std::string FileFor(const std::string& setting) {
  if (setting.empty()) return "defaults.png";
  std::string name;
  for (char c : setting) name += c == '=' ? std::string("-") : c == '-' ? std::string("m") : c == ' ' ? std::string("_") : std::string(1, c);
  return name + ".png";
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

  // `settings` is one or more KEY=VALUE separated by spaces; the picture of
  // the same settings is drawn once.
  bool Add(std::vector<Picture>* gallery, const std::string& name, const std::string& settings, std::string* error) {
    Picture p{FileFor(settings), name, settings, IsDefault(settings)};
    if (p.isDefault) p.file = FileFor("");
    if (drawn_.insert(p.file).second && !Draw(p.isDefault ? "" : settings, folder_ + "/" + p.file, error)) return false;
    gallery->push_back(p);
    return true;
  }

 private:
  // True when every KEY=VALUE is the key's default.
  bool IsDefault(const std::string& settings) const {
    std::istringstream in(settings);
    std::string s;
    while (in >> s) {
      const size_t eq = s.find('=');
      const std::string key = s.substr(0, eq);
      if (eq == std::string::npos || key.size() != 4) return false;
      const ParamKey* k = FindParamKey(PLUGIN_FOURCC(key[0], key[1], key[2], key[3]));
      if (!k || std::stod(s.substr(eq + 1)) != k->defaultValue) return false;
    }
    return true;
  }

  bool Draw(const std::string& settings, const std::string& path, std::string* error) {
    hostapp::ActionDescriptor values;
    std::istringstream in(settings);
    std::string s;
    while (in >> s)
      if (!hostapp::ApplySetting(s, specs_, &values, error)) return false;
    hostapp::HostSession session(module_);
    session.SetChecks(false);
    session.SetDocument(picture_);
    session.PlayDescriptor(&values, plugInDialogDontDisplay);
    const int16_t result = session.Run(true);
    if (result != noErr) {
      *error = "the filter ended with " + std::to_string(result) + " for '" + settings + "'";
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

// One gallery per menu: the item's picture at each item.
bool MenuGallery(Painter& painter, const DialogFacts& facts, const char* menu,
                 std::string (*settingOf)(int item), std::vector<Picture>* gallery, std::string* error) {
  const auto items = facts.menus.find(menu);
  if (items == facts.menus.end() || items->second.empty()) {
    *error = std::string("the dialog showed no items in ") + menu;
    return false;
  }
  for (size_t i = 0; i < items->second.size(); ++i)
    if (!painter.Add(gallery, items->second[i], settingOf(static_cast<int>(i)), error)) return false;
  return true;
}

std::string EffectSetting(int item) {
  uint8_t kind = 0, pattern = 0;
  EffectFromItem(item, &kind, &pattern);
  return "EfKn=" + std::to_string(kind) + " PtrK=" + std::to_string(pattern);
}
std::string RenderSetting(int item) { return "RndM=" + std::to_string(item + 1); }
std::string ShapeSetting(int item) { return "MskK=" + std::to_string(item + 1); }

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
  if (!MenuGallery(painter, facts, "iEffectKind", EffectSetting, &(*galleries)["effect"], error) ||
      !MenuGallery(painter, facts, "iRenderMode", RenderSetting, &(*galleries)["render"], error) ||
      !MenuGallery(painter, facts, "iPatternKind", ShapeSetting, &(*galleries)["shape"], error))
    return false;
  const Row rows[] = {
      {"shininess", "iShininess", "Shin", {3, 15, 80}},
      {"transparency", "iTransparency", "Trns", {0, 50, 85}},
      {"bump", "iBump", "BmpP", {-150, 20, 150}},
      {"refraction", "iRefraction", "Rfrc", {-50, 0, 100}},
      {"aberration", "iAberration", "Abbr", {0, 20, 100}},
  };
  for (const Row& r : rows) {
    const auto caption = facts.captions.find(r.outlet);
    if (caption == facts.captions.end()) {
      *error = std::string("the dialog showed no caption for ") + r.outlet;
      return false;
    }
    for (double v : r.values)
      if (!painter.Add(&(*galleries)[r.gallery], caption->second + " " + ShownNumber(v), std::string(r.key) + "=" + Number(v),
                       error))
        return false;
  }
  // Glass off beside the refraction pictures, with the switch's own words.
  const auto glass = facts.captions.find("iUseGlass");
  return painter.Add(&(*galleries)["refraction"], (glass == facts.captions.end() ? "Glass" : glass->second) + " off",
                     "UsGl=0", error);
}

}  // namespace helpgen
