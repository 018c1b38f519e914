// The light picker's angle maths: a pointer position on the sphere picture
// to azimuth and elevation, and the cross-hair square to the same angles.
#ifndef TESSERLACE_DIALOG_BLICKGEOMETRY_H
#define TESSERLACE_DIALOG_BLICKGEOMETRY_H

constexpr double kBlickPi = 3.141592;  // the picker's own pi, kept for its numbers
constexpr double kDegreesPerRadian = 57.29579143313326;

struct BlickPointer {
  double raw;   // pointer angle: 0 right of the centre, -90 above, 90 below, 180 left
  double beta;  // elevation: 90 at the centre, 0 on and beyond the rim
};

// `x`, `y` in view points (y up) over a picture of `width` x `height` pixels
// inset by `inset` points.
BlickPointer BlickPointerAngles(double x, double y, int width, int height, int inset);

// The azimuth for pointer angle `raw` nearest to `previous`: whole turns are
// kept so that a drag across the left side of the sphere runs on smoothly.
double BlickAzimuthNear(double raw, double previous, double* turns);

// The point of the square -100..100 for the angles, y growing downwards.
void CrossHairFromAngles(double alpha, double beta, float* x, float* y);
// The angles for a point; one outside the square lands on its edge.
void AnglesFromCrossHair(double x, double y, double* alpha, double* beta);

#endif
