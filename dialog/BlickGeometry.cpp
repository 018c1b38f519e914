/*
 * Converts between pointer positions, light angles in degrees and cross-hair coordinates, keeping
 * no state. BlickPointerAngles yields the raw angle that BlickAzimuthNear turns into a continuous
 * azimuth. The two cross-hair functions undo each other inside the square, up to rounding and
 * whole turns.
 */
#include "dialog/BlickGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

double Radians(double degrees) { return degrees * kBlickPi / 180; }

// The disc is stretched onto the square by 1/cos of the angle to the nearest axis.
double SquareStretch(double degrees) {
  double a = std::fabs(degrees);
  double phi = a - 90 * std::trunc(a / 90);  // 0..90
  // At 45 degrees this is about 0.707, so a light on the rim there lands on the corner (100,
  // -100).
  return phi <= 45 ? std::cos(Radians(phi)) : std::cos(Radians(90 - phi));
}

float ZeroTiny(double v) { return v > -0.0099 && v <= 0 ? 0.0f : static_cast<float>(v); }

}  // namespace

BlickPointer BlickPointerAngles(double x, double y, int width, int height, int inset) {
  const double xs = std::min<double>(width, std::max(0.0, x - inset));
  const double ys = std::min<double>(height, std::max(0.0, y - inset));
  const double cx = width >> 1, cy = height >> 1;
  BlickPointer p;
  double d = cx > 0 ? std::sqrt((cx - xs) * (cx - xs) + (cy - ys) * (cy - ys)) / cx : 0;
  p.beta = std::acos(std::clamp(d, -1.0, 1.0)) * kDegreesPerRadian;
  if (ys == cy) {
    p.raw = xs >= cx ? 0 : 180;
  } else {
    // Straight above the centre this is atan(0) - 90 = -90; straight below, the added 180 gives
    // 90.
    p.raw = std::atan((xs - cx) / (ys - cy)) * kDegreesPerRadian - 90;
    if (ys < cy) p.raw += 180;
  }
  return p;
}

// Raw 170 after a previous 175: base is -170, k is 1, the result 190 and turns -1. Without a
// finite previous value no turn is added.
double BlickAzimuthNear(double raw, double previous, double* turns) {
  const double base = -raw;  // the azimuth grows counter-clockwise on screen
  // A tie (exactly half a turn away) keeps the nearer-to-zero reading.
  double k = std::isfinite(previous) ? std::ceil((previous - base - 180) / 360) : 0;
  if (turns) *turns = -k;
  return base + 360 * k;
}

void CrossHairFromAngles(double alpha, double beta, float* x, float* y) {
  const double rho = 100 * std::cos(Radians(beta));
  const double k = SquareStretch(alpha);
  *x = ZeroTiny(rho * std::cos(Radians(alpha)) / k);
  *y = ZeroTiny(-rho * std::sin(Radians(alpha)) / k);
}

void AnglesFromCrossHair(double x, double y, double* alpha, double* beta) {
  const double theta = std::atan2(-y, x) * 57.29579;
  const double k = SquareStretch(theta);
  // Beyond the disc q exceeds 10000; the clamp then gives elevation 0.
  const double q = (k * x) * (k * x) + (k * y) * (k * y);
  *alpha = theta;
  *beta = std::atan2(std::sqrt(std::max(0.0, 10000 - q)), std::sqrt(q)) * 57.29579;
}
