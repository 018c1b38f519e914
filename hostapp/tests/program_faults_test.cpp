// The program against hostile files and moments: outputs that are not files,
// a kill while the output is written, a full disk, a tiny PNG of a huge
// image, and registry files it must not rewrite.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

#include "hostapp/tests/ProgramFixture.h"

namespace {

using namespace hostapp;
using programtest::BigEndian32;
using programtest::Exists;
using programtest::kPngSignature;
using programtest::PngChunk;
using programtest::TinyPngOfAHugeImage;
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
  // Starts the program with the probe filter, its output going to files
  // (`logs` before their names keeps runs at once apart). After `watchdog`
  // seconds, when given, a run that has not ended is ended by SIGALRM.
  pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}, bool probe = true,
              const std::string& logs = "", unsigned watchdog = 0, bool interruptIgnored = false) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir_.c_str()) != 0) _exit(120);
    if (interruptIgnored) signal(SIGINT, SIG_IGN);  // kept across exec, as a shell does for a background job
    if (watchdog) alarm(watchdog);  // kept across exec
    setenv("XDG_CONFIG_HOME", (dir_ + "config").c_str(), 1);
    setenv("TESSERLACE_REGISTRY", (dir_ + "registry").c_str(), 1);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    freopen((dir_ + logs + "stdout").c_str(), "w", stdout);
    freopen((dir_ + logs + "stderr").c_str(), "w", stderr);
    std::vector<std::string> all = {TESSERLACE_PROGRAM};
    if (probe) all.insert(all.end(), {"--plugin", TESSERLACE_PROBE_BUNDLE});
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
  struct Case {
    std::string option, path;
  } cases[] = {{"-o", dir_ + "pipe.png"}, {"-o", dir_ + "folder.png"}, {"-o", "/dev/null"}, {"--record", dir_ + "folder.png"}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"in.png", "--plugin", TESSERLACE_PROBE_BUNDLE, c.option, c.path};
    if (c.option != "-o") args.insert(args.end(), {"-o", "out.png"});
    const Outcome o = Run(args);
    EXPECT_EQ(o.code, 2) << c.option << " " << c.path;
    EXPECT_NE(o.err.find(c.path + " exists and is not a regular file"), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("Start"), std::string::npos) << "refused before the filter runs";
  }
  EXPECT_FALSE(Exists(dir_ + "out.png"));
  struct stat st;
  ASSERT_EQ(stat((dir_ + "pipe.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(fs::is_empty(dir_ + "folder.png"));
}

// What a user made of the files a run replaces stays: a link stays a link
// (the file it names is replaced), and a file keeps its permissions and,
// where the run may give them, its owner and group.
TEST_F(Faults, AReplacedOutputKeepsItsLinkAndItsPermissions) {
  const std::string in = Slurp(Fixture("in.png", 3, 8));
  fs::create_directory(dir_ + "real");
  struct Kept {
    std::string name;  // in the test's folder, a link to real/name
    mode_t mode;
  } kept[] = {{"out.png", 0600}, {"rec.txt", 0640}, {"pair.png", 0604}};
  for (const Kept& k : kept) {
    std::ofstream(dir_ + "real/" + k.name) << "old";
    ASSERT_EQ(chmod((dir_ + "real/" + k.name).c_str(), k.mode), 0);
    fs::create_symlink("real/" + k.name, dir_ + k.name);
  }
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown((dir_ + "real/out.png").c_str(), 1, 1), 0);
  }
  // What a killed writer left where the file is put in place goes with the next run.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string stale = dir_ + "real/.tsl-tmp-" + std::to_string(gone) + "-0-1";
  std::ofstream(stale) << "left";
  ASSERT_EQ(Run({"in.png", "-o", "out.png", "--record", "rec.txt", "--plugin", TESSERLACE_PROBE_BUNDLE}).code, 0);
  ASSERT_EQ(Run({"in.png", "-o", "pair.png", "--mode", "cmyk", "--plugin", TESSERLACE_PROBE_BUNDLE}).code, 0);
  for (const Kept& k : kept) {
    EXPECT_TRUE(fs::is_symlink(dir_ + k.name)) << k.name;
    EXPECT_NE(Slurp(dir_ + "real/" + k.name), "old") << k.name << " is replaced";
    struct stat st;
    ASSERT_EQ(stat((dir_ + "real/" + k.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, k.mode) << k.name;
  }
  EXPECT_EQ(ReadBack(dir_ + "real/out.png").width, 24);
  EXPECT_TRUE(Exists(dir_ + "pair.cmyk.pam")) << "beside the name given";
  EXPECT_FALSE(Exists(stale));
  struct stat st;
  ASSERT_EQ(stat((dir_ + "real/out.png").c_str(), &st), 0);
  if (root) {
    EXPECT_TRUE(st.st_uid == 1 && st.st_gid == 1) << st.st_uid << ":" << st.st_gid;
  }

  // A new file is made as before: 0666 through the umask.
  ASSERT_EQ(Run({"in.png", "-o", "new.png", "--plugin", TESSERLACE_PROBE_BUNDLE}, "", "umask 027; ").code, 0);
  ASSERT_EQ(stat((dir_ + "new.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // In a folder shared by all, another user's link is not followed (it could
  // name any file of ours): the link is what the run replaces, if anything.
  if (!root) GTEST_SKIP() << "only root can make a link of another user";
  fs::create_directory(dir_ + "shared");
  ASSERT_EQ(chmod((dir_ + "shared").c_str(), 01777), 0);
  fs::create_symlink(dir_ + "in.png", dir_ + "shared/out.png");
  ASSERT_EQ(lchown((dir_ + "shared/out.png").c_str(), 1, 1), 0);
  const Outcome o = Run({"in.png", "-o", "shared/out.png", "--plugin", TESSERLACE_PROBE_BUNDLE});
  EXPECT_EQ(Slurp(dir_ + "in.png"), in) << "the file the link names is untouched";
  if (o.code == 0) {
    EXPECT_FALSE(fs::is_symlink(dir_ + "shared/out.png"));
  }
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

// Signature, IHDR, an empty IDAT and IEND of a 1-bit grey image: a few dozen
// bytes that claim w x h pixels.
std::string HeaderOnlyPng(uint32_t w, uint32_t h) {
  const std::string ihdr = BigEndian32(w) + BigEndian32(h) + std::string{1, 0, 0, 0, 0};  // depth 1, grey, no interlace
  return std::string(kPngSignature, 8) + PngChunk("IHDR", ihdr) + PngChunk("IDAT", "") + PngChunk("IEND", "");
}

// Signature, IHDR and the head of a text chunk whose length field says
// 2^31 - 1 bytes, of which 100 are there: 141 bytes.
std::string PngOfAHugeTextChunk() {
  const std::string ihdr = BigEndian32(64) + BigEndian32(64) + std::string{8, 2, 0, 0, 0};
  return std::string(kPngSignature, 8) + PngChunk("IHDR", ihdr) + BigEndian32(0x7FFFFFFF) + "tEXt" + std::string(100, 'k');
}

// A tiny PNG that promises a huge image is refused having spent little: one
// beyond a document from its header, one within from its missing data, one
// whose chunk promises more than it holds.
TEST_F(Faults, AHugeImageInATinyPngIsRefusedFromItsHeader) {
  struct Case {
    std::string bytes;
    const char* message;
    long peakKiB;
  } cases[] = {{HeaderOnlyPng(40000, 40000), "too large", 256 * 1024},
               {TinyPngOfAHugeImage(), "cannot read huge.png", 100 * 1024},
               {PngOfAHugeTextChunk(), "cannot read huge.png: the file ends early", 100 * 1024}};
  for (const Case& c : cases) {
    std::ofstream(dir_ + "huge.png", std::ios::binary) << c.bytes;
    struct rusage usage {};
    const int code = Wait(Start({"huge.png", "-o", "out.png"}), &usage);
    EXPECT_EQ(code, 2) << Slurp(dir_ + "stderr");
    EXPECT_NE(Slurp(dir_ + "stderr").find(c.message), std::string::npos) << Slurp(dir_ + "stderr");
    EXPECT_LT(usage.ru_maxrss, c.peakKiB) << "peak resident KiB of the run, " << c.message;
    EXPECT_FALSE(Exists(dir_ + "out.png"));
  }
}

// Chunks the host does not need are skipped however large, before the image
// data and after it: the picture reads as it does without them. A critical
// chunk it does not know is refused in both places.
TEST_F(Faults, ChunksBesideTheImageData) {
  const std::string plain = Slurp(Fixture("plain.png", 3, 8, 64, 48));
  const size_t afterHeader = 33, beforeEnd = plain.size() - 12;
  const std::string profile = "icc\0\0" + std::string(120, 'p');  // not inflated: never read
  const std::string chunked = plain.substr(0, afterHeader) + PngChunk("tEXt", "Comment\0" + std::string(9 << 20, 'x')) +
                              PngChunk("iCCP", profile) + plain.substr(afterHeader, beforeEnd - afterHeader) +
                              PngChunk("iTXt", "k\0\0\0\0\0" + std::string(1000, 'y')) + plain.substr(beforeEnd);
  std::ofstream(dir_ + "chunked.png", std::ios::binary) << chunked;
  ASSERT_EQ(Run({"plain.png", "-o", "plain-out.png", "--plugin", TESSERLACE_PROBE_BUNDLE}).code, 0);
  const Outcome o = Run({"chunked.png", "-o", "chunked-out.png", "--plugin", TESSERLACE_PROBE_BUNDLE});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(Slurp(dir_ + "chunked-out.png") == Slurp(dir_ + "plain-out.png"));

  // A critical chunk the host does not know is refused wherever it stands.
  const std::string critical = PngChunk("XYZW", "abc");
  for (const size_t at : {afterHeader, beforeEnd}) {
    std::ofstream(dir_ + "critical.png", std::ios::binary) << plain.substr(0, at) + critical + plain.substr(at);
    const Outcome c = Run({"critical.png", "-o", "critical-out.png", "--plugin", TESSERLACE_PROBE_BUNDLE});
    EXPECT_EQ(c.code, 2) << at << ": " << c.err;
    EXPECT_NE(c.err.find("XYZW: unhandled critical chunk"), std::string::npos) << c.err;
    EXPECT_FALSE(Exists(dir_ + "critical-out.png"));
  }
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

// Runs `body` in a private mount namespace with a tmpfs of `size` at dir/full
// (filled to the brim) and a read-only one at dir/readonly; the body's
// result, or kNoMounts when the namespace cannot be had.
constexpr int kNoMounts = 77;
int WithSmallMounts(const std::string& dir, const std::function<int()>& body) {
  fs::create_directories(dir + "full");
  fs::create_directories(dir + "readonly");
  const pid_t child = fork();
  if (child < 0) return kNoMounts;
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", (dir + "full").c_str(), "tmpfs", 0, "size=64k") != 0 ||
        mount("tmpfs", (dir + "readonly").c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
      _exit(kNoMounts);
    {
      std::ofstream fill(dir + "full/fill", std::ios::binary);
      const std::string block(4096, 'x');
      while (fill.write(block.data(), block.size())) {
      }
    }
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A run whose output cannot be written leaves nothing of itself: exit 4, a
// message naming the file, no record, and the registry byte for byte.
TEST_F(Faults, ARunThatCannotWriteItsOutputLeavesNothing) {
  Fixture("in.png", 3, 8, 64, 64);
  ASSERT_EQ(Run({"in.png", "-o", "first.png", "--plugin", TESSERLACE_PROBE_BUNDLE}).code, 0);
  const std::string registry = Slurp(dir_ + "registry");
  ASSERT_FALSE(registry.empty());
  struct Case {
    const char* name;
    std::string output;
    const char* reason;
    bool mounted;
  } cases[] = {
      {"full disk", dir_ + "full/out.png", "No space left on device", true},
      {"read-only folder", dir_ + "readonly/out.png", "Read-only file system", true},
      {"/proc", "/proc/self/x.png", "cannot write /proc/self/x.", false},
  };
  bool mounts = true;
  for (const Case& c : cases) {
    if (c.mounted && !mounts) continue;
    auto run = [&] {
      const Outcome o = Run({"in.png", "-o", c.output, "--mode", "cmyk", "--record", "rec.txt", "--plugin",
                             TESSERLACE_PROBE_BUNDLE});
      std::ofstream(dir_ + "result") << o.code << "\n" << o.err;
      return o.code == 4 && o.err.find(c.reason) != std::string::npos && !Exists(c.output) && !Exists(dir_ + "rec.txt") ? 0 : 1;
    };
    const int code = c.mounted ? WithSmallMounts(dir_, run) : run();
    if (code == kNoMounts) {
      mounts = false;
      std::printf("skipped %s: no private mount namespace here (unshare -m / tmpfs refused)\n", c.name);
      continue;
    }
    EXPECT_EQ(code, 0) << c.name << ": " << Slurp(dir_ + "result");
    EXPECT_EQ(Slurp(dir_ + "registry"), registry) << c.name;
    EXPECT_FALSE(Exists(dir_ + "rec.txt")) << c.name;
  }
}

// Killed while its files go in place, a CMYK run never leaves a PNG without
// its whole PAM, nor a record or registry ahead of its outputs.
TEST_F(Faults, KillsWhileACmykRunsFilesGoInPlace) {
  Fixture("in.png", 3, 8, 32, 32);
  ASSERT_EQ(Run({"in.png", "-o", "out.png", "--mode", "cmyk", "--plugin", TESSERLACE_PROBE_BUNDLE}).code, 0);
  const std::string pam = Slurp(dir_ + "out.cmyk.pam");
  for (const int link : {0, 1, 2}) {  // before the PAM, between PAM and PNG, before the record
    fs::remove(dir_ + "out.png"), fs::remove(dir_ + "out.cmyk.pam"), fs::remove(dir_ + "rec.txt");
    const std::string registry = Slurp(dir_ + "registry");
    const std::string marker = dir_ + "paused";
    const pid_t pid = Start({"in.png", "-o", "out.png", "--mode", "cmyk", "--record", "rec.txt"},
                            {"TESSERLACE_TEST_PAUSE_BEFORE_LINK=" + marker, "TESSERLACE_TEST_PAUSE_LINK_INDEX=" + std::to_string(link)});
    for (int i = 0; i < 1000 && !Exists(marker); ++i) usleep(10000);
    ASSERT_TRUE(Exists(marker)) << Slurp(dir_ + "stderr");
    kill(pid, SIGKILL);
    EXPECT_EQ(Wait(pid), -SIGKILL);
    fs::remove(marker);
    EXPECT_EQ(Exists(dir_ + "out.cmyk.pam"), link >= 1) << link;
    EXPECT_EQ(Exists(dir_ + "out.png"), link >= 2) << link;
    if (Exists(dir_ + "out.cmyk.pam")) {
      EXPECT_EQ(Slurp(dir_ + "out.cmyk.pam").size(), pam.size()) << link;
    }
    EXPECT_FALSE(Exists(dir_ + "rec.txt")) << link;
    EXPECT_EQ(Slurp(dir_ + "registry"), registry) << "the registry goes in last";
  }
}

// Named pipes as inputs: the registry must be a file; the other inputs are
// read once as streams, and one that nothing writes to fails, never hangs.
TEST_F(Faults, PipesAsInputs) {
  Fixture("in.png", 3, 8);
  ASSERT_EQ(mkfifo((dir_ + "fifo").c_str(), 0600), 0);
  auto timed = [&](const std::vector<std::string>& args, double* seconds) {
    const auto t0 = std::chrono::steady_clock::now();
    const Outcome o = Run(args);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return o;
  };
  double seconds = 0;
  Outcome o = timed({"in.png", "-o", "out.png", "--plugin", TESSERLACE_PROBE_BUNDLE, "--registry", dir_ + "fifo"}, &seconds);
  EXPECT_EQ(o.code, 2) << o.err;
  EXPECT_NE(o.err.find("is not a regular file"), std::string::npos) << o.err;
  EXPECT_LT(seconds, 2.0) << "refused at once";

  // Every other input a FIFO that nothing writes to, the runs all at once: each
  // fails naming its file (the watchdog would end one that hangs).
  fs::create_directories(dir_ + "InfoPipe.plugin/Contents");
  ASSERT_EQ(mkfifo((dir_ + "InfoPipe.plugin/Contents/Info").c_str(), 0600), 0);
  fs::create_directories(dir_ + "LibPipe.plugin/Contents");
  std::ofstream(dir_ + "LibPipe.plugin/Contents/Info") << "name = LibPipe\nlibrary = Contents/lib.so\nentry = Main\n";
  ASSERT_EQ(mkfifo((dir_ + "LibPipe.plugin/Contents/lib.so").c_str(), 0600), 0);
  const std::string waited = ": nothing writes to it (waited 3 seconds)";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {{"in.fifo"}, 2, "in.fifo" + waited},
      {{"in.png", "--layer", "layer.fifo"}, 2, "layer.fifo" + waited},
      {{"in.png", "--hidden-layer", "hidden.fifo"}, 2, "hidden.fifo" + waited},
      {{"in.png", "--selection", "mask.fifo"}, 2, "mask.fifo" + waited},
      {{"in.png", "--play", "play.fifo"}, 2, "play.fifo" + waited},
      {{"in.png", "--preset", "preset.fifo"}, 2, "preset.fifo" + waited},
      {{"in.png", "--path", "@path.fifo"}, 2, "path.fifo" + waited},
      {{"in.png", "--plugin", "InfoPipe.plugin"}, 4, "InfoPipe.plugin/Contents/Info is not a regular file"},
      {{"in.png", "--plugin", "LibPipe.plugin"}, 4, "LibPipe.plugin/Contents/lib.so: not a regular file"},
  };
  std::vector<pid_t> runs;
  for (const Case& c : cases) {
    const std::string n = std::to_string(runs.size());
    std::vector<std::string> args = c.args;
    for (const std::string& a : args) {
      const std::string file = a[0] == '@' ? a.substr(1) : a;
      if (file.size() > 5 && file.compare(file.size() - 5, 5, ".fifo") == 0) {
        ASSERT_EQ(mkfifo((dir_ + file).c_str(), 0600), 0);
      }
    }
    const bool probe = std::find(args.begin(), args.end(), "--plugin") == args.end();
    args.insert(args.end(), {"-o", "out" + n + ".png"});
    runs.push_back(Start(args, {}, probe, "run" + n + ".", 60));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const int code = Wait(runs[i]);
    const std::string n = std::to_string(i), err = Slurp(dir_ + "run" + n + ".stderr");
    EXPECT_EQ(code, cases[i].code) << cases[i].message << "\n" << err;
    EXPECT_NE(err.find(cases[i].message), std::string::npos) << err;
    EXPECT_FALSE(Exists(dir_ + "out" + n + ".png"));
  }

  // Written through the pipe while the program reads it, and through process substitution.
  const std::string played = "'Cntr' int 41\n";
  const std::string cmd = "cd " + Quote(dir_) + " && (printf %s " + Quote(played) + " > fifo &) && env TESSERLACE_REGISTRY=" +
                          Quote(dir_ + "registry") + " " + Quote(TESSERLACE_PROGRAM) + " in.png -o piped.png --plugin " +
                          Quote(TESSERLACE_PROBE_BUNDLE) + " --play fifo --record piped.txt > /dev/null 2>&1";
  ASSERT_EQ(std::system(("bash -c " + Quote(cmd)).c_str()), 0);
  ASSERT_TRUE(Exists(dir_ + "piped.txt"));
  EXPECT_NE(Slurp(dir_ + "piped.txt").find("'Cntr' int 42"), std::string::npos) << "the played count, counted once more";
  const std::string sub = "cd " + Quote(dir_) + " && env TESSERLACE_REGISTRY=" + Quote(dir_ + "registry") + " " +
                          Quote(TESSERLACE_PROGRAM) + " in.png -o sub.png --plugin " + Quote(TESSERLACE_PROBE_BUNDLE) +
                          " --play <(printf %s " + Quote(played) + ") --path @<(printf 'M 1 1 L 5 5') --record sub.txt > /dev/null 2>&1";
  ASSERT_EQ(std::system(("bash -c " + Quote(sub)).c_str()), 0);
  EXPECT_NE(Slurp(dir_ + "sub.txt").find("'Cntr' int 42"), std::string::npos);
}

// The registry keeps any number of other filters' entries, and through a
// symbolic link its target is what changes.
TEST_F(Faults, RegistriesOfManyEntriesAndThroughALink) {
  Fixture("in.png", 3, 8);
  std::string many;
  char name[32];
  for (int i = 0; i < 1024; ++i) {
    std::snprintf(name, sizeof name, "[other-filter-%04d]\n", i);  // in the order the file keeps them
    many += name + std::string("'Wdth' float 1\n");
  }
  std::ofstream(dir_ + "many", std::ios::binary) << many;
  Outcome o = Run({"in.png", "-o", "out.png", "--plugin", TESSERLACE_PROBE_BUNDLE, "--registry", dir_ + "many"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err.find("warning"), std::string::npos) << o.err;
  const std::string after = Slurp(dir_ + "many");
  EXPECT_NE(after.find(many), std::string::npos) << "the other entries as they were";
  EXPECT_NE(after.find("[tesserlace-probe]\n'Cntr' int 1\n"), std::string::npos);

  fs::create_directories(dir_ + "real");
  std::ofstream(dir_ + "real/registry", std::ios::binary) << "[tesserlace-probe]\n'Cntr' int 7\n";
  fs::create_symlink("real/registry", dir_ + "link");
  o = Run({"in.png", "-o", "out.png", "--plugin", TESSERLACE_PROBE_BUNDLE, "--registry", dir_ + "link"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(fs::is_symlink(dir_ + "link"));
  EXPECT_EQ(fs::read_symlink(dir_ + "link"), "real/registry");
  EXPECT_NE(Slurp(dir_ + "real/registry").find("'Cntr' int 8"), std::string::npos) << Slurp(dir_ + "real/registry");
}

TEST_F(Faults, ASizeBeyondADocumentIsRefusedAtTheCommandLine) {
  const Outcome o = Run({"--size", "30000x30000", "-o", "out.png"});
  EXPECT_EQ(o.code, 2);
  EXPECT_NE(o.err.find("--size 30000x30000 is larger than a document can be (at most"), std::string::npos) << o.err;
  EXPECT_EQ(o.out.find("Start"), std::string::npos);
}

// Every setting at its maximum, with the Bezier-patch mode, the finest
// emitter interval, the generated emitter and crystals: the longest wait a
// user can choose. At transparency 100 the pattern shows nothing (and its
// samples are not shaded), so the longest render takes 99.
std::vector<std::string> WorstSettings(const char* size, const char* transparency) {
  std::vector<std::string> args = {"-q", "--size", size, "-o", "out.png", "--set", transparency};
  for (const char* s : {"BkCl=16777215", "EmTp=2",   "CtnX=100",  "CtnY=100",  "RndM=7",   "MskK=6",   "PtrK=4",
                        "GrwD=8",        "RndS=300", "MnIn=1",    "MxIt=10",   "MxTr=30",  "Wdth=300", "Lngh=70",
                        "Dspr=200",      "LsID=200", "PLen=200",  "PWid=200",  "InDp=200", "Scle=200", "Shin=300",
                        "ShSt=999",      "SlIl=300", "BmpP=300",  "Rfrc=200",  "Keff=200", "Abbr=200", "LgAl=360",
                        "LgBt=90",       "LgMt=300", "AlpC=1",    "EfKn=1",    "Turn=360", "Trn1=360", "MxT1=40",
                        "RttX=360",      "Alph=360", "Beta=90"})
    args.insert(args.end(), {"--set", s});
  return args;
}

// The worst settings on a small image: the run finishes, tells the limit
// once before the render and the coarser patches once after it, and its
// progress never moves back (a slow moment repeats its line) and reaches the end.
TEST_F(Faults, TheWorstSettingsFinishWithProgressAndTheLimitTold) {
  const Outcome o = Run(WorstSettings("200x150", "Trns=100"));
  ASSERT_EQ(o.code, 0) << o.err;
  const size_t told = o.err.find("Plugin Alert: The pattern is too large and was limited");
  ASSERT_NE(told, std::string::npos) << o.err;
  EXPECT_LT(told, o.err.find("progress 75%")) << o.err;
  const size_t patches = o.err.find("Plugin Alert: The pattern's curved surfaces", told + 1);
  ASSERT_NE(patches, std::string::npos) << o.err;
  EXPECT_GT(patches, o.err.find("progress 100%")) << o.err;
  EXPECT_EQ(o.err.find("Plugin Alert", patches + 1), std::string::npos) << o.err;
  std::istringstream lines(o.err);
  int last = -1, count = 0;
  for (std::string line; std::getline(lines, line);) {
    int percent;
    if (std::sscanf(line.c_str(), "progress %d%%", &percent) != 1 || percent == 0) continue;
    EXPECT_GE(percent, last) << o.err;
    count += percent > last;
    last = percent;
  }
  EXPECT_EQ(last, 100) << o.err;
  EXPECT_GT(count, 10) << o.err;
  EXPECT_TRUE(Exists(dir_ + "out.png"));
}

// Ctrl-C while the longest render a user can ask for runs: the render ends
// soon, as cancelled, and writes nothing; a run that came in with Ctrl-C
// ignored (a script's background job) goes on to the end.
TEST_F(Faults, CtrlCEndsTheLongestRender) {
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "ignored" : "caught");
    fs::remove(dir_ + "out.png");
    fs::remove(dir_ + "registry");
    const pid_t pid = Start(WorstSettings("600x450", "Trns=99"), {}, false, "", 0, ignored);
    // The render has drawn part of the image once its progress passes 75 %
    // (where it starts); it then has most of its work ahead.
    auto drawing = [&] {
      std::istringstream lines(Slurp(dir_ + "stderr"));
      for (std::string line; std::getline(lines, line);) {
        int percent = 0;
        if (std::sscanf(line.c_str(), "progress %d%%", &percent) == 1 && percent > 75 && percent < 100) return true;
      }
      return false;
    };
    bool rendering = false;
    for (int i = 0; i < 6000 && !rendering; ++i) {
      usleep(10000);
      rendering = drawing();
    }
    ASSERT_TRUE(rendering) << Slurp(dir_ + "stderr");
    const auto t0 = std::chrono::steady_clock::now();
    kill(pid, SIGINT);
    if (ignored) {
      EXPECT_EQ(Wait(pid), 0) << Slurp(dir_ + "stderr");
      EXPECT_TRUE(Exists(dir_ + "out.png"));
      continue;
    }
    EXPECT_EQ(Wait(pid), 3) << Slurp(dir_ + "stderr");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(seconds, 10.0) << "a hang, not a slow stop (tools/hostile_runs/worst_case.sh measures that)";
    EXPECT_NE(Slurp(dir_ + "stderr").find("cancelled; nothing written"), std::string::npos) << Slurp(dir_ + "stderr");
    EXPECT_FALSE(Exists(dir_ + "out.png"));
    EXPECT_FALSE(Exists(dir_ + "registry")) << "a cancelled run keeps no values";
  }
}

}  // namespace
