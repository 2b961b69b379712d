#include "platform/os/thread_stack.h"

#include <pthread.h>

#include <cstring>
#include <exception>

#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

// The lowest address of the calling thread's stack, asked once per thread:
// for the main thread the answer is read from the process's memory map.
const char* StackLimit() {
  thread_local const char* limit = [] {
    pthread_attr_t attr;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return static_cast<const char*>(nullptr);
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    return static_cast<const char*>(low);
  }();
  return limit;
}

struct TStackWork {
  const std::function<void()>* work;
  std::exception_ptr failure;
};

void* RunStackWork(void* arg) {
  auto* job = static_cast<TStackWork*>(arg);
  try {
    (*job->work)();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

size_t StackLeft() {
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  const char* limit = StackLimit();
  return limit && here > limit ? static_cast<size_t>(here - limit) : 0;
}

void RunOnOwnStack(size_t stackSize, const std::function<void()>& work) {
  TStackWork job{&work, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stackSize);
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, RunStackWork, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw Exception(std::string("Cannot create a thread: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  if (job.failure) std::rethrow_exception(job.failure);
}

}  // namespace quaver
