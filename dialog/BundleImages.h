// The dialog's pictures from the bundle, decoded once a process: every
// opening shows the same few button images. A file whose size or time has
// changed since is read again.
#ifndef TESSERLACE_DIALOG_BUNDLEIMAGES_H
#define TESSERLACE_DIALOG_BUNDLEIMAGES_H

#include <memory>

#include "platform/mac/Bundle.h"
#include "platform/ui/Image.h"

// The bundle's resource "<name>.png"; null when it is missing or unreadable.
std::shared_ptr<ui::Image> BundleImage(const PluginBundle* bundle, const char* name);

#endif
