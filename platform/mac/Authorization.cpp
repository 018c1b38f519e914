/*
 * Models the Authorization Services calls on top of pkexec and the effective uid. A caller creates
 * a reference, gets it granted by AuthorizationCopyRights and only then can run a program with
 * AuthorizationExecuteWithPrivileges, which blocks until that program ends. Each hook set in the
 * test policy replaces its real counterpart, and a hook left empty falls back to the real
 * behaviour. The exit status of the last real run is kept in one process-wide variable.
 */
#include "platform/mac/Authorization.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>

extern char** environ;

struct OpaqueAuthorizationRef {
  bool granted = false;
};

namespace {

std::unique_ptr<AuthorizationPolicy>& Policy() {
  static std::unique_ptr<AuthorizationPolicy> p;
  return p;
}

std::string FindPkexec() {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    const std::string p = std::string(dir) + "pkexec";
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return std::string();
}

int gLastExitStatus = 0;

// Runs argv and waits: pkexec returns only when the privileged copy ends.
OSStatus SpawnAndWait(const std::vector<std::string>& argv, bool throughPkexec) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so args[0] has to be a usable path. If the start fails,
  // gLastExitStatus keeps its earlier value.
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
    return errAuthorizationToolExecuteFailure;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal may interrupt the wait, which is then simply repeated.
    if (errno != EINTR) return errAuthorizationToolEnvironmentError;
  }
  // An exit with code 3 is stored as 3, and death by signal 9 as 128 + 9 = 137.
  gLastExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
  // These two codes have this meaning only when pkexec was the program started; run directly as
  // root, a program ending with 126 or 127 is an ordinary failure.
  if (throughPkexec && WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127))
    return errAuthorizationCanceled;  // pkexec: prompt dismissed or not authorised
  // A privileged copy that failed or was killed is no success.
  return gLastExitStatus == 0 ? errAuthorizationSuccess : errAuthorizationToolEnvironmentError;
}

OSStatus RealExecute(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  if (geteuid() != 0) {
    const std::string pkexec = FindPkexec();
    if (pkexec.empty()) return errAuthorizationToolExecuteFailure;
    argv.push_back(pkexec);
  }
  const bool throughPkexec = !argv.empty();
  argv.push_back(path);
  argv.insert(argv.end(), args.begin(), args.end());
  return SpawnAndWait(argv, throughPkexec);
}

}  // namespace

// The reference belongs to the caller, who hands it to AuthorizationFree. It starts without the
// right.
OSStatus AuthorizationCreate(const AuthorizationRights*, const void*, AuthorizationFlags, AuthorizationRef* out) {
  if (!out) return errAuthorizationDenied;
  *out = new OpaqueAuthorizationRef;
  return errAuthorizationSuccess;
}

OSStatus AuthorizationCopyRights(AuthorizationRef ref, const AuthorizationRights*, const void*, AuthorizationFlags,
                                 AuthorizationRights** outRights) {
  if (!ref) return errAuthorizationDenied;
  if (outRights) *outRights = nullptr;
  // The real prompt is pkexec's own, at the relaunch; here the right is
  // promised and the relaunch may still be refused.
  const OSStatus r = Policy() && Policy()->copyRights ? Policy()->copyRights() : errAuthorizationSuccess;
  // Overwritten on each call, so a later refusal also takes back an earlier grant.
  ref->granted = r == errAuthorizationSuccess;
  return r;
}

OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef ref, const char* path, AuthorizationFlags,
                                            char* const* args, void** pipe) {
  if (pipe) *pipe = nullptr;
  if (!ref || !ref->granted || !path) return errAuthorizationDenied;
  std::vector<std::string> list;
  for (char* const* a = args; a && *a; ++a) list.emplace_back(*a);
  if (Policy() && Policy()->execute) return Policy()->execute(path, list);
  return RealExecute(path, list);
}

OSStatus AuthorizationFree(AuthorizationRef ref, AuthorizationFlags) {
  delete ref;
  return errAuthorizationSuccess;
}

int LastPrivilegedExitStatus() { return gLastExitStatus; }

bool ProcessHasAdminRight() {
  if (Policy() && Policy()->hasRight) return Policy()->hasRight();
  return geteuid() == 0;
}

std::string OwnExecutablePath() {
  char buf[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

void SetAuthorizationPolicyForTesting(const AuthorizationPolicy* policy) {
  // The policy is copied, so the caller's object may go away after the call.
  Policy() = policy ? std::make_unique<AuthorizationPolicy>(*policy) : nullptr;
}
