// The Carbon layer's byte-order routines are the core's own: one header
// serves both builds (swapping on big-endian, the identity on x86_64).
#ifndef TESSERLACE_CARBON_PPCMIRROR_H
#define TESSERLACE_CARBON_PPCMIRROR_H

#include "host/ByteOrder.h"

#endif
