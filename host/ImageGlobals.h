// Image globals shared by the filter run, the staging, the engine, the
// renderer and the preview, with the two working RGBA buffers.
#ifndef TESSERLACE_HOST_IMAGEGLOBALS_H
#define TESSERLACE_HOST_IMAGEGLOBALS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

extern int32_t _width, _height;      // working tile (the out rectangle of the pass)
extern int32_t _rowbytes;            // stride of _byte and _byte1: 4 * _width
extern int32_t _widthIn, _heightIn;  // the whole filter rectangle
extern int32_t _planes;              // pixel stride of the working buffers: always 4
extern uint8_t _depth;               // host sample depth, 8 when the host says 0
extern uint8_t _Deep;                // 1 for 16-bit samples
extern uint8_t _SOURCECMYKMODE;
extern uint8_t* _byte;               // engine result, RGBA
extern uint8_t* _byte1;              // staged source, RGBA
extern uint8_t _haveMask;
extern uint8_t* _bytemsk;
extern int32_t _rowbytesmsk;
extern int32_t Starti, Startj;       // tile origin in proxy pixels
extern float ScaleF;                 // image pixels per tile pixel

// Frees _byte, _byte1 and the pattern image.
void EngineDelete();

// The working buffers are owned here; these allocate and free them.
uint8_t* AllocWorkingBuffer(size_t bytes);
// A zeroed buffer; a large one on whole huge pages where the system has them
// (the first touch of a small page costs far more than writing it).
// (Without hugePages, on small pages: for a buffer whose rows are backed a
// few at a time, where a huge page would back a hundred rows ahead.)
uint8_t* AllocZeroedWorkingBuffer(size_t bytes, bool hugePages = true);
void FreeWorkingBuffer(uint8_t*& p);

// The last reader of a pass (the final write-back) gives the working
// buffers' rows back as it is done with them, so that the host's result
// grows while they shrink: rows of _byte and _byte1 go back as they are
// done, in whatever order and on whatever threads they finish.
// Only for buffers freed after the pass: rows given back read as zero.
class WorkingRowsRelease {
 public:
  WorkingRowsRelease(ptrdiff_t rows, size_t rowBytes);
  // Rows first <= r < end of both buffers done, or of _byte alone, or of
  // _byte1 alone; each row of each buffer is told once.
  enum Which { kBoth, kResult, kSource };
  void Done(ptrdiff_t first, ptrdiff_t end, Which which = kBoth);

 private:
  struct Block {
    uint8_t* p = nullptr;  // null: a buffer not mapped by pages (kept whole)
    std::unique_ptr<std::atomic<size_t>[]> done;  // bytes done of each huge page
  };
  Block blocks_[2];
  size_t used_, rowBytes_;
};

// Where the final pass's rows go once the render has drawn them. Only a
// render drawn in bands tells its rows; the rest stay in _byte for the
// caller after doEngine.
struct FinishedRows {
  // Rows y0 <= y < y1 drawn for good (the write-back, on the drawing
  // threads, for rows no other call has). The engine reads those rows of
  // _byte no more, and of the staged source _byte1 only the rows from
  // `reach` above the lowest row not yet told down (0: only rows still to
  // draw; -1: any row).
  void (*drawn)(int y0, int y1, int reach, void* context);
  // Every row of _byte1 is needed again, as staged from the host's source,
  // and none may be given up after; called at most once a pass, with the
  // engine waiting for it. Null: the engine keeps _byte1 whole.
  void (*wholeAgain)(void* context);
  void* context;
};
// Installs the sink (null: none; the caller keeps it alive).
void SetFinishedRows(const FinishedRows* sink);
const FinishedRows* FinishedRowsSink();

// The pattern image (100 x 100 RGB, a malloc'ed block) is
// owned by the process; the parameter record only mirrors the pointer.
void SetPatternImage(uint8_t* owned);
uint8_t* PatternImageOwned();

void SETPROGRESSOR(float done, float total);
void ShowProgressEng(float done, float total);


#endif
