// The mail message a sender composes: its header lines (From, Subject,
// date, priority, receipt request, MIME type and charset, then the extra
// header lines) and its text, with each attached file as a base64 MIME
// part. The text is in CR LF lines; dot-stuffing is left to the transport.
// An attached file is read and encoded as the message is written, a piece
// at a time, so that no file is ever held whole.
// Header lines are folded at blanks to 78 bytes where they can be, and no
// line passes 998.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <ctime>

namespace quaver {

enum TSmtpPriority {
  smtpPriorityNone = 0,
  smtpPriorityHighest = 1,
  smtpPriorityHigh = 2,
  smtpPriorityNormal = 3,
  smtpPriorityLow = 4,
  smtpPriorityLowest = 5,
};

struct TMailMessage {
  std::string HdrFrom;
  std::string HdrSubject;
  // Empty: text that is valid UTF-8 beyond ASCII is labelled "utf-8", any
  // other "iso-8859-1" (each header text and the body on its own).
  std::string CharSet;
  TSmtpPriority HdrPriority = smtpPriorityNone;
  bool ConfirmReceipt = false;
  std::vector<std::string> BodyLines;
  std::vector<std::string> EmailFiles;
  std::vector<std::string> ExtraHeaderLines;
};

// Body lines are cut to this length less one, as a sender's line buffer
// holds them: 998 bytes, the longest line SMTP allows; a UTF-8 body is cut
// between characters.
constexpr size_t kMailLineBufferSize = 999;

struct TComposedMail {
  std::vector<std::string> HeaderLines;
  // The message: each text but the last is followed by the base64 lines
  // of the attached file of the same place.
  std::vector<std::string> Texts;
  std::vector<std::string> Files;

  // Hands the message to `send` in pieces of whole CR LF lines, reading
  // and encoding each file as it goes (EFOpenError when one cannot be
  // opened any more).
  void Write(const std::function<void(std::string_view)>& send) const;
};

// Opens each attached file (EFOpenError when one cannot be opened). date is
// the time written in the Date header, as local time with its offset.
TComposedMail ComposeMail(const TMailMessage& message, std::time_t date);

}  // namespace quaver
