/*
 * Runs one GET or HEAD at a time through libcurl. Start builds a THttpTransfer from the client's
 * fields and hands its handle to the pump, whose rounds make libcurl call back into HeaderLine and
 * BodyData. An ending takes two steps: TransferEnded or Abort records the error and posts the
 * client, then the pump calls RequestDone, which frees the transfer and returns to httpReady.
 * Nothing advances unless messages are processed, which is why the waiting calls do so themselves.
 */
#include "platform/net/http_client.h"

#include <curl/curl.h>

#include <sys/mman.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>

#include "platform/net/http_pump.h"
#include "platform/rtl/strings.h"
#include "platform/ui/message_pump.h"

namespace quaver {
namespace {

// Blocks re-raise recorded errors by class name.
const bool registered = [] {
  // Runs during static initialization, as the initializer of a constant whose value does not
  // matter.
  RegisterExceptionClass<EHttpException>();
  return true;
}();

constexpr long kMaxRedirects = 20;
constexpr long kReceiveBuffer = 512 * 1024;
// Milliseconds of one wait in WaitUntilReady, after which Stopped and the time limit are looked at
// again.
constexpr uint32_t kWaitSlice = 10;
// Room made in the receive stream at once for an announced body, at most.
constexpr int64_t kMaxReserve = int64_t(1) << 30;

// A large receive buffer asks for huge pages over its whole 2 MB pages:
// far fewer page faults while a big body is written into it.
void AdviseHugePages(std::string& buffer) {
  constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
  const auto start = reinterpret_cast<uintptr_t>(buffer.data());
  // The start is rounded up and the end down, so only whole pages inside the buffer are advised: 6
  // MB starting at 3 MB gives 4 MB to 8 MB, two pages. A buffer holding no whole page gives end <=
  // begin and is skipped.
  const uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (start + buffer.capacity()) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

// One request's libcurl handle and what it must keep alive while it runs.
class THttpTransfer {
 public:
  THttpTransfer(THttpCli& client, bool head);
  ~THttpTransfer();
  THttpTransfer(const THttpTransfer&) = delete;
  THttpTransfer& operator=(const THttpTransfer&) = delete;

  CURL* Easy() const { return easy_; }

 private:
  void SetRequest(THttpCli& client, bool head);
  void SetCallbacks(THttpCli& client);

  static size_t OnHeader(char* data, size_t size, size_t count, void* client);
  static size_t OnBody(char* data, size_t size, size_t count, void* client);
  static curl_socket_t OnOpenSocket(void* client, curlsocktype purpose, curl_sockaddr* address);
  static int OnPrereq(void* client, char*, char*, int, int);
  static int OnProgress(void* client, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  CURL* easy_ = nullptr;
  // libcurl does not copy this list, so it must live as long as the handle uses it.
  curl_slist* headers_ = nullptr;
  // libcurl writes its error text here during the transfer, so the object must not move; copying
  // is deleted for that reason too.
  char error_[CURL_ERROR_SIZE] = {};
};

THttpTransfer::THttpTransfer(THttpCli& client, bool head) : easy_(curl_easy_init()) {
  if (!easy_) throw EHttpException("Cannot create an HTTP transfer");
  SetRequest(client, head);
  SetCallbacks(client);
}

THttpTransfer::~THttpTransfer() {
  // The handle must leave the multi handle before it is cleaned up, and the header list is freed
  // only after that. Remove does nothing if the pump has already taken the handle out.
  THttpPump::Instance().Remove(easy_);
  curl_easy_cleanup(easy_);
  curl_slist_free_all(headers_);
}

void THttpTransfer::SetRequest(THttpCli& client, bool head) {
  // libcurl copies string options, so temporaries may be passed here, and changing the client's
  // fields later does not affect this request.
  curl_easy_setopt(easy_, CURLOPT_URL, client.URL.c_str());
  // Nothing but http and https, for redirects too: no "file:" or other scheme.
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
  // No proxy, whatever the environment says; HTTP/1.1 keeps reason phrases.
  curl_easy_setopt(easy_, CURLOPT_PROXY, "");
  curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Keeps libcurl from using signals, which would affect the whole process.
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  if (!client.Agent.empty()) curl_easy_setopt(easy_, CURLOPT_USERAGENT, client.Agent.c_str());
  // With Accept empty nothing follows the colon, which makes libcurl send no Accept header at all.
  headers_ = curl_slist_append(headers_, ("Accept: " + client.Accept).c_str());
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
  // Either end may be missing: "100" and "" give "100-", from byte 100 on; "" and "500" give
  // "-500", the last 500 bytes.
  if (!client.ContentRangeBegin.empty() || !client.ContentRangeEnd.empty())
    curl_easy_setopt(easy_, CURLOPT_RANGE, (client.ContentRangeBegin + "-" + client.ContentRangeEnd).c_str());
  if (!client.Username.empty()) {
    curl_easy_setopt(easy_, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy_, CURLOPT_USERNAME, client.Username.c_str());
    curl_easy_setopt(easy_, CURLOPT_PASSWORD, client.Password.c_str());
  }
  if (head)
    curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
  else
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
}

void THttpTransfer::SetCallbacks(THttpCli& client) {
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
  // The same buffer is also the private pointer, so the pump can find the error text from the
  // handle alone.
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, error_);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, &client);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &client);
  curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  curl_easy_setopt(easy_, CURLOPT_OPENSOCKETDATA, &client);
  curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, OnPrereq);
  curl_easy_setopt(easy_, CURLOPT_PREREQDATA, &client);
  curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, &client);
  // libcurl calls OnProgress only when progress reporting is switched on this way.
  curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
}

// The data has no terminating zero, hence the explicit length. Returning any other count would
// make libcurl fail the transfer; the same holds for OnBody.
size_t THttpTransfer::OnHeader(char* data, size_t size, size_t count, void* client) {
  static_cast<THttpCli*>(client)->HeaderLine(std::string(data, size * count));
  return size * count;
}

size_t THttpTransfer::OnBody(char* data, size_t size, size_t count, void* client) {
  static_cast<THttpCli*>(client)->BodyData(data, size * count);
  return size * count;
}

// The host name is looked up once a socket is asked for.
curl_socket_t THttpTransfer::OnOpenSocket(void* client, curlsocktype, curl_sockaddr* address) {
  static_cast<THttpCli*>(client)->state_ = THttpState::httpDnsLookupDone;
  // Replaces libcurl's own socket call to add SOCK_CLOEXEC, so programs started meanwhile do not
  // inherit the connection. A reused connection asks for no socket and skips this state.
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Connected; the request goes out next.
int THttpTransfer::OnPrereq(void* client, char*, char*, int, int) {
  static_cast<THttpCli*>(client)->state_ = THttpState::httpConnected;
  return CURL_PREREQFUNC_OK;
}

// The request went out in the round that connected.
int THttpTransfer::OnProgress(void* client, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* self = static_cast<THttpCli*>(client);
  // Called many times during a transfer; testing for httpConnected keeps it from overwriting a
  // later state.
  if (self->state_ == THttpState::httpConnected) self->state_ = THttpState::httpWaitingHeader;
  return 0;
}

THttpCli::THttpCli() = default;

THttpCli::~THttpCli() {
  // A posted client would otherwise be called after its destruction. A transfer still running is
  // removed when transfer_ is destroyed.
  THttpPump::Instance().Unpost(this);
}

void THttpCli::GetASync() { Start(false); }

void THttpCli::HeadASync() { Start(true); }

void THttpCli::Start(bool head) {
  (void)registered;
  // A request that has ended, aborted or not, is reported ended on the
  // pump's next round: that is waited for, a running one is not.
  if (state_ == THttpState::httpAborting || state_ == THttpState::httpBodyReceived) WaitUntilReady(IdleLimit);
  // Reached in another state when a request is still running, or when the wait above ran out.
  if (state_ != THttpState::httpReady) throw EHttpException("The HTTP session is busy with a request");
  transfer_.reset();
  transfer_ = std::make_unique<THttpTransfer>(*this, head);
  statusCode_ = 0;
  reasonPhrase_.clear();
  rcvdCount_ = 0;
  requestError_.clear();
  state_ = THttpState::httpDnsLookup;
  THttpPump::Instance().Add(transfer_->Easy(), this);
}

void THttpCli::Get() {
  GetASync();
  WaitUntilReady(0);
  // An abort through Stopped also arrives here, as "Request aborted".
  if (!requestError_.empty()) throw EHttpException(requestError_);
  // 401 and 407 are left for the caller to read from StatusCode. A 404 raises "Not Found", or
  // "HTTP status 404" when the server sent no reason.
  if (statusCode_ >= 400 && statusCode_ != 401 && statusCode_ != 407)
    throw EHttpException(reasonPhrase_.empty() ? "HTTP status " + std::to_string(statusCode_) : reasonPhrase_);
}

bool THttpCli::WaitUntilReady(uint32_t limitMs) {
  const auto start = std::chrono::steady_clock::now();
  while (state_ != THttpState::httpReady) {
    // The loop goes on after Abort until the end is reported; repeated calls return at once.
    if (Stopped && Stopped()) Abort();
    // Only the waiting stops here: the request keeps running.
    if (limitMs != 0 && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(limitMs)) return false;
    // Wait only sleeps until there is socket activity; the transfers move in ProcessMessages.
    THttpPump::Instance().Wait(kWaitSlice);
    ProcessMessages();
  }
  return true;
}

void THttpCli::Abort() {
  if (state_ == THttpState::httpReady || state_ == THttpState::httpBodyReceived ||
      state_ == THttpState::httpAborting)
    return;
  THttpPump::Instance().Remove(transfer_->Easy());
  requestError_ = "Request aborted";
  state_ = THttpState::httpAborting;
  THttpPump::Instance().Post(this);
}

void THttpCli::HeaderLine(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  THttpPump::Instance().Touch(transfer_->Easy());
  if (line.empty()) {
    // The empty line ends a header block. After a redirect the next status line sets the state
    // back.
    state_ = THttpState::httpWaitingBody;
    return;
  }
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 404 Not Found": a new response begins.
    state_ = THttpState::httpWaitingHeader;
    const size_t code = line.find(' ');
    const size_t reason = code == std::string::npos ? code : line.find(' ', code + 1);
    // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so three characters from 9 give 404
    // and the rest "Not Found". Without a second space the code runs to the line's end.
    statusCode_ = code == std::string::npos ? 0 : StrToIntDef(line.substr(code + 1, reason - code - 1), 0);
    reasonPhrase_ = reason == std::string::npos ? std::string() : Trim(line.substr(reason + 1));
    // Forgets the length of an earlier response, such as a redirect's.
    contentLength_ = -1;
  } else if (SameText(line.substr(0, 15), "Content-Length:")) {
    contentLength_ = StrToInt64Def(Trim(line.substr(15)), -1);
  }
  if (OnHeaderData) OnHeaderData(line);
}

void THttpCli::BodyData(const char* data, size_t size) {
  THttpPump::Instance().Touch(transfer_->Easy());
  state_ = THttpState::httpWaitingBody;
  if (RcvdStream) {
    if (contentLength_ > 0) {
      // One allocation for an announced body instead of growing it step by step.
      RcvdStream->reserve(RcvdStream->size() + static_cast<size_t>(std::min(contentLength_, kMaxReserve)));
      AdviseHugePages(*RcvdStream);
      // Makes the reservation happen once for each response, not for each piece.
      contentLength_ = -1;
    }
    RcvdStream->append(data, size);
  }
  rcvdCount_ += static_cast<int64_t>(size);
}

void THttpCli::TransferEnded(const std::string& error) {
  requestError_ = error;
  state_ = THttpState::httpBodyReceived;
  THttpPump::Instance().Post(this);
}

void THttpCli::RequestDone() {
  // The transfer is freed and the state made ready before the callback, so OnRequestDone may start
  // the next request.
  transfer_.reset();
  state_ = THttpState::httpReady;
  if (OnRequestDone) OnRequestDone();
}

}  // namespace quaver
