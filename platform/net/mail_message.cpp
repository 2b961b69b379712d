#include "platform/net/mail_message.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/net/mail_addresses.h"
#include "platform/os/code_page.h"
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
const char* const kDefaultCharSet = "iso-8859-1";
// An encoded-word is at most this long.
constexpr size_t kEncodedWordLength = 75;
// Header lines are folded to this width where a blank allows.
constexpr size_t kFoldWidth = 78;
// A longer run without blanks in a header text is sent encoded, so that it
// can be folded.
constexpr size_t kLongestHeaderWord = 900;
// A longer file name (quoted) goes as RFC 2231 parts.
constexpr size_t kLongestQuotedName = 60;
// Percent-encoded bytes in each RFC 2231 part.
constexpr size_t kParameterPartLength = 60;

// The local time of the date with its offset from UTC.
std::string MailDate(std::time_t date) {
  tzset();
  std::tm local{};
  localtime_r(&date, &local);
  const long offset = local.tm_gmtoff / 60;
  const long minutes = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDayNames[local.tm_wday],
                local.tm_mday, kMonthNames[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return text;
}

// Whole base64 lines: the bytes of this many lines are read at a time.
constexpr size_t kAttachmentPiece = 57 * 4096;

std::ifstream OpenAttachment(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  return in;
}

// The file's base64 lines, each ended by CR LF (a lone CR LF for an empty
// file), as encoding the whole file at once writes them.
void WriteAttachment(const std::string& fileName, const std::function<void(std::string_view)>& send) {
  std::ifstream in = OpenAttachment(fileName);
  std::string bytes(kAttachmentPiece, '\0');
  bool any = false;
  while (in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) || in.gcount() > 0) {
    send(Base64Encode(bytes.substr(0, static_cast<size_t>(in.gcount()))) + "\r\n");
    any = true;
  }
  if (!any) send("\r\n");
}

std::string BaseName(const std::string& fileName) {
  const size_t slash = fileName.find_last_of("/\\");
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

bool IsUtf8CharSet(const std::string& charset) { return SameText(charset, "utf-8") || SameText(charset, "utf8"); }

// The charset that labels text: the one given, else UTF-8 for valid UTF-8
// beyond ASCII, else the default.
std::string CharSetOf(const std::string& text, const TMailMessage& message) {
  if (!message.CharSet.empty()) return message.CharSet;
  return !IsAscii(text) && IsUtf8(text) ? "utf-8" : kDefaultCharSet;
}

bool HasLongWord(const std::string& text) {
  size_t run = 0;
  for (char c : text) {
    run = c == ' ' || c == '\t' ? 0 : run + 1;
    if (run > kLongestHeaderWord) return true;
  }
  return false;
}

// B encoded-words of the charset for the text, separated by sep; a UTF-8
// character is never split between two words.
std::string EncodedWords(const std::string& text, const std::string& charset, const std::string& sep) {
  const std::string prefix = "=?" + charset + "?B?";
  const bool utf8 = IsUtf8CharSet(charset);
  const size_t overhead = std::min(kEncodedWordLength, prefix.size() + 2);
  const size_t room = std::max<size_t>(3, (kEncodedWordLength - overhead) / 4 * 3);
  std::string words;
  for (size_t at = 0; at < text.size();) {
    size_t n = std::min(room, text.size() - at);
    while (utf8 && n > 1 && at + n < text.size() && IsUtf8Continuation(text[at + n])) --n;
    words += (words.empty() ? "" : sep) + prefix + Base64Encode(text.substr(at, n)) + "?=";
    at += n;
  }
  return words;
}

// Header text as it is when it is ASCII and can be folded, else as
// encoded-words.
std::string HeaderText(const std::string& text, const TMailMessage& message) {
  if (IsAscii(text) && !HasLongWord(text)) return text;
  return EncodedWords(text, CharSetOf(text, message), " ");
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The length of the RFC 2047 encoded-word that starts at the text's
// position, else 0.
size_t EncodedWordAt(const std::string& text, size_t at) {
  if (text.compare(at, 2, "=?") != 0) return 0;
  const size_t charsetEnd = text.find('?', at + 2);
  if (charsetEnd == std::string::npos || charsetEnd == at + 2 || charsetEnd + 2 >= text.size() ||
      !std::strchr("BbQq", text[charsetEnd + 1]) || text[charsetEnd + 2] != '?')
    return 0;
  const size_t end = text.find('?', charsetEnd + 3);
  if (end == std::string::npos || end + 1 >= text.size() || text[end + 1] != '=') return 0;
  for (size_t i = at; i < end; ++i)
    if (static_cast<unsigned char>(text[i]) <= ' ' || static_cast<unsigned char>(text[i]) >= 0x7F) return 0;
  return end + 2 - at;
}

// A display name's words as readers take them: encoded-words where a word
// starts with one outside quotes, else text, its quoted strings without
// their quotes and the backslashes of their quoted pairs.
struct TPhrasePiece {
  bool Encoded = false;
  std::string Text;
};

std::vector<TPhrasePiece> PhrasePieces(const std::string& name) {
  std::vector<TPhrasePiece> pieces;
  const auto text = [&]() -> std::string& {
    if (pieces.empty() || pieces.back().Encoded) pieces.emplace_back();
    return pieces.back().Text;
  };
  bool quoted = false;
  for (size_t i = 0; i < name.size(); ++i) {
    const size_t word = quoted || (i > 0 && !IsBlank(name[i - 1])) ? 0 : EncodedWordAt(name, i);
    if (word > 0) {
      pieces.push_back({true, name.substr(i, word)});
      i += word - 1;
    } else if (name[i] == '"') {
      quoted = !quoted;
      text();
    } else {
      text() += quoted && name[i] == '\\' && i + 1 < name.size() ? name[++i] : name[i];
    }
  }
  return pieces;
}

bool IsAtomText(char c) { return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-/=?^_`{|}~", c); }

// A display name that reads as written: atoms, blanks and whole quoted
// strings.
bool ReadsAsWritten(const std::string& name) {
  bool quoted = false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (quoted && c == '\\' && i + 1 < name.size())
      ++i;
    else if (c == '"')
      quoted = !quoted;
    else if (!quoted && !IsBlank(c) && !IsAtomText(c))
      return false;
  }
  return !quoted;
}

std::string QuotedString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Text that is not ASCII, or that a reader would take for encoded-words,
// goes as encoded-words; other text as written when it reads so, else
// quoted.
std::string Phrase(const std::string& text, const std::string& written, const std::string& charset) {
  if (!IsAscii(text) || text.find("=?") != std::string::npos) return EncodedWords(text, charset, " ");
  return ReadsAsWritten(written) ? written : QuotedString(text);
}

// The bytes of the charset in UTF-8; false when they are not its text or
// the charset is unknown.
bool TextToUtf8(const std::string& bytes, const std::string& charset, std::string& text) {
  if (IsAscii(bytes) || IsUtf8CharSet(charset)) {
    text = bytes;
    return IsUtf8(bytes);
  }
  try {
    return TCharsetConverter(charset, "UTF-8").TryConvert(bytes, text);
  } catch (const EConvertError&) {
    return false;
  }
}

// The Q encoding's bytes: "_" is a blank, "=" and two hex digits a byte.
bool QDecode(const std::string& encoded, std::string& bytes) {
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '=') {
      bytes += encoded[i] == '_' ? ' ' : encoded[i];
    } else if (i + 2 < encoded.size() && std::isxdigit(static_cast<unsigned char>(encoded[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(encoded[i + 2]))) {
      bytes += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// An encoded-word's text in UTF-8; false when it cannot be read.
bool DecodeWord(const std::string& word, std::string& text) {
  const size_t charsetEnd = word.find('?', 2);
  const std::string charset = word.substr(2, std::min(charsetEnd, word.find('*', 2)) - 2);  // no language
  const std::string encoded = word.substr(charsetEnd + 3, word.size() - charsetEnd - 5);
  std::string bytes;
  if (word[charsetEnd + 1] == 'Q' || word[charsetEnd + 1] == 'q') {
    if (!QDecode(encoded, bytes)) return false;
  } else {
    try {
      bytes = Base64Decode(encoded);
    } catch (const EConvertError&) {
      return false;
    }
  }
  return TextToUtf8(bytes, charset, text);
}

// The display name's text in UTF-8 as RFC 2047 reads it: encoded-words
// decoded, the blanks between two of them dropped.
bool PhraseText(const std::vector<TPhrasePiece>& pieces, const TMailMessage& message, std::string& text) {
  for (size_t i = 0; i < pieces.size(); ++i) {
    const TPhrasePiece& piece = pieces[i];
    const bool between = i > 0 && i + 1 < pieces.size() && pieces[i - 1].Encoded && pieces[i + 1].Encoded;
    std::string part;
    if (piece.Encoded ? !DecodeWord(piece.Text, part) : !TextToUtf8(piece.Text, CharSetOf(piece.Text, message), part))
      return false;
    if (!(between && Trim(part).empty())) text += part;
  }
  return true;
}

// Encoded-words never stand inside quotes, and readers keep the blanks
// between two of them: a display name that holds one goes as its text,
// encoded afresh in UTF-8. One whose words cannot be read keeps them as
// they came, its other text encoded beside them.
std::string DisplayName(const std::string& name, const TMailMessage& message) {
  const std::vector<TPhrasePiece> pieces = PhrasePieces(name);
  if (pieces.empty()) return name;
  if (pieces.size() == 1) {
    if (pieces[0].Encoded) return pieces[0].Text;
    return Phrase(pieces[0].Text, name, CharSetOf(pieces[0].Text, message));
  }
  if (std::string text; PhraseText(pieces, message, text)) return Phrase(text, QuotedString(text), "utf-8");
  std::string words;
  for (const TPhrasePiece& piece : pieces) {
    if (!piece.Encoded && Trim(piece.Text).empty()) continue;
    words += (words.empty() ? "" : " ") +
             (piece.Encoded ? piece.Text : EncodedWords(piece.Text, CharSetOf(piece.Text, message), " "));
  }
  return words;
}

// A comment's text that nests its parentheses and ends no quoted pair
// open goes as written; another loses its quoted pairs and is written
// again, as encoded-words when it is not ASCII.
std::string CommentText(const std::string& comment, const TMailMessage& message) {
  int depth = 0;
  std::string text;
  for (size_t i = 0; i < comment.size() && depth >= 0; ++i) {
    if (comment[i] == '\\' && i + 1 < comment.size()) ++i;
    else if (comment[i] == '\\') depth = -1;
    else depth += comment[i] == '(' ? 1 : comment[i] == ')' ? -1 : 0;
    text += comment[i];
  }
  if (IsAscii(comment) && depth == 0) return comment;
  if (!IsAscii(text)) return EncodedWords(text, CharSetOf(text, message), " ");
  std::string escaped;
  for (char c : text) escaped += (c == '(' || c == ')' || c == '\\' ? "\\" : "") + std::string(1, c);
  return escaped;
}

// The sender as the From header names it: the display name, the address
// the envelope names (in angle brackets when it came in them or has a
// name), then the comments; nothing else of the text.
std::string HeaderAddress(const std::string& text, const TMailMessage& message) {
  const TMailbox sender = ReadMailbox(text);
  std::string header = DisplayName(sender.Phrase, message);
  if (!header.empty()) header += ' ';
  header += sender.Angled || !header.empty() ? "<" + sender.Address + ">" : sender.Address;
  for (const std::string& comment : sender.Comments) header += " (" + CommentText(comment, message) + ")";
  return header;
}

// Where a header line may break: before a blank that follows a non-blank,
// past the field name; with keepQuoted, outside quoted strings (readers
// take MIME parameters folded inside quotes with the line break).
std::vector<size_t> FoldPoints(const std::string& line, bool keepQuoted) {
  std::vector<size_t> points;
  const size_t colon = line.find(':');
  bool quoted = false;
  for (size_t i = colon == std::string::npos ? 1 : colon + 2; i < line.size(); ++i) {
    const char c = line[i];
    if (keepQuoted && quoted && c == '\\')
      ++i;
    else if (keepQuoted && c == '"')
      quoted = !quoted;
    else if (!quoted && (c == ' ' || c == '\t') && line[i - 1] != ' ' && line[i - 1] != '\t')
      points.push_back(i);
  }
  points.push_back(line.size());
  return points;
}

// One header line folded to kFoldWidth where blanks allow.
std::string FoldHeader(const std::string& line, bool keepQuoted = false) {
  std::string folded;
  size_t start = 0, taken = 0;
  for (const size_t point : FoldPoints(line, keepQuoted)) {
    if (point - start > kFoldWidth && taken > start) {
      folded += line.substr(start, taken - start) + "\r\n";
      start = taken;
    }
    taken = point;
  }
  return folded + line.substr(start);
}

std::vector<std::string> HeaderLines(const TMailMessage& message, std::time_t date) {
  const std::string from = HeaderAddress(message.HdrFrom, message);
  std::vector<std::string> lines{"From: " + from, "Subject: " + HeaderText(message.HdrSubject, message),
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

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> TextPartHeader(const TMailMessage& message) {
  const std::string text = Lines(message.BodyLines);
  return {"Content-Type: text/plain; charset=\"" + CharSetOf(text, message) + "\"",
          std::string("Content-Transfer-Encoding: ") + (IsAscii(text) ? "7bit" : "8bit")};
}

std::string Body(const TMailMessage& message) {
  const bool utf8 = IsUtf8CharSet(CharSetOf(Lines(message.BodyLines), message));
  std::string body;
  for (const std::string& line : message.BodyLines) {
    const size_t room = kMailLineBufferSize - 1;
    const size_t size = line.size() <= room ? line.size() : utf8 ? Utf8PrefixWithin(line, room) : room;
    body += line.substr(0, size) + "\r\n";
  }
  return body;
}

bool QuotesWhole(const std::string& name) { return IsAscii(name) && name.size() <= kLongestQuotedName; }

// A file name as an RFC 2231 parameter: charset and percent-encoded bytes,
// in numbered parts when it is long.
std::string ExtendedParameter(const std::string& attribute, const std::string& value, const std::string& charset) {
  static const char* const kSafe = "!#$&+-.^_`|~";
  std::vector<std::string> parts{charset + "''"};
  for (unsigned char c : value) {
    if (parts.back().size() >= kParameterPartLength) parts.emplace_back();
    if ((c < 0x80 && std::isalnum(c)) || (c != 0 && std::strchr(kSafe, c)))
      parts.back() += static_cast<char>(c);
    else
      parts.back() += "%" + IntToHex(c, 2);
  }
  if (parts.size() == 1) return attribute + "*=" + parts[0];
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i)
    joined += (i ? "; " : "") + attribute + "*" + std::to_string(i) + "*=" + parts[i];
  return joined;
}

// An attached file's part header after its boundary line, up to the blank
// line before its base64 lines. A name that cannot go as a short quoted
// string goes in RFC 2231 form in the disposition, and as RFC 2047
// encoded-words in the type for readers that know only those.
std::string AttachmentHeader(const std::string& fileName, const TMailMessage& message) {
  const std::string name = BaseName(fileName);
  const bool whole = QuotesWhole(name);
  const std::string charset = IsAscii(name) ? "us-ascii" : CharSetOf(name, message);
  const std::string typeName = whole ? QuotedString(name) : "\"" + EncodedWords(name, charset, "\r\n ") + "\"";
  const std::string fileParameter =
      whole ? "filename=" + QuotedString(name) : ExtendedParameter("filename", name, charset);
  return FoldHeader("Content-Type: application/octet-stream; name=" + typeName, true) +
         "\r\nContent-Transfer-Encoding: base64\r\n" +
         FoldHeader("Content-Disposition: attachment; " + fileParameter, true) + "\r\n\r\n";
}

// A boundary of its own for each message, found in none of its parts (the
// base64 alphabet has neither "-" nor "_", so the files' lines need no look).
std::string NewBoundary(const std::string& body, const std::vector<std::string>& attachments) {
  for (;;) {
    const std::string boundary = "----=_NextPart_" + RandomHex(12);
    bool used = body.find(boundary) != std::string::npos;
    for (const std::string& part : attachments) used = used || part.find(boundary) != std::string::npos;
    if (!used) return boundary;
  }
}

}  // namespace

TComposedMail ComposeMail(const TMailMessage& message, std::time_t date) {
  TComposedMail mail;
  std::vector<std::string>& header = mail.HeaderLines;
  header = HeaderLines(message, date);
  const std::vector<std::string> textType = TextPartHeader(message);
  const std::string body = Body(message);
  std::vector<std::string> attachments;
  for (const std::string& fileName : message.EmailFiles) {
    OpenAttachment(fileName);
    attachments.push_back(AttachmentHeader(fileName, message));
  }
  const std::string boundary = attachments.empty() ? std::string() : NewBoundary(body, attachments);
  if (attachments.empty())
    header.insert(header.end(), textType.begin(), textType.end());
  else
    header.push_back("Content-Type: multipart/mixed; boundary=\"" + boundary + "\"");
  header.insert(header.end(), message.ExtraHeaderLines.begin(), message.ExtraHeaderLines.end());
  for (std::string& line : header) line = FoldHeader(line);
  if (attachments.empty()) {
    mail.Texts = {Lines(header) + "\r\n" + body};
    return mail;
  }
  std::string text = Lines(header) + "\r\nThis is a multi-part message in MIME format.\r\n\r\n--" + boundary + "\r\n" +
                     Lines(textType) + "\r\n" + body;
  for (size_t i = 0; i < attachments.size(); ++i) {
    mail.Texts.push_back(text + "\r\n--" + boundary + "\r\n" + attachments[i]);
    mail.Files.push_back(message.EmailFiles[i]);
    text.clear();
  }
  mail.Texts.push_back("--" + boundary + "--\r\n");
  return mail;
}

void TComposedMail::Write(const std::function<void(std::string_view)>& send) const {
  for (size_t i = 0; i < Texts.size(); ++i) {
    send(Texts[i]);
    if (i < Files.size()) WriteAttachment(Files[i], send);
  }
}

}  // namespace quaver
