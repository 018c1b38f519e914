// The record's colour-services proc: conversions through the colour engine,
// the special colours (background white, foreground black), a sample of the
// target layer, and a colour picker that answers from a script.
#ifndef TESSERLACE_HOSTAPP_COLORSERVICES_H
#define TESSERLACE_HOSTAPP_COLORSERVICES_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "hostapp/Document.h"
#include "platform/pluginapi/PluginAPI.h"

namespace hostapp {

struct PickerAnswer {
  bool cancel = true;
  uint8_t r = 0, g = 0, b = 0;
};

// "R,G,B" (0..255 each) or "cancel"; false for anything else.
bool ParsePickerAnswer(const std::string& text, PickerAnswer* answer);

class ColorServices {
 public:
  ColorServices();
  ~ColorServices();
  ColorServices(const ColorServices&) = delete;
  ColorServices& operator=(const ColorServices&) = delete;

  ColorServicesProc Proc() const;
  void SetDocument(const Document* doc) { doc_ = doc; }
  // The picker's answers in order; an empty script cancels.
  void AddPickerAnswer(PickerAnswer a) { script_.push_back(a); }
  const std::vector<std::string>& prompts() const { return prompts_; }

  OSErr Call(ColorServicesInfo* info);

 private:
  std::deque<PickerAnswer> script_;
  std::vector<std::string> prompts_;
  const Document* doc_ = nullptr;
};

}  // namespace hostapp

#endif
