#include "installer/core/CopyProc.h"

#include <limits.h>

#include <cstdint>
#include <new>
#include <utility>

#include "installer/core/Directories.h"
#include "installer/core/PathComponents.h"

const char kCopyStoppedText[] = "The Coppying process has been stopped";
const char kPathTooLongText[] = "The destination path is too long.";

FSRef _aSourceFolderCS5;
const FSRef* _SourceFolderCS5 = nullptr;

namespace {
constexpr size_t kCopyBuffer = 256 * 1024;
}

bool PrepareCopy(const CopySetup& setup, const std::function<void(const std::string&)>& alert,
                 CopyPlan* plan) {
  auto say = [&](const char* text) {
    if (alert) alert(text);
  };
  // The folder name is joined to our resources path: anything but one plain
  // name could reach outside it, and an empty one would install the whole
  // resources folder.
  if (!IsPlainComponent(setup.storeFolder)) {
    say("The Subfolder setting of config.txt must be a single folder name");
    return false;
  }
  // "/" means no destination was chosen; it is never one.
  if (!IsPlainAbsolutePath(setup.destination) || SplitPath(setup.destination).empty()) {
    say("No destination folder");
    return false;
  }
  std::string destination = JoinComponents(SplitPath(setup.destination), SIZE_MAX);
  // Nothing could be made or opened there: say why, before making any of it.
  bool tooLong = destination.size() >= PATH_MAX;
  for (const std::string& part : SplitPath(destination)) tooLong |= part.size() > NAME_MAX;
  if (tooLong) {
    say(kPathTooLongText);
    return false;
  }
  if (!IsFolder(destination)) CreateDirectories(destination);
  if (!IsFolder(destination)) {
    say("No destination folder");
    return false;
  }
  std::string common = JoinFolderPath(setup.resources, setup.storeFolder);
  if (!IsFolder(common)) {
    say("No source folder");
    return false;
  }
  bool cs3 = setup.bigEndian || (setup.code >= 2 && setup.code <= 4);
  _aSourceFolderCS5.path = JoinFolderPath(JoinFolderPath(setup.resources, cs3 ? "CS3" : "CS5"), setup.storeFolder);
  _SourceFolderCS5 = IsFolder(_aSourceFolderCS5.path) ? &_aSourceFolderCS5 : nullptr;
  if (!_SourceFolderCS5) {
    say("No CS5 source folder!");
    say("No source folder");
    return false;
  }
  plan->destination = destination;
  plan->sources = {common, _SourceFolderCS5->path};
  if (setup.code > 7) {
    std::string cc = JoinFolderPath(JoinFolderPath(setup.resources, "CC2014"), setup.storeFolder);
    if (IsFolder(cc))
      plan->sources.push_back(cc);
    else
      say("No source folder!");
  }
  return true;
}

CopyResult RunCopyPlan(const CopyPlan& plan, CopyControl& control) {
  // The sources overlay each other in one install: a stop or a failure in
  // any of them leaves the destination as it was.
  if (CopyItemsTopLevel(plan.sources, plan.destination, control) != 0) return CopyResult::Failed;
  return control.stopped ? CopyResult::Stopped : CopyResult::Done;
}

CopyTask::~CopyTask() {
  if (task_.joinable()) _BreakCopying.store(255);
  if (task_.joinable()) task_.join();
}

bool CopyTask::Start(CopyPlan plan, PostToMain post, std::function<void(const std::string&)> showItem,
                     std::function<void()> onFinished,
                     const std::function<void(const std::string&)>& alert) {
  if (task_.joinable()) task_.join();
  control_ = CopyControl();
  try {
    control_.buffer.resize(kCopyBuffer);
  } catch (const std::bad_alloc&) {
    if (alert) alert("Cannot Alloc Memory to copying.");
    return false;
  }
  _BreakCopying.store(0);  // the copy step begins
  control_.stop = &_BreakCopying;
  if (post && showItem) {
    control_.onItem = [post, showItem](const std::string& name) {
      std::string copy = name;
      post([showItem, copy] { showItem(copy); });
    };
  }
  running_.store(true);
  task_ = std::thread([this, plan = std::move(plan), post, onFinished = std::move(onFinished)]() mutable {
    result_ = RunCopyPlan(plan, control_);
    running_.store(false);
    if (post && onFinished) post(std::move(onFinished));
  });
  return true;
}

CopyResult CopyTask::Finish() {
  if (task_.joinable()) task_.join();
  return result_;
}
