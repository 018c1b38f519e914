// The plug-in has the network: its update check streams through libcurl.
#include "platform/mac/CurlReadStream.h"

namespace {
const bool kNetworkComposed = [] {
  mac::SetHttpStreamFactory(&mac::CreateCurlReadStream);
  return true;
}();
}  // namespace
