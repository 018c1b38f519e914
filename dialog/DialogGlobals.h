// Globals the dialog's controls share with its controller.
#ifndef TESSERLACE_DIALOG_DIALOGGLOBALS_H
#define TESSERLACE_DIALOG_DIALOGGLOBALS_H

#include <cstdint>
#include <vector>

struct PluginBundle;
namespace ui {
class Object;
}

// The plug-in's bundle; the dialog's images come from its resources.
extern PluginBundle* pluginBundle;
// The dialog controller while one exists (null otherwise); number fields
// send to it.
extern ui::Object* dialogMainControl;

// The zoom step and the divisor that fits the whole area (ScaleF, the
// preview's divisor, is an image global of the core).
extern float AddScale;
extern float scaleFactor;
extern int16_t lastTabIndex;
extern uint8_t _DontDrawProgress;
extern uint8_t isClosing;
// The last centre set in the dialog, mirrored from the record.
extern float _fCenterX, _fCenterY;
// A cross-hair release asks for a render without staging again.
extern int32_t _iPreviewOffsetX, _iPreviewOffsetY;
// The navigator's picture: w x h, rows bottom-up, each pixel B, G, R.
extern std::vector<uint8_t> _Preview1RGB;

#endif
