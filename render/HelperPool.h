// Helper threads kept between jobs: starting a thread costs milliseconds on
// a busy system. The renderer's bands and the filter's row ranges each keep
// one; the threads are joined when the module goes.
#ifndef TESSERLACE_RENDER_HELPERPOOL_H
#define TESSERLACE_RENDER_HELPERPOOL_H

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class HelperPool {
 public:
  HelperPool() = default;
  HelperPool(const HelperPool&) = delete;
  HelperPool& operator=(const HelperPool&) = delete;
  ~HelperPool() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // helperPart() on up to `helpers` pool threads while callerPart() runs
  // here; returns when callerPart has and every helper that came has left.
  // A job's helpers come when the system runs them: the caller works from
  // the start and waits only for those that came. helperPart must return
  // once nothing is left, whenever it is entered; neither part may throw.
  // False, with nothing run, when the pool is busy (a job of another
  // thread's, or one inside a job) or has no thread to give.
  bool TryRun(int helpers, const std::function<void()>& helperPart, const std::function<void()>& callerPart) {
    std::unique_lock<std::mutex> lock(m_);
    if (job_ || helpers <= 0) return false;
    while (static_cast<int>(threads_.size()) < helpers) {
      try {
        threads_.emplace_back([this] { Loop(); });
      } catch (...) {  // fewer threads than asked for: the others do the work
        break;
      }
    }
    if (threads_.empty()) return false;
    // New threads set themselves up before the job (Loop): set up inside it,
    // they would change the address space while the others fault pages in.
    ready_.wait(lock, [this] { return started_ == threads_.size(); });
    job_ = &helperPart;
    const int wanted = std::min(helpers, static_cast<int>(threads_.size()));
    wanted_ = wanted;  // the helpers count it down under the lock
    lock.unlock();
    for (int i = 0; i < wanted; ++i) wake_.notify_one();
    callerPart();
    lock.lock();
    job_ = nullptr;
    wanted_ = 0;
    left_.wait(lock, [this] { return inside_ == 0; });
    return true;
  }

  // TryRun, or callerPart alone when the pool cannot help.
  void Run(int helpers, const std::function<void()>& helperPart, const std::function<void()>& callerPart) {
    if (!TryRun(helpers, helperPart, callerPart)) callerPart();
  }

 private:
  void Loop() {
    // A thread's first allocation gives it its own heap, mapped and protected
    // with the address space's lock held for writing; that waits for every
    // fault in progress and holds up every fault after it.
    void* volatile first = std::malloc(1);
    std::free(first);
    std::unique_lock<std::mutex> lock(m_);
    ++started_;
    ready_.notify_all();
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || (job_ && wanted_ > 0); });
      if (quit_) return;
      --wanted_;
      ++inside_;
      const std::function<void()>* job = job_;
      lock.unlock();
      (*job)();
      lock.lock();
      if (--inside_ == 0) left_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable wake_, left_, ready_;
  std::vector<std::thread> threads_;
  size_t started_ = 0;  // threads past their setting up
  const std::function<void()>* job_ = nullptr;
  int wanted_ = 0, inside_ = 0;
  bool quit_ = false;
};

#endif
