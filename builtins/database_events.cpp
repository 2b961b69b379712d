// Database events and activation: waiting for an event that the server
// posts on a connection of the block, and the four activation built-ins,
// which answer a fixed value and touch nothing.
#include <chrono>
#include <cstdint>
#include <thread>

#include "block/block_connections.h"
#include "block/block_error.h"
#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "platform/fib/database.h"
#include "platform/fib/eventer.h"
#include "platform/os/environment.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "platform/ui/message_pump.h"

namespace quaver {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(100);
// Milliseconds that bound a wait without a time limit; unset: none.
constexpr const char* kEventWaitLimitSetting = "QUAVER_EVENT_WAIT_LIMIT";

// The database of an InterBase/Firebird connection of the block.
TpFIBDatabase& EventDatabase(TVLMBlock* block, const Variant& connection) {
  if (!block) throw EVLMBlockError("Wrong value specified as connection");
  TVLMBlockConnection& found = block->ConnectionByHandle(connection);
  if (!found.Database) throw EVLMBlockError("Wrong value specified as connection");
  return *found.Database;
}

// The wait in milliseconds; 0 (no limit) is bounded by the setting.
uint32_t WaitLimit(int32_t timeout) {
  if (timeout != 0) return static_cast<uint32_t>(timeout);
  return static_cast<uint32_t>(StrToInt64Def(Trim(GetEnvironmentVariable(kEventWaitLimitSetting)), 0));
}

// The wait ends when the event arrives, when the limit passes (NULL) or on
// a stop signal, which ends the block. No event has the empty name: a wait
// for it could only run out.
Variant WaitForEvent(TVLMBlock* block, const Variant& connection, const std::string& eventName, int32_t timeout) {
  TpFIBDatabase& database = EventDatabase(block, connection);
  if (eventName.empty()) throw EVLMBlockError("The event name is empty: no event of that name can arrive");
  TpFIBEventer eventer;
  eventer.Database = &database;
  eventer.Events.Add(eventName);
  std::string arrived;
  eventer.OnEventAlert = [&arrived](TpFIBEventer&, const std::string& name, int32_t, bool&) { arrived = name; };
  eventer.RegisterEvents();
  const uint32_t limit = WaitLimit(timeout);
  const Clock::time_point start = Clock::now();
  auto passed = [&start] {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  };
  while (limit == 0 || limit > passed()) {
    ProcessMessages();
    std::this_thread::sleep_for(kPollInterval);
    if (arrived == eventName) return Variant(eventName);
    block->RaiseIfStopped();
  }
  return Variant::Null();
}

void vlmc_WaitForEvent(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const int32_t timeout = PopValue(args).AsInteger();
  const std::string eventName = PopValue(args).AsString();
  const Variant connection = PopValue(args);
  result = WaitForEvent(block, connection, eventName, timeout);
}

void vlmc_DeactivateSP(TVarItemList& args, TVLMBlock*, Variant& result) {
  PopValue(args);
  PopValue(args);
  result = Variant(false);
}

void AnswerNull(TVarItemList& args, TVLMBlock*, Variant& result) {
  PopValue(args);
  PopValue(args);
  result = Variant::Null();
}

}  // namespace

void RegisterDatabaseEventBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_DeactivateSP", 2, "\"Connection : variant\", \"SPName : string\"", vlmc_DeactivateSP},
      {"vlmc_DeactivateTrigger", 2, "\"Connection : variant\", \"TriggerName : string\"", AnswerNull},
      {"vlmc_ActivateSP", 2, "\"Connection : variant\", \"SPName : string\"", AnswerNull},
      {"vlmc_ActivateTrigger", 2, "\"Connection : variant\", \"TriggerName : string\"", AnswerNull},
      {"vlmc_WaitForEvent", 3, "\"Connection : variant\", \"EventName : string\", \"Timeout : integer\"",
       vlmc_WaitForEvent},
  });
}

}  // namespace quaver
