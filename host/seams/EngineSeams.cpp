// Until work-path import and the emitter shapes land: the document has no
// usable work path, so the automatic source resolves to the selection border.
#include "engine/Emitters.h"
#include "engine/WorkPath.h"
#include "host/Globals.h"

PathSegment* _headSegment = nullptr;

void IsPathExist() {}

void SetAutoEmitter() {
  if (!gParams) return;
  if (gParams->EmitterType == 3) gParams->EmitterType = _headSegment ? 0 : 1;
  if (gParams->EmitterType == 0 && !_headSegment) gParams->EmitterType = 1;
}
