// Input faked through the X server's XTEST extension, and what a window
// manager reads of a window, on a connection of its own. X's headers stay in
// FakeXInput.cpp: their macros clash with ours and with GoogleTest's.
#ifndef TESSERLACE_PLATFORM_UI_TESTS_FAKEXINPUT_H
#define TESSERLACE_PLATFORM_UI_TESTS_FAKEXINPUT_H

#include <string>
#include <vector>

class FakeXInput {
 public:
  FakeXInput();
  // Gives back the spare key's mapping and the lock keys as they were.
  ~FakeXInput();
  FakeXInput(const FakeXInput&) = delete;
  FakeXInput& operator=(const FakeXInput&) = delete;

  // False without a display or without XTEST.
  bool usable() const;
  // Root-window coordinates, y down.
  void move(int x, int y);
  // Button 1 is the left, 3 the right.
  void button(bool down, int which = 1);
  // Returns once the click has been passed on to the window under it.
  void click(int x, int y, int which = 1);
  void waitUntilPointerFree();
  // A key by its keysym (X's numbering); false when the keyboard has none.
  bool key(unsigned long keysym, bool down);
  bool tap(unsigned long keysym);
  // Types printable ASCII, holding Shift where the keyboard wants it.
  bool type(const std::string& text);
  // A key code the keyboard leaves unused, made to type `plain` and, with
  // Shift, `shifted` (as another layout would); false when none is free.
  bool mapSpareKey(unsigned long plain, unsigned long shifted);
  // Presses and releases that key, with Shift when `shifted`.
  bool tapSpare(bool shifted);
  bool capsLockOn() const;
  bool numLockOn() const;
  // Waits until the server has taken everything sent.
  void flush();

  // What a window manager reads of a top-level window.
  struct WindowProperties {
    bool ok = false;
    std::string name;     // WM_NAME
    std::string netName;  // _NET_WM_NAME (UTF-8)
    std::string resName, resClass;  // WM_CLASS
    unsigned long transientFor = 0;  // WM_TRANSIENT_FOR, 0 without
    bool modal = false;              // _NET_WM_STATE holds _NET_WM_STATE_MODAL
    std::string type;                // _NET_WM_WINDOW_TYPE's first
    bool closeBox = true;            // _MOTIF_WM_HINTS leaves the close to the window manager
  };
  WindowProperties properties(unsigned long xid) const;
  // The mapped top-level windows whose WM_NAME is `name` (inside a window
  // manager's frames too).
  std::vector<unsigned long> windowsNamed(const std::string& name) const;
  // The window has the keyboard focus.
  bool hasFocus(unsigned long xid) const;
  // The window that owns a selection ("CLIPBOARD", "PRIMARY"); 0 for none.
  unsigned long selectionOwner(const char* selection) const;
  // A window's content on the root window: corner (y down) and size.
  bool geometry(unsigned long xid, int* x, int* y, int* width, int* height) const;
  // Moves and resizes a window the way a window manager does.
  void moveResize(unsigned long xid, int x, int y, int width, int height);
  bool screenSize(int* width, int* height) const;
  // What a window manager, or any other program, may send a window: a ping
  // (WM_PROTOCOLS with _NET_WM_PING), and a message of a type of its own.
  void ping(unsigned long xid, long serial);
  void sendMessage(unsigned long xid, const char* type);
  // The ping's answer, on the root window, has come.
  bool pingAnswered(unsigned long xid, long serial);

 private:
  void* dpy_;
  int spareCode_ = 0;
  bool capsAtStart_ = false, numAtStart_ = false;
};

#endif
