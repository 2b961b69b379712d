// THttpCli: an HTTP client for one request at a time (GET or HEAD over
// http and https, redirects followed), driven by the process-wide
// transfer pump that ProcessMessages advances. Every response header line
// goes to OnHeaderData in turn, the body to the receive stream; the end
// of a request is reported on the pump's next round, so a request whose
// body has arrived shows httpBodyReceived until then.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/exceptions.h"

namespace quaver {

QUAVER_EXCEPTION_CLASS(EHttpException, Exception);

enum class THttpState {
  httpReady,
  httpNotConnected,
  httpConnected,
  httpDnsLookup,
  httpDnsLookupDone,
  httpWaitingHeader,
  httpWaitingBody,
  httpAborting,
  // The body is in; the end of the request is reported next.
  httpBodyReceived,
};

class THttpTransfer;

class THttpCli {
 public:
  THttpCli();
  // Aborts a request still running.
  ~THttpCli();
  THttpCli(const THttpCli&) = delete;
  THttpCli& operator=(const THttpCli&) = delete;

  std::string URL;
  std::string ContentRangeBegin;
  std::string ContentRangeEnd;
  std::string Username;
  std::string Password;
  std::string Agent;
  std::string Accept;
  // The body of every response is appended here; none: dropped.
  std::string* RcvdStream = nullptr;
  // A request that receives nothing for this many milliseconds ends with
  // the time-out error; 0: no limit.
  uint32_t IdleLimit = 0;
  // Each response header line, the status line first, without its line end.
  std::function<void(const std::string& line)> OnHeaderData;
  std::function<void()> OnRequestDone;
  // Asked while a call waits; once it holds, the request is aborted.
  std::function<bool()> Stopped;

  // Start a request and return at once; fail when one is running. One
  // that has ended or been aborted is first reported ended.
  void GetASync();
  void HeadASync();
  // The GET request, processing messages until it has ended. Raises the
  // failure of the transfer, and the reason phrase for a status of 400 or
  // more (except 401 and 407).
  void Get();
  // Processes messages until the request has ended (true) or limitMs have
  // passed (false); 0: no limit.
  bool WaitUntilReady(uint32_t limitMs);
  // Stops the running request; its end is reported on the pump's next round.
  void Abort();

  THttpState State() const { return state_; }
  int32_t StatusCode() const { return statusCode_; }
  const std::string& ReasonPhrase() const { return reasonPhrase_; }
  int64_t RcvdCount() const { return rcvdCount_; }
  // Why the last request failed; empty when it did not.
  const std::string& RequestError() const { return requestError_; }

 private:
  friend class THttpTransfer;
  friend class THttpPump;
  void Start(bool head);
  void HeaderLine(std::string line);
  void BodyData(const char* data, size_t size);
  void TransferEnded(const std::string& error);
  void RequestDone();

  std::unique_ptr<THttpTransfer> transfer_;
  THttpState state_ = THttpState::httpReady;
  int32_t statusCode_ = 0;
  std::string reasonPhrase_;
  int64_t rcvdCount_ = 0;
  // Content-Length of the response being received; -1 when not told.
  int64_t contentLength_ = -1;
  std::string requestError_;
};

}  // namespace quaver
