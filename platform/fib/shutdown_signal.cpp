/*
 * Routes the client library's shutdown callback to one process-wide handler, which replaces the
 * shutdown when a signal caused it.
 */
#include "platform/fib/shutdown_signal.h"

#include <atomic>

#include "platform/fib/client_library.h"
#include "platform/fib/fib_error.h"

namespace quaver {
namespace {

// A shutdown callback's answers: a refusal at the confirmation step stops
// the client library's shutdown.
constexpr int kGoAhead = 0;
constexpr int kRefuse = 1;

std::atomic<void (*)()> signalHandler{nullptr};

int OnShutdown(const int reason, const int, void*) {
  // Shutdowns for other reasons go ahead untouched.
  if (reason != fb_shutrsn_signal) return kGoAhead;
  if (void (*handler)() = signalHandler.load()) handler();
  return kRefuse;
}

}  // namespace

bool TellShutdownSignals(void (*onSignal)()) {
  TFIBClientLibrary* library = nullptr;
  try {
    library = &TFIBClientLibrary::Load("");
  } catch (const EFIBError&) {
    return false;
  }
  if (!library->fb_shutdown_callback) return false;
  // Stored before the callback is registered, so a signal arriving right after registration finds
  // the handler.
  signalHandler = onSignal;
  ISC_STATUS_ARRAY status{};
  library->fb_shutdown_callback(status, OnShutdown, fb_shut_confirmation, nullptr);
  return !StatusFailed(status);
}

}  // namespace quaver
