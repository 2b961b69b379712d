/*
 * Turns the words of an OUTPUT clause into options and writes query rows to a file, either as
 * aligned or delimited text or as SQL statements. Options must be set before Open, which appends
 * to an existing file or creates one. BeginStatement clears what is remembered about the previous
 * query, WriteRow is called for each row, and EndStatement finishes the query. Column layout and
 * statement head are built on the first row and reused. Blob values go to a side file, and the
 * statements refer to them by offset and length.
 */
#include "engine/output_rows.h"

#include "engine/output_values.h"

#include <ibase.h>

#include <algorithm>
#include <cmath>

#include "engine/blob_file.h"
#include "engine/float_literal.h"
#include "engine/handle_stream64.h"
#include "engine/script_text.h"
#include "engine/sql_literals.h"
#include "engine/sql_quoting.h"
#include "platform/fib/character_sets.h"
#include "platform/fib/fib_dataset.h"
#include "platform/os/paths.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {


// Index of the first item (after the file name) equal to word in any case.
int FindOutputOption(const std::vector<std::string>& items, const char* word) {
  // Starts at 1 so that a file named like an option word is not taken for one.
  for (size_t i = 1; i < items.size(); ++i)
    if (SameText(items[i], word)) return static_cast<int>(i);
  return -1;
}

// The item after the option word; nothing when the word or its value is missing.
std::optional<std::string> OptionValue(const std::vector<std::string>& items, const char* word) {
  const int index = FindOutputOption(items, word);
  if (index < 0 || index + 1 >= static_cast<int>(items.size())) return std::nullopt;
  return items[static_cast<size_t>(index) + 1];
}

// The value's first character; "#n" and "$n" give the character of code n.
std::optional<char> CharacterOption(const std::vector<std::string>& items, const char* word, bool byCode) {
  const auto value = OptionValue(items, word);
  if (!value || value->empty()) return std::nullopt;
  // "#59" gives a semicolon. A code that is no number gives character 0, which the callers treat
  // like a missing option.
  if (byCode && ((*value)[0] == '#' || (*value)[0] == '$'))
    return static_cast<char>(StrToIntDef(value->substr(1), 0));
  return (*value)[0];
}

bool FollowsAs(const std::vector<std::string>& items, int asIndex, const char* word) {
  // A missing word gives -1, which is never past asIndex, since ReadAsForm calls this only once AS
  // is found.
  return FindOutputOption(items, word) > asIndex;
}

// The mode named by the AS form; false when UPDATE lacks OR INSERT.
bool ReadAsForm(const std::vector<std::string>& items, TOutputOptions& options) {
  const int as = FindOutputOption(items, "AS");
  if (as < 0) return true;
  // UPDATE is tested before INSERT because UPDATE OR INSERT contains both words and would
  // otherwise be read as a plain insert.
  if (FollowsAs(items, as, "UPDATE")) {
    if (!FollowsAs(items, as, "OR") || !FollowsAs(items, as, "INSERT")) return false;
    options.Mode = omUpdateOrInsert;
  } else if (FollowsAs(items, as, "INSERT")) {
    options.Mode = omInsert;
  } else if (FollowsAs(items, as, "REINSERT")) {
    options.Mode = omReinsert;
  } else if (FollowsAs(items, as, "EXECUTE")) {
    options.Mode = omExecuteProcedure;
    // Without a procedure name Target stays empty, and BuildHead falls back to a relation name
    // from the query.
    options.Target = OptionValue(items, "PROCEDURE").value_or("");
  }
  return true;
}

bool IsTextType(TFieldType type) { return IsStringFieldType(type) && !IsBlobFieldType(type); }

bool IsRightAligned(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftLargeint:
      return true;
    default:
      return false;
  }
}

// Widths fit the longest value of the integer types: -32768 takes 6 characters, -2147483648 takes
// 11 and the lowest 64-bit number 20. Text gets 2 more for its quotes. A type not listed takes the
// width of the column before it.
int WidthOf(const TField& field, char quoteChar, int previous) {
  switch (field.DataType()) {
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 6;
    case ftInteger:
      return 11;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftLargeint:
      return 20;
    case ftTime:
      return 16;
    case ftDateTime:
      return 36;
    default:
      return IsTextType(field.DataType()) ? field.Size() + (quoteChar ? 2 : 0) : previous;
  }
}

std::string TextValue(const TField& field, const TOutputOptions& options) {
  // Nulls are handled before quoting, so with a quote character set, <null> stands bare while a
  // text of the same letters is quoted.
  if (field.IsNull()) return options.Nulls ? "<null>" : "";
  const TFieldType type = field.DataType();
  if (type == ftDate || type == ftTime || type == ftDateTime) return DateTimeText(type, field.AsDateTime(), options);
  if (IsTextType(type) && options.QuoteChar) return AnsiQuotedStr(field.AsString(), options.QuoteChar);
  return field.AsString();
}

}  // namespace

bool ParseOutputOptions(const std::vector<std::string>& items, TOutputOptions& options, std::string& error) {
  // Starts from the defaults, so nothing carries over from an earlier clause; an empty clause
  // leaves just these.
  options = TOutputOptions();
  if (items.empty()) return true;
  const std::string& name = items[0];
  options.FileName = !name.empty() && (name[0] == '"' || name[0] == '\'') ? DequoteString(name, name[0]) : name;
  options.Delimiter = CharacterOption(items, "DELIMITER", true).value_or(0);
  options.Nulls = FindOutputOption(items, "NULLS") >= 0;
  options.NoTrim = FindOutputOption(items, "NOTRIM") >= 0;
  options.TimeFormat = Trim(OptionValue(items, "TIMEFORMAT").value_or(""));
  options.DateFormat = Trim(OptionValue(items, "DATEFORMAT").value_or(""));
  options.DecimalSeparator = CharacterOption(items, "DECIMALSEPARATOR", false).value_or(0);
  options.OmitFieldNames = FindOutputOption(items, "FIELDNAMES") < 0;
  options.QuoteChar = CharacterOption(items, "QUOTECHAR", false).value_or(0);
  if (FindOutputOption(items, "ASINSERT") >= 0) options.Mode = omInsert;
  if (FindOutputOption(items, "ASUPDATEORINSERT") >= 0) options.Mode = omUpdateOrInsert;
  // Read after the one-word forms, so an AS form overrides them: ASINSERT together with AS
  // REINSERT ends as omReinsert. AS followed by none of the known words keeps the mode.
  if (!ReadAsForm(items, options)) {
    error = "UPDATE OR INSERT expected";
    return false;
  }
  if (options.Mode == omInsert || options.Mode == omReinsert || options.Mode == omUpdateOrInsert) {
    if (auto target = OptionValue(items, "INTO")) options.Target = *target;
  }
  if (options.Mode != omText && FindOutputOption(items, "COMMIT") >= 0) {
    // A count that is no number falls back to the default. WriteStatementRow takes 0 or less as no
    // commits between rows.
    if (auto after = OptionValue(items, "AFTER")) options.CommitAfter = StrToIntDef(*after, DefaultOutputCommitAfter);
  }
  return true;
}

TOutputWriter::TOutputWriter() = default;
TOutputWriter::~TOutputWriter() = default;
TOutputWriter::TOutputWriter(TOutputWriter&&) noexcept = default;
TOutputWriter& TOutputWriter::operator=(TOutputWriter&&) noexcept = default;

void TOutputWriter::Open() {
  Close();
  if (FileExists(Options.FileName)) {
    stream_ = std::make_unique<TFileStream64>(Options.FileName, fmOpenReadWrite | fmShareDenyWrite);
    // An existing file is continued; without the seek, new rows would overwrite its beginning.
    stream_->Seek(0, soEnd);
    Created = false;
  } else {
    stream_ = std::make_unique<TFileStream64>(Options.FileName, fmCreate);
    // OpenBlobSide reads this flag to decide whether an existing side file may be replaced.
    Created = true;
  }
}

void TOutputWriter::Close() { CloseFiles({&blobSide_, &stream_}); }

void TOutputWriter::Reset() {
  Close();
  Options = TOutputOptions();
  Created = false;
  BeginStatement();
}

std::string TOutputWriter::BlobSideFileName() const {
  const std::string name = ExtractFileName(Options.FileName);
  // Cuts at the first dot, not the last: out/rows.v2.sql gives out/rows.lob. A name without a dot
  // is kept whole.
  return ExtractFilePath(Options.FileName) + name.substr(0, name.find('.')) + ".lob";
}

// Needed before the rows of another query. EndStatement drops only the columns, so without this
// call the next query would reuse the old table name, head and row count.
void TOutputWriter::BeginStatement() {
  columns_.clear();
  columnsBuilt_ = false;
  rowTable_.clear();
  rowHead_.clear();
  rowCount_ = 0;
}

void TOutputWriter::WriteRow(TpFIBDataSet& dataSet, const TIdentifierRules& rules) {
  if (!IsOpen()) return;
  if (Options.Mode == omText)
    WriteTextRow(dataSet);
  else
    WriteStatementRow(dataSet, rules);
}

void TOutputWriter::EndStatement() {
  // Commits the rows left after the last periodic commit: with 5 rows and CommitAfter 2, commit
  // lines follow rows 2 and 4 and come again here.
  if (IsOpen() && Options.Mode != omText) Append(OutputCommitLines);
  columns_.clear();
  columnsBuilt_ = false;
}

void TOutputWriter::BuildColumns(TpFIBDataSet& dataSet) {
  std::vector<std::string> names;
  int previous = 0;
  for (const auto& field : dataSet.Fields()) {
    // Blobs are left out of text output, so a column's place can differ from its field's;
    // FieldIndex keeps the link.
    if (field->IsBlob()) continue;
    const std::string name = field->DisplayName();
    // The name can widen the column: an integer field with a 15-character name gets 15 rather than
    // 11. The result is also what the next column inherits if its type has no width.
    previous = std::max(WidthOf(*field, Options.QuoteChar, previous), static_cast<int>(name.size()));
    columns_.push_back({field->Index(), previous, IsRightAligned(field->DataType())});
    names.push_back(name);
  }
  columnsBuilt_ = true;
  if (!Options.OmitFieldNames) Append(HeaderLine(names, columns_, Options.Delimiter) + "\r\n");
}

void TOutputWriter::WriteTextRow(TpFIBDataSet& dataSet) {
  // The header line is written with the first row, so a query without rows leaves none.
  if (!columnsBuilt_) BuildColumns(dataSet);
  FormatSettingsGuard settings;
  if (Options.DecimalSeparator) FormatSettings.DecimalSeparator = Options.DecimalSeparator;
  std::vector<std::string> values;
  for (const TOutputColumn& column : columns_) values.push_back(TextValue(dataSet.Fields()[column.FieldIndex], Options));
  Append(OutputLine(values, columns_, Options.Delimiter) + "\r\n");
}

void TOutputWriter::BuildHead(TpFIBDataSet& dataSet, const TIdentifierRules& rules) {
  if (rowTable_.empty()) {
    // Target is used as written. Otherwise the first field that comes from a relation names the
    // table, formatted for the dialect, so in a join the first such field decides.
    rowTable_ = Options.Target;
    for (int i = 0; rowTable_.empty() && i < dataSet.FieldCount(); ++i) {
      const std::string relation = Trim(dataSet.QSelect().Fields(i).RelationName());
      if (!relation.empty()) rowTable_ = FormatIdentifier(relation, rules.ServerDialect, rules.KeyWords);
    }
  }
  if (!rowHead_.empty()) {
    // The first row carries the full INSERT INTO with table and columns; later rows shorten to
    // REINSERT (3, 4); which repeats that insert with new values.
    if (Options.Mode == omReinsert) rowHead_ = "REINSERT (";
    return;
  }
  if (Options.Mode == omExecuteProcedure) {
    rowHead_ = "EXECUTE PROCEDURE " + rowTable_ + "(";
    return;
  }
  std::string names;
  // Names every field, blobs included, in the order in which WriteStatementRow collects the
  // values, so the two lists match.
  for (const auto& field : dataSet.Fields())
    names += (names.empty() ? "" : ", ") + FormatIdentifier(field->DisplayName(), rules.ServerDialect, rules.KeyWords);
  rowHead_ = "INSERT INTO " + rowTable_ + " (" + names + ") VALUES (";
  if (Options.Mode == omUpdateOrInsert) rowHead_ = "UPDATE OR " + rowHead_;
}

void TOutputWriter::WriteStatementRow(TpFIBDataSet& dataSet, const TIdentifierRules& rules) {
  // The values are gathered completely before the row is appended. The first blob makes
  // StatementValue write a SET BLOBFILE line to the same file, and that line has to land ahead of
  // this row, not inside it.
  BuildHead(dataSet, rules);
  std::string values;
  {
    FormatSettingsGuard settings;
    // ftCurrency and ftBCD values are written through AsString; with a comma as separator, 1,5
    // would read as two values.
    FormatSettings.DecimalSeparator = '.';
    FormatSettings.DateSeparator = '/';
    for (int i = 0; i < dataSet.FieldCount(); ++i) values += (i > 0 ? ", " : "") + StatementValue(dataSet, i);
  }
  Append(rowHead_ + values + ");\r\n");
  ++rowCount_;
  // rowCount_ runs from BeginStatement, so the interval starts afresh with each query.
  if (Options.CommitAfter > 0 && rowCount_ % Options.CommitAfter == 0) Append(OutputCommitLines);
}

// Values are written so that the server reads them back exactly: numbers
// with every digit, dates as literals with four-digit years and fractions of
// a second, text a quoted literal cannot carry in hexadecimal and blobs
// through the side file. The connection's set is the file's.
std::string TOutputWriter::StatementValue(TpFIBDataSet& dataSet, int index) {
  const TField& field = dataSet.Fields()[index];
  if (field.IsNull()) return "NULL";
  switch (field.DataType()) {
    case ftBoolean:
      return field.AsBoolean() ? "TRUE" : "FALSE";
    case ftFloat:
      // ftFloat does not tell FLOAT from DOUBLE PRECISION, so the column's SQL type is passed on
      // for the literal to match.
      return FloatToSQLLiteral(field.AsFloat(), dataSet.QSelect().Fields(index).SQLType() == SQL_FLOAT);
    case ftCurrency:
    case ftBCD:
      return field.AsString();
    case ftDate:
    case ftTime:
    case ftDateTime:
      return QuotedStr(DateTimeLiteral(field.DataType(), field.AsDateTime()));
    default:
      break;
  }
  if (IsIntegerFieldType(field.DataType())) return IntToStr(field.AsLargeInt());
  if (field.IsBlob()) return ":" + WriteBlobReference(field.Value().AsString());
  if (IsTextType(field.DataType())) {
    TFIBQuery& select = dataSet.QSelect();
    // The literal depends on both the column's character set and the connection's; without a
    // database the latter is passed as empty.
    const std::string scriptSet = select.Database() ? ConnectionCharacterSet(*select.Database()) : "";
    return StoredTextLiteral(field.AsString(), CharacterSetName(select.Fields(index).CharacterSetId()), scriptSet);
  }
  // Arrays and other values no literal can carry.
  return "NULL";
}

void TOutputWriter::OpenBlobSide() {
  const std::string name = BlobSideFileName();
  // A new output file starts a new side file. When the output is continued, the side file is too,
  // because statements already written point at offsets in it.
  if (Created || !FileExists(name)) {
    blobSide_ = std::make_unique<TFileStream64>(name, fmCreate);
  } else {
    blobSide_ = std::make_unique<TFileStream64>(name, fmOpenReadWrite | fmShareDenyWrite);
    blobSide_->Seek(0, soEnd);
  }
  // Gives the name without its folder, and comes before the first statement that refers to the
  // side file.
  Append("SET BLOBFILE " + QuotedStr(ExtractFileName(name)) + ";\r\n\r\n");
}

std::string TOutputWriter::WriteBlobReference(const std::string& bytes) {
  if (!blobSide_) OpenBlobSide();
  // Taken before the write, so it marks where the value begins: 10 bytes written at position 300
  // give offset 300 and length 10. An empty blob gives length 0.
  const int64_t offset = blobSide_->Position();
  WriteAll(*blobSide_, bytes);
  return FormatBlobReference(offset, blobSide_->Position() - offset);
}

// Does not test for an open file itself; WriteRow and EndStatement check IsOpen before anything
// reaches this.
void TOutputWriter::Append(const std::string& text) { WriteAll(*stream_, text); }

}  // namespace quaver
