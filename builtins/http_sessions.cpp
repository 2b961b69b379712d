// HTTP sessions: GET and HEAD requests of block code through sessions
// that the running block owns. A synchronous GET gives up when the server
// sends nothing for QUAVER_HTTP_GET_LIMIT ms (default 60000), a HEAD
// request after QUAVER_HTTP_HEAD_LIMIT ms (default 30000). A stop that comes
// ends either wait with the block's stop error.
#include "block/block_error.h"
#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/bounded_work.h"
#include "builtins/builtins.h"
#include "builtins/http_session.h"
#include "builtins/large_integers.h"
#include "engine/my_string_list.h"
#include "platform/os/environment.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

constexpr const char* kSessionParam = "\"HTTPSession : variant\"";
constexpr const char* kGetLimitSetting = "QUAVER_HTTP_GET_LIMIT";
constexpr const char* kHeadLimitSetting = "QUAVER_HTTP_HEAD_LIMIT";
constexpr uint32_t kGetLimitDefault = 60000;
constexpr uint32_t kHeadLimitDefault = 30000;
constexpr size_t kMaxSectionLength = 10000;

// Milliseconds named by the setting; unset or no number: the default.
uint32_t LimitSetting(const char* name, uint32_t defaultMs) {
  const int64_t ms = StrToInt64Def(Trim(GetEnvironmentVariable(name)), -1);
  return ms < 0 || ms > UINT32_MAX ? defaultMs : static_cast<uint32_t>(ms);
}

// The block's live session under the handle, for the built-ins that take
// any handle; none for NULL.
THTTPSession* OwnSession(TVLMBlock* block, const Variant& handle) {
  if (handle.IsNull()) return nullptr;
  THTTPSession* session = HandleTable::Instance().Lookup<THTTPSession>(handle.AsInteger()).get();
  if (!session || !block || !block->OwnsObject(session))
    throw EVLMBlockError("Wrong value specified as HTTP session: " + handle.AsString());
  return session;
}

// The session for the built-ins with the class check; none for a value
// that is no session.
THTTPSession* CheckedSession(const Variant& handle) {
  return HandleTable::Instance().Lookup<THTTPSession>(handle.AsInteger()).get();
}

Variant StateOf(const THTTPSession& session) {
  const THttpState state = session.Client.State();
  return state == THttpState::httpBodyReceived ? -1 : static_cast<int32_t>(state);
}

std::string HeaderOf(const THTTPSession& session) { return Trim(session.HeaderText); }

// The value of the last header line of the name; empty when none has it.
std::string HeaderSection(const THTTPSession& session, const std::string& name) {
  if (name.empty()) return {};
  TStringList lines;
  lines.SetText(HeaderOf(session));
  const std::string prefix = name + ":";
  for (int i = lines.Count() - 1; i >= 0; --i) {
    const std::string& line = lines[i];
    if (SameText(line.substr(0, prefix.size()), prefix))
      return Trim(line.substr(prefix.size(), kMaxSectionLength));
  }
  return {};
}

void vlmc_http_OpenSession(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant options = PopValue(args);
  if (!block) throw EVLMBlockError("HTTP sessions need a running block");
  auto session = std::make_unique<THTTPSession>();
  if (!options.IsNull()) {
    TMyStringList items;
    items.SetOptionText(options.AsString());
    session->Client.URL = items.Values("URL");
    session->Client.ContentRangeBegin = items.Values("ContentRangeBegin");
    session->Client.ContentRangeEnd = items.Values("ContentRangeEnd");
    session->Client.Username = items.Values("UserName");
    session->Client.Password = items.Values("Password");
  }
  session->Client.IdleLimit = LimitSetting(kGetLimitSetting, kGetLimitDefault);
  // A stop in the block's run aborts the request a call waits for. The
  // block owns the session: it outlives it.
  session->Client.Stopped = [block] { return block->StopCame(); };
  result = session->Handle();
  block->AddOwnedObject(session.release());
}

void vlmc_http_CloseSession(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant handle = PopValue(args);
  result = Variant::Null();
  if (handle.IsNull() || !block) return;
  THTTPSession* session = HandleTable::Instance().Lookup<THTTPSession>(handle.AsInteger()).get();
  // A value that is no session of this block frees nothing.
  if (!session || !block->OwnsObject(session)) return;
  block->RemoveOwnedObject(session);
  delete session;
}

void vlmc_http_Get(TVarItemList& args, TVLMBlock* block, Variant& result) {
  result = Variant::Null();
  if (THTTPSession* session = OwnSession(block, PopValue(args))) {
    session->PrepareRequest();
    // The abort a stop made is no failure of the request.
    try {
      session->Client.Get();
    } catch (const Exception&) {
      RaiseIfStopped(block);
      throw;
    }
    RaiseIfStopped(block);
  }
}

void vlmc_http_GetAsync(TVarItemList& args, TVLMBlock* block, Variant& result) {
  result = Variant::Null();
  if (THTTPSession* session = OwnSession(block, PopValue(args))) {
    session->PrepareRequest();
    session->Client.GetASync();
  }
}

void vlmc_http_Data(TVarItemList& args, TVLMBlock* block, Variant& result) {
  result = Variant::Null();
  if (THTTPSession* session = OwnSession(block, PopValue(args))) result = session->Data();
}

void vlmc_http_RcvdCount(TVarItemList& args, TVLMBlock* block, Variant& result) {
  result = Variant::Null();
  if (THTTPSession* session = OwnSession(block, PopValue(args))) result = IntegerOrLarge(session->Client.RcvdCount());
}

void vlmc_http_GetHeader(TVarItemList& args, TVLMBlock* block, Variant& result) {
  result = Variant::Null();
  THTTPSession* session = OwnSession(block, PopValue(args));
  if (!session) return;
  session->PrepareRequest();
  // Starting may first see an aborted request reported ended.
  session->Client.HeadASync();
  session->Done = false;
  session->ReplaceHeaderText = true;
  const bool ready = session->Client.WaitUntilReady(LimitSetting(kHeadLimitSetting, kHeadLimitDefault));
  RaiseIfStopped(block);
  if (!ready) {
    session->Client.Abort();
    result = false;
    return;
  }
  // A HEAD that failed after its status line (too long a header, silence)
  // is no answer.
  result = session->Done && session->Client.RequestError().empty() && session->Client.StatusCode() == 200;
}

void vlmc_http_Header(TVarItemList& args, TVLMBlock* block, Variant& result) {
  result = Variant::Null();
  if (THTTPSession* session = OwnSession(block, PopValue(args))) result = HeaderOf(*session);
}

void vlmc_http_HeaderSection(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant name = PopValue(args);
  const Variant handle = PopValue(args);
  result = Variant::Null();
  if (name.IsNull()) return;
  if (THTTPSession* session = OwnSession(block, handle)) result = HeaderSection(*session, name.AsString());
}

void vlmc_http_State(TVarItemList& args, TVLMBlock* block, Variant& result) {
  result = Variant::Null();
  if (THTTPSession* session = OwnSession(block, PopValue(args))) result = StateOf(*session);
}

void vlmc_http_StatusCode(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant handle = PopValue(args);
  result = Variant::Null();
  if (THTTPSession* session = CheckedSession(handle)) result = session->Client.StatusCode();
}

// Leaves the result alone for a value that is no session and for a name
// the table does not hold.
void vlmc_http_GetProperty(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string name = UpperCase(PopValue(args).AsString());
  THTTPSession* session = CheckedSession(PopValue(args));
  if (!session) return;
  const THttpCli& client = session->Client;
  if (name == "CRB" || name == "CONTENTRANGEBEGIN")
    result = client.ContentRangeBegin;
  else if (name == "CRE" || name == "CONTENTRANGEEND")
    result = client.ContentRangeEnd;
  else if (name == "URL")
    result = client.URL;
  else if (name == "STATUSCODE")
    result = client.StatusCode();
  else if (name == "STATE")
    result = StateOf(*session);
  else if (name == "DATA")
    result = session->Data();
  else if (name == "RCVDCOUNT")
    result = IntegerOrLarge(client.RcvdCount());
  else if (name == "HEADER")
    result = HeaderOf(*session);
}

void vlmc_http_Abort(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant handle = PopValue(args);
  result = Variant::Null();
  if (THTTPSession* session = CheckedSession(handle)) session->Client.Abort();
}

}  // namespace

void RegisterHttpBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_http_OpenSession", 1, "\"Options : string\"", vlmc_http_OpenSession},
      {"vlmc_http_CloseSession", 1, kSessionParam, vlmc_http_CloseSession},
      {"vlmc_http_Get", 1, kSessionParam, vlmc_http_Get},
      {"vlmc_http_GetAsync", 1, kSessionParam, vlmc_http_GetAsync},
      {"vlmc_http_Data", 1, kSessionParam, vlmc_http_Data},
      {"vlmc_http_RcvdCount", 1, kSessionParam, vlmc_http_RcvdCount},
      {"vlmc_http_GetHeader", 1, kSessionParam, vlmc_http_GetHeader},
      {"vlmc_http_Header", 1, kSessionParam, vlmc_http_Header},
      {"vlmc_http_HeaderSection", 2, "\"HTTPSession : variant\", \"SectionName : string\"", vlmc_http_HeaderSection},
      {"vlmc_http_State", 1, kSessionParam, vlmc_http_State},
      {"vlmc_http_StatusCode", 1, kSessionParam, vlmc_http_StatusCode},
      {"vlmc_http_GetProperty", 2, "\"HTTPSession : variant\", \"PropertyName : string\"", vlmc_http_GetProperty},
      {"vlmc_http_Abort", 1, kSessionParam, vlmc_http_Abort},
  });
}

}  // namespace quaver
