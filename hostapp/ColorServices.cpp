/*
 * Serves one request record at a time: a plain function finds the current ColorServices object,
 * whose Call checks the record, gets a source colour according to the selector and has Answer
 * convert it and write it back into the same record. Picker colours come from a queue and samples
 * from the document last set, so both must be supplied before the request that uses them. With no
 * current object the request gets an error code.
 */
#include "hostapp/ColorServices.h"

#include <cstdio>

#include "hostapp/ColorEngine.h"
#include "hostapp/Current.h"

namespace hostapp {

namespace {

OSErr Proc(ColorServicesInfo* info) {
  ColorServices* s = Current<ColorServices>::Get();
  return s ? s->Call(info) : static_cast<OSErr>(errPlugInHostInsufficient);
}

// The colour wanted in the result space; the chosen space means RGB here.
OSErr Answer(ColorServicesInfo* info, int16_t space, const int16_t in[4]) {
  if (info->resultSpace == plugIncolorServicesChosenSpace) info->resultSpace = plugIncolorServicesRGBSpace;
  // Converting a copy leaves the record's components untouched when the conversion fails, and lets
  // `in` be those very components, as it is for the convert selector.
  int16_t c[4] = {in[0], in[1], in[2], in[3]};
  if (!ConvertServiceColor(space, info->resultSpace, c)) return paramErr;
  for (int i = 0; i < 4; ++i) info->colorComponents[i] = c[i];
  info->resultGamutInfoValid = 1;
  info->resultInGamut = 1;
  return noErr;
}

}  // namespace

bool ParsePickerAnswer(const std::string& text, PickerAnswer* answer) {
  if (text == "cancel") {
    *answer = PickerAnswer{};
    return true;
  }
  int r, g, b;
  char tail;
  // The final %c catches leftover text: "1,2,3" fills three fields and passes, "1,2,3x" fills four
  // and is refused.
  if (std::sscanf(text.c_str(), "%d,%d,%d%c", &r, &g, &b, &tail) != 3) return false;
  if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return false;
  *answer = PickerAnswer{false, static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
  return true;
}

ColorServices::ColorServices() = default;
// Clears the current pointer only if it still names this object, so another session's object that
// has since been set stays reachable.
ColorServices::~ColorServices() { Current<ColorServices>::Clear(this); }

ColorServicesProc ColorServices::Proc() const { return hostapp::Proc; }

OSErr ColorServices::Call(ColorServicesInfo* info) {
  if (!info || info->infoSize < static_cast<int32_t>(sizeof(ColorServicesInfo))) return paramErr;
  const bool chosen = info->resultSpace == plugIncolorServicesChosenSpace;
  if (!chosen && !IsKnownColorSpace(info->resultSpace)) return paramErr;
  switch (info->selector) {
    case plugIncolorServicesChooseColor: {
      const Str255* prompt = info->selectorParameter.pickerPrompt;
      // The prompt is a Pascal string: byte 0 is the length and the text starts at byte 1. It is
      // recorded before the script is consulted, so a cancelled call leaves its prompt too.
      prompts_.emplace_back(prompt ? reinterpret_cast<const char*>(&(*prompt)[1]) : "", prompt ? (*prompt)[0] : 0);
      if (script_.empty()) return userCanceledErr;
      const PickerAnswer a = script_.front();
      script_.pop_front();
      if (a.cancel) return userCanceledErr;
      const int16_t rgb[4] = {a.r, a.g, a.b, 0};
      return Answer(info, plugIncolorServicesRGBSpace, rgb);
    }
    case plugIncolorServicesConvertColor:
      if (!IsKnownColorSpace(info->sourceSpace) || chosen) return paramErr;
      return Answer(info, info->sourceSpace, info->colorComponents);
    case plugIncolorServicesGetSpecialColor: {
      const int32_t id = info->selectorParameter.specialColorID;
      if (id != 0 && id != 1) return paramErr;
      const int16_t v = id == 0 ? 255 : 0;  // 0 background (white), 1 foreground (black)
      const int16_t rgb[4] = {v, v, v, 0};
      return Answer(info, plugIncolorServicesRGBSpace, rgb);
    }
    case plugIncolorServicesSamplePoint: {
      const Point* p = info->selectorParameter.globalSamplePoint;
      // A document without layers is turned away here because targetLayer() uses at(), which
      // throws on a bad index.
      if (!p || !doc_ || doc_->layers.empty() || p->h < 0 || p->v < 0 || p->h >= doc_->width || p->v >= doc_->height)
        return paramErr;
      const Layer& l = doc_->targetLayer();
      int16_t c[4] = {0, 0, 0, 0};
      const int n = doc_->colorChannels();
      // Only colour channels are read; a transparency plane comes after them and is left out.
      for (int i = 0; i < n; ++i) {
        const uint32_t v = l.samples.At(p->h, p->v, i);
        // Adding half the divisor rounds to nearest: 16384 gives (4177920 + 16384) / 32768 = 128,
        // where plain division would give 127.
        c[i] = static_cast<int16_t>(doc_->depth() == 16 ? (v * 255 + kMax16 / 2) / kMax16 : v);
      }
      const int16_t space = n == 4 ? plugIncolorServicesCMYKSpace : n == 1 ? plugIncolorServicesGraySpace
                                                                            : plugIncolorServicesRGBSpace;
      return Answer(info, space, c);
    }
    default:
      return paramErr;
  }
}

}  // namespace hostapp
