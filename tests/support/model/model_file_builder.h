// ModelFileBuilder: writes model-file records by tag, with lengths computed
// or deliberately wrong, so every model fixture of the tests is code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quaver::test {

class ModelFileBuilder {
 public:
  using Rect = std::array<double, 4>;
  using Point = std::pair<double, double>;

  // A composite record: its sub-records follow until End, which writes the
  // end record and the length.
  ModelFileBuilder& Begin(int16_t tag);
  ModelFileBuilder& End();
  ModelFileBuilder& Int(int16_t tag, int32_t value);
  ModelFileBuilder& Ints(int16_t tag, const std::vector<int32_t>& values);
  ModelFileBuilder& Pair(int16_t tag, int32_t first, int32_t second);
  ModelFileBuilder& Byte(int16_t tag, uint8_t value);
  ModelFileBuilder& Double(int16_t tag, double value);
  ModelFileBuilder& Str(int16_t tag, const std::string& text);
  ModelFileBuilder& Bytes(int16_t tag, const std::string& payload);
  ModelFileBuilder& Rects(int16_t tag, const std::vector<Rect>& rects);
  ModelFileBuilder& Points(int16_t tag, const std::vector<Point>& points);
  // A 60-byte font whose height is the given value and face "Arial".
  ModelFileBuilder& Font(int16_t tag, int32_t height = -11);
  // The next record written, or the next composite begun, claims this
  // length instead of its true one.
  ModelFileBuilder& Length(int32_t length);
  ModelFileBuilder& Raw(const std::string& bytes);

  // Parts of a document as a new one writes them; its handle counter stands
  // past the default layer and area.
  ModelFileBuilder& DefaultSettings();
  ModelFileBuilder& Layer(int32_t handle, const std::string& name, bool visible, bool isDefault);
  ModelFileBuilder& Area(int32_t handle, const std::string& name, bool isMain);
  ModelFileBuilder& EmptyList(int16_t tag);

  const std::string& Data() const { return data_; }

  // The whole file of a new document: "Default Layer" 101, "Main Subject
  // Area" 102, five empty lists.
  static std::string NewDocument();

 private:
  void Header(int16_t tag, int32_t length);
  void PutInt(int32_t value);
  void PutDouble(double value);

  std::string data_;
  std::vector<std::pair<size_t, std::optional<int32_t>>> open_;  // length position, claimed length
  std::optional<int32_t> nextLength_;
};

}  // namespace quaver::test
