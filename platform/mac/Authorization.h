// Administrator rights and the privileged relaunch. The right is held when
// the process runs as root; otherwise the relaunch goes through pkexec (its
// own password prompt) when it exists, and fails when it does not. Tests swap
// the whole policy for a scripted one and record the relaunch.
#ifndef TESSERLACE_PLATFORM_MAC_AUTHORIZATION_H
#define TESSERLACE_PLATFORM_MAC_AUTHORIZATION_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef int32_t OSStatus;

constexpr OSStatus errAuthorizationSuccess = 0;
constexpr OSStatus errAuthorizationDenied = -60005;
constexpr OSStatus errAuthorizationCanceled = -60006;
constexpr OSStatus errAuthorizationToolExecuteFailure = -60031;
// The privileged program ran and failed (or was killed): see
// LastPrivilegedExitStatus.
constexpr OSStatus errAuthorizationToolEnvironmentError = -60032;

typedef uint32_t AuthorizationFlags;
constexpr AuthorizationFlags kAuthorizationFlagDefaults = 0;
constexpr AuthorizationFlags kAuthorizationFlagInteractionAllowed = 1;
constexpr AuthorizationFlags kAuthorizationFlagExtendRights = 2;
constexpr AuthorizationFlags kAuthorizationFlagPreAuthorize = 16;
constexpr AuthorizationFlags kAuthorizationFlagDestroyRights = 8;

struct AuthorizationItem {
  const char* name;
  size_t valueLength;
  void* value;
  uint32_t flags;
};
struct AuthorizationRights {
  uint32_t count;
  AuthorizationItem* items;
};
struct OpaqueAuthorizationRef;
typedef OpaqueAuthorizationRef* AuthorizationRef;

OSStatus AuthorizationCreate(const AuthorizationRights* rights, const void* environment, AuthorizationFlags flags,
                             AuthorizationRef* out);
OSStatus AuthorizationCopyRights(AuthorizationRef ref, const AuthorizationRights* rights, const void* environment,
                                 AuthorizationFlags flags, AuthorizationRights** outRights);
// Starts `path` with `args` (null-terminated) holding the right and waits
// for it; the communication pipe is not offered (`pipe` is set to null).
// errAuthorizationToolEnvironmentError when it ran but did not end with 0.
OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef ref, const char* path, AuthorizationFlags flags,
                                            char* const* args, void** pipe);
OSStatus AuthorizationFree(AuthorizationRef ref, AuthorizationFlags flags);

// How the last privileged program ended, as a shell gives it back: its
// exit code, or 128 + the signal that killed it (0 before any).
int LastPrivilegedExitStatus();

// Whether this process holds the right now (effective uid 0 under the real
// policy).
bool ProcessHasAdminRight();

// The program's own executable, never argv[0].
std::string OwnExecutablePath();

// A policy in place of the real one, for tests.
struct AuthorizationPolicy {
  std::function<OSStatus()> copyRights;  // the prompt: grant, refuse or cancel
  std::function<OSStatus(const std::string& path, const std::vector<std::string>& args)> execute;
  std::function<bool()> hasRight;
};
// Null restores the real policy.
void SetAuthorizationPolicyForTesting(const AuthorizationPolicy* policy);

#endif
