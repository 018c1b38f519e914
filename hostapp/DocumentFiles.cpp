#include "hostapp/DocumentFiles.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "hostapp/ColorEngine.h"
#include "hostapp/HostThreads.h"
#include "hostapp/PathRecords.h"

namespace hostapp {

namespace {

// A file sample (0..255 or 0..65535) at the document's depth.
template <uint32_t fileMax, uint32_t docMax>
inline uint16_t Rescale(uint32_t v) {  // constant divisors: multiplications
  return static_cast<uint16_t>((uint64_t{v} * docMax + fileMax / 2) / fileMax);
}
// A stored 16-bit sample (above 32768 is not a colour: clamped) as the file's 0..65535.
inline uint16_t ToFile16(uint32_t v) {
  return static_cast<uint16_t>((std::min<uint32_t>(v, kMax16) * 65535u + kMax16 / 2) / kMax16);
}

// A grey mask of the selection image: luminance, weighted by alpha.
std::vector<uint8_t> MaskOf(const RasterImage& img) {
  std::vector<uint8_t> mask(static_cast<size_t>(img.width) * static_cast<size_t>(img.height));
  const uint32_t maxV = img.maxValue();
  const size_t n = static_cast<size_t>(img.channels);
  for (size_t i = 0; i < mask.size(); ++i) {
    const uint16_t* p = &img.samples[i * n];
    uint64_t grey = n >= 3 ? (299u * p[0] + 587u * p[1] + 114u * p[2] + 500) / 1000 : p[0];
    if (img.hasAlpha()) grey = grey * p[n - 1] / maxV;
    mask[i] = static_cast<uint8_t>((grey * 255 + maxV / 2) / maxV);
  }
  return mask;
}

}  // namespace

std::string FileStem(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? path : name;
}

namespace {

// One row of file samples (fetch(i) for i < width * n) into layer row y,
// with the depths and the mode fixed, so that the loop holds no test of them.
template <uint32_t FileDepth, uint32_t DocDepth, bool Cmyk, typename Fetch>
void ConvertRowAs(const Fetch& fetch, int32_t width, size_t n, Layer* layer, int32_t y) {
  constexpr int32_t kScale = DocDepth == 16 ? kMax16 : 255;
  constexpr uint32_t kFileMax = FileDepth == 16 ? 65535 : 255;
  constexpr int kColours = Cmyk ? 4 : 3;
  auto toDocument = [](uint32_t v) {
    return FileDepth == DocDepth && DocDepth == 8 ? static_cast<uint16_t>(v) : Rescale<kFileMax, kScale>(v);
  };
  const size_t planes = static_cast<size_t>(layer->samples.planes());
  const bool alpha = layer->transparency;
  uint8_t* row = layer->samples.Row(y);
  auto put = [row](size_t i, uint32_t v) {
    if constexpr (DocDepth == 16) {
      const uint16_t w = static_cast<uint16_t>(v);
      std::memcpy(row + 2 * i, &w, 2);
    } else {
      row[i] = static_cast<uint8_t>(v);
    }
  };
  for (int32_t x = 0; x < width; ++x) {
    const size_t s = static_cast<size_t>(x) * n, o = static_cast<size_t>(x) * planes;
    int32_t c[4];
    for (size_t k = 0; k < 3; ++k) c[k] = toDocument(fetch(s + (n >= 3 ? k : 0)));
    if constexpr (Cmyk) RgbToStoredCmyk(c[0], c[1], c[2], kScale, c);
    for (int k = 0; k < kColours; ++k) put(o + static_cast<size_t>(k), static_cast<uint32_t>(c[k]));
    if (alpha) put(o + planes - 1, toDocument(fetch(s + n - 1)));
  }
}

template <typename Fetch>
void ConvertRow(const Fetch& fetch, int32_t width, size_t n, int fileDepth, const Document& d, Layer* layer,
                int32_t y) {
  const bool cmyk = IsCmykMode(d.mode), deep = d.depth() == 16;
  if (fileDepth == 16) {
    if (deep) cmyk ? ConvertRowAs<16, 16, true>(fetch, width, n, layer, y) : ConvertRowAs<16, 16, false>(fetch, width, n, layer, y);
    else cmyk ? ConvertRowAs<16, 8, true>(fetch, width, n, layer, y) : ConvertRowAs<16, 8, false>(fetch, width, n, layer, y);
  } else {
    if (deep) cmyk ? ConvertRowAs<8, 16, true>(fetch, width, n, layer, y) : ConvertRowAs<8, 16, false>(fetch, width, n, layer, y);
    else cmyk ? ConvertRowAs<8, 8, true>(fetch, width, n, layer, y) : ConvertRowAs<8, 8, false>(fetch, width, n, layer, y);
  }
}

// A flag set once, and waited for.
class Signal {
 public:
  void Set() {
    {
      std::lock_guard<std::mutex> lock(m_);
      set_ = true;
    }
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return set_; });
  }

 private:
  bool set_ = false;
  std::mutex m_;
  std::condition_variable cv_;
};

// The layers' sizes, depths and alpha, from their images or their files' headers.
struct LayerHeader {
  int32_t width, height;
  int depth;
  bool alpha;
  int channels;
};

// The pages of the rows just ahead of the decoding, made on a thread of
// their own (faulted in one by one they would stall it), never more than a
// few megabytes ahead: the memory still grows with the rows that arrived.
class PagesAhead {
 public:
  explicit PagesAhead(SampleBuffer* s) : s_(s) {
    ahead_ = static_cast<int32_t>(std::max<size_t>(1, (size_t(8) << 20) / std::max<size_t>(1, s->rowBytes())));
    step_ = std::max<int32_t>(1, ahead_ / 8);
    if (HostThreadCount() < 3 || s->height() <= 2 * ahead_) return;
    // Two threads where there are cores for them: a fresh page of a memory
    // file is slow to make, and one thread falls behind the rows.
    const int threads = HostThreadCount() >= 6 ? 2 : 1;
    for (int i = 0; i < threads; ++i) {
      try {
        threads_.emplace_back([this] { Run(); });
      } catch (const std::system_error&) {  // no thread: the rows fault in as they are written
        break;
      }
    }
  }
  ~PagesAhead() {
    if (threads_.empty()) return;
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  PagesAhead(const PagesAhead&) = delete;
  PagesAhead& operator=(const PagesAhead&) = delete;

  // Rows before `row` are written.
  void Reached(int32_t row) {
    if (threads_.empty() || row < reached_ + ahead_ / 4) return;
    {
      std::lock_guard<std::mutex> lock(m_);
      reached_ = row;
    }
    cv_.notify_all();
  }

 private:
  // The threads make the next step of rows in turn.
  void Run() {
    for (;;) {
      int32_t from, until;
      {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return stop_ || made_ >= s_->height() || made_ < reached_ + ahead_; });
        if (stop_ || made_ >= s_->height()) return;
        from = made_;
        until = made_ = std::min({s_->height(), reached_ + ahead_, from + step_});
      }
      s_->Prefault(from, until);
    }
  }

  SampleBuffer* s_;
  int32_t ahead_ = 1, step_ = 1, reached_ = 0, made_ = 0;
  bool stop_ = false;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::thread> threads_;
};

// A file's rows into its layer as they are decoded: straight into the
// layer's rows where the file's layout is the layer's, else in batches
// converted on the host's threads.
// `begun` is called once the first row is in, the decoding's threads then started.
bool DecodeInto(PngReader* r, const LayerHeader& h, const Document& d, Layer* layer, std::string* error,
                const std::function<void()>& begun) {
  const size_t n = static_cast<size_t>(h.channels);
  const int depth = d.depth();
  if (!layer->samples.GrowRows(d.height)) throw std::bad_alloc();  // pages cost nothing until written
  const bool plain = !IsCmykMode(d.mode) && h.depth == depth && depth == 8 &&
                     n == static_cast<size_t>(layer->samples.planes()) && n >= 3;
  const bool plainCmyk = IsCmykMode(d.mode) && h.depth == 8 && depth == 8 && n == 3 && layer->samples.planes() == 4;
  PagesAhead pages(&layer->samples);
  const size_t fileRow = r->rowBytes();
  if (plain || plainCmyk) {
    // Straight into the layer's rows, or (8-bit RGB for CMYK) converted row
    // by row as each arrives, while it is in the cache: two of the file's
    // rows, the one the next is unfiltered against.
    std::unique_ptr<uint8_t[]> two(plainCmyk ? new uint8_t[2 * fileRow] : nullptr);
    auto fileRowAt = [&](int32_t y) {
      return plain ? layer->samples.Row(y) : two.get() + static_cast<size_t>(y & 1) * fileRow;
    };
    for (int32_t y = 0; y < d.height; ++y) {
      if (!r->ReadRowInto(fileRowAt(y), y > 0 ? fileRowAt(y - 1) : nullptr, error)) return false;
      if (plainCmyk) RgbPixelsToStoredCmyk8(fileRowAt(y), d.width, reinterpret_cast<uint8_t(*)[4]>(layer->samples.Row(y)));
      if (y == 0) begun();
      pages.Reached(y + 1);
    }
    return r->Finish(error);
  }
  // Slot 0 holds the row before the batch, which the next row is unfiltered against.
  const int32_t batch = static_cast<int32_t>(std::clamp<size_t>((size_t(4) << 20) / fileRow, 1, 4096));
  std::vector<uint8_t> rows((static_cast<size_t>(batch) + 1) * fileRow);
  auto slot = [&](int32_t i) { return rows.data() + static_cast<size_t>(i) * fileRow; };
  for (int32_t first = 0; first < d.height; first += batch) {
    const int32_t count = std::min(batch, d.height - first);
    for (int32_t i = 1; i <= count; ++i)
      if (!r->ReadRowInto(slot(i), slot(i - 1), error)) return false;
    if (first == 0) begun();
    ForEachPart(count, std::min(count, 4 * HostThreadCount()), [&](int32_t a, int32_t b) {
      for (int32_t i = a; i < b; ++i) {
        const uint8_t* row = slot(i + 1);
        if (h.depth == 16)
          ConvertRow([row](size_t k) { return static_cast<uint32_t>(row[2 * k] << 8 | row[2 * k + 1]); }, d.width, n,
                     16, d, layer, first + i);
        else
          ConvertRow([row](size_t k) { return static_cast<uint32_t>(row[k]); }, d.width, n, 8, d, layer, first + i);
      }
    });
    std::memcpy(slot(0), slot(count), fileRow);
    pages.Reached(first + count);
  }
  return r->Finish(error);
}

}  // namespace

bool BuildDocument(DocumentRequest request, Document* doc, std::string* error, const std::function<void()>& meanwhile) {
  if (request.layers.empty()) {
    *error = "the document needs a layer";
    return false;
  }
  // Every file is opened and its header read first: the document's depth
  // comes from all of them. Each is then read once, in order.
  std::vector<std::unique_ptr<PngReader>> readers(request.layers.size());
  std::vector<LayerHeader> heads;
  for (size_t i = 0; i < request.layers.size(); ++i) {
    const LayerImage& l = request.layers[i];
    if (l.file.empty()) {
      heads.push_back({l.image.width, l.image.height, l.image.depth, l.image.hasAlpha(), l.image.channels});
      continue;
    }
    readers[i] = std::make_unique<PngReader>();
    if (!readers[i]->Open(l.file, error)) return false;
    const PngReader& r = *readers[i];
    heads.push_back({r.width(), r.height(), r.depth(), r.hasAlpha(), r.channels()});
  }
  int depth = request.depth;
  if (depth == 0) {
    depth = 8;
    for (const LayerHeader& h : heads) depth = h.depth == 16 ? 16 : depth;
  }
  Document d;
  d.width = heads.front().width;
  d.height = heads.front().height;
  d.mode = ModeFor(request.cmyk ? 4 : 3, depth);
  for (size_t li = 0; li < request.layers.size(); ++li) {
    const LayerImage& l = request.layers[li];
    const LayerHeader& h = heads[li];
    if (h.width != d.width || h.height != d.height) {
      *error = l.source + " is " + std::to_string(h.width) + "x" + std::to_string(h.height) +
               ", but the document is " + std::to_string(d.width) + "x" + std::to_string(d.height);
      return false;
    }
    if (!d.AddLayer(l.name, h.alpha, 0, error, false)) {
      *error = l.source + ": " + *error;
      return false;
    }
    d.layers.back().visible = l.visible;
  }
  // The rows, on a thread of their own while `meanwhile` runs here. That
  // waits until the decoding's own threads are started: while a library
  // loads (the filter's, as a rule) no thread can be made, and the
  // decoding is the longer of the two.
  Signal begun;
  auto decode = [&](std::string* why) {
    struct Begin {
      Signal& s;
      ~Begin() { s.Set(); }
    } begin{begun};
    for (size_t li = 0; li < request.layers.size(); ++li) {
      Layer& layer = d.layers[li];
      if (PngReader* r = readers[li].get()) {
        if (!DecodeInto(r, heads[li], d, &layer, why, [&] { begun.Set(); })) return false;
        readers[li].reset();
        continue;
      }
      if (!layer.samples.GrowRows(d.height)) throw std::bad_alloc();
      const RasterImage& img = request.layers[li].image;
      const size_t n = static_cast<size_t>(heads[li].channels), perRow = static_cast<size_t>(d.width) * n;
      ForEachPart(d.height, 4 * HostThreadCount(), [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
          const uint16_t* src = img.samples.data() + static_cast<size_t>(y) * perRow;
          ConvertRow([src](size_t i) { return static_cast<uint32_t>(src[i]); }, d.width, n, img.depth, d, &layer, y);
        }
      });
    }
    return true;
  };
  bool decoded = false;
  std::exception_ptr failed;
  std::thread rows;
  if (meanwhile && HostThreadCount() > 1) {
    try {
      rows = std::thread([&] {
        try {
          decoded = decode(error);
        } catch (...) {
          failed = std::current_exception();
        }
      });
    } catch (const std::system_error&) {  // no thread: one after the other
    }
  }
  if (rows.joinable()) {
    struct Join {
      std::thread& t;
      ~Join() { t.join(); }
    } join{rows};
    begun.Wait();
    meanwhile();
  } else {
    decoded = decode(error);
    if (meanwhile) meanwhile();
  }
  if (failed) std::rethrow_exception(failed);
  if (!decoded) return false;
  if (request.hasSelection) {
    const RasterImage& sel = request.selection;
    if (sel.width != d.width || sel.height != d.height) {
      *error = request.selectionSource + " is " + std::to_string(sel.width) + "x" + std::to_string(sel.height) +
               ", but the document is " + std::to_string(d.width) + "x" + std::to_string(d.height);
      return false;
    }
    d.selection = MaskOf(sel);
    if (std::none_of(d.selection.begin(), d.selection.end(), [](uint8_t m) { return m != 0; })) {
      *error = request.selectionSource + " selects nothing";
      return false;
    }
  }
  for (size_t i = 0; i < request.paths.size(); ++i) {
    std::vector<uint8_t> records;
    if (!EncodePathRecords(request.paths[i], d.width, d.height, &records, error)) {
      if (i < request.pathSources.size()) *error = request.pathSources[i] + ": " + *error;
      return false;
    }
    d.paths.push_back(std::move(request.paths[i]));
  }
  d.workPath = d.paths.empty() ? -1 : 0;
  *doc = std::move(d);
  return true;
}

namespace {

// The target layer's rows as the files take them: the size and depth of the
// document, and how many channels a pixel has in the file.
PngRows LayerRowsShape(const Document& doc, int channels) {
  PngRows rows;
  rows.width = doc.width;
  rows.height = doc.height;
  rows.depth = doc.depth();
  rows.channels = channels;
  return rows;
}

// Sample i of a stored row: one byte, or two in the machine's order.
template <bool Deep>
inline uint32_t StoredSample(const uint8_t* row, size_t i) {
  if constexpr (!Deep) {
    return row[i];
  } else {
    uint16_t sample;
    std::memcpy(&sample, row + 2 * i, 2);
    return sample;
  }
}

// A sample in the file's layout at *out, moved on past it.
template <bool Deep>
inline void PutFileSample(uint8_t*& out, uint32_t v) {
  if constexpr (Deep) {
    const uint16_t f = ToFile16(v);
    out[0] = static_cast<uint8_t>(f >> 8), out[1] = static_cast<uint8_t>(f);
    out += 2;
  } else {
    *out++ = static_cast<uint8_t>(v);
  }
}

// One stored row as RGB (and alpha) in the file's layout: CMYK converted,
// grey repeated, colours clamped to the document's white.
template <bool Deep, bool Cmyk>
void FileRowOf(const uint8_t* row, int32_t width, size_t planes, bool alpha, bool grey, uint8_t* out) {
  constexpr uint32_t kScale = Deep ? kMax16 : 255;
  if constexpr (Cmyk && !Deep) {
    if (!alpha && planes == 4) {  // colours as the suite's
      StoredCmykToRgbPixels8(reinterpret_cast<const uint8_t(*)[4]>(row), width, out);
      return;
    }
  }
  if (!Cmyk && !grey && Deep) {
    // Every sample alike (alpha is clamped by the conversion too): a loop the compiler can widen.
    const size_t n = static_cast<size_t>(width) * planes;
    for (size_t i = 0; i < n; ++i) PutFileSample<true>(out, StoredSample<true>(row, i));
    return;
  }
  for (int32_t x = 0; x < width; ++x) {
    const size_t o = static_cast<size_t>(x) * planes;
    uint32_t c[3];
    if constexpr (Cmyk) {
      const uint32_t k = std::min(StoredSample<Deep>(row, o + 3), kScale);
      for (size_t j = 0; j < 3; ++j)
        c[j] = static_cast<uint32_t>(StoredCmykToRgbChannel(static_cast<int32_t>(std::min(StoredSample<Deep>(row, o + j), kScale)),
                                                            static_cast<int32_t>(k), static_cast<int32_t>(kScale)));
    } else {
      for (size_t j = 0; j < 3; ++j) c[j] = std::min(StoredSample<Deep>(row, o + (grey ? 0 : j)), kScale);
    }
    for (size_t j = 0; j < 3; ++j) PutFileSample<Deep>(out, c[j]);
    if (alpha) PutFileSample<Deep>(out, StoredSample<Deep>(row, o + planes - 1));
  }
}

// One stored row's colour planes as ink (0 = none), alpha as it is.
template <bool Deep>
void InkRowOf(const uint8_t* row, int32_t width, size_t planes, bool alpha, uint8_t* out) {
  constexpr uint32_t kScale = Deep ? kMax16 : 255;
  if (!alpha) {  // every sample alike: a loop the compiler can widen
    const size_t n = static_cast<size_t>(width) * planes;
    for (size_t i = 0; i < n; ++i) PutFileSample<Deep>(out, kScale - std::min(StoredSample<Deep>(row, i), kScale));
    return;
  }
  const size_t colours = planes - 1;
  for (int32_t x = 0; x < width; ++x) {
    const size_t o = static_cast<size_t>(x) * planes;
    for (size_t k = 0; k < colours; ++k)
      PutFileSample<Deep>(out, kScale - std::min(StoredSample<Deep>(row, o + k), kScale));
    PutFileSample<Deep>(out, std::min(StoredSample<Deep>(row, o + colours), kScale));
  }
}

}  // namespace

PngRows TargetLayerRows(const Document& doc) {
  const Layer& layer = doc.targetLayer();
  PngRows rows = LayerRowsShape(doc, layer.transparency ? 4 : 3);
  // 8-bit RGB samples whose planes are the file's channels: the file's layout already.
  const bool inPlace = doc.depth() != 16 && !IsCmykMode(doc.mode) && doc.colorChannels() == 3 &&
                       layer.samples.planes() == rows.channels;
  const bool cmyk = IsCmykMode(doc.mode), deep = doc.depth() == 16, grey = doc.colorChannels() < 3;
  const size_t fileRow = static_cast<size_t>(rows.width) * static_cast<size_t>(rows.channels) * (deep ? 2 : 1);
  rows.fill = [&layer, cmyk, deep, grey, fileRow](int32_t first, int32_t end, uint8_t* out) {
    const SampleBuffer& s = layer.samples;
    const size_t planes = static_cast<size_t>(s.planes());
    auto convert = deep ? (cmyk ? FileRowOf<true, true> : FileRowOf<true, false>)
                        : (cmyk ? FileRowOf<false, true> : FileRowOf<false, false>);
    for (int32_t y = first; y < end; ++y, out += fileRow) convert(s.Row(y), s.width(), planes, layer.transparency, grey, out);
  };
  if (inPlace) rows.row = [&layer](int32_t y) { return layer.samples.Row(y); };
  return rows;
}

PngRows TargetLayerInkRows(const Document& doc) {
  const Layer& layer = doc.targetLayer();
  PngRows rows = LayerRowsShape(doc, doc.planes(layer));
  const bool deep = doc.depth() == 16;
  const size_t fileRow = static_cast<size_t>(rows.width) * static_cast<size_t>(rows.channels) * (deep ? 2 : 1);
  rows.fill = [&layer, deep, fileRow](int32_t first, int32_t end, uint8_t* out) {
    const SampleBuffer& s = layer.samples;
    const size_t planes = static_cast<size_t>(s.planes());
    for (int32_t y = first; y < end; ++y, out += fileRow)
      (deep ? InkRowOf<true> : InkRowOf<false>)(s.Row(y), s.width(), planes, layer.transparency, out);
  };
  return rows;
}

RasterImage TargetLayerImage(const Document& doc) {
  const PngRows rows = TargetLayerRows(doc);
  RasterImage img;
  img.width = rows.width;
  img.height = rows.height;
  img.depth = rows.depth;
  img.channels = rows.channels;
  const size_t n = static_cast<size_t>(rows.width) * static_cast<size_t>(rows.channels), bps = rows.depth / 8;
  std::vector<uint8_t> bytes(n * bps * static_cast<size_t>(rows.height));
  rows.fill(0, rows.height, bytes.data());
  img.samples.resize(n * static_cast<size_t>(rows.height));
  for (size_t i = 0; i < img.samples.size(); ++i)
    img.samples[i] = bps == 2 ? static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]) : bytes[i];
  return img;
}

}  // namespace hostapp
