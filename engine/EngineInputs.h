// The parameter values the engine grows from, made safe once per pass.
#ifndef TESSERLACE_ENGINE_ENGINEINPUTS_H
#define TESSERLACE_ENGINE_ENGINEINPUTS_H

#include "host/Params.h"

// A copy of the record in which every float value that is NaN or infinite
// holds its default, every other float is at most ten times the largest
// magnitude of its allowed range, and the grower counts (MaxIterations,
// MaxTriangles, MaxTriangles1) lie in their allowed ranges. The stored record is left as it
// is, so the dialog and the persistence paths still see what the user set.
TFilterParams SanitizedEngineParams(const TFilterParams& stored);

#endif
