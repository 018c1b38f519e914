/*
 * Reads lines and integers from text and escapes text for URLs, working on plain bytes. StrGetInt
 * does not move its caller's pointer, so a line of space-separated numbers is walked by pairing it
 * with SeekOnNextDigit. Character classes are spelled out as ASCII ranges, which keeps the
 * encoding independent of the locale.
 */
#include "host/Strings.h"

#include <climits>
#include <cstdlib>
#include <cstring>

int ReadStr(FILE* file, char* line, size_t capacity) {
  if (!file || !line || capacity < 2) return 0;
  // With a capacity of 10, at most 8 text bytes are kept, then the terminator at index 8 and the
  // zero at 9.
  const size_t keep = capacity - 2;  // room for the terminator and a zero byte
  size_t n = 0;
  for (;;) {
    int c = std::fgetc(file);
    if (c == EOF) {
      line[n] = 0;
      return 0;  // no terminator: not a line
    }
    unsigned char b = c == '\t' ? ' ' : static_cast<unsigned char>(c);
    // CR and LF each end a line, so a CR LF pair yields the line and then one holding only the LF.
    if (c != '\t' && b <= 13) {
      line[n++] = static_cast<char>(b);
      line[n] = 0;
      if (b == 0)  // a zero terminator: trailing spaces before it become zero bytes
        for (size_t i = n - 1; i > 0 && line[i - 1] == ' '; --i) line[i - 1] = 0;
      return 1;
    }
    if (n < keep) line[n++] = static_cast<char>(b);  // past the capacity the rest is consumed
  }
}

// "12,5" gives 12 and "1e3" gives 1, as reading stops at the first non-digit. A leading plus is
// not accepted, so "+5" returns false.
bool StrGetInt(const char* text, int* value) {
  char copy[65];
  size_t n = 0;
  const char* p = text;
  while (*p == ' ') ++p;
  while (n < 64 && *p && std::strchr("0123456789,-.Ee", *p)) copy[n++] = *p++;
  copy[n] = 0;
  // atoi's reading of the copy (a sign, then digits), saturating instead of
  // overflowing.
  const char* c = copy;
  bool negative = *c == '-';
  if (negative) ++c;
  long long magnitude = 0;
  bool digits = false;
  for (; *c >= '0' && *c <= '9'; ++c) {
    digits = true;
    // Once past the int range further digits are skipped; the result saturates anyway and the
    // product cannot overflow.
    if (magnitude <= 2147483648LL) magnitude = magnitude * 10 + (*c - '0');
  }
  if (negative) magnitude = -magnitude;
  if (magnitude > 2147483647LL) magnitude = 2147483647LL;
  if (magnitude < -2147483648LL) magnitude = -2147483648LL;
  *value = static_cast<int>(magnitude);
  return digits;
}

void SeekOnStartStr(char*& cursor) {
  while (*cursor == ' ') ++cursor;
}

// Skips the rest of the current word and one space, without looking for a digit; after a double
// space the cursor rests on the second.
void SeekOnNextDigit(char*& cursor) {
  while (*cursor && *cursor != ' ') ++cursor;
  if (*cursor == ' ') ++cursor;
}

void RemoveSpacesInEnd(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
}

static bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char* URLEncode1(const char* text) {
#ifdef TESSERLACE_INSTALLER
  if (!text || !*text) return nullptr;
#else
  if (!text) text = "";
#endif
  size_t len = std::strlen(text), extra = 0;
  for (size_t i = 0; i < len; ++i)
    if (!IsAsciiAlnum(static_cast<unsigned char>(text[i]))) ++extra;
  // Room for three bytes per escaped character; whitespace takes only one, so "a b&" gets 9 bytes
  // and uses 7 for "a+b%26".
  char* out = new char[len + 2 * extra + 1];
  static const char kHex[] = "0123456789ABCDEF";
  char* o = out;
  for (size_t i = 0; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsAsciiAlnum(c)) {
      *o++ = static_cast<char>(c);
    } else if (IsAsciiSpace(c)) {
      *o++ = '+';
    } else {
      *o++ = '%';
      *o++ = kHex[c >> 4];
      *o++ = kHex[c & 15];
    }
  }
  *o = 0;
  return out;
}

// Only spaces change, so escapes and separators already in the text pass through untouched.
char* URLEncode2(const char* text) {
  if (!text) text = "";
  size_t len = std::strlen(text), spaces = 0;
  for (size_t i = 0; i < len; ++i)
    if (text[i] == ' ') ++spaces;
  char* out = new char[len + 2 * spaces + 1];
  char* o = out;
  for (size_t i = 0; i < len; ++i) {
    if (text[i] == ' ') {
      std::memcpy(o, "%20", 3);
      o += 3;
    } else {
      *o++ = text[i];
    }
  }
  *o = 0;
  return out;
}
