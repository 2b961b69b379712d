#include "platform/fib/eventer.h"

#include <ibase.h>

#include <map>
#include <mutex>
#include <optional>

#include "platform/fib/client_library.h"
#include "platform/fib/database.h"
#include "platform/fib/fib_error.h"
#include "platform/fib/info_buffer.h"
#include "platform/fib/param_block.h"
#include "platform/ui/message_pump.h"

namespace quaver {

// What the library's thread hands over: the counts of the last notification.
struct TpFIBEventer::TInbox {
  std::mutex Lock;
  std::optional<std::string> Counts;
};

namespace {

constexpr int kMaxEvents = 15;
constexpr char kEventBlockVersion = 1;

// The library calls back with a key, never an address: a notification that
// comes after the eventer is gone finds nothing.
struct TInboxes {
  std::mutex Lock;
  std::map<uintptr_t, std::weak_ptr<TpFIBEventer::TInbox>> Items;
  uintptr_t Next = 1;
};

TInboxes& Inboxes() {
  static auto* inboxes = new TInboxes;
  return *inboxes;
}

void Notify(void* key, ISC_USHORT length, const ISC_UCHAR* updated) {
  std::shared_ptr<TpFIBEventer::TInbox> inbox;
  {
    TInboxes& inboxes = Inboxes();
    std::lock_guard guard(inboxes.Lock);
    auto found = inboxes.Items.find(reinterpret_cast<uintptr_t>(key));
    if (found != inboxes.Items.end()) inbox = found->second.lock();
  }
  if (!inbox || !updated) return;
  std::lock_guard guard(inbox->Lock);
  inbox->Counts = std::string(reinterpret_cast<const char*>(updated), length);
}

// The event block: a version byte, then each name with its count (0
// where counts are not given).
std::string EventBlock(const TStringList& names, const std::vector<uint32_t>& counts = {}) {
  std::string block(1, kEventBlockVersion);
  for (int i = 0; i < names.Count(); ++i) {
    const std::string& name = names[i];
    if (name.size() > 255) RaiseFIBError(fibeValueTooLong, "Event name is too long");
    block += static_cast<char>(name.size());
    block += name;
    AppendInt32(block, static_cast<size_t>(i) < counts.size() ? static_cast<int32_t>(counts[i]) : 0);
  }
  return block;
}

// The count of each event in the block, in order.
std::vector<uint32_t> EventCounts(const std::string& block) {
  std::vector<uint32_t> counts;
  size_t at = 1;
  while (at < block.size()) {
    at += 1 + static_cast<unsigned char>(block[at]);
    if (at + 4 > block.size()) break;
    counts.push_back(static_cast<uint32_t>(PortableInteger(block.data() + at, 4)));
    at += 4;
  }
  return counts;
}

}  // namespace

TpFIBEventer::TpFIBEventer() : inbox_(std::make_shared<TInbox>()) {}

TpFIBEventer::~TpFIBEventer() {
  try {
    UnRegisterEvents();
  } catch (const Exception&) {
    // Nothing to report to at destruction.
  }
}

void TpFIBEventer::RegisterEvents() {
  if (registered_) return;
  if (!Database) RaiseFIBError(fibeNoDatabase, "Database not assigned");
  Database->CheckConnected();
  if (Events.Count() == 0 || Events.Count() > kMaxEvents)
    RaiseFIBError(fibeIndexOutOfRange, "An eventer waits for 1 to 15 events");
  eventBuffer_ = EventBlock(Events);
  {
    std::lock_guard guard(inbox_->Lock);
    inbox_->Counts.reset();
  }
  counted_ = false;
  Queue();
  registered_ = true;
  pumpId_ = AddPendingWork([this] { Deliver(); });
}

void TpFIBEventer::UnRegisterEvents() {
  if (!registered_) return;
  registered_ = false;
  RemovePendingWork(pumpId_);
  {
    TInboxes& inboxes = Inboxes();
    std::lock_guard guard(inboxes.Lock);
    inboxes.Items.erase(key_);
  }
  if (!Database || !Database->Connected()) return;
  ISC_STATUS_ARRAY status{};
  ISC_LONG id = eventId_;
  Database->Library().isc_cancel_events(status, Database->Handle(), &id);
  Database->Library().Check(status);
}

void TpFIBEventer::Queue() {
  uintptr_t key;
  {
    TInboxes& inboxes = Inboxes();
    std::lock_guard guard(inboxes.Lock);
    inboxes.Items.erase(key_);
    key = inboxes.Next++;
    inboxes.Items.emplace(key, inbox_);
  }
  key_ = key;
  ISC_STATUS_ARRAY status{};
  ISC_LONG id = 0;
  Database->Library().isc_que_events(status, Database->Handle(), &id, static_cast<short>(eventBuffer_.size()),
                                     reinterpret_cast<const ISC_UCHAR*>(eventBuffer_.data()), Notify,
                                     reinterpret_cast<void*>(key));
  Database->Library().Check(status);
  eventId_ = id;
}

// The first notification carries the counts at registration: no alert.
// The counts go by position: the server may give the names back without
// their trailing blanks, and the block asks again under its own names.
void TpFIBEventer::Deliver() {
  std::optional<std::string> counts;
  {
    std::lock_guard guard(inbox_->Lock);
    counts.swap(inbox_->Counts);
  }
  if (!counts || !registered_) return;
  const std::vector<uint32_t> before = EventCounts(eventBuffer_);
  const std::vector<uint32_t> after = EventCounts(*counts);
  if (after.size() != before.size()) return;
  eventBuffer_ = EventBlock(Events, after);
  const bool first = !counted_;
  counted_ = true;
  Queue();
  if (first) return;
  bool cancel = false;
  for (size_t i = 0; i < after.size() && i < before.size() && !cancel; ++i) {
    const uint32_t count = after[i] - before[i];
    if (count > 0 && OnEventAlert) OnEventAlert(*this, Events[static_cast<int>(i)], static_cast<int32_t>(count), cancel);
  }
  if (cancel) UnRegisterEvents();
}

}  // namespace quaver
