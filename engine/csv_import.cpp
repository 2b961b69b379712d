// INSERTEX: a delimited text file imported into a table, which is created
// when it does not exist. The INSERT is prepared once and executed per line;
// every 500 rows are committed.
#include <cerrno>
#include <cstring>
#include <memory>

#include "engine/insertex.h"
#include "engine/script_engine.h"
#include "engine/script_text.h"
#include "engine/sql_quoting.h"
#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/os/paths.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

constexpr int CommitEvery = 500;

// Runs a catalogue query on the engine's query with go-to-first-record on,
// and leaves the query closed and that switch off, also after a failure.
class TCatalogueQuery {
 public:
  TCatalogueQuery(TpFIBScript& engine, const std::string& sql) : query_(engine.Query()) {
    query_.SetSQL(sql);
    query_.GoToFirstRecordOnExecute = true;
    engine.EnsureTransaction();
    query_.ExecQuery();
  }
  ~TCatalogueQuery() {
    query_.GoToFirstRecordOnExecute = false;
    if (query_.Open()) query_.Close();
  }
  TCatalogueQuery(const TCatalogueQuery&) = delete;
  TCatalogueQuery& operator=(const TCatalogueQuery&) = delete;
  TFIBQuery* operator->() { return &query_; }

 private:
  TFIBQuery& query_;
};

// Turns a table name into the string literal compared with the catalogue. A name in double quotes
// loses them, so "My Table" becomes 'My Table'. Any other name is taken as it stands, so the
// caller must already have put it in capitals, as Run does.
std::string CatalogueName(const std::string& table) {
  return QuotedStr(!table.empty() && table[0] == '"' ? DequoteString(table, '"') : table);
}

// Whether a line holds values beyond the table's columns that are not blank:
// those would be lost without a word.
bool HasSurplusValues(const TStringList& values, size_t columnCount) {
  // Values are matched to columns by position, so the surplus starts at index columnCount. With 3
  // columns, "a,b,c, " has no surplus because its fourth value is blank, while "a,b,c,d" has one.
  for (int i = static_cast<int>(columnCount); i < values.Count(); ++i)
    if (!Trim(values[i]).empty()) return true;
  return false;
}

// Whether the connection's character set counts a character as one to four
// bytes of UTF-8.
bool SpeaksUtf8(const TpFIBDatabase* database) {
  if (!database) return false;
  // The parameter may be stored in double quotes and in either case, so both are evened out before
  // the comparison: "utf8" with its quotes still counts as UTF8.
  const std::string written = Trim(database->DBParams.Values("lc_ctype"));
  const std::string charset = UpperCase(StringReplace(written, "\"", "", {true, false}));
  return charset == "UTF8" || charset == "UNICODE_FSS";
}

// One run of INSERTEX over an open file.
class TCsvImport {
 public:
  TCsvImport(TpFIBScript& engine, TScriptStatement& stmt, std::string text)
      : engine_(engine), stmt_(stmt), text_(std::move(text)) {}

  void Run(const std::string& path, const std::string& table, const std::string& columnsText, int skipLines,
           const TCsvCharOption& delimiters, const TCsvCharOption& quoteChar);

 private:
  bool OpenFile(const std::string& path, int skipLines, const TCsvCharOption& quoteChar);
  bool ReadFirstRow(const std::string& path, int skipLines, const TCsvCharOption& quoteChar);
  bool PrepareColumns(const std::string& name, const std::string& columnsText);
  void ExistingTableColumns(const std::string& name);
  void ImportRows(const std::string& name);
  void ImportLine();
  bool SetParams(std::string& failure);
  // A row counts as one source line; shown is the row's text, by default all of it.
  void ReportLine(const std::string& message) { ReportLine(message, row_); }
  void ReportLine(const std::string& message, const std::string& shown);
  void EndSteps(bool succeeded);
  bool ReadRow() { return reader_.ReadRow(*splitter_, row_, values_); }
  bool Report(const std::string& message) { return engine_.ReportError(&stmt_, message, text_); }

  TpFIBScript& engine_;
  TScriptStatement& stmt_;
  // The statement's text, kept for error reports and for the after-execute event.
  const std::string text_;
  TCsvCharOption delimiters_;
  TCsvLineReader reader_;
  // Built in ReadFirstRow, once it is known whether the file is read as UTF-8. ReadRow
  // dereferences it, so no row can be read before that.
  std::unique_ptr<TCsvSplitter> splitter_;
  std::string row_;
  TStringList values_;
  TImportColumns columns_;
  // The column count before Run cuts columns_ down to the values of the first row. Surplus values
  // are measured against this count.
  size_t tableColumnCount_ = 0;
  // When the statement names its columns, surplus values are not checked: the file may then hold
  // more values than are imported.
  bool columnsListed_ = false;
  bool utf8_ = false;
  // Rows inserted so far. lineNumber_ also counts the lines that failed.
  int rows_ = 0;
  int lineNumber_ = 0;
  bool aborted_ = false;
};

void TCsvImport::Run(const std::string& path, const std::string& table, const std::string& columnsText,
                     int skipLines, const TCsvCharOption& delimiters, const TCsvCharOption& quoteChar) {
  delimiters_ = delimiters.Text.empty() ? TCsvCharOption{",", false} : delimiters;
  // Set before OpenFile, because ReadFirstRow chooses the splitter's text mode by it.
  utf8_ = SpeaksUtf8(engine_.Database());
  // The file is opened and its first row read before the table is looked at, so an unreadable or
  // empty file never leaves a new table behind.
  if (!OpenFile(path, skipLines, quoteChar)) return;
  const std::string name = !table.empty() && table[0] == '"' ? table : AnsiUpperCase(table);
  if (!PrepareColumns(name, columnsText)) return;
  while (columns_.size() > static_cast<size_t>(values_.Count())) columns_.pop_back();
  // Set before ImportRows, which hands stmt_ to the progress and after-execute events.
  stmt_.SecondName = name;
  ImportRows(name);
}

bool TCsvImport::OpenFile(const std::string& path, int skipLines, const TCsvCharOption& quoteChar) {
  if (!reader_.Open(path)) {
    Report("Cannot open file \"" + path + "\": " + std::strerror(errno));
    return false;
  }
  try {
    return ReadFirstRow(path, skipLines, quoteChar);
  } catch (const std::exception& e) {
    Report(ErrorMessage(e));
    return false;
  }
}

// Delimiters and the quote character are characters of UTF-8 text when the
// connection speaks it or the file is written in it; bytes otherwise. A
// character given by its code is the character of that code in that text.
bool TCsvImport::ReadFirstRow(const std::string& path, int skipLines, const TCsvCharOption& quoteChar) {
  if (reader_.LooksBinary()) {
    Report("File \"" + path + "\" is not a text file.");
    return false;
  }
  // The file's content is examined only when the connection does not speak UTF-8 and a delimiter
  // or the quote character is not ASCII. With ";" and a plain double quote the answer would make
  // no difference to finding them.
  const bool utf8Text = utf8_ || (!IsAscii(delimiters_.Text + quoteChar.Text) && reader_.RestIsUtf8());
  splitter_ = std::make_unique<TCsvSplitter>(quoteChar.InText(utf8Text), delimiters_.InText(utf8Text), utf8Text);
  // Skipped lines go through the splitter too, so a quoted value that spans several physical lines
  // counts as one. The loop also ends at the end of the file, and the ReadRow after it then
  // reports that there is no data.
  for (int i = 0; i < skipLines && ReadRow();) ++i;
  // The row read here stays in row_ and values_: PrepareColumns counts its values and ImportRows
  // imports it first.
  if (!ReadRow() || row_.empty()) {
    Report("There is no data to insert.");
    return false;
  }
  return true;
}

// Settles the columns to insert into, creating the table if needed. It needs values_ from the
// first row: a new table's columns are made from the listed ones and the number of values in that
// row.
bool TCsvImport::PrepareColumns(const std::string& name, const std::string& columnsText) {
  columns_ = ColumnsFromText(columnsText);
  columnsListed_ = !columns_.empty();
  try {
    if (!engine_.TableExists(name)) {
      columns_ = NewTableColumns(columns_, values_.Count());
      // The new table must be committed before ImportRows prepares an INSERT into it.
      // ExecuteAndCommit answers a failure with false instead of raising, so it is reported here.
      if (!engine_.ExecuteAndCommit(CreateTableSQL(name, columns_))) {
        Report("Can't create table: " + name);
        return false;
      }
    } else {
      ExistingTableColumns(name);
    }
  } catch (const std::exception& e) {
    Report(ErrorMessage(e));
    return false;
  }
  tableColumnCount_ = columns_.size();
  // A surplus in the first row stops the import before any INSERT. In a later row the same surplus
  // only costs that row, see ImportLine.
  if (!columnsListed_ && HasSurplusValues(values_, tableColumnCount_)) {
    Report("The first line of the file has " + IntToStr(values_.Count()) + " values, but table " + name + " has " +
           IntToStr(static_cast<int64_t>(tableColumnCount_)) + " columns; nothing was imported.");
    return false;
  }
  return true;
}

// A listed column takes the description and the exact name of the table's
// column it names (case ignored), so that a name written in lower case
// still finds its column once quoted.
void TCsvImport::ExistingTableColumns(const std::string& name) {
  TImportColumns tableColumns;
  engine_.GetTableColumns(name, tableColumns);
  if (!columnsListed_) {
    columns_ = std::move(tableColumns);
  } else {
    for (TImportColumn& column : columns_) {
      for (const TImportColumn& tableColumn : tableColumns) {
        // A listed name that matches no column of the table stays as written, and the server then
        // meets it when the INSERT is prepared.
        if (!SameText(column.Name, tableColumn.Name)) continue;
        column = tableColumn;
        break;
      }
    }
  }
  const std::optional<int> dialect = ServerDialect(engine_.Database());
  // Done after the matching above, which compares bare names: a name already put in quotes would
  // no longer equal the catalogue's.
  for (TImportColumn& column : columns_) column.Name = FormatIdentifier(column.Name, dialect, &engine_.ReservedWords);
}

void TCsvImport::ImportRows(const std::string& name) {
  TFIBQuery& query = engine_.Query();
  const bool savedParamCheck = query.ParamCheck;
  std::string failure;
  try {
    // Switched on before SetSQL so that the parameters of the INSERT are recognised. The query is
    // shared with the rest of the engine, so the old setting is put back at the end.
    query.ParamCheck = true;
    query.SetSQL(InsertSQL(name, columns_));
    engine_.EnsureTransaction();
    query.Prepare();
    for (;;) {
      // The first row was already read by ReadFirstRow, so each pass imports before it reads on.
      // An empty row ends the import just as the end of the file does.
      ImportLine();
      if (aborted_ || !ReadRow() || row_.empty()) break;
    }
  } catch (const std::exception& e) {
    failure = ErrorMessage(e);
  }
  // Runs after a failure as well, so rows inserted since the last batch are still committed if the
  // transaction is active. The failure itself is reported last.
  EndSteps(failure.empty());
  query.ParamCheck = savedParamCheck;
  if (!failure.empty()) Report(failure);
}

void TCsvImport::ImportLine() {
  // Numbering starts at the first row after the skipped ones: with two lines skipped, the third
  // row of the file is reported as #1.
  ++lineNumber_;
  std::string failure;
  // Tested first because an unclosed quote draws the rest of the file into row_. Only its first
  // physical line is shown in the report.
  if (splitter_->QuoteLeftOpen()) {
    ReportLine("The quote opened in this line is not closed before the end of the file.",
               row_.substr(0, row_.find_first_of("\r\n")));
  } else if (row_.find('\0') != std::string::npos) {
    ReportLine("The line holds a NUL character and is no text.");
  } else if (!columnsListed_ && HasSurplusValues(values_, tableColumnCount_)) {
    ReportLine("The line has " + IntToStr(values_.Count()) + " values, but the table has " +
               IntToStr(static_cast<int64_t>(tableColumnCount_)) + " columns.");
  } else if (!SetParams(failure)) {
    ReportLine(failure);
  } else {
    try {
      engine_.Query().ExecQuery();
    } catch (const std::exception& e) {
      ReportLine(ErrorMessage(e));
      // A refused row is not counted in rows_, so it neither signals progress nor sets off a batch
      // commit.
      return;
    }
    ++rows_;
    if (engine_.OnProgressUpdate) engine_.OnProgressUpdate(engine_, stmt_, rows_);
    if (rows_ % CommitEvery == 0) {
      // A failure of this commit is not caught here but in ImportRows, so it ends the import
      // instead of costing one line. The next INSERT needs a transaction again, hence the call
      // after it.
      engine_.Query().Transaction()->Commit();
      engine_.EnsureTransaction();
    }
  }
}

// Fills the parameters of the prepared INSERT by position from values_. On a value that cannot be
// converted it returns false with the message in failure, and ImportLine then skips the execution.
bool TCsvImport::SetParams(std::string& failure) {
  TFIBQuery& query = engine_.Query();
  try {
    for (int i = 0; i < static_cast<int>(columns_.size()) && i < query.ParamCount(); ++i) {
      // The same parameters serve row after row, so one without a value has to be cleared or it
      // would keep the value of the row before.
      const std::optional<std::string> value = ImportValue(values_, i, columns_[static_cast<size_t>(i)].Info, utf8_);
      if (value)
        query.Params(i).SetString(*value);
      else
        query.Params(i).Clear();
    }
  } catch (const std::exception& e) {
    failure = ErrorMessage(e);
    return false;
  }
  return true;
}

// A line that cannot be imported is reported and the import goes on, unless
// the report ended the run: its connection may be gone.
void TCsvImport::ReportLine(const std::string& message, const std::string& shown) {
  aborted_ = Report(message + "\r\nSource line (#" + IntToStr(lineNumber_) + ") is: " + shown);
}

void TCsvImport::EndSteps(bool succeeded) {
  engine_.FireAfterExecute(stmt_, text_, succeeded);
  TFIBQuery& query = engine_.Query();
  try {
    if (query.Open()) query.Close();
    // Commits the last, incomplete batch: of 1203 inserted rows, 1000 were committed on the way
    // and 203 are committed here.
    if (query.Transaction()->Active()) query.Transaction()->Commit();
  } catch (const std::exception& e) {
    Report(ErrorMessage(e));
  }
}

// A name without a directory is taken in the script's directory (in the
// current one when there is none).
std::string ImportFilePath(const std::string& fileName, const std::string& scriptDirectory) {
  // With script directory /srv/sql, "data.csv" becomes /srv/sql/data.csv, while "sub/data.csv" has
  // a directory and is left as written.
  if (!ExtractFilePath(fileName).empty() || scriptDirectory.empty()) return fileName;
  return IncludeTrailingPathDelimiter(scriptDirectory) + fileName;
}

}  // namespace

void TpFIBScript::ExecuteInsertEx(TScriptStatement& stmt) {
  const std::string text = StripComments(GetStatementText(true), true);
  TInsertExStatement parsed;
  if (!ParseInsertEx(text, parsed)) {
    ReportError(&stmt, "Incorrect INSERTEX statement.", text);
    return;
  }
  ImportCsvFile(stmt, stmt.ObjectName, parsed.ColumnsText, parsed.FileName, parsed.SkipLines, parsed.Delimiters,
                parsed.QuoteChar);
}

void TpFIBScript::ImportCsvFile(TScriptStatement& stmt, const std::string& table, const std::string& columnsText,
                                const std::string& fileName, int skipLines, const TCsvCharOption& delimiters,
                                const TCsvCharOption& quoteChar) {
  const std::string text = GetStatementText(true);
  const std::string path = ImportFilePath(fileName, ScriptDirectory);
  if (!FileExists(path)) {
    ReportError(&stmt, "File \"" + path + "\" doesn't exist.", text);
    return;
  }
  TCsvImport(*this, stmt, text).Run(path, table, columnsText, skipLines, delimiters, quoteChar);
}

bool TpFIBScript::TableExists(const std::string& table) {
  // Views are listed in RDB$RELATIONS too. The test on RDB$VIEW_SOURCE leaves them out, so the
  // name of a view does not count as an existing table.
  TCatalogueQuery query(*this, "select COUNT(*) from RDB$RELATIONS\r\nwhere (RDB$RELATION_NAME = " +
                                   CatalogueName(table) + ") and\r\n(RDB$VIEW_SOURCE is NULL)");
  return !query->Eof() && query->Fields(0).AsInteger() > 0;
}

// Returns the columns in their order in the table, which is the order an unlisted import assigns
// the values of a line. Names come back bare; ExistingTableColumns formats them for SQL.
void TpFIBScript::GetTableColumns(const std::string& table, TImportColumns& columns) {
  columns.clear();
  TCatalogueQuery query(
      *this,
      "select RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, F.RDB$FIELD_LENGTH, CS.RDB$BYTES_PER_CHARACTER\r\n"
      "from RDB$RELATION_FIELDS RF, RDB$FIELDS F\r\n"
      "left join RDB$CHARACTER_SETS CS on (F.RDB$CHARACTER_SET_ID = CS.RDB$CHARACTER_SET_ID)\r\n"
      "where (RF.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME)\r\n"
      "and (RF.RDB$RELATION_NAME = " +
          CatalogueName(table) + ")\r\norder by RF.RDB$FIELD_POSITION");
  for (; !query->Eof(); query->Next()) {
    TFieldInfo info{query->Fields(1).AsInteger(), query->Fields(2).AsInteger()};
    const int bytesPerCharacter = query->Fields(3).IsNull() ? 0 : query->Fields(3).AsInteger();
    // The catalogue gives the length in bytes, but text is measured in characters: a VARCHAR(20)
    // in UTF8 is stored as 80 with 4 bytes per character, giving 20. Columns without a character
    // set get NULL from the left join, hence 0, and keep their length.
    if (bytesPerCharacter != 0) info.FieldLength /= bytesPerCharacter;
    // System table names can come padded with blanks, which would spoil the comparison with listed
    // names.
    columns.push_back({Trim(query->Fields(0).AsString()), info});
  }
}

// Runs one statement and commits it at once. A failure is rolled back and answered with false,
// without a report, so the caller has to say what went wrong.
bool TpFIBScript::ExecuteAndCommit(const std::string& sql) {
  try {
    query_->SetSQL(sql);
    EnsureTransaction();
    query_->ExecuteImmediate();
    query_->Transaction()->Commit();
    return true;
  } catch (const std::exception&) {
    RollbackAfterFailure();
    return false;
  }
}

}  // namespace quaver
