// Mail sending: vlmc_smtp_SendMail checks its arguments, composes the
// message and drives one SMTP run from the connection to QUIT, reporting
// every step to an optional callback block. The run is bounded by
// QUAVER_SMTP_WAIT_LIMIT; the answer is NULL when the mail was accepted,
// else the failure lines.
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/bounded_work.h"
#include "builtins/builtins.h"
#include "builtins/callback_block.h"
#include "engine/my_string_list.h"
#include "platform/net/mail_addresses.h"
#include "platform/net/mail_message.h"
#include "platform/net/smtp_client.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Milliseconds the whole run may take.
constexpr const char* kSmtpWaitLimitSetting = "QUAVER_SMTP_WAIT_LIMIT";
constexpr uint32_t kSmtpDefaultWaitLimit = 120000;

// Request codes of the finished requests, in the order of a run.
enum TSmtpRequest { smtpConnect = 0, smtpMailFrom = 2, smtpRcptTo = 4, smtpData = 5, smtpQuit = 6,
                    smtpEhlo = 10, smtpAuth = 11 };

struct TSendMailArgs {
  Variant Host, Port, UserName, Password, From, To, CC, BCC, Subject, Message, AttachedFiles, AdditionalHeaders,
      Options, CallbackBlock;
};

TSendMailArgs PopSendMailArgs(TVarItemList& args) {
  TSendMailArgs a;
  for (Variant* slot : {&a.CallbackBlock, &a.Options, &a.AdditionalHeaders, &a.AttachedFiles, &a.Message,
                        &a.Subject, &a.BCC, &a.CC, &a.To, &a.From, &a.Password, &a.UserName, &a.Port, &a.Host})
    *slot = PopValue(args);
  return a;
}

bool IsBlank(const Variant& value) { return value.IsNull() || Trim(value.AsString()).empty(); }

// Line breaks in an argument become blanks, so that it can neither end a
// command nor start a header line of its own.
std::string OneLine(const Variant& value) {
  std::string text = value.IsNull() ? std::string() : value.AsString();
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

// The first refusal, or "".
std::string Refusal(const TSendMailArgs& a) {
  if (IsBlank(a.Host)) return "Empty SMTP host.";
  if (IsBlank(a.UserName)) return "Empty username.";
  if (IsBlank(a.To)) return "Empty recepient address.";
  // A sender in which no address can be read would go as the null sender.
  if (IsBlank(a.From) || MailAddress(OneLine(a.From)).empty()) return "Empty sender address.";
  return "";
}

std::vector<std::string> TextLines(const Variant& value, bool skipBlank) {
  std::vector<std::string> lines;
  if (value.IsNull()) return lines;
  TStringList list;
  list.SetText(value.AsString());
  for (int i = 0; i < list.Count(); ++i)
    if (!skipBlank || !Trim(list[i]).empty()) lines.push_back(list[i]);
  return lines;
}

TSmtpPriority PriorityOf(const std::string& word) {
  const char* const names[] = {"NONE", "HIGHEST", "HIGH", "NORMAL", "LOW", "LOWEST"};
  for (int i = 0; i < 6; ++i)
    if (word == names[i]) return static_cast<TSmtpPriority>(i);
  return smtpPriorityNone;
}

void ApplyOptions(const Variant& options, TMailMessage& message) {
  if (IsBlank(options)) return;
  TMyStringList items;
  items.SetOptionText(options.AsString());
  for (int i = 0; i < items.Count(); ++i) {
    const std::string item = Trim(items[i]);
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    const std::string name = UpperCase(item.substr(0, eq));
    const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
    const std::string upper = UpperCase(value);
    if (name == "ENCODING" || name == "CHARSET") message.CharSet = value;
    if (name == "PRIORITY") message.HdrPriority = PriorityOf(upper.empty() ? "NONE" : upper);
    if ((name == "CONFIRM" || name == "CONFIRMRECEIPT") &&
        (upper.empty() || upper == "1" || upper == "TRUE" || upper == "YES"))
      message.ConfirmReceipt = true;
  }
  // AUTHTYPE is read and changes nothing: the run always uses AUTH LOGIN.
}

// Events come from the run's thread and are raised on the script's. The
// queue holds at most kMailEventQueue of them: the run's thread waits while
// it is full, so a peer that answers faster than the block takes events
// holds up its own reading. Each turn of the script's thread raises events
// for at most kMailEventsTurn (each event raised whole), so that the limit
// and a stop signal are looked at in between. Once closed (the run cut
// short), nothing waits any more and events that find the queue full are
// dropped.
constexpr size_t kMailEventQueue = 64;
constexpr std::chrono::milliseconds kMailEventsTurn{50};

class TMailEvents {
 public:
  explicit TMailEvents(TCallbackBlock& callback) : callback_(callback) {}

  void Push(const char* event, const std::string& text) {
    if (!callback_.Exists()) return;
    std::unique_lock<std::mutex> guard(lock_);
    room_.wait(guard, [this] { return closed_ || pending_.size() < kMailEventQueue; });
    if (pending_.size() < kMailEventQueue) pending_.emplace_back(event, text);
  }

  // Raises events until none is queued or, with a turn, once it has passed.
  void Raise(std::chrono::milliseconds turn = std::chrono::milliseconds::zero()) {
    const auto end = std::chrono::steady_clock::now() + turn;
    for (;;) {
      std::pair<std::string, std::string> next;
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (pending_.empty()) return;
        next = std::move(pending_.front());
        pending_.pop_front();
      }
      room_.notify_one();
      callback_.FireRecord({{"EVENT", next.first}, {"TEXT", next.second}}, true);
      if (turn.count() > 0 && std::chrono::steady_clock::now() >= end) return;
    }
  }

  void Close() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      closed_ = true;
    }
    room_.notify_all();
  }

 private:
  TCallbackBlock& callback_;
  std::mutex lock_;
  std::condition_variable room_;
  bool closed_ = false;
  std::deque<std::pair<std::string, std::string>> pending_;
};

struct TMailRun {
  std::string Host, Port, UserName, Password, From;
  std::vector<std::string> Recipients;  // the addresses of To, CC and BCC
  TComposedMail Mail;
};

std::string RequestDoneText(int request, const TMailFailure& failure) {
  std::string text = "RequestDone Rq=" + std::to_string(request);
  if (failure.Code == 0) return text;
  return text + " Error=" + (failure.Code < 10000 ? failure.Message : std::to_string(failure.Code));
}

TMailFailure SendRecipients(TSmtpClient& client, const std::vector<std::string>& recipients) {
  for (const std::string& recipient : recipients)
    if (TMailFailure failure = client.RcptTo(recipient); failure.Code != 0) return failure;
  return {};
}

// The requests in their order; the first failure ends the run with its
// failure line.
void RunRequests(TSmtpClient& client, const TMailRun& run, TMailEvents& events, std::vector<std::string>& failures) {
  const std::vector<std::pair<int, std::function<TMailFailure()>>> requests = {
      {smtpConnect, [&] { return client.Connect(run.Host, run.Port); }},
      {smtpEhlo, [&] { return client.Ehlo(); }},
      {smtpAuth, [&] { return client.AuthLogin(run.UserName, run.Password); }},
      {smtpMailFrom, [&] { return client.MailFrom(MailAddress(run.From)); }},
      {smtpRcptTo, [&] { return SendRecipients(client, run.Recipients); }},
      {smtpData, [&] {
         return client.Data(run.Mail, [&] {
           for (const std::string& line : run.Mail.HeaderLines) events.Push("HEADER", line);
         });
       }},
      {smtpQuit, [&] { return client.Quit(); }},
  };
  for (const auto& [request, send] : requests) {
    const TMailFailure failure = send();
    events.Push("REQUEST_DONE", RequestDoneText(request, failure));
    if (failure.Code != 0) {
      failures.push_back("Error=" + std::to_string(failure.Code) + " " + failure.Message);
      return;
    }
  }
}

TMailRun PrepareRun(const TSendMailArgs& a) {
  TMailRun run;
  run.Host = a.Host.AsString();
  run.Port = a.Port.IsNull() ? "smtp" : a.Port.AsString();
  run.UserName = a.UserName.AsString();
  run.Password = a.Password.AsString();
  run.From = OneLine(a.From);
  for (const Variant* field : {&a.To, &a.CC, &a.BCC})
    for (std::string& address : MailAddresses(OneLine(*field))) run.Recipients.push_back(std::move(address));
  TMailMessage message;
  message.HdrFrom = run.From;
  if (a.Subject.IsNull()) a.Subject.AsString();  // a NULL subject fails as a conversion does
  message.HdrSubject = OneLine(a.Subject);
  ApplyOptions(a.Options, message);
  message.BodyLines = TextLines(a.Message, false);
  if (!IsBlank(a.AttachedFiles)) message.EmailFiles = TextLines(a.AttachedFiles, true);
  // A blank line would end the header early; the extra lines never hold one.
  if (!IsBlank(a.AdditionalHeaders)) message.ExtraHeaderLines = TextLines(a.AdditionalHeaders, true);
  run.Mail = ComposeMail(message, std::time(nullptr));
  return run;
}

std::string FailureText(const std::vector<std::string>& failures) {
  std::string text;
  for (const std::string& line : failures) text += line + "\r\n";
  return text;
}

void vlmc_smtp_SendMail(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const TSendMailArgs a = PopSendMailArgs(args);
  result = Variant::Null();
  TCallbackBlock callback(block, IsBlank(a.CallbackBlock) ? Variant::Null() : a.CallbackBlock);
  if (const std::string refusal = Refusal(a); !refusal.empty()) {
    result = "VLM: " + refusal;
    return;
  }
  const TMailRun run = PrepareRun(a);
  TMailEvents events(callback);
  events.Push("CONNECT", "Connecting to SMTP server (" + run.Host + ")...");
  events.Raise();
  const uint32_t limit = WaitLimitSetting(kSmtpWaitLimitSetting, kSmtpDefaultWaitLimit);
  TSmtpClient client(
      [&events](TSmtpLine kind, const std::string& line) {
        events.Push(kind == TSmtpLine::Command ? "COMMAND" : "RESPONSE", line);
      },
      limit);
  std::vector<std::string> failures;
  // The limit and a stop both cut the run short; a stop ends it with the
  // block's stop error, and no callback runs after it.
  const auto cutShort = [&] {
    client.Cancel();
    events.Close();
  };
  RunBoundedWork([&] { RunRequests(client, run, events, failures); }, limit, cutShort, [&] {
    if (StopCame(block)) cutShort();
    events.Raise(kMailEventsTurn);
  });
  RaiseIfStopped(block);
  events.Raise();
  if (!failures.empty()) result = FailureText(failures);
}

}  // namespace

void RegisterSmtpBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_smtp_SendMail", 14,
       "\"SMTPHost : string\", \"SMTPPort : string\", \"UserName : string\", \"Password : string\", "
       "\"From : string\", \"To : string\", \"CC : string\", \"BCC : string\", \"Subject : string\", "
       "\"Message : string\", \"AttachedFiles : string\", \"AdditionalHeaders : string\", "
       "\"Options : string\", \"CallbackBlock : string\"",
       vlmc_smtp_SendMail},
  });
}

}  // namespace quaver
