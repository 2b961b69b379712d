/*
 * Answers dialogs through a handler installed for the whole process or, when there is none, by
 * writing the text to standard error and taking a fixed answer. One mutex guards both handlers but
 * is held only while one is copied or exchanged, so a running handler may itself open a dialog or
 * install another.
 */
#include "platform/ui/dialogs.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace quaver {
namespace {

std::mutex handlerLock;
TMessageDlgHandler dialogHandler;
TInputQueryHandler inputHandler;

template <class Handler>
Handler Current(const Handler& installed) {
  std::lock_guard<std::mutex> lock(handlerLock);
  return installed;
}

template <class Handler>
Handler Swap(Handler& installed, Handler handler) {
  std::lock_guard<std::mutex> lock(handlerLock);
  // After the swap the parameter holds the previous handler, which goes back to the caller to be
  // put back later.
  std::swap(installed, handler);
  return handler;
}

void WriteLine(const std::string& caption, const std::string& text) {
  const std::string line = caption + ": " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The answers of the buttons, by bit.
constexpr int32_t kAnswers[] = {mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrAll, mrNoToAll, mrYesToAll};

}  // namespace

std::string MessageDlgCaption(int32_t type) {
  switch (type) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirmation";
    default: return program_invocation_short_name;
  }
}

int32_t DefaultMessageDlgAnswer(uint32_t buttons) {
  if (buttons & mbOK) return mrOk;
  if (buttons & mbYes) return mrYes;
  if (buttons & mbRetry) return mrRetry;
  // The index in kAnswers is the bit number: No with Cancel is 10, bit 1 is the lowest set, so
  // mrNo. Help alone, bit 10, has no entry and gives mrNone.
  for (size_t bit = 0; bit < std::size(kAnswers); ++bit)
    if (buttons & (1u << bit)) return kAnswers[bit];
  return mrNone;
}

int32_t MessageDlg(const std::string& text, int32_t type, uint32_t buttons) {
  buttons &= mbAllButtons;
  if (TMessageDlgHandler handler = Current(dialogHandler)) return handler(text, type, buttons);
  WriteLine(MessageDlgCaption(type), text);
  return DefaultMessageDlgAnswer(buttons);
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  if (TInputQueryHandler handler = Current(inputHandler)) {
    // The handler edits a copy, so a cancelled box leaves the caller's text alone.
    std::string edited = value;
    if (!handler(caption, prompt, edited)) return false;
    value = edited;
    return true;
  }
  WriteLine(caption, prompt);
  return false;
}

TMessageDlgHandler SetMessageDlgHandler(TMessageDlgHandler handler) { return Swap(dialogHandler, std::move(handler)); }

TInputQueryHandler SetInputQueryHandler(TInputQueryHandler handler) { return Swap(inputHandler, std::move(handler)); }

}  // namespace quaver
