// Path and folder-name helpers of the installer: paths are handled by their
// components, names compared ignoring ASCII case.
#ifndef TESSERLACE_INSTALLER_CORE_PATHCOMPONENTS_H
#define TESSERLACE_INSTALLER_CORE_PATHCOMPONENTS_H

#include <string>
#include <vector>

bool EqualsIgnoringCase(const std::string& a, const std::string& b);
// Position of needle in text ignoring case, or std::string::npos.
size_t FindIgnoringCase(const std::string& text, const std::string& needle);
// The non-empty components of a path ("a//b/" gives a, b).
std::vector<std::string> SplitPath(const std::string& path);
// An absolute path made of the components (just "/" for none).
std::string JoinComponents(const std::vector<std::string>& parts, size_t count);
// folder + exactly one "/" + name.
std::string JoinFolderPath(const std::string& folder, const std::string& name);
// A single folder name: not empty, not "." or "..", no "/" and no zero byte.
bool IsPlainComponent(const std::string& name);
// An absolute path without "." or ".." components.
bool IsPlainAbsolutePath(const std::string& path);

#endif
