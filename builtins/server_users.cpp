// Server users: the security service adds, changes, deletes and lists the
// users of a server's security database. None raises: a failure is the
// result text.
#include <string>

#include "block/var.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "builtins/service_options.h"
#include "platform/fib/security_service.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Manages the users of a server through a TpFIBSecurityService. The builtins for adding, altering,
// dropping and recreating are instances of one template that passes its action to RunUserAction,
// which checks the name, fills in the service and then starts it. Recreating first lists the users
// and deletes a matching one, then goes on as an add. Listing fills one or two block arrays
// instead. The work on the service runs inside AnswerFailure, so the result stays NULL on success
// and holds the failure text otherwise.
enum TUserAction { uaAdd = 0, uaModify = 1, uaDelete = 2, uaRecreate = 3 };

// The server by ServerName (else Server) and Protocol; without a server the
// local service manager.
void ApplyServiceConnectParams(TpFIBSecurityService& service, const std::string& connectParams) {
  const TServiceOptions options(connectParams);
  service.ServerName = options.Value("ServerName");
  if (service.ServerName.empty()) service.ServerName = options.Value("Server");
  // Protocol is read only when a server is named: "Server=db1" alone gives TCP, and with no server
  // the Protocol item is ignored. A name outside the list leaves the service's protocol as it was.
  if (service.ServerName.empty()) {
    service.Protocol = TProtocol::Local;
  } else {
    const std::string protocol = options.Value("Protocol");
    if (protocol.empty() || SameText(protocol, "TCP"))
      service.Protocol = TProtocol::TCP;
    else if (SameText(protocol, "SPX"))
      service.Protocol = TProtocol::SPX;
    else if (SameText(protocol, "NamedPipe"))
      service.Protocol = TProtocol::NamedPipe;
    else if (SameText(protocol, "Local"))
      service.Protocol = TProtocol::Local;
  }
  options.ApplyLogin(service);
}

void ApplyUserData(TpFIBSecurityService& service, const std::string& userData) {
  const TServiceOptions data(userData);
  service.UserName = data.Value("UserName");
  service.Password = data.Value("Password");
  service.FirstName = data.Value("FirstName");
  service.MiddleName = data.Value("MiddleName");
  service.LastName = data.Value("LastName");
  // A missing or non-numeric id becomes 0 and does not raise.
  service.UserID = StrToIntDef(data.Value("UserID"), 0);
  service.GroupID = StrToIntDef(data.Value("GroupID"), 0);
}

// A user of that name (without regard to case) goes first.
void DeleteIfPresent(TpFIBSecurityService& service, const std::string& userData) {
  service.Attach();
  for (const TUserInfo& user : service.DisplayUsers()) {
    if (!SameText(user.UserName, service.UserName)) continue;
    service.SecurityAction = TSecurityAction::saDeleteUser;
    service.ServiceStart();
    // Fills the fields again, so the add that follows sends the complete user data whatever the
    // listing and the delete left in the service.
    ApplyUserData(service, userData);
    break;
  }
}

// The user an action is for: the whole argument for a drop, else the
// UserName item.
std::string ActionUserName(const Variant& userData, TUserAction action) {
  return action == uaDelete ? userData.AsString() : TServiceOptions(userData.AsString()).Value("UserName");
}

void RunUserAction(const Variant& connectParams, const Variant& userData, Variant& result, TUserAction action) {
  result = Variant::Null();
  // The service would take a blank name as a user of its own.
  bool named = false;
  // Reading the name may itself fail. named then stays false and result already holds the failure
  // text, which the test below must not replace with the empty-name message.
  AnswerFailure(result, [&] { named = !Trim(ActionUserName(userData, action)).empty(); });
  if (!named) {
    if (result.IsNull()) result = Variant(std::string("Empty user name."));
    return;
  }
  TpFIBSecurityService service;
  AnswerFailure(result, [&] {
    ApplyServiceConnectParams(service, connectParams.AsString());
    // For a drop the argument is the bare name, not an option text, so it is not parsed for items.
    if (action == uaDelete) {
      service.UserName = userData.AsString();
      service.SecurityAction = TSecurityAction::saDeleteUser;
      // Leaves only the lambda; the delete itself is carried out by the ServiceStart at the end of
      // the function.
      return;
    }
    ApplyUserData(service, userData.AsString());
    // Both uaAdd and uaRecreate end as an add; only uaModify changes an existing user.
    service.SecurityAction = action == uaModify ? TSecurityAction::saModifyUser : TSecurityAction::saAddUser;
    if (action == uaRecreate) DeleteIfPresent(service, userData.AsString());
  });
  // DeleteIfPresent sets saDeleteUser when it finds the user. The reset stands outside the guarded
  // block so that it also happens after an exception there; otherwise the final start would be a
  // second delete.
  if (action == uaRecreate) service.SecurityAction = TSecurityAction::saAddUser;
  AnswerFailure(result, [&] {
    service.Attach();
    service.ServiceStart();
  });
}

std::string FullDataText(const TUserInfo& user) {
  // Uses the item names that ApplyUserData reads, but leaves the password out. Lines are separated
  // by "\r\n", with none after the last.
  return "[UserData]\r\nUserName=" + user.UserName + "\r\nFirstName=" + user.FirstName +
         "\r\nMiddleName=" + user.MiddleName + "\r\nLastName=" + user.LastName +
         "\r\nUserID=" + IntToStr(user.UserID) + "\r\nGroupID=" + IntToStr(user.GroupID);
}

void GetUsers(const Variant& connectParams, TVar& userNames, TVar* fullData, Variant& result) {
  AnswerFailure(result, [&] {
    TpFIBSecurityService service;
    ApplyServiceConnectParams(service, connectParams.AsString());
    service.SecurityAction = TSecurityAction::saDisplayUser;
    service.Attach();
    const std::vector<TUserInfo> users = service.DisplayUsers();
    for (size_t i = 0; i < users.size(); ++i) {
      const int32_t index = static_cast<int32_t>(i);
      // The same index is used in both arrays, so item i of FullData describes the user named in
      // item i of UserNames.
      userNames.SetItemByIndex(index, Variant(users[i].UserName));
      if (fullData) fullData->SetItemByIndex(index, Variant(FullDataText(users[i])));
    }
  });
}

// The action is a template argument so that each instance has the plain handler signature the rows
// need.
template <TUserAction Action>
void UserBuiltin(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = Variant::Null();
  const Variant userData = PopServiceText(args);
  const Variant connectParams = PopServiceText(args);
  RunUserAction(connectParams, userData, result, Action);
}

void vlmc_GetUsers(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = Variant::Null();
  // The count comes off first and tells whether FullData is on the list; being declared last, it
  // is popped before UserNames.
  const int32_t count = PopValue(args).AsInteger();
  if (count < 2 || count > 3) throw Exception("vlmc_GetUsers takes two or three arguments");
  TVar* fullData = nullptr;
  if (count == 3) {
    fullData = &PopVariable(args, "FullData");
    fullData->Clear(false);
  }
  TVar& userNames = PopVariable(args, "UserNames");
  // Both arrays are emptied before the server is asked, so a failed listing leaves no names from
  // an earlier call.
  userNames.Clear(false);
  const Variant connectParams = PopServiceText(args);
  GetUsers(connectParams, userNames, fullData, result);
}

}  // namespace

// The -2 row pops an argument count in its handler; the rows of 2 pop exactly two values.
void RegisterServerUserBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_CreateUser", 2, "\"ConnectParams : string\", \"UserData : string\"", UserBuiltin<uaAdd>},
      {"vlmc_DropUser", 2, "\"ConnectParams : string\", \"UserName : string\"", UserBuiltin<uaDelete>},
      {"vlmc_AlterUser", 2, "\"ConnectParams : string\", \"UserData : string\"", UserBuiltin<uaModify>},
      {"vlmc_RecreateUser", 2, "\"ConnectParams : string\", \"UserData : string\"", UserBuiltin<uaRecreate>},
      {"vlmc_GetUsers", -2,
       "\"ConnectParams : string\", \"UserNames : array of variant\", \"[FullData : array of variant]\"",
       vlmc_GetUsers},
  });
}

}  // namespace quaver
