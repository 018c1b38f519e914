/*
 * Wraps the host's colour-services proc for picking a colour and for converting one between
 * spaces. Each request is a ColorServicesInfo built by NewInfo and sent by CallColorServices,
 * which reads the proc from gFilterRecord, so the record must be set first. Conversions by image
 * mode go through ConvertSpaces, and the pickers use it too when the host answers in another space
 * than RGB. Components travel as 0..255 values, and callers with 16-bit or byte colours scale or
 * clamp at the edges.
 */
#include "host/ColorServices.h"

#include <algorithm>
#include <cstring>

#include "host/Globals.h"

namespace {

constexpr int16_t kNoSpace = -2;

ColorServicesInfo NewInfo(int16_t selector, int16_t source, int16_t result) {
  ColorServicesInfo info;
  // Fields the caller does not set reach the host as zero, not as stack contents.
  std::memset(&info, 0, sizeof info);
  info.infoSize = static_cast<int32_t>(sizeof info);
  info.selector = selector;
  info.sourceSpace = source;
  info.resultSpace = result;
  return info;
}

OSErr CallColorServices(ColorServicesInfo& info) {
  if (!gFilterRecord || !gFilterRecord->colorServices) return errPlugInHostInsufficient;
  return gFilterRecord->colorServices(&info);
}

// One conversion of four components; false when the host cannot do it.
bool ConvertSpaces(short* colour, int16_t from, int16_t to) {
  // Refusing kNoSpace here lets callers pass ColorSpaceOfMode's answer straight in. The caller's
  // colour is written only after the host succeeds, so a failure leaves it as it was.
  if (!colour || from == kNoSpace || to == kNoSpace || !gFilterRecord) return false;
  ColorServicesInfo info = NewInfo(plugIncolorServicesConvertColor, from, to);
  for (int k = 0; k < 4; ++k) info.colorComponents[k] = colour[k];
  if (CallColorServices(info) != noErr) return false;
  for (int k = 0; k < 4; ++k) colour[k] = info.colorComponents[k];
  return true;
}

// A picker answer in RGB whatever space the host chose to give it in.
bool PickerAnswerToRgb(ColorServicesInfo& info) {
  // The components are replaced but resultSpace is not, so after a conversion it still names the
  // space the host answered in.
  if (info.resultSpace == plugIncolorServicesRGBSpace) return true;
  short c[4] = {info.colorComponents[0], info.colorComponents[1], info.colorComponents[2], info.colorComponents[3]};
  if (!ConvertSpaces(c, info.resultSpace, plugIncolorServicesRGBSpace)) return false;
  for (int k = 0; k < 4; ++k) info.colorComponents[k] = c[k];
  return true;
}

short Clamp8(int v) { return static_cast<short>(std::clamp(v, 0, 255)); }

}  // namespace

// The 8-bit and 16-bit variants of a mode share one space, since a space says nothing about sample
// depth.
int16_t ColorSpaceOfMode(short mode) {
  switch (mode) {
    case plugInModeBitmap:
    case plugInModeGrayScale:
    case plugInModeGray16: return plugIncolorServicesGraySpace;
    case plugInModeIndexedColor:
    case plugInModeRGBColor:
    case plugInModeRGB48: return plugIncolorServicesRGBSpace;
    case plugInModeCMYKColor:
    case plugInModeCMYK64: return plugIncolorServicesCMYKSpace;
    case plugInModeHSLColor: return plugIncolorServicesHSLSpace;
    case plugInModeHSBColor: return plugIncolorServicesHSBSpace;
    case plugInModeLabColor:
    case plugInModeLab48: return plugIncolorServicesLabSpace;
    default: return kNoSpace;  // multichannel and duotone have no one space
  }
}

bool PSDColorPicker(short& r, short& g, short& b) {
  // A Pascal string: the leading 16 is the length of the text after it.
  static Str255 prompt = {16, 'S', 'e', 'l', 'e', 'c', 't', ' ', 'I', 'n', 'k', ' ', 'C', 'o', 'l', 'o', 'r'};
  ColorServicesInfo info =
      NewInfo(plugIncolorServicesChooseColor, plugIncolorServicesRGBSpace, plugIncolorServicesRGBSpace);
  info.selectorParameter.pickerPrompt = &prompt;
  info.colorComponents[0] = r;
  info.colorComponents[1] = g;
  info.colorComponents[2] = b;
  info.colorComponents[3] = 255;
  // The references are assigned only past this test, so an error or an answer that cannot be
  // turned into RGB leaves the caller's colour alone.
  if (CallColorServices(info) != noErr || !PickerAnswerToRgb(info)) return false;
  r = Clamp8(info.colorComponents[0]);
  g = Clamp8(info.colorComponents[1]);
  b = Clamp8(info.colorComponents[2]);
  return true;
}

OSErr PickAColor(RGBColor& colour) {
  static Str255 prompt = {0};
  ColorServicesInfo info =
      NewInfo(plugIncolorServicesChooseColor, plugIncolorServicesRGBSpace, plugIncolorServicesRGBSpace);
  info.selectorParameter.pickerPrompt = &prompt;
  // The picker works in 8 bits, so the high byte is taken: 0xFFFF becomes 255.
  info.colorComponents[0] = static_cast<int16_t>(colour.red >> 8);
  info.colorComponents[1] = static_cast<int16_t>(colour.green >> 8);
  info.colorComponents[2] = static_cast<int16_t>(colour.blue >> 8);
  const OSErr err = CallColorServices(info);
  if (err != noErr) return err;
  if (!PickerAnswerToRgb(info)) return errPlugInHostInsufficient;
  // Clamping comes before scaling because 256 * 256 would wrap to 0 in 16 bits. The top value is
  // 255 * 256 = 65280, not 65535, and shifting it right by 8 gives 255 again.
  colour.red = static_cast<uint16_t>(Clamp8(info.colorComponents[0]) * 256);
  colour.green = static_cast<uint16_t>(Clamp8(info.colorComponents[1]) * 256);
  colour.blue = static_cast<uint16_t>(Clamp8(info.colorComponents[2]) * 256);
  return noErr;
}

bool ConvertColor(short* colour, short fromMode, short toMode) {
  return ConvertSpaces(colour, ColorSpaceOfMode(fromMode), ColorSpaceOfMode(toMode));
}

bool ConvertRgbColor(const RGBColor& colour, short* out, short mode) {
  if (!out || mode == plugInModeMultichannel || mode == plugInModeDuotone) return false;
  // out doubles as the conversion's input, so when the host fails it is left holding the 8-bit RGB
  // values, not its former contents.
  out[0] = static_cast<short>(colour.red / 256);
  out[1] = static_cast<short>(colour.green / 256);
  out[2] = static_cast<short>(colour.blue / 256);
  out[3] = 0;
  int16_t space = plugIncolorServicesRGBSpace;
  switch (mode) {
    case plugInModeGrayScale: space = plugIncolorServicesGraySpace; break;
    case plugInModeCMYKColor: space = plugIncolorServicesCMYKSpace; break;
    case plugInModeHSLColor: space = plugIncolorServicesHSLSpace; break;
    case plugInModeHSBColor: space = plugIncolorServicesHSBSpace; break;
    case plugInModeLabColor: space = plugIncolorServicesLabSpace; break;
    default: break;
  }
  return ConvertSpaces(out, plugIncolorServicesRGBSpace, space);
}

void ConvertRGBColorToMode(short mode, unsigned char colour[4]) {
  if (!colour || mode == plugInModeRGBColor) return;
  short c[4] = {colour[0], colour[1], colour[2], colour[3]};
  // Without a space for the mode, or when the host fails, the bytes stay RGB and the caller is not
  // told.
  if (!ConvertSpaces(c, plugIncolorServicesRGBSpace, ColorSpaceOfMode(mode))) return;
  // The host's shorts are clamped before narrowing, so 260 is stored as 255 and does not wrap to
  // 4.
  for (int k = 0; k < 4; ++k) colour[k] = static_cast<unsigned char>(Clamp8(c[k]));
}
