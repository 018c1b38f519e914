// Pointer input faked through the X server's XTEST extension, on a
// connection of its own. X's headers stay in FakeXInput.cpp: their macros
// clash with ours and with GoogleTest's.
#ifndef TESSERLACE_DIALOG_TESTS_FAKEXINPUT_H
#define TESSERLACE_DIALOG_TESTS_FAKEXINPUT_H

class FakeXInput {
 public:
  FakeXInput();
  ~FakeXInput();
  FakeXInput(const FakeXInput&) = delete;
  FakeXInput& operator=(const FakeXInput&) = delete;

  // False without a display or without XTEST.
  bool usable() const;
  // Root-window coordinates, y down.
  void move(int x, int y);
  void button(bool down);
  // Waits until the server has taken everything sent.
  void flush();

 private:
  void* dpy_;
};

#endif
