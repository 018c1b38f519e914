// The one routine that puts files in place: a failure at any step leaves the
// earlier file byte for byte and no temporary; a killed writer's temporary is
// recognised and removed.
#include "platform/mac/DurableFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened reads as an empty string, so whether a file exists is checked
// through Names instead.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, so it is flushed and closed before Put returns. It bypasses the
// replaced calls, so setting up a file works whatever gFail says.
void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Hidden names are kept, so a leftover temporary shows up in a comparison; the set makes readdir's
// order irrelevant. A folder that cannot be opened gives an empty set.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    }
    closedir(d);
  }
  return names;
}

// Which call fails, and from which of its uses on (1 = the first).
enum class Step { None, Write, Fsync, Link, LinkHidden, Rename };
Step gFail = Step::None;
// Failed calls count too. SetUp does not reset these, so a test that relies on a count sets it to
// zero first.
int gFsyncs = 0, gLinks = 0;
bool gNoUnnamed = false;

// Passing on at most 3 bytes makes the caller loop: "first" arrives as 3 bytes and then 2. The
// comma expression sets errno before -1 is returned.
ssize_t FailingWrite(int fd, const void* p, size_t n) {
  if (gFail == Step::Write) return errno = ENOSPC, -1;
  return ::write(fd, p, n < 3 ? n : 3);  // short writes too
}
// Only the first sync after a reset fails; the count is raised before the check, so that call sees
// 1.
int FailingFsync(int fd) {
  ++gFsyncs;
  if (gFail == Step::Fsync && gFsyncs == 1) return errno = EIO, -1;
  return ::fsync(fd);
}
// Link refuses the first attempt. LinkHidden lets the first through to the real call, which fails
// by itself when the name is taken, and refuses the second.
int FailingLinkat(int a, const char* b, int c, const char* d, int f) {
  ++gLinks;
  if ((gFail == Step::Link && gLinks == 1) || (gFail == Step::LinkHidden && gLinks == 2)) return errno = ENOSPC, -1;
  return ::linkat(a, b, c, d, f);
}
int FailingRenameat(int a, const char* b, int c, const char* d) {
  if (gFail == Step::Rename) return errno = EXDEV, -1;
  return ::renameat(a, b, c, d);
}
// On Linux O_TMPFILE contains the O_DIRECTORY bit, so all its bits are compared; testing for any
// one of them would also refuse plain folder opens. EOPNOTSUPP is what a file system without
// unnamed files answers.
int MaybeNoUnnamed(int dir, const char* name, int flags, mode_t mode) {
  if (gNoUnnamed && (flags & O_TMPFILE) == O_TMPFILE) return errno = EOPNOTSUPP, -1;
  return ::openat(dir, name, flags, mode);
}

// Gives each test its own folder and a call table that can fail on demand. The table is shared by
// the whole process, so TearDown puts the saved one back for the tests that do not use this
// fixture.
class DurableFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/durable-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
    saved_ = DurableFileSystemCalls();
    // Starting from a copy keeps the real function in each entry not replaced below.
    DurableFileCalls calls = saved_;
    calls.openat = MaybeNoUnnamed;
    calls.write = FailingWrite;
    calls.fsync = FailingFsync;
    calls.linkat = FailingLinkat;
    calls.renameat = FailingRenameat;
    DurableFileSystemCalls() = calls;
    // Some tests end with a failure still switched on; it must not reach the next one.
    gFail = Step::None;
    gNoUnnamed = false;
  }
  void TearDown() override {
    DurableFileSystemCalls() = saved_;
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string dir_;
  DurableFileCalls saved_{};
};

// Each case picks the failing call, the kind of temporary and whether the target exists, then
// checks the error, the contents and the exact list of names in the folder.
TEST_F(DurableFileTest, AFailureAtAnyStepLeavesTheEarlierFileAndNoTemporary) {
  struct Case {
    const char* what;
    Step fail;
    bool unnamed;
    bool replacing;  // a file is there already
  };
  const Case cases[] = {
      {"write, unnamed", Step::Write, true, true},       {"write, named", Step::Write, false, true},
      {"fsync, unnamed", Step::Fsync, true, true},       {"fsync, named", Step::Fsync, false, true},
      {"link, unnamed", Step::Link, true, false},        {"hidden link, unnamed", Step::LinkHidden, true, true},
      {"rename, unnamed", Step::Rename, true, true},     {"rename, named", Step::Rename, false, true},
      {"rename, named, new", Step::Rename, false, false},
  };
  const std::string target = dir_ + "/preset.tslset";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(target.c_str());
    if (c.replacing) Put(target, "the old bytes");
    gNoUnnamed = !c.unnamed;
    gFail = c.fail;
    // Without this reset the counts would run on from earlier cases, and the failures tied to the
    // first or second call would not fire.
    gFsyncs = gLinks = 0;
    EXPECT_NE(WriteFileDurably(target, "the new, longer bytes", 0644), 0);
    if (c.replacing) {
      EXPECT_EQ(Slurp(target), "the old bytes");
      EXPECT_EQ(Names(dir_), std::set<std::string>{"preset.tslset"});
    } else {
      EXPECT_EQ(Names(dir_), std::set<std::string>{});
    }
  }
}

TEST_F(DurableFileTest, WritesAndReplacesWithEitherKindOfTemporary) {
  const std::string target = dir_ + "/out.png";
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    gNoUnnamed = !unnamed;
    // Each round starts with the name free, so the first write creates the file and the second
    // replaces it.
    std::remove(target.c_str());
    EXPECT_EQ(WriteFileDurably(target, "first", 0600), 0);
    EXPECT_EQ(WriteFileDurably(target, "second, through the stream", 0600), 0);
    EXPECT_EQ(Slurp(target), "second, through the stream");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Names(dir_), std::set<std::string>{"out.png"});

    // A stream written by stdio, and a file discarded by going out of scope.
    {
      DurableFile f;
      ASSERT_EQ(f.Open(target, 0644), 0);
      // The text may still sit in stdio's buffer here, so Commit has to get it into the file
      // before putting that in place.
      std::fputs("by stdio", f.Stream());
      EXPECT_EQ(f.Commit(), 0);
    }
    EXPECT_EQ(Slurp(target), "by stdio");
    {
      DurableFile f;
      ASSERT_EQ(f.Open(target, 0644), 0);
      // There is no Commit, so leaving the scope must drop both the bytes and the temporary.
      ASSERT_EQ(f.Write("never", 5), 0);
    }
    EXPECT_EQ(Slurp(target), "by stdio");
    EXPECT_EQ(Names(dir_), std::set<std::string>{"out.png"});
  }
}

TEST_F(DurableFileTest, ExactModeIgnoresTheUmaskAndALinkIsPlacedTheSameWay) {
  const int dir = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  // With this mask 0666 becomes 0600, and 0755 would become 0700 unless the exact mode is asked
  // for. The mask belongs to the process, so it is restored before any assertion can leave the
  // test.
  const mode_t mask = umask(077);
  EXPECT_EQ(WriteFileDurablyAt(dir, "tool", "#!/bin/sh\n", 0755, true), 0);
  EXPECT_EQ(WriteFileDurablyAt(dir, "masked", "x", 0666), 0);
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/tool").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(stat((dir_ + "/masked").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(PlaceSymlinkAt(dir, "link", "tool"), 0);
  EXPECT_EQ(PlaceSymlinkAt(dir, "link", "masked"), 0);  // replaces
  // readlink adds no terminator; the zeroed buffer and the spare byte supply it. On the second
  // read a wrongly placed "tool" would overwrite "masked" as "tooled", which still fails the
  // comparison.
  char target[64] = {};
  ASSERT_GT(readlink((dir_ + "/link").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "masked");
  gFail = Step::Rename;
  EXPECT_NE(PlaceSymlinkAt(dir, "link", "tool"), 0);
  ASSERT_GT(readlink((dir_ + "/link").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "masked");
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"link", "masked", "tool"}));
  // Renames still fail with EXDEV here, so EINVAL shows that the name itself was refused: it must
  // be a single component and not "..".
  EXPECT_EQ(WriteFileDurablyAt(dir, "a/b", "x", 0644), EINVAL);
  EXPECT_EQ(WriteFileDurablyAt(dir, "..", "x", 0644), EINVAL);
  close(dir);
}

TEST_F(DurableFileTest, TemporariesOfWritersNoLongerRunningAreRemoved) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Until it is reaped, an ended child still holds its process id and could pass for a running
  // writer.
  waitpid(child, nullptr, 0);
  const std::string dead = ".tsl-tmp-" + std::to_string(child) + "-3-41";
  // The parent is a process other than this one that is still running, so its temporary has to
  // stay.
  const std::string live = ".tsl-tmp-" + std::to_string(getppid()) + "-0-7";
  for (const std::string& name : {dead, live, std::string(".tsl-tmp-x"), std::string("keep.tslset")}) {
    Put(dir_ + "/" + name, "left");
  }
  EXPECT_TRUE(IsDurableTemporaryName(dead.c_str()));
  EXPECT_FALSE(IsDurableTemporaryName(".tsl-tmp-x"));
  EXPECT_FALSE(IsDurableTemporaryName(".tsl-tmp-1-2-"));
  EXPECT_EQ(RemoveStaleTemporaries(dir_), 1);
  EXPECT_EQ(Names(dir_), (std::set<std::string>{live, ".tsl-tmp-x", "keep.tslset"}));
}

TEST_F(DurableFileTest, AnExistingFileIsLinkedUnderANewNameAsItIs) {
  const int dir = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  ASSERT_EQ(mkdir((dir_ + "/new").c_str(), 0755), 0);
  const int to = open((dir_ + "/new").c_str(), O_RDONLY | O_DIRECTORY);
  Put(dir_ + "/mine.tslset", "a user's preset");
  ASSERT_EQ(chmod((dir_ + "/mine.tslset").c_str(), 0640), 0);
  ASSERT_EQ(symlink("mine.tslset", (dir_ + "/link").c_str()), 0);
  struct stat was, now;
  ASSERT_EQ(stat((dir_ + "/mine.tslset").c_str(), &was), 0);
  gFsyncs = 0;
  EXPECT_EQ(LinkExistingAt(dir, "mine.tslset", to, "mine.tslset"), 0);
  EXPECT_EQ(gFsyncs, 1);  // the folder
  ASSERT_EQ(stat((dir_ + "/new/mine.tslset").c_str(), &now), 0);
  // The same inode means a second name for the same file, not a copy.
  EXPECT_EQ(now.st_ino, was.st_ino);
  EXPECT_EQ(now.st_mode, was.st_mode);
  // A link is linked itself, never what it names; a folder synced by the
  // caller is not synced here.
  gFsyncs = 0;
  EXPECT_EQ(LinkExistingAt(dir, "link", to, "link", false), 0);
  EXPECT_EQ(gFsyncs, 0);
  struct stat link;
  // lstat is needed: stat would follow the link to new/mine.tslset and report a regular file.
  ASSERT_EQ(lstat((dir_ + "/new/link").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  // A name that is taken stays as it is; a failing link leaves nothing.
  EXPECT_EQ(LinkExistingAt(dir, "link", to, "mine.tslset"), EEXIST);
  EXPECT_EQ(Slurp(dir_ + "/new/mine.tslset"), "a user's preset");
  gFail = Step::Link;
  // The links made above were counted, so the count restarts to make the next one the first, which
  // is the one that fails.
  gLinks = 0;
  EXPECT_EQ(LinkExistingAt(dir, "mine.tslset", to, "other"), ENOSPC);
  EXPECT_EQ(Names(dir_ + "/new"), (std::set<std::string>{"link", "mine.tslset"}));
  EXPECT_EQ(LinkExistingAt(dir, "mine.tslset", to, "a/b"), EINVAL);
  close(to);
  close(dir);
}

// The first round creates the file and the second replaces it. The count is cleared just before
// Commit, so the one sync seen is Commit's own.
TEST_F(DurableFileTest, ACommitLeftToTheCallerSyncsOnlyTheFile) {
  const int dir = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    gNoUnnamed = !unnamed;
    DurableFile f;
    ASSERT_EQ(f.OpenAt(dir, "quiet", 0644), 0);
    ASSERT_EQ(f.Write("x", 1), 0);
    gFsyncs = 0;
    EXPECT_EQ(f.Commit(false), 0);
    EXPECT_EQ(gFsyncs, 1);
    EXPECT_EQ(Slurp(dir_ + "/quiet"), "x");
  }
  close(dir);
}

TEST(DurableTemporaryNames, FreshNamesAreOfThePatternAndStaleOnlyWhenTheirWriterIsGone) {
  const std::string mine = DurableTemporaryName();
  EXPECT_TRUE(IsDurableTemporaryName(mine.c_str())) << mine;
  EXPECT_NE(DurableTemporaryName(), mine);
  EXPECT_FALSE(IsStaleDurableTemporary(mine.c_str()));  // ours, and we run
  const pid_t child = fork();
  // _exit ends the child at once, without running the test program's exit handlers or flushing its
  // copied buffers.
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(IsStaleDurableTemporary((".tsl-tmp-" + std::to_string(child) + "-0-1").c_str()));
  EXPECT_FALSE(IsStaleDurableTemporary((".tsl-tmp-" + std::to_string(getppid()) + "-0-1").c_str()));
  EXPECT_FALSE(IsStaleDurableTemporary("keep.tslset"));
}

TEST(DurableTemporaryNames, TheRandomPartDiffersBetweenProcesses) {
  // The first name of each of a few fresh processes: same counter, so only
  // the last part can tell them apart, and it must.
  std::set<std::string> parts;
  for (int i = 0; i < 4; ++i) {
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    if (child == 0) {
      const std::string name = DurableTemporaryName();
      // Keeps what follows the last dash: a name ending in "-0-41" gives "41".
      const std::string last = name.substr(name.rfind('-') + 1);
      _exit(write(channel[1], last.data(), last.size()) == static_cast<ssize_t>(last.size()) ? 0 : 1);
    }
    // With the parent's write end closed, a child that dies without writing makes read return 0
    // instead of blocking forever.
    close(channel[1]);
    char buf[32] = {};
    const ssize_t n = read(channel[0], buf, sizeof buf - 1);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    ASSERT_GT(n, 0);
    parts.insert(std::string(buf, static_cast<size_t>(n)));
  }
  // Two different values among the four are enough, so a chance match between some of them does
  // not fail the test.
  EXPECT_GT(parts.size(), 1u);
}

TEST(DurableWriteError, NamesThePathAndTheReason) {
  EXPECT_EQ(DurableWriteError("/x/out.png", ENOSPC), "cannot write /x/out.png: No space left on device");
}

}  // namespace
