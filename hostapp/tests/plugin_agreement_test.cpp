// Where the host and the plug-in read the same things. Preset files go
// through both readers (the plug-in's, as the dialog loads a preset, and the
// host's, as --preset plays one) and must leave the same values in the
// record; the manifest describes every setting as the record's table does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "host/Globals.h"
#include "host/Params.h"
#include "host/PresetFile.h"
#include "host/tests/TestSupport.h"
#include "hostapp/FilterSettings.h"
#include "hostapp/Program.h"
#include "platform/mac/Bundle.h"

namespace {

using namespace hostapp;

// A parse failure is recorded but doesn't stop the test, so callers get whatever the parser had
// filled in; the error text goes into the failure message.
std::map<std::string, std::string> Manifest() {
  std::map<std::string, std::string> info;
  std::string error;
  EXPECT_TRUE(ParseBundleInfo(testsupport::ReadAll(TESSERLACE_BUNDLE "/Contents/Info"), &info, &error)) << error;
  return info;
}

// The specs the host's reader needs to interpret a preset. Indexing the map turns a missing
// "parameters" entry into an empty string, which then goes to the parser like any other text.
std::vector<ParameterSpec> ManifestSpecs() {
  std::map<std::string, std::string> info = Manifest();
  std::string error;
  std::vector<ParameterSpec> specs;
  EXPECT_TRUE(ParseParameterList(info["parameters"], &specs, &error)) << error;
  return specs;
}

// Ten significant digits without trailing zeros, so 300 gives "300" and 0.5 gives "0.5". This must
// stay in step with the %.10g that formats the default in the manifest test.
std::string FormatNumber(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// The defaults, then the file as the plug-in's preset loading reads it.
TFilterParams ThroughPlugin(const std::string& path) {
  TFilterParams p;
  // Zeroed first so that bytes no key covers are equal in every record built this way.
  std::memset(&p, 0, sizeof p);
  for (const ParamKey& k : kParamKeys) SetParamValue(p, k, k.defaultValue);
  // Binary mode keeps carriage returns and zero bytes as the cases wrote them. A file that can't
  // be opened leaves the defaults.
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    ReadPresetStream(f, p);
    std::fclose(f);
  }
  return p;
}

// The defaults, then the descriptor the host plays from the file, taken in
// as the plug-in takes in every played value.
TFilterParams ThroughHost(const std::string& path, const std::vector<ParameterSpec>& specs) {
  TFilterParams p;
  std::memset(&p, 0, sizeof p);
  for (const ParamKey& k : kParamKeys) SetParamValue(p, k, k.defaultValue);
  ActionDescriptor d;
  std::string error;
  // A file the host refuses leaves the defaults, which is what the cases with a null key expect of
  // both readers.
  if (!ReadPresetFile(path, "Tesserlace", specs, &d, &error)) return p;
  // The table drives the loop, not the descriptor: a key the descriptor lacks keeps its default.
  // The value's type decides which member is read, since a float and an integer are held apart.
  for (const ParamKey& k : kParamKeys)
    if (const DescriptorValue* v = d.Find(k.key)) StoreExternalValue(p, k, v->type == kTypeFloat ? v->number : v->integer);
  return p;
}

// Each case is written to disk and read by both readers. The two records are compared with each
// other and with the expected value, so an error shared by both readers shows as well.
TEST(PresetReaders, BothReadersGiveTheSameValues) {
  const std::vector<ParameterSpec> specs = ManifestSpecs();
  ASSERT_EQ(specs.size(), static_cast<size_t>(kParamKeyCount));
  const std::string head = "Tesserlace Preset;\nVersion 1;\n";
  // Preset files spell each key backwards: "htdW" sets Wdth. A null key means that every setting
  // must keep its default, and the value beside it is ignored. The zero-byte case passes its
  // length, 10, because a string built from the bare literal would end at the zero.
  struct Case {
    const char* what;
    std::string file;
    const char* key;  // a key whose value the case sets, or null
    double value;
  } cases[] = {
      {"plain", head + "htdW 33.50 \t\t\t\t;Width \n", "Wdth", 33.5},
      {"tab after the key", head + "htdW\t44.25\n", "Wdth", 44.25},
      {"last line without a line feed", head + "htdW 12.5", nullptr, 0},
      {"underflow", head + "htdW 1e-400\n", "Wdth", 0},
      {"integer beyond int32", head + "lCkB 4294967295\n", "BkCl", 2147483647},
      {"comma as decimal point", head + "htdW 1,5\n", "Wdth", 1},
      {"flag beyond a byte", head + "MdnR 300\n", "RndM", 255},
      {"grower count below its range", head + "tIxM -7\n", "MxIt", 2},
      {"decimals on an integer key", head + "tIxM 5.9\n", "MxIt", 5},
      {"no number", head + "htdW abc\n", nullptr, 0},
      {"overflow", head + "htdW 1e999\n", nullptr, 0},
      {"a repeated key whose later value overflows", head + "XntC3\nXntC3E333\n", "CtnX", 3},
      {"carriage returns", head + "lCkB 7\r\n\r\n", "BkCl", 7},
      {"leading spaces", head + "   lCkB   12\n", "BkCl", 12},
      {"comment", head + ";htdW 5\n", nullptr, 0},
      {"a zero byte ends a line", head + std::string("htdW 4\0 9\n", 10), "Wdth", 4},
      {"over-long line", head + "htdW" + std::string(1100, ' ') + "7\n", nullptr, 0},
      {"header in capitals", "TESSERLACE PRESET;\nhtdW 3\n", "Wdth", 3},
      {"foreign header", "Other Preset;\nhtdW 3\n", nullptr, 0},
      {"unknown key", head + "zzzz 3\n", nullptr, 0},
  };
  testsupport::TempDir dir;
  TFilterParams defaults;
  std::memset(&defaults, 0, sizeof defaults);
  for (const ParamKey& k : kParamKeys) SetParamValue(defaults, k, k.defaultValue);
  for (const Case& c : cases) {
    // One name serves all cases, so each write has to replace the previous contents entirely.
    const std::string path = dir / "case.tslset";
    testsupport::WriteAll(path, c.file);
    const TFilterParams plugin = ThroughPlugin(path), host = ThroughHost(path, specs);
    // All settings are checked, not just the one the case names, so a line that disturbs another
    // setting fails too.
    for (const ParamKey& k : kParamKeys) {
      EXPECT_EQ(GetParamValue(host, k), GetParamValue(plugin, k)) << c.what << ": " << k.text;
      // For "plain" this gives 33.5 at Wdth and the default everywhere else. The comparison is
      // exact, so a new case needs a value the setting can hold without rounding, as 33.5 is.
      const double expected = c.key && std::strcmp(c.key, k.text) == 0 ? c.value : GetParamValue(defaults, k);
      EXPECT_EQ(GetParamValue(plugin, k), expected) << c.what << ": " << k.text;
    }
  }
}

TEST(Manifest, KeysListEverySettingWithItsKindDefaultRangeAndLabel) {
  std::string error;
  // The listing comes from the manifest alone, while the expected lines below are built from the
  // record's table.
  const std::string list = ListKeys(Manifest(), &error);
  ASSERT_FALSE(list.empty()) << error;
  std::istringstream in(list);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line.substr(0, 4), "KEY ");
  for (const ParamKey& k : kParamKeys) {
    // Lines are matched by position, so the manifest must list its settings in the table's order.
    // A missing line ends the test here instead of comparing stale text.
    ASSERT_TRUE(std::getline(in, line)) << k.text;
    char expected[512];
    // Columns are padded on the right to 4, 5, 10 and 22 characters, two spaces apart; the label
    // comes last, unpadded. Changing the listing's layout means changing this format too.
    std::snprintf(expected, sizeof expected, "%-4s  %-5s  %-10.10g  %-22s  %s", k.text,
                  k.kind == ParamKind::Float ? "float" : "int", k.defaultValue,
                  (FormatNumber(k.allowedMin) + " .. " + FormatNumber(k.allowedMax)).c_str(), k.label);
    EXPECT_EQ(line, expected);
  }
  // A line left over is a setting the manifest has and the table lacks.
  EXPECT_FALSE(std::getline(in, line)) << line;
}

}  // namespace
