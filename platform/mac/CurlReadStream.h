// The HTTP read stream on libcurl's multi interface, driven by the run
// loop's file-descriptor sources and a real-time timer.
#ifndef TESSERLACE_PLATFORM_MAC_CURLREADSTREAM_H
#define TESSERLACE_PLATFORM_MAC_CURLREADSTREAM_H

#include <memory>
#include <string>

#include "platform/mac/ReadStream.h"

namespace mac {

std::unique_ptr<ReadStream> CreateCurlReadStream(const std::string& url);

}  // namespace mac

#endif
