/*
 * Turns column values into script text and copies blob bytes into a side file. Numbers and text
 * start from the value's own string form, floats from its double; the quoting and float helpers do
 * the final spelling.
 */
#include "extract/data_values.h"

#include <ibase.h>

#include "engine/float_literal.h"
#include "engine/output_values.h"
#include "engine/sql_quoting.h"
#include "engine/stream64.h"
#include "platform/fib/character_sets.h"
#include "platform/fib/xsqlvar.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

std::string HexNumber(int64_t value) {
  std::string digits = IntToHex(value, 1);
  // 80000000 becomes 080000000, while 7FFFFFFF and the nine-digit 100000000 stay as they are.
  if (digits.size() == 8 && value > INT32_MAX) digits.insert(0, "0");
  return digits;
}

}  // namespace

// Offset 255 and length 16 give :hFF_10.
std::string BlobReferenceText(int64_t offset, int64_t length) {
  return ":h" + HexNumber(offset) + "_" + HexNumber(length);
}

void AppendBlobSegments(const TFIBXSQLVAR& value, TStream64& stream) {
  SaveBlobSegments(value, [&stream](const char* bytes, size_t length) {
    stream.WriteBuffer(bytes, static_cast<int32_t>(length));
  });
}

std::string ExactNumberText(const TFIBXSQLVAR& value) {
  std::string text = value.AsString();
  // Without a point the zeros are significant: 100 must stay 100. With one, 12.500 becomes 12.5,
  // and 3.000 first becomes "3.", then 3.
  if (value.Scale() >= 0 || text.find('.') == std::string::npos) return text;
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string FloatLiteral(const TFIBXSQLVAR& value) {
  return FloatToSQLLiteral(value.AsDouble(), value.SQLType() == SQL_FLOAT);
}

std::string TextLiteral(const TFIBXSQLVAR& value, const std::string& scriptSet, bool trimRight) {
  const std::string set = CharacterSetName(value.CharacterSetId());
  std::string bytes = value.AsString();
  // Blanks and control characters go, a NUL stays: it is data.
  if (trimRight && set != "OCTETS") {
    // The scan stops at a NUL, so blanks before it survive too.
    size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] != '\0' && static_cast<unsigned char>(bytes[end - 1]) <= ' ') --end;
    bytes.resize(end);
  }
  return StoredTextLiteral(bytes, set, scriptSet);
}

}  // namespace quaver
