/*
 * Rebuilds exceptions from a class name and a message by looking the name up in a table of creator
 * functions. The table is filled with the library's own classes when it is first needed, and
 * RegisterExceptionClass adds to it later. Lookups and later additions share one mutex.
 */
#include "platform/rtl/exceptions.h"

#include <map>
#include <mutex>
#include <new>
#include <stdexcept>

namespace quaver {
namespace {

struct Registry {
  // Guards `creators` once the table has been built.
  std::mutex lock;
  std::map<std::string, ExceptionCreator> creators;
};

template <class T>
void Add(std::map<std::string, ExceptionCreator>& creators) {
  // The key comes from a default-constructed T, so T needs both a default constructor and one
  // taking a message.
  creators[T().ClassName()] = [](const std::string& m) { return std::make_unique<T>(m); };
}

Registry& TheRegistry() {
  // The first call builds the table once, even with several threads arriving together, so the
  // filling needs no lock. The object is never deleted and stays usable while other static objects
  // are destroyed at exit.
  static Registry* registry = [] {
    auto* r = new Registry;
    auto& c = r->creators;
    Add<Exception>(c), Add<EAbort>(c), Add<EVariantError>(c), Add<EConvertError>(c);
    Add<EMathError>(c), Add<EZeroDivide>(c), Add<EInvalidOp>(c), Add<EOverflow>(c);
    Add<EUnderflow>(c), Add<EIntError>(c), Add<EDivByZero>(c), Add<EIntOverflow>(c);
    Add<ERangeError>(c), Add<EListError>(c), Add<EStringListError>(c), Add<EStreamError>(c);
    Add<EReadError>(c), Add<EWriteError>(c), Add<EFCreateError>(c), Add<EFOpenError>(c);
    Add<EInOutError>(c), Add<EOSError>(c), Add<EOutOfMemory>(c), Add<EInvalidPointer>(c);
    Add<EInvalidCast>(c), Add<EAccessViolation>(c), Add<ENotSupportedException>(c);
    Add<EDatabaseError>(c), Add<EAssertionFailed>(c);
    return r;
  }();
  return *registry;
}

// Made as the library loads, as the stop watcher is (see platform/fib/stop_watch.cpp).
[[maybe_unused]] Registry& registryMade = TheRegistry();

}  // namespace

bool IsOutOfMemory(const std::exception& e) {
  // length_error is what strings and vectors throw when asked to grow past their maximum size.
  return dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e);
}

std::string ErrorMessage(const std::exception& e) { return IsOutOfMemory(e) ? "Out of memory" : e.what(); }

std::unique_ptr<Exception> CreateException(const std::string& className, const std::string& message) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.creators.find(className);
  if (it == r.creators.end()) return std::make_unique<Exception>(message);
  // The creator runs with the lock held, so it must not call CreateException or
  // RegisterExceptionClass itself.
  return it->second(message);
}

void RegisterExceptionClass(const std::string& className, ExceptionCreator creator) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  // Registering a name again replaces its earlier creator.
  r.creators[className] = std::move(creator);
}

}  // namespace quaver
