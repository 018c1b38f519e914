// One pass of the filter over the host's buffers, and the final (or silent)
// run over the whole filter rectangle.
#ifndef TESSERLACE_HOST_FILTERRUN_H
#define TESSERLACE_HOST_FILTERRUN_H

void StartWithAdvanceState();
void DoFilter();

#endif
