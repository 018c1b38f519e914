/*
 * Streams the body of an HTTP or HTTPS GET to a client without blocking, with libcurl's multi
 * interface driven by the run loop. Curl says through OnSocket and OnTimer what it wants to wait
 * for; when the loop reports it, Drive lets curl work, collects the bytes that OnWrite buffered
 * and sends the client its events. The client takes bytes with Read, which also resumes a transfer
 * paused because the buffer was full. Events come in a fixed order: open, then bytes, then one end
 * or error.
 */
#include "platform/mac/CurlReadStream.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <map>
#include <vector>

#include "platform/mac/LibraryEntries.h"

namespace mac {

namespace {

// libcurl and its TLS and Kerberos chain are loaded on the first stream, so
// that runs which never go on the network do not map them.
struct CurlApi {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_pause)(CURL*, int);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  void (*easy_cleanup)(CURL*);
  CURLM* (*multi_init)();
  CURLMcode (*multi_setopt)(CURLM*, CURLMoption, ...);
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_socket_action)(CURLM*, curl_socket_t, int, int*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  CURLMcode (*multi_cleanup)(CURLM*);
};

// The loaded and initialised library, or null when it is missing; tried once
// and never unloaded (curl's global state lives as long as the process).
const CurlApi* Curl() {
  static const CurlApi* const api = []() -> const CurlApi* {
    static CurlApi a;
    void* lib = OpenLibraryEntries("libcurl.so.4", Entry("curl_global_init", a.global_init),
                                   Entry("curl_easy_init", a.easy_init), Entry("curl_easy_setopt", a.easy_setopt),
                                   Entry("curl_easy_pause", a.easy_pause), Entry("curl_easy_getinfo", a.easy_getinfo),
                                   Entry("curl_easy_strerror", a.easy_strerror),
                                   Entry("curl_easy_cleanup", a.easy_cleanup), Entry("curl_multi_init", a.multi_init),
                                   Entry("curl_multi_setopt", a.multi_setopt),
                                   Entry("curl_multi_add_handle", a.multi_add_handle),
                                   Entry("curl_multi_remove_handle", a.multi_remove_handle),
                                   Entry("curl_multi_socket_action", a.multi_socket_action),
                                   Entry("curl_multi_info_read", a.multi_info_read),
                                   Entry("curl_multi_cleanup", a.multi_cleanup));
    if (!lib) return nullptr;
    // The entries are filled in by this point; a failed initialisation is treated like a missing
    // library, so Open returns false.
    if (a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      dlclose(lib);
      return nullptr;
    }
    return &a;
  }();
  return api;
}

constexpr long kMaxRedirects = 5;
// Arrived bytes kept before the transfer is paused until the client reads.
constexpr size_t kPendingLimit = 1 << 20;

class CurlReadStream : public ReadStream {
 public:
  explicit CurlReadStream(std::string url) : url_(std::move(url)) {}
  ~CurlReadStream() override {
    // Close takes the loop callbacks away first, since they hold a raw pointer to this object.
    // Clearing the flag then tells a Drive still on the call stack that its object is gone.
    Close();
    *alive_ = false;
  }

  bool Open(RunLoop& loop) override {
    if (easy_) return false;
    curl_ = Curl();
    if (!curl_) return false;
    loop_ = &loop;
    easy_ = curl_->easy_init();
    multi_ = curl_->multi_init();
    if (!easy_ || !multi_) {
      Close();
      return false;
    }
    curl_->easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_->easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    curl_->easy_setopt(easy_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_->easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_->easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Limits both the first address and every redirect target, so a server cannot redirect the
    // transfer to another scheme such as file.
    curl_->easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_->easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_->easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_->easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlReadStream::OnWrite);
    curl_->easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_->easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlReadStream::OnHeader);
    curl_->easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_->multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlReadStream::OnSocket);
    curl_->multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_->multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlReadStream::OnTimer);
    curl_->multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    // Has to exist before multi_add_handle, because curl calls OnTimer from there to ask for its
    // first timeout, and that timeout is what starts the transfer.
    timer_ = loop_->AddTimer(kNever, [this] { Drive(CURL_SOCKET_TIMEOUT, 0); }, /*realTime=*/true);
    if (curl_->multi_add_handle(multi_, easy_) != CURLM_OK) {
      Close();
      return false;
    }
    return true;
  }

  size_t Read(uint8_t* buffer, size_t max) override {
    // Works on the buffer alone, so bytes that arrived before Close can still be read after it.
    // The buffer is emptied only once all of it has been read; until then readPos_ moves forward.
    const size_t n = std::min(max, pending_.size() - readPos_);
    std::copy(pending_.begin() + static_cast<ptrdiff_t>(readPos_),
              pending_.begin() + static_cast<ptrdiff_t>(readPos_ + n), buffer);
    readPos_ += n;
    if (readPos_ == pending_.size()) {
      pending_.clear();
      readPos_ = 0;
    }
    if (paused_ && easy_ && pending_.size() - readPos_ < kPendingLimit) {
      // Cleared before the call, because easy_pause may deliver the held data through OnWrite at
      // once, and that may set the flag again.
      paused_ = false;
      curl_->easy_pause(easy_, CURLPAUSE_CONT);
    }
    return n;
  }

  void Close() override {
    if (loop_) {
      // The loop's sources go first, so when curl reports a socket removal during the cleanup
      // below, OnSocket finds no entry and does nothing. The handles are nulled afterwards, which
      // makes a second Close harmless.
      for (auto& s : sources_) loop_->RemoveSource(s.second);
      sources_.clear();
      if (timer_) loop_->RemoveTimer(timer_);
      timer_ = 0;
    }
    if (multi_ && easy_) curl_->multi_remove_handle(multi_, easy_);
    if (easy_) curl_->easy_cleanup(easy_);
    if (multi_) curl_->multi_cleanup(multi_);
    easy_ = nullptr;
    multi_ = nullptr;
    closed_ = true;
  }

  int StatusCode() const override { return status_; }
  std::string ErrorText() const override { return error_; }

 private:
  static size_t OnWrite(char* data, size_t size, size_t count, void* self) {
    auto* s = static_cast<CurlReadStream*>(self);
    const size_t n = size * count;
    // Checked before the insert, so the buffer can pass the limit by one block: with 1,048,575
    // bytes unread, a block of 16,384 is still taken. After a pause curl keeps the refused block
    // and delivers it again on resuming.
    if (s->pending_.size() - s->readPos_ >= kPendingLimit) {
      s->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    s->pending_.insert(s->pending_.end(), data, data + n);
    return n;
  }

  static size_t OnHeader(char*, size_t size, size_t count, void* self) {
    // The header lines of a redirect answer count too. The full size must be returned, since curl
    // takes a different number as an error.
    static_cast<CurlReadStream*>(self)->headerSeen_ = true;
    return size * count;
  }

  static int OnSocket(CURL*, curl_socket_t fd, int what, void* self, void*) {
    auto* s = static_cast<CurlReadStream*>(self);
    auto it = s->sources_.find(fd);
    if (what == CURL_POLL_REMOVE) {
      // The descriptor number may be reused for another socket, so its entry must not stay behind.
      if (it != s->sources_.end()) {
        s->loop_->RemoveSource(it->second);
        s->sources_.erase(it);
      }
      return 0;
    }
    const bool rd = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wr = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (it != s->sources_.end()) {
      s->loop_->UpdateSource(it->second, rd, wr);
    } else {
      s->sources_[fd] = s->loop_->AddSource(fd, rd, wr, [s](int f, bool r, bool w) {
        s->Drive(f, (r ? CURL_CSELECT_IN : 0) | (w ? CURL_CSELECT_OUT : 0));
      });
    }
    return 0;
  }

  static int OnTimer(CURLM*, long ms, void* self) {
    auto* s = static_cast<CurlReadStream*>(self);
    // Curl passes -1 to switch the timer off. Other values are milliseconds from now, so 250 means
    // 0.25 seconds later.
    s->loop_->SetTimerNextFire(s->timer_, ms < 0 ? kNever : RunLoop::SteadyNow() + ms / 1000.0);
    return 0;
  }

  // Lets curl work on `fd`, then tells the client what came of it. The
  // client may close or destroy this stream from any event.
  void Drive(curl_socket_t fd, int flags) {
    if (!multi_) return;
    int running = 0;
    // Curl's callbacks only record state during this call. The client hears of it after the call
    // returns, so closing the stream from an event does not free handles that curl is still using.
    curl_->multi_socket_action(multi_, fd, flags, &running);
    CheckDone();
    std::shared_ptr<bool> alive = alive_;
    // A transfer that fails before any header also reports open first, and then the error.
    if (!opened_ && (headerSeen_ || done_)) {
      opened_ = true;
      if (!Notify(StreamEvent::OpenCompleted, alive)) return;
    }
    // Repeats while the client keeps taking bytes: 3000 waiting bytes and a client reading 1024 at
    // a time give three events.
    while (pending_.size() > readPos_) {
      const size_t before = pending_.size() - readPos_;
      if (!Notify(StreamEvent::HasBytesAvailable, alive)) return;
      if (pending_.size() - readPos_ >= before) break;  // the client took nothing
    }
    // The end is held back until the buffer is empty, so the client cannot miss the last bytes.
    if (done_ && pending_.size() == readPos_ && !endSent_) {
      endSent_ = true;
      Notify(result_ == CURLE_OK ? StreamEvent::EndEncountered : StreamEvent::ErrorOccurred, alive);
    }
  }

  bool Notify(StreamEvent e, const std::shared_ptr<bool>& alive) {
    if (closed_ || !client_) return false;
    // Called through a copy, because the client may replace or destroy the stored function while
    // it runs.
    Client client = client_;
    client(*this, e);
    // The flag is tested first: if the stream was destroyed, closed_ can no longer be read. After
    // a false result, Drive must not touch any member.
    return *alive && !closed_;
  }

  void CheckDone() {
    int left = 0;
    while (CURLMsg* m = curl_->multi_info_read(multi_, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      done_ = true;
      result_ = m->data.result;
      long code = 0;
      curl_->easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
      status_ = static_cast<int>(code);
      // Only transport failures count as errors here. An answer such as 404 still gives CURLE_OK,
      // so the stream ends normally and the client has to look at StatusCode, which stays 0 until
      // this point.
      if (result_ != CURLE_OK) error_ = curl_->easy_strerror(result_);
    }
  }

  std::string url_;
  const CurlApi* curl_ = nullptr;
  RunLoop* loop_ = nullptr;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  RunLoop::Id timer_ = 0;
  std::map<curl_socket_t, RunLoop::Id> sources_;
  std::vector<uint8_t> pending_;
  // The unread bytes run from here to the end of pending_.
  size_t readPos_ = 0;
  bool paused_ = false, headerSeen_ = false, opened_ = false, done_ = false, endSent_ = false, closed_ = false;
  CURLcode result_ = CURLE_OK;
  int status_ = 0;
  std::string error_;
  // Drive holds its own reference, so the flag outlives the stream.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

// Nothing is loaded or connected yet; a missing libcurl shows only when Open returns false.
std::unique_ptr<ReadStream> CreateCurlReadStream(const std::string& url) {
  return std::make_unique<CurlReadStream>(url);
}

}  // namespace mac
