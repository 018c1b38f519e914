/*
 * Finds the folder a Photoshop plug-in is to be copied into. QuickSearch tries known names under
 * Applications and asks before using a versioned hit; the deep search walks from the volume's root
 * on a worker thread, and FinishDeepSearch turns its result into a question or the default folder.
 * _BreakFinding joins the two sides: kFindNothing lets a walk go on, while a version code, Stop or
 * Change ends it. The worker leaves its hit in _FoundFolder, to be read after Join; path_ belongs
 * to the calling side. Declined versions are skipped until the next QuickSearch.
 */
#include "installer/core/LRFind.h"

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

// Looks for pattern anywhere in name or, with endExactly, at its end, both ignoring case. With the
// pattern "CC", "Photoshop CC 2014" passes only the first test and "Photoshop CC" passes both. A
// null pattern matches nothing. The size test keeps the subtraction below from wrapping round.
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

bool SubfolderSearch::FindSubfolderByName(const std::string& volumeRoot, const std::string& subPath,
                                          const std::string& name, bool recursive) {
  FSRef root;
  bool folder = false;
  if (FSPathMakeRef(volumeRoot.c_str(), &root, &folder) != noErr || !folder) return false;
  return FindSubfolderByNameRef(&root, subPath, name, recursive);
}

// Points *folder at subPath below it when that is a real folder, so the caller's FSRef changes;
// otherwise the search runs in the folder as given. _FoundPathSub is meaningful only after a true
// result, since a failed search does not clear it.
bool SubfolderSearch::FindSubfolderByNameRef(FSRef* folder, const std::string& subPath, const std::string& name,
                                             bool recursive) {
  const std::string below = JoinFolderPath(folder->path, subPath);
  if (!subPath.empty() && IsRealFolder(below)) folder->path = below;
  _BreakFindingSub = false;
  WalkedFolder start;
  if (!branch_.Open(folder->path, &start)) return false;
  IterateFolderSub(start, name, recursive);
  branch_.Leave(start);
  return _BreakFindingSub;
}

// Together with DoSomethingWithThisObjectSub this goes depth first in name order: with recursive
// set, a hit deep inside "A" comes before one named "B" beside it. _BreakFindingSub, set by the
// hit, makes each level above return.
int SubfolderSearch::IterateFolderSub(const WalkedFolder& folder, const std::string& name, bool recursive) {
  if (_BreakFindingSub) return 0;
  for (const WalkEntry& entry : ListWalkEntries(folder.fd)) {
    if (const int err = DoSomethingWithThisObjectSub(folder, entry, name, recursive)) return err;
    if (_BreakFindingSub) break;
  }
  return 0;
}

int SubfolderSearch::DoSomethingWithThisObjectSub(const WalkedFolder& parent, const WalkEntry& entry,
                                                  const std::string& name, bool recursive) {
  if (!IsWalkableFolder(entry, parent.device)) return 0;
  const bool match = wholeName ? EqualsIgnoringCase(entry.name, name) : MatchesVersion(entry.name, name.c_str(), _EndExactly);
  if (match) {
    _BreakFindingSub = true;
    _FoundPathSub = JoinFolderPath(parent.path, entry.name);
    _FoundFolderSub.path = _FoundPathSub;
    return 0;
  }
  WalkedFolder child;
  if (!recursive || parent.depth >= kMaxWalkDepth || !branch_.Enter(parent, entry, &child)) return 0;
  const int err = IterateFolderSub(child, name, recursive);
  branch_.Leave(child);
  return err;
}

// Gives the folder the copy should go to, or an empty string when "Plug-ins" or a needed "Filters"
// is absent. An installed copy found below "Plug-ins" takes precedence over step, and "Filters" is
// then not looked for.
std::string PluginsDestination(const std::string& photoshopFolder, PluginsStep step) {
  std::string plugins = FindChildFolder(photoshopFolder, "Plug-ins");
  if (plugins.empty()) return std::string();
  std::string pluginsPath = JoinFolderPath(photoshopFolder, plugins);

  // An installed copy: its parent by path components, compared whole, below
  // the plug-ins folder only (a "Quillmark" higher up is someone else's).
  SubfolderSearch installed;
  installed.wholeName = true;
  FSRef candidate{photoshopFolder};
  if (installed.FindSubfolderByNameRef(&candidate, plugins, kPluginBundleName, true)) {
    std::vector<std::string> base = SplitPath(pluginsPath);
    std::vector<std::string> parts = SplitPath(installed._FoundPathSub);
    size_t end = parts.size() - 1;  // without the bundle
    // Stops at the outermost folder named kPluginFolderName. With /Applications/PS/Plug-ins as
    // base (3 parts) and the bundle in such a folder directly below it (5 parts), end starts at 4,
    // i = 3 matches and end becomes 3, which gives /Applications/PS/Plug-ins. Without such a
    // folder the result is the bundle's own parent.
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

// Steps up one level when the path ends in storeFolder: with "Store", /Vol/Plug-ins/store becomes
// /Vol/Plug-ins if that is a folder. A single component stays, since its parent would be "/",
// which path_ uses for no destination.
std::string CheckSubFolderInPath(const std::string& path, const std::string& storeFolder) {
  if (storeFolder.empty()) return path;
  std::vector<std::string> parts = SplitPath(path);
  if (parts.size() < 2 || !EqualsIgnoringCase(parts.back(), storeFolder)) return path;
  std::string parent = JoinComponents(parts, parts.size() - 1);
  return IsFolder(parent) ? parent : path;
}

FolderSearch::FolderSearch(std::string volumeRoot, std::string storeFolder)
    : volumeRoot_(std::move(volumeRoot)), storeFolder_(std::move(storeFolder)) {}

// A std::thread that is still joinable must not be destroyed, and the task uses this object, so
// the walk is told to stop and waited for. The exchange leaves a code that is already set alone.
FolderSearch::~FolderSearch() {
  if (task_.joinable()) {
    int8_t expected = kFindNothing;
    _BreakFinding.compare_exchange_strong(expected, kFindStopped);
    task_.join();
  }
}

void FolderSearch::Join() {
  if (task_.joinable()) task_.join();
}

namespace {
// Each version code's decline flag; none for the codes that are no version.
uint8_t FolderSearch::*const kDeclineFlags[kFindLastCode + 1] = {
    nullptr,           nullptr,           &FolderSearch::_NoCS2,    &FolderSearch::_NoCS3,
    &FolderSearch::_NoCS4, &FolderSearch::_NoCS5, &FolderSearch::_NoCS6, &FolderSearch::_NoCS7,
    &FolderSearch::_NoCC2014, &FolderSearch::_NoCC2015, &FolderSearch::_NoCC2016};
}  // namespace

uint8_t* FolderSearch::DeclineFlag(int8_t code) {
  if (code < 0 || code > kFindLastCode || !kDeclineFlags[code]) return nullptr;
  return &(this->*kDeclineFlags[code]);
}

bool FolderSearch::Declined(int8_t code) const {
  if (code < 0 || code > kFindLastCode || !kDeclineFlags[code]) return false;
  return this->*kDeclineFlags[code] != 0;
}

void FolderSearch::Decline(int8_t code) {
  if (uint8_t* flag = DeclineFlag(code)) *flag = 1;
}

// The copy makes the folder of a path that names none yet, so only an
// existing folder is referred to.
void FolderSearch::ReferToPath() {
  // _FoundFolder is either null or points at this object's own _aFoundFolder. A path_ of "/" means
  // no destination and gives null without asking the file system.
  bool folder = false;
  const bool exists = path_ != "/" && FSPathMakeRef(path_.c_str(), &_aFoundFolder, &folder) == noErr && folder;
  _FoundFolder = exists ? &_aFoundFolder : nullptr;
}

void FolderSearch::SetEarlierDestination(const std::string& path) {
  path_ = path.empty() ? "/" : path;
  ReferToPath();
}

std::string FolderSearch::DefaultFolder() const { return JoinFolderPath(volumeRoot_, kDefaultFolder); }

// Joins first because the worker uses the decline flags and the found folder. The code must then
// be kFindNothing, or HasPlugInsChild would return before looking at an entry. True means path_
// holds the destination; after false, a deep search still skips the versions declined here.
bool FolderSearch::QuickSearch(const FindCallbacks& ui) {
  Join();
  for (int8_t code = 2; code <= kFindLastCode; ++code) *DeclineFlag(code) = 0;
  _BreakFinding.store(kFindNothing);
  Say(ui, kFinding);
  _PlugInFound = false;

  // The shared CC folder, without a question.
  SubfolderSearch applications;
  for (size_t i = 0; i < kSharedFolderVersionCount; ++i) {
    if (!applications.FindSubfolderByName(volumeRoot_, "Applications", kSharedFolderVersions[i], false)) continue;
    SubfolderSearch library;
    if (library.FindSubfolderByName(volumeRoot_, "Library", "Application Support", false)) {
      path_ = JoinFolderPath(library._FoundPathSub, "Adobe/Plug-Ins/CC");
      CreateDirectories(path_);  // a failure is told by the copy step
      ReferToPath();
      _BreakFinding.store(kFindShared);
      Say(ui, kCompleted);
      return true;
    }
    break;
  }

  for (size_t i = 0; i < kQuickVersionCount; ++i) {
    const QuickVersion& v = kQuickVersions[i];
    if (Declined(v.code)) continue;
    applications._EndExactly = v.endExactly;  // for this step only
    const bool found = applications.FindSubfolderByName(volumeRoot_, "Applications", v.name, false);
    applications._EndExactly = false;
    if (!found || !HasPlugInsChild(applications._FoundPathSub)) continue;
    std::string destination;
    if (!FolderStep(v.step, applications._FoundPathSub, &destination)) {
      Decline(v.code);
      _PlugInFound = false;
      continue;
    }
    // The question shows the very folder the copy will use.
    std::string question = std::string(FoundLine(v.code, true)) + kInstallHereQuestion + destination;
    if (ui.yesNo && ui.yesNo(question)) {
      path_ = destination;
      ReferToPath();
      _BreakFinding.store(v.code);
      Say(ui, kCompleted);
      return true;
    }
    Decline(v.code);
    path_ = "/";  // a declined proposal is no destination
    _FoundFolder = nullptr;
  }
  return false;
}

// What the worker relies on is set before the thread starts: clearing the code later could wipe
// out a Stop. With running_ already true, a button pressed at once leaves _FoundFolder to the
// worker. Join must come first, as assigning to a joinable std::thread ends the program.
void FolderSearch::StartDeepSearch(PostToMain post, std::function<void(const std::string&)> status,
                                   std::function<void()> onFinished) {
  Join();
  _BreakFinding.store(kFindNothing);
  _FoundFolder = nullptr;  // the task's hit, if any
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
  // Cleared before onFinished is posted, so that the handler no longer sees a running search.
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
  WalkedFolder root;
  if (!branch_.Open(volumeRoot, &root)) return;  // an unreadable root ends the search at once
  if (status) status(kFinding);
  IterateFolder(root, kIterateSearch);
  branch_.Leave(root);
  const int8_t code = _BreakFinding.load();
  if (status) status(code < 0 ? kStopped : code >= 1 ? kLocated : kCompleted);
}

int FolderSearch::IterateFolder(const WalkedFolder& folder, int mode) {
  if (_BreakFinding.load() != kFindNothing) return 0;
  for (const WalkEntry& entry : ListWalkEntries(folder.fd)) {
    if (_BreakFinding.load() != kFindNothing) break;
    if (const int err = DoSomethingWithThisObject(folder, entry, mode)) return err;
  }
  return 0;
}

int FolderSearch::DoSomethingWithThisObject(const WalkedFolder& parent, const WalkEntry& entry, int mode) {
  // Folders only, never hidden ones, never into an application bundle, and
  // never off the volume.
  if (_BreakFinding.load() != kFindNothing || !IsWalkableFolder(entry, parent.device)) return 0;
  if (FindIgnoringCase(entry.name, AppEx) != std::string::npos) return 0;
  if (mode == kIteratePlugInsCheck) {
    if (EqualsIgnoringCase(entry.name, PlugIns)) _PlugInFound = true;
    return 0;
  }
  WalkedFolder child;
  if (!branch_.Enter(parent, entry, &child)) return 0;
  for (size_t i = 0; i < kDeepVersionCount; ++i) {
    const PhotoshopVersion& v = kDeepVersions[i];
    if (Declined(v.code)) continue;
    if (!MatchesVersion(entry.name, v.patterns[0], v.endExactly) &&
        !MatchesVersion(entry.name, v.patterns[1], v.endExactly))
      continue;
    _PlugInFound = false;
    IterateFolder(child, kIteratePlugInsCheck);
    if (!_PlugInFound) continue;
    std::string destination;
    if (!FolderStep(v.step, child.path, &destination)) {
      Decline(v.code);
      _PlugInFound = false;
      continue;
    }
    // Stop or Change may have come first; then their code stands.
    int8_t expected = kFindNothing;
    // The code is claimed first and only a successful claim writes the found folder, so a search
    // stopped before this point ends with _FoundFolder still null.
    if (_BreakFinding.compare_exchange_strong(expected, v.code)) {
      _aFoundFolder.path = destination;
      _FoundFolder = &_aFoundFolder;
    }
    branch_.Leave(child);
    return 0;  // the code now set unwinds the walk
  }
  // With the limit at 100, a child at depth 99 is still searched, while one at depth 100 can match
  // itself but is not walked further.
  if (child.depth < kMaxWalkDepth) IterateFolder(child, kIterateSearch);
  branch_.Leave(child);
  return 0;
}

void FolderSearch::SearchHere(const Status& status) {
  Join();
  _BreakFinding.store(kFindNothing);
  _FoundFolder = nullptr;
  FindFolder(volumeRoot_, status);
  if (_FoundFolder) path_ = _FoundFolder->path;
}

bool FolderSearch::HasPlugInsChild(const std::string& folder) {
  WalkBranch branch;
  WalkedFolder start;
  _PlugInFound = false;
  if (!branch.Open(folder, &start)) return false;
  IterateFolder(start, kIteratePlugInsCheck);
  branch.Leave(start);
  return _PlugInFound;
}

// Join makes the worker's plain fields readable here. A proposal needs both _FoundFolder and a
// version code, because a Stop or Change pressed after the hit overwrites the code, and then the
// user's choice counts. A missing yesNo counts as a refusal.
FolderSearch::DeepOutcome FolderSearch::FinishDeepSearch(const FindCallbacks& ui) {
  Join();
  int8_t code = _BreakFinding.load();
  if (_FoundFolder && code >= 2 && code <= kFindLastCode) {
    path_ = _FoundFolder->path;
    std::string question = std::string(FoundLine(code, false)) + kInstallHereQuestion + path_;
    if (ui.yesNo && ui.yesNo(question)) return DeepOutcome::Found;
    Decline(code);
    path_ = "/";
    _FoundFolder = nullptr;
    _BreakFinding.store(kFindNothing);
    return DeepOutcome::Declined;
  }
  if (code == kFindNothing) {
    if (ui.alert) ui.alert(kNothingFound);
    _BreakFinding.store(kFindChosen);
    _FoundFolder = nullptr;  // a candidate declined earlier is no destination
    path_ = DefaultFolder();
    return DeepOutcome::NothingFound;
  }
  ReferToPath();  // stopped, or the user's folder: what the window shows
  return DeepOutcome::Ended;
}

// Repeats the search until the outcome is something other than Declined. It comes to an end
// because each refusal sets one more decline flag and the next walk skips that version.
FolderSearch::DeepOutcome FolderSearch::RunDeepSearch(const FindCallbacks& ui) {
  for (;;) {
    // The worker appends to posted under this lock; both outlive it thanks to the Join below. The
    // status texts are then shown by the calling thread, after the walk is over.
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

// Overwrites whatever code is there, even that of a hit. While the worker runs, ReferToPath would
// write the same fields as it does, so only path_ is changed, which the worker does not touch.
void FolderSearch::StopButton() {
  if (path_ == "/") path_ = DefaultFolder();
  _BreakFinding.store(kFindStopped);
  if (!running_.load()) ReferToPath();  // else the task's end does it
}

// A null chosen brings no new folder, and a non-empty refusal from checkVolume also keeps path_.
// kFindChosen is stored in each case, so a running walk ends even then.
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
  _BreakFinding.store(kFindChosen);
  if (!running_.load()) ReferToPath();
}
