// Until the bundle paths land: nothing to compute.
#include "host/Paths.h"

void GetPaths() {}
