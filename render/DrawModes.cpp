#include "render/DrawModes.h"

#include "render/Phong2.h"
#include "render/Settings.h"

// Not built yet: these modes draw nothing (and the render still succeeds).
void DrawScenesLineRought(const RenderScene&) {}
void DrawScenesLine(const RenderScene&) {}
void DrawScenesWire(const RenderScene&) {}
void DrawScenesFlat(const RenderScene&) {}
void DrawSceneBezier(const RenderScene&) {}
void DrawSceneSylhuet(const RenderScene&) {}

SceneLoop SceneLoopForMode(uint8_t mode) {
  switch (mode) {
    case kModeRoughLines: return DrawScenesLineRought;
    case kModeLines: return DrawScenesLine;
    case kModeWire: return DrawScenesWire;
    case kModeFlat: return DrawScenesFlat;
    case kModePhong2: return DrawScenesPhong2;
    case kModePhong2Patch: return DrawScenesPhong2Patch;
    case kModeBezier: return DrawSceneBezier;
    case kModeSilhouette: return DrawSceneSylhuet;
    default: return nullptr;  // 4, 5, 7 and above 10
  }
}

bool ModeDraws(uint8_t mode) { return SceneLoopForMode(mode) != nullptr; }

bool ModeUsesBorderLayer(uint8_t mode, uint8_t quality) {
  if (!ModeDraws(mode) || mode == kModeRoughLines) return false;
  if (mode == kModePhong2Patch) return true;  // every quality
  // The preview of the filled modes draws straight into the image.
  return quality == 1 || (mode != kModePhong2 && mode != kModeFlat);
}
