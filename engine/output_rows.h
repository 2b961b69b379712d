// The OUTPUT file of the script engine: its options, the text rows (fixed
// width or delimited) and statement rows (INSERT, REINSERT, EXECUTE
// PROCEDURE, UPDATE OR INSERT) written for every fetched row of a select,
// and the blob side file the statement rows reference. The engine's reading
// loop never formats; this writer never reads the script.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quaver {

class TFileStream64;
class TpFIBDataSet;
class TStringList;
struct TBlockColumn;

enum TOutputMode : int {
  omText = 0,
  omInsert = 1,
  omReinsert = 2,
  omExecuteProcedure = 3,
  omUpdateOrInsert = 4,
};

inline constexpr int DefaultOutputCommitAfter = 500;

struct TOutputOptions {
  std::string FileName;
  TOutputMode Mode = omText;
  char Delimiter = 0;         // 0: fixed-width columns
  char QuoteChar = 0;         // 0: text values unquoted
  char DecimalSeparator = 0;  // 0: the process's
  bool Nulls = false;         // NULL text values read "<null>"
  bool OmitFieldNames = true;
  bool NoTrim = false;
  std::string DateFormat;
  std::string TimeFormat;
  std::string Target;  // INTO table or PROCEDURE name
  // Statement rows between two "COMMIT WORK;" lines; 0 or less: only at the
  // end of each statement.
  int CommitAfter = DefaultOutputCommitAfter;
};

// Reads the items of an OUTPUT command (the file name first, then options).
// An option word given without its value counts as absent. False with the
// error's message when the AS form is not complete.
bool ParseOutputOptions(const std::vector<std::string>& items, TOutputOptions& options, std::string& error);

// How names are written into statement rows.
struct TIdentifierRules {
  std::optional<int> ServerDialect;
  const TStringList* KeyWords = nullptr;
};

struct TOutputColumn {
  int FieldIndex = 0;
  int Width = 0;
  bool RightAligned = false;
};

// The rows of one client block statement: its output parameters as columns.
struct TBlockOutputInfo {
  std::vector<TOutputColumn> Columns;
  std::string Head;
  int64_t RowCount = 0;
};

class TOutputWriter {
 public:
  TOutputWriter();
  ~TOutputWriter();
  TOutputWriter(TOutputWriter&&) noexcept;
  TOutputWriter& operator=(TOutputWriter&&) noexcept;

  TOutputOptions Options;
  // The file was created new rather than appended to.
  bool Created = false;

  bool IsOpen() const { return stream_ != nullptr; }
  // Closes what was open and opens Options.FileName: appended to when it
  // exists, created otherwise. Raises when it cannot.
  void Open();
  // Closes the output file and the blob side file; both are closed also
  // when the system refuses a close, which raises EWriteError.
  void Close();
  // Closes and resets every option.
  void Reset();
  // The side file: the output's directory and name up to its first ".",
  // with ".lob".
  std::string BlobSideFileName() const;

  // Per statement: forgets the columns and the head of the last one.
  void BeginStatement();
  void WriteRow(TpFIBDataSet& dataSet, const TIdentifierRules& rules);
  // After the last row: the closing "COMMIT WORK;" of statement rows.
  void EndStatement();

  // One row of a client block's output parameters, at each SUSPEND.
  void WriteBlockRow(const std::vector<TBlockColumn>& columns, const TIdentifierRules& rules);
  // When the block statement ends; after a run, statement rows get their
  // closing "COMMIT WORK;", also when the block wrote none.
  void EndBlock(bool ran);

 private:
  void WriteTextRow(TpFIBDataSet& dataSet);
  void WriteStatementRow(TpFIBDataSet& dataSet, const TIdentifierRules& rules);
  void BuildColumns(TpFIBDataSet& dataSet);
  void BuildHead(TpFIBDataSet& dataSet, const TIdentifierRules& rules);
  std::string StatementValue(TpFIBDataSet& dataSet, int index);
  std::string WriteBlobReference(const std::string& bytes);
  void StartBlockOutput(const std::vector<TBlockColumn>& columns, const TIdentifierRules& rules);
  std::string BlockValue(const TBlockColumn& column, bool quote);
  void OpenBlobSide();
  void Append(const std::string& text);

  std::unique_ptr<TFileStream64> stream_;
  std::unique_ptr<TFileStream64> blobSide_;
  std::vector<TOutputColumn> columns_;
  bool columnsBuilt_ = false;  // also when every field is a blob and no column is left
  std::string rowTable_;
  std::string rowHead_;
  int64_t rowCount_ = 0;
  std::optional<TBlockOutputInfo> blockInfo_;
};

}  // namespace quaver
