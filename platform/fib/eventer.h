// TpFIBEventer: waits for events that the server posts (POST_EVENT) on a
// database. The client library notifies on a thread of its own; the
// notification is only queued there and delivered to OnEventAlert by
// ProcessMessages on the thread that runs the script.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/string_list.h"

namespace quaver {

class TpFIBDatabase;
class TpFIBEventer;

// Set cancelAlerts to stop listening after this alert.
using TEventAlert = std::function<void(TpFIBEventer& sender, const std::string& eventName, int32_t eventCount,
                                       bool& cancelAlerts)>;

class TpFIBEventer {
 public:
  TpFIBEventer();
  ~TpFIBEventer();
  TpFIBEventer(const TpFIBEventer&) = delete;
  TpFIBEventer& operator=(const TpFIBEventer&) = delete;

  TpFIBDatabase* Database = nullptr;
  // The event names, at most 15.
  TStringList Events;
  TEventAlert OnEventAlert;

  // The server counts from now: an event posted before is no alert.
  void RegisterEvents();
  void UnRegisterEvents();
  bool Registered() const { return registered_; }

  struct TInbox;

 private:
  void Queue();
  // On the script's thread: the alerts of the last notification.
  void Deliver();

  std::shared_ptr<TInbox> inbox_;
  std::string eventBuffer_;
  uintptr_t key_ = 0;
  int32_t eventId_ = 0;
  int32_t pumpId_ = 0;
  bool registered_ = false;
  bool counted_ = false;
};

}  // namespace quaver
