// The help pages' generated parts: pictures drawn by the filter and by the
// dialog of this build, and the settings table from the parameter table.
#ifndef TESSERLACE_TOOLS_HELP_GEN_HELPGEN_H
#define TESSERLACE_TOOLS_HELP_GEN_HELPGEN_H

#include <map>
#include <string>
#include <vector>

namespace hostapp {
class PluginModule;
}

namespace helpgen {

// One named part of a dialog picture, numbered as in the picture.
struct Part {
  std::string name, what;
};

// What the open dialog showed: its words, so that the pages use the same,
// and the parts of each of its pictures.
struct DialogFacts {
  std::map<std::string, std::vector<std::string>> menus;  // pop-up outlet -> its items
  std::map<std::string, std::string> captions;            // control outlet -> the words beside or on it
  std::map<std::string, std::vector<Part>> parts;         // picture file -> its numbered parts
};

// Opens the dialog headless over the built-in picture and draws its pictures
// into `folder`; the caller has pointed the bundle lookup at the bundle.
bool DrawDialog(const hostapp::PluginModule& module, const std::string& folder, DialogFacts* facts,
                std::string* error);

struct Picture {
  std::string file;     // in the help folder
  std::string setting;  // the setting's name in the dialog: "Bump", "Render mode"
  std::string value;    // its value as the dialog shows it: "150", "Lines"
  std::string keys;     // "BmpP=150", as the program's --set takes it
  bool isDefault = false;
};

// The filter's pictures, by gallery name ("effect", "render", ...).
bool MakePictures(const hostapp::PluginModule& module, const DialogFacts& facts, const std::string& folder,
                  std::map<std::string, std::vector<Picture>>* galleries, std::string* error);

// The rows of the settings table, every keyed setting once.
bool SettingsRows(const DialogFacts& facts, std::string* html, std::string* error);

std::string Escape(const std::string& text);
// A value as the program's --set takes it: "12.5", "-50".
std::string Number(double v);
// The same as the pages show it, with a true minus sign.
std::string ShownNumber(double v);

}  // namespace helpgen

#endif
