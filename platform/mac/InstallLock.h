// The lock file beside an installed folder: ".NAME.lock" in the folder that
// holds NAME. It lies outside what an install exchanges, so the installer and
// the plug-in find the same file before, during and after an install. Two
// byte ranges of it are locked (open-file-description locks, released when
// the holder ends, however it ends):
//   - the presets: the installer holds it exclusively while it carries the
//     users' presets over and until the old tree is gone; a preset save or
//     delete holds it shared;
//   - the install: one install at a time.
// The installer also keeps its journal of the install in progress in the
// file, so that the next one can tell what a killed one left.
#ifndef TESSERLACE_PLATFORM_MAC_INSTALLLOCK_H
#define TESSERLACE_PLATFORM_MAC_INSTALLLOCK_H

#include <chrono>
#include <functional>
#include <string>

// ".NAME.lock".
std::string InstallLockName(const std::string& item);
// The lock file of the installed folder that holds `inside` (the plug-in's
// bundle folder's parent folder: "<dest>/NAME" gives "<dest>/.NAME.lock").
std::string InstallLockPathFor(const std::string& installedFolder);

// How long a preset save or delete waits for an install.
extern std::chrono::milliseconds gPresetsLockWait;

// The plug-in's shared hold on the presets while it saves or deletes one.
class PresetsHold {
 public:
  // Waits up to gPresetsLockWait. Where there is no lock file (no installer
  // ever ran there) there is nothing to agree with, and the hold is had.
  explicit PresetsHold(const std::string& lockPath);
  ~PresetsHold();
  PresetsHold(const PresetsHold&) = delete;
  PresetsHold& operator=(const PresetsHold&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The installer's side.
class InstallLock {
 public:
  InstallLock() = default;
  ~InstallLock();
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;

  // Opens (making it, 0644) the lock file of `item` in the open folder.
  int Open(int dirFd, const std::string& item);
  // Waits for the install range, then for the presets range; each wait
  // ends when giveUp says so (ECANCELED). 0 or an errno.
  int LockInstall(const std::function<bool()>& giveUp);
  int LockPresets(const std::function<bool()>& giveUp);
  void UnlockPresets();
  // Whether another holds the install range now.
  bool InstallBusy() const;

  // The journal: lines appended and synced one at a time; empty when no
  // install is in progress.
  int AppendJournal(const std::string& line);
  int ClearJournal();
  std::string ReadJournal() const;

 private:
  int fd_ = -1;
  bool presets_ = false;
};

#endif
