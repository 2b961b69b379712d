/*
 * Drives the transfers of all clients from Round, which the message pump calls as pending work. A
 * transfer is in running_ from Add to Remove, and a client whose request has ended waits in
 * posted_ until the next round. The lock is recursive because Round holds it while libcurl's
 * callbacks and the clients come back through Touch, Post, Remove and Add.
 */
#include "platform/net/http_pump.h"

#include <algorithm>
#include <string>

#include "platform/net/http_client.h"
#include "platform/ui/message_pump.h"

namespace quaver {

THttpPump& THttpPump::Instance() {
  static THttpPump pump;
  return pump;
}

THttpPump::THttpPump() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  multi_ = curl_multi_init();
  // Registered after the message pump exists, so it goes first at exit.
  work_ = AddPendingWork([this] { Round(); });
}

THttpPump::~THttpPump() {
  // The work goes first, so no round can run on a multi handle being torn down.
  RemovePendingWork(work_);
  // The handles are only detached; each belongs to its THttpTransfer, which cleans it up.
  for (const auto& [easy, running] : running_) curl_multi_remove_handle(multi_, easy);
  curl_multi_cleanup(multi_);
}

void THttpPump::Add(CURL* easy, THttpCli* client) {
  std::lock_guard guard(lock_);
  // The idle time counts from here, before anything is received.
  running_[easy] = {client, Clock::now()};
  curl_multi_add_handle(multi_, easy);
}

void THttpPump::Remove(CURL* easy) {
  std::lock_guard guard(lock_);
  // The erase tells whether the handle was still in, which makes a second Remove harmless.
  if (running_.erase(easy) != 0) curl_multi_remove_handle(multi_, easy);
}

void THttpPump::Post(THttpCli* client) {
  std::lock_guard guard(lock_);
  posted_.push_back(client);
}

void THttpPump::Unpost(THttpCli* client) {
  std::lock_guard guard(lock_);
  std::erase(posted_, client);
}

void THttpPump::Touch(CURL* easy) {
  std::lock_guard guard(lock_);
  const auto found = running_.find(easy);
  if (found != running_.end()) found->second.LastActivity = Clock::now();
}

void THttpPump::Wait(uint32_t ms) {
  std::lock_guard guard(lock_);
  if (running_.empty()) return;
  curl_multi_poll(multi_, nullptr, 0, static_cast<int>(ms), nullptr);
}

void THttpPump::Round() {
  std::lock_guard guard(lock_);
  // Comes before the transfers move, so a request started from OnRequestDone already takes part in
  // this round.
  DeliverPosted();
  if (running_.empty()) return;
  int stillRunning = 0;
  curl_multi_perform(multi_, &stillRunning);
  EndFinished();
  EndIdle();
}

void THttpPump::DeliverPosted() {
  std::vector<THttpCli*> ended;
  // Swapped out first, because a callback may post again while the list is walked; that entry
  // waits for the next round.
  ended.swap(posted_);
  for (THttpCli* client : ended) client->RequestDone();
}

void THttpPump::EndFinished() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    const auto found = running_.find(message->easy_handle);
    if (found == running_.end()) continue;
    THttpCli* client = found->second.Client;
    char* detail = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &detail);
    std::string error;
    if (message->data.result != CURLE_OK)
      error = detail && *detail ? detail : curl_easy_strerror(message->data.result);
    // Removing the handle invalidates the message, so the error text is taken before this.
    Remove(message->easy_handle);
    client->TransferEnded(error);
  }
}

void THttpPump::EndIdle() {
  const Clock::time_point now = Clock::now();
  // Collected first, since Remove erases from running_ and would upset the loop over it.
  std::vector<std::pair<CURL*, THttpCli*>> idle;
  for (const auto& [easy, running] : running_) {
    const uint32_t limit = running.Client->IdleLimit;
    if (limit != 0 && now - running.LastActivity >= std::chrono::milliseconds(limit))
      idle.emplace_back(easy, running.Client);
  }
  for (const auto& [easy, client] : idle) {
    Remove(easy);
    client->TransferEnded("Timeout: no answer from the server for " + std::to_string(client->IdleLimit) + " ms");
  }
}

}  // namespace quaver
