#include "platform/mac/ReadStream.h"

namespace mac {

namespace {
HttpStreamFactory gFactory = nullptr;
}

void SetHttpStreamFactory(HttpStreamFactory factory) { gFactory = factory; }
HttpStreamFactory GetHttpStreamFactory() { return gFactory; }

std::unique_ptr<ReadStream> CreateHttpGetStream(const std::string& url) {
  const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  if (!gFactory || !web) return nullptr;
  return gFactory(url);
}

}  // namespace mac
