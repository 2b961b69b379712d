// The service manager of a Firebird server: a service attachment named for
// the protocol and server, and the configuration service that shuts a
// database down and brings it online.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/string_list.h"

namespace quaver {

class TFIBClientLibrary;

// The protocols of a service attachment, in the pack's order.
enum class TProtocol { TCP, SPX, NamedPipe, Local };

// The shutdown modes, in the service's order.
enum class TShutdownMode { Forced, DenyTransaction, DenyAttachment };

class TpFIBCustomService;

// One line of a service's output, as the service returns it.
using TServiceGetTextNotify = std::function<void(TpFIBCustomService& sender, const std::string& text)>;

class TpFIBCustomService {
 public:
  TpFIBCustomService() = default;
  virtual ~TpFIBCustomService();
  TpFIBCustomService(const TpFIBCustomService&) = delete;
  TpFIBCustomService& operator=(const TpFIBCustomService&) = delete;

  std::string ServerName;
  TProtocol Protocol = TProtocol::Local;
  // user_name=..., password=..., sql_role_name=...
  TStringList Params;
  // The client library as written; empty loads the system's.
  std::string LibraryName;
  // How long a service action may run without a line of output before
  // EFIBError.
  int TimeoutSeconds = 60;
  // Receives the output lines of RunAction; none: they are dropped.
  TServiceGetTextNotify OnTextNotify;

  bool Active() const { return handle_ != 0; }
  void SetActive(bool value);
  void Attach();
  void Detach();
  // "service_mgr" locally, "server:service_mgr" over TCP, and so on.
  std::string ServiceManagerName() const;

 protected:
  // Starts an action and waits until the service has finished it, handing
  // each output line to OnTextNotify (or to the handler given); the
  // service's errors are raised.
  void RunAction(const std::string& request);
  void RunAction(const std::string& request, const TServiceGetTextNotify& onLine);
  // Starts an action whose result is read with Query.
  void StartAction(const std::string& request);
  // One information query of the running action; the raw response.
  std::string Query(const std::string& items, size_t bufferSize);
  // An action that ran past TimeoutSeconds.
  [[noreturn]] void RaiseServiceTimeout() const;

 private:
  enum class TLineState { Line, Waiting, Finished };
  void WaitForCompletion(const TServiceGetTextNotify& onLine);
  void WaitUntilIdle();
  TLineState QueryLine(std::string& line);

  uint32_t handle_ = 0;
  TFIBClientLibrary* library_ = nullptr;
};

class TpFIBConfigService : public TpFIBCustomService {
 public:
  // The database file as the server sees it.
  std::string DatabaseName;

  // Wait: the seconds the server waits for attachments and transactions.
  void ShutdownDatabase(TShutdownMode mode, int wait);
  void BringDatabaseOnline();

 private:
  std::string PropertiesRequest() const;
};

}  // namespace quaver
