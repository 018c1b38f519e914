// The dialog's pictures of the document's layers: the visible layers under
// the target composited, and the target layer itself, read once a dialog.
#ifndef TESSERLACE_HOST_UNDERLAYERS_H
#define TESSERLACE_HOST_UNDERLAYERS_H

#include "host/APixmap.h"
#include "platform/pluginapi/PluginAPI.h"

extern APixmap* _Background;     // visible layers under the target, filter-rectangle size
extern APixmap* _PreviewPixmap;  // the target layer

bool InitializeUnderlied();
bool InitializeUnderSource(ReadChannelDesc* list);
// Frees every dialog picture (these, the background crop and the whole-area
// copy) and clears _WholeAllCreated.
void FreeStagingPictures();

#endif
