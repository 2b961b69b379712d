// TODBCQuery: one statement on an ODBC database, read as a dataset. Open
// runs the text, with or without a result set; the fields take their
// TFieldType from the column's SQL type. Forward-only by default; a
// bidirectional query asks the driver for its cursor type and keeps the
// rows it has read, so it scrolls whatever the driver can do.
//
// With ParamCheck, named parameters (":Name" outside literals, comments and
// quoted names) are sent as "?" marks, a repeated name bound at each of its
// marks; without it the text goes as written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/dataset.h"

namespace quaver {

class TODBCDatabase;

// The cursors a driver may be asked for.
enum TODBCCursorType : int { ctFwdOnly, ctStatic, ctKeySet, ctDynamic };

// How a parameter value goes to the driver; ptValue follows the variant.
enum TODBCParamKind : int { ptValue, ptDate, ptTime, ptDateTime, ptBlob };

class TODBCQuery : public TDataSet {
 public:
  TODBCQuery() = default;
  ~TODBCQuery() override;

  TODBCDatabase* Database() const { return database_; }
  void SetDatabase(TODBCDatabase* database);

  const std::string& SQL() const { return sql_; }
  // A new text closes the query and finds its parameters.
  void SetSQL(const std::string& sql);
  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool paramCheck);
  bool UniDirectional = true;
  TODBCCursorType CursorType = ctFwdOnly;

  int ParamCount() const { return static_cast<int>(params_.size()); }
  const std::string& ParamName(int index) const;
  // -1 when the text has no parameter of that name (case ignored).
  int ParamIndex(const std::string& name) const;
  void SetParamValue(int index, const Variant& value, TODBCParamKind kind = ptValue);

  // Rows the last INSERT, UPDATE or DELETE changed, as the driver counts them.
  int64_t RowsAffected() const { return rowsAffected_; }
  bool IsUniDirectional() const override { return UniDirectional; }

  // The database is closing or going away.
  void DatabaseClosing();

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool InternalFirst() override;
  bool InternalNext() override;
  bool InternalPrior() override;
  bool InternalLast() override;
  Variant GetFieldData(int index) const override;
  int GetRecNo() const override;
  int GetRecordCount() const override;

 private:
  struct TParam {
    std::string Name;
    Variant Value;
    TODBCParamKind Kind = ptValue;
  };

  // How the driver describes a result column, beyond its field.
  struct TColumn {
    int16_t SQLType = 0;
    bool Unsigned = false;
  };

  void ParseParams();
  void Execute();
  void DescribeFields();
  // Reads the driver's next row; false at the end.
  bool FetchRow(std::vector<Variant>& row) const;
  Variant ReadColumn(int column, const TFieldDef& def) const;
  void FreeStatement();

  TODBCDatabase* database_ = nullptr;
  std::string sql_;
  bool paramCheck_ = true;
  std::string sentSQL_;              // the text with "?" marks
  std::vector<int> marks_;           // parameter index of each "?" in order
  std::vector<TParam> params_;
  std::vector<TColumn> columns_;     // one for each field
  void* stmt_ = nullptr;
  int64_t rowsAffected_ = 0;
  // The rows read so far; a forward-only query keeps the current one only.
  mutable std::vector<std::vector<Variant>> rows_;
  mutable bool driverDone_ = false;
  mutable int read_ = 0;             // rows read from the driver
  int current_ = -1;
};

// The field a result column of the ODBC SQL type, column size, decimal
// digits and the driver's type name becomes: INTEGER is a 64-bit field (a
// driver may describe 64-bit values so), decimals beyond 18 digits are text
// fields of their digits, as are decimals a driver gives as text.
TFieldDef ODBCFieldDef(const std::string& name, int16_t sqlType, uint64_t size, int16_t digits,
                       const std::string& typeName = "");

}  // namespace quaver
