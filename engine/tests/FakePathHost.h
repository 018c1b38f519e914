// A stand-in host for the work-path import: a filter record whose property
// procs serve path records built in the test and whose handle procs keep
// count of the handles alive.
#ifndef TESSERLACE_ENGINE_TESTS_FAKEPATHHOST_H
#define TESSERLACE_ENGINE_TESTS_FAKEPATHHOST_H

#include <cstdint>
#include <map>
#include <vector>

#include "platform/pluginapi/PluginAPI.h"

// The host's saved-path records (26 bytes each, big-endian), with points
// given in document pixels and stored as 8.24 fractions of the document.
class PathRecords {
 public:
  PathRecords(double docWidth, double docHeight) : w_(docWidth), h_(docHeight) {}
  PathRecords& Length(bool closed, int16_t knots);
  // A knot at (x, y) with both control points on the anchor (a corner).
  PathRecords& Corner(bool closed, double x, double y);
  PathRecords& Knot(int16_t selector, double preX, double preY, double x, double y, double leaveX, double leaveY);
  // A record with this selector and raw big-endian values.
  PathRecords& Raw(int16_t selector, const int32_t v[6]);
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void Put16(int16_t v);
  void Put32(int32_t v);
  int32_t Fraction(double pixels, double size) const;
  double w_, h_;
  std::vector<uint8_t> bytes_;
};

class FakePathHost {
 public:
  FakePathHost(int16_t width, int16_t height, double hDpi = 72, double vDpi = 72);
  ~FakePathHost();
  FakePathHost(const FakePathHost&) = delete;
  FakePathHost& operator=(const FakePathHost&) = delete;

  // Serves this path as index 0 and the work path.
  void SetWorkPath(const std::vector<uint8_t>& records);

  FilterRecord record{};
  HandleProcs handleProcs{};
  PropertyProcs propertyProcs{};
  int16_t result = noErr;  // the host result cell (gResult)

  int32_t pathCount = 0;
  OSErr pathCountError = noErr;
  bool hasWorkPathIndex = true;
  int32_t workPathIndex = 0;
  OSErr pathError = noErr;
  std::map<int32_t, std::vector<uint8_t>> paths;
  int32_t lastPathIndexAsked = -1;

  int liveHandles = 0;
  int lockedHandles = 0;
};

#endif
