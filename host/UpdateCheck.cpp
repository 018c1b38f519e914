#include "host/UpdateCheck.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "host/DialogGlue.h"
#include "host/Globals.h"
#include "host/Paths.h"
#include "host/Strings.h"
#include "platform/mac/Bundle.h"
#include "platform/mac/ReadStream.h"
#include "platform/mac/RunLoop.h"

uint8_t NewVersionAvailable = 0;
uint8_t NewPresetsAvailable = 0;
uint8_t _LaunchCheckUpdates = 0;
uint8_t _NotAlreadyCheckUpdates = 0;
mac::ReadStream* readStreamRef = nullptr;
uint8_t* FromURL = nullptr;
uint8_t* FromURLPtr = nullptr;
int32_t FromURLSize = 0;
int32_t DownloadStatus = 0;
char DownloadMessage[256] = "";

namespace {

std::unique_ptr<mac::ReadStream> gStream;  // what readStreamRef mirrors
mac::RunLoop::Id gNetworkTimeoutTimerRef = 0;
std::string gLastURL;
std::optional<std::string> gBaseOverride;

const char kStreamErrorText[] = "kCFStreamEventErrorOccurred. Try to switch off FireWall!";
const char kTimeOutText[] = "Server request time out";

void SetMessage(const char* text) { std::snprintf(DownloadMessage, sizeof DownloadMessage, "%s", text); }

void FreeAnswer() {
  delete[] FromURL;
  FromURL = FromURLPtr = nullptr;
  FromURLSize = 0;
}

const char* SystemTag() {
  if (_UsePPC == 0) return "MacI";
  if (_UsePPC == 1) return "MacP";
  return "Mac";
}

// The big-endian build names the host's version by the folder it sits in
// ("CS4" in a path gives "CS4x32").
std::string SysValue() {
  if (_UsePPC != 1) return "CS5x64";
  const char* cs = std::strstr(FullPath, "CS");
  if (cs && cs[1] && cs[2]) return std::string(cs, 3) + "x32";
  return "CS5x32";
}

// atoi's reading of the value (saturating), clamped into a byte flag.
uint8_t ByteValue(const char* text) {
  int v = 0;
  StrGetInt(text, &v);
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The key's value: only from a ":" directly after the key (spaces between
// allowed); a key without one reads 0; an absent key leaves the flag.
void ReadFlag(const char* answer, const char* key, uint8_t* flag) {
  const char* at = std::strstr(answer, key);
  if (!at) return;
  const char* p = at + std::strlen(key);
  while (*p == ' ') ++p;
  if (*p != ':') {
    *flag = 0;
    return;
  }
  ++p;
  while (*p == ' ') ++p;
  *flag = ByteValue(p);
}

void ReadStreamClientCallBack(mac::ReadStream& stream, mac::StreamEvent event) {
  switch (event) {
    case mac::StreamEvent::HasBytesAvailable: {
      // The last byte of the buffer is kept for the terminating zero.
      if (!FromURLPtr || FromURLSize <= 1) {
        DownloadStatus = kDownloadBufferFull;
        TerminateDownload(&stream);
        return;
      }
      const size_t n = stream.Read(FromURLPtr, static_cast<size_t>(FromURLSize - 1));
      if (n > 0) {
        FromURLPtr += n;
        *FromURLPtr = 0;
        FromURLSize -= static_cast<int32_t>(n);
        mac::RunLoop& loop = mac::RunLoop::Main();
        loop.SetTimerNextFire(gNetworkTimeoutTimerRef, loop.Now() + kNetworkTimeout);
      }
      return;
    }
    case mac::StreamEvent::ErrorOccurred:
      SetMessage(kStreamErrorText);
      DownloadStatus = kDownloadStreamError;
      TerminateDownload(&stream);
      return;
    case mac::StreamEvent::EndEncountered:
      DownloadStatus = FromURL ? kDownloadComplete : kDownloadNoBuffer;
      TerminateDownload(&stream);
      return;
    case mac::StreamEvent::OpenCompleted:
      return;
  }
}

}  // namespace

void SetUpdateServiceBase(const char* base) {
  if (base) gBaseOverride = base;
  else gBaseOverride.reset();
}

const char* UpdateServiceBase() {
  if (gBaseOverride) return gBaseOverride->c_str();
  if (!widgetBundle) widgetBundle = CFBundleGetBundleWithIdentifier(kPluginBundleIdentifier);
  if (!widgetBundle) return "";
  auto it = widgetBundle->info.find("update_url");
  return it == widgetBundle->info.end() ? "" : it->second.c_str();
}

void PrepareRequest(char* url) {
  url[0] = 0;
  std::string base = UpdateServiceBase();
  if (base.empty()) return;  // no service configured: nothing is sent
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::unique_ptr<char[]> vers(URLEncode1(kPluginVersion));
  std::unique_ptr<char[]> os(URLEncode1(SystemTag()));
  const std::string text = base + "/RegServer/updates/tesserlacepsd/getupdates.php" + "?request=checkupdates" +
                           "&sys=" + SysValue() + "&vers=" + (vers ? vers.get() : "") + "&os=" + (os ? os.get() : "");
  // A URL that would not fit is not sent cut short.
  if (text.size() >= kRequestCapacity) return;
  std::memcpy(url, text.c_str(), text.size() + 1);
}

void DownloadURL(const char* url) {
  if (readStreamRef) return;
  DownloadStatus = kDownloadRunning;
  if (url) gLastURL = url;
  auto giveUp = [] {
    if (gStream) gStream->Close();
    gStream.reset();
    readStreamRef = nullptr;
    FreeAnswer();
    _LaunchCheckUpdates = 0;  // no answer will come
  };
  if (gLastURL.size() < 12) return giveUp();
  gStream = mac::CreateHttpGetStream(gLastURL);
  if (!gStream) return giveUp();
  gStream->SetClient(&ReadStreamClientCallBack);
  FreeAnswer();
  FromURL = new uint8_t[kAnswerCapacity];
  FromURL[0] = 0;
  FromURLPtr = FromURL;
  FromURLSize = kAnswerCapacity;
  readStreamRef = gStream.get();
  mac::RunLoop& loop = mac::RunLoop::Main();
  if (!gStream->Open(loop)) return giveUp();
  if (gNetworkTimeoutTimerRef) loop.RemoveTimer(gNetworkTimeoutTimerRef);
  gNetworkTimeoutTimerRef = loop.AddTimer(loop.Now() + kNetworkTimeout, &NetworkTimeoutTimerProc);
}

void NetworkTimeoutTimerProc() {
  DownloadStatus = kDownloadTimeOut;
  SetMessage(kTimeOutText);
  TerminateDownload(readStreamRef);
}

void TerminateDownload(mac::ReadStream* stream) {
  mac::RunLoop& loop = mac::RunLoop::Main();
  if (gNetworkTimeoutTimerRef) loop.SetTimerNextFire(gNetworkTimeoutTimerRef, mac::kNever);
  if (!stream || stream != gStream.get()) return;
  // Taken out of the global first: the stream may be inside its own callback.
  std::unique_ptr<mac::ReadStream> done = std::move(gStream);
  readStreamRef = nullptr;
  const int http = done->StatusCode();
  done->Close();
  done.reset();
  if (_LaunchCheckUpdates == 1 && FromURL) {
    // Only a whole 2xx answer is read; after a time-out, a stop, an error or
    // another status the flags keep their values.
    if (DownloadStatus == kDownloadComplete && http >= 200 && http < 300) {
      PostProcessUPDATES(reinterpret_cast<char*>(FromURL));
    } else {
      _LaunchCheckUpdates = 0;
      HideShowNewVersion();
    }
  }
  FreeAnswer();
}

void ClickStopConnect() {
  if (!readStreamRef) return;
  DownloadStatus = kDownloadStopped;
  TerminateDownload(readStreamRef);
}

void PostProcessUPDATES(char* answer) {
  if (_LaunchCheckUpdates != 1) return;
  _LaunchCheckUpdates = 0;
  ReadFlag(answer, "newversion", &NewVersionAvailable);
  ReadFlag(answer, "newpresets", &NewPresetsAvailable);
  HideShowNewVersion();
}

void _PluginUnlockAndFreeHandles() {
  ClickStopConnect();
  char url[kRequestCapacity];
  PrepareRequest(url);
  DownloadStatus = kDownloadPrepared;
  DownloadURL(url);
}

// A running request is stopped before the launch flag is set, so the stop
// does not consume the flag meant for the new answer.
void LayersInit() {
  if (_NotAlreadyCheckUpdates != 0) return;
  _NotAlreadyCheckUpdates = 1;
  ClickStopConnect();
  _LaunchCheckUpdates = 1;
  _PluginUnlockAndFreeHandles();
}

void CHECKUPDATES() {
  ClickStopConnect();
  _LaunchCheckUpdates = 1;
  _PluginUnlockAndFreeHandles();
}
