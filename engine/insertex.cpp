/*
 * Parses INSERTEX text by cutting recognised pieces off its front, builds the import's SQL, and
 * turns a delimited file into column values. For each row ReadRow fetches a line, feeds it to the
 * splitter and goes on adding lines while the splitter reports an open quoted value; Finish then
 * hands out the values, and ImportValue makes each one a parameter value or NULL. The splitter
 * carries its quote state from one Add to the next, so Clear has to come between rows. LooksBinary
 * sets the read position near the file's start, so it belongs before the first ReadLine.
 */
#include "engine/insertex.h"

#include <algorithm>
#include <cstdlib>

#include "engine/script_text.h"
#include "platform/os/code_page.h"
#include "platform/regex/regexpr.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

constexpr const char* Blanks = "[\\x01-\\x20]";

// Lets patterns be written with plain spaces: " +" becomes one or more characters of codes 1 to
// 32, so tabs and line breaks separate words too.
std::string Pattern(const std::string& text) { return StringReplace(text, " ", Blanks, {true, false}); }

// Removes the match of an anchored pattern; false when there is none.
bool RemoveMatch(std::string& text, const std::string& pattern) {
  TRegExpr re(pattern);
  if (!re.Exec(text)) return false;
  // MatchPos counts from 1: "INSERTEX INTO " matches at 1 with length 14, so 1 - 1 + 14 = 14 bytes
  // go.
  text.erase(0, static_cast<size_t>(re.MatchPos(0) - 1 + re.MatchLen(0)));
  return true;
}

bool AllOf(const std::string& text, size_t from, const char* allowed) {
  return from < text.size() && text.find_first_not_of(allowed, from) == std::string::npos;
}

// An option's value: 'text' (dequoted, any length), #decimal or $hex (one
// character of that code). False for a code above 255.
bool OptionValue(const std::string& value, TCsvCharOption& result) {
  result.Code = value[0] != '\'';
  if (!result.Code) {
    result.Text = DequoteString(value, '\'');
    return true;
  }
  const bool hex = value[0] == '$';
  // Nine characters are the prefix and eight digits, which keeps the number small enough to
  // compare with 255 after strtol. "$3B" gives 59, a semicolon; "#9" gives a tab.
  if (!AllOf(value, 1, hex ? "0123456789abcdefABCDEF" : "0123456789") || value.size() > 9) return false;
  const long code = std::strtol(value.c_str() + 1, nullptr, hex ? 16 : 10);
  if (code > 255) return false;
  result.Text.assign(1, static_cast<char>(code));
  return true;
}

// DELIMITER and QUOTECHAR: found anywhere in the text; absent gives "".
bool FindCharOption(const std::string& text, const std::string& word, TCsvCharOption& result) {
  const std::string head = Pattern(" *(?i)" + word + " +");
  TRegExpr re(head + "((\\$[0-9a-fA-F]+)|(\\#[0-9]+)|(\\'([^']|\\'\\')*\\'))");
  // Cleared first, so a reused statement keeps no option from an earlier parse.
  result = {};
  if (!re.Exec(text)) return true;
  return OptionValue(Trim(re.Match(1)), result);
}

int FindSkipOption(const std::string& text) {
  TRegExpr re(Pattern(" *(?i)SKIP +([0-9]+)"));
  if (!re.Exec(text)) return 0;
  return StrToIntDef(re.Match(1), 0);
}

bool IsBlank(const std::string& value) { return Trim(value).empty(); }

std::string JoinColumns(const TImportColumns& columns, const std::string& prefix) {
  std::string result;
  for (const TImportColumn& column : columns) {
    if (!result.empty()) result += ",";
    result += prefix + column.Name;
  }
  return result;
}

// The byte length of the first count characters of the text.
size_t CharactersLength(const std::string& text, int count, bool utf8) {
  // A negative count becomes 0 before the cast, which would otherwise turn it into a huge length.
  if (!utf8) return std::min(text.size(), static_cast<size_t>(std::max(count, 0)));
  return Utf8Prefix(text, count);
}

// The length of an unfinished UTF-8 character at the end of text.
size_t UnfinishedUtf8Tail(const std::string& text) {
  // Three bytes back are enough: the longest character has four, so an unfinished one has at most
  // three.
  for (size_t back = 1; back <= std::min<size_t>(3, text.size()); ++back) {
    if (IsUtf8Continuation(text[text.size() - back])) continue;
    const auto c = static_cast<unsigned char>(text[text.size() - back]);
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // For a tail of E2 82 the lead byte is found at back 2 and announces 3 bytes, so 2 are held
    // back; with E2 82 AC the character is complete and the result is 0.
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

// A code is a single byte equal to its ISO-8859-1 character: $E9 becomes C3 A9 in UTF-8 text.
// Quoted text is returned unchanged.
std::string TCsvCharOption::InText(bool utf8) const { return Code && utf8 ? ToUtf8(Text, "ISO-8859-1") : Text; }

// Each step expects its part at the front of what the previous one left, so the order is fixed.
// After false, result may be partly filled.
bool ParseInsertEx(const std::string& statementText, TInsertExStatement& result) {
  std::string text = statementText;
  if (!RemoveMatch(text, Pattern("^ *(?i)INSERTEX +INTO +"))) return false;
  // The table name is plain or in double quotes, so one of these two removals normally finds
  // nothing; their results are therefore not tested.
  RemoveMatch(text, Pattern("^ *(?i)[\\$0-9A-Z_]+ +"));
  RemoveMatch(text, "^\\\"([^\"]|\\\"\\\")*\\\"");
  text = Trim(text);
  result.ColumnsText.clear();
  const size_t close = text.find(')');
  if (!text.empty() && text[0] == '(' && close != std::string::npos) {
    // For "(A,B) FROM" close is 4: three characters, "A,B", are taken and five are erased.
    result.ColumnsText = text.substr(1, close - 1);
    text.erase(0, close + 1);
  }
  if (!RemoveMatch(text, Pattern("^ *(?i)FROM +CSV +"))) return false;
  TRegExpr fileName("^\\'([^']|\\'\\')*\\'");
  if (!fileName.Exec(text)) return false;
  result.FileName = DequoteString(fileName.Match(0), '\'');
  // Cut by the raw match, quotes included: 'it''s.csv' takes 11 characters though the name has 8.
  // With the name gone, the option searches cannot match words inside it.
  text = Trim(text.substr(static_cast<size_t>(fileName.MatchLen(0))));
  result.SkipLines = FindSkipOption(text);
  return FindCharOption(text, "DELIMITER", result.Delimiters) && FindCharOption(text, "QUOTECHAR", result.QuoteChar);
}

TCsvSplitter::TCsvSplitter(const std::string& quoteChar, const std::string& delimiters, bool utf8) : utf8_(utf8) {
  // The first character alone serves as the quote; further ones are ignored.
  quote_ = quoteChar.substr(0, CharacterLength(quoteChar, 0, utf8_));
  // A value is dequoted when its trimmed text begins with the quote, which
  // a blank or control character never does; it still flips the quoted state.
  dequotes_ = !quote_.empty() && static_cast<unsigned char>(quote_[0]) > ' ';
  // Each character is a delimiter of its own: ",;" splits at either. An empty text gives none, so
  // a default has to be filled in before construction.
  for (size_t pos = 0; pos < delimiters.size();) {
    const size_t length = CharacterLength(delimiters, pos, utf8_);
    delimiters_.push_back(delimiters.substr(pos, length));
    pos += length;
  }
}

void TCsvSplitter::Clear() {
  values_.clear();
  accumulated_.clear();
  rowEmpty_ = true;
  inQuote_ = false;
  blanksOnly_ = true;
  quotedValue_ = false;
  quoteLeftOpen_ = false;
}

void TCsvSplitter::Add(const std::string& text) {
  rowEmpty_ = rowEmpty_ && text.empty();
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = CharacterLength(text, pos, utf8_);
    const std::string_view character(text.data() + pos, length);
    pos += length;
    // Tested outside quotes only. In "a,""b""",c the first comma is kept, the doubled quotes flip
    // the state twice, and the last comma splits, giving a,"b" and c.
    if (!inQuote_ && IsDelimiter(character)) {
      EndValue();
      continue;
    }
    if (!quote_.empty() && character == quote_) {
      // Must precede the blanksOnly_ update below, since the quote itself ends the run of blanks.
      // A quote later in an unquoted value flips inQuote_ but does not make the value a quoted
      // one.
      quotedValue_ = quotedValue_ || (blanksOnly_ && dequotes_);
      inQuote_ = !inQuote_;
    }
    blanksOnly_ = blanksOnly_ && static_cast<unsigned char>(character[0]) <= ' ';
    accumulated_ += character;
  }
}

void TCsvSplitter::Finish(TStringList& values) {
  values.Clear();
  // Without this return EndValue would give an empty row one empty value.
  if (rowEmpty_) return;
  // Read before EndValue, which resets quotedValue_.
  quoteLeftOpen_ = InQuotedValue();
  EndValue();
  for (const std::string& value : values_) values.Add(value);
}

bool TCsvSplitter::IsDelimiter(std::string_view character) const {
  return std::find(delimiters_.begin(), delimiters_.end(), character) != delimiters_.end();
}

void TCsvSplitter::EndValue() {
  const std::string trimmed = Trim(accumulated_);
  size_t start = 0;
  // Trimmed first so that the extraction starts on the quote. An unquoted value keeps its blanks.
  values_.push_back(quotedValue_ ? AnsiExtractQuotedStr(trimmed, start, quote_) : accumulated_);
  accumulated_.clear();
  blanksOnly_ = true;
  quotedValue_ = false;
}

void SplitCsvLine(const std::string& line, const std::string& quoteChar, const std::string& delimiters,
                  TStringList& values, bool utf8) {
  TCsvSplitter splitter(quoteChar, delimiters, utf8);
  splitter.Add(line);
  splitter.Finish(values);
}

TImportColumns ColumnsFromText(const std::string& columnsText) {
  TStringList names;
  names.SetCommaText(columnsText);
  TImportColumns columns;
  for (const std::string& name : names) columns.push_back({name, std::nullopt});
  return columns;
}

TImportColumns NewTableColumns(const TImportColumns& listed, int valueCount) {
  TImportColumns columns = listed;
  if (columns.empty())
    for (int i = 1; i <= valueCount; ++i) columns.push_back({"f_" + IntToStr(i), std::nullopt});
  // Replaces any type already listed; the 255 has to agree with the VARCHAR(255) that
  // CreateTableSQL writes, as ImportValue cuts to it.
  for (TImportColumn& column : columns) column.Info = TFieldInfo{ftVarCharType, 255};
  return columns;
}

std::string CreateTableSQL(const std::string& table, const TImportColumns& columns) {
  std::string sql = "CREATE TABLE " + table + " (\r\n";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ",\r\n";
    sql += "    " + columns[i].Name + " VARCHAR(255)";
  }
  return sql + ")";
}

// Parameters bear their columns' names: A and B give "(A,B) VALUES (:A,:B)".
std::string InsertSQL(const std::string& table, const TImportColumns& columns) {
  return "INSERT INTO " + table + " (" + JoinColumns(columns, "") + ") VALUES (" + JoinColumns(columns, ":") + ")";
}

std::optional<std::string> ImportValue(const TStringList& values, int index, const std::optional<TFieldInfo>& info,
                                       bool utf8) {
  if (index >= values.Count()) return std::nullopt;
  std::string value = values[index];
  const bool text = info && (info->FieldType == ftCharType || info->FieldType == ftVarCharType);
  // Cut before the blank test: three blanks and an x in a VARCHAR(3) column become three blanks,
  // which are kept.
  if (text) value.resize(CharactersLength(value, info->FieldLength, utf8));
  if (!IsBlank(value)) return value;
  // Blanks are data in a text column, while an empty value is NULL whatever the type.
  if (text && !value.empty()) return value;
  return std::nullopt;
}

bool TCsvLineReader::Open(const std::string& fileName) {
  fileName_ = fileName;
  // Binary mode leaves CR and LF as they are, so ReadLine can record the exact line end.
  file_.open(fileName, std::ios::binary);
  return file_.is_open();
}

void TCsvLineReader::RaiseReadError(const std::ios_base::failure& failure) const {
  throw EReadError("Cannot read file \"" + fileName_ + "\". " + failure.code().message());
}

bool TCsvLineReader::LooksBinary() try {
  // The stream buffer is used directly because the stream's own read functions would catch a
  // failure and merely set a flag, and the handler below would not run.
  std::streambuf& buffer = *file_.rdbuf();
  std::string head(8000, '\0');
  // Shrunk to the bytes really read; the NUL padding of a short file would otherwise count as
  // binary content.
  head.resize(static_cast<size_t>(buffer.sgetn(head.data(), static_cast<std::streamsize>(head.size()))));
  buffer.pubseekpos(static_cast<std::streamoff>(Utf8BomSize(head)), std::ios::in);
  return head.find('\0') != std::string::npos;
} catch (const std::ios_base::failure& failure) {
  RaiseReadError(failure);
}

bool TCsvLineReader::RestIsUtf8() try {
  std::streambuf& buffer = *file_.rdbuf();
  const std::streampos start = buffer.pubseekoff(0, std::ios::cur, std::ios::in);
  std::string text;
  bool valid = true;
  for (char chunk[65536]; valid;) {
    const std::streamsize read = buffer.sgetn(chunk, sizeof chunk);
    if (read <= 0) break;
    text.append(chunk, static_cast<size_t>(read));
    // A character cut by the chunk's end is tested with the next chunk.
    const size_t complete = text.size() - UnfinishedUtf8Tail(text);
    valid = IsUtf8(text.substr(0, complete));
    text.erase(0, complete);
  }
  // Reached for invalid text as well, so the position is restored either way.
  buffer.pubseekpos(start, std::ios::in);
  // Bytes still held back at the end of the file are a character cut short, hence not valid.
  return valid && text.empty();
} catch (const std::ios_base::failure& failure) {
  RaiseReadError(failure);
}

bool TCsvLineReader::ReadLine(std::string& line) try {
  line.clear();
  lineEnd_.clear();
  std::streambuf& buffer = *file_.rdbuf();
  int c = buffer.sbumpc();
  // End of file counts only before the first byte: a last line without a line end is still
  // returned, and "a\n" gives one line, not two.
  if (c == std::char_traits<char>::eof()) return false;
  while (c != std::char_traits<char>::eof() && c != '\n' && c != '\r') {
    line += static_cast<char>(c);
    c = buffer.sbumpc();
  }
  if (c != std::char_traits<char>::eof()) lineEnd_ = static_cast<char>(c);
  // Peeks before consuming, so CR LF is one line end and a lone CR leaves the next character
  // unread.
  if (c == '\r' && buffer.sgetc() == '\n') lineEnd_ += static_cast<char>(buffer.sbumpc());
  return true;
} catch (const std::ios_base::failure& failure) {
  RaiseReadError(failure);
}

bool TCsvLineReader::ReadRow(TCsvSplitter& splitter, std::string& row, TStringList& values) {
  if (!ReadLine(row)) return false;
  splitter.Clear();
  splitter.Add(row);
  // A stray quote inside an unquoted value does not count here, so it cannot draw the following
  // lines into the row.
  for (std::string line; splitter.InQuotedValue();) {
    // Copied now because ReadLine clears lineEnd_. If the file ends instead, this line end is
    // dropped and Finish records the open quote.
    std::string text = lineEnd_;
    if (!ReadLine(line)) break;
    text += line;
    splitter.Add(text);
    row += text;
  }
  splitter.Finish(values);
  return true;
}

}  // namespace quaver
