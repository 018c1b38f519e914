// The values a run plays to the filter: a recorded descriptor file, a preset
// file and single KEY=VALUE settings, checked against the parameters the
// filter's manifest declares ("parameters = BkCl:int CtnX:float ...").
#ifndef TESSERLACE_HOSTAPP_FILTERSETTINGS_H
#define TESSERLACE_HOSTAPP_FILTERSETTINGS_H

#include <string>
#include <vector>

#include "hostapp/ActionDescriptor.h"
#include "hostapp/InputFile.h"

namespace hostapp {

struct ParameterSpec {
  uint32_t key;
  bool isFloat;
};

bool ParseParameterList(const std::string& text, std::vector<ParameterSpec>* specs, std::string* error);
const ParameterSpec* FindParameter(const std::vector<ParameterSpec>& specs, uint32_t key);

// "Wdth=1.5": the value parsed by the key's kind (integers also as 0x hex).
bool ApplySetting(const std::string& setting, const std::vector<ParameterSpec>& specs, ActionDescriptor* d,
                  std::string* error);

// A preset, read by the plug-in's rules: the first line "<filter name>
// Preset;" (any case), then lines of a key written least significant
// character first, spaces or tabs and the value; lines starting with ';',
// keys the filter does not declare, values that do not parse or overflow a
// double (an earlier line's value stands) and a last line without its line
// end are skipped.
bool ReadPresetFile(const std::string& path, const std::string& filterName, const std::vector<ParameterSpec>& specs,
                    ActionDescriptor* d, std::string* error);

// A descriptor in its text form (ActionDescriptor.h).
bool ReadDescriptorFile(const std::string& path, ActionDescriptor* d, std::string* error);
bool WriteDescriptorFile(const std::string& path, const ActionDescriptor& d, std::string* error);
// The text such a file holds.
std::string DescriptorFileText(const ActionDescriptor& d);

// A whole small text file; false beyond `limit` bytes, for a folder and for
// every open or read failure. A pipe, FIFO or device is read once as a
// stream (InputFile.h).
bool ReadTextFile(const std::string& path, size_t limit, std::string* text, std::string* error);
bool IsFolder(const std::string& path);

}  // namespace hostapp

#endif
