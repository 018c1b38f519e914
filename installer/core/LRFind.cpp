#include "installer/core/LRFind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "installer/core/Directories.h"
#include "installer/core/FolderWalk.h"
#include "installer/core/PathComponents.h"

namespace {

const char kFinding[] = "Finding Photoshop plug-ins folder";
const char kCompleted[] = "Location search has been completed";
const char kLocated[] = "Photoshop Plug-in's folder has been successfully located";
const char kStopped[] = "Finding has been stopped";
const char kNothingFound[] =
    "Could not locate Photoshop plug-ins folder. Just install into default folder or choose a "
    "destination";
const char kPlugInsChild[] = "Plug-Ins";

bool MatchesVersion(const std::string& name, const char* pattern, bool endExactly) {
  if (!pattern) return false;
  std::string wanted = pattern;
  if (!endExactly) return FindIgnoringCase(name, wanted) != std::string::npos;
  return name.size() >= wanted.size() &&
         EqualsIgnoringCase(name.substr(name.size() - wanted.size()), wanted);
}

void Say(const FindCallbacks& ui, const std::string& text) {
  if (ui.status) ui.status(text);
}

}  // namespace

bool FindSubfolderByName(const std::string& start, const std::string& subPath,
                         const std::string& name, bool recursive, bool endExactly,
                         std::string* found) {
  std::string folder = start;
  if (!subPath.empty() && IsRealFolder(JoinFolderPath(start, subPath))) folder = JoinFolderPath(start, subPath);
  bool hit = false;
  WalkFolders(
      folder,
      [&](const std::string& path, const std::string& entry) {
        if (MatchesVersion(entry, name.c_str(), endExactly)) {
          hit = true;
          *found = path;
          return WalkVisit::Stop;
        }
        return WalkVisit::Enter;
      },
      nullptr, recursive);
  return hit;
}

std::string PluginsDestination(const std::string& photoshopFolder, PluginsStep step) {
  std::string plugins = FindChildFolder(photoshopFolder, "Plug-ins");
  if (plugins.empty()) return std::string();
  std::string pluginsPath = JoinFolderPath(photoshopFolder, plugins);

  // An installed copy: its parent by path components, compared whole, below
  // the plug-ins folder only (a "Quillmark" higher up is someone else's).
  std::string installed;
  WalkFolders(
      pluginsPath,
      [&](const std::string& path, const std::string& name) {
        if (!EqualsIgnoringCase(name, kPluginBundleName)) return WalkVisit::Enter;
        installed = path;
        return WalkVisit::Stop;
      },
      nullptr, true);
  if (!installed.empty()) {
    std::vector<std::string> base = SplitPath(pluginsPath);
    std::vector<std::string> parts = SplitPath(installed);
    size_t end = parts.size() - 1;  // without the bundle
    for (size_t i = base.size(); i < end; ++i)
      if (EqualsIgnoringCase(parts[i], kPluginFolderName)) end = i;
    return JoinComponents(parts, end);
  }
  if (step == PluginsStep::Plugins) return pluginsPath;
  std::string filters = FindChildFolder(pluginsPath, "Filters");
  return filters.empty() ? std::string() : JoinFolderPath(pluginsPath, filters);
}

bool AddPlugins(const std::string& photoshopFolder, std::string* destination) {
  *destination = PluginsDestination(photoshopFolder, PluginsStep::Plugins);
  return !destination->empty();
}

bool AddPluginsFilters(const std::string& photoshopFolder, std::string* destination) {
  *destination = PluginsDestination(photoshopFolder, PluginsStep::PluginsFilters);
  return !destination->empty();
}

namespace {
bool FolderStep(PluginsStep step, const std::string& photoshopFolder, std::string* destination) {
  return step == PluginsStep::Plugins ? AddPlugins(photoshopFolder, destination)
                                      : AddPluginsFilters(photoshopFolder, destination);
}
}  // namespace

std::atomic<uint8_t> _FindState{255};

std::string CheckSubFolderInPath(const std::string& path, const std::string& storeFolder) {
  if (storeFolder.empty()) return path;
  std::vector<std::string> parts = SplitPath(path);
  if (parts.size() < 2 || !EqualsIgnoringCase(parts.back(), storeFolder)) return path;
  std::string parent = JoinComponents(parts, parts.size() - 1);
  return IsFolder(parent) ? parent : path;
}

FolderSearch::FolderSearch(std::string volumeRoot, std::string storeFolder)
    : volumeRoot_(std::move(volumeRoot)), storeFolder_(std::move(storeFolder)) {}

FolderSearch::~FolderSearch() {
  if (task_.joinable()) {
    int8_t expected = kFindNothing;
    breakFinding_.compare_exchange_strong(expected, kFindStopped);
    task_.join();
  }
}

void FolderSearch::Join() {
  if (task_.joinable()) task_.join();
}

bool FolderSearch::Declined(int8_t code) const {
  return code >= 0 && code <= kFindLastCode && declined_[static_cast<size_t>(code)];
}

void FolderSearch::Decline(int8_t code) {
  if (code >= 0 && code <= kFindLastCode) declined_[static_cast<size_t>(code)] = true;
}

std::string FolderSearch::DefaultFolder() const { return JoinFolderPath(volumeRoot_, kDefaultFolder); }

bool FolderSearch::QuickSearch(const FindCallbacks& ui) {
  Join();
  declined_.fill(false);
  breakFinding_.store(kFindNothing);
  Say(ui, kFinding);

  // The shared CC folder, without a question.
  std::string found;
  for (size_t i = 0; i < kSharedFolderVersionCount; ++i) {
    if (!FindSubfolderByName(volumeRoot_, "Applications", kSharedFolderVersions[i], false, false, &found))
      continue;
    std::string support;
    if (FindSubfolderByName(volumeRoot_, "Library", "Application Support", false, false, &support)) {
      path_ = JoinFolderPath(support, "Adobe/Plug-Ins/CC");
      CreateDirectories(path_);  // a failure is told by the copy step
      breakFinding_.store(kFindShared);
      Say(ui, kCompleted);
      return true;
    }
    break;
  }

  for (size_t i = 0; i < kQuickVersionCount; ++i) {
    const QuickVersion& v = kQuickVersions[i];
    if (Declined(v.code)) continue;
    if (!FindSubfolderByName(volumeRoot_, "Applications", v.name, false, v.endExactly, &found)) continue;
    if (!HasPlugInsChild(found)) continue;
    std::string destination;
    if (!FolderStep(v.step, found, &destination)) {
      Decline(v.code);
      continue;
    }
    // The question shows the very folder the copy will use.
    std::string question = std::string(FoundLine(v.code, true)) + kInstallHereQuestion + destination;
    if (ui.yesNo && ui.yesNo(question)) {
      path_ = destination;
      breakFinding_.store(v.code);
      Say(ui, kCompleted);
      return true;
    }
    Decline(v.code);
    path_ = "/";  // a declined proposal is no destination
  }
  return false;
}

void FolderSearch::StartDeepSearch(PostToMain post, std::function<void(const std::string&)> status,
                                   std::function<void()> onFinished) {
  Join();
  breakFinding_.store(kFindNothing);
  taskHit_ = false;
  taskPath_.clear();
  running_.store(true);
  task_ = std::thread(&FolderSearch::DeepWalk, this, std::move(post), std::move(status),
                      std::move(onFinished));
}

void FolderSearch::DeepWalk(PostToMain post, std::function<void(const std::string&)> status,
                            std::function<void()> onFinished) {
  FindFolderTask([&](const std::string& text) {
    if (post && status) {
      auto show = status;
      post([show, text] { show(text); });
    }
  });
  running_.store(false);
  if (post && onFinished) post(std::move(onFinished));
}

int FolderSearch::FindFolderTask(const Status& status) {
  // The code was cleared when the task was started, before it ran: a Stop
  // pressed meanwhile stands.
  _FindState.store(0);
  FindFolder(volumeRoot_, status);
  _FindState.store(1);
  return 0;
}

int FolderSearch::FindFolderThread(const Status& status) {
  FindFolder(volumeRoot_, status);
  return 0;
}

void FolderSearch::FindFolder(const std::string& volumeRoot, const Status& status) {
  const int fd = open(volumeRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {  // an unreadable root ends the search at once
    if (fd >= 0) close(fd);
    return;
  }
  if (status) status(kFinding);
  branch_.assign(1, {st.st_dev, st.st_ino});
  IterateFolder(WalkedFolder{fd, volumeRoot, st.st_dev, 0}, kIterateSearch);
  branch_.clear();
  close(fd);
  const int8_t code = breakFinding_.load();
  if (status) status(code < 0 ? kStopped : code >= 1 ? kLocated : kCompleted);
}

int FolderSearch::IterateFolder(const WalkedFolder& folder, int mode) {
  if (breakFinding_.load() != kFindNothing) return 0;
  for (const WalkEntry& entry : ListWalkEntries(folder.fd)) {
    if (breakFinding_.load() != kFindNothing) break;
    if (const int err = DoSomethingWithThisObject(folder, entry, mode)) return err;
  }
  return 0;
}

int FolderSearch::DoSomethingWithThisObject(const WalkedFolder& parent, const WalkEntry& entry, int mode) {
  // Folders only, never hidden ones, never into an application bundle, and
  // never off the volume.
  if (breakFinding_.load() != kFindNothing || !IsWalkableFolder(entry, parent.device)) return 0;
  if (mode == kIteratePlugInsCheck) {
    if (EqualsIgnoringCase(entry.name, kPlugInsChild)) plugInFound_ = true;
    return 0;
  }
  const std::pair<dev_t, ino_t> id{entry.dev, entry.ino};
  if (std::find(branch_.begin(), branch_.end(), id) != branch_.end()) return 0;  // a bind mount of a parent
  const int fd = openat(parent.fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;  // unreadable: skipped
  const WalkedFolder child{fd, JoinFolderPath(parent.path, entry.name), parent.device, parent.depth + 1};
  for (size_t i = 0; i < kDeepVersionCount; ++i) {
    const PhotoshopVersion& v = kDeepVersions[i];
    if (Declined(v.code)) continue;
    if (!MatchesVersion(entry.name, v.patterns[0], v.endExactly) &&
        !MatchesVersion(entry.name, v.patterns[1], v.endExactly))
      continue;
    plugInFound_ = false;
    IterateFolder(child, kIteratePlugInsCheck);
    if (!plugInFound_) continue;
    std::string destination;
    if (!FolderStep(v.step, child.path, &destination)) {
      Decline(v.code);
      continue;
    }
    // Stop or Change may have come first; then their code stands.
    int8_t expected = kFindNothing;
    if (breakFinding_.compare_exchange_strong(expected, v.code)) {
      taskHit_ = true;
      taskPath_ = destination;
    }
    close(fd);
    return 0;  // the code now set unwinds the walk
  }
  if (child.depth < kMaxWalkDepth) {
    branch_.push_back(id);
    IterateFolder(child, kIterateSearch);
    branch_.pop_back();
  }
  close(fd);
  return 0;
}

void FolderSearch::SearchHere(const Status& status) {
  Join();
  breakFinding_.store(kFindNothing);
  taskHit_ = false;
  FindFolder(volumeRoot_, status);
  if (taskHit_) path_ = taskPath_;
  taskHit_ = false;
}

bool FolderSearch::HasPlugInsChild(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (fd < 0) return false;
  plugInFound_ = false;
  if (fstat(fd, &st) == 0) IterateFolder(WalkedFolder{fd, folder, st.st_dev, 0}, kIteratePlugInsCheck);
  close(fd);
  return plugInFound_;
}

FolderSearch::DeepOutcome FolderSearch::FinishDeepSearch(const FindCallbacks& ui) {
  Join();
  int8_t code = breakFinding_.load();
  if (taskHit_ && code >= 2 && code <= kFindLastCode) {
    taskHit_ = false;
    path_ = taskPath_;
    std::string question = std::string(FoundLine(code, false)) + kInstallHereQuestion + path_;
    if (ui.yesNo && ui.yesNo(question)) return DeepOutcome::Found;
    Decline(code);
    path_ = "/";
    breakFinding_.store(kFindNothing);
    return DeepOutcome::Declined;
  }
  if (code == kFindNothing) {
    if (ui.alert) ui.alert(kNothingFound);
    breakFinding_.store(kFindChosen);
    path_ = DefaultFolder();
    return DeepOutcome::NothingFound;
  }
  return DeepOutcome::Ended;
}

FolderSearch::DeepOutcome FolderSearch::RunDeepSearch(const FindCallbacks& ui) {
  for (;;) {
    std::mutex lock;
    std::vector<std::function<void()>> posted;
    StartDeepSearch(
        [&](std::function<void()> f) {
          std::lock_guard<std::mutex> hold(lock);
          posted.push_back(std::move(f));
        },
        ui.status, nullptr);
    Join();
    for (auto& f : posted) f();
    DeepOutcome outcome = FinishDeepSearch(ui);
    if (outcome != DeepOutcome::Declined) return outcome;
  }
}

void FolderSearch::StopButton() {
  if (path_ == "/") path_ = DefaultFolder();
  breakFinding_.store(kFindStopped);
}

void FolderSearch::ChangeButton(const std::string* chosen,
                                const std::function<std::string(const std::string&)>& checkVolume,
                                const FindCallbacks& ui) {
  if (chosen) {
    std::string refusal = checkVolume ? checkVolume(*chosen) : std::string();
    if (!refusal.empty()) {
      if (ui.alert) ui.alert(refusal);  // the earlier destination stays
    } else {
      path_ = CheckSubFolderInPath(*chosen, storeFolder_);
    }
  }
  breakFinding_.store(kFindChosen);
}
