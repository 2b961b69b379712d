// The security service: the users of a server's security database added,
// changed, deleted and listed through the service manager.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fib/services.h"

namespace quaver {

enum class TSecurityAction { saAddUser, saModifyUser, saDeleteUser, saDisplayUser };

struct TUserInfo {
  std::string UserName;
  std::string FirstName;
  std::string MiddleName;
  std::string LastName;
  int32_t UserID = 0;
  int32_t GroupID = 0;
};

class TpFIBSecurityService : public TpFIBCustomService {
 public:
  std::string UserName;
  // Sent only when not empty: no user has an empty password.
  std::string Password;
  std::string FirstName;
  std::string MiddleName;
  std::string LastName;
  int32_t UserID = 0;
  int32_t GroupID = 0;
  TSecurityAction SecurityAction = TSecurityAction::saAddUser;

  // Add, modify or delete by SecurityAction (UserName names the user).
  void ServiceStart();
  // Every user of the security database, in the service's order.
  std::vector<TUserInfo> DisplayUsers();
  const std::vector<TUserInfo>& UserInfo() const { return userInfo_; }

 private:
  std::string UserRequest(char action) const;

  std::vector<TUserInfo> userInfo_;
};

}  // namespace quaver
