// The rules for a preset name typed by the user, shared by every window that
// asks for one.
#ifndef TESSERLACE_HOST_PRESETNAME_H
#define TESSERLACE_HOST_PRESETNAME_H

#include <string>

// The typed name as it will be saved: a trailing ".tslset" (any case) cut.
// False, with the reason for the user, for a name that could leave the
// presets folder, hide itself, or not fit a list entry.
bool PresetNameFromTyped(const std::string& typed, std::string* name, std::string* why);
// The question asked before a preset of that name is replaced.
std::string OverwriteQuestion(const std::string& name);

#endif
