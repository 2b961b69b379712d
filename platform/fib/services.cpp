#include "platform/fib/services.h"

#include <chrono>

#include "platform/fib/client_library.h"
#include "platform/fib/fib_error.h"
#include "platform/fib/info_buffer.h"
#include "platform/fib/param_block.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

const char* const kServiceManager = "service_mgr";
// How long one status query may wait for the service.
constexpr int kQueryWaitSeconds = 1;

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
    std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
    AppendClumplet(spb, SPBCode(line.substr(0, eq)), value);
  }
  return spb;
}

void AppendString2(std::string& block, char tag, const std::string& value) {
  block += tag;
  block += static_cast<char>(value.size() & 0xFF);
  block += static_cast<char>((value.size() >> 8) & 0xFF);
  block += value;
}

}  // namespace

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
  std::string spb = BuildSPB(Params);
  std::string name = ServiceManagerName();
  ISC_STATUS_ARRAY status{};
  isc_svc_handle handle = 0;
  lib.isc_service_attach(status, 0, name.c_str(), &handle, static_cast<unsigned short>(spb.size()),
                         spb.data());
  lib.Check(status);
  handle_ = handle;
  library_ = &lib;
}

void TpFIBCustomService::Detach() {
  if (!Active()) return;
  ISC_STATUS_ARRAY status{};
  library_->isc_service_detach(status, &handle_);
  handle_ = 0;
  library_->Check(status);
}

void TpFIBCustomService::RunAction(const std::string& request) {
  if (!Active()) RaiseFIBError(fibeServiceNotAttached, "Service is not attached");
  ISC_STATUS_ARRAY status{};
  library_->isc_service_start(status, &handle_, nullptr, static_cast<unsigned short>(request.size()),
                              request.data());
  library_->Check(status);
  WaitForCompletion();
}

// Reads the service's output until it has none left, which means the action
// has ended; the service reports a failed action through the query.
void TpFIBCustomService::WaitForCompletion() {
  // Send items carry a two-byte length.
  std::string send{static_cast<char>(isc_info_svc_timeout), 4, 0};
  AppendInt32(send, kQueryWaitSeconds);
  const char request[] = {isc_info_svc_line};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TimeoutSeconds);
  while (!ActionFinished(send, request)) {
    if (std::chrono::steady_clock::now() > deadline)
      RaiseFIBError(fibeServiceTimeout, "Service action did not finish in " + IntToStr(TimeoutSeconds) + " seconds");
  }
}

bool TpFIBCustomService::ActionFinished(const std::string& send, const char (&request)[1]) {
  char buffer[1024] = {};
  ISC_STATUS_ARRAY status{};
  library_->isc_service_query(status, &handle_, nullptr, static_cast<unsigned short>(send.size()),
                              send.data(), sizeof request, request, sizeof buffer, buffer);
  library_->Check(status);
  if (buffer[0] != isc_info_svc_line) return false;
  size_t length = static_cast<size_t>(PortableInteger(buffer + 1, 2)) & 0xFFFF;
  if (length > sizeof buffer - 4) return false;
  char after = buffer[3 + length];
  bool waiting = after == isc_info_svc_timeout || after == isc_info_data_not_ready;
  return length == 0 && !waiting;
}

std::string TpFIBConfigService::PropertiesRequest() const {
  std::string request(1, static_cast<char>(isc_action_svc_properties));
  AppendString2(request, isc_spb_dbname, DatabaseName);
  return request;
}

void TpFIBConfigService::ShutdownDatabase(TShutdownMode mode, int wait) {
  static const char kModeItems[] = {isc_spb_prp_shutdown_db, isc_spb_prp_deny_new_transactions,
                                    isc_spb_prp_deny_new_attachments};
  std::string request = PropertiesRequest();
  request += kModeItems[static_cast<int>(mode)];
  AppendInt32(request, wait);
  RunAction(request);
}

void TpFIBConfigService::BringDatabaseOnline() {
  std::string request = PropertiesRequest();
  request += static_cast<char>(isc_spb_options);
  AppendInt32(request, isc_spb_prp_db_online);
  RunAction(request);
}

}  // namespace quaver
