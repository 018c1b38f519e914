// Staging of the host's source tile into the working RGBA buffer. The
// dialog's pictures it samples, the tile's crops of them, the navigator's
// whole-area copy and the rectangle helpers have headers of their own,
// included here for the staging's callers.
#ifndef TESSERLACE_HOST_STAGING_H
#define TESSERLACE_HOST_STAGING_H

#include <cstddef>
#include <cstdint>

#include "host/APixmap.h"
#include "host/CmykRows.h"
#include "host/HostPixels.h"  // Convert16to8
#include "host/PreviewCrop.h"
#include "host/RectHelpers.h"
#include "host/UnderLayers.h"
#include "host/WholeArea.h"
#include "platform/pluginapi/PluginAPI.h"

// Largest working picture staged at once (bytes); a larger request fails
// with -108 before anything is allocated.
constexpr uint64_t kMaxStagingBytes = uint64_t{1} << 32;

// Plug-in side, after the host's advance state has delivered the rectangles:
// stages the current pass into _byte1 (and allocates _byte). noErr, or -108
// when the buffers cannot be had, or -50 when the host's buffers do not hold
// the tile; a failure also goes to *gResult and leaves both buffers null.
OSErr AdvancedState();

// Rows first <= r < end of the final run's RGB staging made again from the
// host's source, as AdvancedState made them (for rows given back early).
void StageRgbRowsAgain(ptrdiff_t first, ptrdiff_t end);

#endif
