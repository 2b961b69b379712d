// The one libcurl multi handle that runs every HTTP transfer of the
// process. It is a piece of pending work of the message pump: each round of
// ProcessMessages first reports the requests that ended in the round before,
// then lets the transfers move, then ends those that are done or idle too long.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace quaver {

class THttpCli;

class THttpPump {
 public:
  using Clock = std::chrono::steady_clock;

  static THttpPump& Instance();
  ~THttpPump();
  THttpPump(const THttpPump&) = delete;
  THttpPump& operator=(const THttpPump&) = delete;

  void Add(CURL* easy, THttpCli* client);
  // Takes the transfer out of the multi handle; nothing when it is not in.
  void Remove(CURL* easy);
  // The client's request end, reported on the next round.
  void Post(THttpCli* client);
  void Unpost(THttpCli* client);
  // Marks the transfer as active now (data or a header arrived).
  void Touch(CURL* easy);
  // Waits at most ms for socket activity of the running transfers; returns
  // at once when none runs.
  void Wait(uint32_t ms);

 private:
  struct TRunning {
    THttpCli* Client;
    Clock::time_point LastActivity;
  };

  THttpPump();
  void Round();
  void DeliverPosted();
  void EndFinished();
  void EndIdle();

  std::recursive_mutex lock_;
  CURLM* multi_ = nullptr;
  int32_t work_ = 0;
  std::map<CURL*, TRunning> running_;
  std::vector<THttpCli*> posted_;
};

}  // namespace quaver
