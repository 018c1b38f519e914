// Draws the work path's segment list into the working buffer, to look at
// what was read from the host.
#ifndef TESSERLACE_ENGINE_PATHRASTER_H
#define TESSERLACE_ENGINE_PATHRASTER_H

// Paints the working-buffer pixel of document point (x, y) red, when it
// lies in the tile (ScaleF, Starti, Startj).
void testPointPath(float x, float y);
// A cross with arms of r document pixels about (x, y).
void drawCrossTestPath(float x, float y, int r);
// The segment's points at parameter steps of ScaleF / L.
void RasterSegmentTest(const float X[4], const float Y[4], float L);
// Every segment of the list, with crosses of 12 at its anchors and 4 at its
// control points.
void RasterPath();

#endif
