// Small routines over the current filter record: rectangles in their 16- or
// 32-bit form, handles through the host's handle procs, the work-path index.
// They act on gFilterRecord.
#ifndef TESSERLACE_PLUGINAPI_PIUTILITIES_H
#define TESSERLACE_PLUGINAPI_PIUTILITIES_H

#include "platform/pluginapi/PluginAPI.h"

extern FilterRecord* gFilterRecord;

VRect GetFilterRect();
VRect GetInRect();
VRect GetOutRect();
VRect GetMaskRect();
void SetInRect(const VRect& r);
void SetOutRect(const VRect& r);
void SetMaskRect(const VRect& r);
VPoint GetImageSize();
VPoint GetFloatCoord();

// Width and height of a rectangle, never negative.
int32_t RectWidth(const VRect& r);
int32_t RectHeight(const VRect& r);

Handle HostNewHandle(int32_t size);
void HostDisposeHandle(Handle h);
int32_t HostGetHandleSize(Handle h);
Ptr HostLockHandle(Handle h, Boolean moveHigh);
void HostUnlockHandle(Handle h);

// Plug-in side: asks the host, through the record's advanceState proc, to
// deliver the rectangles set in the record; errPlugInHostInsufficient without one.
OSErr HostAdvanceState();

// The index of the document's work path ('wkpa'); false when the host has none.
bool PIGetWorkPathIndex(int32_t* index);

#endif
