// The range editor of a slider that has an allowed range.
#ifndef TESSERLACE_DIALOG_RANGEEDITOR_H
#define TESSERLACE_DIALOG_RANGEEDITOR_H

#include <cstdint>

// 1 when the user pressed OK: value, min and max then hold the new value and
// current range; 0 otherwise, the three unchanged. Uses rangeEditController,
// or loads "RangeEditor.layout" from the plug-in's bundle when no layout has
// made one.
int32_t ShowRangeDlg(int isInteger, float& value, float& min, float& max, float allowedMin, float allowedMax);

// Frees the editor ShowRangeDlg loaded (when the dialog closes).
void ReleaseRangeEditor();

#endif
