// Preset files: the 46 keyed values as a small text file, one value a line.
// The byte layout is fixed: files written by every earlier build must load.
#ifndef TESSERLACE_HOST_PRESETFILE_H
#define TESSERLACE_HOST_PRESETFILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/Params.h"
#include "host/PresetLists.h"

constexpr size_t kPresetNameSize = 264;       // the name buffer handed to GetSaveName
constexpr size_t kPresetHeaderLineSize = 264;
constexpr size_t kPresetLineSize = 1032;

extern const char kPresetHeader[];  // "Tesserlace Preset;"
extern const char kPresetsBusyText[];

// The lock file an installer keeps beside the installed folder that holds
// the presets (the bundle's folder); a save or delete holds it shared
// (platform/mac/InstallLock.h). Empty without a presets folder.
std::string PresetsLockPath();

// Asks for a name and writes the current values into the user tree's current
// folder; a new name refreshes the kind's list. Unsafe names are refused.
void SavePreset(PresetListKind kind);
// Reads the preset `name` (".tslset" in any case is cut from the caller's
// text) of the kind's current folder into gParams; false when it is missing
// or not a preset.
bool LoadPreset(char* name, PresetListKind kind);

// The whole file: header, version, the value lines of `p`, the end line.
// False when a write failed.
bool WritePresetFile(FILE* file, const TFilterParams& p);
// Checks the header line, then applies the value lines; false for a file
// that is not a preset (nothing changed then).
bool ReadPresetStream(FILE* file, TFilterParams& p);
// Applies the value lines of an open file (after its first line).
void ReadFileParams(FILE* file);
void ReadFileParams(FILE* file, TFilterParams& p);

// 1 or 2 for a version line of a known version, else 0.
int CheckVersion(const char* line);
// The key at the cursor (first character least significant), advancing the
// cursor by 4; 0 for text shorter than 4 characters or beginning with ";".
uint32_t GetStrKey(char*& cursor);

// Locale-independent number readers: spaces skipped (not by StrGetBool), at
// most 64 characters of "0123456789,-.Ee" taken. False (value 0) when no
// number was there; a flag saturates to 0..255.
bool StrGetFloat(const char* text, double* value);
bool StrGetBool(const char* text, unsigned char* value);
// Skips spaces and copies up to a tab, line feed or ";" (at most capacity - 1
// bytes); returns the length copied.
size_t StrGetStr(const char* text, char* out, size_t capacity);

// Value lines: the key's text reversed, the value, four tabs and ";" + label.
bool FilePutInt(FILE* file, uint32_t key, int value, const char* label);
bool FilePutBool(FILE* file, uint32_t key, unsigned char value, const char* label);
bool FilePutFloat(FILE* file, uint32_t key, double value, const char* label);
bool FilePutFloat(FILE* file, uint32_t key, double value, const char* label, int unused);
bool FilePutStr(FILE* file, uint32_t key, const char* text, const char* label);
bool FilePutComment(FILE* file, const char* text);

// The category of an optional 'Ctgr' line on line 4 of a preset.
bool ReadCategory(const char* path, char* category, size_t capacity);

// Kept for the preset lists; they do nothing.
int LoadPresetThumb();
void FillingPresetsList();
void DeleteFileFromList();
void LoadIni();
void SaveIni();
// Removes entry `index` of a list of 64-byte entries and closes the gap.
void DeleteIndexFromList(char** list, int* count, int index);
// True for the picture extensions bmp, png, jpg, gif, tga, tif, tiff (any
// case), given alone or as a file name.
bool ImgExtention(const char* text);

// Provided by the dialog layer through host/DialogGlue.h.
// 0 cancelled, 1 a new name, 2 replace the existing preset; the name (without
// extension) in `name`, kPresetNameSize bytes.
int32_t GetSaveName(char* name, PresetListKind kind);
void UpdateTableView(PresetListKind kind);
void ResetupEngine();

#endif
