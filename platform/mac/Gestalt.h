// System facts the plug-in asks for by selector, and the application services
// its windowed roads load first.
#ifndef TESSERLACE_PLATFORM_MAC_GESTALT_H
#define TESSERLACE_PLATFORM_MAC_GESTALT_H

#include <cstdint>

// 'sysv' answers the system version as 0xMMmb (0x1090 = 10.9).
int16_t Gestalt(uint32_t selector, int32_t* response);

// Brings up the application services a window needs; harmless to repeat.
bool NSApplicationLoad();

// Scope of autoreleased objects; nothing is autoreleased here, so it only marks the scope.
class NSAutoreleasePool {
 public:
  NSAutoreleasePool() = default;
  NSAutoreleasePool(const NSAutoreleasePool&) = delete;
  NSAutoreleasePool& operator=(const NSAutoreleasePool&) = delete;
};

#endif
