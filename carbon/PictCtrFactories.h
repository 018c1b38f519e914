// Carbon controls made in code: a static text, and picture controls drawing
// a solid colour or a (coloured) text link; and the lock marker.
#ifndef TESSERLACE_CARBON_PICTCTRFACTORIES_H
#define TESSERLACE_CARBON_PICTCTRFACTORIES_H

#include <memory>

#include "carbon/PictCtr.h"

namespace carbon {

ControlRef CreateLabel(int x, int y, int w, int h, WindowRef window, ControlRef parent, int id, const char* text);
// The caller owns the object; it is bound to a new control of the window.
std::unique_ptr<TPictCtr> CreateSolidControl(int x, int y, int w, int h, WindowRef window, ControlRef parent, int id,
                                             const RGBColor& colour);
std::unique_ptr<TPictCtr> CreateTextControl(int x, int y, int w, int h, WindowRef window, ControlRef parent, int id,
                                            const char* text, unsigned char enabled, unsigned char ignored);
std::unique_ptr<TPictCtr> CreateTextControlColored(int x, int y, int w, int h, WindowRef window, ControlRef parent,
                                                   int id, const char* text, unsigned char enabled,
                                                   unsigned char ignored, const RGBColor& normal,
                                                   const RGBColor& second, const RGBColor& back,
                                                   const RGBColor* disabled);
// A white 4 x 4 square, outlined, at the top right of `rect`.
void DrawLockMarker(CGContextRef c, const CGRect& rect);

}  // namespace carbon

#endif
