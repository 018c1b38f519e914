// The range editor's rules for an applied field, shared by both editors:
// each takes the entered number and gives the value to keep, true when it
// had to correct the entry.
#ifndef TESSERLACE_DIALOG_RANGERULES_H
#define TESSERLACE_DIALOG_RANGERULES_H

// Upper bound: above the lower bound and inside the allowed range.
bool CorrectUpperBound(float entered, float curMin, float allowedMin, float allowedMax, float* curMax);
// Lower bound: below the upper bound and inside the allowed range.
bool CorrectLowerBound(float entered, float curMax, float allowedMin, float allowedMax, float* curMin);
// Value: inside the current range.
bool CorrectValue(float entered, float curMin, float curMax, float* value);

#endif
