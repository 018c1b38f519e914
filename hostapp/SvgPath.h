// SVG path data (the subset M, L, C, Z in absolute and relative form) into the
// host's path model. Coordinates are document pixels.
#ifndef TESSERLACE_HOSTAPP_SVGPATH_H
#define TESSERLACE_HOSTAPP_SVGPATH_H

#include <string>

#include "hostapp/Document.h"

namespace hostapp {

// False with *error naming the problem and its character position.
bool ParseSvgPath(const std::string& data, DocumentPath* path, std::string* error);

}  // namespace hostapp

#endif
