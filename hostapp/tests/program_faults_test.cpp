// The program against hostile files and moments: outputs that are not files,
// a kill while the output is written, a full disk, a tiny PNG of a huge
// image, and registry files it must not rewrite.
#include <signal.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstring>

#include "hostapp/tests/ProgramFixture.h"

namespace {

using namespace hostapp;
using programtest::Exists;
using programtest::Outcome;
using programtest::Program;
using programtest::Quote;
using programtest::Slurp;

namespace fs = std::filesystem;

// The files of a folder, by name.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Faults : public Program {
 protected:
  // Starts the program with the probe filter, its output going to files.
  pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir_.c_str()) != 0) _exit(120);
    setenv("XDG_CONFIG_HOME", (dir_ + "config").c_str(), 1);
    setenv("TESSERLACE_REGISTRY", (dir_ + "registry").c_str(), 1);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    freopen((dir_ + "stdout").c_str(), "w", stdout);
    freopen((dir_ + "stderr").c_str(), "w", stderr);
    std::vector<std::string> all = {TESSERLACE_PROGRAM, "--plugin", TESSERLACE_PROBE_BUNDLE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(121);
  }
  // Waits for the program; its exit code, or -signal.
  int Wait(pid_t pid, struct rusage* usage = nullptr) {
    int status = 0;
    struct rusage ignored;
    if (wait4(pid, &status, 0, usage ? usage : &ignored) != pid) return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
};

TEST_F(Faults, AnOutputThatIsNotARegularFileIsRefused) {
  Fixture("in.png", 3, 8);
  fs::create_directory(dir_ + "folder.png");
  // A named pipe stands in for a device: a faulty run replaces only the test's own.
  ASSERT_EQ(mkfifo((dir_ + "pipe.png").c_str(), 0600), 0);
  for (const std::string& out : {dir_ + "pipe.png", dir_ + "folder.png"}) {
    const Outcome o = Run({"in.png", "-o", out, "--plugin", TESSERLACE_PROBE_BUNDLE});
    EXPECT_EQ(o.code, 4) << out;
    EXPECT_NE(o.err.find(out + " exists and is not a regular file"), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("Start"), std::string::npos) << "refused before the filter runs";
  }
  struct stat st;
  ASSERT_EQ(stat((dir_ + "pipe.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(fs::is_empty(dir_ + "folder.png"));
}

TEST_F(Faults, AKillAtTheOutputWriteLeavesTheOldFileOrNone) {
  Fixture("in.png", 3, 8);
  for (bool replacing : {false, true}) {
    if (replacing) std::ofstream(dir_ + "out.png") << "the old output";
    const std::vector<std::string> before = Names(dir_);
    const std::string marker = dir_ + "paused";
    const pid_t pid = Start({"in.png", "-o", "out.png"}, {"TESSERLACE_TEST_PAUSE_BEFORE_LINK=" + marker});
    for (int i = 0; i < 1000 && !Exists(marker); ++i) usleep(10000);
    ASSERT_TRUE(Exists(marker)) << Slurp(dir_ + "stderr");
    kill(pid, SIGKILL);
    EXPECT_EQ(Wait(pid), -SIGKILL);
    fs::remove(marker);
    std::vector<std::string> after = Names(dir_);
    after.erase(std::remove_if(after.begin(), after.end(), [](const std::string& n) { return n == "stdout" || n == "stderr"; }),
                after.end());
    std::vector<std::string> expected = before;
    expected.erase(std::remove_if(expected.begin(), expected.end(), [](const std::string& n) { return n == "stdout" || n == "stderr"; }),
                   expected.end());
    EXPECT_EQ(after, expected) << "replacing " << replacing;
    if (replacing) { EXPECT_EQ(Slurp(dir_ + "out.png"), "the old output"); }
  }
}

TEST_F(Faults, ACmykRunOnAFullDiskLeavesNeitherFile) {
  Fixture("in.png", 3, 8, 96, 96);
  ASSERT_EQ(Run({"in.png", "-o", "free.png", "--mode", "cmyk", "--plugin", TESSERLACE_PROBE_BUNDLE}).code, 0);
  const uintmax_t png = fs::file_size(dir_ + "free.png"), pam = fs::file_size(dir_ + "free.cmyk.pam");
  ASSERT_LT(png + 4096, pam) << "the disk must fill between the two files";
  // The file size limit stands in for the full disk: the PNG fits, the PAM does not.
  const std::string cmd = "cd " + Quote(dir_) + " && trap '' XFSZ && ulimit -f " + std::to_string((png + 2048) / 512) +
                          " && exec " + Quote(TESSERLACE_PROGRAM) + " in.png -o full.png --mode cmyk --plugin " +
                          Quote(TESSERLACE_PROBE_BUNDLE) + " --registry " + Quote(dir_ + "registry") + " 2> " +
                          Quote(dir_ + "stderr");
  const int status = std::system(("sh -c " + Quote(cmd)).c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 4) << Slurp(dir_ + "stderr");
  EXPECT_NE(Slurp(dir_ + "stderr").find("cannot write"), std::string::npos) << Slurp(dir_ + "stderr");
  EXPECT_FALSE(Exists(dir_ + "full.png"));
  EXPECT_FALSE(Exists(dir_ + "full.cmyk.pam"));
}

// Signature, IHDR, an empty IDAT and IEND of a 1-bit grey image: a few dozen bytes that
// claim 40000 x 40000 pixels.
std::string HeaderOnlyPng(uint32_t w, uint32_t h) {
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<uint32_t>(data.size())) + body + be32(static_cast<uint32_t>(crc));
  };
  const std::string ihdr = be32(w) + be32(h) + std::string{1, 0, 0, 0, 0};  // depth 1, grey, no interlace
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", "") + chunk("IEND", "");
}

TEST_F(Faults, AHugeImageInATinyPngIsRefusedFromItsHeader) {
  std::ofstream(dir_ + "huge.png", std::ios::binary) << HeaderOnlyPng(40000, 40000);
  struct rusage usage {};
  const int code = Wait(Start({"huge.png", "-o", "out.png"}), &usage);
  EXPECT_EQ(code, 2) << Slurp(dir_ + "stderr");
  EXPECT_NE(Slurp(dir_ + "stderr").find("too large"), std::string::npos) << Slurp(dir_ + "stderr");
  EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "peak resident KiB of the run";
  EXPECT_FALSE(Exists(dir_ + "out.png"));
}

// A registry file the run could not read whole is kept byte for byte; one it
// read keeps other filters' entries exactly as they were.
TEST_F(Faults, RegistryFilesAreNeverRewrittenFromAPartialRead) {
  Fixture("in.png", 3, 8);
  const std::string other = "[some-other-filter]\n#  its own comment\n'Wdth' float 1.5\n\n";
  struct Case {
    const char* name;
    std::string text;
    bool unreadable;
    const char* warning;
  } cases[] = {
      {"malformed", other + "[tesserlace-probe]\n'Cntr' int\n", false, "registry file"},
      {"unreadable", other + "[tesserlace-probe]\n'Cntr' int 4\n", true, "Permission denied"},
  };
  for (const Case& c : cases) {
    if (c.unreadable && geteuid() == 0) continue;  // root reads through the permissions
    const std::string reg = dir_ + c.name;
    std::ofstream(reg, std::ios::binary) << c.text;
    if (c.unreadable) fs::permissions(reg, fs::perms::none);
    const Outcome o = Run({"in.png", "-o", "out.png", "--plugin", TESSERLACE_PROBE_BUNDLE, "--registry", reg});
    if (c.unreadable) fs::permissions(reg, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(o.code, 0) << c.name << ": " << o.err;
    EXPECT_NE(o.err.find(c.warning), std::string::npos) << c.name << ": " << o.err;
    EXPECT_NE(o.err.find("starting with no stored values"), std::string::npos) << o.err;
    EXPECT_EQ(Slurp(reg), c.text) << c.name;
  }

  const std::string reg = dir_ + "shared";
  std::ofstream(reg, std::ios::binary) << "# kept\n" << other << "[tesserlace-probe]\n'Cntr' int 4\n";
  const Outcome o = Run({"in.png", "-o", "out.png", "--plugin", TESSERLACE_PROBE_BUNDLE, "--registry", reg});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err.find("warning"), std::string::npos) << o.err;
  EXPECT_EQ(Slurp(reg), "# kept\n" + other + "[tesserlace-probe]\n'Cntr' int 5\n'Levl' float 1\n");

  // An entry that ends the file without a line end is kept, and the next one starts on a line of its own.
  std::ofstream(reg, std::ios::binary) << "[aa-first-filter]\n'Wdth' float 2";
  ASSERT_EQ(Run({"in.png", "-o", "out.png", "--plugin", TESSERLACE_PROBE_BUNDLE, "--registry", reg}).code, 0);
  EXPECT_EQ(Slurp(reg), "# tesserlace registry: the values filters keep between runs\n"
                        "[aa-first-filter]\n'Wdth' float 2\n[tesserlace-probe]\n'Cntr' int 1\n'Levl' float 1\n");
}

// The real plug-in with crystal settings that would grow billions of
// triangles: the run finishes with a limited pattern and says so once.
TEST_F(Faults, AnExplosivePatternIsLimitedAndToldOnce) {
  const Outcome o = Run({"-q", "--size", "160x120", "-o", "out.png", "--set", "EfKn=1", "--set", "MxIt=6", "--set",
                         "MxTr=15", "--set", "MskK=2"});
  ASSERT_EQ(o.code, 0) << o.err;
  const size_t told = o.err.find("Plugin Alert: The pattern is too large and was limited");
  ASSERT_NE(told, std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("Plugin Alert", told + 1), std::string::npos) << o.err;
  // Told once the pattern is grown, before the render's wait.
  const size_t render = o.err.find("progress 60%");
  ASSERT_NE(render, std::string::npos) << o.err;
  EXPECT_LT(told, render) << o.err;
  EXPECT_TRUE(Exists(dir_ + "out.png"));
}

}  // namespace
