// The mesh builder's 2-D grids and its growable pointer array.
#ifndef TESSERLACE_ENGINE_RASTER_H
#define TESSERLACE_ENGINE_RASTER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

// A grid of T; every read outside it gives the outside value and every write
// outside it is ignored.
template <class T>
class TCRaster {
 public:
  TCRaster(int width, int height, T outside) : outside_(outside) { SetSize(height, width); }
  explicit TCRaster(T outside) : outside_(outside) {}
  virtual ~TCRaster() = default;
  TCRaster(const TCRaster&) = delete;
  TCRaster& operator=(const TCRaster&) = delete;

  virtual bool LoadImage(void*) { return false; }  // placeholder for file loaders

  bool SetSize(int height, int width) { return SetSize(height, width, width); }
  // Rows rowLength elements apart (at least width).
  bool SetSize(int height, int width, int rowLength) {
    Free();
    if (height <= 0 || width <= 0 || rowLength < width) return false;
    const size_t h = static_cast<size_t>(height), stride = static_cast<size_t>(rowLength);
    if (stride > std::numeric_limits<size_t>::max() / sizeof(T) / h) return false;
    try {
      block_.assign(stride * h, T());
      rows_.resize(h);
    } catch (const std::bad_alloc&) {
      Free();
      return false;
    }
    for (size_t i = 0; i < h; ++i) rows_[i] = block_.data() + i * stride;
    width_ = width;
    height_ = height;
    return true;
  }
  // SetSize, then rowLength x height elements copied from src.
  bool LoadFromMemory(int height, int width, int rowLength, const void* src) {
    if (!src || !SetSize(height, width, rowLength)) return false;
    std::memcpy(block_.data(), src, block_.size() * sizeof(T));
    return true;
  }

  T Get(ptrdiff_t x, ptrdiff_t y) const { return Inside(x, y) ? rows_[size_t(y)][size_t(x)] : outside_; }
  void Put(ptrdiff_t x, ptrdiff_t y, T v) {
    if (Inside(x, y)) rows_[size_t(y)][size_t(x)] = v;
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return rows_.empty(); }
  T Outside() const { return outside_; }

 private:
  bool Inside(ptrdiff_t x, ptrdiff_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  void Free() {
    rows_.clear();
    block_.clear();
    block_.shrink_to_fit();
    width_ = height_ = 0;
  }

  std::vector<T*> rows_;
  std::vector<T> block_;
  T outside_;
  int width_ = 0;
  int height_ = 0;
};

// A growable array that reserves N at construction and doubles its capacity
// when it fills. It does not own what its pointers point to.
template <class T, size_t N>
class TCStorage {
 public:
  TCStorage() { items_.reserve(N); }
  void Add(const T& x) {
    items_.push_back(x);
    CheckReserves();
  }
  size_t Count() const { return items_.size(); }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }
  void Clear() { items_.clear(); }
  typename std::vector<T>::iterator begin() { return items_.begin(); }
  typename std::vector<T>::iterator end() { return items_.end(); }
  template <class Pred>
  void RemoveIf(Pred pred) {
    size_t out = 0;
    for (size_t i = 0; i < items_.size(); ++i)
      if (!pred(items_[i])) items_[out++] = items_[i];
    items_.resize(out);
  }

 private:
  void CheckReserves() {
    if (items_.size() == items_.capacity()) items_.reserve(items_.capacity() * 2);
  }
  std::vector<T> items_;
};

#endif
