/*
 * Answers one selector with a fixed version; any other selector, or a null response, gets an error
 * and nothing is written.
 */
#include "platform/mac/Gestalt.h"

namespace {
constexpr uint32_t kSysv = 0x73797376;  // 'sysv'
constexpr int32_t kSystemVersion = 0x1090;
constexpr int16_t kGestaltUndefSelectorErr = -5551;
}  // namespace

int16_t Gestalt(uint32_t selector, int32_t* response) {
  if (selector != kSysv || !response) return kGestaltUndefSelectorErr;
  *response = kSystemVersion;
  return 0;
}

bool NSApplicationLoad() { return true; }
