// The update check: one HTTP GET to the update service on the main run loop,
// abandoned after 15 seconds without data; its answer sets the two flags
// that the product-page button and the About box show. The service's base
// URL is the bundle manifest's "update_url"; empty (the default) means no
// request is ever sent.
#ifndef TESSERLACE_HOST_UPDATECHECK_H
#define TESSERLACE_HOST_UPDATECHECK_H

#include <cstddef>
#include <cstdint>

namespace mac {
class ReadStream;
}

extern uint8_t NewVersionAvailable;
extern uint8_t NewPresetsAvailable;
extern uint8_t _LaunchCheckUpdates;
extern uint8_t _NotAlreadyCheckUpdates;
extern mac::ReadStream* readStreamRef;
extern uint8_t* FromURL;
extern uint8_t* FromURLPtr;
extern int32_t FromURLSize;
extern int32_t DownloadStatus;
extern char DownloadMessage[256];

constexpr size_t kRequestCapacity = 1032;
constexpr int32_t kAnswerCapacity = 0x100000;
constexpr double kNetworkTimeout = 15.0;
constexpr char kPluginVersion[] = "m1.5";

enum : int32_t {
  kDownloadRunning = -14,
  kDownloadPrepared = -16,
  kDownloadStopped = -99,
  kDownloadBufferFull = -100,
  kDownloadReadError = -101,
  kDownloadNoBuffer = -102,
  kDownloadStreamError = -103,
  kDownloadTimeOut = -105,
  kDownloadComplete = 1,
};

// Called when a dialog window opens: the automatic check, once per load.
void LayersInit();
// The About box's check button: a check on demand.
void CHECKUPDATES();
// Starts a request (stops a running one first).
void _PluginUnlockAndFreeHandles();
// Writes the request URL into `url` (kRequestCapacity bytes); an empty text
// when no service is configured or the URL would not fit.
void PrepareRequest(char* url);
// Sends the GET request; null repeats the previous URL.
void DownloadURL(const char* url);
void ClickStopConnect();
// Reads "newversion" and "newpresets" from the answer; refreshes the button.
void PostProcessUPDATES(char* answer);
void NetworkTimeoutTimerProc();
void TerminateDownload(mac::ReadStream* stream);

// The service's base URL: the manifest's "update_url", unless set here
// (null returns to the manifest).
void SetUpdateServiceBase(const char* base);
const char* UpdateServiceBase();

#endif
