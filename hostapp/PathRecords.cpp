/*
 * Turns a document path into one flat byte buffer of fixed-size records, converting pixel
 * coordinates to fractions of the document's sides. The buffer is built locally and handed over
 * only once every point has converted, so a failed call leaves the caller's records as they were.
 * A path without subpaths still yields the fill-rule record.
 */
#include "hostapp/PathRecords.h"

#include <cmath>

namespace hostapp {

namespace {

void PutBE16(uint8_t* p, int32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void PutBE32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u >> 24);
  p[1] = static_cast<uint8_t>(u >> 16);
  p[2] = static_cast<uint8_t>(u >> 8);
  p[3] = static_cast<uint8_t>(u);
}

// A pixel coordinate as a fraction of the side, 8.24 fixed; the range is -128..128.
bool ToFraction(double pixels, int32_t side, int32_t* out) {
  // At width 200, x = 50 gives 0.25 * 16777216 = 4194304, stored as 00 40 00 00.
  const double f = std::round(pixels / side * 16777216.0);
  // The negated range test also catches NaN, which fails both comparisons; the cast below would be
  // undefined for it.
  if (!(f >= -2147483648.0 && f <= 2147483647.0)) return false;
  *out = static_cast<int32_t>(f);
  return true;
}

}  // namespace

bool EncodePathRecords(const DocumentPath& path, int32_t width, int32_t height, std::vector<uint8_t>* records,
                       std::string* error) {
  if (width <= 0 || height <= 0) {
    *error = "a path needs a document";
    return false;
  }
  std::vector<uint8_t> out(kPathRecordSize, 0);
  PutBE16(out.data(), kPathFillRule);
  for (const SubPath& sub : path.subpaths) {
    if (sub.knots.empty() || sub.knots.size() > 0x7FFF) {
      *error = "a subpath needs 1 to 32767 points";
      return false;
    }
    size_t at = out.size();
    // The extra record is the subpath's length record, which precedes its knots.
    out.resize(at + kPathRecordSize * (sub.knots.size() + 1), 0);
    PutBE16(&out[at], sub.closed ? kClosedSubpathLength : kOpenSubpathLength);
    PutBE16(&out[at + 2], static_cast<int32_t>(sub.knots.size()));
    for (const PathKnot& k : sub.knots) {
      at += kPathRecordSize;
      PutBE16(&out[at], sub.closed ? kClosedSubpathKnotLinked : kOpenSubpathKnotLinked);
      // Vertical comes first in each pair, so even indexes divide by height.
      const double coords[6] = {k.inY, k.inX, k.y, k.x, k.outY, k.outX};
      for (int i = 0; i < 6; ++i) {
        int32_t v = 0;
        if (!ToFraction(coords[i], i % 2 == 0 ? height : width, &v)) {
          *error = "a path point lies too far outside the document";
          return false;
        }
        PutBE32(&out[at + 2 + 4 * static_cast<size_t>(i)], v);
      }
    }
  }
  *records = std::move(out);
  return true;
}

}  // namespace hostapp
