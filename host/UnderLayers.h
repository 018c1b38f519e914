// The dialog's pictures of the document's layers: the visible layers under
// the target composited, and the target layer itself, read once a dialog.
#ifndef TESSERLACE_HOST_UNDERLAYERS_H
#define TESSERLACE_HOST_UNDERLAYERS_H

#include <cstddef>
#include <cstdint>

#include "host/APixmap.h"
#include "platform/pluginapi/PluginAPI.h"

extern APixmap* _Background;     // visible layers under the target, filter-rectangle size
extern APixmap* _PreviewPixmap;  // the target layer

bool InitializeUnderlied();
bool InitializeUnderSource(ReadChannelDesc* list);
// The background of an RGB document stays without storage while it is
// black (nothing composited into it): a picture without storage reads as
// zeros, as its storage would start. PreparePictureRows (on the calling
// thread, before any helper reads): true when p is an 8-bit picture whose
// rows PictureRow then gives, from its storage or a shared row of zeros.
bool PreparePictureRows(const APixmap* p);
const uint8_t* PictureRow(const APixmap& p, int k, ptrdiff_t row);
// Frees every dialog picture (these, the background crop and the whole-area
// copy) and clears _WholeAllCreated.
void FreeStagingPictures();

#endif
