/*
 * Turns SVG path data limited to the M, L, C and Z commands, absolute or relative, into a
 * DocumentPath. Run reads one command letter or one set of coordinates at a time and hands the
 * coordinates to Segment, which adds knots to the subpath being built; FinishSubPath moves that
 * subpath into the result. The current point is shared state, used by relative coordinates and by
 * drawing that resumes after Z. The first error ends the parse, and the caller's path changes only
 * on success.
 */
#include "hostapp/SvgPath.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace hostapp {

namespace {

constexpr size_t kMaxPathData = 1 << 20;
constexpr size_t kMaxKnots = 100000;
constexpr double kMaxCoordinate = 1e7;

class Parser {
 public:
  Parser(const std::string& s, DocumentPath* path, std::string* error) : s_(s), path_(path), error_(error) {}

  bool Run() {
    if (s_.size() > kMaxPathData) return Fail("path data longer than 1 MiB");
    char command = 0;
    SkipSeparators();
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (std::isalpha(static_cast<unsigned char>(c))) {
        if (!std::strchr("MmLlCcZz", c)) return Fail(std::string("unsupported path command '") + c + "'");
        // Catches a letter straight after another that still needs coordinates, as in "M L 1 2".
        if (awaitingNumbers_) return Fail("expected a number");
        if (path_->subpaths.empty() && !open_ && c != 'M' && c != 'm') return Fail("path data must start with M");
        command = c;
        ++pos_;
        awaitingNumbers_ = command != 'Z' && command != 'z';
        if (command == 'Z' || command == 'z') {
          if (!ClosePath()) return false;
          // Z takes no numbers, so any that follow it must have a new letter first.
          command = 0;
        }
      } else if (!command) {
        return Fail("expected a path command");
      } else {
        // A letter stays in force for further sets: "L 1 1 2 2" comes here twice and adds two
        // knots.
        if (!Segment(command)) return false;
        awaitingNumbers_ = false;
        if (command == 'M') command = 'L';  // coordinates after a move are lines
        if (command == 'm') command = 'l';
      }
      SkipSeparators();
    }
    if (awaitingNumbers_) return Fail("expected a number");
    FinishSubPath();
    // Checked once at the end; until then the limit on the text's length bounds the number of
    // knots.
    if (knots_ > kMaxKnots) return Fail("more than 100000 path points");
    return true;
  }

 private:
  // Returns false so that callers can return it directly. The position counts from 1.
  bool Fail(const std::string& why) {
    *error_ = why + " at character " + std::to_string(pos_ + 1);
    return false;
  }

  void SkipSeparators() {
    while (pos_ < s_.size() && (std::isspace(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == ',')) ++pos_;
  }

  bool Number(double* v) {
    SkipSeparators();
    if (pos_ >= s_.size()) return Fail("expected a number");
    const char* begin = s_.data() + pos_;
    const char* end = s_.data() + s_.size();
    const char* p = begin;
    if (*p == '+') ++p;  // from_chars takes no plus sign
    // Stops at the first character that cannot belong to the number, so "1-2" reads as 1 and then
    // -2 with no separator.
    auto [next, ec] = std::from_chars(p, end, *v);
    if (ec != std::errc() || p == next) return Fail("expected a number");
    // from_chars also accepts "inf" and "nan", which are refused here. pos_ has not moved yet, so
    // the message points at the number's start.
    if (!std::isfinite(*v) || std::fabs(*v) > kMaxCoordinate) return Fail("coordinate out of range");
    pos_ += static_cast<size_t>(next - begin);
    return true;
  }

  bool Point(bool relative, double* x, double* y) {
    if (!Number(x) || !Number(y)) return false;
    if (relative) *x += curX_, *y += curY_;
    return true;
  }

  bool Segment(char command) {
    const bool rel = std::islower(static_cast<unsigned char>(command));
    double x, y;
    switch (std::toupper(static_cast<unsigned char>(command))) {
      case 'M':
        // Read before the new subpath starts, because a relative move counts from the old current
        // point.
        if (!Point(rel, &x, &y)) return false;
        FinishSubPath();
        StartSubPath(x, y);
        return true;
      case 'L':
        if (!Point(rel, &x, &y)) return false;
        EnsureSubPath();
        AddKnot(x, y, x, y);
        return true;
      // Run lets no other letter through. All three points are relative to the same current point,
      // which moves only in AddKnot: "c 1 0 2 0 3 0" from (10, 10) gives controls (11, 10) and
      // (12, 10) and end (13, 10).
      default: {  // C
        double x1, y1, x2, y2;
        if (!Point(rel, &x1, &y1) || !Point(rel, &x2, &y2) || !Point(rel, &x, &y)) return false;
        EnsureSubPath();
        // The first control belongs to the previous knot, which EnsureSubPath guarantees is there;
        // the second becomes the new knot's incoming one.
        sub_.knots.back().outX = x1;
        sub_.knots.back().outY = y1;
        AddKnot(x, y, x2, y2);
        return true;
      }
    }
  }

  void StartSubPath(double x, double y) {
    sub_ = SubPath{};
    sub_.knots.push_back(PathKnot{x, y, x, y, x, y});
    ++knots_;
    open_ = true;
    startX_ = curX_ = x;
    startY_ = curY_ = y;
  }
  // A drawing command after Z starts a new subpath at the closed one's start.
  void EnsureSubPath() {
    if (!open_) StartSubPath(curX_, curY_);
  }
  void AddKnot(double x, double y, double inX, double inY) {
    // The outgoing control rests on the point itself until a following C moves it.
    sub_.knots.push_back(PathKnot{inX, inY, x, y, x, y});
    ++knots_;
    curX_ = x;
    curY_ = y;
  }

  bool ClosePath() {
    if (!open_) return Fail("Z without a subpath");
    // A last point on the start merges into the start, which takes its incoming control.
    if (sub_.knots.size() > 1) {
      const PathKnot& last = sub_.knots.back();
      if (last.x == sub_.knots.front().x && last.y == sub_.knots.front().y) {
        sub_.knots.front().inX = last.inX;
        sub_.knots.front().inY = last.inY;
        sub_.knots.pop_back();
      }
    }
    sub_.closed = true;
    FinishSubPath();
    curX_ = startX_;
    curY_ = startY_;
    return true;
  }

  // Does nothing when no subpath is open, so it can be called after Z and at the end alike.
  void FinishSubPath() {
    if (open_) path_->subpaths.push_back(std::move(sub_));
    sub_ = SubPath{};
    open_ = false;
  }

  const std::string& s_;
  DocumentPath* path_;
  std::string* error_;
  size_t pos_ = 0;
  size_t knots_ = 0;
  SubPath sub_;
  bool open_ = false;
  bool awaitingNumbers_ = false;  // a command letter not yet followed by its numbers
  double curX_ = 0, curY_ = 0, startX_ = 0, startY_ = 0;
};

}  // namespace

bool ParseSvgPath(const std::string& data, DocumentPath* path, std::string* error) {
  // Parsed aside so that a failure leaves *path as it was; on success the old name is carried
  // over.
  DocumentPath parsed;
  if (!Parser(data, &parsed, error).Run()) return false;
  if (parsed.subpaths.empty()) {
    *error = "the path data holds no points";
    return false;
  }
  parsed.name = path->name;
  *path = std::move(parsed);
  return true;
}

}  // namespace hostapp
