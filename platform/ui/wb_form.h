// TWBFrm: block code's HTML user form as a model. It holds the HTML text
// it was given (its form data), its document (parsed from the form data,
// then the state its page last reported) and the attributes set since the
// form data was written, caption,
// position and size, bar title, the address of the last link followed and
// the modal result. A form host shows it: headless unless a host (or a
// test) installs its own. Following a link is the form's answer to the
// browser's before-navigate event, which a host calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/form_page.h"
#include "platform/ui/html_document.h"

namespace quaver {

// What runs for every link instead of ending the show: the form's handler
// block, made by the built-ins.
class TFormLinkHandler {
 public:
  virtual ~TFormLinkHandler() = default;
  virtual bool Prepared() const = 0;
  virtual void FollowLink(const std::string& address) = 0;
};

// What a host keeps for a form it shows; it goes with the form.
class TFormView {
 public:
  virtual ~TFormView() = default;
};

class TWBFrm : public std::enable_shared_from_this<TWBFrm> {
 public:
  // Centred on a 1920 x 1080 screen at half its width and height.
  TWBFrm();
  ~TWBFrm();
  TWBFrm(const TWBFrm&) = delete;
  TWBFrm& operator=(const TWBFrm&) = delete;

  // The text becomes the form data and the document, also of a page open.
  void SetHTML(const std::string& text);
  const std::string& FormData() const { return formData_; }
  THtmlDocument& Document() { return document_; }
  // The document once the host took the state of a page open.
  THtmlDocument& LiveDocument();
  // Sets the attribute on the matching elements of the document, of a
  // page open and of every page shown until the form data is written.
  void SetElementAttribute(const std::string& element, const std::string& name, const std::string& value);
  const std::vector<TAttributeChange>& AttributeChanges() const { return changes_; }

  // The browser's before-navigate event for the address: the link goes to
  // the prepared handler, or is stored as the clicked address with modal
  // result mrOk. The navigation is always cancelled.
  void BeforeNavigate(const std::string& url);
  // A relative address the browser resolved against "about:blank" is the
  // part after it, as written; any other address is upper-cased.
  static std::string LinkAddress(const std::string& url);

  // Shows the form modally through the host until its modal result is set;
  // answers it.
  int32_t ShowModal();
  void Show();
  // Hides the form; a modal show ends with mrCancel.
  void Close();
  bool IsModal() const { return modal_; }
  bool IsVisible() const { return visible_; }
  // The script reaches the host, in "JavaScript" when language is empty.
  void ExecScript(const std::string& script, const std::string& language);
  // The style sheet the form gives the browser for its pages.
  std::string HostStyleSheet() const;

  std::string Caption, BarTitle, ClickedAddress;
  int32_t Top = 0, Left = 0, Width = 0, Height = 0;
  int32_t ModalResult = 0;
  // Shared so that a handler block that replaces it while it runs for a
  // link finishes that run.
  std::shared_ptr<TFormLinkHandler> Handler;
  std::unique_ptr<TFormView> View;

 private:
  std::string formData_;
  THtmlDocument document_;
  std::vector<TAttributeChange> changes_;
  bool modal_ = false;
  bool visible_ = false;
};

// Shows forms. ShowModal returns once the form's modal result is set (a
// host that cannot wait leaves it 0: the show then ends with mrCancel).
class TFormHost {
 public:
  virtual ~TFormHost() = default;
  virtual void ShowModal(TWBFrm& form) = 0;
  virtual void Show(TWBFrm& form) = 0;
  virtual void Hide(TWBFrm& form) = 0;
  virtual void ExecScript(TWBFrm& form, const std::string& script, const std::string& language) = 0;
  // The form's document is to hold the state of a page open.
  virtual void Refresh(TWBFrm&) {}
  // The form data was written.
  virtual void Write(TWBFrm&) {}
  // An attribute was set on the form's document.
  virtual void ChangeAttribute(TWBFrm&, const TAttributeChange&) {}
  // The form goes away.
  virtual void Release(TWBFrm&) {}
};

// The host in force: an installed one, else the browser host when a
// browser can be used, else the headless one. A headless show ends at once:
// modal with mrCancel, as a window closed unseen; scripts go nowhere.
std::shared_ptr<TFormHost> FormHost();
// Installs a host (none restores the default choice); answers the one it
// replaces (none for the default).
std::shared_ptr<TFormHost> SetFormHost(std::shared_ptr<TFormHost> host);

}  // namespace quaver
