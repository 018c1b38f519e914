/*
 * Maps a mode number to its scene loop and tells which buffers that mode needs. ModeDraws asks
 * SceneLoopForMode, so those two agree by themselves, but the buffer queries keep lists of their
 * own: a new mode has to be entered there as well.
 */
#include "render/DrawModes.h"

#include "render/Phong2.h"
#include "render/Settings.h"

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
  switch (mode) {
    case kModePhong2Patch:
    case kModeBezier: return true;  // every quality
    case kModePhong2:
    case kModeFlat: return quality == 1;  // the preview draws straight into the image
    default: return false;  // lines, wire and silhouette write the image directly
  }
}

// Quality plays no part: flat and Phong2 use depth even when they skip the border layer.
bool ModeUsesDepth(uint8_t mode) {
  return mode == kModeFlat || mode == kModePhong2 || mode == kModePhong2Patch || mode == kModeBezier;
}
