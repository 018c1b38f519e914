// Byte-string routines for line-oriented text files and URLs; the installer
// links the same module.
#ifndef TESSERLACE_HOST_STRINGS_H
#define TESSERLACE_HOST_STRINGS_H

#include <cstddef>
#include <cstdio>

// Reads one line into `line` (capacity bytes, terminator and a zero byte
// included). A line ends after the first byte of value 13 or less; tabs are
// stored as spaces. An over-long line is cut and the rest of it consumed.
// Returns 1 when a line was read, 0 at the end of the file.
int ReadStr(FILE* file, char* line, size_t capacity);

// Skips spaces and reads an integer the way atoi reads the number's
// characters; out-of-range values saturate. Returns false (value 0) when no
// digit was found.
bool StrGetInt(const char* text, int* value);
void SeekOnStartStr(char*& cursor);
void SeekOnNextDigit(char*& cursor);
void RemoveSpacesInEnd(char* text);

// Query-value encoding; the caller releases the result with delete[].
// The installer's build returns null for a missing or empty text.
char* URLEncode1(const char* text);
// Every space becomes "%20"; the caller releases the result with delete[].
char* URLEncode2(const char* text);

#endif
