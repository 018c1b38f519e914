// The navigator's copy of the whole filter area as 8-bit RGBA, asked of the
// host once a dialog at a reduced rate.
#ifndef TESSERLACE_HOST_WHOLEAREA_H
#define TESSERLACE_HOST_WHOLEAREA_H

#include <cstdint>

extern uint8_t* _WholeAllByte;  // 8-bit RGBA of the whole filter rectangle
extern uint8_t _WholeAllCreated;
extern int32_t _WholeAllWidth, _WholeAllHeight, _WholeAllRowbytes, _WholeAllPlanes;

bool GetWholeAllPicture();

#endif
