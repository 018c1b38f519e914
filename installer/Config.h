// "config.txt": the texts, the folder to install and the space it needs,
// read once at start-up into fixed buffers.
#ifndef TESSERLACE_INSTALLER_CONFIG_H
#define TESSERLACE_INSTALLER_CONFIG_H

#include <cstddef>
#include <cstdint>

extern char _Version[64];
extern int64_t _NeededSpace;  // bytes; 0 or less: no requirement
extern char _Copyright[256];
extern char _Intro[1024];
extern char _CopyIntro[1024];
extern char _StoreFolder[64];
extern char _Congratulation[512];

constexpr int64_t kDefaultNeededSpace = 7000000;

// Reads ScriptsPath + "config.txt"; a missing file is told once and the
// defaults stay.
void ParseConfig();
// Back to the defaults (start-up state; tests).
void ResetConfig();

// Splits a setting line in place: both null when it holds none.
void GetArgVal(char* line, char** key, char** value);
void SeekOnEndStr(char** str);
void AddSlashIfNeed(char* str, size_t capacity);
char toHex(unsigned char v);
// Leading blanks, a sign, digits; saturates at the 64-bit limits; 0 without digits.
int64_t ParseNeededSize(const char* text);

#endif
