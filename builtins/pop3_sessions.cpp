// POP3 sessions: block code opens a session on a mailbox, connects and
// authenticates, lists, retrieves and deletes messages and quits, one
// protocol command per call. Each call waits for the server's answer (at
// most the limit of QUAVER_POP3_WAIT_LIMIT) and answers whether it began
// with "+OK"; an answer cut short answers False with its reason. A stop
// that comes ends the wait with the block's stop error.
#include <functional>
#include <string>

#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/bounded_work.h"
#include "builtins/builtins.h"
#include "builtins/pop3_session.h"
#include "engine/my_string_list.h"
#include "platform/rtl/handle_table.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Milliseconds a command (the connection included) may wait for its answer.
constexpr const char* kPop3WaitLimitSetting = "QUAVER_POP3_WAIT_LIMIT";
constexpr uint32_t kPop3DefaultWaitLimit = 30000;

uint32_t Pop3WaitLimit() { return WaitLimitSetting(kPop3WaitLimitSetting, kPop3DefaultWaitLimit); }

// The session under the handle; none for a value that is no session. A
// NULL or a text that is no number fails with the conversion error.
TPop3Session* SessionOf(const Variant& handle) {
  return HandleTable::Instance().Lookup<TPop3Session>(handle.AsInteger()).get();
}

// False without response lines; else whether the first, trimmed, begins
// with "+OK".
bool OkCheck(const TPop3Session& session) {
  return session.ResponseLines.Count() > 0 && Trim(session.ResponseLines[0]).compare(0, 3, "+OK") == 0;
}

// Waits for the client's work within the limit; a stop in the block's run
// ends it at once, with the stop error.
void RunBounded(const TVLMBlock* block, TPop3Client& client, const std::function<void()>& work) {
  RunBoundedWork(work, Pop3WaitLimit(), [&] { client.Cancel(); }, [&] {
    if (StopCame(block)) client.Cancel();
  });
  RaiseIfStopped(block);
}

// The status line that came goes to the response lines; a failed exchange
// adds its reason and answers False, keeping no data lines.
bool TakeAnswer(TPop3Session& session, TPop3Answer& answer, std::string* data) {
  if (!answer.Status.empty()) session.ResponseLines.Add(answer.Status);
  if (answer.Failure.Code != 0) {
    session.ResponseLines.Add("Error=" + std::to_string(answer.Failure.Code) + " " + answer.Failure.Message);
    return false;
  }
  if (data) *data = std::move(answer.Data);
  return OkCheck(session);
}

// Sends one command and waits for its answer; a multi-line answer goes to
// data.
bool Exchange(const TVLMBlock* block, TPop3Session& session, const std::string& command, std::string* data) {
  session.ResponseLines.Clear();
  TPop3Answer answer;
  TPop3Client& client = session.Client;
  RunBounded(block, client, [&] { answer = client.Command(command, data != nullptr); });
  return TakeAnswer(session, answer, data);
}

bool ReadyForCommand(const TPop3Client& client) { return client.Connected() && client.State() == pop3Ready; }

bool ConnectSession(const TVLMBlock* block, TPop3Session& session) {
  session.ResponseLines.Clear();
  TPop3Answer answer;
  TPop3Client& client = session.Client;
  RunBounded(block, client, [&] { answer = client.Connect(Pop3WaitLimit()); });
  return TakeAnswer(session, answer, nullptr);
}

enum class TPop3Command { User, Pass, List, Uidl, Retr, Dele, Quit };

std::string CommandLine(const TPop3Session& session, TPop3Command command, int32_t msgNum) {
  switch (command) {
    case TPop3Command::User:
      return "USER " + session.Client.UserName;
    case TPop3Command::Pass:
      return "PASS " + session.Client.PassWord;
    case TPop3Command::List:
      return "LIST";
    case TPop3Command::Uidl:
      return "UIDL";
    case TPop3Command::Retr:
      return "RETR " + std::to_string(msgNum);
    case TPop3Command::Dele:
      return "DELE " + std::to_string(msgNum);
    case TPop3Command::Quit:
      break;
  }
  return "QUIT";
}

std::string* DataLines(TPop3Session& session, TPop3Command command) {
  switch (command) {
    case TPop3Command::List:
      return &session.ListLines;
    case TPop3Command::Uidl:
      return &session.UidlLines;
    case TPop3Command::Retr:
      return &session.MessageLines;
    default:
      return nullptr;
  }
}

bool RunCommand(const TVLMBlock* block, TPop3Session& session, TPop3Command command, int32_t msgNum) {
  std::string* data = DataLines(session, command);
  if (data) {
    data->clear();
    data->shrink_to_fit();
  }
  session.ResponseLines.Clear();
  if (!ReadyForCommand(session.Client)) return false;
  const bool ok = Exchange(block, session, CommandLine(session, command, msgNum), data);
  // The server ends the connection after QUIT; so does the client.
  if (command == TPop3Command::Quit) session.Client.Abort();
  return ok;
}

// The nine built-ins that leave the result alone for a value that is no
// session; the message number is taken after the check.
template <TPop3Command command>
void vlmc_pop3_Command(TVarItemList& args, TVLMBlock* block, Variant& result) {
  TPop3Session* session = SessionOf(PopValue(args));
  if (session) result = RunCommand(block, *session, command, 0);
}

template <TPop3Command command>
void vlmc_pop3_NumberedCommand(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant msgNum = PopValue(args);
  TPop3Session* session = SessionOf(PopValue(args));
  if (session) result = RunCommand(block, *session, command, msgNum.AsInteger());
}

void ApplyOptions(TPop3Client& client, const std::string& options) {
  TMyStringList items;
  items.SetOptionText(options);
  if (const std::string port = items.Values("Port"); !port.empty()) client.Port = port;
  client.Host = items.Values("Host");
  client.UserName = items.Values("UserName");
  if (const std::string user = items.Values("User"); !user.empty()) client.UserName = user;
  client.PassWord = items.Values("Password");
  if (const std::string pass = items.Values("Pass"); !pass.empty()) client.PassWord = pass;
}

void vlmc_pop3_OpenSession(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant options = PopValue(args);
  auto session = std::make_unique<TPop3Session>();
  if (!options.IsNull()) ApplyOptions(session->Client, options.AsString());
  result = session->Handle();
  if (block) block->AddOwnedObject(session.release());
}

void vlmc_pop3_CloseSession(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant handle = PopValue(args);
  result = Variant::Null();
  if (handle.IsNull()) return;
  // Only a session this block owns is freed; any other value does nothing.
  TPop3Session* session = SessionOf(handle);
  if (!session || !block || !block->OwnsObject(session)) return;
  block->RemoveOwnedObject(session);
  delete session;
}

void vlmc_pop3_Connect(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant handle = PopValue(args);
  result = Variant::Null();
  if (TPop3Session* session = SessionOf(handle)) result = ConnectSession(block, *session);
}

void vlmc_pop3_ConnectAndAuth(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant handle = PopValue(args);
  result = Variant::Null();
  TPop3Session* session = SessionOf(handle);
  if (!session) return;
  bool ok = ConnectSession(block, *session);
  for (const TPop3Command command : {TPop3Command::User, TPop3Command::Pass})
    if (ok && ReadyForCommand(session->Client))
      ok = Exchange(block, *session, CommandLine(*session, command, 0), nullptr);
  result = ok;
}

Variant PropertyValue(const TPop3Session& session, const std::string& name) {
  const TPop3Client& client = session.Client;
  if (name == "HOST") return client.Host;
  if (name == "PORT") return client.Port;
  if (name == "USER" || name == "USERNAME") return client.UserName;
  if (name == "PASS" || name == "PASSWORD") return client.PassWord;
  if (name == "STATE") return static_cast<int32_t>(client.State());
  if (name == "MSGDATA" || name == "MESSAGEDATA") return session.MessageLines;
  if (name == "LASTRESPONSE")
    return session.ResponseLines.Count() == 0 ? Variant::Null() : Variant(session.ResponseLines.Text());
  if (name == "UIDL") return session.UidlLines;
  if (name == "LIST") return session.ListLines;
  return Variant::Null();
}

void vlmc_pop3_GetProperty(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant name = PopValue(args);
  TPop3Session* session = SessionOf(PopValue(args));
  if (session) result = PropertyValue(*session, UpperCase(name.AsString()));
}

void vlmc_pop3_SetProperty(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant value = PopValue(args);
  const Variant nameValue = PopValue(args);
  TPop3Session* session = SessionOf(PopValue(args));
  if (!session) return;
  const std::string name = UpperCase(nameValue.AsString());
  TPop3Client& client = session->Client;
  if (name == "HOST") client.Host = value.AsString();
  if (name == "PORT") client.Port = value.AsString();
  if (name == "USER" || name == "USERNAME") client.UserName = value.AsString();
  if (name == "PASS" || name == "PASSWORD") client.PassWord = value.AsString();
  result = PropertyValue(*session, name);
}

}  // namespace

void RegisterPop3Builtins(TVLMBlockFunctions& functions) {
  const char* const session = "\"POP3Session : variant\"";
  RegisterRows(functions, {
      {"vlmc_pop3_OpenSession", 1, "\"Options : string\"", vlmc_pop3_OpenSession},
      {"vlmc_pop3_CloseSession", 1, session, vlmc_pop3_CloseSession},
      {"vlmc_pop3_ConnectAndAuth", 1, session, vlmc_pop3_ConnectAndAuth},
      {"vlmc_pop3_Connect", 1, session, vlmc_pop3_Connect},
      {"vlmc_pop3_User", 1, session, vlmc_pop3_Command<TPop3Command::User>},
      {"vlmc_pop3_Pass", 1, session, vlmc_pop3_Command<TPop3Command::Pass>},
      {"vlmc_pop3_List", 1, session, vlmc_pop3_Command<TPop3Command::List>},
      {"vlmc_pop3_Uidl", 1, session, vlmc_pop3_Command<TPop3Command::Uidl>},
      {"vlmc_pop3_Quit", 1, session, vlmc_pop3_Command<TPop3Command::Quit>},
      {"vlmc_pop3_Retr", 2, "\"POP3Session : variant\", \"MessageNumber : integer\"",
       vlmc_pop3_NumberedCommand<TPop3Command::Retr>},
      {"vlmc_pop3_Dele", 2, "\"POP3Session : variant\", \"MessageNumber : integer\"",
       vlmc_pop3_NumberedCommand<TPop3Command::Dele>},
      {"vlmc_pop3_GetProperty", 2, "\"POP3Session : variant\", \"PropertyName : string\"", vlmc_pop3_GetProperty},
      {"vlmc_pop3_SetProperty", 3, "\"POP3Session : variant\", \"PropertyName : string\", \"Value : variant\"",
       vlmc_pop3_SetProperty},
  });
}

}  // namespace quaver
