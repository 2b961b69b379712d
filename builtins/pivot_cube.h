// TPivotCube: our own small cube engine. One pass over the fact rows keys
// the members of every dimension (sorted by key afterwards), and adds each
// row to every cell it belongs to: each combination of its members with
// the totals of any of the dimensions, so that every slice and margin reads
// without another pass. Only cells that have rows take memory. Members are
// told apart as the server groups values: integers and NUMERIC/DECIMAL by
// their exact value (captioned with all their decimals), texts without
// trailing blanks, 0 and -0 alike; a member's first value gives its caption.
// Date dimensions wrapped to years read "2024", quarters "2024 Q1", months
// "2024-01", ISO weeks "2024 W05", days "2024-01-31", years always with four
// digits; a NULL value is a member of its own with an empty caption, sorted
// first.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "builtins/cube_statistics.h"

namespace quaver {

class TDataSet;

enum TDateWrapType : uint8_t { wt_None, wt_Years, wt_Quarter, wt_Months, wt_Week, wt_Days };

// The forecasting methods; the last two only say how a viewer shows the
// dimension. 255: none.
enum TDimForecastingType : uint8_t {
  dftMovingAverage, dftWeightedMovingAverage, dftDoubleExponentialSmoothing, dftTripleExponentialSmoothing,
  ftShowDataMarginsOnly, ftShowFirstAndLastMembers, dftNone = 255
};

struct TCubeDimension {
  std::string FieldName;
  std::string AliasName;
  std::string DisplayName;
  TDateWrapType WrapTo = wt_None;
  bool Forecasting = false;
  uint8_t ForecastMethod = dftNone;
  // After the build: the captions in key order; a forecast member last.
  std::vector<std::string> Members;
  bool HasForecastMember = false;
};

struct TCubeMeasure {
  std::string FieldName;
  std::string AliasName;
  TCalcType CalcType = ctSumma;
  std::string FormatString = "##########0.00#";
};

// A cell's figure: empty, a number, or an exact scaled integer (the sum,
// maximum or minimum of NUMERIC, DECIMAL or integer values).
struct TCubeValue {
  enum TKind : uint8_t { vkEmpty, vkNumber, vkScaled };
  TKind Kind = vkEmpty;
  double Number = 0;
  int64_t Unscaled = 0;
  int8_t Scale = 0;

  // The number in full: scaled integers exactly, doubles with 17 digits.
  std::string AsText() const;
  bool operator==(const TCubeValue&) const = default;
};

// One index per dimension; kTotal stands for the dimension's total.
using TCellKey = std::vector<int32_t>;
constexpr int32_t kTotal = -1;

class TPivotCube {
 public:
  std::vector<TCubeDimension> Dimensions;
  std::vector<TCubeMeasure> Measures;
  TDataSet* FactTableDataSet = nullptr;

  // Reads the dataset from its first row to its end.
  void Build();
  void Clear();
  // Empty for a combination without rows.
  const TCubeValue& Cell(const TCellKey& members, size_t measure) const;
  const std::map<TCellKey, std::vector<TCubeValue>>& Cells() const { return cells_; }
  std::map<TCellKey, std::vector<TCubeValue>>& MutableCells() { return cells_; }

 private:
  std::map<TCellKey, std::vector<TCubeValue>> cells_;
};

}  // namespace quaver
