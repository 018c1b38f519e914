#include "platform/mac/Stack.h"

#include <pthread.h>
#include <sys/resource.h>

#include <cstddef>

namespace {

constexpr rlim_t kStackNeed = rlim_t(1) << 20;
constexpr size_t kWorkStack = size_t(8) << 20;  // the usual limit's

struct Job {
  const std::function<int()>* work;
  int code;
};

void* RunJob(void* p) {
  auto* job = static_cast<Job*>(p);
  job->code = (*job->work)();
  return nullptr;
}

}  // namespace

int RunOnEnoughStack(const std::function<int()>& work) {
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kStackNeed)
    return work();
#ifdef __GLIBC__
  // Every other thread's stack is as large as the limit unless told (the
  // renderer's threads need more than 16 KB).
  pthread_attr_t defaults;
  if (pthread_getattr_default_np(&defaults) == 0) {
    size_t size = 0;
    if (pthread_attr_getstacksize(&defaults, &size) == 0 && size < kStackNeed &&
        pthread_attr_setstacksize(&defaults, kStackNeed) == 0)
      pthread_setattr_default_np(&defaults);
    pthread_attr_destroy(&defaults);
  }
#endif
  Job job{&work, 0};
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0;
  if (started) {
    started = pthread_attr_setstacksize(&attr, kWorkStack) == 0 && pthread_create(&thread, &attr, RunJob, &job) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!started) return work();  // no thread to be had: on this stack, as it is
  pthread_join(thread, nullptr);
  return job.code;
}
