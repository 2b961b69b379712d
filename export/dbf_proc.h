// TDBF: writes a dBase III table: resolves the table's file name, creates
// the file or opens an existing one, defines the columns, writes the header
// and the column descriptors, then appends records field by field. Memo
// columns keep their texts in a memo file of 512-byte blocks beside the
// table. Its own errors carry a code and a Windows-1251 text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace quaver {

class TExportFile;

// The error of a code: 100 to 111, any other is "unknown".
std::string DBFErrorMessage(int code);

// A table writer's failure, with its code.
class EDBFError : public Exception {
 public:
  explicit EDBFError(int code = 0) : Exception(DBFErrorMessage(code)), code_(code) {}
  const char* ClassName() const override { return "Exception"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EDBFError>(*this); }
  [[noreturn]] void Raise() const override { throw EDBFError(*this); }
  int Code() const { return code_; }

 private:
  int code_;
};

// A column to be defined.
struct TBaseElem {
  std::string Name;
  char TypeLetter = 'C';
  uint8_t Width = 0;
  uint8_t Decimals = 0;
};
using TBaseList = std::vector<TBaseElem>;

// A defined column.
struct TDescriptor {
  std::string Name;
  char TypeLetter = 'C';
  uint32_t Offset = 0;
  uint8_t Width = 0;
  uint8_t Decimals = 0;
};

// The table file of a name: ".DBF" appended when there is no extension and
// put in place of any other than ".DBF" (in any case). False when the name
// part is blank.
bool ResolveDBFFileName(const std::string& fileName, std::string& tableName);
// The memo file beside a table: its extension replaced by ".dbt".
std::string DBFMemoFileName(const std::string& tableName);

class TDBF {
 public:
  // Resolves the name and opens the table, or creates an empty one.
  explicit TDBF(const std::string& fileName);
  // Stores the record count and the memo header and closes without
  // reporting; Close reports.
  virtual ~TDBF();
  TDBF(const TDBF&) = delete;
  TDBF& operator=(const TDBF&) = delete;

  // Defines the columns and writes the header; false without a list.
  bool CreateTable(const TBaseList* fields, uint8_t version);
  void InitHeader(uint8_t version);
  void AddField(const std::string& name, char typeLetter, int width, int decimals);
  void WriteHeader();
  void CreateMemoFile();
  // Appends the value of column `index` of the current record.
  void WriteFieldValue(int index, const std::string& value);
  void WriteMemo(int index, const std::string& text);
  // Stores the record count and the memo file's next free block and closes
  // both files.
  void Close();

  // -1 when no column list exists.
  int FieldCount() const;
  // 0 when the table is closed or the index is past the last column.
  char FieldType(int index) const;
  int FieldWidth(int index) const;
  const std::string& FileName() const { return fileName_; }
  bool Active() const { return active_; }
  int Status() const { return status_; }
  uint32_t RecordCount() const;

  // Closes the table, records the code and raises its message.
  [[noreturn]] virtual void Error(int code);

 private:
  void OpenExisting();
  void CreateEmpty();
  void ReadDescriptors();
  void ReopenTable();
  void OpenMemoFile();
  std::string UniqueName(const std::string& name) const;
  void WriteToTable(std::string_view bytes);
  void StoreRecordCount();
  void AppendMemo(int64_t start, const std::string& text);
  void StoreMemoHeader();
  uint32_t NextMemoBlock() const;

  std::string fileName_;
  std::unique_ptr<TExportFile> table_;
  std::unique_ptr<TExportFile> memo_;
  bool active_ = false;
  int status_ = 0;
  std::array<uint8_t, 32> header_{};
  std::array<uint8_t, 512> memoHeader_{};
  bool hasDescriptors_ = false;
  std::vector<TDescriptor> descriptors_;
  // Records go to the table through its buffer: the file stays at its end
  // while they are appended, and their count reaches the header on closing.
  bool appending_ = false;
  bool countPending_ = false;
  // Where the memo file ends while memos are appended to it; -1 unknown.
  int64_t memoEnd_ = -1;
};

}  // namespace quaver
