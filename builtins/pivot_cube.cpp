#include "builtins/pivot_cube.h"

#include <algorithm>
#include <charconv>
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

// The value with leading zeros to the width (years with four digits).
std::string Padded(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

// The day a date is in, as DecodeDate sees it: before 1899-12-30 the
// integral part counts the days and the time is a positive fraction, so
// flooring would move a time of day into the day before.
TDateTime DayOf(TDateTime date) {
  int year, month, day;
  DecodeDate(date, year, month, day);
  return EncodeDate(year, month, day);
}

// Days since the Monday of the date's week.
int WeekdayOf(TDateTime date) { return (DayOfWeek(date) + 5) % 7; }

// ISO 8601: the week belongs to the year of its Thursday.
std::string IsoWeek(TDateTime date) {
  const TDateTime thursday = DayOf(date) - WeekdayOf(date) + 3;
  int year, month, day;
  DecodeDate(thursday, year, month, day);
  const int week = static_cast<int>((thursday - EncodeDate(year, 1, 1)) / 7) + 1;
  return Padded(year, 4) + " W" + Padded(week, 2);
}

// A member: its caption and what it sorts by.
struct TMember {
  std::string Caption;
  int Rank = 0;  // NULL 0, booleans and numbers 1, texts 2
  double Number = 0;
  int64_t Whole = 0;  // an exact number's integer, where doubles tie
  std::string Text;
};

bool MemberLess(const TMember& a, const TMember& b) {
  if (a.Rank != b.Rank) return a.Rank < b.Rank;
  if (a.Rank == 2) return CompareText(a.Text, b.Text) < 0 || (CompareText(a.Text, b.Text) == 0 && a.Text < b.Text);
  return a.Number < b.Number || (a.Number == b.Number && a.Whole < b.Whole);
}

// The number of the period a date wraps into; it sorts the periods.
double WrappedPeriod(TDateTime date, TDateWrapType wrap) {
  int year, month, day;
  DecodeDate(date, year, month, day);
  switch (wrap) {
    case wt_Years: return year;
    case wt_Quarter: return year * 10 + (month - 1) / 3;
    case wt_Months: return year * 100 + month;
    case wt_Week: return DayOf(date) - WeekdayOf(date);
    default: return DayOf(date);
  }
}

// The wrapped member of a date.
TMember WrappedDate(TDateTime date, TDateWrapType wrap) {
  int year, month, day;
  DecodeDate(date, year, month, day);
  TMember member;
  member.Rank = 1;
  member.Number = WrappedPeriod(date, wrap);
  const std::string yearText = Padded(year, 4);
  switch (wrap) {
    case wt_Years: member.Caption = yearText; break;
    case wt_Quarter: member.Caption = yearText + " Q" + IntToStr((month - 1) / 3 + 1); break;
    case wt_Months: member.Caption = yearText + "-" + Padded(month, 2); break;
    case wt_Week: member.Caption = IsoWeek(date); break;
    default: member.Caption = yearText + "-" + Padded(month, 2) + "-" + Padded(day, 2); break;
  }
  return member;
}

// Integers and NUMERIC/DECIMAL columns, read as their exact (scaled) integer.
bool IsExactField(const TField& field) {
  return field.Scale() > 0 || field.DataType() == ftBCD || IsIntegerFieldType(field.DataType());
}

int64_t ExactValue(const TField& field) {
  return field.Scale() > 0 ? field.GetData().AsInt64() : field.AsLargeInt();
}

// What a boolean, number or time sorts by: a time by its instant, since
// before 1899-12-30 its TDateTime falls as the day goes on.
double SortNumber(const Variant& value) {
  if (value.IsBoolean()) return value.AsBoolean() ? 1 : 0;
  return value.IsDate() ? DateTimeToInstant(value.AsDouble()) : value.AsDouble();
}

template <class T>
void AppendBytes(std::string& key, T value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

class TDimensionReader {
 public:
  TDimensionReader(TField& field, TDateWrapType wrap) : field_(field), wrap_(wrap), exact_(IsExactField(field)) {}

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
  // What tells members apart, as the server groups them: a kind letter,
  // then the exact integer of an integer or NUMERIC column, the text
  // without its trailing blanks, or the bytes of the number (0 for -0; a
  // wrapped date: its period).
  void KeyOf(const Variant& value, std::string& key) const {
    key.clear();
    if (value.IsNull() || value.IsEmpty()) {
      key = "N";
    } else if (value.IsDate() && wrap_ != wt_None) {
      key = "P";
      AppendBytes(key, WrappedPeriod(value.AsDouble(), wrap_));
    } else if (exact_) {
      key = "I";
      AppendBytes(key, ExactValue(field_));
    } else if (value.IsString()) {
      const std::string text = value.AsString();
      key = "S";
      key.append(text, 0, text.find_last_not_of(' ') + 1);
    } else if (value.IsBoolean()) {
      key = value.AsBoolean() ? "B1" : "B0";
    } else {
      const double number = value.AsDouble();
      key = "D";
      AppendBytes(key, number == 0 ? 0.0 : number);
    }
  }

  // The first value of a member gives its caption.
  TMember Describe(const Variant& value) const {
    TMember member;
    if (value.IsNull() || value.IsEmpty()) return member;
    if (value.IsDate() && wrap_ != wt_None) return WrappedDate(value.AsDouble(), wrap_);
    member.Caption = exact_ ? field_.AsString() : value.AsString();
    if (value.IsBoolean() || value.IsInteger() || value.IsFloat() || value.IsDate() || value.IsCurrency()) {
      member.Rank = 1;
      member.Number = SortNumber(value);
      if (exact_) member.Whole = ExactValue(field_);
      if (value.IsDate()) member.Caption = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value.AsDouble());
    } else {
      member.Rank = 2;
      member.Text = member.Caption;
    }
    return member;
  }

  TField& field_;
  TDateWrapType wrap_;
  bool exact_;
  std::vector<TMember> members_;
  std::unordered_map<std::string, int32_t> index_;
  std::string key_;
};

bool IsDateTimeField(const TField& field) {
  const TFieldType type = field.DataType();
  return type == ftDate || type == ftTime || type == ftDateTime;
}

// A measure's value of the current row: as a double, and exactly as a
// scaled integer where the column is NUMERIC, DECIMAL or an integer. A
// date's double and integer are its place in time: before 1899-12-30 its
// TDateTime falls as the day goes on, since the fraction counts forward
// from the day's start.
class TMeasureReader {
 public:
  explicit TMeasureReader(TField& field) : field_(field) {
    scale_ = static_cast<int8_t>(field.Scale());
    divisor_ = std::pow(10.0, scale_);
    exact_ = IsExactField(field);
    dated_ = !exact_ && IsDateTimeField(field);
  }
  bool Exact() const { return exact_; }
  // Whether the integer, not the double, orders the values.
  bool OrderedByInteger() const { return exact_ || dated_; }
  // Whether the figure is a point in time, figured on instants.
  bool TimeFigure(TCalcType type) const { return dated_ && IsValueFigure(type); }
  int8_t Scale() const { return scale_; }
  bool Read(double& value, int64_t& unscaled) const {
    if (field_.IsNull()) return false;
    if (exact_) {
      unscaled = ExactValue(field_);
      value = static_cast<double>(unscaled) / divisor_;
    } else {
      value = field_.AsFloat();
      if (dated_) {
        const TDateTimeUnits units = DateTimeToUnits(value);
        value = DateTimeToInstant(value);
        unscaled = static_cast<int64_t>(units.Days) * TimeUnitsPerDay + units.Units;
      }
    }
    return true;
  }

 private:
  TField& field_;
  bool exact_ = false;
  bool dated_ = false;
  int8_t scale_ = 0;
  double divisor_ = 1;
};

struct TAccumulator {
  int64_t Count = 0;
  double Sum = 0;
  __int128 Exact = 0;
  double Min = 0;
  double Max = 0;
  // The extremes of exact values, which a double cannot tell apart beyond 2^53.
  int64_t ExactMin = 0;
  int64_t ExactMax = 0;
  std::vector<double> Values;

  void Add(double value, int64_t unscaled, bool keepValues, bool byInteger) {
    if (Count == 0 || (byInteger ? unscaled < ExactMin : value < Min)) {
      Min = value;
      ExactMin = unscaled;
    }
    if (Count == 0 || (byInteger ? unscaled > ExactMax : value > Max)) {
      Max = value;
      ExactMax = unscaled;
    }
    ++Count;
    Sum += value;
    Exact += unscaled;
    if (keepValues) Values.push_back(value);
  }
};

// Sums of an exact column are exact, in its scale; so are its maxima and
// minima, but for integers a double holds exactly, which keep the number
// form they always had.
std::optional<__int128> ExactFigure(const TAccumulator& cell, TCalcType type, int8_t scale) {
  const auto extreme = [scale](int64_t value) -> std::optional<__int128> {
    constexpr int64_t kDoubleExact = int64_t{1} << 53;
    if (scale == 0 && value >= -kDoubleExact && value <= kDoubleExact) return std::nullopt;
    return value;
  };
  switch (type) {
    case ctSumma: return cell.Exact;
    case ctMax: return extreme(cell.ExactMax);
    case ctMin: return extreme(cell.ExactMin);
    default: return std::nullopt;
  }
}

TCubeValue Figure(const TAccumulator& cell, const TCubeMeasure& measure, const TMeasureReader& reader) {
  TCubeValue value;
  const std::optional<__int128> exact = ExactFigure(cell, measure.CalcType, reader.Scale());
  if (exact && reader.Exact() && cell.Count > 0) {
    if (*exact > INT64_MAX || *exact < INT64_MIN) throw EOverflow("Cube sum of " + measure.FieldName + " overflows");
    value.Kind = TCubeValue::vkScaled;
    value.Unscaled = static_cast<int64_t>(*exact);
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
    value.Number = reader.TimeFigure(measure.CalcType) ? InstantToDateTime(*figure) : *figure;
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
    const auto end = std::to_chars(text, text + sizeof text, Number, std::chars_format::general, 17).ptr;
    return std::string(text, end);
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

// The cells that have rows, each with its accumulators: memory follows the
// data, not every combination the dimensions allow. A combination is found
// by its number in mixed radix (member + 1 a dimension, 0 the total) while
// such numbers fit 64 bits, else by its packed bytes.
class TCellSums {
 public:
  TCellSums(const std::vector<TCubeDimension>& dimensions, size_t measures) : measures_(measures) {
    uint64_t cells = 1;
    for (const TCubeDimension& d : dimensions) {
      strides_.push_back(cells);
      radix_.push_back(d.Members.size() + 1);
      numbered_ = numbered_ && !__builtin_mul_overflow(cells, radix_.back(), &cells);
    }
  }

  // Valid until the next call.
  TAccumulator* Locate(const TCellKey& key) {
    size_t slot;
    if (numbered_) {
      slot = Slot(numbers_, Number(key));
    } else {
      PackKey(key, packed_);
      slot = Slot(bytes_, packed_);
    }
    return sums_.data() + slot * measures_;
  }

  // Every cell that has rows, with its key.
  template <class Visit>
  void ForEach(Visit visit) const {
    for (const auto& [number, slot] : numbers_) visit(Combination(number), sums_.data() + slot * measures_);
    for (const auto& [bytes, slot] : bytes_) visit(UnpackKey(bytes), sums_.data() + slot * measures_);
  }

 private:
  template <class Map, class Key>
  size_t Slot(Map& slots, const Key& key) {
    const auto [cell, added] = slots.try_emplace(key, cells_);
    if (added) sums_.resize(++cells_ * measures_);
    return cell->second;
  }

  uint64_t Number(const TCellKey& key) const {
    uint64_t number = 0;
    for (size_t d = 0; d < key.size(); ++d) number += static_cast<uint64_t>(key[d] + 1) * strides_[d];
    return number;
  }

  TCellKey Combination(uint64_t number) const {
    TCellKey key(radix_.size());
    for (size_t d = 0; d < key.size(); ++d) key[d] = static_cast<int32_t>(number / strides_[d] % radix_[d]) - 1;
    return key;
  }

  size_t measures_;
  size_t cells_ = 0;
  std::vector<uint64_t> strides_, radix_;
  bool numbered_ = true;
  std::unordered_map<uint64_t, size_t> numbers_;
  std::unordered_map<std::string, size_t> bytes_;
  std::vector<TAccumulator> sums_;  // measures_ a cell, in the order of the slots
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
  std::vector<bool> keepValues, byInteger;
  for (const TCubeMeasure& m : Measures) keepValues.push_back(NeedsAllValues(m.CalcType));
  for (const TMeasureReader& measure : measures) byInteger.push_back(measure.OrderedByInteger());
  TCellSums sums(Dimensions, count);
  TCellKey key(dims);
  // A row belongs to every combination of its members with totals.
  for (size_t r = 0; r < rows.Count; ++r) {
    for (size_t mask = 0; mask < (size_t{1} << dims); ++mask) {
      for (size_t d = 0; d < dims; ++d) key[d] = (mask >> d) & 1 ? kTotal : rows.Members[r * dims + d];
      TAccumulator* cell = sums.Locate(key);
      for (size_t m = 0; m < count; ++m)
        if (rows.Present[r * count + m])
          cell[m].Add(rows.Values[r * count + m], rows.Unscaled[r * count + m], keepValues[m], byInteger[m]);
    }
  }
  sums.ForEach([&](const TCellKey& cellKey, const TAccumulator* cell) {
    std::vector<TCubeValue>& figures = cells_[cellKey];
    for (size_t m = 0; m < count; ++m) figures.push_back(Figure(cell[m], Measures[m], measures[m]));
  });
  std::vector<bool> times;
  for (size_t m = 0; m < count; ++m) times.push_back(measures[m].TimeFigure(Measures[m].CalcType));
  AddForecasts(*this, times);
}

const TCubeValue& TPivotCube::Cell(const TCellKey& members, size_t measure) const {
  static const TCubeValue kEmpty;
  auto found = cells_.find(members);
  return found == cells_.end() || measure >= found->second.size() ? kEmpty : found->second[measure];
}

}  // namespace quaver
