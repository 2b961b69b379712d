// The Firebird client library, loaded at run time, and the ISC entry points
// this layer calls, resolved by name. Only platform/fib includes this file.
#pragma once

#include <ibase.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/dynamic_library.h"

namespace quaver {

// The entry points every client library must offer.
#define QUAVER_FIB_REQUIRED_ENTRIES(X)                                                        \
  X(isc_attach_database) X(isc_detach_database) X(isc_drop_database) X(isc_database_info)    \
  X(isc_start_multiple) X(isc_commit_transaction) X(isc_commit_retaining)                    \
  X(isc_rollback_transaction) X(isc_dsql_allocate_statement) X(isc_dsql_prepare)             \
  X(isc_dsql_describe) X(isc_dsql_describe_bind) X(isc_dsql_execute) X(isc_dsql_execute2)    \
  X(isc_dsql_execute_immediate) X(isc_dsql_fetch) X(isc_dsql_free_statement)                 \
  X(isc_dsql_sql_info) X(isc_open_blob2) X(isc_create_blob2) X(isc_get_segment)              \
  X(isc_put_segment) X(isc_close_blob) X(isc_cancel_blob) X(isc_sqlcode) X(fb_interpret)     \
  X(isc_service_attach) X(isc_service_detach) X(isc_service_start) X(isc_service_query)       \
  X(isc_que_events) X(isc_cancel_events)

// The batch execute-immediate call of some client libraries (not Firebird 3).
using TBatchExecuteImmediate = ISC_STATUS (*)(ISC_STATUS*, isc_db_handle*, isc_tr_handle*,
                                              unsigned short, long, char**, ISC_ULONG*);

class TFIBClientLibrary {
 public:
  // The loaded library for a client library name as the user wrote it. A
  // library is loaded once per process and never unloaded (the embedded
  // engine's threads live in it). Raises EFIBError when the library cannot
  // be loaded or lacks a required entry point.
  static TFIBClientLibrary& Load(const std::string& name);
  // The file that a client library name loads: the Windows names
  // fbclient.dll, gds32.dll and fbembed.dll (any case, any directory) and the
  // empty name give libfbclient.so.2; any other name is used as given.
  static std::string LibraryFileName(const std::string& name);

  const std::string& FileName() const { return library_.Name(); }

  // Stops the embedded engine of the default client library when the process
  // has it loaded (fb_shutdown): its threads end before the process does.
  static void ShutdownDefaultLibrary();

#define QUAVER_FIB_DECLARE_ENTRY(name) decltype(&::name) name = nullptr;
  QUAVER_FIB_REQUIRED_ENTRIES(QUAVER_FIB_DECLARE_ENTRY)
#undef QUAVER_FIB_DECLARE_ENTRY
  // Optional: nullptr when the library lacks it.
  TBatchExecuteImmediate isc_dsql_batch_execute_immed = nullptr;
  decltype(&::fb_cancel_operation) fb_cancel_operation = nullptr;

  // Has hook called once when the client library shuts down (fb_shutdown:
  // the process exiting, or asked for), while its connections can still be
  // closed. After that the library is never called again through this
  // layer's objects: ShutDown() tells. A hook is registered once however
  // often it is asked for. A shutdown on a signal is refused: a run under
  // way (see stop_watch.h) is stopped instead, and the client goes on.
  void CallBeforeShutdown(void (*hook)());
  bool ShutDown() const { return shutDown_; }

  // Whether a signal handler is code of a loaded client library.
  static bool IsClientHandler(const void* handler);

  // The library and the embedded engine each fix their file-name conversion
  // at the first name they convert, in the character type of the converting
  // thread. A local service runs in a thread of the engine's own, under the
  // C locale: before the first one, a name is converted here under UTF-8,
  // so that no service can fix the conversion as ASCII for the process.
  void SettleFileNameConversion();

  // Raises EFIBError for a status vector that holds an error.
  void Check(const ISC_STATUS* status) const;
  [[noreturn]] void RaiseStatus(const ISC_STATUS* status) const;
  // The interpreted status vector, lines joined with CR LF.
  std::string StatusText(const ISC_STATUS* status) const;

 private:
  explicit TFIBClientLibrary(TDynamicLibrary library);
  void Resolve();
  void ListenForShutdown();
  static void AwaitSignalThreadAtExit();
  static int OnShutdown(int reason, int mask, void* arg);
  static void AnswerSignalShutdown();
  void RunShutdownHooks();

  TDynamicLibrary library_;
  decltype(&::fb_shutdown_callback) fb_shutdown_callback_ = nullptr;
  std::mutex shutdownHooksLock_;
  std::vector<void (*)()> shutdownHooks_;
  std::atomic<bool> shutDown_{false};
  std::once_flag fileNamesSettled_;
};

inline bool StatusFailed(const ISC_STATUS* status) { return status[0] == 1 && status[1] != 0; }

}  // namespace quaver
