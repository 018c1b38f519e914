/*
 * Traces the borders between the regions of a byte mask into points and ribs. FindBorderLines
 * codes at every pixel corner which border edges leave it, and TraceDirection walks these edges,
 * clearing them as it goes. GoBorder runs the whole path: load, trace, simplify, drop tiny loops,
 * then write malloc'ed arrays. Failures inside are thrown as constant messages or bad_alloc, and
 * GoBorder turns them into false and lastError_.
 */
#include "engine/MeshBuilder.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

const char kErrLoadMask[] = "Error! CMeshBuilder::LoadMask: Cannot load input mask!";
const char kErrBorders[] = "Error! CMeshBuilder::FindBorderLines: Cannot create raster of borders.";

// The order matters twice: searches take the first match in it, and LeftOf relies on each
// direction's bit being twice the one before.
constexpr int kDirs[4] = {kEdgeRight, kEdgeDown, kEdgeLeft, kEdgeUp};

struct Offset {
  int dc, dr;
};

// The pixel on the right-hand side of a move along an edge (y grows down).
Offset RightOf(int bit) {
  // Corner (c, r) is the upper left corner of pixel (c, r), so a move to the right has that very
  // pixel on its right-hand side.
  switch (bit) {
    case kEdgeRight: return {0, 0};
    case kEdgeDown: return {-1, 0};
    case kEdgeLeft: return {-1, -1};
    default: return {0, -1};
  }
}

// The left-hand pixel is the right-hand pixel of the edge before it in the cycle.
Offset LeftOf(int bit) { return RightOf(bit == kEdgeRight ? kEdgeUp : bit >> 1); }

int Opposite(int bit) { return bit == kEdgeRight ? kEdgeLeft : bit == kEdgeLeft ? kEdgeRight : bit == kEdgeDown ? kEdgeUp : kEdgeDown; }

void Step(int bit, int& c, int& r) {
  c += bit == kEdgeRight ? 1 : bit == kEdgeLeft ? -1 : 0;
  r += bit == kEdgeDown ? 1 : bit == kEdgeUp ? -1 : 0;
}

uint8_t PixelAt(const TCRaster<uint8_t>& mask, int c, int r, Offset o) { return mask.Get(ptrdiff_t(c) + o.dc, ptrdiff_t(r) + o.dr); }

// Only the edge bit goes. The junction mark stays, so the corner still ends later lines after some
// of its edges are used up.
void ClearBit(TCRaster<uint8_t>& corners, int c, int r, int bit) {
  corners.Put(c, r, static_cast<uint8_t>(corners.Get(c, r) & ~bit));
}

// bits & (bits - 1) removes the lowest set bit: 4 & 3 is 0, but 6 & 5 leaves 4.
bool SingleBit(int bits) { return bits != 0 && (bits & (bits - 1)) == 0; }

}  // namespace

uint8_t CornerCode(const TCRaster<uint8_t>& mask, int c, int r) {
  const uint8_t nw = mask.Get(c - 1, r - 1), ne = mask.Get(c, r - 1), sw = mask.Get(c - 1, r), se = mask.Get(c, r);
  uint8_t code = 0;
  // An edge is a border where the pixels on its two sides differ. With 1 in both left pixels and 2
  // in both right ones, only the down and up bits are set: a vertical border.
  if (ne != se) code |= kEdgeRight;
  if (sw != se) code |= kEdgeDown;
  if (nw != sw) code |= kEdgeLeft;
  if (nw != ne) code |= kEdgeUp;
  // Three borders always meet; four only where no diagonal pair is equal
  // (equal diagonals make a plain crossing).
  if (code == 7 || code == 11 || code == 13 || code == 14 || (code == 15 && ne != sw && nw != se)) code |= kJunction;
  return code;
}

CMeshBuilder::CMeshBuilder() = default;

CMeshBuilder::~CMeshBuilder() { DeleteLines(); }

void CMeshBuilder::DeleteLines() {
  for (CBorderLine* line : lines_) delete line;
  lines_.Clear();
}

bool CMeshBuilder::TraceDirection(bool forward, uint8_t colour, int row, int column, TCRaster<uint8_t>& mask,
                                  TCRaster<uint8_t>& corners, CBorderLine& line) {
  int c = column, r = row;
  const int startCode = corners.Get(c, r);
  int dir = 0;
  for (int bit : kDirs)
    if ((startCode & bit) && (colour == kOutsideColour || PixelAt(mask, c, r, RightOf(bit)) == colour)) {
      dir = bit;
      break;
    }
  if (!dir) return false;
  uint8_t traced = colour;
  if (colour == kOutsideColour && forward) {
    line.rightColour = PixelAt(mask, c, r, RightOf(dir));
    line.leftColour = PixelAt(mask, c, r, LeftOf(dir));
    traced = line.rightColour;
  }
  auto addPoint = [&] {
    CMyPoint* p = pointSet_.Add(static_cast<float>(c), static_cast<float>(r));
    forward ? line.PushBack(p) : line.PushFront(p);
  };

  int current = 0;
  int previous = kEdgeBits;  // all four until the first turn
  for (;;) {
    // No direction equals the initial 0, so the start corner becomes a point. After that only
    // turns add points, and a straight run costs none however long it is.
    if (dir != current) {
      addPoint();
      if (current) previous = current;
      current = dir;
    }
    // Each edge is walked once: clear it at both of its corners.
    ClearBit(corners, c, r, dir);
    Step(dir, c, r);
    ClearBit(corners, c, r, Opposite(dir));
    const int code = corners.Get(c, r);
    // The start is recognised by position, because its own edge bits may already be cleared.
    if ((code & kJunction) || (c == column && r == row)) {
      addPoint();
      return true;
    }
    const int bits = code & kEdgeBits;
    if (bits == 0) return false;
    if (SingleBit(bits)) {
      dir = bits;
      continue;
    }
    // A crossing: prefer the pair of moves that best repeats the way the
    // border came, so a staircase keeps its direction.
    const int history = current | previous;
    int best = 1000, winner = 0;
    for (int m : kDirs) {
      // Only moves that keep the traced colour on the right qualify, so the line cannot switch to
      // another region at the crossing.
      if (!(bits & m) || PixelAt(mask, c, r, RightOf(m)) != traced) continue;
      int nc = c, nr = r;
      Step(m, nc, nr);
      const int next = corners.Get(nc, nr);
      for (int m2 : kDirs) {
        if (!(next & m2) || PixelAt(mask, nc, nr, RightOf(m2)) != traced) continue;
        // Counts the directions in which the two moves and the history differ. After right and
        // down, another right and down pair scores 0, while down twice scores 1. On a tie the
        // earlier direction in kDirs wins.
        const int score = __builtin_popcount(static_cast<unsigned>((m | m2) ^ history));
        if (score < best) {
          best = score;
          winner = m;
        }
      }
    }
    // No two further moves keep the colour, so the line ends here and is still kept.
    if (!winner) {
      addPoint();
      return true;
    }
    dir = winner;
  }
}

void CMeshBuilder::FindBorderLines(TCRaster<uint8_t>& mask, BorderLines& lines) {
  if (mask.Empty()) throw kErrBorders;
  const int w = mask.Width(), h = mask.Height();
  // There is one more corner than pixels each way: a 4 x 3 mask has 5 x 4 corners.
  TCRaster<uint8_t> corners(w + 1, h + 1, 0);
  if (corners.Empty()) throw kErrBorders;
  for (int r = 0; r <= h; ++r)
    for (int c = 0; c <= w; ++c) corners.Put(c, r, CornerCode(mask, c, r));

  for (int r = 0; r <= h; ++r)
    for (int c = 0; c <= w; ++c) {
      // Several borders may leave one corner: trace until none is left. Every
      // trace clears at least the first edge it walks, so this ends.
      while (corners.Get(c, r) & kEdgeBits) {
        const bool junction = corners.Get(c, r) & kJunction;
        auto line = std::make_unique<CBorderLine>();
        bool ok = TraceDirection(true, kOutsideColour, r, c, mask, corners, *line);
        // The scan may meet an open line in its middle. The second trace then extends it from the
        // same corner at the front; walking the other way swaps the sides, hence the left colour.
        // A line from a junction already starts at its end.
        if (ok && !junction && !line->closed) ok = TraceDirection(false, line->leftColour, r, c, mask, corners, *line);
        // The failed line is freed by its unique_ptr, but its cleared edges stay cleared, so the
        // loop moves on to other edges.
        if (!ok) continue;
        if (!line->closed) {
          line->SetCursorFirst();
          line->points.front()->Set(kPtNode);
          line->points.back()->Set(kPtNode);
        }
        // The pointer is released only after Add returns, so the line is not leaked if Add throws.
        lines.Add(line.get());
        line.release();
      }
    }
}

bool CMeshBuilder::GoBorder(int width, int height, int rowLength, const uint8_t* mask, float tolerance, int step,
                            int32_t& pointCount, int32_t& ribCount, TPointSimple*& points, TRibSimple*& ribs) {
  pointCount = ribCount = 0;
  points = nullptr;
  ribs = nullptr;
  maxHalfCount = 0;
  lastError_ = nullptr;
  // Zero and negative values become 1 and larger ones are cut to 10. NaN passes the test on
  // purpose and becomes 10, since fmin returns its other argument.
  tolerance = tolerance > 0 || std::isnan(tolerance) ? std::fmin(tolerance, 10.0f) : 1.0f;
  step = step > 1 ? (step < 30 ? step : 30) : 2;
  try {
    if (!mask_.LoadFromMemory(height, width, rowLength, mask)) throw kErrLoadMask;
    FindBorderLines(mask_, lines_);
    for (CBorderLine* line : lines_) line->Approximate(pointSet_, static_cast<float>(step), tolerance);
    // A closed line of fewer than 4 points is dropped, and its points are marked deleted.
    lines_.RemoveIf([](CBorderLine* line) {
      if (!line->closed || line->Count() >= 4) return false;
      for (auto& p : line->points) p->Set(kPtTiny | kPtDeleted);
      delete line;
      return true;
    });
    // This must follow the removal: it clears the deleted mark from any point that a kept line
    // holds as well.
    for (CBorderLine* line : lines_)
      for (auto& p : line->points) {
        p->Set(kPtNode);
        p->Clear(kPtDeleted);
      }
    WriteOutput(pointCount, ribCount, points, ribs);
  } catch (const char* message) {
    lastError_ = message;
    DeleteLines();
    return false;
  } catch (const std::bad_alloc&) {
    lastError_ = "Error! CMeshBuilder: out of memory.";
    DeleteLines();
    return false;
  }
  DeleteLines();
  // Null points with both counts above 0 mean that malloc failed in WriteOutput. A mask without
  // usable borders leaves a count at 0 and is a success.
  return points != nullptr || pointCount == 0 || ribCount == 0;
}

void CMeshBuilder::WriteOutput(int32_t& pointCount, int32_t& ribCount, TPointSimple*& points, TRibSimple*& ribs) {
  auto counted = [](const CBorderLine* line) {
    // Lines facing the raster's outside run along the tile's edge.
    return line->rightColour != kOutsideColour && line->leftColour != kOutsideColour && line->Count() > 1;
  };
  size_t nPoints = 0, nRibs = 0;
  for (CBorderLine* line : lines_)
    if (counted(line)) {
      nPoints += line->Count();
      nRibs += line->Count() - 1;
    }
  // Each counted line has one rib fewer than points, so this check covers the rib count too.
  if (nPoints > INT32_MAX) throw kErrBorders;
  pointCount = static_cast<int32_t>(nPoints);
  ribCount = static_cast<int32_t>(nRibs);
  if (nPoints == 0 || nRibs == 0) return;
  points = static_cast<TPointSimple*>(std::malloc(nPoints * sizeof(TPointSimple)));
  ribs = static_cast<TRibSimple*>(std::malloc(nRibs * sizeof(TRibSimple)));
  if (!points || !ribs) {
    std::free(points);
    std::free(ribs);
    points = nullptr;
    ribs = nullptr;
    return;  // counts stay set; GoBorder reports the failure
  }
  int32_t pi = 0, ri = 0;
  for (CBorderLine* line : lines_) {
    if (!counted(line)) continue;
    // Each line writes its points in one run from first, so its ribs join neighbours in the array
    // and never reach into another line.
    const int32_t first = pi;
    const float half = static_cast<float>(line->Count() / 2);  // at least 1 here
    if (half > maxHalfCount) maxHalfCount = half;
    for (auto& p : line->points) points[pi++] = {p->x, p->y};
    // The weight peaks in the middle of the line and falls to 0 at its ends.
    float k = half - 1;
    // With 5 points half is 2 and k runs 1, 0, -1, -2, giving rib weights of 1.5, 2, 1.5 and 0.
    // With 2 points the single rib has k = 0 and weight 1.
    for (int32_t i = first; i + 1 < pi; ++i, k -= 1) {
      const float q = std::fabs(k) / half;
      ribs[ri++] = {i, i + 1, (1 - q * q) * half};
    }
  }
}
