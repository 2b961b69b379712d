/*
 * Talks to the service manager through one attachment: Attach builds the parameter block and the
 * name to connect to, and Detach ends the connection. An action is started by StartAction, which
 * first waits until the previous one has ended, and is then followed by queries that read its
 * output. RunAction joins both steps, with WaitForCompletion polling QueryLine until no output is
 * left. TpFIBConfigService only composes request bytes and hands them to RunAction. All of this
 * depends on handle_, which is nonzero just while attached.
 */
#include "platform/fib/services.h"

#include <chrono>
#include <thread>

#include "platform/fib/client_library.h"
#include "platform/fib/fib_error.h"
#include "platform/fib/file_names.h"
#include "platform/fib/info_buffer.h"
#include "platform/fib/param_block.h"
#include "platform/os/utf8_names.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

const char* const kServiceManager = "service_mgr";
// How long one status query may wait for the service.
constexpr int kQueryWaitSeconds = 1;

// Maps a parameter name to its code, ignoring case, outer spaces and an isc_spb_ or isc_dpb_
// prefix: " ISC_DPB_Password" is cut to "password" and gives isc_spb_password.
char SPBCode(const std::string& name) {
  std::string bare = LowerCase(Trim(name));
  if (StartsStr("isc_spb_", bare)) bare.erase(0, 8);
  if (StartsStr("isc_dpb_", bare)) bare.erase(0, 8);
  if (bare == "user_name") return isc_spb_user_name;
  if (bare == "password") return isc_spb_password;
  if (bare == "sql_role_name") return isc_spb_sql_role_name;
  // The message names the parameter only: its value may be a password.
  RaiseFIBError(fibeUnknownParameter, "Unknown parameter \"" + Trim(name) + "\"");
}

std::string BuildSPB(const TStringList& lines) {
  std::string spb{static_cast<char>(isc_spb_version), static_cast<char>(isc_spb_current_version)};
  for (const std::string& line : lines) {
    if (Trim(line).empty()) continue;
    size_t eq = line.find('=');
    // Split at the first equals sign only, so "password=a=b" keeps the value "a=b"; a line without
    // one has an empty value.
    std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
    AppendClumplet(spb, SPBCode(line.substr(0, eq)), Utf8FileName(value, "NONE"));
  }
  // Every text of the attachment and of its actions is UTF-8.
  AppendClumplet(spb, isc_spb_utf8_filename, "");
  return spb;
}

}  // namespace

// Detach raises when the library reports an error, and an exception leaving a destructor would end
// the process.
TpFIBCustomService::~TpFIBCustomService() {
  try {
    Detach();
  } catch (const Exception&) {
    // Nothing to report to at destruction.
  }
}

std::string TpFIBCustomService::ServiceManagerName() const {
  switch (Protocol) {
    case TProtocol::TCP:
      return ServerName + ":" + kServiceManager;
    case TProtocol::SPX:
      return ServerName + "@" + kServiceManager;
    case TProtocol::NamedPipe:
      return "\\\\" + ServerName + "\\" + kServiceManager;
    case TProtocol::Local:
      break;
  }
  return kServiceManager;
}

void TpFIBCustomService::SetActive(bool value) {
  if (value)
    Attach();
  else
    Detach();
}

void TpFIBCustomService::Attach() {
  if (Active()) return;
  TFIBClientLibrary& lib = TFIBClientLibrary::Load(LibraryName);
  if (Protocol == TProtocol::Local) lib.SettleFileNameConversion();
  std::string spb = BuildSPB(Params);
  std::string name = ServiceManagerName();
  ISC_STATUS_ARRAY status{};
  isc_svc_handle handle = 0;
  const TUtf8NamesScope utf8Names;
  lib.isc_service_attach(status, 0, name.c_str(), &handle, static_cast<unsigned short>(spb.size()),
                         spb.data());
  // Members are set after the check, so a failed attach leaves the object inactive.
  lib.Check(status);
  handle_ = handle;
  library_ = &lib;
}

void TpFIBCustomService::Detach() {
  if (!Active()) return;
  ISC_STATUS_ARRAY status{};
  library_->isc_service_detach(status, &handle_);
  // Cleared before the check: even when the detach fails the object counts as inactive, and the
  // destructor does not try again.
  handle_ = 0;
  library_->Check(status);
}

void TpFIBCustomService::StartAction(const std::string& request) {
  if (!Active()) RaiseFIBError(fibeServiceNotAttached, "Service is not attached");
  WaitUntilIdle();
  ISC_STATUS_ARRAY status{};
  const TUtf8NamesScope utf8Names;
  library_->isc_service_start(status, &handle_, nullptr, static_cast<unsigned short>(request.size()),
                              request.data());
  library_->Check(status);
}

void TpFIBCustomService::RunAction(const std::string& request) { RunAction(request, OnTextNotify); }

void TpFIBCustomService::RunAction(const std::string& request, const TServiceGetTextNotify& onLine) {
  StartAction(request);
  WaitForCompletion(onLine);
}

// Reads the service's output until it has none left, which means the action
// has ended; the service reports a failed action through the query.
void TpFIBCustomService::WaitForCompletion(const TServiceGetTextNotify& onLine) {
  // Each line restarts the clock after its handler returns, so the limit is on silence, not on the
  // whole action: with 60 seconds, a line every 50 keeps an action going for hours.
  auto limit = [this] { return std::chrono::steady_clock::now() + std::chrono::seconds(TimeoutSeconds); };
  auto deadline = limit();
  std::string line;
  for (TLineState state; (state = QueryLine(line)) != TLineState::Finished;) {
    if (state == TLineState::Line) {
      if (onLine) onLine(*this, line);
      deadline = limit();
    } else if (std::chrono::steady_clock::now() > deadline) {
      RaiseServiceTimeout();
    }
  }
}

// An action whose last output has been read may still be ending; the
// service refuses the next one on the attachment ("busy") until it has.
void TpFIBCustomService::WaitUntilIdle() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TimeoutSeconds);
  for (;;) {
    const std::string buffer = Query(std::string(1, static_cast<char>(isc_info_svc_running)), 16);
    if (buffer[0] != isc_info_svc_running || PortableInteger(buffer.data() + 1, 4) == 0) return;
    if (std::chrono::steady_clock::now() > deadline) RaiseServiceTimeout();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void TpFIBCustomService::RaiseServiceTimeout() const {
  RaiseFIBError(fibeServiceTimeout, "Service action did not finish in " + IntToStr(TimeoutSeconds) + " seconds");
}

// Sends one query and returns the whole buffer, zero-filled past what the service wrote, so
// callers must go by the lengths inside. The size travels as an unsigned short and must not exceed
// 65535.
std::string TpFIBCustomService::Query(const std::string& items, size_t bufferSize) {
  if (!Active()) RaiseFIBError(fibeServiceNotAttached, "Service is not attached");
  // Send items carry a two-byte length.
  std::string send{static_cast<char>(isc_info_svc_timeout), 4, 0};
  AppendInt32(send, kQueryWaitSeconds);
  std::string buffer(bufferSize, '\0');
  ISC_STATUS_ARRAY status{};
  library_->isc_service_query(status, &handle_, nullptr, static_cast<unsigned short>(send.size()), send.data(),
                              static_cast<unsigned short>(items.size()), items.data(),
                              static_cast<unsigned short>(buffer.size()), buffer.data());
  library_->Check(status);
  return buffer;
}

// Fills line only when it returns Line; for the other states the old text stays, so callers must
// look at the state first.
TpFIBCustomService::TLineState TpFIBCustomService::QueryLine(std::string& line) {
  const std::string buffer = Query(std::string(1, static_cast<char>(isc_info_svc_line)), 4096);
  if (buffer[0] != isc_info_svc_line) return TLineState::Waiting;
  const size_t length = static_cast<size_t>(PortableInteger(buffer.data() + 1, 2)) & 0xFFFF;
  if (length > buffer.size() - 4) return TLineState::Waiting;
  if (length > 0) {
    line.assign(buffer, 3, length);
    return TLineState::Line;
  }
  // With no text, the byte after the two-byte length tells a pause from the end: a timeout or
  // not-ready flag means ask again, anything else that the output is over.
  const char after = buffer[3];
  const bool waiting = after == isc_info_svc_timeout || after == isc_info_data_not_ready;
  return waiting ? TLineState::Waiting : TLineState::Finished;
}

std::string TpFIBConfigService::PropertiesRequest() const {
  std::string request(1, static_cast<char>(isc_action_svc_properties));
  AppendServiceString(request, isc_spb_dbname, DatabaseName);
  return request;
}

void TpFIBConfigService::ShutdownDatabase(TShutdownMode mode, int wait) {
  // Indexed by the value of TShutdownMode, so both orders must match: DenyAttachment is 2 and
  // picks isc_spb_prp_deny_new_attachments.
  static const char kModeItems[] = {isc_spb_prp_shutdown_db, isc_spb_prp_deny_new_transactions,
                                    isc_spb_prp_deny_new_attachments};
  std::string request = PropertiesRequest();
  request += kModeItems[static_cast<int>(mode)];
  AppendInt32(request, wait);
  RunAction(request);
}

void TpFIBConfigService::BringDatabaseOnline() {
  std::string request = PropertiesRequest();
  // Going online is a flag in the options number, not an item with a wait of its own as in
  // ShutdownDatabase.
  request += static_cast<char>(isc_spb_options);
  AppendInt32(request, isc_spb_prp_db_online);
  RunAction(request);
}

}  // namespace quaver
