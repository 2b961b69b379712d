/*
 * Manages the users of a security database through service requests built and read as tagged
 * bytes. ServiceStart sends an add, modify or delete built by UserRequest and waits for the action
 * to end, while DisplayUsers starts a listing and gathers its pieces with Query until the list
 * ends. Only then does TUserReader turn the joined bytes into records, which are kept for
 * UserInfo(). The attachment must be active first, since StartAction raises without one.
 */
#include "platform/fib/security_service.h"

#include <chrono>

#include <ibase.h>

#include "platform/fib/fib_error.h"
#include "platform/fib/info_buffer.h"
#include "platform/fib/param_block.h"

namespace quaver {
namespace {

// Query passes the size as an unsigned short, so it must stay at or below 65535: 65536 would
// arrive as 0.
constexpr size_t kUsersBufferSize = 32768;

[[noreturn]] void RaiseBadResponse() {
  RaiseFIBError(fibeUnsupportedType, "Unexpected user list from the security service");
}

// Reads the user records of a display response: each begins with its name.
class TUserReader {
 public:
  explicit TUserReader(const std::string& bytes) : bytes_(bytes) {}

  std::vector<TUserInfo> Read() {
    std::vector<TUserInfo> users;
    while (at_ < bytes_.size()) {
      const char tag = bytes_[at_++];
      if (tag == isc_spb_sec_username) users.emplace_back();
      // Only a name opens a record, so an item that comes before the first name has no user to go
      // to and raises.
      if (users.empty()) RaiseBadResponse();
      TUserInfo& user = users.back();
      switch (tag) {
        case isc_spb_sec_username: user.UserName = Text(); break;
        case isc_spb_sec_firstname: user.FirstName = Text(); break;
        case isc_spb_sec_middlename: user.MiddleName = Text(); break;
        case isc_spb_sec_lastname: user.LastName = Text(); break;
        case isc_spb_sec_userid: user.UserID = Number(); break;
        case isc_spb_sec_groupid: user.GroupID = Number(); break;
        // The value is unused but must be read: its four bytes would otherwise be taken as the
        // next tags.
        case isc_spb_sec_admin: Number(); break;
        default: RaiseBadResponse();
      }
    }
    return users;
  }

 private:
  const char* Take(size_t count) {
    if (bytes_.size() - at_ < count) RaiseBadResponse();
    const char* start = bytes_.data() + at_;
    at_ += count;
    return start;
  }
  std::string Text() {
    // The mask keeps a length of 32768 or more from turning into a huge size_t should the two
    // bytes come back sign-extended.
    const size_t length = static_cast<size_t>(PortableInteger(Take(2), 2)) & 0xFFFF;
    return std::string(Take(length), length);
  }
  int32_t Number() { return static_cast<int32_t>(PortableInteger(Take(4), 4)); }

  const std::string& bytes_;
  size_t at_ = 0;
};

}  // namespace

std::string TpFIBSecurityService::UserRequest(char action) const {
  std::string request(1, action);
  AppendServiceString(request, isc_spb_sec_username, UserName);
  if (action == isc_action_svc_delete_user) return request;
  if (!Password.empty()) AppendServiceString(request, isc_spb_sec_password, Password);
  // Names and ids go out even when empty or zero, so a modify carries them all, changed or not.
  AppendServiceString(request, isc_spb_sec_firstname, FirstName);
  AppendServiceString(request, isc_spb_sec_middlename, MiddleName);
  AppendServiceString(request, isc_spb_sec_lastname, LastName);
  request += static_cast<char>(isc_spb_sec_userid);
  AppendInt32(request, UserID);
  request += static_cast<char>(isc_spb_sec_groupid);
  AppendInt32(request, GroupID);
  return request;
}

void TpFIBSecurityService::ServiceStart() {
  switch (SecurityAction) {
    case TSecurityAction::saAddUser: RunAction(UserRequest(isc_action_svc_add_user)); break;
    case TSecurityAction::saModifyUser: RunAction(UserRequest(isc_action_svc_modify_user)); break;
    case TSecurityAction::saDeleteUser: RunAction(UserRequest(isc_action_svc_delete_user)); break;
    case TSecurityAction::saDisplayUser: DisplayUsers(); break;
  }
}

// The list comes in pieces, one a query, until a piece is empty. An empty
// piece flagged as not ready yet (a busy server) is no end.
std::vector<TUserInfo> TpFIBSecurityService::DisplayUsers() {
  StartAction(std::string(1, static_cast<char>(isc_action_svc_display_user)));
  std::string records;
  const std::string items(1, static_cast<char>(isc_info_svc_get_users));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TimeoutSeconds);
  for (;;) {
    const std::string buffer = Query(items, kUsersBufferSize);
    if (buffer[0] != isc_info_svc_get_users) break;
    const size_t length = static_cast<size_t>(PortableInteger(buffer.data() + 1, 2)) & 0xFFFF;
    if (length > buffer.size() - 3) RaiseBadResponse();
    // Joined before parsing, so a record split between two pieces reads whole.
    records.append(buffer, 3, length);
    if (length > 0) continue;
    const char after = buffer[3];
    if (after != isc_info_svc_timeout && after != isc_info_data_not_ready) break;
    // The deadline is set once for the whole list, but tested only when a piece is empty and not
    // ready.
    if (std::chrono::steady_clock::now() > deadline) RaiseServiceTimeout();
  }
  userInfo_ = TUserReader(records).Read();
  return userInfo_;
}

}  // namespace quaver
