// The BMP files of the plug-in: the grey pattern image it reads and the 24-bit
// writer kept for debugging pictures.
#ifndef TESSERLACE_HOST_BMP_H
#define TESSERLACE_HOST_BMP_H

#include <cstdint>
#include <cstdio>

// Largest width or height either direction accepts.
constexpr int kBmpMaxSide = 1 << 15;

// Reads an uncompressed 24-bit or 8-bit palette BMP of exactly width x height
// into grey (width x height bytes, top row first): each pixel's grey is the
// largest of its blue, green and red. On any failure (short read, wrong
// magic, size, bit count, compression or data offset) grey is left untouched
// and the result is false.
bool ReadBMPGrey(FILE* file, uint8_t* grey, int width, int height);
bool LoadMask(const char* path, uint8_t* grey, int width, int height);

// Writes rgb (width x height pixels, three bytes each in red, green, blue
// order, top row first) as a 24-bit BMP. 1 when the whole file was written,
// 0 otherwise (the file may then be partial). The fourth argument is not read.
int SaveBMP(const uint8_t* rgb, int width, int height, int16_t unused, const char* path);

// The file's size in bytes with its position restored; -1 when unknown.
long filesize(FILE* file);

#endif
