#include "platform/ui/browser_form_host.h"

#include <sys/random.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/http_server/http_server.h"
#include "platform/os/code_page.h"
#include "platform/os/environment.h"
#include "platform/os/process.h"
#include "platform/os/stop_state.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form_page.h"
#include "platform/ui/message_pump.h"

namespace quaver {

namespace {

using TClock = std::chrono::steady_clock;

std::chrono::seconds SecondsSetting(const std::string& name, int32_t defaultSeconds) {
  const int32_t seconds = StrToIntDef(GetEnvironmentVariable(name), defaultSeconds);
  return std::chrono::seconds(seconds < 0 ? defaultSeconds : seconds);
}

// 128 random bits as hex.
std::string NewToken() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) throw Exception("No random bytes for a form's token");
    got += static_cast<size_t>(n);
  }
  std::string token;
  char hex[3];
  for (unsigned char byte : bytes) {
    std::snprintf(hex, sizeof hex, "%.2x", byte);
    token += hex;
  }
  return token;
}

THttpResponse Status(int status) {
  THttpResponse response;
  response.Status = status;
  return response;
}

struct TFormEvent {
  bool Closed = false;
  std::string Url;
  // The page's state that goes with it did not reach the server.
  bool StateLost = false;
};

constexpr const char* kStateLost = "The state of the form's page did not reach the form";

// The largest state a page may hand over, in bytes of UTF-8.
constexpr size_t kMaxState = 256u * 1024 * 1024;

// Waits on the condition in slices, so that a stop in the work that shows
// the form ends the wait with an error, whoever holds the signal.
template <typename TPredicate>
bool WaitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& guard, TClock::time_point until,
               TPredicate done) {
  while (!done()) {
    if (CurrentWorkStopCame()) throw Exception("The wait for the form's page was stopped by a signal");
    if (TClock::now() >= until) return false;
    changed.wait_until(guard, std::min(until, TClock::now() + std::chrono::milliseconds(200)));
  }
  return true;
}

// A form's page while the browser host shows it: the server, what the page
// reported and the scripts waiting for it.
class TBrowserFormView : public TFormView {
 public:
  explicit TBrowserFormView(TWBFrm& form) : token_(NewToken()) {
    std::weak_ptr<TWBFrm> weak = form.weak_from_this();
    if (!weak.expired())
      pumpId_ = AddPendingWork([weak] {
        if (const auto shown = weak.lock())
          if (auto* view = dynamic_cast<TBrowserFormView*>(shown->View.get())) view->ProcessEvents(*shown);
      });
    server_ = std::make_unique<THttpServer>([this](const THttpRequest& request) { return Answer(request); },
                                            "/" + token_ + "/");
  }

  ~TBrowserFormView() override {
    server_.reset();
    if (pumpId_) RemovePendingWork(pumpId_);
  }

  std::string Url() const { return server_->BaseUrl() + "/" + token_ + "/"; }

  // The page to serve from now on; a hidden page comes back.
  void Serve(TWBFrm& form) {
    const std::lock_guard guard(lock_);
    page_ = PageOf(form);
    hidden_ = false;
  }

  // The page to serve from now on, also to the page open, which reloads.
  void Replace(TWBFrm& form, bool reload) {
    const std::lock_guard guard(lock_);
    page_ = PageOf(form);
    if (!reload || !opened_) return;
    reload_ = true;
    state_.reset();
  }

  void SetHidden() {
    const std::lock_guard guard(lock_);
    hidden_ = true;
    opened_ = fetched_ = polled_ = reload_ = false;
    events_.clear();
  }

  // Whether the page is to be opened in the browser; it counts as open
  // from now until it is reported closed or hidden.
  bool TakeOpening() {
    const std::lock_guard guard(lock_);
    if (opened_) return false;
    opened_ = true;
    fetched_ = polled_ = false;
    return true;
  }

  bool IsOpen() {
    const std::lock_guard guard(lock_);
    return opened_ && !hidden_;
  }

  // Waits until the browser fetched the page; raises Exception when the
  // browser command failed or the time came first.
  void AwaitFetch(pid_t command, std::chrono::seconds wait) {
    const TClock::time_point until = TClock::now() + wait;
    std::unique_lock guard(lock_);
    std::optional<int> exitCode;
    const bool fetched = WaitUntil(changed_, guard, until, [&] {
      if (!exitCode) exitCode = DetachedExitCode(command);
      return fetched_ || (exitCode && *exitCode != 0);
    });
    if (fetched && fetched_) return;
    guard.unlock();
    SetHidden();
    if (exitCode && *exitCode != 0)
      throw Exception("The browser command failed with exit code " + std::to_string(*exitCode) + ": " +
                      BrowserCommand());
    throw Exception("The browser did not open the form's page within " + std::to_string(wait.count()) +
                    " seconds: " + BrowserCommand());
  }

  // Handles the queued reports on the script's thread: the page's state
  // goes into the form's document, a link is the form's before-navigate
  // event, a page gone closes the form. A modal form whose result is set
  // takes no more.
  void ProcessEvents(TWBFrm& form) {
    for (;;) {
      TakeState(form);
      if (form.IsModal() && form.ModalResult != mrNone) return;
      std::optional<TFormEvent> event = NextEvent();
      if (!event) return;
      if (event->StateLost) throw Exception(kStateLost);
      if (event->Closed) form.Close();
      else form.BeforeNavigate(event->Url);
    }
  }

  // The state the page reported last becomes the form's document.
  void TakeState(TWBFrm& form) {
    std::unique_lock guard(lock_);
    if (!state_) return;
    const std::string state = std::move(*state_);
    state_.reset();
    guard.unlock();
    form.Document().Load(state);
  }

  // Waits until the page reports something or the time comes.
  void WaitForEvent(TClock::time_point until) {
    std::unique_lock guard(lock_);
    WaitUntil(changed_, guard, until, [this] { return !events_.empty(); });
  }

  // Hands the script to the open page and waits until the page ran it; its
  // state then becomes the form's document. False when no page is open or
  // it did not answer in time (the script is then withdrawn if not yet
  // taken); raises Exception when the page ran it but its state was lost.
  bool RunScript(TWBFrm& form, const std::string& script, TClock::time_point until) {
    std::unique_lock guard(lock_);
    if (!opened_ || hidden_) return false;
    const int id = nextScript_++;
    scripts_.emplace_back(id, script);
    std::optional<bool> lost;
    {
      struct TWithdraw {
        ~TWithdraw() {
          std::erase_if(View.scripts_, [this](const auto& waiting) { return waiting.first == Id; });
          View.done_.erase(Id);
        }
        TBrowserFormView& View;
        int Id;
      } withdraw{*this, id};
      WaitUntil(changed_, guard, until, [&] { return done_.count(id) > 0 || !opened_ || hidden_; });
      if (const auto done = done_.find(id); done != done_.end()) lost = done->second;
    }
    if (!lost) return false;
    if (*lost) throw Exception(kStateLost);
    guard.unlock();
    TakeState(form);
    return true;
  }

  // Takes the state of a page whose script runs.
  void TakeFreshState(TWBFrm& form, TClock::time_point until) {
    if (Polled()) RunScript(form, "", until);
  }

 private:
  std::string PageOf(TWBFrm& form) const {
    return FormPage(form.FormData(), form.HostStyleSheet(), Url(), form.AttributeChanges());
  }

  bool Polled() {
    const std::lock_guard guard(lock_);
    return polled_ && opened_ && !hidden_;
  }

  std::optional<TFormEvent> NextEvent() {
    const std::lock_guard guard(lock_);
    if (events_.empty()) return std::nullopt;
    TFormEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

  // On the server's thread, for addresses in the token's folder.
  THttpResponse Answer(const THttpRequest& request) {
    const std::string what = request.Path.substr(token_.size() + 2);
    const std::lock_guard guard(lock_);
    // The page counts as fetched once it went out whole: a form freed
    // right after its show must not cut its page off.
    if (what.empty() && request.Method == "GET")
      return THttpResponse{200, "text/html; charset=windows-1252", {}, page_, [this] { PageSent(); }};
    if (request.Method != "POST") return Status(403);
    if (what == "navigate") return Queue(TFormEvent{false, FromUtf8(request.Body, AnsiCharset), StateLost(request)});
    if (what == "state") return StatePiece(request);
    if (what == "closed") {
      if (!request.Body.empty()) StatePiece(request);
      return Queue(TFormEvent{true, "", StateLost(request)});
    }
    if (what == "script") {
      polled_ = true;
      return NextScript();
    }
    if (what == "done") return ScriptDone(request);
    return Status(403);
  }

  void PageSent() {
    const std::lock_guard guard(lock_);
    fetched_ = true;
    changed_.notify_all();
  }

  static std::string Argument(const THttpRequest& request, const std::string& name) {
    const auto found = request.Arguments.find(name);
    return found == request.Arguments.end() ? "" : found->second;
  }

  // A piece of a numbered state of a page: the pieces come in order, and
  // the state is the page's once the last one is there.
  THttpResponse StatePiece(const THttpRequest& request) {
    if (hidden_) return Status(410);
    const std::string page = Argument(request, "page"), version = Argument(request, "state");
    const int64_t at = StrToInt64Def(Argument(request, "at"), 0), size = StrToInt64Def(Argument(request, "size"), -1);
    if (page.empty() || version.empty() || size < 0) return Status(400);
    if (static_cast<uint64_t>(size) > kMaxState) return Status(413);
    if (at == 0) upload_ = TUpload{page, version, static_cast<size_t>(size), {}};
    else if (upload_.Page != page || upload_.Version != version || static_cast<uint64_t>(at) != upload_.Bytes.size())
      return Status(409);
    if (request.Body.size() > upload_.Size - upload_.Bytes.size()) {
      upload_ = {};
      return Status(400);
    }
    upload_.Bytes += request.Body;
    if (upload_.Bytes.size() < upload_.Size) return Status(204);
    state_ = FromUtf8(upload_.Bytes, AnsiCharset);
    complete_ = {page, StrToInt64Def(version, 0)};
    upload_ = {};
    return Status(204);
  }

  // Whether the server lacks the state the page's report goes with (a
  // later state of the same page will do); a report naming none has none.
  bool StateLost(const THttpRequest& request) const {
    const std::string version = Argument(request, "state");
    if (version.empty()) return false;
    return Argument(request, "page") != complete_.first || StrToInt64Def(version, 0) > complete_.second;
  }

  THttpResponse Queue(TFormEvent event) {
    if (hidden_) return Status(410);
    if (event.Closed) opened_ = false;
    events_.push_back(std::move(event));
    changed_.notify_all();
    return Status(204);
  }

  THttpResponse NextScript() {
    if (hidden_) return Status(410);
    if (std::exchange(reload_, false)) return Status(205);
    if (scripts_.empty()) return Status(204);
    auto [id, script] = std::move(scripts_.front());
    scripts_.pop_front();
    return THttpResponse{200, "text/plain; charset=utf-8", {{"X-Script-Id", std::to_string(id)}},
                         ToUtf8(script, AnsiCharset), {}};
  }

  THttpResponse ScriptDone(const THttpRequest& request) {
    const auto id = request.Arguments.find("id");
    if (id == request.Arguments.end()) return Status(403);
    done_[StrToIntDef(id->second, 0)] = StateLost(request);
    changed_.notify_all();
    return Status(204);
  }

  const std::string token_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::string page_;
  bool hidden_ = false, opened_ = false, fetched_ = false, polled_ = false, reload_ = false;
  std::optional<std::string> state_;
  std::deque<TFormEvent> events_;
  std::deque<std::pair<int, std::string>> scripts_;
  // The scripts the page ran, each with whether its state was lost; the
  // state it went with is the last one that came whole.
  std::map<int, bool> done_;
  struct TUpload {
    std::string Page, Version;
    size_t Size = 0;
    std::string Bytes;
  } upload_;
  // The page and number of the last state that came whole.
  std::pair<std::string, int64_t> complete_;
  int nextScript_ = 1;
  int32_t pumpId_ = 0;
  std::unique_ptr<THttpServer> server_;
};

TBrowserFormView& ViewOf(TWBFrm& form) {
  if (!dynamic_cast<TBrowserFormView*>(form.View.get())) form.View = std::make_unique<TBrowserFormView>(form);
  return static_cast<TBrowserFormView&>(*form.View);
}

TBrowserFormView* ShownView(TWBFrm& form) { return dynamic_cast<TBrowserFormView*>(form.View.get()); }

// A page open on a visible form.
TBrowserFormView* OpenView(TWBFrm& form) {
  TBrowserFormView* view = ShownView(form);
  return view && form.IsVisible() && view->IsOpen() ? view : nullptr;
}

TClock::time_point ScriptDeadline() { return TClock::now() + SecondsSetting("QUAVER_FORM_SCRIPT_WAIT", 10); }

// The address is ours (no quote in it), so it goes into the command as is.
// The show waits until the browser fetched the page.
void OpenPage(TBrowserFormView& view) {
  ProcessOptions options;
  options.CommandLine = BrowserCommand() + " '" + view.Url() + "'";
  options.NoWait = true;
  const std::chrono::seconds wait = SecondsSetting("QUAVER_FORM_OPEN_WAIT", 30);
  const ProcessResult started = RunProcess(options);
  if (!started.Started) {
    view.SetHidden();
    throw Exception("The browser command cannot run (" + started.ErrorMessage + "): " + BrowserCommand());
  }
  view.AwaitFetch(started.ProcessId, wait);
}

}  // namespace

std::string BrowserCommand() {
  return EnvironmentVariableExists("QUAVER_BROWSER") ? GetEnvironmentVariable("QUAVER_BROWSER") : "xdg-open";
}

bool BrowserFormsAvailable() {
  return !Trim(BrowserCommand()).empty() &&
         !(GetEnvironmentVariable("DISPLAY").empty() && GetEnvironmentVariable("WAYLAND_DISPLAY").empty());
}

void TBrowserFormHost::Show(TWBFrm& form) {
  TBrowserFormView& view = ViewOf(form);
  view.Serve(form);
  if (view.TakeOpening()) OpenPage(view);
  view.ProcessEvents(form);
}

void TBrowserFormHost::ShowModal(TWBFrm& form) {
  TBrowserFormView& view = ViewOf(form);
  // However the show ends (a handler block may fail), the page goes.
  struct THideAtEnd {
    ~THideAtEnd() { View.SetHidden(); }
    TBrowserFormView& View;
  } hideAtEnd{view};
  Show(form);
  const TClock::time_point deadline = TClock::now() + SecondsSetting("QUAVER_FORM_WAIT", 600);
  for (;;) {
    view.ProcessEvents(form);
    ProcessMessages();
    if (form.ModalResult != mrNone || TClock::now() >= deadline) break;
    view.WaitForEvent(std::min(deadline, TClock::now() + std::chrono::milliseconds(200)));
  }
  view.TakeFreshState(form, ScriptDeadline());
}

// The page's state is taken before it goes.
void TBrowserFormHost::Hide(TWBFrm& form) {
  TBrowserFormView* view = ShownView(form);
  if (!view) return;
  view->TakeFreshState(form, ScriptDeadline());
  view->SetHidden();
}

void TBrowserFormHost::Refresh(TWBFrm& form) {
  if (TBrowserFormView* view = OpenView(form)) view->RunScript(form, "", ScriptDeadline());
}

void TBrowserFormHost::Write(TWBFrm& form) {
  if (TBrowserFormView* view = ShownView(form)) view->Replace(form, true);
}

void TBrowserFormHost::ChangeAttribute(TWBFrm& form, const TAttributeChange& change) {
  TBrowserFormView* view = ShownView(form);
  if (!view) return;
  view->Replace(form, false);
  if (OpenView(form)) view->RunScript(form, AttributeChangeScript(change), ScriptDeadline());
}

// Only script in the page's own language runs; the page's state afterwards
// becomes the form's document (its form data stays as written).
void TBrowserFormHost::ExecScript(TWBFrm& form, const std::string& script, const std::string& language) {
  TBrowserFormView* view = ShownView(form);
  if (!view || !form.IsVisible() || !(SameText(language, "JavaScript") || SameText(language, "JScript"))) return;
  view->RunScript(form, script, ScriptDeadline());
}

}  // namespace quaver
