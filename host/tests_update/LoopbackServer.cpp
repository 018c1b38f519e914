/*
 * Plays a list of scripted replies to clients on the loopback interface, one connection at a time,
 * from a thread of its own. The constructor opens the port and starts Serve, which records the
 * request line and then sends or holds step by step. Release and the destructor wake a held step
 * through a counter guarded by the mutex.
 */
#include "host/tests_update/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// Binds to a port the system picks and reads its number back; it does not listen, which
// RefusedPort relies on. The caller owns the descriptor.
int ListenOnLoopback(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

bool SendAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has
    // gone into an error instead of a SIGPIPE that would end the test program.
    ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int RefusedPort() {
  int port = 0;
  int fd = ListenOnLoopback(&port);
  close(fd);  // bound but never listening, then closed: connecting is refused
  return port;
}

LoopbackServer::LoopbackServer(std::vector<Reply> replies) : replies_(std::move(replies)) {
  listen_ = ListenOnLoopback(&port_);
  ::listen(listen_, 8);
  thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
  // Set before the releases, so that a held step wakes up, sees the stop and leaves; otherwise the
  // join would wait for ever.
  stop_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    releases_ += 1000;
  }
  cv_.notify_all();
  thread_.join();
  close(listen_);
}

void LoopbackServer::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted, not just signalled: a release that comes before its hold step is kept for it.
    ++releases_;
  }
  cv_.notify_all();
}

std::vector<std::string> LoopbackServer::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void LoopbackServer::Serve() {
  size_t next = 0;
  int released = 0;
  while (!stop_) {
    pollfd p{listen_, POLLIN, 0};
    // The short wait lets the loop look at stop_ again when nobody connects.
    if (poll(&p, 1, 20) <= 0) continue;
    int c = accept(listen_, nullptr, nullptr);
    if (c < 0) continue;
    ++connections_;
    // The request head, bounded.
    std::string head;
    char buf[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      pollfd q{c, POLLIN, 0};
      if (poll(&q, 1, 2000) <= 0) break;
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(head.substr(0, head.find("\r\n")));
    }
    if (next < replies_.size()) {
      for (const ReplyStep& step : replies_[next]) {
        if (step.kind == ReplyStep::Send) {
          if (!SendAll(c, step.bytes)) break;
          continue;
        }
        // Raised before the wait, so a test can see the hold while it lasts.
        ++holdsReached_;
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return releases_ > released; });
        ++released;
        if (stop_) break;
      }
      ++next;
    }
    shutdown(c, SHUT_WR);
    // Let the client read to the end before the socket goes.
    for (int i = 0; i < 100; ++i) {
      pollfd q{c, POLLIN, 0};
      if (poll(&q, 1, 10) > 0 && recv(c, buf, sizeof buf, 0) <= 0) break;
    }
    close(c);
  }
}
