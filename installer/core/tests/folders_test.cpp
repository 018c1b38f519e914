// Making and deleting folders: the named routines' rules, and deletion that
// never follows a link, never leaves the folder given and never takes a
// volume apart.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "installer/core/Deletion.h"
#include "installer/core/Directories.h"
#include "installer/core/tests/TempTree.h"

namespace {

// lstat looks at the name itself, so a link whose target is missing still counts as there. The
// checks below rely on this to tell a deleted link from one that merely dangles.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

TEST(InstallerFolders, CreateFolderAndCreateDirectory) {
  TempTree t;
  t.File("Parent/a file", "x");
  t.Link("Parent/a link", t / "Elsewhere");
  const int parent = open((t / "Parent").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(parent, 0);
  // The rows run in order on one tree: the second "New" row needs the folder the first one made.
  // CreateFolder gives 0 even where a file or a link holds the name, so 0 does not promise a
  // folder. CreateDirectory uses just the last component of its path, so "/somewhere/else/Last"
  // makes "Last" below Parent although "/somewhere/else" is not there.
  struct Row {
    const char* what;
    std::function<int()> call;
    int result;
    const char* made;  // a folder there afterwards, below Parent
  } rows[] = {
      {"a new folder", [&] { return CreateFolder(parent, "New"); }, 0, "New"},
      {"a folder that is there", [&] { return CreateFolder(parent, "New"); }, 0, "New"},
      {"a file of that name", [&] { return CreateFolder(parent, "a file"); }, 0, nullptr},
      {"a link of that name, not followed", [&] { return CreateFolder(parent, "a link"); }, 0, nullptr},
      {"no name", [&] { return CreateFolder(parent, ""); }, EINVAL, nullptr},
      {"dot dot", [&] { return CreateFolder(parent, ".."); }, EINVAL, nullptr},
      {"a path for a name", [&] { return CreateFolder(parent, "x/y"); }, EINVAL, nullptr},
      {"a path of one byte", [&] { return CreateDirectory(parent, "x"); }, -1, nullptr},
      {"no separator", [&] { return CreateDirectory(parent, "Plain"); }, -1, nullptr},
      {"only a leading separator", [&] { return CreateDirectory(parent, "/Top"); }, -1, nullptr},
      {"only a leading one and a trailing one", [&] { return CreateDirectory(parent, "/Top/"); }, -1, nullptr},
      {"the last component", [&] { return CreateDirectory(parent, "/somewhere/else/Last"); }, 0, "Last"},
      {"a trailing separator", [&] { return CreateDirectory(parent, "/somewhere/Trailing/"); }, 0, "Trailing"},
      {"a backslash", [&] { return CreateDirectory(parent, "C:\\Backslashed"); }, 0, "Backslashed"},
      {"an empty last component", [&] { return CreateDirectory(parent, "a//"); }, -1, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.call(), row.result);
    if (row.made) {
      EXPECT_TRUE(std::filesystem::is_directory(t / (std::string("Parent/") + row.made)));
    }
  }
  // "a link" points to this missing path, so it could exist now only if a call had gone through
  // the link.
  EXPECT_FALSE(Exists(t / "Elsewhere"));
  EXPECT_EQ(ReadText(t / "Parent/a file"), "x");
  close(parent);
}

TEST(InstallerFolders, DeleteFolderTakesOnlyWhatIsInside) {
  TempTree t, outside;
  const std::string keep = outside.File("keep.txt", "outside");
  outside.File("Deep/inside.txt", "outside too");
  struct Row {
    const char* what;
    // A function rather than a string, so each row builds its tree just before its own deletion
    // and not when the table is filled.
    std::function<std::string()> make;  // the path to delete
    int result;
    std::function<void()> check;
  } rows[] = {
      {"a tree with links out of it",
       [&] {
         t.File("Tree/a/b/c.txt", "x");
         t.File("Tree/top.txt", "x");
         t.Link("Tree/a/to-file", keep);
         t.Link("Tree/a/to-folder", outside / "Deep");
         return t / "Tree";
       },
       0, [&] { EXPECT_FALSE(Exists(t / "Tree")); }},
      {"nothing there", [&] { return t / "Nothing/here"; }, 0, [] {}},
      {"the folder a link", [&] { return t.Link("Linked", outside / "Deep"); }, ELOOP,
       [&] { EXPECT_TRUE(IsLink(t / "Linked")); }},
      {"a link on the way",
       [&] {
         // Here the link is a middle component, not the folder to delete. Following it would reach
         // the real Deep folder in the other tree, which is why the expected result is ELOOP.
         t.Link("Via", outside.root());
         return t / "Via/Deep";
       },
       ELOOP, [] {}},
      {"dot dot on the way", [&] { return t.Dir("Up") + "/../Up"; }, EINVAL, [&] { EXPECT_TRUE(Exists(t / "Up")); }},
      {"a relative path", [] { return std::string("relative/folder"); }, EINVAL, [] {}},
      {"the root", [] { return std::string("/"); }, EBUSY, [] {}},
      {"a file", [&] { return t.File("plain.txt", "x"); }, ENOTDIR, [&] { EXPECT_TRUE(Exists(t / "plain.txt")); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(DeleteFolder(row.make()), row.result);
    row.check();
    // Both outside files are read again after each row, so the trace names the row that reached
    // through a link.
    EXPECT_EQ(ReadText(keep), "outside");
    EXPECT_EQ(ReadText(outside / "Deep/inside.txt"), "outside too");
  }
}

// The paths are made while the table is filled, so all the fixtures exist before the first
// deletion. A missing file counts as success: the result is 0 and the name is gone. A folder is
// refused with EISDIR and stays.
TEST(InstallerFolders, DeleteFileTakesOneFileOrLink) {
  TempTree t;
  const std::string target = t.File("target.txt", "stays");
  t.Link("Via", t.Dir("Real"));
  t.File("Real/f.txt", "x");
  struct Row {
    const char* what;
    std::string path;
    int result;
    bool gone;
  } rows[] = {
      {"a file", t.File("gone.txt", "x"), 0, true},
      {"a link, not what it names", t.Link("link", target), 0, true},
      {"nothing there", t / "nothing", 0, true},
      {"a folder", t.Dir("Folder"), EISDIR, false},
      {"a link on the way", t / "Via/f.txt", ELOOP, false},
      {"the root", "/", EBUSY, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(DeleteFile(row.path), row.result);
    if (row.path != "/") {
      EXPECT_EQ(!Exists(row.path), row.gone);
    }
  }
  // The first text shows that deleting "link" left its target alone, the second that the refused
  // path through "Via" removed nothing in Real.
  EXPECT_EQ(ReadText(target), "stays");
  EXPECT_EQ(ReadText(t / "Real/f.txt"), "x");
}

// A volume's root is never deleted, nor a volume mounted inside a folder.
TEST(InstallerFolders, DeleteFolderLeavesVolumesAlone) {
  TempTree t;
  const std::string mountPoint = t.Dir("Volume");
  const std::string holder = t.Dir("Holder/Inner");
  // The lambda reports through the bits of its return value, which the last expectation decodes:
  // 6, for example, means that steps 2 and 4 both failed.
  const int code = RunWithTmpfs(mountPoint, "1m", [&] {
    int failed = 0;
    std::FILE* f = std::fopen((mountPoint + "/on-the-volume.txt").c_str(), "w");
    if (f) std::fclose(f);
    // The marker file must survive as well as the code being EBUSY, since a refusal that came
    // after the contents were emptied would be too late. If the marker could not be written, this
    // bit is set too.
    if (DeleteFolder(mountPoint) != EBUSY || !Exists(mountPoint + "/on-the-volume.txt")) failed |= 1;
    // The same volume mounted inside another folder.
    if (mount(mountPoint.c_str(), holder.c_str(), nullptr, MS_BIND, nullptr) != 0) return failed | 8;
    // Holder itself is an ordinary folder and the volume lies one level down at Inner, so the walk
    // meets the other volume on its way and must stop with EXDEV, leaving the marker in place.
    if (DeleteFolder(t / "Holder") != EXDEV || !Exists(holder + "/on-the-volume.txt")) failed |= 2;
    // The bind mount has to go before the last step: with it detached, Inner is a plain empty
    // folder again and the same call on Holder must now succeed.
    umount2(holder.c_str(), MNT_DETACH);
    if (DeleteFolder(t / "Holder") != 0 || Exists(t / "Holder")) failed |= 4;
    return failed;
  });
  if (code == kNoPrivateMounts) GTEST_SKIP() << "no private mount namespace here (unshare -m / tmpfs refused)";
  EXPECT_EQ(code, 0) << "bits: 1 the volume's root, 2 a volume inside, 4 the folder after, 8 no bind mount";
}

}  // namespace
