// Message boxes with the Windows flag and answer codes. Nothing here opens a
// window: by default a box is written to standard error and answers its
// default button; a host or a test installs a handler that answers instead.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quaver {

// Buttons.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;
inline constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6;
inline constexpr uint32_t MB_TYPEMASK = 0xF;
// Icons.
inline constexpr uint32_t MB_ICONHAND = 0x10;
inline constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
inline constexpr uint32_t MB_ICONSTOP = MB_ICONHAND;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr uint32_t MB_ICONASTERISK = 0x40;
inline constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr uint32_t MB_ICONMASK = 0xF0;
// Default button.
inline constexpr uint32_t MB_DEFBUTTON1 = 0x000;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
inline constexpr uint32_t MB_DEFBUTTON4 = 0x300;
inline constexpr uint32_t MB_DEFMASK = 0xF00;

// Answers.
inline constexpr int32_t IDOK = 1;
inline constexpr int32_t IDCANCEL = 2;
inline constexpr int32_t IDABORT = 3;
inline constexpr int32_t IDRETRY = 4;
inline constexpr int32_t IDIGNORE = 5;
inline constexpr int32_t IDYES = 6;
inline constexpr int32_t IDNO = 7;
inline constexpr int32_t IDTRYAGAIN = 10;
inline constexpr int32_t IDCONTINUE = 11;

// Answers a box in place of a user: one of the ID codes.
using TMessageBoxHandler =
    std::function<int32_t(const std::string& text, const std::string& caption, uint32_t flags)>;

// Shows a box through the installed handler, or headless: "caption: text"
// on standard error (line breaks of the text as LF), answering the default.
int32_t MessageBox(const std::string& text, const std::string& caption, uint32_t flags);

// The default button's answer; a default beyond the last button is the first.
int32_t DefaultMessageBoxAnswer(uint32_t flags);

// Installs a handler (an empty one restores the headless default) and
// answers the one it replaces.
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler);

// Installs a handler for its own lifetime.
class MessageBoxHandlerGuard {
 public:
  explicit MessageBoxHandlerGuard(TMessageBoxHandler handler)
      : previous_(SetMessageBoxHandler(std::move(handler))) {}
  ~MessageBoxHandlerGuard() { SetMessageBoxHandler(std::move(previous_)); }
  MessageBoxHandlerGuard(const MessageBoxHandlerGuard&) = delete;
  MessageBoxHandlerGuard& operator=(const MessageBoxHandlerGuard&) = delete;

 private:
  TMessageBoxHandler previous_;
};

}  // namespace quaver
