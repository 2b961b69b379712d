/*
 * Turns a pivot cube into bytes or XML text and reads the byte form back. Saving gathers
 * everything in a TWriter before the disk is touched; loading takes the whole file into a TReader,
 * whose checks turn short or out-of-range input into EReadError. The Read functions have to
 * consume fields in the order SaveCubeToFile emits them, with dimensions and measures ahead of the
 * cells, because a cell carries no counts of its own. The XML form is built from the same cube but
 * is not read back here.
 */
#include "builtins/cube_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "builtins/pivot_cube.h"
#include "platform/fib/character_sets.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "platform/xml/packet_entry.h"

namespace quaver {
namespace {

// The magic is compared and written as 6 characters; the terminating zero of the array does not go
// into the file.
const char kMagic[] = "QVCUBE";
constexpr uint16_t kVersion = 1;

class TWriter {
 public:
  // Copies the value's own bytes in host order, so the width in the file follows from T alone.
  // Callers cast enums, bools and sizes to a fixed-width type first; a plain size_t would make the
  // format depend on the build.
  template <class T>
  void Number(T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    data_.append(bytes, sizeof(T));
  }
  void Text(const std::string& text) {
    Number(static_cast<uint32_t>(text.size()));
    data_ += text;
  }
  void Raw(const char* bytes, size_t count) { data_.append(bytes, count); }
  const std::string& Data() const { return data_; }

 private:
  std::string data_;
};

// Walks a private copy of the file's bytes. at_ stays at or below data_.size(), which keeps the
// unsigned subtractions in Count and Take from wrapping.
class TReader {
 public:
  explicit TReader(std::string data) : data_(std::move(data)) {}
  template <class T>
  T Number() {
    T value;
    // The position in the buffer need not be aligned for T, so the bytes are copied and not read
    // through a cast pointer.
    std::memcpy(&value, Take(sizeof(T)), sizeof(T));
    return value;
  }
  std::string Text() {
    const uint32_t length = Number<uint32_t>();
    return std::string(Take(length), length);
  }
  // A count of items of at least minBytes each that the rest can hold.
  uint32_t Count(size_t minBytes) {
    const uint32_t count = Number<uint32_t>();
    // Bounds a count before anything loops on it: with 100 bytes left and minBytes 13, at most 7
    // items pass. Dividing the rest avoids the overflow that count * minBytes could have. minBytes
    // must not be zero.
    if (count > (data_.size() - at_) / minBytes) Invalid();
    return count;
  }
  // Hands out the next count bytes and moves past them. The pointer goes into data_, so it is good
  // only while the reader lives. The test compares with what is left, since at_ + count could
  // overflow.
  const char* Take(size_t count) {
    if (data_.size() - at_ < count) Invalid();
    const char* start = data_.data() + at_;
    at_ += count;
    return start;
  }
  bool AtEnd() const { return at_ == data_.size(); }
  [[noreturn]] static void Invalid() { throw EReadError("Invalid cube file"); }

 private:
  std::string data_;
  size_t at_ = 0;
};

// Writes the kind byte and then just the fields that kind uses, so an empty value takes one byte.
// Number() deduces its width from the field, so Unscaled and Scale must keep the 8 bytes and 1
// byte that ReadValue expects.
void WriteValue(TWriter& out, const TCubeValue& value) {
  out.Number(static_cast<uint8_t>(value.Kind));
  if (value.Kind == TCubeValue::vkNumber) out.Number(value.Number);
  if (value.Kind == TCubeValue::vkScaled) {
    out.Number(value.Unscaled);
    out.Number(value.Scale);
  }
}

TCubeValue ReadValue(TReader& in) {
  TCubeValue value;
  const uint8_t kind = in.Number<uint8_t>();
  // The byte is checked before the cast, so no kind beyond vkScaled gets into the cube.
  if (kind > TCubeValue::vkScaled) TReader::Invalid();
  value.Kind = static_cast<TCubeValue::TKind>(kind);
  if (value.Kind == TCubeValue::vkNumber) value.Number = in.Number<double>();
  if (value.Kind == TCubeValue::vkScaled) {
    value.Unscaled = in.Number<int64_t>();
    value.Scale = in.Number<int8_t>();
    // A scale counts decimal places: Unscaled 12345 with Scale 2 is 123.45. The upper bound of 18
    // keeps the power of ten within a signed 64-bit integer.
    if (value.Scale < 0 || value.Scale > 18) TReader::Invalid();
  }
  return value;
}

void ReadDimensions(TReader& in, TPivotCube& cube) {
  for (uint32_t count = in.Count(19), i = 0; i < count; ++i) {
    TCubeDimension d;
    d.FieldName = in.Text();
    d.AliasName = in.Text();
    d.DisplayName = in.Text();
    const uint8_t wrap = in.Number<uint8_t>();
    // Range check ahead of the cast, as for the value kinds; wt_Days is the highest wrap accepted.
    if (wrap > wt_Days) TReader::Invalid();
    d.WrapTo = static_cast<TDateWrapType>(wrap);
    d.Forecasting = in.Number<uint8_t>() != 0;
    d.ForecastMethod = in.Number<uint8_t>();
    d.HasForecastMember = in.Number<uint8_t>() != 0;
    for (uint32_t members = in.Count(4), m = 0; m < members; ++m) d.Members.push_back(in.Text());
    cube.Dimensions.push_back(std::move(d));
  }
}

void ReadMeasures(TReader& in, TPivotCube& cube) {
  // 13 is the size of a measure with empty texts: three 4-byte lengths and the calc type byte.
  for (uint32_t count = in.Count(13), i = 0; i < count; ++i) {
    TCubeMeasure m;
    m.FieldName = in.Text();
    m.AliasName = in.Text();
    const uint8_t type = in.Number<uint8_t>();
    if (type >= kCalcTypeCount) TReader::Invalid();
    m.CalcType = static_cast<TCalcType>(type);
    m.FormatString = in.Text();
    cube.Measures.push_back(std::move(m));
  }
}

void ReadCells(TReader& in, TPivotCube& cube) {
  const size_t dimensions = cube.Dimensions.size();
  // The smallest cell has 4 bytes per dimension and one kind byte per measure. With 2 dimensions
  // and 3 measures that is 11 bytes.
  for (uint32_t count = in.Count(dimensions * 4 + cube.Measures.size()), i = 0; i < count; ++i) {
    TCellKey key(dimensions);
    for (size_t d = 0; d < dimensions; ++d) {
      key[d] = in.Number<int32_t>();
      // Later code uses key[d] as an index into Members, so it has to be kTotal or an existing
      // member: with 3 members, -1 to 2 pass.
      if (key[d] < kTotal || key[d] >= static_cast<int32_t>(cube.Dimensions[d].Members.size())) TReader::Invalid();
    }
    std::vector<TCubeValue>& figures = cube.MutableCells()[key];
    // A key that occurs twice finds the figures of its first cell; clearing them lets the later
    // cell replace the earlier one, keeping one figure per measure.
    figures.clear();
    for (size_t m = 0; m < cube.Measures.size(); ++m) figures.push_back(ReadValue(in));
  }
}

}  // namespace

void SaveCubeToFile(const TPivotCube& cube, const std::string& fileName) {
  TWriter out;
  out.Raw(kMagic, 6);
  out.Number(kVersion);
  out.Number(static_cast<uint32_t>(cube.Dimensions.size()));
  for (const TCubeDimension& d : cube.Dimensions) {
    for (const std::string* text : {&d.FieldName, &d.AliasName, &d.DisplayName}) out.Text(*text);
    out.Number(static_cast<uint8_t>(d.WrapTo));
    out.Number(static_cast<uint8_t>(d.Forecasting));
    out.Number(d.ForecastMethod);
    out.Number(static_cast<uint8_t>(d.HasForecastMember));
    out.Number(static_cast<uint32_t>(d.Members.size()));
    for (const std::string& member : d.Members) out.Text(member);
  }
  out.Number(static_cast<uint32_t>(cube.Measures.size()));
  for (const TCubeMeasure& m : cube.Measures) {
    out.Text(m.FieldName);
    out.Text(m.AliasName);
    out.Number(static_cast<uint8_t>(m.CalcType));
    out.Text(m.FormatString);
  }
  // The number of figures is not stored per cell. The reader takes one per measure, so every cell
  // in the cube must hold exactly Measures.size() figures or the rest of the file is misread.
  out.Number(static_cast<uint32_t>(cube.Cells().size()));
  for (const auto& [key, figures] : cube.Cells()) {
    for (int32_t member : key) out.Number(member);
    for (const TCubeValue& value : figures) WriteValue(out, value);
  }
  std::ofstream file(NormalizePathDelimiters(fileName), std::ios::binary | std::ios::trunc);
  file.write(out.Data().data(), static_cast<std::streamsize>(out.Data().size()));
  file.close();
  // One test covers opening, writing and closing, as a failure in any of them leaves the stream in
  // a failed state. It has to follow close(), which flushes what is still buffered.
  if (!file) throw EWriteError(" Could not write to file " + fileName);
}

void LoadCubeFromFile(TPivotCube& cube, const std::string& fileName) {
  std::ifstream file(NormalizePathDelimiters(fileName), std::ios::binary);
  if (!file) throw EFOpenError("Cannot open file " + fileName);
  TReader in(std::string(std::istreambuf_iterator<char>(file), {}));
  // The operands run left to right, so the magic is taken before the version. A mismatch raises
  // before the cube is changed.
  if (std::string(in.Take(6), 6) != kMagic || in.Number<uint16_t>() != kVersion) TReader::Invalid();
  cube.Dimensions.clear();
  cube.Measures.clear();
  cube.MutableCells().clear();
  ReadDimensions(in, cube);
  ReadMeasures(in, cube);
  ReadCells(in, cube);
  // Bytes left over after the last cell make the file invalid too.
  if (!in.AtEnd()) TReader::Invalid();
}

std::string CubeToXml(const TPivotCube& cube, const std::string& charset) {
  auto utf8 = [&charset](const std::string& text) { return SetTextToUtf8(text, charset); };
  TSEPacketEntry root("PivotCube.");
  root.AddAttribute("Version", IntToStr(kVersion));
  TSEPacketEntry& dimensions = TSEPacketEntry::Create("Dimensions", root);
  for (const TCubeDimension& d : cube.Dimensions) {
    TSEPacketEntry& dimension = TSEPacketEntry::Create("Dimension", dimensions);
    dimension.AddAttribute("FieldName", utf8(d.FieldName));
    dimension.AddAttribute("AliasName", utf8(d.AliasName));
    dimension.AddAttribute("DisplayName", utf8(d.DisplayName));
    dimension.AddAttribute("WrapTo", IntToStr(d.WrapTo));
    dimension.AddAttribute("Forecasting", d.Forecasting ? "1" : "0");
    dimension.AddAttribute("ForecastMethod", IntToStr(d.ForecastMethod));
    for (size_t i = 0; i < d.Members.size(); ++i) {
      TSEPacketEntry& member = TSEPacketEntry::Create("Member", dimension);
      member.AddAttribute("Index", IntToStr(static_cast<int64_t>(i)));
      member.AddAttribute("Caption", utf8(d.Members[i]));
      // The forecast member is the last one by construction, so its position is enough to mark it;
      // the flag itself is not written on the dimension.
      if (d.HasForecastMember && i + 1 == d.Members.size()) member.AddAttribute("Forecast", "1");
    }
  }
  TSEPacketEntry& measures = TSEPacketEntry::Create("Measures", root);
  for (const TCubeMeasure& m : cube.Measures) {
    TSEPacketEntry& measure = TSEPacketEntry::Create("Measure", measures);
    measure.AddAttribute("FieldName", utf8(m.FieldName));
    measure.AddAttribute("AliasName", utf8(m.AliasName));
    measure.AddAttribute("CalcType", IntToStr(m.CalcType));
    measure.AddAttribute("FormatString", utf8(m.FormatString));
  }
  TSEPacketEntry& cells = TSEPacketEntry::Create("Cells", root);
  for (const auto& [key, figures] : cube.Cells()) {
    TSEPacketEntry& cell = TSEPacketEntry::Create("Cell", cells);
    std::string members;
    // Joins the key in dimension order, so a total in the first dimension and member 2 in the
    // second give "-1,2".
    for (int32_t member : key) members += (members.empty() ? "" : ",") + IntToStr(member);
    cell.AddAttribute("Members", members);
    for (size_t m = 0; m < figures.size(); ++m) {
      // Empty figures are left out, so a Value's position says nothing about its measure; the
      // Measure attribute carries the index.
      if (figures[m].Kind == TCubeValue::vkEmpty) continue;
      TSEPacketEntry& value = TSEPacketEntry::CreateWithText("Value", cell, figures[m].AsText());
      value.AddAttribute("Measure", IntToStr(static_cast<int64_t>(m)));
    }
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + root.AsXML() + "\r\n";
}

}  // namespace quaver
