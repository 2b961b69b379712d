/*
 * Answers message boxes without a window: a box goes to the installed handler or, with none
 * installed, to standard error, and is then answered with its default button. The handler is
 * process-wide, and its mutex is held just while it is copied or swapped.
 */
#include "platform/ui/message_box.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/rtl/string_list.h"

namespace quaver {
namespace {

std::mutex handlerLock;
TMessageBoxHandler installedHandler;

TMessageBoxHandler CurrentHandler() {
  std::lock_guard<std::mutex> lock(handlerLock);
  return installedHandler;
}

std::vector<int32_t> Buttons(uint32_t flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {IDOK};
  }
}

// The text with its line breaks (CR, LF or CR LF) as LF, for a terminal.
std::string TerminalText(const std::string& text) {
  TStringList lines;
  lines.SetText(text);
  std::string result;
  for (int i = 0; i < lines.Count(); ++i) {
    if (i > 0) result += '\n';
    result += lines[i];
  }
  return result;
}

void WriteHeadless(const std::string& text, const std::string& caption) {
  std::string line = caption.empty() ? TerminalText(text) : caption + ": " + TerminalText(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

int32_t DefaultMessageBoxAnswer(uint32_t flags) {
  std::vector<int32_t> buttons = Buttons(flags);
  // The shift makes the default-button bits a zero-based index: MB_YESNO with MB_DEFBUTTON2 is
  // 0x104, which gives index 1 and IDNO. MB_OK with MB_DEFBUTTON2 also gives 1, past its single
  // button, so the answer is IDOK.
  size_t index = (flags & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

int32_t MessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  // The copy is called after the lock is released, so a handler may itself call MessageBox or
  // SetMessageBoxHandler without deadlock.
  if (TMessageBoxHandler handler = CurrentHandler()) return handler(text, caption, flags);
  WriteHeadless(text, caption);
  return DefaultMessageBoxAnswer(flags);
}

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(handlerLock);
  std::swap(installedHandler, handler);
  return handler;
}

}  // namespace quaver
