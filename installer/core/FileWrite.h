// Whole-or-nothing file writing relative to open folders.
#ifndef TESSERLACE_INSTALLER_CORE_FILEWRITE_H
#define TESSERLACE_INSTALLER_CORE_FILEWRITE_H

#include <sys/types.h>

#include <cstddef>
#include <string>

// Writes every byte, looping over short writes and interruptions. False with
// errno set on failure.
bool WriteAllFd(int fd, const char* data, size_t size);

// Creates a new, uniquely named hidden file beside `name` in the folder
// (O_EXCL, never through a link) and returns its descriptor, or -1 with errno.
int CreateTempFileAt(int dirFd, const std::string& name, mode_t mode, std::string* tempName);
// A fresh hidden name beside `name`, for objects made by other calls.
std::string TempNameFor(const std::string& name);

// Writes bytes to a temporary in the folder and renames it over `name`: the
// old file survives any failure, and a link named `name` is replaced, not
// followed. Returns 0 or an errno value.
int ReplaceFileAt(int dirFd, const std::string& name, const std::string& bytes, mode_t mode);
// The same for a path (its folder opened first).
int ReplaceFile(const std::string& path, const std::string& bytes, mode_t mode);

// Reads a regular file whole; false when it cannot be opened or read whole.
bool ReadWholeFile(const std::string& path, std::string* bytes);

#endif
