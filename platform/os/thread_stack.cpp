#include "platform/os/thread_stack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "platform/rtl/exceptions.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUAVER_ASAN_FIBERS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QUAVER_ASAN_FIBERS)
#define QUAVER_ASAN_FIBERS 1
#endif
#ifdef QUAVER_ASAN_FIBERS
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace quaver {
namespace {

// The addresses of a stack: from its lowest usable byte up to its top.
struct TStackBounds {
  const char* Low = nullptr;
  const char* High = nullptr;

  bool Holds(const char* address) const { return Low && address > Low && address <= High; }
};

// The thread's own stack, asked once per thread: for the main thread the
// answer is read from the process's memory map.
const TStackBounds& ThreadStack() {
  thread_local const TStackBounds bounds = [] {
    TStackBounds found;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return found;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) {
      found.Low = static_cast<const char*>(low);
      found.High = found.Low + size;
    }
    pthread_attr_destroy(&attr);
    return found;
  }();
  return bounds;
}

// The stack of ours that the thread runs on, if any.
thread_local TStackBounds ownStack;

// The address sanitizer keeps a shadow of every stack: it is told each
// switch, and forgets the stack of a run that ended.
void StartSwitch(void** fakeStack, const void* bottom, size_t size) {
#ifdef QUAVER_ASAN_FIBERS
  __sanitizer_start_switch_fiber(fakeStack, bottom, size);
#else
  (void)fakeStack, (void)bottom, (void)size;
#endif
}

void FinishSwitch(void* fakeStack, const void** oldBottom, size_t* oldSize) {
#ifdef QUAVER_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(fakeStack, oldBottom, oldSize);
#else
  (void)fakeStack, (void)oldBottom, (void)oldSize;
#endif
}

// A mapped stack with a page below it that nothing may touch: running over
// the end faults instead of writing into other memory.
class TMappedStack {
 public:
  explicit TMappedStack(size_t size) : guard_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
    size_ = (size + guard_ - 1) / guard_ * guard_;
    void* map = mmap(nullptr, size_ + guard_, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (map == MAP_FAILED) throw Exception(std::string("Cannot map a stack: ") + std::strerror(errno));
    base_ = static_cast<char*>(map);
    mprotect(base_, guard_, PROT_NONE);
  }
  ~TMappedStack() {
#ifdef QUAVER_ASAN_FIBERS
    ASAN_UNPOISON_MEMORY_REGION(Low(), size_);
#endif
    munmap(base_, size_ + guard_);
  }
  TMappedStack(const TMappedStack&) = delete;
  TMappedStack& operator=(const TMappedStack&) = delete;

  char* Low() const { return base_ + guard_; }
  size_t Size() const { return size_; }

 private:
  size_t guard_;
  size_t size_ = 0;
  char* base_ = nullptr;
};

struct TStackWork {
  const std::function<void()>* Work = nullptr;
  const TMappedStack* Stack = nullptr;
  std::exception_ptr Failure;
  ucontext_t Caller{};
  ucontext_t Own{};
  const void* CallerBottom = nullptr;
  size_t CallerSize = 0;
};

// The work a new stack starts with: makecontext passes no pointers.
thread_local TStackWork* startingWork = nullptr;

// Runs on the new stack; returning resumes the caller (uc_link). Nothing
// may unwind past this frame: there is no frame of the caller above it.
void RunStackWork() {
  TStackWork& job = *startingWork;
  FinishSwitch(nullptr, &job.CallerBottom, &job.CallerSize);
  ownStack = {job.Stack->Low(), job.Stack->Low() + job.Stack->Size()};
  try {
    (*job.Work)();
  } catch (...) {
    job.Failure = std::current_exception();
  }
  StartSwitch(nullptr, job.CallerBottom, job.CallerSize);
}

}  // namespace

// A stack pointer inside neither stack is on one the host made (a
// coroutine's, say), whose room nobody can tell: none is counted.
size_t StackLeft() {
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  if (ownStack.Holds(here)) return static_cast<size_t>(here - ownStack.Low);
  const TStackBounds& thread = ThreadStack();
  return thread.Holds(here) ? static_cast<size_t>(here - thread.Low) : 0;
}

// The work runs on the caller's thread, so that what it calls back finds
// the caller's thread-local state and owns what the caller owns.
void RunOnOwnStack(size_t stackSize, const std::function<void()>& work) {
  const TMappedStack stack(stackSize);
  TStackWork job;
  job.Work = &work;
  job.Stack = &stack;
  if (getcontext(&job.Own) != 0) throw Exception(std::string("Cannot switch stacks: ") + std::strerror(errno));
  job.Own.uc_stack.ss_sp = stack.Low();
  job.Own.uc_stack.ss_size = stack.Size();
  job.Own.uc_link = &job.Caller;
  makecontext(&job.Own, RunStackWork, 0);
  const TStackBounds outerStack = ownStack;
  startingWork = &job;
  void* fakeStack = nullptr;
  StartSwitch(&fakeStack, stack.Low(), stack.Size());
  const int switched = swapcontext(&job.Caller, &job.Own);
  FinishSwitch(fakeStack, nullptr, nullptr);
  ownStack = outerStack;
  if (switched != 0) throw Exception(std::string("Cannot switch stacks: ") + std::strerror(errno));
  if (job.Failure) std::rethrow_exception(job.Failure);
}

void RunWithStackReserve(size_t reserve, size_t ownSize, const std::function<void()>& work) {
  if (StackLeft() < reserve)
    RunOnOwnStack(ownSize, work);
  else
    work();
}

}  // namespace quaver
