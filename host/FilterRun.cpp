#include "host/FilterRun.h"

#include "host/Globals.h"
#include "host/Paths.h"
#include "platform/pluginapi/PIUtilities.h"

void StartWithAdvanceState() {
  FilterRecord* fr = gFilterRecord;
  if (!fr) return;
  fr->inLoPlane = fr->outLoPlane = 0;
  fr->inHiPlane = fr->outHiPlane = static_cast<int16_t>(fr->planes - 1);
  GetPaths();

  // The whole filter rectangle in one piece: the pattern is not tileable.
  const VRect whole = GetFilterRect();
  SetInRect(whole);
  SetOutRect(whole);
  SetMaskRect(whole);
  fr->inputRate = 0x10000;
  fr->maskRate = 0x10000;

  *gResult = HostAdvanceState();
  if (*gResult == noErr) DoFilter();

  const VRect empty{0, 0, 0, 0};
  SetInRect(empty);
  SetOutRect(empty);
  SetMaskRect(empty);
}
