#include "builtins/pivot_cube.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "builtins/cube_forecast.h"
#include "platform/rtl/dataset.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// ISO 8601: the week belongs to the year of its Thursday.
std::string IsoWeek(TDateTime date) {
  const int weekday = (DayOfWeek(date) + 5) % 7;  // Monday 0
  const TDateTime thursday = std::floor(date) - weekday + 3;
  int year, month, day;
  DecodeDate(thursday, year, month, day);
  const int week = static_cast<int>((thursday - EncodeDate(year, 1, 1)) / 7) + 1;
  return IntToStr(year) + " W" + TwoDigits(week);
}

// A member: its caption and what it sorts by.
struct TMember {
  std::string Caption;
  int Rank = 0;  // NULL 0, booleans and numbers 1, texts 2
  double Number = 0;
  std::string Text;
};

bool MemberLess(const TMember& a, const TMember& b) {
  if (a.Rank != b.Rank) return a.Rank < b.Rank;
  if (a.Rank == 2) return CompareText(a.Text, b.Text) < 0 || (CompareText(a.Text, b.Text) == 0 && a.Text < b.Text);
  return a.Number < b.Number;
}

// The wrapped member of a date: its caption and a number that sorts it.
TMember WrappedDate(TDateTime date, TDateWrapType wrap) {
  int year, month, day;
  DecodeDate(date, year, month, day);
  TMember member;
  member.Rank = 1;
  switch (wrap) {
    case wt_Years:
      member.Caption = IntToStr(year);
      member.Number = year;
      break;
    case wt_Quarter:
      member.Caption = IntToStr(year) + " Q" + IntToStr((month - 1) / 3 + 1);
      member.Number = year * 10 + (month - 1) / 3;
      break;
    case wt_Months:
      member.Caption = IntToStr(year) + "-" + TwoDigits(month);
      member.Number = year * 100 + month;
      break;
    case wt_Week:
      member.Caption = IsoWeek(date);
      member.Number = std::floor(date) - (DayOfWeek(date) + 5) % 7;
      break;
    default:
      member.Caption = IntToStr(year) + "-" + TwoDigits(month) + "-" + TwoDigits(day);
      member.Number = std::floor(date);
      break;
  }
  return member;
}

class TDimensionReader {
 public:
  TDimensionReader(TField& field, TDateWrapType wrap) : field_(field), wrap_(wrap) {}

  // The provisional index of the current row's member.
  int32_t Member() {
    const Variant value = field_.Value();
    KeyOf(value, key_);
    auto found = index_.find(key_);
    if (found != index_.end()) return found->second;
    const int32_t index = static_cast<int32_t>(members_.size());
    members_.push_back(Describe(value));
    index_.emplace(key_, index);
    return index;
  }

  // Sorts the members; old index -> new index.
  std::vector<int32_t> Sort(std::vector<std::string>& captions) const {
    std::vector<int32_t> order(members_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [this](int32_t a, int32_t b) { return MemberLess(members_[a], members_[b]); });
    std::vector<int32_t> remap(members_.size());
    captions.clear();
    for (size_t i = 0; i < order.size(); ++i) {
      remap[order[i]] = static_cast<int32_t>(i);
      captions.push_back(members_[order[i]].Caption);
    }
    return remap;
  }

 private:
  // What tells members apart: a kind letter, then the text or the bytes
  // of the number (a wrapped date: its period).
  void KeyOf(const Variant& value, std::string& key) const {
    key.clear();
    if (value.IsNull() || value.IsEmpty()) {
      key = "N";
    } else if (value.IsString()) {
      key = "S";
      key += value.AsString();
    } else {
      const double number = value.IsDate() && wrap_ != wt_None ? WrappedDate(value.AsDouble(), wrap_).Number
                            : value.IsBoolean()                 ? (value.AsBoolean() ? 1.0 : 0.0)
                                                                : value.AsDouble();
      key = value.IsBoolean() ? "B" : "D";
      key.append(reinterpret_cast<const char*>(&number), sizeof number);
    }
  }

  TMember Describe(const Variant& value) const {
    TMember member;
    if (value.IsNull() || value.IsEmpty()) return member;
    if (value.IsDate() && wrap_ != wt_None) return WrappedDate(value.AsDouble(), wrap_);
    member.Caption = value.AsString();
    if (value.IsBoolean() || value.IsInteger() || value.IsFloat() || value.IsDate() || value.IsCurrency()) {
      member.Rank = 1;
      member.Number = value.IsBoolean() ? (value.AsBoolean() ? 1 : 0) : value.AsDouble();
      if (value.IsDate()) member.Caption = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value.AsDouble());
    } else {
      member.Rank = 2;
      member.Text = member.Caption;
    }
    return member;
  }

  TField& field_;
  TDateWrapType wrap_;
  std::vector<TMember> members_;
  std::unordered_map<std::string, int32_t> index_;
  std::string key_;
};

// A measure's value of the current row: as a double, and exactly as a
// scaled integer where the column is NUMERIC, DECIMAL or an integer.
class TMeasureReader {
 public:
  explicit TMeasureReader(TField& field) : field_(field) {
    const TFieldType type = field.DataType();
    scale_ = static_cast<int8_t>(field.Scale());
    divisor_ = std::pow(10.0, scale_);
    exact_ = field.Scale() > 0 || type == ftBCD || type == ftSmallint || type == ftInteger || type == ftLargeint ||
             type == ftWord || type == ftAutoInc;
  }
  bool Exact() const { return exact_; }
  int8_t Scale() const { return scale_; }
  bool Read(double& value, int64_t& unscaled) const {
    if (field_.IsNull()) return false;
    if (exact_) {
      unscaled = scale_ > 0 ? field_.GetData().AsInt64() : field_.AsLargeInt();
      value = static_cast<double>(unscaled) / divisor_;
    } else {
      value = field_.AsFloat();
    }
    return true;
  }

 private:
  TField& field_;
  bool exact_ = false;
  int8_t scale_ = 0;
  double divisor_ = 1;
};

struct TAccumulator {
  int64_t Count = 0;
  double Sum = 0;
  __int128 Exact = 0;
  double Min = 0;
  double Max = 0;
  std::vector<double> Values;

  void Add(double value, int64_t unscaled, bool keepValues) {
    Min = Count == 0 ? value : std::min(Min, value);
    Max = Count == 0 ? value : std::max(Max, value);
    ++Count;
    Sum += value;
    Exact += unscaled;
    if (keepValues) Values.push_back(value);
  }
};

TCubeValue Figure(const TAccumulator& cell, const TCubeMeasure& measure, const TMeasureReader& reader) {
  TCubeValue value;
  if (measure.CalcType == ctSumma && reader.Exact() && cell.Count > 0) {
    if (cell.Exact > INT64_MAX || cell.Exact < INT64_MIN) throw EOverflow("Cube sum of " + measure.FieldName + " overflows");
    value.Kind = TCubeValue::vkScaled;
    value.Unscaled = static_cast<int64_t>(cell.Exact);
    value.Scale = reader.Scale();
    return value;
  }
  std::optional<double> figure;
  switch (measure.CalcType) {
    case ctSumma: figure = cell.Count ? std::optional<double>(cell.Sum) : std::nullopt; break;
    case ctCount: figure = static_cast<double>(cell.Count); break;
    case ctAverage: figure = cell.Count ? std::optional<double>(cell.Sum / static_cast<double>(cell.Count)) : std::nullopt; break;
    case ctMax: figure = cell.Count ? std::optional<double>(cell.Max) : std::nullopt; break;
    case ctMin: figure = cell.Count ? std::optional<double>(cell.Min) : std::nullopt; break;
    default: figure = CalcFigure(measure.CalcType, cell.Values); break;
  }
  if (figure && std::isfinite(*figure)) {
    value.Kind = TCubeValue::vkNumber;
    value.Number = *figure;
  }
  return value;
}

// A cell key as bytes (short keys need no allocation).
void PackKey(const TCellKey& key, std::string& bytes) {
  bytes.assign(reinterpret_cast<const char*>(key.data()), key.size() * sizeof(int32_t));
}

TCellKey UnpackKey(const std::string& bytes) {
  TCellKey key(bytes.size() / sizeof(int32_t));
  std::memcpy(key.data(), bytes.data(), bytes.size());
  return key;
}

}  // namespace

std::string TCubeValue::AsText() const {
  if (Kind == vkEmpty) return {};
  if (Kind == vkNumber) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", Number);
    return text;
  }
  const bool negative = Unscaled < 0;
  unsigned __int128 magnitude = negative ? -static_cast<__int128>(Unscaled) : static_cast<__int128>(Unscaled);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  if (Scale > 0) {
    if (digits.size() <= static_cast<size_t>(Scale)) digits.insert(0, Scale - digits.size() + 1, '0');
    digits.insert(digits.size() - Scale, ".");
  }
  return (negative ? "-" : "") + digits;
}

void TPivotCube::Clear() {
  cells_.clear();
  for (TCubeDimension& dimension : Dimensions) {
    dimension.Members.clear();
    dimension.HasForecastMember = false;
  }
}

namespace {

// The fact rows as read in the one pass: each row's members and measure
// values, side by side.
struct TFactRows {
  size_t Count = 0;
  std::vector<int32_t> Members;  // Count x dimensions
  std::vector<double> Values;    // Count x measures, with the three below
  std::vector<int64_t> Unscaled;
  std::vector<uint8_t> Present;
};

// The cells of every combination, with their accumulators: dense (indexed
// by member + 1 per dimension, 0 the total) when that is small enough,
// else keyed by the packed combination.
class TCellSums {
 public:
  TCellSums(const std::vector<TCubeDimension>& dimensions, size_t measures) : measures_(measures) {
    size_t cells = 1;
    for (const TCubeDimension& d : dimensions) {
      strides_.push_back(cells);
      radix_.push_back(d.Members.size() + 1);
      cells = cells > kDenseCells ? cells : cells * radix_.back();
    }
    dense_ = cells <= kDenseCells;
    if (dense_) {
      sums_.resize(cells * measures);
      hit_.resize(cells);
    }
  }

  TAccumulator* Locate(const TCellKey& key) {
    if (!dense_) {
      PackKey(key, packed_);
      auto cell = sparse_.find(packed_);
      if (cell == sparse_.end()) cell = sparse_.emplace(packed_, std::vector<TAccumulator>(measures_)).first;
      return cell->second.data();
    }
    size_t index = 0;
    for (size_t d = 0; d < key.size(); ++d) index += static_cast<size_t>(key[d] + 1) * strides_[d];
    hit_[index] = 1;
    return sums_.data() + index * measures_;
  }

  // Every cell that has rows, with its key.
  template <class Visit>
  void ForEach(Visit visit) const {
    if (!dense_) {
      for (const auto& [bytes, cell] : sparse_) visit(UnpackKey(bytes), cell.data());
      return;
    }
    TCellKey key(radix_.size());
    for (size_t index = 0; index < hit_.size(); ++index) {
      if (!hit_[index]) continue;
      for (size_t d = 0; d < key.size(); ++d) key[d] = static_cast<int32_t>(index / strides_[d] % radix_[d]) - 1;
      visit(key, sums_.data() + index * measures_);
    }
  }

 private:
  static constexpr size_t kDenseCells = 1 << 20;
  size_t measures_;
  std::vector<size_t> strides_, radix_;
  bool dense_ = false;
  std::vector<TAccumulator> sums_;
  std::vector<uint8_t> hit_;
  std::unordered_map<std::string, std::vector<TAccumulator>> sparse_;
  std::string packed_;
};

}  // namespace

void TPivotCube::Build() {
  Clear();
  if (!FactTableDataSet) throw EDatabaseError("Cube has no fact table");
  TDataSet& data = *FactTableDataSet;
  std::vector<TDimensionReader> dimensions;
  for (const TCubeDimension& d : Dimensions) dimensions.emplace_back(data.FieldByName(d.FieldName), d.WrapTo);
  std::vector<TMeasureReader> measures;
  for (const TCubeMeasure& m : Measures) measures.emplace_back(data.FieldByName(m.FieldName));
  const size_t dims = dimensions.size(), count = measures.size();
  TFactRows rows;
  for (data.First(); !data.Eof(); data.Next(), ++rows.Count) {
    for (TDimensionReader& dimension : dimensions) rows.Members.push_back(dimension.Member());
    for (const TMeasureReader& measure : measures) {
      double value = 0;
      int64_t unscaled = 0;
      rows.Present.push_back(measure.Read(value, unscaled));
      rows.Values.push_back(value);
      rows.Unscaled.push_back(unscaled);
    }
  }
  for (size_t d = 0; d < dims; ++d) {
    const std::vector<int32_t> remap = dimensions[d].Sort(Dimensions[d].Members);
    for (size_t r = 0; r < rows.Count; ++r) rows.Members[r * dims + d] = remap[rows.Members[r * dims + d]];
  }
  std::vector<bool> keepValues;
  for (const TCubeMeasure& m : Measures) keepValues.push_back(NeedsAllValues(m.CalcType));
  TCellSums sums(Dimensions, count);
  TCellKey key(dims);
  // A row belongs to every combination of its members with totals.
  for (size_t r = 0; r < rows.Count; ++r) {
    for (size_t mask = 0; mask < (size_t{1} << dims); ++mask) {
      for (size_t d = 0; d < dims; ++d) key[d] = (mask >> d) & 1 ? kTotal : rows.Members[r * dims + d];
      TAccumulator* cell = sums.Locate(key);
      for (size_t m = 0; m < count; ++m)
        if (rows.Present[r * count + m])
          cell[m].Add(rows.Values[r * count + m], rows.Unscaled[r * count + m], keepValues[m]);
    }
  }
  sums.ForEach([&](const TCellKey& cellKey, const TAccumulator* cell) {
    std::vector<TCubeValue>& figures = cells_[cellKey];
    for (size_t m = 0; m < count; ++m) figures.push_back(Figure(cell[m], Measures[m], measures[m]));
  });
  AddForecasts(*this);
}

const TCubeValue& TPivotCube::Cell(const TCellKey& members, size_t measure) const {
  static const TCubeValue kEmpty;
  auto found = cells_.find(members);
  return found == cells_.end() || measure >= found->second.size() ? kEmpty : found->second[measure];
}

}  // namespace quaver
