// The host's saved-path format: 26-byte big-endian records. A fill-rule
// record first, then per subpath a length record (0 closed, 3 open, knot count
// in bytes 2-3) and its knot records (1 closed, 4 open): preceding control
// point, anchor and leaving control point, each (y, x) as signed 8.24 fixed
// fractions of the document's height and width.
#ifndef TESSERLACE_HOSTAPP_PATHRECORDS_H
#define TESSERLACE_HOSTAPP_PATHRECORDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/Document.h"

namespace hostapp {

constexpr size_t kPathRecordSize = 26;

enum PathRecordSelector : int16_t {
  kClosedSubpathLength = 0,
  kClosedSubpathKnotLinked = 1,
  kOpenSubpathLength = 3,
  kOpenSubpathKnotLinked = 4,
  kPathFillRule = 6,
};

// False with *error when a point lies beyond what 8.24 fractions can hold.
bool EncodePathRecords(const DocumentPath& path, int32_t width, int32_t height, std::vector<uint8_t>* records,
                       std::string* error);

}  // namespace hostapp

#endif
