// The question dialog with chosen buttons and the input box. Nothing here
// opens a window: headless, the text goes to standard error, the dialog
// answers its default button and the input box is cancelled; a host or a
// test installs a handler that answers instead.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quaver {

// Dialog types.
inline constexpr int32_t mtWarning = 0;
inline constexpr int32_t mtError = 1;
inline constexpr int32_t mtInformation = 2;
inline constexpr int32_t mtConfirmation = 3;
inline constexpr int32_t mtCustom = 4;

// Button bits; higher bits are ignored.
inline constexpr uint32_t mbYes = 1;
inline constexpr uint32_t mbNo = 2;
inline constexpr uint32_t mbOK = 4;
inline constexpr uint32_t mbCancel = 8;
inline constexpr uint32_t mbAbort = 16;
inline constexpr uint32_t mbRetry = 32;
inline constexpr uint32_t mbIgnore = 64;
inline constexpr uint32_t mbAll = 128;
inline constexpr uint32_t mbNoToAll = 256;
inline constexpr uint32_t mbYesToAll = 512;
inline constexpr uint32_t mbHelp = 1024;
inline constexpr uint32_t mbAllButtons = 2047;

// Answers: the button that closed the dialog.
inline constexpr int32_t mrNone = 0;
inline constexpr int32_t mrOk = 1;
inline constexpr int32_t mrCancel = 2;
inline constexpr int32_t mrAbort = 3;
inline constexpr int32_t mrRetry = 4;
inline constexpr int32_t mrIgnore = 5;
inline constexpr int32_t mrYes = 6;
inline constexpr int32_t mrNo = 7;
inline constexpr int32_t mrAll = 8;
inline constexpr int32_t mrNoToAll = 9;
inline constexpr int32_t mrYesToAll = 10;

using TMessageDlgHandler = std::function<int32_t(const std::string& text, int32_t type, uint32_t buttons)>;
// Gives true and the edited text when confirmed, false when cancelled.
using TInputQueryHandler =
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)>;

// The caption of a dialog type; the program's name for others.
std::string MessageDlgCaption(int32_t type);
// OK, else Yes, else Retry, else the first button; mrNone without buttons.
int32_t DefaultMessageDlgAnswer(uint32_t buttons);

int32_t MessageDlg(const std::string& text, int32_t type, uint32_t buttons);
// value is changed only when the box is confirmed.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// Each installs a handler (an empty one restores the headless default) and
// answers the one it replaces.
TMessageDlgHandler SetMessageDlgHandler(TMessageDlgHandler handler);
TInputQueryHandler SetInputQueryHandler(TInputQueryHandler handler);

}  // namespace quaver
