// The arguments every scene loop gets from __RasterScene, in one record.
#ifndef TESSERLACE_RENDER_RENDERSCENE_H
#define TESSERLACE_RENDER_RENDERSCENE_H

#include <cstdint>

#include "render/Scene.h"

struct RenderScene {
  uint8_t* dest;  // the image of the call (byteRESULT)
  uint8_t* src;   // the source under the scene
  int width, height;
  int pointCount;
  __Point3ds* points;
  int triangleCount;
  __Triangle3ds* triangles;
  float offX, offY;
  int materialCount;
  material3ds* materials;
  __Texture* textures;  // four per material
  int lightCount;
  light3ds* lights;
  GlassProp* glass;  // one per material
  // Where triangles[i] stands in the whole scene (a band draws a selection
  // of it): sceneIndex[i] when given, else firstIndex + i.
  const int32_t* sceneIndex = nullptr;
  int32_t firstIndex = 0;

  int32_t SceneIndex(int i) const { return sceneIndex ? sceneIndex[i] : firstIndex + i; }

  // The three vertices of a triangle, or false when an index is out of range.
  bool TryVertices(const __Triangle3ds& t, const __Point3ds*& p0, const __Point3ds*& p1,
                   const __Point3ds*& p2) const {
    auto ok = [&](int32_t i) { return i >= 0 && i < pointCount; };
    if (!points || !ok(t.a) || !ok(t.b) || !ok(t.c)) return false;
    p0 = &points[t.a], p1 = &points[t.b], p2 = &points[t.c];
    return true;
  }
};

#endif
