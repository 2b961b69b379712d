// A call that waits on the server (a statement held up by another
// transaction's lock, a long fetch) is cancelled through the client's
// fb_cancel_operation once the host has been sent SIGINT or SIGTERM and
// holds it (see platform/os/shutdown_signals.h), as isql-fb cancels its
// statement: the call then fails with the server's "operation was
// cancelled" and the run ends as after any failed statement. A call made
// once the signal is pending is left alone: the host chose to go on.
#pragma once

#include <ibase.h>

#include <cstdint>

namespace quaver {

class TFIBClientLibrary;

class TServerCallStopWatch {
 public:
  TServerCallStopWatch(TFIBClientLibrary& library, isc_db_handle* database);
  ~TServerCallStopWatch();
  TServerCallStopWatch(const TServerCallStopWatch&) = delete;
  TServerCallStopWatch& operator=(const TServerCallStopWatch&) = delete;

 private:
  uint64_t id_ = 0;
};

}  // namespace quaver
