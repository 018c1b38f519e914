// Paths beside the bundle, names that stay in their folder, help pages and
// URL opening (logged, never started).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/Bmp.h"
#include "host/Globals.h"
#include "host/Paths.h"
#include "host/tests/TestSupport.h"
#include "platform/mac/Bundle.h"
#include "platform/mac/LaunchServices.h"

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace {

// What a process writes into the named pipe `fifo`, as it comes, until the
// writer closes it; a minute without a word ends the wait (a guard against a
// hang, not a timing).
std::string ReadPipe(const std::string& fifo) {
  const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  std::string text;
  if (fd < 0) return text;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) text.append(buf, static_cast<size_t>(n));
    else if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;  // 0: the writer closed it
  }
  close(fd);
  return text;
}

// The threads of this process (an emulator may run some of its own).
size_t ThreadCount() {
  size_t n = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) n += task.is_directory() ? 1 : 0;
  return n;
}

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = Real(tmp_.path());
    setenv("TESSERLACE_ALERT_LOG", (root_ + "/alerts.log").c_str(), 1);
    setenv("TESSERLACE_URL_LOG", (root_ + "/urls.log").c_str(), 1);
  }
  void TearDown() override {
    ResetBundleLookup();
    widgetBundle = nullptr;
    FullPath[0] = PluginPath[0] = HelpPath[0] = 0;
    unsetenv("TESSERLACE_ALERT_LOG");
    unsetenv("TESSERLACE_URL_LOG");
  }
  static std::string Real(const std::string& p) {
    char resolved[PATH_MAX];
    return realpath(p.c_str(), resolved) ? resolved : p;
  }
  // A bundle folder with its manifest, found as the plug-in's own.
  void UseBundle(const std::string& bundle, const char* identifier = "com.corvane.tesserlace") {
    WriteAll(bundle + "/Contents/Info", std::string("identifier = ") + identifier + "\n");
    ResetBundleLookup(bundle.c_str());
    widgetBundle = nullptr;
  }
  std::string Alerts() const { return ReadAll(root_ + "/alerts.log"); }
  std::string Urls() const { return ReadAll(root_ + "/urls.log"); }

  TempDir tmp_;
  std::string root_;
};

TEST_F(PathsTest, FoldersBesideTheBundle) {
  struct Case {
    const char* folder;
    const char* bundle;
    const char* helpFolder;
  } cases[] = {
      {"/X/Filters", "Tesserlace.plugin", "/X/Filters"},
      {"/My Filters", "Tesserlace.plugin", "/My%20Filters"},
      {"/Renamed", "Frost Ornaments.plugin", "/Renamed"},  // any bundle name, no fixed cut
      {"/50%#?", "Tesserlace.plugin", "/50%25%23%3F"},
  };
  for (const Case& c : cases) {
    std::string folder = root_ + c.folder;
    UseBundle(folder + "/" + c.bundle);
    GetPaths();
    EXPECT_EQ(FullPath, folder + "/" + c.bundle);
    EXPECT_EQ(PluginPath, folder + "/Tesserlace/Presets/");
    EXPECT_EQ(HelpPath, URLEncodePath(root_) + c.helpFolder + "/Tesserlace/Help/");
    EXPECT_STREQ(PLUGINNAME, c.bundle);
  }
  EXPECT_EQ(Alerts(), "");
}

TEST_F(PathsTest, AnUnusableBundleLeavesThePathsEmpty) {
  UseBundle(root_ + "/Other.plugin", "com.example.other");
  GetPaths();
  EXPECT_STREQ(PluginPath, "");
  EXPECT_EQ(Alerts(), "alert: widgetBundle = NULL!!!\n");

  // A bundle whose folder does not fit the path buffers: refused, not cut.
  std::string deep = root_;
  while (deep.size() < kPathCapacity) deep += "/" + std::string(200, 'd');
  UseBundle(deep + "/Tesserlace.plugin");
  GetPaths();
  EXPECT_STREQ(FullPath, "");
  EXPECT_STREQ(PluginPath, "");
  EXPECT_STREQ(HelpPath, "");
  EXPECT_NE(Alerts().find("alert: Error convert bundle to FS Path!"), std::string::npos);
  ShowHelp(0);  // nothing to open
  EXPECT_EQ(Urls(), "");
}

TEST_F(PathsTest, HelpTopicsOpenTheirPages) {
  UseBundle(root_ + "/A B/Tesserlace.plugin");
  GetPaths();
  for (int topic : {777, 778, 779, 0, 12}) ShowHelp(topic);
  std::string help = "file://" + std::string(HelpPath);
  EXPECT_EQ(Urls(), help + "VarlochManual_parameter.html\n" + help + "tesserlacedoc_geometry.html\n" + help +
                        "tesserlacedoc_material.html\n" + help + "tesserlacedoc.html\n" + help + "tesserlacedoc.html\n");
  EXPECT_NE(Urls().find("A%20B/Tesserlace/Help/"), std::string::npos);
}

TEST_F(PathsTest, OnlyWebAndFileURLsAreOpened) {
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {
      {"http://example.com/a?b=1&c=2", true}, {"HTTPS://example.com/", true}, {"file:///tmp/a%20b.html", true},
      {"javascript:alert(1)", false},          {"ftp://example.com/", false},   {"-oProxyCommand=x", false},
      {"http://a b", false},                   {"http://a\nb", false},          {"http://a\x7f", false},
      {"", false},                             {"http:/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOpenableURL(c.url), c.opens) << c.url;
  EXPECT_FALSE(IsOpenableURL(nullptr));
  for (const Case& c : cases) ShowURL(c.url);
  EXPECT_EQ(Urls(), "http://example.com/a?b=1&c=2\nHTTPS://example.com/\nfile:///tmp/a%20b.html\n");
  ShowURL(nullptr);
}

// The opener gets the URL as one argument: nothing in it reaches a shell.
TEST_F(PathsTest, TheOpenerIsStartedWithoutAShell) {
  unsetenv("TESSERLACE_URL_LOG");
  std::string bin = root_ + "/bin";
  WriteAll(bin + "/xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$0.args\"\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  ASSERT_EQ(mkfifo((bin + "/xdg-open.args").c_str(), 0600), 0);
  std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin + ":" + path).c_str(), 1);
  const char* url = "http://example.com/$(touch${IFS}pwned)`touch${IFS}pwned`;touch${IFS}pwned";
  bool started = LSOpenURL(url);
  setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(started);
  EXPECT_EQ(ReadPipe(bin + "/xdg-open.args"), std::string("1|") + url + "|");
  EXPECT_FALSE(fs::exists(bin + "/pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
}

// A host may unload the filter right after it opened a URL: nothing of the
// library may still run then, however long the opener lives. The opener
// here lives until it is told to end, after the unload, and says when it has.
TEST_F(PathsTest, TheLibraryUnloadsSafelyRightAfterOpeningAURL) {
  unsetenv("TESSERLACE_URL_LOG");
  std::string bin = root_ + "/bin";
  WriteAll(bin + "/xdg-open", "#!/bin/sh\nread line < \"$0.go\"\necho ended > \"$0.done\"\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  ASSERT_EQ(mkfifo((bin + "/xdg-open.go").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((bin + "/xdg-open.done").c_str(), 0600), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(60);  // a guard against a hang, not a timing
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    const size_t threadsBefore = ThreadCount();
    void* library = dlopen(TESSERLACE_URL_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!library) _exit(10);
    auto show = reinterpret_cast<void (*)(const char*)>(dlsym(library, "TestShowURL"));
    if (!show) _exit(11);
    show("https://example.com/");
    if (dlclose(library) != 0) _exit(12);
    // The opener outlives the unload: it ends only now.
    const int go = open((bin + "/xdg-open.go").c_str(), O_WRONLY);
    if (go < 0 || write(go, "go\n", 3) != 3) _exit(13);
    close(go);
    if (ReadPipe(bin + "/xdg-open.done") != "ended\n") _exit(14);
    // Nothing of the library is left to wake: no thread more than before it.
    _exit(ThreadCount() == threadsBefore ? 0 : 15);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PathHelpers, JoinPuttsExactlyOneSeparator) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  } cases[] = {{"a", "b", "a/b"},       {"a/", "b", "a/b"},  {"a\\", "b", "a\\b"}, {"", "b", "b"},
               {"a/", "//b", "a/b"},    {"/", "x", "/x"},    {"a", "", "a/"},     {"a/", "b/c/", "a/b/c/"}};
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST(PathHelpers, SafeNames) {
  struct Case {
    const char* name;
    bool name_ok, folder_ok;
  } cases[] = {
      {"Frost", true, true},       {"Frost ferns 2", true, true}, {"a.b", true, true},   {"", false, true},
      {".", false, false},         {"..", false, false},          {".hidden", false, false},
      {"a/b", false, true},        {"a/b/", false, true},         {"a//b", false, false}, {"/a", false, false},
      {"a/../b", false, false},    {"a\\b", false, false},        {"a\tb", false, false}, {"\x1b[2J", false, false},
      {"a\x7f", false, false},     {"caf\xc3\xa9", true, true},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(IsSafeName(c.name, &why), c.name_ok) << c.name;
    EXPECT_EQ(why.empty(), c.name_ok) << c.name;
    EXPECT_EQ(IsSafeSubFolder(c.name), c.folder_ok) << c.name;
  }
  EXPECT_FALSE(IsSafeName(nullptr));
  EXPECT_TRUE(IsSafeSubFolder(nullptr));
}

TEST(PathHelpers, URLPathEncoding) {
  EXPECT_EQ(URLEncodePath("/Users/a b/Help/"), "/Users/a%20b/Help/");
  EXPECT_EQ(URLEncodePath("/x-y_z.~/\xc3\xa9%#?&+\"<"), "/x-y_z.~/%C3%A9%25%23%3F%26%2B%22%3C");
  EXPECT_EQ(URLEncodePath(""), "");
}

TEST_F(PathsTest, PatternImageFromTheBundle) {
  std::string bundle = root_ + "/F/Tesserlace.plugin";
  UseBundle(bundle);
  GetPaths();
  EXPECT_EQ(LoadUzor(), nullptr);  // no image yet

  std::vector<uint8_t> rgb(100 * 100 * 3);
  for (size_t i = 0; i < 10000; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = static_cast<uint8_t>(i * 7);
  fs::create_directories(bundle + "/Contents/Resources");
  ASSERT_EQ(SaveBMP(rgb.data(), 100, 100, 0, (bundle + "/Contents/Resources/Uzor100.bmp").c_str()), 1);
  std::unique_ptr<uint8_t[]> image(LoadUzor());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(std::memcmp(image.get(), rgb.data(), rgb.size()), 0);

  std::vector<uint8_t> wide(101 * 100 * 3, 50);
  ASSERT_EQ(SaveBMP(wide.data(), 101, 100, 0, (bundle + "/Contents/Resources/Uzor100.bmp").c_str()), 1);
  EXPECT_EQ(LoadUzor(), nullptr);
}

}  // namespace
