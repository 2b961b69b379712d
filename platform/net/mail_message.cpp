#include "platform/net/mail_message.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/rtl/random_text.h"
#include "platform/rtl/base64.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kPriorityNames[] = {"", "Highest", "High", "Normal", "Low", "Lowest"};
// An encoded-word is at most this long.
constexpr size_t kEncodedWordLength = 75;

// The mail form of a date, without a zone: the time is taken as UTC.
std::string MailDate(TDateTime date) {
  int year, month, day, hour, minute, second, ms;
  DecodeDateTime(date, year, month, day, hour, minute, second, ms);
  const int weekday = (static_cast<int>(date) % 7 + 6) % 7;  // 1899-12-30 was a Saturday
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d +0000", kDayNames[weekday], day,
                kMonthNames[month - 1], year, hour, minute, second);
  return text;
}

std::string ReadAttachment(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string BaseName(const std::string& fileName) {
  const size_t slash = fileName.find_last_of("/\\");
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

bool IsAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

bool IsAscii(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (!IsAscii(line)) return false;
  return true;
}

// Header text with bytes above 127 as B encoded-words of the charset, on
// folded lines; a UTF-8 character is never split between two words.
std::string HeaderText(const std::string& text, const std::string& charset) {
  if (IsAscii(text)) return text;
  const std::string prefix = "=?" + charset + "?B?";
  const bool utf8 = SameText(charset, "utf-8") || SameText(charset, "utf8");
  const size_t overhead = std::min(kEncodedWordLength, prefix.size() + 2);
  const size_t room = std::max<size_t>(3, (kEncodedWordLength - overhead) / 4 * 3);
  std::string words;
  for (size_t at = 0; at < text.size();) {
    size_t n = std::min(room, text.size() - at);
    while (utf8 && n > 1 && at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) --n;
    words += (words.empty() ? "" : "\r\n ") + prefix + Base64Encode(text.substr(at, n)) + "?=";
    at += n;
  }
  return words;
}

// A sender's display name before its address in angle brackets; the
// address stays as written.
std::string HeaderAddress(const std::string& text, const std::string& charset) {
  const size_t open = text.rfind('<');
  std::string name = Trim(text.substr(0, open == std::string::npos ? 0 : open));
  if (IsAscii(name)) return text;
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  return HeaderText(name, charset) + " " + text.substr(open);
}

std::vector<std::string> HeaderLines(const TMailMessage& message, TDateTime date) {
  const std::string from = HeaderAddress(message.HdrFrom, message.CharSet);
  std::vector<std::string> lines{"From: " + from, "Subject: " + HeaderText(message.HdrSubject, message.CharSet),
                                 "Date: " + MailDate(date), "MIME-Version: 1.0"};
  if (message.HdrPriority != smtpPriorityNone) {
    const std::string name = kPriorityNames[message.HdrPriority];
    lines.push_back("X-Priority: " + std::to_string(message.HdrPriority) + " (" + name + ")");
    lines.push_back("X-MSMail-Priority: " + name);
  }
  if (message.ConfirmReceipt) {
    lines.push_back("Return-Receipt-To: " + from);
    lines.push_back("Disposition-Notification-To: " + from);
  }
  return lines;
}

std::vector<std::string> TextPartHeader(const TMailMessage& message) {
  return {"Content-Type: text/plain; charset=\"" + message.CharSet + "\"",
          std::string("Content-Transfer-Encoding: ") + (IsAscii(message.BodyLines) ? "7bit" : "8bit")};
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string Body(const TMailMessage& message) {
  std::string body;
  for (const std::string& line : message.BodyLines)
    body += (line.size() < kMailLineBufferSize ? line : line.substr(0, kMailLineBufferSize - 1)) + "\r\n";
  return body;
}

// An attached file's part after its boundary line.
std::string AttachmentPart(const std::string& fileName) {
  const std::string name = BaseName(fileName);
  return "Content-Type: application/octet-stream; name=\"" + name +
         "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name +
         "\"\r\n\r\n" + Base64Encode(ReadAttachment(fileName)) + "\r\n";
}

// A boundary of its own for each message, found in none of its parts.
std::string NewBoundary(const std::string& body, const std::vector<std::string>& attachments) {
  for (;;) {
    const std::string boundary = "----=_NextPart_" + RandomHex(12);
    bool used = body.find(boundary) != std::string::npos;
    for (const std::string& part : attachments) used = used || part.find(boundary) != std::string::npos;
    if (!used) return boundary;
  }
}

}  // namespace

TComposedMail ComposeMail(const TMailMessage& message, TDateTime date) {
  TComposedMail mail;
  mail.HeaderLines = HeaderLines(message, date);
  const std::vector<std::string> textType = TextPartHeader(message);
  const std::string body = Body(message);
  if (message.EmailFiles.empty()) {
    mail.HeaderLines.insert(mail.HeaderLines.end(), textType.begin(), textType.end());
    mail.HeaderLines.insert(mail.HeaderLines.end(), message.ExtraHeaderLines.begin(), message.ExtraHeaderLines.end());
    mail.Text = Lines(mail.HeaderLines) + "\r\n" + body;
    return mail;
  }
  std::vector<std::string> attachments;
  for (const std::string& fileName : message.EmailFiles) attachments.push_back(AttachmentPart(fileName));
  const std::string boundary = NewBoundary(body, attachments);
  mail.HeaderLines.push_back("Content-Type: multipart/mixed; boundary=\"" + boundary + "\"");
  mail.HeaderLines.insert(mail.HeaderLines.end(), message.ExtraHeaderLines.begin(), message.ExtraHeaderLines.end());
  mail.Text = Lines(mail.HeaderLines) + "\r\nThis is a multi-part message in MIME format.\r\n\r\n--" + boundary +
              "\r\n" + Lines(textType) + "\r\n" + body;
  for (const std::string& part : attachments) mail.Text += "\r\n--" + boundary + "\r\n" + part;
  mail.Text += "--" + boundary + "--\r\n";
  return mail;
}

}  // namespace quaver
