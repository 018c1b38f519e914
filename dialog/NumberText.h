// How the dialog's number fields show and read numbers: "%d" of the value
// truncated toward zero or "%0.2f", in every locale alike.
#ifndef TESSERLACE_DIALOG_NUMBERTEXT_H
#define TESSERLACE_DIALOG_NUMBERTEXT_H

#include <string>

namespace ui {
class TextField;
}

std::string FormatValue(float v, bool integer);
// "min..max" in the same format.
std::string FormatRange(float min, float max, bool integer);
// The longest numeric prefix of typed text; 0 without one. Beyond the float
// range it saturates (the caller clamps it into its range anyway).
float ReadTypedNumber(const std::string& text);
// What the field shows now: the text being typed while it is edited.
std::string EditedText(const ui::TextField& field);
// NaN goes to the lower bound; otherwise above `max` gives `max`, then below
// `min` gives `min` (so `min` wins when the bounds cross).
float ClampValue(float x, float min, float max);
// "%0.2f" of `v` with a '.' always ("nan", "inf" and "-inf" as printf has them).
std::string FormatTwoDecimals(double v);

#endif
