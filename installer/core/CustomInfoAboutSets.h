// The install record "Updatings.db" of a folder that receives installable
// sets, and a path-to-path copy. Records are fields name ":" value ";".
#ifndef TESSERLACE_INSTALLER_CORE_CUSTOMINFOABOUTSETS_H
#define TESSERLACE_INSTALLER_CORE_CUSTOMINFOABOUTSETS_H

#include <functional>
#include <string>

extern const char kUpdatingsFile[];  // "Updatings.db"

// Creates the file when it is missing or has no "lastvers:" field: 1 when it
// was missing or not valid, 0 when it was valid. *error (when given) says
// whether the new file is there: 0, or the errno of the write that failed,
// or of the read of a file that is there but could not be read whole (such
// a file is never rewritten).
int CreateDBIfNeed(const std::string& path, const std::string& version, int* error = nullptr);

// Rewrites the date field (one day before now); the rest from "lastvers:" on
// stays. False when the file could not be read whole or not written.
bool RefreshUpdatingDate(const std::string& path);

// 1 when the folder (given with its trailing separator) holds the file or the
// user agrees to use it anyway; 0 otherwise and for an empty path.
int IsUpdatingDBHere(const std::string& folder, const std::function<bool(const std::string&)>& yesNo);

// Adds the set's record or updates its count, then refreshes the date.
// False when the file could not be written.
bool AddSetsInstallInfo(const std::string& path, const std::string& idText, const std::string& name,
                        int count);

// Copies a file or folder into a destination folder with the installer's
// copy engine. Returns 0 or an errno value.
int CopyFileSimple(const std::string& source, const std::string& destFolder);

#endif
