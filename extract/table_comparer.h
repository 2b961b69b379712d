// TVLMTableComparer: compares the rows of a table in a master database with
// those of a table in a target database, matching rows by the master's
// primary key in a merge of two key-ordered selects, and writes the INSERT,
// UPDATE and DELETE statements (blobs in a side file) that make the target
// hold the master's data.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/fib/character_sets.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/variant.h"

namespace quaver {

class TpFIBDatabase;
class TFileStream64;

enum TVLMCompareAction : uint8_t {
  caInsert = 0,
  caUpdate = 1,
  caDelete = 2,
  caUpdateModifiedOnly = 3,
  caDontCompareBlobs = 4,
  caIncludeMilliseconds = 5,
};

// Bit n holds the action of ordinal n.
using TVLMCompareActions = uint32_t;

constexpr TVLMCompareActions CompareActionBit(TVLMCompareAction action) { return TVLMCompareActions{1} << action; }

// Insert, update, delete, only the modified columns.
inline constexpr TVLMCompareActions DefaultCompareActions = 15;

class TVLMTableComparer;

// One key value as the merge orders it: NULL first, text by its bytes
// without trailing pad characters (zero bytes for OCTETS, blanks for other
// text), exact numbers by every digit, timestamps by day and time.
struct TKeyCell {
  bool Null = true;
  bool Text = false;
  char Pad = ' ';
  bool Exact = false;
  std::string Bytes;
  int64_t Scaled = 0;
  int Scale = 0;
  Variant Value;
};
using TKey = std::vector<TKeyCell>;

using TRecordsComparedEvent = std::function<void(int compareResult)>;
using TRecordsComparedEventEx =
    std::function<void(TVLMTableComparer& sender, int compareResult, const std::string& statementText)>;
using TBeforeNextPassEvent = std::function<void(int passNumber)>;
using TCompareErrorEvent = std::function<void(const std::string& errMessage)>;

class TVLMTableComparer {
 public:
  // Owns a master and a target database of its own.
  TVLMTableComparer();
  // With external databases the caller assigns and keeps MasterDB and
  // TargetDB; the comparer never connects, disconnects or frees them.
  explicit TVLMTableComparer(bool externalDatabases);
  ~TVLMTableComparer();
  TVLMTableComparer(const TVLMTableComparer&) = delete;
  TVLMTableComparer& operator=(const TVLMTableComparer&) = delete;

  TpFIBDatabase* MasterDB() const { return masterDB_; }
  TpFIBDatabase* TargetDB() const { return targetDB_; }
  // Binds that side's transaction and query to the database.
  void SetMasterDB(TpFIBDatabase* database);
  void SetTargetDB(TpFIBDatabase* database);

  // As set; a run replaces a name found only in upper case by that name.
  std::string MasterTable;
  std::string TargetTable;

  const std::string& FileName() const { return fileName_; }
  // Also derives the blob side file: the name with the extension ".lob".
  void SetFileName(const std::string& name);
  const std::string& BlobFileName() const { return blobFileName_; }

  TVLMCompareActions CompareActions = DefaultCompareActions;
  bool HasAction(TVLMCompareAction action) const { return (CompareActions & CompareActionBit(action)) != 0; }
  const bool ExternalDatabases;
  // Appends to an existing script and blob file instead of replacing them.
  bool AppendMode = false;
  // Names FormatIdentifier always quotes.
  TStringList KeyWords;
  // Free for the caller; the comparer never reads it.
  void* Data = nullptr;
  std::string TempFileName;

  int InsertCount() const { return insertCount_; }
  int UpdateCount() const { return updateCount_; }
  int DeleteCount() const { return deleteCount_; }
  int DiffCount() const { return insertCount_ + updateCount_ + deleteCount_; }
  // The merge steps of the run so far: 1 at the first step.
  int PairCount() const { return pairCount_; }

  TRecordsComparedEvent OnRecordsCompared;
  TRecordsComparedEventEx OnRecordsComparedEx;
  TBeforeNextPassEvent BeforeNextPass;
  TCompareErrorEvent OnError;

  // One comparison into FileName. A missing table, a master without a
  // primary key, a key that does not order by bytes, a failing select,
  // keys out of order and a master value the target's set cannot hold go
  // to OnError and end the run (raised without OnError). Database and file
  // errors of the merge propagate. A run that fails takes back what it
  // wrote to the files.
  //
  // Between connections of different sets rows are compared as text, not
  // bytes, and the script is written in the target's set.
  void CompareTableData();

 private:
  // A key column's set as declared ("" for no text), its length in
  // characters and bytes, and the set its text arrives in over the side's
  // connection ("" where it arrives as bytes: NONE, OCTETS, no text).
  struct TKeyColumn {
    std::string Declared, Arriving;
    int Characters = 0, Bytes = 0;
  };

  struct TSide {
    TpFIBDatabase* Database = nullptr;
    TFIBTransaction Transaction;
    TFIBQuery Query;
    // The key and compared columns, named in the side's own set.
    std::vector<std::string> Keys, Columns;
    // What the select orders by, the terms of each key column.
    std::vector<std::string> KeyOrder;
    // What the catalogue says of each key column.
    std::vector<TKeyColumn> KeyColumns;
    // The connection's character set ("NONE" without one).
    std::string Set;
  };

  // A file the run writes to and where it began, to take back a run.
  struct TRunFile {
    std::string Name;
    bool Existed = false;
    int64_t StartSize = 0;
  };

  void Bind(TSide& side, TpFIBDatabase* database);
  void ResetRun();
  // The conversions of text between the sides' sets, where they differ.
  void PrepareCrossing();
  // The table's name as the database stores it, or empty when it has none.
  std::string FindTable(TSide& side, const std::string& name);
  bool ReadColumns();
  void ReadKeyColumns(TSide& side, const std::string& table);
  // The set each key column's text is compared in, and the order by which
  // both selects give the keys in it.
  void PlanKeyOrder();
  std::string MeetingSet(const TKeyColumn& master, const TKeyColumn& target) const;
  std::string Quoted(const std::string& name, TpFIBDatabase* database) const;
  std::string SelectText(const std::string& table, const TSide& side) const;
  void OpenScript();
  std::unique_ptr<TFileStream64> OpenRunFile(const std::string& name, TRunFile& file, mode_t rights = 0666);
  void TakeBackRunFiles() noexcept;
  void EndFailedRun() noexcept;
  void Merge();
  int CompareKeys();
  bool CompareRecords();
  // Fetches the side's next row; a key not above the last one ends the run.
  void Advance(TSide& side, TKey& lastKey, const char* sideName);
  TKey KeyOf(TSide& side) const;
  void Report(int result);
  // The SQL literal of a column's value in the target's set: the master's
  // converted, the target's as it is; target type -1: none.
  // The target's column is given for a master's value.
  std::string ValueLiteral(const TFIBXSQLVAR& value, const TFIBXSQLVAR* column, const TSide& side);
  std::string BlobLiteral(const TFIBXSQLVAR& value, const TFIBXSQLVAR* column, const TSide& side);
  // The set a value's text arrives in from the side: the connection's, or
  // over a NONE connection the column's own; "" for values that are bytes
  // (NONE, OCTETS, no text).
  std::string ArrivingSet(const TFIBXSQLVAR& value, const TSide& side) const;
  // The set the target takes text for the column in: its connection's, or
  // over a NONE connection the column's own; "" where it takes bytes.
  std::string TargetSetOf(const TFIBXSQLVAR& column) const;
  // Text between two sets; nothing converted where either is "".
  const TTextConversion& Conversion(const std::string& from, const std::string& to) const;
  // A text value of the master's current row in the set the target's column takes.
  std::string TargetText(const TFIBXSQLVAR& value, const std::string& text, const TFIBXSQLVAR& column);
  // Whether a master's value and the target's are the same once the master's
  // text is in the set of the target's.
  bool SameValue(const TFIBXSQLVAR& a, const TFIBXSQLVAR& b) const;
  // "the row with ID = 4" for the side's current row, in UTF-8.
  std::string RowText(TSide& side);
  void WriteStatement(const std::string& text);
  void WriteHeader();
  void WriteInsert();
  void WriteUpdate();
  void WriteDelete();
  std::string KeyConditions(TSide& side, bool againstTarget);
  void Write(const std::string& text);
  [[noreturn]] void Fail(const std::string& message);
  void EndTransactions() noexcept;

  std::unique_ptr<TpFIBDatabase> ownMaster_, ownTarget_;
  TpFIBDatabase* masterDB_ = nullptr;
  TpFIBDatabase* targetDB_ = nullptr;
  TSide master_, target_;
  std::string fileName_, blobFileName_;
  TRunFile scriptFile_, blobFile_;
  // Master text into the target's set; converts only between sets that differ.
  TTextConversion crossing_;
  // Per key column, the set both sides' text is compared in ("" for bytes).
  std::vector<std::string> keySets_;
  mutable std::map<std::pair<std::string, std::string>, TTextConversion> conversions_;
  // Indexes (in the selects) of the columns that differ in the current pair.
  std::vector<int> changed_;
  std::unique_ptr<TFileStream64> script_, blobs_;
  std::string insertHead_;
  int insertCount_ = 0, updateCount_ = 0, deleteCount_ = 0, pairCount_ = 0;
  bool blobWritten_ = false, headerWritten_ = false;
};

}  // namespace quaver
