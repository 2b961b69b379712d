// The browser host: each shown form is served by a small HTTP server of its
// own on 127.0.0.1, every address carrying a random token of the form's
// (anything else answers 403 and changes nothing), and opened with the
// browser command. What the page reports (links followed, the page going
// away) is queued and handled on the script's thread: at a show, while a
// modal show waits, and whenever messages are processed. A report whose
// page state did not arrive whole (a state past 256 MB, a tab closed before
// it could send what changed) raises an error there instead.
//
// Settings (environment):
//   QUAVER_BROWSER           the command the page's address is appended to;
//                            unset: "xdg-open"; empty: forms stay headless
//   QUAVER_FORM_WAIT         longest modal show in seconds (default 600)
//   QUAVER_FORM_OPEN_WAIT    longest wait for the browser to fetch a page
//                            it is to open, in seconds (default 30)
//   QUAVER_FORM_SCRIPT_WAIT  longest wait for a page to run a script, in
//                            seconds (default 10)
#pragma once

#include <memory>
#include <string>

#include "platform/ui/wb_form.h"

namespace quaver {

class TBrowserFormHost : public TFormHost {
 public:
  void ShowModal(TWBFrm& form) override;
  void Show(TWBFrm& form) override;
  void Hide(TWBFrm& form) override;
  void ExecScript(TWBFrm& form, const std::string& script, const std::string& language) override;
  void Refresh(TWBFrm& form) override;
  void Write(TWBFrm& form) override;
  void ChangeAttribute(TWBFrm& form, const TAttributeChange& change) override;
};

// The browser command of the settings.
std::string BrowserCommand();
// Whether forms can be shown in a browser: a browser command is set and
// there is a display to show it on.
bool BrowserFormsAvailable();

}  // namespace quaver
