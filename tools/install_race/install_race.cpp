// install_race [ROUNDS] [PRESETS] [FOLDER]: rounds of two installs of the
// plug-in folder started together over an earlier install holding PRESETS
// users' presets, while a third process saves presets the way the plug-in
// does (holding the lock beside the installed folder) and, every third
// round, one install is killed at a random moment. After each round the
// next install must end whole and every preset that was reported saved must
// be there. Prints one line a round that lost something, and a summary.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "installer/core/CopyEngine.h"
#include "platform/mac/DurableFile.h"
#include "platform/mac/InstallLock.h"

namespace fs = std::filesystem;

namespace {

void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string MakePayload(const std::string& root, char fill) {
  const std::string item = root + "/Tesserlace";
  for (int i = 0; i < 40; ++i) Write(item + "/Tesserlace.plugin/Contents/Resources/r" + std::to_string(i), std::string(4096, fill));
  Write(item + "/Tesserlace/Presets/Basic/Frost.tslset", std::string("frost ") + fill);
  fs::create_directories(item + "/Tesserlace/Presets/User");
  return item;
}

int Install(const std::string& payload, const std::string& dest) {
  CopyControl control;
  const int err = CopyItemTopLevel(payload, dest, control);
  if (err) std::fprintf(stderr, "%s\n", CopyFailureText(control).c_str());
  return err;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
  const int presets = argc > 2 ? std::atoi(argv[2]) : 3000;
  std::string work = argc > 3 ? argv[3] : (fs::temp_directory_path() / "tsl-race-XXXXXX").string();
  if (argc <= 3 && !mkdtemp(work.data())) return 2;
  const std::string oldPayload = MakePayload(work + "/Old", 'o'), newPayload = MakePayload(work + "/New", 'n');
  const std::string dest = work + "/Plug-Ins";
  fs::create_directories(dest);
  if (Install(oldPayload, dest) != 0) return 2;
  const std::string user = dest + "/Tesserlace/Tesserlace/Presets/User";
  for (int i = 0; i < presets; ++i) Write(user + "/P" + std::to_string(i) + ".tslset", std::to_string(i));
  const std::string lock = InstallLockPathFor(dest + "/Tesserlace");
  std::mt19937 random(12345);
  int lostRounds = 0, failedInstalls = 0, saves = 0, kills = 0;
  for (int round = 0; round < rounds; ++round) {
    // The saver writes presets until told to stop; each reported saved is
    // listed in a file of its own.
    const std::string savedList = work + "/saved-" + std::to_string(round);
    const pid_t saver = fork();
    if (saver == 0) {
      std::ofstream list(savedList);
      for (int n = 0;; ++n) {
        {
          PresetsHold hold(lock);
          const std::string name = "R" + std::to_string(round) + "-" + std::to_string(n) + ".tslset";
          if (hold.held() && WriteFileDurably(user + "/" + name, name, 0644) == 0) list << name << std::endl;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a user between two saves
      }
    }
    pid_t installs[2];
    for (int k = 0; k < 2; ++k) {
      installs[k] = fork();
      if (installs[k] == 0) _exit(Install((round + k) % 2 ? oldPayload : newPayload, dest) == 0 ? 0 : 1);
    }
    if (round % 3 == 2) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 200000));
      kill(installs[0], SIGKILL);
      ++kills;
    }
    for (int k = 0; k < 2; ++k) {
      int status = 0;
      waitpid(installs[k], &status, 0);
      const bool killed = WIFSIGNALED(status);
      if (!killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) ++failedInstalls;
    }
    kill(saver, SIGKILL);
    waitpid(saver, nullptr, 0);
    // The next install finishes what a killed one left.
    if (Install(newPayload, dest) != 0) ++failedInstalls;
    int lost = 0;
    for (int i = 0; i < presets; ++i)
      if (!fs::exists(user + "/P" + std::to_string(i) + ".tslset")) ++lost;
    std::ifstream list(savedList);
    for (std::string name; std::getline(list, name); ++saves)
      if (!fs::exists(user + "/" + name)) ++lost;
    fs::remove(savedList);
    for (const auto& e : fs::directory_iterator(dest)) {
      const std::string name = e.path().filename();
      if (name != "Tesserlace" && name != ".Tesserlace.lock") {
        std::printf("round %d: left in the destination: %s\n", round, name.c_str());
        ++lost;
      }
    }
    if (lost) {
      ++lostRounds;
      std::printf("round %d: %d presets or leftovers wrong\n", round, lost);
    }
  }
  std::printf("%d rounds, %d kills, %d saves during installs: %d rounds lost something, %d installs failed\n", rounds,
              kills, saves, lostRounds, failedInstalls);
  if (argc <= 3) fs::remove_all(work);
  return lostRounds || failedInstalls ? 1 : 0;
}
