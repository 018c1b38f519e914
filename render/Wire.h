// Wire (draw mode 2): the three boundary curves of every triangle's patch as
// polylines of shaded line segments about 4 pixels long, leaving out the
// parts that face away.
#ifndef TESSERLACE_RENDER_WIRE_H
#define TESSERLACE_RENDER_WIRE_H

#include "render/RenderScene.h"

// DrawScenesWire is declared in render/DrawModes.h.
void DrawWireOneTr(const RenderScene& scene, __Triangle3ds* triangle);
// Curve 0 runs V2 -> V1, curve 1 V2 -> V0, curve 2 V0 -> V1.
void DrawWireOneLine(int curve, const RenderScene& scene, __Triangle3ds* triangle);

// Segments of a curve that can reach the image, at most (a curve looping
// over the image more often is drawn with longer segments).
constexpr long long kMaxWireSegments = 1 << 16;
// A segment is drawn while its far end's Nz is at least this.
constexpr float kWireFacingNz = -0.2f;

#endif
