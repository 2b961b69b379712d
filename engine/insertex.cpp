#include "engine/insertex.h"

#include <algorithm>
#include <cstdlib>

#include "engine/script_reader.h"
#include "engine/script_text.h"
#include "platform/regex/regexpr.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

constexpr const char* Blanks = "[\\x01-\\x20]";

std::string Pattern(const std::string& text) { return StringReplace(text, " ", Blanks, {true, false}); }

// Removes the match of an anchored pattern; false when there is none.
bool RemoveMatch(std::string& text, const std::string& pattern) {
  TRegExpr re(pattern);
  if (!re.Exec(text)) return false;
  text.erase(0, static_cast<size_t>(re.MatchPos(0) - 1 + re.MatchLen(0)));
  return true;
}

bool AllOf(const std::string& text, size_t from, const char* allowed) {
  return from < text.size() && text.find_first_not_of(allowed, from) == std::string::npos;
}

// An option's value: 'text' (dequoted, any length), #decimal or $hex (one
// character of that code). False for a code above 255.
bool OptionValue(const std::string& value, std::string& result) {
  if (value[0] == '\'') {
    result = DequoteString(value, '\'');
    return true;
  }
  const bool hex = value[0] == '$';
  if (!AllOf(value, 1, hex ? "0123456789abcdefABCDEF" : "0123456789") || value.size() > 9) return false;
  const long code = std::strtol(value.c_str() + 1, nullptr, hex ? 16 : 10);
  if (code > 255) return false;
  result.assign(1, static_cast<char>(code));
  return true;
}

// DELIMITER and QUOTECHAR: found anywhere in the text; absent gives "".
bool FindCharOption(const std::string& text, const std::string& word, std::string& result) {
  const std::string head = Pattern(" *(?i)" + word + " +");
  TRegExpr re(head + "((\\$[0-9a-fA-F]+)|(\\#[0-9]+)|(\\'([^']|\\'\\')*\\'))");
  result.clear();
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
  if (!utf8) return std::min(text.size(), static_cast<size_t>(std::max(count, 0)));
  size_t end = 0;
  for (int seen = 0; end < text.size(); ++end) {
    const bool continuation = (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
    if (!continuation && seen++ == count) break;
  }
  return end;
}

}  // namespace

bool ParseInsertEx(const std::string& statementText, TInsertExStatement& result) {
  std::string text = statementText;
  if (!RemoveMatch(text, Pattern("^ *(?i)INSERTEX +INTO +"))) return false;
  RemoveMatch(text, Pattern("^ *(?i)[\\$0-9A-Z_]+ +"));
  RemoveMatch(text, "^\\\"([^\"]|\\\"\\\")*\\\"");
  text = Trim(text);
  result.ColumnsText.clear();
  const size_t close = text.find(')');
  if (!text.empty() && text[0] == '(' && close != std::string::npos) {
    result.ColumnsText = text.substr(1, close - 1);
    text.erase(0, close + 1);
  }
  if (!RemoveMatch(text, Pattern("^ *(?i)FROM +CSV +"))) return false;
  TRegExpr fileName("^\\'([^']|\\'\\')*\\'");
  if (!fileName.Exec(text)) return false;
  result.FileName = DequoteString(fileName.Match(0), '\'');
  text = Trim(text.substr(static_cast<size_t>(fileName.MatchLen(0))));
  result.SkipLines = FindSkipOption(text);
  return FindCharOption(text, "DELIMITER", result.Delimiters) && FindCharOption(text, "QUOTECHAR", result.QuoteChar);
}

void SplitCsvLine(const std::string& line, const std::string& quoteChar, const std::string& delimiters,
                  TStringList& values) {
  values.Clear();
  if (line.empty()) return;
  const bool quoting = !quoteChar.empty();
  const char quote = quoting ? quoteChar[0] : '\0';
  auto addValue = [&](const std::string& accumulated) {
    const std::string trimmed = Trim(accumulated);
    if (quoting && !trimmed.empty() && trimmed[0] == quote)
      values.Add(DequoteString(trimmed, quote));
    else
      values.Add(accumulated);
  };
  bool inQuote = false;
  std::string accumulated;
  for (char c : line) {
    if (!inQuote && delimiters.find(c) != std::string::npos) {
      addValue(accumulated);
      accumulated.clear();
      continue;
    }
    if (quoting && c == quote) inQuote = !inQuote;
    accumulated += c;
  }
  addValue(accumulated);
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

std::string InsertSQL(const std::string& table, const TImportColumns& columns) {
  return "INSERT INTO " + table + " (" + JoinColumns(columns, "") + ") VALUES (" + JoinColumns(columns, ":") + ")";
}

std::optional<std::string> ImportValue(const TStringList& values, int index, const std::optional<TFieldInfo>& info,
                                       bool utf8) {
  if (index >= values.Count()) return std::nullopt;
  std::string value = values[index];
  const bool text = info && (info->FieldType == ftCharType || info->FieldType == ftVarCharType);
  if (text) value.resize(CharactersLength(value, info->FieldLength, utf8));
  if (!IsBlank(value)) return value;
  if (text && !value.empty()) return value;
  return std::nullopt;
}

bool TCsvLineReader::Open(const std::string& fileName) {
  file_.open(fileName, std::ios::binary);
  return file_.is_open();
}

bool TCsvLineReader::LooksBinary() {
  char head[8000];
  file_.read(head, sizeof head);
  const std::string text(head, static_cast<size_t>(file_.gcount()));
  file_.clear();
  file_.seekg(static_cast<std::streamoff>(Utf8BomSize(text)));
  return text.find('\0') != std::string::npos;
}

bool TCsvLineReader::ReadLine(std::string& line) {
  line.clear();
  std::streambuf& buffer = *file_.rdbuf();
  int c = buffer.sbumpc();
  if (c == std::char_traits<char>::eof()) return false;
  while (c != std::char_traits<char>::eof() && c != '\n' && c != '\r') {
    line += static_cast<char>(c);
    c = buffer.sbumpc();
  }
  if (c == '\r' && buffer.sgetc() == '\n') buffer.sbumpc();
  ++linesRead_;
  return true;
}

}  // namespace quaver
