// INSERTEX: the statement's parts, the splitting of one delimited line into
// values, the SQL texts of the import and the value each column receives.
// Everything here works on text alone; the engine's handler
// (csv_import.cpp) reads the file and talks to the database.
#pragma once

#include <fstream>
#include <optional>
#include <string>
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

// What follows the table name of an INSERTEX statement.
struct TInsertExStatement {
  std::string ColumnsText;
  std::string FileName;
  std::string Delimiters;  // empty: the comma
  std::string QuoteChar;   // empty: no quoting
  int SkipLines = 0;
};

// Reads a statement text without comments; false when it is not a correct
// INSERTEX statement.
bool ParseInsertEx(const std::string& text, TInsertExStatement& result);

// Splits one line at every delimiter outside quotes. A value that begins
// with the quote character (after blanks) loses the blanks around it and its
// quotes, a doubled quote inside standing for one; other values stay as they
// are. A line ending in a delimiter gives an empty last value; an empty line
// gives none.
void SplitCsvLine(const std::string& line, const std::string& quoteChar, const std::string& delimiters,
                  TStringList& values);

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

// Lines of an 8-bit text file, ending at CR LF, LF or CR.
class TCsvLineReader {
 public:
  // False when the file cannot be opened.
  bool Open(const std::string& fileName);
  // False at the end of the file.
  bool ReadLine(std::string& line);
  // True when the start of the file holds a NUL byte: it is no text file.
  // Leaves the file after a UTF-8 byte-order mark, no part of the first value.
  bool LooksBinary();
  int LinesRead() const { return linesRead_; }

 private:
  std::ifstream file_;
  int linesRead_ = 0;
};

}  // namespace quaver
