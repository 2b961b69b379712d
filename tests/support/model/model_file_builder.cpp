/*
 * Appends records to one growing byte string: a two-byte tag and a four-byte length, both low byte
 * first, then the payload. Plain records know their length beforehand, while a composite starts
 * with a zero length that End overwrites once the sub-records stand behind it. A length given
 * through Length waits in nextLength_ until the next header or Begin takes it. Nesting is a stack
 * in open_, so a composite has its real length in Data only after its End.
 */
#include "tests/support/model/model_file_builder.h"

#include <cstring>
#include <stdexcept>

namespace quaver::test {

void ModelFileBuilder::PutInt(int32_t value) {
  for (int i = 0; i < 4; ++i) data_ += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
}

void ModelFileBuilder::PutDouble(double value) {
  // The bit pattern is copied and then shifted out, so the bytes come low first on any host: 1.0
  // gives six zero bytes, F0 and 3F.
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  for (int i = 0; i < 8; ++i) data_ += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

void ModelFileBuilder::Header(int16_t tag, int32_t length) {
  data_ += static_cast<char>(tag & 0xFF);
  data_ += static_cast<char>((tag >> 8) & 0xFF);
  // A waiting claim wins over the true length and is used up here, so it reaches one record only.
  PutInt(nextLength_.value_or(length));
  nextLength_.reset();
}

ModelFileBuilder& ModelFileBuilder::Length(int32_t length) {
  nextLength_ = length;
  return *this;
}

ModelFileBuilder& ModelFileBuilder::Begin(int16_t tag) {
  // The claim is taken away before Header could spend it on the placeholder, which End overwrites.
  // It is kept with the position of the length field, the last four bytes written so far.
  const std::optional<int32_t> claim = nextLength_;
  nextLength_.reset();
  Header(tag, 0);
  open_.push_back({data_.size() - 4, claim});
  return *this;
}

ModelFileBuilder& ModelFileBuilder::End() {
  if (open_.empty()) throw std::logic_error("End without Begin");
  // The end record is tag 0 with length 0. It is appended without Header, so a waiting claim stays
  // for the record after it.
  data_.append(6, '\0');
  const auto [position, claim] = open_.back();
  open_.pop_back();
  // The length counts what follows the length field, end record included. An empty composite at
  // the start of the data has position 2 and size 12, so 12 - 2 - 4 = 6.
  const int32_t length = claim.value_or(static_cast<int32_t>(data_.size() - position - 4));
  for (int i = 0; i < 4; ++i) data_[position + i] = static_cast<char>((static_cast<uint32_t>(length) >> (8 * i)) & 0xFF);
  return *this;
}

ModelFileBuilder& ModelFileBuilder::Int(int16_t tag, int32_t value) { return Ints(tag, {value}); }

ModelFileBuilder& ModelFileBuilder::Ints(int16_t tag, const std::vector<int32_t>& values) {
  Header(tag, static_cast<int32_t>(values.size() * 4));
  for (int32_t v : values) PutInt(v);
  return *this;
}

ModelFileBuilder& ModelFileBuilder::Pair(int16_t tag, int32_t first, int32_t second) { return Ints(tag, {first, second}); }

ModelFileBuilder& ModelFileBuilder::Byte(int16_t tag, uint8_t value) {
  return Bytes(tag, std::string(1, static_cast<char>(value)));
}

ModelFileBuilder& ModelFileBuilder::Double(int16_t tag, double value) {
  Header(tag, 8);
  PutDouble(value);
  return *this;
}

ModelFileBuilder& ModelFileBuilder::Str(int16_t tag, const std::string& text) { return Bytes(tag, text); }

ModelFileBuilder& ModelFileBuilder::Bytes(int16_t tag, const std::string& payload) {
  Header(tag, static_cast<int32_t>(payload.size()));
  data_ += payload;
  return *this;
}

ModelFileBuilder& ModelFileBuilder::Rects(int16_t tag, const std::vector<Rect>& rects) {
  Header(tag, static_cast<int32_t>(rects.size() * 32));
  for (const Rect& r : rects)
    for (double v : r) PutDouble(v);
  return *this;
}

ModelFileBuilder& ModelFileBuilder::Points(int16_t tag, const std::vector<Point>& points) {
  Header(tag, static_cast<int32_t>(points.size() * 16));
  for (const Point& p : points) {
    PutDouble(p.first);
    PutDouble(p.second);
  }
  return *this;
}

ModelFileBuilder& ModelFileBuilder::Font(int16_t tag, int32_t height) {
  std::string font(60, '\0');
  // The default height -11 is FFFFFFF5 unsigned, stored as F5 FF FF FF.
  for (int i = 0; i < 4; ++i) font[i] = static_cast<char>((static_cast<uint32_t>(height) >> (8 * i)) & 0xFF);
  // 400 is 0x190: 0x90 goes here and 0x01 into the next byte.
  font[16] = static_cast<char>(0x90);  // lfWeight 400
  font[17] = 0x01;
  // Five bytes are copied without a terminator; the zero fill of the buffer ends the name.
  std::memcpy(&font[28], "Arial", 5);
  return Bytes(tag, font);
}

ModelFileBuilder& ModelFileBuilder::Raw(const std::string& bytes) {
  data_ += bytes;
  return *this;
}

ModelFileBuilder& ModelFileBuilder::DefaultSettings() {
  Pair(11, 7200, 7200).Int(13, 1).Int(21, 103).Int(14, 0).Double(16, 20.0).Byte(17, 0).Int(18, 0).Int(19, 50);
  Byte(29, 0).Int(25, 1).Int(27, 5).Pair(26, 10, 10).Byte(28, 1).Int(33, 0).Int(34, 0).Byte(20, 0);
  return Str(31, "").Str(32, "").Str(35, "").Str(36, "").Str(37, "");
}

ModelFileBuilder& ModelFileBuilder::Layer(int32_t handle, const std::string& name, bool visible, bool isDefault) {
  return Begin(601).Int(606, handle).Str(602, name).Byte(604, visible).Byte(605, isDefault).End();
}

ModelFileBuilder& ModelFileBuilder::Area(int32_t handle, const std::string& name, bool isMain) {
  return Begin(651).Int(655, handle).Str(652, name).Byte(654, isMain).End();
}

ModelFileBuilder& ModelFileBuilder::EmptyList(int16_t tag) { return Begin(tag).End(); }

std::string ModelFileBuilder::NewDocument() {
  ModelFileBuilder b;
  b.Begin(10).DefaultSettings();
  b.Begin(600).Layer(101, "Default Layer", true, true).End();
  b.Begin(650).Area(102, "Main Subject Area", true).End();
  for (int16_t tag : {12, 255, 257, 258, 256}) b.EmptyList(tag);
  return b.End().Data();
}

}  // namespace quaver::test
