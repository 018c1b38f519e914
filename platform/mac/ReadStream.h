// An HTTP GET read stream on the main run loop: the events a client gets
// (open, bytes available, error, end) and a pull-style Read. The network
// side is composed in by the program that has it (the plug-in target), so
// the core builds without a network library: with no factory set, no
// stream can be made and nothing is ever sent.
#ifndef TESSERLACE_PLATFORM_MAC_READSTREAM_H
#define TESSERLACE_PLATFORM_MAC_READSTREAM_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/mac/RunLoop.h"

namespace mac {

enum class StreamEvent { OpenCompleted, HasBytesAvailable, ErrorOccurred, EndEncountered };

class ReadStream {
 public:
  // Called on the run loop. The client may Close() or destroy the stream
  // from inside; the stream touches nothing of itself afterwards.
  using Client = std::function<void(ReadStream&, StreamEvent)>;

  virtual ~ReadStream() = default;
  void SetClient(Client client) { client_ = std::move(client); }
  // Starts the request on `loop`; false when it cannot start.
  virtual bool Open(RunLoop& loop) = 0;
  // Up to `max` bytes of what has arrived; 0 when nothing is buffered.
  virtual size_t Read(uint8_t* buffer, size_t max) = 0;
  // Stops the request and its sources; no event follows.
  virtual void Close() = 0;
  // The final answer's HTTP status (after redirects); 0 when none came.
  virtual int StatusCode() const = 0;
  // What went wrong, after ErrorOccurred.
  virtual std::string ErrorText() const = 0;

 protected:
  Client client_;
};

using HttpStreamFactory = std::unique_ptr<ReadStream> (*)(const std::string& url);
void SetHttpStreamFactory(HttpStreamFactory factory);
HttpStreamFactory GetHttpStreamFactory();
// A GET stream for `url` (http or https only, at most 5 redirects), or null.
std::unique_ptr<ReadStream> CreateHttpGetStream(const std::string& url);

}  // namespace mac

#endif
