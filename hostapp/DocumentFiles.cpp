#include "hostapp/DocumentFiles.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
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
uint16_t ToDocument(uint32_t v, int fileDepth, int docDepth) {
  if (fileDepth == 16) return docDepth == 16 ? Rescale<65535, kMax16>(v) : Rescale<65535, 255>(v);
  return docDepth == 16 ? Rescale<255, kMax16>(v) : static_cast<uint16_t>(v);
}

uint16_t ToFile(uint32_t v, int depth) {
  return depth == 16 ? static_cast<uint16_t>((uint64_t{std::min<uint32_t>(v, kMax16)} * 65535 + kMax16 / 2) / kMax16)
                     : static_cast<uint16_t>(v);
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

// One row of file samples (fetch(i) for i < width * n) into layer row y.
template <typename Fetch>
void ConvertRow(const Fetch& fetch, int32_t width, size_t n, int fileDepth, const Document& d, Layer* layer,
                int32_t y) {
  const int depth = d.depth();
  const int32_t scale = depth == 16 ? kMax16 : 255;
  const size_t planes = static_cast<size_t>(layer->samples.planes());
  const bool cmyk = IsCmykMode(d.mode);
  const int colours = d.colorChannels();
  uint8_t* row = layer->samples.Row(y);
  auto put = [&](size_t i, uint16_t v) {
    if (depth == 16) std::memcpy(row + 2 * i, &v, 2);
    else row[i] = static_cast<uint8_t>(v);
  };
  for (int32_t x = 0; x < width; ++x) {
    const size_t s = static_cast<size_t>(x) * n, o = static_cast<size_t>(x) * planes;
    int32_t c[4];
    for (size_t k = 0; k < 3; ++k) c[k] = ToDocument(fetch(s + (n >= 3 ? k : 0)), fileDepth, depth);
    c[3] = 0;
    if (cmyk) RgbToStoredCmyk(c[0], c[1], c[2], scale, c);
    for (int k = 0; k < colours; ++k) put(o + static_cast<size_t>(k), static_cast<uint16_t>(c[k]));
    if (layer->transparency) put(o + planes - 1, ToDocument(fetch(s + n - 1), fileDepth, depth));
  }
}

// The layers' sizes, depths and alpha, from their images or their files' headers.
struct LayerHeader {
  int32_t width, height;
  int depth;
  bool alpha;
  int channels;
};

// A file's rows into its layer as they are decoded: straight into the
// layer's rows where the file's layout is the layer's, else in batches
// converted on the host's threads.
bool DecodeInto(PngReader* r, const LayerHeader& h, const Document& d, Layer* layer, std::string* error) {
  const size_t n = static_cast<size_t>(h.channels);
  const int depth = d.depth();
  if (!layer->samples.GrowRows(d.height)) throw std::bad_alloc();  // pages cost nothing until written
  const bool plain = !IsCmykMode(d.mode) && h.depth == depth && depth == 8 &&
                     n == static_cast<size_t>(layer->samples.planes()) && n >= 3;
  if (plain) {
    for (int32_t y = 0; y < d.height; ++y)
      if (!r->ReadRowInto(layer->samples.Row(y), y > 0 ? layer->samples.Row(y - 1) : nullptr, error)) return false;
    return r->Finish(error);
  }
  // Slot 0 holds the row before the batch, which the next row is unfiltered against.
  const size_t fileRow = r->rowBytes();
  const int32_t batch = static_cast<int32_t>(std::clamp<size_t>((size_t(4) << 20) / fileRow, 1, 4096));
  std::vector<uint8_t> rows((static_cast<size_t>(batch) + 1) * fileRow);
  auto slot = [&](int32_t i) { return rows.data() + static_cast<size_t>(i) * fileRow; };
  for (int32_t first = 0; first < d.height; first += batch) {
    const int32_t count = std::min(batch, d.height - first);
    for (int32_t i = 1; i <= count; ++i)
      if (!r->ReadRowInto(slot(i), slot(i - 1), error)) return false;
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
  // The rows, on a thread of their own while `meanwhile` runs here.
  auto decode = [&](std::string* why) {
    for (size_t li = 0; li < request.layers.size(); ++li) {
      Layer& layer = d.layers[li];
      if (PngReader* r = readers[li].get()) {
        if (!DecodeInto(r, heads[li], d, &layer, why)) return false;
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
uint16_t StoredSample(const uint8_t* row, size_t i, bool deep) {
  if (!deep) return row[i];
  uint16_t sample;
  std::memcpy(&sample, row + 2 * i, 2);
  return sample;
}

}  // namespace

PngRows TargetLayerRows(const Document& doc) {
  const Layer& layer = doc.targetLayer();
  PngRows rows = LayerRowsShape(doc, layer.transparency ? 4 : 3);
  // 8-bit RGB samples whose planes are the file's channels: the file's layout already.
  const bool inPlace = doc.depth() != 16 && !IsCmykMode(doc.mode) && doc.colorChannels() == 3 &&
                       layer.samples.planes() == rows.channels;
  rows.fill = [&doc, &layer, inPlace](int32_t first, int32_t end, uint8_t* out) {
    const SampleBuffer& s = layer.samples;
    const size_t planes = static_cast<size_t>(s.planes()), n = layer.transparency ? 4 : 3;
    const int colours = doc.colorChannels();
    const bool cmyk = IsCmykMode(doc.mode), deep = doc.depth() == 16;
    const int32_t scale = doc.maxSample();
    for (int32_t y = first; y < end; ++y) {
      const uint8_t* row = s.Row(y);
      if (inPlace) {
        std::memcpy(out, row, static_cast<size_t>(doc.width) * n);
        out += static_cast<size_t>(doc.width) * n;
        continue;
      }
      for (int32_t x = 0; x < doc.width; ++x, out += n * (deep ? 2 : 1)) {
        uint32_t v[4];
        for (size_t k = 0; k < planes; ++k) {
          const uint16_t sample = StoredSample(row, static_cast<size_t>(x) * planes + k, deep);
          if (k < 4) v[k] = std::min<uint32_t>(sample, static_cast<uint32_t>(scale));
        }
        uint32_t c[4];
        if (cmyk) {
          for (int k = 0; k < 3; ++k)
            c[k] = static_cast<uint32_t>(StoredCmykToRgbChannel(static_cast<int32_t>(v[k]), static_cast<int32_t>(v[3]), scale));
        } else if (colours >= 3) {
          c[0] = v[0], c[1] = v[1], c[2] = v[2];
        } else {
          c[0] = c[1] = c[2] = v[0];
        }
        if (layer.transparency) c[3] = StoredSample(row, static_cast<size_t>(x) * planes + planes - 1, deep);
        for (size_t k = 0; k < n; ++k) {
          const uint16_t f = ToFile(c[k], doc.depth());
          if (deep) out[2 * k] = static_cast<uint8_t>(f >> 8), out[2 * k + 1] = static_cast<uint8_t>(f);
          else out[k] = static_cast<uint8_t>(f);
        }
      }
    }
  };
  if (inPlace) rows.row = [&layer](int32_t y) { return layer.samples.Row(y); };
  return rows;
}

PngRows TargetLayerInkRows(const Document& doc) {
  const Layer& layer = doc.targetLayer();
  PngRows rows = LayerRowsShape(doc, doc.planes(layer));
  rows.fill = [&doc, &layer](int32_t first, int32_t end, uint8_t* out) {
    const SampleBuffer& s = layer.samples;
    const size_t n = s.samplesPerRow(), planes = static_cast<size_t>(s.planes());
    const bool deep = doc.depth() == 16;
    const uint32_t maxV = doc.maxSample();
    for (int32_t y = first; y < end; ++y) {
      const uint8_t* row = s.Row(y);
      for (size_t i = 0; i < n; ++i) {
        const uint16_t sample = StoredSample(row, i, deep);
        const bool alpha = layer.transparency && i % planes == planes - 1;
        const uint32_t v = std::min<uint32_t>(sample, maxV);
        const uint16_t f = ToFile(alpha ? v : maxV - v, doc.depth());
        if (deep) *out++ = static_cast<uint8_t>(f >> 8), *out++ = static_cast<uint8_t>(f);
        else *out++ = static_cast<uint8_t>(f);
      }
    }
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
