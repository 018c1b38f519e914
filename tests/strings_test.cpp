/*
 * Checks the text helpers down to single bytes: splitting a stream into lines, reading a leading
 * integer, moving a cursor and percent-encoding. The ReadStr tests call it repeatedly on one open
 * ByteFile, so each expectation depends on where the previous call stopped. The integer and cursor
 * tests pass writable strings, since those routines take mutable text.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "host/Strings.h"

namespace {

// A temporary file holding exactly these bytes.
struct ByteFile {
  explicit ByteFile(const std::string& bytes) : f(std::tmpfile()) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Besides moving to the start, this is what allows reading after writing on the same stream.
    std::rewind(f);
  }
  ~ByteFile() { std::fclose(f); }
  FILE* f;
};

// Takes a length so that a comparison can include the closing zero, where EXPECT_STREQ would stop.
std::string Line(const char* buf, size_t n) { return std::string(buf, n); }

TEST(ReadStr, SplitsAfterEveryControlByteAndKeepsTheTerminator) {
  // The tab turns into a space, and the carriage return ends the first line while staying in it.
  // The newline after it is then a line of its own.
  ByteFile file(std::string("ab\tc\r\nxy", 8));
  char line[64];
  ASSERT_EQ(ReadStr(file.f, line, sizeof line), 1);
  EXPECT_EQ(Line(line, 6), std::string("ab c\r\0", 6));
  ASSERT_EQ(ReadStr(file.f, line, sizeof line), 1);
  EXPECT_EQ(Line(line, 2), std::string("\n\0", 2));
  EXPECT_EQ(ReadStr(file.f, line, sizeof line), 0);  // "xy" has no terminator
}

TEST(ReadStr, ZeroTerminatorDropsTrailingSpaces) {
  ByteFile file(std::string("ab  \0", 5));
  char line[16];
  ASSERT_EQ(ReadStr(file.f, line, sizeof line), 1);
  EXPECT_STREQ(line, "ab");
}

TEST(ReadStr, OverlongLineIsCutAndItsRestConsumed) {
  ByteFile file(std::string(100, 'x') + "\nnext\n");
  char line[8];
  std::memset(line, 'Z', sizeof line);
  ASSERT_EQ(ReadStr(file.f, line, sizeof line), 1);
  // Eight bytes hold six of the 100 x's, the newline and the zero; the other 94 are skipped, so
  // the next read starts at "next".
  EXPECT_EQ(Line(line, 8), std::string("xxxxxx\n\0", 8));
  ASSERT_EQ(ReadStr(file.f, line, sizeof line), 1);
  EXPECT_STREQ(line, "next\n");
}

TEST(ReadStr, RefusesUselessBuffers) {
  ByteFile file("a\n");
  char line[1];
  EXPECT_EQ(ReadStr(file.f, line, sizeof line), 0);
  EXPECT_EQ(ReadStr(nullptr, line, sizeof line), 0);
}

TEST(StrGetInt, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"  -12,5", -12}, {"letters", 0}, {"42 rest", 42}, {"", 0}, {"7e3", 7}};
  for (const Case& c : cases) {
    std::string copy = c.text;
    // Starting from -999 shows that text without a number still writes 0.
    int v = -999;
    StrGetInt(copy.data(), &v);
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(StrGetInt, OverflowSaturatesInsteadOfWrapping) {
  // Both numbers are too long even for a 64-bit intermediate value.
  std::string big = std::string(200, '1');
  std::string small = "-" + std::string(30, '9');
  int v = 0;
  StrGetInt(big.data(), &v);
  EXPECT_EQ(v, INT_MAX);
  StrGetInt(small.data(), &v);
  EXPECT_EQ(v, INT_MIN);
}

TEST(Cursors, SeekRoutines) {
  std::string a = "word 12";
  char* c = a.data();
  SeekOnNextDigit(c);
  EXPECT_STREQ(c, "12");

  std::string b = "word";
  c = b.data();
  SeekOnNextDigit(c);
  EXPECT_EQ(*c, 0);

  std::string e;
  c = e.data();
  SeekOnNextDigit(c);
  EXPECT_EQ(*c, 0);

  std::string s = "   x ";
  c = s.data();
  SeekOnStartStr(c);
  EXPECT_STREQ(c, "x ");
  // Trims in place from the start of s, so the leading spaces that c skipped remain.
  RemoveSpacesInEnd(s.data());
  EXPECT_STREQ(s.c_str(), "   x");
}

TEST(URLEncode, QueryAndPathForms) {
  struct Case {
    const char* in;
    const char* query;
    const char* path;
  } cases[] = {
      {"m1.5", "m1%2E5", "m1.5"},
      {"a b&c", "a+b%26c", "a%20b&c"},
      {"/Users/a b/Help/", "%2FUsers%2Fa+b%2FHelp%2F", "/Users/a%20b/Help/"},
      {"", "", ""},
      {"\xC3\xA9\t", "%C3%A9+", "\xC3\xA9\t"},  // bytes above 127 are not letters
  };
  for (const Case& c : cases) {
    // The caller owns both results and must free them with delete[].
    std::unique_ptr<char[]> q(URLEncode1(c.in)), p(URLEncode2(c.in));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q.get(), c.query) << c.in;
    EXPECT_STREQ(p.get(), c.path) << c.in;
  }
}

}  // namespace
