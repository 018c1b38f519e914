// The X11 back end: real windows drawn with cairo, input from the X server.
#ifndef TESSERLACE_PLATFORM_UI_X11BACKEND_H
#define TESSERLACE_PLATFORM_UI_X11BACKEND_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Backend.h"

namespace ui {

class Window;

// Null (and `*error` says why) when no X display can be opened; `display`
// names one, else DISPLAY does.
std::unique_ptr<Backend> CreateX11Backend(std::string* error, const char* display = nullptr);

// For tests that drive the server: the X window of `window` and its
// position on the root window; false unless the X11 back end is running.
bool X11WindowGeometry(const Window& window, unsigned long* xid, int* rootX, int* rootY);
// The window's pixels as the X server holds them, saved as a PNG, or as
// rows of 0xRRGGBB (read on the back end's own connection, so after
// everything it has drawn).
bool X11ScreenshotPNG(const Window& window, const std::string& path);
bool X11WindowPixels(const Window& window, std::vector<uint32_t>* pixels, int* width, int* height);
// The root window's size and the colour (0xRRGGBB) of one of its pixels as
// the screen shows it; false unless the X11 back end is running.
bool X11RootGeometry(int* width, int* height);
bool X11ScreenPixel(int rootX, int rootY, unsigned long* rgb);
// Moves the pointer to (x, y) of the root window and clicks the left button
// through the XTEST extension; false without it.
bool X11FakeClick(int rootX, int rootY);

}  // namespace ui

#endif
