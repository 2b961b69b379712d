// The data step: the rows of the data tables as INSERT (or REINSERT)
// statements with COMMIT WORK lines, and blob values in side files that the
// script names with SET BLOBFILE and refers to by offset and length.
#include "engine/handle_stream64.h"
#include "engine/output_values.h"
#include "extract/data_values.h"
#include "extract/extract_text.h"
#include "extract/fib_extract.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

const char* const CommitLines = "\r\nCOMMIT WORK;\r\n\r\n";
constexpr int64_t BytesPerMaxFileSizeUnit = 1000000;
// Room a script part keeps beyond a statement and its commit line.
constexpr int64_t PartReserve = 15;
constexpr size_t MaxListValue = 10000;

// The kind of a column of a type code; false for types that carry no data
// here (blobs and arrays are decided apart).
bool DataKindOf(int32_t type, int32_t scale, TDataValueKind& kind) {
  switch (type) {
    case 7: kind = dvPlain; return true;
    case 8:
    case 16: kind = scale < 0 ? dvScaled : dvPlain; return true;
    case 10:
    case 11:
    case 27: kind = dvFloat; return true;
    case 14:
    case 37: kind = dvString; return true;
    case 12: kind = dvDate; return true;
    case 13: kind = dvTime; return true;
    case 35: kind = dvTimestamp; return true;
    // Firebird 3 stores BOOLEAN as 23.
    case 17:
    case 23: kind = dvBoolean; return true;
    default: return false;
  }
}

std::string ListValue(const TStringList& list, const std::string& table) {
  const std::string prefix = table + "=";
  for (const std::string& item : list)
    if (item.compare(0, prefix.size(), prefix) == 0) return Trim(item.substr(prefix.size(), MaxListValue));
  return "";
}

}  // namespace

std::string TpFIBExtract::GetWhereClause(const std::string& table) const { return ListValue(WhereClauses, table); }

std::string TpFIBExtract::GetDataTableFields(const std::string& table) const {
  return ListValue(DataTableFields, table);
}

void TpFIBExtract::ExtractData() {
  SortDataTablesByReferences();
  // An external table's rows live in its file, which the copy names too:
  // written as INSERTs they would be appended to that file.
  TStringList external;
  FillList(external, "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$EXTERNAL_FILE IS NOT NULL");
  const TStringList tables = DataTables;
  for (const std::string& table : tables)
    if (IndexOfExact(external, table) < 0) ExtractTableData(table);
}

// One pass: a parent listed after its child moves to the child's place.
void TpFIBExtract::SortDataTablesByReferences() {
  if (DataTables.Count() < 2) return;
  const TNamePairs pairs = ReadPairs(
      "select DISTINCT A.RDB$RELATION_NAME, C.RDB$RELATION_NAME\r\n"
      "from RDB$REF_CONSTRAINTS B, RDB$RELATION_CONSTRAINTS A, RDB$RELATION_CONSTRAINTS C\r\n"
      "where (A.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY') and (A.RDB$CONSTRAINT_NAME = B.RDB$CONSTRAINT_NAME)\r\n"
      "and (B.RDB$CONST_NAME_UQ = C.RDB$CONSTRAINT_NAME)");
  for (const auto& [child, parent] : pairs) {
    const int childAt = IndexOfExact(DataTables, child);
    const int parentAt = IndexOfExact(DataTables, parent);
    if (childAt >= 0 && parentAt > childAt) DataTables.Move(parentAt, childAt);
  }
}

bool TpFIBExtract::PrepareDataFields(const std::string& table) {
  dataFields_.clear();
  TStringList columns;
  const std::string wanted = GetDataTableFields(table);
  if (!wanted.empty()) columns.SetCommaText(wanted);
  query_.Close();
  // The name is a parameter: a quote in it cannot change the query.
  query_.SetSQL(
      "SELECT RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, F.RDB$FIELD_SCALE, F.RDB$COMPUTED_SOURCE, F.RDB$DIMENSIONS\r\n"
      "FROM RDB$RELATION_FIELDS RF, RDB$FIELDS F\r\n"
      "WHERE (RF.RDB$RELATION_NAME = :TABLE_NAME) AND\r\n"
      "(F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE)\r\n"
      "ORDER BY RF.RDB$FIELD_POSITION");
  query_.Prepare();
  query_.ParamByName("TABLE_NAME").SetString(table);
  for (query_.ExecQuery(); !query_.Eof(); query_.Next()) {
    const std::string name = Trim(FieldText(0));
    if (!wanted.empty() && columns.IndexOf(name) < 0) continue;
    const bool computed = !FieldIsNull(3);
    const int32_t type = FieldInt(1);
    const int32_t scale = FieldInt(2);
    TDataValueKind kind = dvPlain;
    // Arrays have no route to the script: the client layer reads no arrays.
    if (computed || FieldInt(4) > 0) continue;
    if (DataKindOf(type, scale, kind))
      dataFields_.push_back({name, kind, scale});
    else if (type == 261 && ExtractBlobs)
      dataFields_.push_back({name, dvBlob, scale});
  }
  query_.Close();
  return !dataFields_.empty();
}

void TpFIBExtract::ExtractTableData(const std::string& table) {
  if (!PrepareDataFields(table)) return;
  if (OnBeforeExtractData) OnBeforeExtractData(eoData, table);
  dataTable_ = table;
  std::string columns;
  for (const TDataField& field : dataFields_) columns += (columns.empty() ? "" : ", ") + Quote(field.Name);
  std::string select = "SELECT " + columns + " FROM " + Quote(table);
  const std::string where = GetWhereClause(table);
  if (!where.empty()) select += "\r\n" + where;
  const std::string fullHead = "INSERT INTO " + Quote(table) + " (" + columns + ") VALUES (";

  FormatSettingsGuard separators;
  FormatSettings.DecimalSeparator = '.';
  FormatSettings.DateSeparator = '/';
  const bool fileOfItsOwn = SeparateFiles || VCSFiles;
  try {
    const std::string dataFile = fileNames_.For("data:" + table, table, ".sql");
    if (SeparateFiles)
      OpenScriptFile(dataFile);
    else if (VCSFiles)
      OpenScriptFile(outputDirectory_ + dataFile);
    bool selected = false;
    try {
      dataQuery_.Close();
      dataQuery_.SetSQL(select);
      dataQuery_.ExecQuery();
      selected = true;
    } catch (const Exception& error) {
      dataQuery_.Close();
      DataFailure(table, error.Message());
    }
    if (selected && WriteTableRows(table, fullHead) && OnAfterExtractData) OnAfterExtractData(eoData, table);
  } catch (...) {
    if (fileOfItsOwn) blobStream_.reset();
    throw;
  }
  if (fileOfItsOwn) CloseBlobFile();
  // Per-object mode: the texts after the data go to the main-script file.
  if (VCSFiles && !SeparateFiles) CloseScript();
}

bool TpFIBExtract::WriteTableRows(const std::string& table, const std::string& fullHead) {
  const int64_t limit = int64_t{MaxFileSize} * BytesPerMaxFileSizeUnit;
  std::string head = fullHead;
  int32_t counted = 0;
  while (!dataQuery_.Eof()) {
    if (OnBeforeExtractRecord) OnBeforeExtractRecord(eoData, table);
    const std::string values = RowValues();
    std::string statement = head + values + ");\r\n";
    if (MaxFileSize > 0 && scriptStream_) {
      const int64_t room = limit - scriptSize_ - PartReserve;
      if (room < static_cast<int64_t>(statement.size() + 2 + 12)) {
        WriteScript(CommitLines);
        OpenScriptFile(NextScriptPartName());
        // Each part names the blob file its references read.
        if (blobStream_) WriteScript("SET BLOBFILE " + QuotedStr(blobName_) + ";\r\n\r\n");
        head = fullHead;
        statement = head + values + ");\r\n";
      }
    }
    WriteScript(statement);
    if (HasOption(eopUseReinsert)) head = "REINSERT (";
    if (OnAfterExtractRecord) OnAfterExtractRecord(eoData, table);
    if (CommitAfter >= 1 && ++counted == CommitAfter) {
      WriteScript(CommitLines);
      counted = 0;
    }
    try {
      dataQuery_.Next();
    } catch (const Exception& error) {
      WriteScript(CommitLines);
      dataQuery_.Close();
      DataFailure(table, error.Message());
      return false;
    }
  }
  dataQuery_.Close();
  if (counted > 0) WriteScript(CommitLines);
  return true;
}

// Called while the failure is handled: without OnError it goes on to the
// caller as it was raised.
void TpFIBExtract::DataFailure(const std::string& table, const std::string& message) {
  if (!OnError) throw;
  OnError(eoData, table, message);
}

// A statement reads all its blobs from one side file: when a blob rolls
// over, the row's earlier blobs are copied again into the new file.
std::string TpFIBExtract::RowValues() {
  std::vector<std::string> values;
  std::vector<size_t> rowBlobs;
  for (size_t i = 0; i < dataFields_.size(); ++i) {
    const TFIBXSQLVAR& value = dataQuery_.Fields(static_cast<int>(i));
    const std::string fileBefore = blobName_;
    values.push_back(value.IsNull() ? std::string("NULL") : DataValue(dataFields_[i], value));
    if (dataFields_[i].Kind != dvBlob || value.IsNull()) continue;
    if (blobName_ != fileBefore)
      for (size_t earlier : rowBlobs) values[earlier] = AppendBlob(dataQuery_.Fields(static_cast<int>(earlier)));
    rowBlobs.push_back(i);
  }
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) text += (i > 0 ? ", " : "") + values[i];
  return text;
}

std::string TpFIBExtract::DataValue(const TDataField& field, const TFIBXSQLVAR& value) {
  switch (field.Kind) {
    case dvPlain:
    case dvScaled: return ExactNumberText(value);
    case dvFloat: return FloatLiteral(value);
    case dvString: return TextLiteral(value, ScriptCharset, HasOption(eopTrimTrailings));
    case dvDate: return DateTimeValue(ftDate, value, dateFormat_, "date ");
    case dvTime: return DateTimeValue(ftTime, value, "", "time ");
    case dvTimestamp: return DateTimeValue(ftDateTime, value, dateTimeFormat_, "timestamp ");
    case dvBoolean: return value.AsBoolean() ? "TRUE" : "FALSE";
    case dvBlob: return WriteBlobReference(value);
  }
  return "NULL";
}

// The caller's format as given, or the literal with a four-digit year and
// ten-thousandths of a second.
std::string TpFIBExtract::DateTimeValue(TFieldType type, const TFIBXSQLVAR& value, const std::string& format,
                                        const char* typedWord) const {
  const TDateTime stamp = value.AsDateTime();
  // A timestamp picture that ends in the seconds keeps their fraction.
  const bool fraction = type == ftDateTime && EndsText("ss", format);
  const std::string text = format.empty() ? DateTimeLiteral(type, stamp)
                           : fraction     ? PictureStampText(format, stamp)
                                          : FormatDateTime(format, stamp);
  return (TypedDateLiterals ? typedWord : "") + ("'" + text + "'");
}

void TpFIBExtract::OpenBlobFile() {
  const bool fileOfItsOwn = SeparateFiles || VCSFiles;
  blobName_ = fileOfItsOwn ? fileNames_.For("blob:" + dataTable_, dataTable_, ".lob") : blobFileName_;
  blobPath_ = fileOfItsOwn ? outputDirectory_ + blobName_ : blobName_;
  WriteScript("\r\nSET BLOBFILE " + QuotedStr(blobName_) + ";\r\n\r\n");
  blobStream_ = std::make_unique<TFileStream64>(blobPath_, fmCreate);
}

void TpFIBExtract::CloseBlobFile() { CloseFile(blobStream_); }

std::string TpFIBExtract::WriteBlobReference(const TFIBXSQLVAR& value) {
  if (!blobStream_) OpenBlobFile();
  const int64_t start = blobStream_->Position();
  const std::string reference = AppendBlob(value);
  const int64_t limit = int64_t{MaxFileSize} * BytesPerMaxFileSizeUnit;
  if (MaxFileSize == 0 || blobStream_->Size() <= limit) return reference;
  // Roll over: the value goes whole into the next part at offset 0. A
  // failure leaves no file open, so nothing more is written anywhere.
  blobStream_->SetSize(start);
  CloseFile(blobStream_);
  const bool fileOfItsOwn = SeparateFiles || VCSFiles;
  blobName_ = NextPartName(blobName_, false);
  blobPath_ = fileOfItsOwn ? outputDirectory_ + blobName_ : blobName_;
  blobStream_ = std::make_unique<TFileStream64>(blobPath_, fmCreate);
  const std::string rolled = AppendBlob(value);
  WriteScript("\r\n\r\nSET BLOBFILE " + QuotedStr(blobName_) + ";\r\n\r\n");
  return rolled;
}

std::string TpFIBExtract::AppendBlob(const TFIBXSQLVAR& value) {
  const int64_t start = blobStream_->Position();
  AppendBlobSegments(value, *blobStream_);
  return BlobReferenceText(start, blobStream_->Position() - start);
}

}  // namespace quaver
