// A chromium driven the way a person uses it, over the DevTools protocol on
// its pipe (--remote-debugging-pipe: commands in on descriptor 3, answers
// out on 4, each a JSON text ended by NUL). The two ends are named pipes in
// a folder, so that a browser command started by the library can take them.
#pragma once

#include <filesystem>
#include <string>

namespace quaver::test {

class TDevToolsPipe {
 public:
  // Makes the named pipes in the folder and opens this side of them.
  explicit TDevToolsPipe(const std::filesystem::path& folder);
  ~TDevToolsPipe();
  TDevToolsPipe(const TDevToolsPipe&) = delete;
  TDevToolsPipe& operator=(const TDevToolsPipe&) = delete;

  // The shell redirections that give a chromium the pipes.
  std::string Redirections() const;

  // Attaches to the page whose address begins with the prefix, once its
  // document is loaded; false when none comes.
  bool AttachPage(const std::string& urlPrefix);
  // The expression's value in the page, as a text (JSON for an object);
  // "<error>" when it raised one, "" when the browser does not answer.
  std::string Evaluate(const std::string& expression);
  // Mouse clicks in the middle of the first element the selector finds
  // (button: "left" or "middle"); false when there is no such element.
  bool Click(const std::string& selector, const std::string& button = "left");
  // Key presses typing the text (UTF-8) into what has the focus; "\n" is
  // the Enter key.
  void Type(const std::string& text);
  // Closes the attached page's tab as a person does, another tab keeping
  // the browser open; false when the browser refused.
  bool CloseTab();

 private:
  std::string Call(const std::string& method, const std::string& params, bool inPage = true);
  std::string Receive(int id);

  std::filesystem::path in_, out_;
  int write_ = -1, read_ = -1;
  int nextId_ = 1;
  std::string target_, session_, pending_;
};

}  // namespace quaver::test
