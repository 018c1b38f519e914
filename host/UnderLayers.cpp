#include "host/UnderLayers.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host/LayerReading.h"
#include "host/PreviewCrop.h"
#include "host/RowRanges.h"
#include "host/StagingSupport.h"
#include "host/WholeArea.h"
#include "platform/pluginapi/PIUtilities.h"

APixmap* _Background = nullptr;
APixmap* _PreviewPixmap = nullptr;

namespace {

// What a picture without storage reads as: its storage would start zeroed.
std::vector<uint8_t> gZeroRow;

constexpr int32_t kMaxLayers = 4096;  // bounds the walk of a host's layer list

// A channel list read into an 8-bit picture; 16-bit channels are read at
// their depth and narrowed, so that every picture the dialog keeps is 8-bit.
bool ReadLayerAs8(ReadChannelDesc* list, APixmap* into) {
  if (!list || !into) return false;
  const int32_t depth = list->depth ? list->depth : 8;
  if (depth == 8) return ReadLayer(list, into) && *gResult == noErr;
  if (depth != 16) return false;
  APixmap wide(into->ImageMode(), into->Bounds(), static_cast<signed char>(into->Channels()), 16, 0);
  if (!ReadLayer(list, &wide) || *gResult != noErr) return false;
  // Without padding every byte is written below: fresh storage need not be cleared.
  if (into->Padding() == 0) into->AllocateForOverwrite();
  else into->Allocate();
  const int channels = into->Channels();
  const ptrdiff_t width = into->Width();
  // Rows on several threads: plain memory work that calls no host proc.
  ForRowRanges(into->Height(), 3 * static_cast<size_t>(width) * channels, [&](ptrdiff_t first, ptrdiff_t end) {
    const ptrdiff_t n = width;  // a local: a byte store cannot change it, so the loop is vectorised
    for (int k = 0; k < channels; ++k) {
      for (ptrdiff_t y = first; y < end; ++y) {
        const uint8_t* s = wide.InnerRow(k, y);
        uint8_t* d = into->InnerRow(k, y);
        for (ptrdiff_t x = 0; x < n; ++x) {
          uint16_t v;
          std::memcpy(&v, s + 2 * x, 2);
          d[x] = Convert16to8(v);
        }
      }
    }
  });
  return true;
}

}  // namespace

bool InitializeUnderlied() {
  const ReadImageDocumentDesc* doc = gFilterRecord ? gFilterRecord->documentInfo : nullptr;
  ReadChannelDesc* list = nullptr;
  if (doc) list = doc->targetCompositeChannels ? doc->targetCompositeChannels : doc->alphaChannels;
  return InitializeUnderSource(list);
}

bool InitializeUnderSource(ReadChannelDesc* list) {
  FilterRecord* fr = gFilterRecord;
  if (!fr || !gResult) return false;
  const VRect rect = GetFilterRect();
  const int n = NumberOfChannels(fr);
  const int channels = n < 4 && fr->planes > 3 ? 4 : n;
  if (channels <= 0 || channels > 64) return false;
  (void)list;  // every read below takes the depth of its own channel list
  const short mode = fr->imageMode;
  const auto c = static_cast<signed char>(channels);
  try {
    auto background = std::make_unique<APixmap>(mode, rect, c, 8, 0);
    // Black that is all zeros is what fresh storage holds: the background
    // gets its storage only when a layer is composited into it, so that a
    // document of one layer never fills a picture nobody draws.
    const bool zeros = background->ChannelSize() > 0 && FillsWithZeros(background.get(), RGBColor{0, 0, 0});
    bool ok = zeros || FillWithBlack(background.get());
    APixmap layerPix(mode, rect, c, 8, 0);
    APixmap maskPix(plugInModeGrayScale, rect, 1, 8, 0);
    std::unique_ptr<char[]> name(TargetLayerName());
    const ReadImageDocumentDesc* doc = fr->documentInfo;
    if (doc && doc->minVersion <= 2 && doc->maxVersion >= 2 && name) {
      int32_t walked = 0;
      for (ReadLayerDesc* l = doc->layersDescriptor; l && walked < kMaxLayers; l = l->next, ++walked) {
        if (l->name && std::strcmp(l->name, name.get()) == 0) {
          auto target = std::make_unique<APixmap>(mode, rect, c, 8, 0);
          ok = ReadLayerAs8(l->compositeChannelsList, target.get());
          if (l->transparency) {
            if (ReadLayerAs8(l->transparency, &maskPix) && background->Channels() >= 4)
              MergeWithMask(target.get(), &maskPix);
          } else if (target->Channels() >= 4) {
            JustFillWithMask(target.get(), 255);
          }
          delete _PreviewPixmap;
          _PreviewPixmap = target.release();
          break;
        }
        if (!LayerIsVisible(l)) continue;
        ok = ReadLayerAs8(l->compositeChannelsList, &layerPix);
        if (!ok) continue;
        if (l->transparency) {
          ok = ReadLayerAs8(l->transparency, &maskPix);
          if (ok) {
            ok = CopyWithMask(background.get(), &layerPix, &maskPix, rect);
            if (background->Channels() > 3) MergeWithMask(background.get(), &maskPix);
          }
        } else {
          ok = Copy(background.get(), &layerPix);
          if (background->Channels() > 3) JustFillWithMask(background.get(), 255);
        }
      }
    }
    delete _Background;
    _Background = ok ? background.release() : nullptr;
    return ok;
  } catch (const std::bad_alloc&) {  // HostAllocError included
    *gResult = memFullErr;
    delete _Background;
    _Background = nullptr;
    return false;
  }
}

bool PreparePictureRows(const APixmap* p) {
  if (!p || p->SampleDepth() != 8 || p->Width() <= 0 || p->Height() <= 0 || p->Channels() <= 0) return false;
  if (p->HasStorage()) return true;
  const auto bytes = static_cast<size_t>(p->RowBytes());
  if (gZeroRow.size() < bytes) gZeroRow.assign(bytes, 0);
  return true;
}

const uint8_t* PictureRow(const APixmap& p, int k, ptrdiff_t row) {
  return p.HasStorage() ? p.InnerRow(k, row) : gZeroRow.data();
}

void FreeStagingPictures() {
  delete _Background;
  _Background = nullptr;
  gZeroRow.clear();
  gZeroRow.shrink_to_fit();
  delete _PreviewPixmap;
  _PreviewPixmap = nullptr;
  FreeWorkingBuffer(_byteBackground);
  FreeWorkingBuffer(_WholeAllByte);
  _WholeAllCreated = 0;
}

