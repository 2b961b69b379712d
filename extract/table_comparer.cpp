/*
 * Compares the rows of one table in two Firebird databases, master and target, and writes an SQL
 * script that brings the target's rows into line with the master's. CompareTableData runs the
 * steps in a fixed order: find both tables, read the key and column names from the master, plan an
 * ORDER BY for each side, open the script, then merge the two sorted cursors. The merge works only
 * if the server sorts rows exactly as CompareKeyCells ranks them, so much of the code deals with
 * character sets and padding. Both sides list keys and columns in the same positions, so field i
 * of one query answers to field i of the other. A failed run takes back what it wrote to its
 * files.
 */
#include "extract/table_comparer.h"

#include <ibase.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "engine/handle_stream64.h"
#include "engine/output_values.h"
#include "engine/sql_quoting.h"
#include "extract/data_values.h"
#include "platform/fib/database.h"
#include "platform/fib/isc_date_time.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

const std::string CRLF = "\r\n";
const std::string CommitLine = "\r\nCOMMIT WORK;\r\n\r\n";
constexpr int StatementsPerCommit = 500;
// Keeps the select list valid when a table has only key columns. CompareRecords stops before this
// field, so its value is never compared.
constexpr const char* DummyColumn = "1 AS VLM$DUMMY_FIELD";
constexpr int MaxBytesPerCharacter = 4;  // UTF8's
constexpr int MaxVarcharBytes = 32765;
// With 10000 ticks a second this is 864,000,000. It is 64 bits wide because multiplying it by a
// day number soon leaves 32 bits.
constexpr int64_t TicksPerDay = int64_t{86400} * ISC_TIME_SECONDS_PRECISION;

// A failure the run reports through OnError.
class ERunRefused : public Exception {
 public:
  using Exception::Exception;
};

bool IsExactType(int type) { return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64; }

// The bytes without trailing pad characters, shorter first: the order the
// select gives its text keys (see TextKeyOrder).
int CompareText(std::string_view a, std::string_view b, char pad) {
  // For an empty or all-pad text find_last_not_of gives npos, and npos + 1 wraps to 0, so the
  // whole text is removed. "AB  " has its last other character at 1, so 4 - 2 = 2 bytes go.
  for (std::string_view* text : {&a, &b}) text->remove_suffix(text->size() - (text->find_last_not_of(pad) + 1));
  // string_view compares char as unsigned bytes, so 0xE9 sorts after "z", just as OCTETS does on
  // the server. A text that is a prefix of the other comes first.
  const int result = a.compare(b);
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Brings both numbers to the larger scale before comparing, since the two sides may declare
// different ones: 1.5 as (15, 1) against 1.50 as (150, 2) multiplies 15 by 10 and finds them
// equal. The 128-bit values leave room for an int64 times 10 to the 18th.
int CompareExact(int64_t a, int aScale, int64_t b, int bScale) {
  __int128 x = a, y = b;
  for (int s = aScale; s > bScale; --s) y *= 10;
  for (int s = bScale; s > aScale; --s) x *= 10;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// The cell of a key value, its text converted into the set keys meet in.
TKeyCell CellOf(const TFIBXSQLVAR& value, const TTextConversion& keyText = {}) {
  TKeyCell cell;
  cell.Null = value.IsNull();
  if (cell.Null) return cell;
  const int type = value.SQLType();
  // Text and Exact choose how CompareCells treats the cell: text by bytes, exact values by scaled
  // integers, and the rest, such as dates and floating point numbers, as a Variant.
  cell.Text = type == SQL_TEXT || type == SQL_VARYING;
  cell.Exact = IsExactType(type) || type == SQL_BOOLEAN || type == SQL_TIMESTAMP;
  if (cell.Text) {
    cell.Bytes = value.AsString();
    // OCTETS pads with zero bytes, so in such a key trailing blanks are data and must stay
    // significant.
    if (value.CharacterSetId() == kOctetsCharacterSet) cell.Pad = '\0';
    if (keyText.Converts() && IsConnectionText(value))
      cell.Bytes = keyText.Convert(cell.Bytes, "the key of column " + value.Name());
  } else if (type == SQL_BOOLEAN) {
    cell.Scaled = value.AsBoolean() ? 1 : 0;
  } else if (type == SQL_TIMESTAMP) {
    // Before 1899-12-30 a TDateTime's time runs backwards; the server's
    // days and ticks do not.
    const ISC_TIMESTAMP stamp = DateTimeToIscTimestamp(value.AsDateTime());
    // One integer for day and time keeps the comparison exact: day 100 at one o'clock is 100 *
    // 864,000,000 + 36,000,000 = 86,436,000,000.
    cell.Scaled = int64_t{stamp.timestamp_date} * TicksPerDay + stamp.timestamp_time;
  } else if (cell.Exact) {
    cell.Scaled = value.AsScaledInt();
    // The server gives the scale as a negative power of ten: 12.34 in a NUMERIC(9,2) is 1234 with
    // scale -2. The cell keeps the number of decimals, here 2, as CompareExact expects.
    cell.Scale = -value.Scale();
  } else
    cell.Value = value.Value();
  return cell;
}

int CompareCells(const TKeyCell& a, const TKeyCell& b) {
  // NULL ranks below every value and equal to another NULL, which is where Firebird puts it in an
  // ascending ORDER BY. Changing this would break the match between the cursors' order and the
  // merge.
  if (a.Null || b.Null) return a.Null == b.Null ? 0 : (a.Null ? -1 : 1);
  if (a.Text && b.Text) return CompareText(a.Bytes, b.Bytes, a.Pad);
  if (a.Exact && b.Exact) return CompareExact(a.Scaled, a.Scale, b.Scaled, b.Scale);
  const Variant left = a.Text ? Variant(a.Bytes) : a.Exact ? Variant(static_cast<long long>(a.Scaled)) : a.Value;
  const Variant right = b.Text ? Variant(b.Bytes) : b.Exact ? Variant(static_cast<long long>(b.Scaled)) : b.Value;
  return VarCompare(left, right);
}

// The first column that differs decides, as in an ORDER BY list: (1, "B") comes before (2, "A").
// Both keys have one cell per entry in Keys, so the shorter-length check does not cut anything off
// in a merge.
int CompareKeyCells(const TKey& a, const TKey& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (const int result = CompareCells(a[i], b[i]); result != 0) return result;
  return 0;
}

std::string TextOf(const TFIBXSQLVAR& value) {
  return value.SQLType() == SQL_BLOB ? BlobAsString(value) : value.AsString();
}

// The terms that order a text key by its bytes without trailing blanks,
// shorter first, in the given set (empty: the column's own). The server's
// own order of text depends on the plan and the set: an index drops
// trailing blanks and, for most sets, trailing zero bytes, and keeps equal
// keys in the order the rows were stored; a sort of UTF8 pads with blanks.
std::string TextKeyOrder(const std::string& column, const std::string& characterSet, int characters, int bytes) {
  std::string text = column;
  if (!characterSet.empty()) {
    text = "CAST(" + column + " AS VARCHAR(" + IntToStr(characters) + ") CHARACTER SET " + characterSet + ")";
    // The trimmed text may now need up to four bytes a character, so the OCTETS cast is widened to
    // match: 100 characters give 400 bytes, while 10000 would give 40000 and are held at 32765.
    bytes = std::min(characters * MaxBytesPerCharacter, MaxVarcharBytes);
  }
  const std::string trimmed = "TRIM(TRAILING FROM " + text + ")";
  // The length is a second sort term because OCTETS pads with zeros when comparing: "A" and "A"
  // followed by a zero byte tie on the first term, and the length then puts the shorter first, as
  // CompareText does.
  return "CAST(" + trimmed + " AS VARCHAR(" + IntToStr(bytes) + ") CHARACTER SET OCTETS), OCTET_LENGTH(" +
         trimmed + ")";
}

// A connection parameter may be stored under its short name or with the isc_dpb_ prefix; the short
// form wins when both have a value.
std::string ParamValue(const TpFIBDatabase& database, const std::string& name) {
  std::string value = database.DBParams.Values(name);
  if (value.empty()) value = database.DBParams.Values("isc_dpb_" + name);
  return value;
}

}  // namespace

TVLMTableComparer::TVLMTableComparer() : TVLMTableComparer(false) {}

// With externalDatabases set, nothing is created here, and the caller must supply both databases
// before CompareTableData, which dereferences them at once. Otherwise the comparer owns two
// databases of its own.
TVLMTableComparer::TVLMTableComparer(bool externalDatabases) : ExternalDatabases(externalDatabases) {
  KeyWords.SetSorted(true);
  for (TSide* side : {&master_, &target_}) side->Query.SetTransaction(&side->Transaction);
  if (!externalDatabases) {
    ownMaster_ = std::make_unique<TpFIBDatabase>();
    ownTarget_ = std::make_unique<TpFIBDatabase>();
    SetMasterDB(ownMaster_.get());
    SetTargetDB(ownTarget_.get());
  }
}

// The body runs before the members are destroyed, so databases the comparer owns still exist while
// the transactions end. Databases supplied by the caller must also outlive this object.
TVLMTableComparer::~TVLMTableComparer() { EndTransactions(); }

// The side, its transaction and its query must all point at the same database, so a database is
// changed through here and not by setting one of them alone.
void TVLMTableComparer::Bind(TSide& side, TpFIBDatabase* database) {
  side.Database = database;
  side.Transaction.SetDefaultDatabase(database);
  side.Query.SetDatabase(database);
}

void TVLMTableComparer::SetMasterDB(TpFIBDatabase* database) {
  masterDB_ = database;
  Bind(master_, database);
}

void TVLMTableComparer::SetTargetDB(TpFIBDatabase* database) {
  targetDB_ = database;
  Bind(target_, database);
}

// The blob file sits beside the script under the same base name: "out/diff.sql" gives
// "out/diff.lob".
void TVLMTableComparer::SetFileName(const std::string& name) {
  fileName_ = name;
  const std::string base = ChangeFileExt(name, "");
  blobFileName_ = base.empty() ? std::string() : base + ".lob";
}

// Lets one object do several runs. The key column details, key sets and sort terms are not cleared
// here because ReadKeyColumns and PlanKeyOrder rebuild them from scratch.
void TVLMTableComparer::ResetRun() {
  pairCount_ = insertCount_ = updateCount_ = deleteCount_ = 0;
  blobWritten_ = headerWritten_ = false;
  insertHead_.clear();
  // Forgetting the old names matters: a run that fails before opening its script would otherwise
  // make TakeBackRunFiles delete or shorten the files of the run before it.
  scriptFile_ = blobFile_ = TRunFile();
  for (TSide* side : {&master_, &target_}) {
    side->Keys.clear();
    side->Columns.clear();
  }
}

// Must come before ReadColumns and ReadKeyColumns: the first converts names through crossing_, the
// second takes the arriving set of each text key from Set.
void TVLMTableComparer::PrepareCrossing() {
  master_.Set = ConnectionCharacterSet(*masterDB_);
  target_.Set = ConnectionCharacterSet(*targetDB_);
  crossing_ = TTextConversion(master_.Set, target_.Set);
}

// The set the value's bytes are in as received. Empty means the value is not text that the
// connection converts, and Conversion then leaves it alone.
std::string TVLMTableComparer::ArrivingSet(const TFIBXSQLVAR& value, const TSide& side) const {
  if (!IsConnectionText(value)) return "";
  return side.Set == "NONE" ? CharacterSetName(value.CharacterSetId()) : side.Set;
}

// The set master text must be in to be compared with, or written to, this target column. A
// connection set of WIN1252 decides for all columns; over NONE, a WIN1251 column asks for WIN1251
// and a binary one for nothing.
std::string TVLMTableComparer::TargetSetOf(const TFIBXSQLVAR& column) const {
  if (target_.Set != "NONE") return target_.Set;
  return IsConnectionText(column) ? CharacterSetName(column.CharacterSetId()) : "";
}

// Called for each text value, so a conversion is built once per pair of sets and then reused. An
// unknown set on either side, or equal sets, give the shared conversion that does nothing.
const TTextConversion& TVLMTableComparer::Conversion(const std::string& from, const std::string& to) const {
  static const TTextConversion none;
  if (from.empty() || to.empty() || from == to) return none;
  return conversions_.try_emplace({from, to}, from, to).first->second;
}

// A value of a column that is not a key: the same value has the same bytes,
// once a's text is in b's set; text b's set cannot hold is not the same.
bool TVLMTableComparer::SameValue(const TFIBXSQLVAR& a, const TFIBXSQLVAR& b) const {
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull();
  if (const TTextConversion& aToB = Conversion(ArrivingSet(a, master_), TargetSetOf(b)); aToB.Converts()) {
    std::string text;
    return aToB.TryConvert(TextOf(a), text) && text == TextOf(b);
  }
  if (a.SQLType() == SQL_BLOB || b.SQLType() == SQL_BLOB) return BlobAsString(a) == BlobAsString(b);
  const TKeyCell x = CellOf(a), y = CellOf(b);
  // Unlike keys, other columns compare with their trailing blanks: "A" and "A " are different
  // values here and lead to an update.
  if (x.Text && y.Text) return x.Bytes == y.Bytes;
  return CompareCells(x, y) == 0;
}

// ERunRefused is the one type CompareTableData hands to OnError; other exceptions go on to the
// caller even when a handler is set.
void TVLMTableComparer::Fail(const std::string& message) { throw ERunRefused(message); }

// Runs from the destructor and on failure paths, so nothing may escape. Each side has its own try,
// so trouble with one connection does not leave the other's transaction open. Committing is enough
// because the queries only read.
void TVLMTableComparer::EndTransactions() noexcept {
  for (TSide* side : {&master_, &target_}) {
    try {
      if (side->Query.Open()) side->Query.Close();
      if (side->Transaction.Active()) side->Transaction.Commit();
    } catch (...) {
    }
  }
}

// On success the files are closed and complete. On failure they are taken back first, and only
// then does OnError hear of it, or the exception leave if there is no handler.
void TVLMTableComparer::CompareTableData() {
  ResetRun();
  try {
    PrepareCrossing();
    const std::string master = FindTable(master_, MasterTable);
    if (master.empty()) Fail("There is no " + MasterTable + " table in Master database!");
    // The name as found replaces the one asked for, so a caller who set "emp" may read back "EMP".
    // Later steps look the table up by this exact name.
    MasterTable = master;
    const std::string target = FindTable(target_, TargetTable);
    if (target.empty()) Fail("There is no " + TargetTable + " table in Target database!");
    TargetTable = target;
    // Fills the key lists that ReadKeyColumns sizes its details by; PlanKeyOrder in turn needs the
    // details of both sides.
    if (!ReadColumns()) Fail("There is no primary key in master table!");
    ReadKeyColumns(master_, MasterTable);
    ReadKeyColumns(target_, TargetTable);
    PlanKeyOrder();
    // Opened only after the tables and keys have been accepted, so a run refused for those reasons
    // does not touch a file.
    OpenScript();
    if (BeforeNextPass) BeforeNextPass(1);
    try {
      for (TSide* side : {&target_, &master_}) {
        side->Transaction.StartTransaction();
        side->Query.SetSQL(SelectText(side == &master_ ? MasterTable : TargetTable, *side));
        side->Query.ExecQuery();
      }
    } catch (const Exception& error) {
      // Turns a server error in either select into a refusal, so that it reaches OnError like the
      // earlier checks.
      Fail(error.Message());
    }
    Merge();
    EndTransactions();
    // Commits the statements since the last periodic commit. Without differences nothing is
    // written, not even the header, which comes with the first statement.
    if (DiffCount() > 0) Write(CommitLine);
    // Closing stays inside the try, so that an error raised while closing also takes the files
    // back.
    CloseFiles({&script_, &blobs_});
  } catch (const ERunRefused& refusal) {
    EndFailedRun();
    if (!OnError) throw;
    OnError(refusal.Message());
    return;
  } catch (...) {
    EndFailedRun();
    throw;
  }
  TempFileName.clear();
}

// A script of part of the differences would apply part of them: a failed
// run leaves the files as they were.
void TVLMTableComparer::EndFailedRun() noexcept {
  // The streams must be closed before TakeBackRunFiles resizes or removes the files under them.
  script_.reset();
  blobs_.reset();
  TakeBackRunFiles();
  EndTransactions();
  TempFileName.clear();
}

// Tries the name as given before its upper-case form, so a table created with a quoted "Emp" is
// preferred to EMP. Returns an empty string if neither exists.
std::string TVLMTableComparer::FindTable(TSide& side, const std::string& name) {
  side.Query.Close();
  if (!side.Transaction.Active()) side.Transaction.StartTransaction();
  side.Query.SetSQL("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NAME");
  side.Query.Prepare();
  std::string found;
  for (const std::string& candidate : {name, UpperCase(name)}) {
    side.Query.ParamByName("NAME").SetString(candidate);
    side.Query.ExecQuery();
    const bool exists = !side.Query.Eof();
    side.Query.Close();
    if (exists) {
      found = candidate;
      break;
    }
  }
  // Ends the transaction because ReadColumns and ReadKeyColumns start theirs without asking
  // whether one is active.
  side.Transaction.Commit();
  return found;
}

// Reads the names from the master alone: keys in the order of the primary key's index, other
// columns in table order. Returns false if the master has no primary key, without which rows
// cannot be paired.
bool TVLMTableComparer::ReadColumns() {
  TFIBQuery& query = master_.Query;
  master_.Transaction.StartTransaction();
  query.SetSQL(
      "SELECT S.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS C\r\n"
      "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME\r\n"
      "WHERE (C.RDB$RELATION_NAME = :NAME) AND (C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY')\r\n"
      "ORDER BY S.RDB$FIELD_POSITION");
  query.Prepare();
  query.ParamByName("NAME").SetString(MasterTable);
  // System tables hold names padded with blanks, which would break the later searches by name.
  for (query.ExecQuery(); !query.Eof(); query.Next()) master_.Keys.push_back(Trim(query.Fields(0).AsString()));
  query.Close();
  // Computed columns are left out because they cannot be assigned, and array columns because they
  // have no literal here.
  query.SetSQL(
      "SELECT RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE FROM RDB$RELATION_FIELDS RF\r\n"
      "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE\r\n"
      "WHERE (RF.RDB$RELATION_NAME = :NAME) AND (F.RDB$COMPUTED_BLR IS NULL)\r\n"
      "AND (COALESCE(F.RDB$DIMENSIONS, 0) = 0)\r\n"
      "ORDER BY RF.RDB$FIELD_POSITION");
  query.Prepare();
  query.ParamByName("NAME").SetString(MasterTable);
  for (query.ExecQuery(); !query.Eof(); query.Next()) {
    const std::string name = Trim(query.Fields(0).AsString());
    // A blob column skipped here is missing from the whole run: it is not compared, and the INSERT
    // for a new row does not name it either.
    if (HasAction(caDontCompareBlobs) && query.Fields(1).AsInteger() == 261) continue;
    if (std::find(master_.Keys.begin(), master_.Keys.end(), name) == master_.Keys.end())
      master_.Columns.push_back(name);
  }
  query.Close();
  master_.Transaction.Commit();
  // The target knows the columns by the names in its own set.
  auto targetName = [this](const std::string& name) {
    std::string converted;
    if (!crossing_.TryConvert(name, converted))
      Fail(CannotHoldMessage(crossing_.TargetSet(), "the name of column " + name));
    return converted;
  };
  // Converted in the same order as the master's lists, which keeps the positions on both sides
  // paired. A name the target's set cannot hold ends the run.
  std::transform(master_.Keys.begin(), master_.Keys.end(), std::back_inserter(target_.Keys), targetName);
  std::transform(master_.Columns.begin(), master_.Columns.end(), std::back_inserter(target_.Columns), targetName);
  return !master_.Keys.empty();
}

// Text keys must compare by their bytes, which only the binary collations
// do: the default collation of a character set, and UTF8's UCS_BASIC.
void TVLMTableComparer::ReadKeyColumns(TSide& side, const std::string& table) {
  // One entry per key, in key order. The query returns only columns of the two listed field types;
  // other keys keep the default entry, whose empty Declared tells PlanKeyOrder to sort by the
  // plain column.
  side.KeyColumns.assign(side.Keys.size(), TKeyColumn());
  TFIBQuery& query = side.Query;
  side.Transaction.StartTransaction();
  query.SetSQL(
      "SELECT RF.RDB$FIELD_NAME, CO.RDB$COLLATION_NAME, CO.RDB$COLLATION_ID, CS.RDB$CHARACTER_SET_NAME,\r\n"
      "F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH\r\n"
      "FROM RDB$RELATION_FIELDS RF\r\n"
      "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE\r\n"
      "LEFT JOIN RDB$CHARACTER_SETS CS ON CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID\r\n"
      "LEFT JOIN RDB$COLLATIONS CO ON (CO.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID)\r\n"
      "  AND (CO.RDB$COLLATION_ID = COALESCE(RF.RDB$COLLATION_ID, F.RDB$COLLATION_ID, 0))\r\n"
      "WHERE (RF.RDB$RELATION_NAME = :NAME) AND (F.RDB$FIELD_TYPE IN (14, 37))");
  query.Prepare();
  query.ParamByName("NAME").SetString(table);
  // The refusal is kept until the query is closed and the transaction committed, then raised.
  std::string refused;
  for (query.ExecQuery(); !query.Eof(); query.Next()) {
    const std::string column = Trim(query.Fields(0).AsString());
    const auto key = std::find(side.Keys.begin(), side.Keys.end(), column);
    if (key == side.Keys.end()) continue;
    const std::string collation = Trim(query.Fields(1).AsString());
    if (query.Fields(2).AsInteger() != 0 && collation != "UCS_BASIC") {
      refused = "Key column " + column + " of table " + table + " has the collation " + collation +
                ", which does not order by bytes: the rows cannot be matched by their keys";
      break;
    }
    TKeyColumn& info = side.KeyColumns[static_cast<size_t>(key - side.Keys.begin())];
    // Text of no set is NONE's.
    info.Declared = query.Fields(3).IsNull() ? "NONE" : Trim(query.Fields(3).AsString());
    info.Characters = query.Fields(4).AsInteger();
    info.Bytes = query.Fields(5).AsInteger();
    // Over a NONE connection text comes in its column's set.
    if (info.Declared != "NONE" && info.Declared != "OCTETS")
      info.Arriving = side.Set == "NONE" ? info.Declared : side.Set;
  }
  query.Close();
  side.Transaction.Commit();
  if (!refused.empty()) Fail(refused);
}

// Text of two sets meets in UTF8, whose bytes order as its characters do,
// whatever sets the connections have. Where one side's is bytes, the keys
// meet in the set the target holds the master's text in, as the script
// writes it.
std::string TVLMTableComparer::MeetingSet(const TKeyColumn& master, const TKeyColumn& target) const {
  // Returns the set in which both keys are compared, or an empty string when neither side is
  // connection text. WIN1251 against WIN1252 meets in UTF8; WIN1252 on both sides stays WIN1252.
  if (!master.Arriving.empty() && !target.Arriving.empty())
    return master.Arriving == target.Arriving ? target.Arriving : "UTF8";
  if (!target.Arriving.empty() || master.Arriving.empty()) return target.Arriving;
  return target_.Set != "NONE" ? target_.Set : master.Arriving;
}

// The merge needs both sides in the order in which it compares keys: text
// by its bytes in the meeting set without trailing blanks. OCTETS orders
// by its bytes padded with zeros through an index and in a sort alike.
void TVLMTableComparer::PlanKeyOrder() {
  keySets_.clear();
  for (size_t i = 0; i < master_.Keys.size(); ++i)
    keySets_.push_back(MeetingSet(master_.KeyColumns[i], target_.KeyColumns[i]));
  for (TSide* side : {&master_, &target_}) {
    side->KeyOrder.clear();
    for (size_t i = 0; i < side->Keys.size(); ++i) {
      const TKeyColumn& column = side->KeyColumns[i];
      std::string order = Quoted(side->Keys[i], masterDB_);
      if (!column.Declared.empty() && column.Declared != "OCTETS") {
        // The server must sort by the bytes KeyOf will compare, so a column declared in another
        // set is cast. In WIN1252 the euro sign (80) comes before é (E9), but in UTF8 it is E2 82
        // AC and comes after C3 A9; without the cast the merge would meet keys out of order.
        const bool cast = !column.Arriving.empty() && keySets_[i] != column.Declared;
        order = TextKeyOrder(order, cast ? keySets_[i] : "", column.Characters, column.Bytes);
      }
      side->KeyOrder.push_back(order);
    }
  }
}

std::string TVLMTableComparer::Quoted(const std::string& name, TpFIBDatabase* database) const {
  return FormatIdentifier(name, database->DBSQLDialect(), &KeyWords);
}

// Keys come first, then the other columns: two keys and three columns occupy fields 0 to 1 and 2
// to 4. KeyOf, CompareRecords and the statement writers all rely on these positions.
std::string TVLMTableComparer::SelectText(const std::string& table, const TSide& side) const {
  std::string keys, columns, order;
  for (const std::string& key : side.Keys) keys += (keys.empty() ? "" : ", ") + Quoted(key, masterDB_);
  for (const std::string& column : side.Columns) columns += ", " + Quoted(column, masterDB_);
  for (const std::string& term : side.KeyOrder) order += (order.empty() ? "" : ", ") + term;
  if (columns.empty()) columns = std::string(", ") + DummyColumn;
  return "SELECT " + keys + columns + " FROM " + Quoted(table, side.Database) + " ORDER BY " + order;
}

// The script's CONNECT holds the target's password: it is its owner's only.
void TVLMTableComparer::OpenScript() { script_ = OpenRunFile(fileName_, scriptFile_, 0600); }

std::unique_ptr<TFileStream64> TVLMTableComparer::OpenRunFile(const std::string& name, TRunFile& file,
                                                             mode_t rights) {
  // Named once open: a file the run could not open is not the run's to take back.
  const bool existed = AppendMode && FileExists(name);
  auto stream = std::make_unique<TFileStream64>(name, existed ? fmOpenReadWrite : fmCreate, rights);
  file.Name = name;
  file.Existed = existed;
  // Records the length to return to after a failure, and leaves the stream at the end. A blob file
  // of 1000 bytes thus gives its next blob the start 1000.
  if (existed) file.StartSize = stream->Seek(0, soEnd);
  return stream;
}

// A file the run made goes, one it appended to gets its old length back.
void TVLMTableComparer::TakeBackRunFiles() noexcept {
  for (const TRunFile* file : {&scriptFile_, &blobFile_}) {
    // An empty name means the run never opened this file, so there is nothing to undo.
    if (file->Name.empty()) continue;
    std::error_code ignored;
    if (file->Existed)
      std::filesystem::resize_file(file->Name, static_cast<uintmax_t>(file->StartSize), ignored);
    else
      std::filesystem::remove(file->Name, ignored);
  }
}

// Reads the key from the side's current row, so the query must not be at its end. Text cells are
// converted into the key's meeting set, which makes cells from both sides comparable.
TKey TVLMTableComparer::KeyOf(TSide& side) const {
  TKey key;
  for (size_t i = 0; i < side.Keys.size(); ++i) {
    const TFIBXSQLVAR& value = side.Query.Fields(static_cast<int>(i));
    key.push_back(CellOf(value, Conversion(side.KeyColumns[i].Arriving, keySets_[i])));
  }
  return key;
}

// Moves one side forward and checks that its keys really rise. If they came as 1, 3, 2, the merge
// could pass a matching row and write a false DELETE and INSERT, so the 2 stops the run instead.
void TVLMTableComparer::Advance(TSide& side, TKey& lastKey, const char* sideName) {
  side.Query.Next();
  // At the end there is no row to read a key from; Merge looks at Eof again before using this
  // side.
  if (side.Query.Eof()) return;
  TKey key = KeyOf(side);
  const int order = CompareKeyCells(key, lastKey);
  // Target rows of a NULL key match no master row and may repeat: each is deleted.
  const bool nullKey = std::any_of(key.begin(), key.end(), [](const TKeyCell& cell) { return cell.Null; });
  if (order < 0 || (order == 0 && !nullKey))
    Fail(std::string("The keys of the ") + sideName +
         " table do not arrive in ascending order: the rows cannot be matched by their keys");
  lastKey = std::move(key);
}

// Walks both sorted cursors once. With master keys 1, 2, 4 and target keys 2, 3, 4 it inserts 1,
// compares 2, deletes 3 and compares 4.
void TVLMTableComparer::Merge() {
  TKey lastMaster = master_.Query.Eof() ? TKey() : KeyOf(master_);
  TKey lastTarget = target_.Query.Eof() ? TKey() : KeyOf(target_);
  while (!(master_.Query.Eof() && target_.Query.Eof())) {
    // A side that has run out counts as greater than any key, so the rows left in the master
    // become inserts and those left in the target deletes.
    const int order = master_.Query.Eof() ? 1 : target_.Query.Eof() ? -1 : CompareKeys();
    if (order == 0) {
      // Runs even when updates are not wanted, because the outcome is still reported.
      const bool differs = CompareRecords();
      if (differs && HasAction(caUpdate)) {
        // Each counter goes up before its statement is written, since WriteStatement consults
        // DiffCount to place the commits.
        ++updateCount_;
        WriteUpdate();
      }
      Report(differs ? 1 : 0);
      Advance(master_, lastMaster, "master");
      Advance(target_, lastTarget, "target");
    } else if (order < 0) {
      if (HasAction(caInsert)) {
        ++insertCount_;
        WriteInsert();
      }
      Report(1);
      Advance(master_, lastMaster, "master");
    } else {
      if (HasAction(caDelete)) {
        ++deleteCount_;
        WriteDelete();
      }
      Report(-1);
      Advance(target_, lastTarget, "target");
    }
  }
}

int TVLMTableComparer::CompareKeys() { return CompareKeyCells(KeyOf(master_), KeyOf(target_)); }

bool TVLMTableComparer::CompareRecords() {
  // Collects the field positions WriteUpdate will assign, so the two must be called for the same
  // pair of rows.
  changed_.clear();
  const int first = static_cast<int>(master_.Keys.size());
  const int last = first + static_cast<int>(master_.Columns.size());
  for (int i = first; i < last; ++i) {
    bool same = false;
    // A value that cannot be compared counts as changed.
    try {
      same = SameValue(master_.Query.Fields(i), target_.Query.Fields(i));
    } catch (const Exception&) {
    }
    if (same) continue;
    if (HasAction(caUpdateModifiedOnly)) {
      changed_.push_back(i);
      continue;
    }
    // Without caUpdateModifiedOnly the first difference pulls in every column after it. With
    // fields 2 to 5 and the first difference at 3, the list is 3, 4, 5; field 2 was found equal
    // and needs no assignment.
    for (int rest = i; rest < last; ++rest) changed_.push_back(rest);
    break;
  }
  return !changed_.empty();
}

// Result 0 is a pair of equal rows, 1 a changed row or one only in the master, -1 a row only in
// the target. Called before the cursors advance, so a handler is told while the rows in question
// are still current.
void TVLMTableComparer::Report(int result) {
  ++pairCount_;
  if (OnRecordsCompared) OnRecordsCompared(result);
  if (OnRecordsComparedEx) OnRecordsComparedEx(*this, result, "");
}

// Only the type and character set of column are used, never its value. It is null for DELETE
// conditions, where the target's own value is written back without conversion.
std::string TVLMTableComparer::ValueLiteral(const TFIBXSQLVAR& value, const TFIBXSQLVAR* column,
                                            const TSide& side) {
  if (value.IsNull()) return "NULL";
  const int targetType = column ? column->SQLType() : -1;
  FormatSettingsGuard separator;
  // SQL numbers take a point whatever separator the process-wide settings hold.
  FormatSettings.DecimalSeparator = '.';
  switch (value.SQLType()) {
    case SQL_TIMESTAMP:
      // A timestamp bound for a DATE column is cut to its date, so the literal suits the column.
      return QuotedStr(DateTimeLiteral(targetType == SQL_TYPE_DATE ? ftDate : ftDateTime, value.AsDateTime()));
    case SQL_TYPE_DATE: return QuotedStr(DateTimeLiteral(ftDate, value.AsDateTime()));
    case SQL_TYPE_TIME: return QuotedStr(DateTimeLiteral(ftTime, value.AsDateTime()));
    case SQL_TEXT:
    case SQL_VARYING:
      if (!IsConnectionText(value)) return TextLiteral(value, target_.Set, false);
      if (&side == &master_ && column) {
        const std::string set = TargetSetOf(*column);
        return StoredTextLiteral(TargetText(value, value.AsString(), *column),
                                 set.empty() ? ArrivingSet(value, side) : set, target_.Set);
      }
      return StoredTextLiteral(value.AsString(), ArrivingSet(value, side), target_.Set);
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: return ExactNumberText(value);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return FloatLiteral(value);
    case SQL_BOOLEAN: return value.AsBoolean() ? "TRUE" : "FALSE";
    case SQL_BLOB: return BlobLiteral(value, column, side);
    default:
      Fail("Cannot write a value of type " + IntToStr(value.SQLType()) + " of column " + value.Name() +
           " as a literal");
  }
}

// Text the target's set cannot hold ends the run rather than being written altered. The message
// gives column, table and row in UTF8, whatever set the master uses.
std::string TVLMTableComparer::TargetText(const TFIBXSQLVAR& value, const std::string& text,
                                          const TFIBXSQLVAR& column) {
  const std::string set = TargetSetOf(column);
  std::string converted;
  if (Conversion(ArrivingSet(value, master_), set).TryConvert(text, converted)) return converted;
  const std::string where = "the value of column " + SetTextToUtf8(value.Name(), master_.Set) + " of table " +
                            SetTextToUtf8(MasterTable, master_.Set) + " in " + RowText(master_);
  throw ERunRefused(CannotHoldMessage(set, where));
}

// Describes the current row for messages, for example "the row with ID = 5, LINE = 2".
std::string TVLMTableComparer::RowText(TSide& side) {
  std::string key;
  for (size_t i = 0; i < side.Keys.size(); ++i) {
    const std::string& set = side.KeyColumns[i].Arriving;
    key += (i ? ", " : "") + SetTextToUtf8(side.Keys[i], side.Set) + " = " +
           SetTextToUtf8(side.Query.Fields(static_cast<int>(i)).AsString(), set.empty() ? "NONE" : set);
  }
  return "the row with " + key;
}

// The blob's bytes go to the separate blob file and the statement carries only a reference to
// them, made of start and length.
std::string TVLMTableComparer::BlobLiteral(const TFIBXSQLVAR& value, const TFIBXSQLVAR* column,
                                           const TSide& side) {
  // The SET BLOBFILE line is written once a run, when the first blob that is not NULL turns up; a
  // run without one neither mentions nor opens the file.
  if (!blobWritten_) {
    Write("SET BLOBFILE " + QuotedStr(ExtractFileName(blobFileName_)) + ";" + CRLF + CRLF);
    blobWritten_ = true;
  }
  if (!blobs_) blobs_ = OpenRunFile(blobFileName_, blobFile_);
  const int64_t start = blobs_->Position();
  // Text that changes set is converted as a whole, so no character is split between segments;
  // other blobs are copied segment by segment.
  if (&side == &master_ && column && Conversion(ArrivingSet(value, side), TargetSetOf(*column)).Converts())
    WriteAll(*blobs_, TargetText(value, BlobAsString(value), *column));
  else
    AppendBlobSegments(value, *blobs_);
  // The length is the distance the stream has moved: a blob written from 1000 to 1020 gets start
  // 1000 and length 20.
  return BlobReferenceText(start, blobs_->Position() - start);
}

void TVLMTableComparer::Write(const std::string& text) {
  script_->Seek(0, soEnd);
  WriteAll(*script_, text);
}

// Written just before the first statement and taken from the target, where the script is to run.
// The SET lines precede CONNECT because they shape the connection it opens.
void TVLMTableComparer::WriteHeader() {
  if (headerWritten_) return;
  headerWritten_ = true;
  TpFIBDatabase& target = *targetDB_;
  std::string header;
  if (target.DBSQLDialect() == 3) header += "SET SQL DIALECT 3;" + CRLF + CRLF;
  const std::string charset = ParamValue(target, "lc_ctype");
  if (!charset.empty()) header += "SET NAMES " + charset + ";" + CRLF + CRLF;
  // An empty name loads the system's client library, as gds32.dll did.
  if (!target.ClientLib.empty() && UpperCase(target.ClientLib) != "GDS32.DLL")
    header += "SET CLIENTLIB " + QuotedStr(target.ClientLib) + ";" + CRLF + CRLF;
  header += CRLF + "CONNECT " + QuotedStr(target.DBName) + " USER " + QuotedStr(ParamValue(target, "user_name")) +
            " PASSWORD " + QuotedStr(ParamValue(target, "password"));
  const std::string role = Trim(ParamValue(target, "sql_role"));
  if (!role.empty()) header += " ROLE " + QuotedStr(role);
  Write(header + ";" + CRLF + CRLF);
}

// Literals are built first: a blob's SET BLOBFILE line goes ahead of the
// statement that refers to it.
void TVLMTableComparer::WriteStatement(const std::string& text) {
  Write(text);
  // Splits a long script into transactions of 500 statements; the remainder is left to the commit
  // at the end of CompareTableData.
  if (DiffCount() % StatementsPerCommit == 0) Write(CommitLine);
}

void TVLMTableComparer::WriteInsert() {
  WriteHeader();
  // The column list is the same for every row of a run, so it is built once; ResetRun clears it
  // for the next table.
  if (insertHead_.empty()) {
    std::string names;
    for (const std::string& column : target_.Keys) names += (names.empty() ? "" : ", ") + Quoted(column, targetDB_);
    for (const std::string& column : target_.Columns) names += ", " + Quoted(column, targetDB_);
    insertHead_ = "INSERT INTO " + Quoted(TargetTable, targetDB_) + " (" + names + ")";
  }
  // Counts real columns only, which keeps the dummy field out of VALUES.
  const int columns = static_cast<int>(target_.Keys.size() + target_.Columns.size());
  std::string values;
  // The target cursor may stand on an unrelated row or at its end here; its fields serve only to
  // describe the columns.
  for (int i = 0; i < columns; ++i)
    values += (i ? ", " : "") + ValueLiteral(master_.Query.Fields(i), &target_.Query.Fields(i), master_);
  WriteStatement(insertHead_ + CRLF + "  VALUES (" + values + ");" + CRLF + CRLF);
}

void TVLMTableComparer::WriteUpdate() {
  WriteHeader();
  std::string assignments;
  for (int i : changed_) {
    // changed_ holds select positions, so the key count is taken off: with two keys, field 3 is
    // Columns[1].
    const std::string& column = target_.Columns[i - target_.Keys.size()];
    assignments += (assignments.empty() ? "" : "," + CRLF + "    ") + Quoted(column, targetDB_) + " = " +
                   ValueLiteral(master_.Query.Fields(i), &target_.Query.Fields(i), master_);
  }
  // The master's key values find the target's row, since Merge calls this only for keys that
  // compared equal.
  const std::string conditions = KeyConditions(master_, true);
  WriteStatement("UPDATE " + Quoted(TargetTable, targetDB_) + CRLF + "SET " + assignments + CRLF + "WHERE (" +
                 conditions + ");" + CRLF + CRLF);
}

void TVLMTableComparer::WriteDelete() {
  WriteHeader();
  WriteStatement("DELETE FROM " + Quoted(TargetTable, targetDB_) + CRLF + "WHERE (" +
                 KeyConditions(target_, false) + ");" + CRLF);
}

// Returns the conditions without their outer brackets, as in "A = 1) AND (B = 2"; the caller must
// supply the opening and the closing one.
std::string TVLMTableComparer::KeyConditions(TSide& side, bool againstTarget) {
  std::string conditions;
  for (size_t i = 0; i < target_.Keys.size(); ++i) {
    const int index = static_cast<int>(i);
    const TFIBXSQLVAR& value = side.Query.Fields(index);
    const TFIBXSQLVAR* column = againstTarget ? &target_.Query.Fields(index) : nullptr;
    // "= NULL" matches no row.
    conditions += (i ? ") AND (" : "") + Quoted(target_.Keys[i], targetDB_) +
                  (value.IsNull() ? " IS NULL" : " = " + ValueLiteral(value, column, side));
  }
  return conditions;
}

}  // namespace quaver
