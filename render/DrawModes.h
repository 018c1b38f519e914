// Scene loops of the draw modes, one per mode number, as __RasterScene calls
// them. Modes without a loop here draw nothing.
#ifndef TESSERLACE_RENDER_DRAWMODES_H
#define TESSERLACE_RENDER_DRAWMODES_H

#include "render/RenderScene.h"

void DrawScenesLineRought(const RenderScene& scene);  // 0 rough lines
void DrawScenesLine(const RenderScene& scene);        // 1 shaded lines
void DrawScenesWire(const RenderScene& scene);        // 2 wire
void DrawScenesFlat(const RenderScene& scene);        // 3 flat
void DrawSceneBezier(const RenderScene& scene);       // 9 Bezier patch
void DrawSceneSylhuet(const RenderScene& scene);      // 10 silhouette
// 6 and 8 are in render/Phong2.h.

// The scene loop of a draw mode, or null for the modes that draw nothing.
using SceneLoop = void (*)(const RenderScene&);
SceneLoop SceneLoopForMode(uint8_t mode);

// Which scratch buffers a render in a mode and quality uses.
bool ModeDraws(uint8_t mode);
bool ModeUsesBorderLayer(uint8_t mode, uint8_t quality);
// Whether a mode depth-tests (lines, wire and silhouette never read the z-buffer).
bool ModeUsesDepth(uint8_t mode);

#endif
