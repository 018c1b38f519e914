// The document's layers through the host: the target layer's name, each
// layer's visibility (action suites), and a layer's channels read into an
// APixmap (channel-ports suite or the record's channel-port procs).
#ifndef TESSERLACE_HOST_LAYERREADING_H
#define TESSERLACE_HOST_LAYERREADING_H

#include <cstdint>

#include "host/APixmap.h"
#include "platform/pluginapi/PluginAPI.h"

// The target layer's name, or null when the host cannot say; the caller
// releases it with delete[].
char* TargetLayerName();
bool LayerIsVisible(ReadLayerDesc* layer);
// Channels of the target: the record's planes without document information.
int16_t NumberOfChannels(const FilterRecord* record);
// Every channel of the list into consecutive planes, over the filter
// rectangle placed in the document by the float coordinate and clipped to
// the channel. -108 (no storage) and -30900 (unreadable port) go to *gResult;
// a read error stays there. Storage the host refuses throws HostAllocError.
bool ReadLayer(ReadChannelDesc* list, APixmap* pixmap);
bool mHasLayerList(FilterRecord* record);
// As ReadLayer with the given scaling; the planes land at the scaling's
// destination rectangle (in the pixmap's bounds coordinates), which must lie
// inside the pixmap.
bool ReadScaledLayer(ReadChannelDesc* list, APixmap* pixmap, PSScaling* scaling);

// Readers of the host's in buffer (8-bit), unscaled or nearest-neighbour.
extern uint8_t _ReadTransparancyLayer;  // the scaled reader fills plane 3 and up with 255
bool readPixelsProcMy(int plane, APixmap* pixmap);
bool ReadLayerMy(APixmap* pixmap);
bool readPixelsScaledProcMy(int plane, int toChannel, APixmap* pixmap, const PSScaling* scaling);
// Colour planes into `pixmap`; plane 3, when the record has one, into
// channel 0 of `alpha` (when given).
bool ReadScaledLayerMy(APixmap* pixmap, APixmap* alpha, PSScaling* scaling);

// Entries of a channel list, bounded against a list that loops.
int32_t ChannelListLength(const ReadChannelDesc* list);

#endif
