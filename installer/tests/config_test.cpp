/*
 * Checks how the installer reads its settings and the small text helpers beside that. The
 * fixture's tests write a config.txt into a temporary folder, run ParseConfig and compare the
 * global settings it fills, while an AlertRecorder holds the messages. Those globals outlive a
 * test, so they are reset before and after. The later tests call the helpers directly, from tables
 * of cases.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/tests/TestSupport.h"
#include "installer/Config.h"
#include "installer/Engine.h"
#include "installer/Globals.h"
#include "installer/tests/AlertRecorder.h"

using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfig();
    // ParseConfig takes no path, so the folder reaches it through ScriptsPath, closing slash
    // included.
    snprintf(ScriptsPath, sizeof ScriptsPath, "%s/", dir.path().c_str());
  }
  void TearDown() override {
    ResetConfig();
    ScriptsPath[0] = '\0';
  }
  void Parse(const std::string& text) {
    WriteAll(dir / "config.txt", text);
    ParseConfig();
  }
  TempDir dir;
};

TEST_F(ConfigTest, KeysValuesAndComments) {
  AlertRecorder alerts;
  Parse("; a comment line\n"
        "   ; Version = 9;\n"
        "  Version  =   2.5 beta  ;  trailing words\n"
        "Intro = a=b;\n"
        "x\n"
        "no equals sign here\n"
        "Unknown = 1;\n"
        "Subfolder=Tesserlace;\n"
        "Copyright = first;\n"
        "Copyright = second;\r\n"
        "Congratulation = Done\r\n"
        "NeededSize = 123abc;\n");
  EXPECT_STREQ(_Version, "2.5 beta");
  EXPECT_STREQ(_Intro, "a=b");  // only the first "=" splits
  EXPECT_STREQ(_StoreFolder, "Tesserlace");
  EXPECT_STREQ(_Copyright, "second");
  EXPECT_STREQ(_Congratulation, "Done");  // no line-end byte kept without ";"
  EXPECT_EQ(_NeededSpace, 123);
  EXPECT_STREQ(_CopyIntro, "");
  EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(ConfigTest, ValuesLongerThanTheirBufferAreCutAndTold) {
  AlertRecorder alerts;
  Parse("Version = " + std::string(100, 'v') + ";\nSubfolder = " + std::string(70, 's') + ";\n");
  // 100 characters become 63, which with the end zero fill 64 bytes; the 70 of Subfolder are cut
  // likewise.
  EXPECT_EQ(std::string(_Version), std::string(63, 'v'));
  EXPECT_EQ(std::string(_StoreFolder), std::string(63, 's'));
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_NE(alerts.shown[0].find("Version, Subfolder"), std::string::npos) << alerts.shown[0];
}

TEST_F(ConfigTest, AnOverlongLineIsCutAtTheLineBufferAndTheNextLineStillRead) {
  AlertRecorder alerts;
  Parse("Intro = " + std::string(3000, 'i') + ";\nVersion = 7;\n");
  EXPECT_EQ(strlen(_Intro), 1014u);  // the 1024-byte line less its end byte, the zero and "Intro = "
  EXPECT_STREQ(_Version, "7");
}

TEST_F(ConfigTest, MissingFileKeepsTheDefaultsAndSaysSo) {
  AlertRecorder alerts;
  // Called without Parse, so the folder holds no config.txt.
  ParseConfig();
  EXPECT_EQ(_NeededSpace, kDefaultNeededSpace);
  EXPECT_STREQ(_StoreFolder, "");
  EXPECT_EQ(alerts.shown, std::vector<std::string>{"note: Cannot read config file"});
}

TEST(ConfigNumbers, NeededSizeIsSixtyFourBit) {
  const struct {
    const char* text;
    int64_t want;
  } cases[] = {
      {"7000000", 7000000},       {"  42", 42},      {"-5", -5},        {"+8", 8},
      {"12MB", 12},               {"abc", 0},        {"", 0},           {"5368709120", 5368709120LL},
      {"99999999999999999999", INT64_MAX},           {"-99999999999999999999", INT64_MIN},
  };
  // Reading stops at the first character that is no digit: "12MB" is 12, with no unit applied.
  // 5368709120 is 5 * 2^30, more than 32 bits hold, and a number out of range ends at the limit.
  for (const auto& c : cases) EXPECT_EQ(ParseNeededSize(c.text), c.want) << c.text;
}

TEST(ConfigStrings, GetArgValSlashesAndHex) {
  const struct {
    const char* line;
    const char* key;
    const char* value;
  } cases[] = {
      {"Key = Value ;", "Key", "Value"}, {"K=V", "K", "V"},     {"A = b c ; d", "A", "b c"},
      {"; K = V;", nullptr, nullptr},    {"x", nullptr, nullptr}, {"nokey", nullptr, nullptr},
      {"K =  ;", "K", ""},
  };
  for (const auto& c : cases) {
    char buf[64];
    snprintf(buf, sizeof buf, "%s", c.line);
    // Both start uninitialised, so GetArgVal must write them even for a line without a pair.
    char *k, *v;
    GetArgVal(buf, &k, &v);
    if (!c.key) {
      EXPECT_EQ(k, nullptr) << c.line;
      EXPECT_EQ(v, nullptr) << c.line;
      continue;
    }
    ASSERT_NE(k, nullptr) << c.line;
    EXPECT_STREQ(k, c.key);
    EXPECT_STREQ(v, c.value);
  }
  char a[8] = "abc", b[8] = "ab/", c[8] = "";
  AddSlashIfNeed(a, sizeof a);
  AddSlashIfNeed(b, sizeof b);
  // An empty path stays empty, since a lone slash would name the root folder.
  AddSlashIfNeed(c, sizeof c);
  EXPECT_STREQ(a, "abc/");
  EXPECT_STREQ(b, "ab/");
  EXPECT_STREQ(c, "");
  EXPECT_EQ(toHex(0), '0');
  EXPECT_EQ(toHex(9), '9');
  EXPECT_EQ(toHex(10), 'A');
  EXPECT_EQ(toHex(15), 'F');
}

// A size equal to a unit still shows in the smaller one: 1048576 is 1024.00 KB. UINT64_MAX / 2^30
// rounds up to 2^34, which is 17179869184.
TEST(SizeText, ByMagnitude) {
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, " 0 "},
      {1024, " 1024 "},
      {1025, " 1.00  KB"},
      {1048576, " 1024.00  KB"},
      {3 * 1048576ULL, " 3.00  MB"},
      {5 * 1073741824ULL, " 5.00  GB "},
      {UINT64_MAX, " 17179869184.00  GB "},
  };
  for (const auto& c : cases) {
    char out[64];
    SizeToStr(c.bytes, out);
    EXPECT_STREQ(out, c.text) << c.bytes;
  }
}

}  // namespace
