#include "platform/net/mail_message.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/rtl/base64.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kPriorityNames[] = {"", "Highest", "High", "Normal", "Low", "Lowest"};
const char* const kBoundary = "----=_NextPart_quaver_000_0001";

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

bool IsAscii(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    for (unsigned char c : line)
      if (c >= 0x80) return false;
  return true;
}

std::vector<std::string> HeaderLines(const TMailMessage& message, TDateTime date) {
  std::vector<std::string> lines{"From: " + message.HdrFrom, "Subject: " + message.HdrSubject,
                                 "Date: " + MailDate(date), "MIME-Version: 1.0"};
  if (message.HdrPriority != smtpPriorityNone) {
    const std::string name = kPriorityNames[message.HdrPriority];
    lines.push_back("X-Priority: " + std::to_string(message.HdrPriority) + " (" + name + ")");
    lines.push_back("X-MSMail-Priority: " + name);
  }
  if (message.ConfirmReceipt) {
    lines.push_back("Return-Receipt-To: " + message.HdrFrom);
    lines.push_back("Disposition-Notification-To: " + message.HdrFrom);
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

std::string AttachmentPart(const std::string& fileName) {
  const std::string name = BaseName(fileName);
  return std::string("--") + kBoundary + "\r\nContent-Type: application/octet-stream; name=\"" + name +
         "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name +
         "\"\r\n\r\n" + Base64Encode(ReadAttachment(fileName)) + "\r\n";
}

}  // namespace

TComposedMail ComposeMail(const TMailMessage& message, TDateTime date) {
  TComposedMail mail;
  mail.HeaderLines = HeaderLines(message, date);
  std::string parts;
  const std::vector<std::string> textType = TextPartHeader(message);
  if (message.EmailFiles.empty()) {
    mail.HeaderLines.insert(mail.HeaderLines.end(), textType.begin(), textType.end());
  } else {
    mail.HeaderLines.push_back(std::string("Content-Type: multipart/mixed; boundary=\"") + kBoundary + "\"");
    parts = std::string("This is a multi-part message in MIME format.\r\n\r\n--") + kBoundary + "\r\n" +
            Lines(textType) + "\r\n";
  }
  mail.HeaderLines.insert(mail.HeaderLines.end(), message.ExtraHeaderLines.begin(), message.ExtraHeaderLines.end());
  mail.Text = Lines(mail.HeaderLines) + "\r\n" + parts + Body(message);
  if (message.EmailFiles.empty()) return mail;
  for (const std::string& fileName : message.EmailFiles) mail.Text += "\r\n" + AttachmentPart(fileName);
  mail.Text += std::string("--") + kBoundary + "--\r\n";
  return mail;
}

}  // namespace quaver
