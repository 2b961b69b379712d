/*
 * Keeps the model of an HTML form and passes its operations to a form host, looked up through
 * FormHost each time. Operations such as SetHTML and Show change the form first and call the host
 * afterwards, so the host finds the new state in place. Links come the other way: BeforeNavigate
 * either runs the link handler or sets the modal result that ShowModal returns. The installed host
 * is process-wide and guarded by one mutex.
 */
#include "platform/ui/wb_form.h"

#include <cstdio>
#include <mutex>

#include "platform/rtl/strings.h"
#include "platform/ui/browser_form_host.h"
#include "platform/ui/dialogs.h"

namespace quaver {

namespace {

constexpr int32_t kScreenWidth = 1920, kScreenHeight = 1080;

class THeadlessFormHost : public TFormHost {
 public:
  void ShowModal(TWBFrm&) override {}
  void Show(TWBFrm&) override {}
  void Hide(TWBFrm&) override {}
  void ExecScript(TWBFrm&, const std::string&, const std::string&) override {}
};

std::mutex& HostLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<TFormHost>& InstalledHost() {
  static std::shared_ptr<TFormHost> host;
  return host;
}

// The class library's colour text: "#rrggbb" in lower case.
std::string ColorText(int red, int green, int blue) {
  // Room for "#", six digits and the ending zero, so each component must lie in 0 to 255.
  char text[8];
  std::snprintf(text, sizeof text, "#%.2x%.2x%.2x", red, green, blue);
  return text;
}

}  // namespace

std::shared_ptr<TFormHost> FormHost() {
  static const auto headless = std::make_shared<THeadlessFormHost>();
  static const auto browser = std::make_shared<TBrowserFormHost>();
  {
    // The inner block releases the lock before the browser is looked for. The returned shared
    // pointer keeps a host alive through the caller's use even if SetFormHost replaces it
    // meanwhile.
    const std::lock_guard<std::mutex> guard(HostLock());
    if (InstalledHost()) return InstalledHost();
  }
  if (BrowserFormsAvailable()) return browser;
  return headless;
}

std::shared_ptr<TFormHost> SetFormHost(std::shared_ptr<TFormHost> host) {
  const std::lock_guard<std::mutex> guard(HostLock());
  std::shared_ptr<TFormHost> previous = InstalledHost();
  InstalledHost() = std::move(host);
  return previous;
}

TWBFrm::TWBFrm() {
  // Gives height 540, width 960, top 270 and left 480; half of a half-screen size is exactly the
  // margin that centres the form.
  Height = kScreenHeight / 2;
  Width = kScreenWidth / 2;
  Top = Height / 2;
  Left = Width / 2;
}

// Runs while the members still exist, so the host can read the form, but shared_from_this no
// longer works here.
TWBFrm::~TWBFrm() { FormHost()->Release(*this); }

void TWBFrm::SetHTML(const std::string& text) {
  formData_ = text;
  document_.Load(text);
  // Recorded changes belong to the old form data; they are dropped before Write so that the host
  // does not meet them with the new text.
  changes_.clear();
  FormHost()->Write(*this);
}

THtmlDocument& TWBFrm::LiveDocument() {
  FormHost()->Refresh(*this);
  return document_;
}

void TWBFrm::SetElementAttribute(const std::string& element, const std::string& name, const std::string& value) {
  for (int match : document_.FindElements(element)) document_.SetAttribute(match, name, value);
  // Recorded even when no element matches.
  changes_.push_back(TAttributeChange{element, name, value});
  FormHost()->ChangeAttribute(*this, changes_.back());
}

std::string TWBFrm::LinkAddress(const std::string& url) {
  // The prefix is 11 characters long and matched without regard to case: "about:blankSave?id=5"
  // gives "Save?id=5", and "about:blank" alone gives an empty text.
  if (UpperCase(url.substr(0, 11)) == "ABOUT:BLANK") return url.substr(std::min<size_t>(11, url.size()));
  return UpperCase(url);
}

void TWBFrm::BeforeNavigate(const std::string& url) {
  const std::string address = LinkAddress(url);
  // The local pointer keeps the handler alive while FollowLink runs. On this path ClickedAddress
  // and ModalResult stay untouched, so a modal show goes on.
  if (const std::shared_ptr<TFormLinkHandler> handler = Handler; handler && handler->Prepared()) {
    handler->FollowLink(address);
    return;
  }
  ClickedAddress = address;
  ModalResult = mrOk;
}

int32_t TWBFrm::ShowModal() {
  // Sets both flags for the length of the show; the destructor clears them even when the host
  // throws.
  struct TModal {
    explicit TModal(TWBFrm& form) : Form(form) { Form.modal_ = Form.visible_ = true; }
    ~TModal() { Form.modal_ = Form.visible_ = false; }
    TWBFrm& Form;
  } modal(*this);
  // Reset before the host runs, or a result left from an earlier show would be returned as this
  // one's.
  ModalResult = mrNone;
  FormHost()->ShowModal(*this);
  if (ModalResult == mrNone) ModalResult = mrCancel;
  return ModalResult;
}

void TWBFrm::Show() {
  visible_ = true;
  FormHost()->Show(*this);
}

void TWBFrm::Close() {
  // Without a modal show the result keeps its earlier value.
  if (modal_) ModalResult = mrCancel;
  visible_ = false;
  FormHost()->Hide(*this);
}

void TWBFrm::ExecScript(const std::string& script, const std::string& language) {
  FormHost()->ExecScript(*this, script, language.empty() ? "JavaScript" : language);
}

// Verdana 8pt on the button face with the window text colour, and the
// inactive caption colour for ruled elements: the system's default colours.
std::string TWBFrm::HostStyleSheet() const {
  const std::string face = ColorText(0xF0, 0xF0, 0xF0), text = ColorText(0, 0, 0),
                    inactiveCaption = ColorText(0xBF, 0xCD, 0xDB), font = "Verdana", size = "8";
  const std::string lines[] = {
      "body {",
      "    background-color: " + face + ";",
      "    color: " + text + ";",
      "    font-family: \"" + font + "\";",
      "    font-size: " + size + "pt;",
      "    margin: 4px;",
      "}",
      "h1 {",
      "    font-size: " + size + "pt;",
      "    font-weight: bold;",
      "    text-align: center;",
      "}",
      "pre",
      "{",
      "background: #E0E0E0;",
      "margin: 4pt  4pt  3pt  25px;",
      "font-family: Courier New;",
      "font-size: 10pt;",
      "}",
      ".ruled {",
      "    border-bottom: " + inactiveCaption + " solid 2px;",
      "    padding-bottom: 6px;",
      "}",
  };
  std::string sheet;
  for (const std::string& line : lines) sheet += (sheet.empty() ? "" : "\r\n") + line;
  return sheet;
}

}  // namespace quaver
