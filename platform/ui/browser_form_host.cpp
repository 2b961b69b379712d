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

THttpResponse Status(int status) { return THttpResponse{status, "text/plain; charset=utf-8", {}, ""}; }

struct TFormEvent {
  bool Closed = false;
  std::string Url;
};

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
    server_ = std::make_unique<THttpServer>([this](const THttpRequest& request) { return Answer(request); });
  }

  ~TBrowserFormView() override {
    server_.reset();
    if (pumpId_) RemovePendingWork(pumpId_);
  }

  std::string Url() const { return server_->BaseUrl() + "/" + token_ + "/"; }

  // The page to serve from now on; a hidden page comes back.
  void Serve(std::string page) {
    const std::lock_guard guard(lock_);
    page_ = std::move(page);
    hidden_ = false;
  }

  void SetHidden() {
    const std::lock_guard guard(lock_);
    hidden_ = true;
    opened_ = false;
    events_.clear();
  }

  // Whether the page is to be opened in the browser; it counts as open
  // from now until it is reported closed or hidden.
  bool TakeOpening() {
    const std::lock_guard guard(lock_);
    return !std::exchange(opened_, true);
  }

  // Handles the queued reports on the script's thread: a link is the
  // form's before-navigate event, a page gone closes the form. A modal form
  // whose result is set takes no more.
  void ProcessEvents(TWBFrm& form) {
    for (;;) {
      if (form.IsModal() && form.ModalResult != mrNone) return;
      std::optional<TFormEvent> event = NextEvent();
      if (!event) return;
      if (event->Closed) form.Close();
      else form.BeforeNavigate(event->Url);
    }
  }

  void ReportClosed() {
    const std::lock_guard guard(lock_);
    events_.push_back(TFormEvent{true, ""});
    changed_.notify_all();
  }

  // Waits until the page reports something or the time comes.
  void WaitForEvent(TClock::time_point until) {
    std::unique_lock guard(lock_);
    changed_.wait_until(guard, until, [this] { return !events_.empty(); });
  }

  // Hands the script to the open page and waits until the page ran it;
  // the page's document then, or none when no page is open or it did not
  // answer in time (the script is then withdrawn if not yet taken).
  std::optional<std::string> RunScript(const std::string& script, TClock::time_point until) {
    std::unique_lock guard(lock_);
    if (!opened_) return std::nullopt;
    const int id = nextScript_++;
    scripts_.emplace_back(id, script);
    changed_.wait_until(guard, until, [&] { return done_.count(id) > 0; });
    std::erase_if(scripts_, [id](const auto& waiting) { return waiting.first == id; });
    const auto done = done_.find(id);
    if (done == done_.end()) return std::nullopt;
    std::string document = std::move(done->second);
    done_.erase(done);
    return document;
  }

 private:
  std::optional<TFormEvent> NextEvent() {
    const std::lock_guard guard(lock_);
    if (events_.empty()) return std::nullopt;
    TFormEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

  // On the server's thread: every address is the token's folder.
  THttpResponse Answer(const THttpRequest& request) {
    const std::string folder = "/" + token_ + "/";
    if (request.Path.compare(0, folder.size(), folder) != 0) return Status(403);
    const std::string what = request.Path.substr(folder.size());
    const std::lock_guard guard(lock_);
    if (what.empty() && request.Method == "GET")
      return THttpResponse{200, "text/html; charset=windows-1252", {}, page_};
    if (request.Method != "POST") return Status(403);
    if (what == "navigate") return Queue(TFormEvent{false, FromUtf8(request.Body, AnsiCharset)});
    if (what == "closed") return Queue(TFormEvent{true, ""});
    if (what == "script") return NextScript();
    if (what == "done") return ScriptDone(request);
    return Status(403);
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
    if (scripts_.empty()) return Status(204);
    auto [id, script] = std::move(scripts_.front());
    scripts_.pop_front();
    return THttpResponse{200, "text/plain; charset=utf-8", {{"X-Script-Id", std::to_string(id)}},
                         ToUtf8(script, AnsiCharset)};
  }

  THttpResponse ScriptDone(const THttpRequest& request) {
    const auto id = request.Arguments.find("id");
    if (id == request.Arguments.end()) return Status(403);
    done_[StrToIntDef(id->second, 0)] = FromUtf8(request.Body, AnsiCharset);
    changed_.notify_all();
    return Status(204);
  }

  const std::string token_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::string page_;
  bool hidden_ = false, opened_ = false;
  std::deque<TFormEvent> events_;
  std::deque<std::pair<int, std::string>> scripts_;
  std::map<int, std::string> done_;
  int nextScript_ = 1;
  int32_t pumpId_ = 0;
  std::unique_ptr<THttpServer> server_;
};

TBrowserFormView& ViewOf(TWBFrm& form) {
  if (!dynamic_cast<TBrowserFormView*>(form.View.get())) form.View = std::make_unique<TBrowserFormView>(form);
  return static_cast<TBrowserFormView&>(*form.View);
}

TBrowserFormView* ShownView(TWBFrm& form) { return dynamic_cast<TBrowserFormView*>(form.View.get()); }

// The address is ours (no quote in it), so it goes into the command as is.
void OpenPage(TBrowserFormView& view) {
  ProcessOptions options;
  options.CommandLine = BrowserCommand() + " '" + view.Url() + "'";
  options.NoWait = true;
  if (!RunProcess(options).Started) view.ReportClosed();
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
  view.Serve(FormPage(form.FormData(), form.HostStyleSheet()));
  if (view.TakeOpening()) OpenPage(view);
  view.ProcessEvents(form);
}

void TBrowserFormHost::ShowModal(TWBFrm& form) {
  Show(form);
  TBrowserFormView& view = ViewOf(form);
  // However the show ends (a handler block may fail), the page goes.
  struct THideAtEnd {
    ~THideAtEnd() { View.SetHidden(); }
    TBrowserFormView& View;
  } hideAtEnd{view};
  const TClock::time_point deadline = TClock::now() + SecondsSetting("QUAVER_FORM_WAIT", 600);
  for (;;) {
    view.ProcessEvents(form);
    ProcessMessages();
    if (form.ModalResult != mrNone || TClock::now() >= deadline) break;
    view.WaitForEvent(std::min(deadline, TClock::now() + std::chrono::milliseconds(200)));
  }
}

void TBrowserFormHost::Hide(TWBFrm& form) {
  if (TBrowserFormView* view = ShownView(form)) view->SetHidden();
}

// Only script in the page's own language runs; the document the page has
// afterwards becomes the form's document (its form data stays as written).
void TBrowserFormHost::ExecScript(TWBFrm& form, const std::string& script, const std::string& language) {
  TBrowserFormView* view = ShownView(form);
  if (!view || !form.IsVisible() || !(SameText(language, "JavaScript") || SameText(language, "JScript"))) return;
  const auto until = TClock::now() + SecondsSetting("QUAVER_FORM_SCRIPT_WAIT", 10);
  if (const std::optional<std::string> document = view->RunScript(script, until)) form.Document().Load(*document);
}

}  // namespace quaver
