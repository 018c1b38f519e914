// Reading a file whole (files are written through platform/mac/DurableFile).
#ifndef TESSERLACE_INSTALLER_CORE_WHOLEFILE_H
#define TESSERLACE_INSTALLER_CORE_WHOLEFILE_H

#include <string>

// Reads a regular file whole; false with errno set when it cannot be opened
// or read whole.
bool ReadWholeFile(const std::string& path, std::string* bytes);

#endif
