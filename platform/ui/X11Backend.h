// The X11 back end: real windows drawn with cairo, input from the X server.
#ifndef TESSERLACE_PLATFORM_UI_X11BACKEND_H
#define TESSERLACE_PLATFORM_UI_X11BACKEND_H

#include <memory>
#include <string>

#include "platform/ui/Backend.h"

namespace ui {

class Window;

// Null (and `*error` says why) when no X display can be opened.
std::unique_ptr<Backend> CreateX11Backend(std::string* error);

// For tests that drive the server: the X window of `window` and its
// position on the root window; false unless the X11 back end is running.
bool X11WindowGeometry(const Window& window, unsigned long* xid, int* rootX, int* rootY);
// The window's pixels as the X server holds them, saved as a PNG.
bool X11ScreenshotPNG(const Window& window, const std::string& path);
// The root window's size and the colour (0xRRGGBB) of one of its pixels as
// the screen shows it; false unless the X11 back end is running.
bool X11RootGeometry(int* width, int* height);
bool X11ScreenPixel(int rootX, int rootY, unsigned long* rgb);
// Moves the pointer to (x, y) of the root window and clicks the left button
// through the XTEST extension; false without it.
bool X11FakeClick(int rootX, int rootY);

}  // namespace ui

#endif
