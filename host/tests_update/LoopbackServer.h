// A scripted HTTP server on 127.0.0.1 for the update check's tests: each
// connection gets the next reply of the script, step by step; a "hold" step
// waits until the test releases it.
#ifndef TESSERLACE_HOST_TESTS_UPDATE_LOOPBACKSERVER_H
#define TESSERLACE_HOST_TESTS_UPDATE_LOOPBACKSERVER_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ReplyStep {
  enum Kind { Send, Hold } kind;
  std::string bytes;
};
using Reply = std::vector<ReplyStep>;

class LoopbackServer {
 public:
  explicit LoopbackServer(std::vector<Reply> replies);
  ~LoopbackServer();
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Lets the next held step go on.
  void Release();
  int connections() const { return connections_; }
  int holds() const { return holdsReached_; }  // hold steps reached so far
  std::vector<std::string> requests();

 private:
  void Serve();
  int listen_ = -1;
  int port_ = 0;
  std::vector<Reply> replies_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> holdsReached_{0};
  std::mutex mutex_;
  std::condition_variable cv_;
  int releases_ = 0;
  std::vector<std::string> requests_;
};

// A port on which nothing listens.
int RefusedPort();

#endif
