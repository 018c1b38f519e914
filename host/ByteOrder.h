// Byte order of values stored in files. This build runs little-endian only,
// as the files are written, so the mirror is the identity.
#ifndef TESSERLACE_HOST_BYTEORDER_H
#define TESSERLACE_HOST_BYTEORDER_H

inline long PPCMirror(long v) { return v; }

#endif
