// Byte reversal for the big-endian build, which reads and writes the
// little-endian values of preset and bitmap files.
#ifndef TESSERLACE_CARBON_PPCMIRROR_H
#define TESSERLACE_CARBON_PPCMIRROR_H

namespace carbon {

unsigned int PPCMirror(unsigned int v);
unsigned short PPCMirror(unsigned short v);
float PPCMirror(float v);

}  // namespace carbon

#endif
