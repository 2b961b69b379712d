// INSERTEX: the statement's parts, the splitting of one delimited line into
// values, the SQL texts of the import and the value each column receives.
// Everything here works on text alone; the engine's handler
// (csv_import.cpp) reads the file and talks to the database.
#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quaver {

class TStringList;

// A target column's type as RDB$FIELDS stores it: 14 CHAR, 37 VARCHAR, 261
// blob; every other code is treated alike. FieldLength is in characters.
struct TFieldInfo {
  int FieldType = 0;
  int FieldLength = 0;
};

inline constexpr int ftCharType = 14;
inline constexpr int ftVarCharType = 37;
inline constexpr int ftBlobType = 261;

struct TImportColumn {
  std::string Name;
  std::optional<TFieldInfo> Info;  // none: a column of unknown type
};
using TImportColumns = std::vector<TImportColumn>;

// A DELIMITER or QUOTECHAR value: text written in quotes, or one character
// written as its code (#n, $hh), which names the character of that code in
// the file's own text: U+0000 to U+00FF in UTF-8 text, the byte in other
// text.
struct TCsvCharOption {
  std::string Text;  // the quoted text, or the code as one byte
  bool Code = false;
  // The value in the file's text, UTF-8 or single bytes.
  std::string InText(bool utf8) const;
};

// What follows the table name of an INSERTEX statement.
struct TInsertExStatement {
  std::string ColumnsText;
  std::string FileName;
  TCsvCharOption Delimiters;  // empty: the comma
  TCsvCharOption QuoteChar;   // empty: no quoting
  int SkipLines = 0;
};

// Reads a statement text without comments; false when it is not a correct
// INSERTEX statement.
bool ParseInsertEx(const std::string& text, TInsertExStatement& result);

// Splits rows of delimited text into values at every delimiter outside
// quotes. In UTF-8 text the delimiters and the quote character are whole
// characters, in other text single bytes. A value that begins with the quote
// character (after blanks) loses the blanks around it and its quotes, a
// doubled quote inside standing for one; other values stay as they are. A
// row ending in a delimiter gives an empty last value; an empty row gives
// none. A row may be added line by line: a quoted value runs on across them.
class TCsvSplitter {
 public:
  TCsvSplitter(const std::string& quoteChar, const std::string& delimiters, bool utf8);
  // Starts a new row.
  void Clear();
  void Add(const std::string& text);
  // Whether the row so far ends inside a quoted value.
  bool InQuotedValue() const { return inQuote_ && quotedValue_; }
  // The row's values, the last one formed from what is left.
  void Finish(TStringList& values);
  // After Finish: whether the row ended inside a quoted value.
  bool QuoteLeftOpen() const { return quoteLeftOpen_; }

 private:
  bool IsDelimiter(std::string_view character) const;
  void EndValue();

  bool utf8_;
  std::string quote_;  // empty: no quoting
  bool dequotes_ = false;
  std::vector<std::string> delimiters_;
  std::vector<std::string> values_;
  std::string accumulated_;
  bool rowEmpty_ = true;
  bool inQuote_ = false;
  bool blanksOnly_ = true;    // the value so far holds only blanks
  bool quotedValue_ = false;  // the value began with the quote character
  bool quoteLeftOpen_ = false;
};

// Splits one line as TCsvSplitter does.
void SplitCsvLine(const std::string& line, const std::string& quoteChar, const std::string& delimiters,
                  TStringList& values, bool utf8 = false);

// The column list written in the statement: comma text, names in double
// quotes lose them.
TImportColumns ColumnsFromText(const std::string& columnsText);
// The columns of a new table, each VARCHAR(255): the listed ones, or f_1 to
// f_valueCount when none are listed.
TImportColumns NewTableColumns(const TImportColumns& listed, int valueCount);

std::string CreateTableSQL(const std::string& table, const TImportColumns& columns);
std::string InsertSQL(const std::string& table, const TImportColumns& columns);

// The value of column index for a line: none for NULL (a missing value, or
// one of blanks only outside a text column); text values cut to the
// column's length in characters, UTF-8 characters when utf8 is set.
std::optional<std::string> ImportValue(const TStringList& values, int index, const std::optional<TFieldInfo>& info,
                                       bool utf8 = false);

// Lines of an 8-bit text file, ending at CR LF, LF or CR. A failing read
// raises EReadError.
class TCsvLineReader {
 public:
  // False when the file cannot be opened.
  bool Open(const std::string& fileName);
  // False at the end of the file.
  bool ReadLine(std::string& line);
  // The line end of the last line read; empty when the file ended it.
  const std::string& LineEnd() const { return lineEnd_; }
  // A row of delimited text: a line, unless it ends inside a quoted value,
  // which runs on across line ends, kept in the value, to its closing quote
  // (the splitter's QuoteLeftOpen tells when the file ended first). Row is
  // the row's text. False at the end of the file.
  bool ReadRow(TCsvSplitter& splitter, std::string& row, TStringList& values);
  // True when the start of the file holds a NUL byte: it is no text file.
  // Leaves the file after a UTF-8 byte-order mark, no part of the first value.
  bool LooksBinary();
  // Whether the rest of the file is valid UTF-8; reading goes on where it was.
  bool RestIsUtf8();

 private:
  [[noreturn]] void RaiseReadError(const std::ios_base::failure& failure) const;

  std::string fileName_;
  std::ifstream file_;
  std::string lineEnd_;
};

}  // namespace quaver
