#include "block/code_stream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "block/block_error.h"
#include "block/block_functions.h"
#include "platform/rtl/decimal_number.h"
#include "platform/rtl/scaled_value.h"

namespace quaver {
namespace {

constexpr int ExtendedBias = 16383;
constexpr uint16_t ExtendedMaxExponent = 0x7FFF;

void PutLittleEndian(uint64_t value, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLittleEndian(const uint8_t* in, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

// An integer literal is a double, as every number of a block's code is,
// while a double holds it exactly (up to 2^53); past that it is a 64-bit
// integer, so that BIGINT's whole range survives. One past 64 bits can only
// be a double, and is past the range.
void ReadIntegerLiteral(TCodeInstruction& i, long double value) {
  if (value != std::trunc(value) || std::fabs(value) <= 0x1p53L || !(value >= -0x1p63L && value < 0x1p63L)) {
    i.Literal = Variant(static_cast<double>(value));
    i.PastRange = value == std::trunc(value) && std::fabs(value) >= 0x1p63L;
    return;
  }
  i.Literal = Variant(static_cast<long long>(value));
}

// A number literal is the exact decimal it was written as: the fewest
// digits, up to 19, that read back to the same extended value (its 64-bit
// mantissa tells apart every 19-digit decimal of up to 18 decimals). What
// fits no 64-bit scaled integer and a double's constant stay doubles; one
// with decimals whose digits fit no 64-bit integer is past the range.
void ReadNumberLiteral(TCodeInstruction& i, long double value) {
  i.Literal = Variant(static_cast<double>(value));
  if (!std::isfinite(value)) return;
  char text[40];
  for (int digits = 1; digits <= 19; ++digits) {
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, digits - 1);
    long double back = 0;
    std::from_chars(text, written.ptr, back);
    if (back != value) continue;
    DecimalNumber number;
    ParseDecimal(std::string_view(text, static_cast<size_t>(written.ptr - text)), '.', number);
    const int scale = std::max(0, number.Length() - number.Exponent);
    int64_t unscaled = 0;
    if (scale > 18) return;
    if (DecimalToScaled(number, scale, unscaled)) {
      i.Literal = Variant::Scaled(unscaled, scale);
    } else if (scale > 0) {
      i.PastRange = true;
    }
    return;
  }
}

void ReadLiteral(TCodeInstruction& i, long double value) {
  if (i.Opcode == ocInteger)
    ReadIntegerLiteral(i, value);
  else
    ReadNumberLiteral(i, value);
}

// A literal as the server reads its text, with the minus sign before it:
// with an exponent a double; else its digits as a 64-bit integer of the
// decimals written (past 18 rounded to 18), and past 64 bits out of range.
void ReadWrittenLiteral(TCodeInstruction& i, const TLiteralText& literal) {
  const std::string& text = literal.Text;
  DecimalNumber number;
  if (!ParseDecimal((literal.Negated ? "-" : "") + (text.starts_with('.') ? "0" + text : text), '.', number)) return;
  i.PastRange = false;
  if (text.find_first_of("eE") != std::string::npos) {
    double value = 0;
    i.DoubleLiteral = true;
    i.PastRange = !DecimalToDouble(number, value);
    i.Literal = Variant(value);
    return;
  }
  const size_t point = text.find('.');
  const int scale = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
  int64_t unscaled = 0;
  if (!DecimalToScaled(number, scale, unscaled)) {
    i.PastRange = true;
    return;
  }
  if (scale > MaxCurrencyScale) {
    DecimalToScaled(number, MaxCurrencyScale, unscaled);
    i.Literal = ExactScaledValue(unscaled, MaxCurrencyScale);
  } else if (i.Opcode == ocInteger && unscaled > -kLeastExactInteger && unscaled < kLeastExactInteger) {
    i.Literal = Variant(static_cast<double>(unscaled));
  } else {
    i.Literal = ExactScaledValue(unscaled, scale);
  }
}

// Extended precision keeps every digit of a BIGINT and of an 18-digit
// NUMERIC literal.
long double ExtendedValue(const std::string& text) {
  const std::string padded = text.starts_with('.') ? "0" + text : text;
  long double value = 0;
  std::from_chars(padded.data(), padded.data() + padded.size(), value);
  return value;
}

}  // namespace

void EncodeExtended(long double value, uint8_t out[10]) {
  uint16_t signAndExponent = std::signbit(value) ? 0x8000 : 0;
  uint64_t mantissa = 0;
  if (std::isnan(value)) {
    signAndExponent |= ExtendedMaxExponent;
    mantissa = 0xC000000000000000ull;
  } else if (std::isinf(value)) {
    signAndExponent |= ExtendedMaxExponent;
    mantissa = 0x8000000000000000ull;
  } else if (value != 0) {
    int exponent = 0;
    const long double fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
    mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    signAndExponent |= static_cast<uint16_t>(exponent - 1 + ExtendedBias);
  }
  PutLittleEndian(mantissa, out, 8);
  PutLittleEndian(signAndExponent, out + 8, 2);
}

long double DecodeExtended(const uint8_t in[10]) {
  const uint64_t mantissa = GetLittleEndian(in, 8);
  const auto signAndExponent = static_cast<uint16_t>(GetLittleEndian(in + 8, 2));
  const int exponent = signAndExponent & ExtendedMaxExponent;
  long double value;
  if (exponent == ExtendedMaxExponent)
    value = (mantissa << 1) != 0 ? std::numeric_limits<long double>::quiet_NaN()
                                 : std::numeric_limits<long double>::infinity();
  else
    value = std::ldexp(static_cast<long double>(mantissa), exponent - ExtendedBias - 63);
  return (signAndExponent & 0x8000) != 0 ? -value : value;
}

void TCodeStream::Clear() {
  bytes_.clear();
  literals_.clear();
  negations_.clear();
  Position = 0;
  Changed();
}

void TCodeStream::Append(const uint8_t* data, size_t count) {
  bytes_.insert(bytes_.end(), data, data + count);
  Changed();
}

void TCodeStream::EmitOpcode(TVLMOpcode op) { Append(reinterpret_cast<const uint8_t*>(&op), 1); }

void TCodeStream::EmitOperator(TVLMOperator op) {
  const uint8_t instruction[2] = {ocOperator, op};
  Append(instruction, sizeof instruction);
}

void TCodeStream::EmitNumber(long double value) {
  uint8_t buffer[10];
  EncodeExtended(value, buffer);
  Append(buffer, sizeof buffer);
}

void TCodeStream::EmitLiteral(const std::string& text, int32_t token) {
  literals_.push_back({.At = bytes_.size(), .Text = text, .Token = token});
  EmitNumber(ExtendedValue(text));
}

void TCodeStream::EmitNegation(int32_t token) {
  const auto literal = std::find_if(literals_.rbegin(), literals_.rend(),
                                    [token](const TLiteralText& l) { return l.Token == token; });
  if (literal != literals_.rend()) {
    literal->Negated = true;
    negations_.push_back(bytes_.size());
  }
  EmitOperator(opNegate);
}

void TCodeStream::EmitString(const std::string& text) {
  EmitInt32(static_cast<int32_t>(text.size()));
  Append(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void TCodeStream::EmitPointer(const void* ref) {
  uint8_t buffer[8];
  PutLittleEndian(reinterpret_cast<uintptr_t>(ref), buffer, sizeof buffer);
  Append(buffer, sizeof buffer);
}

void TCodeStream::EmitInt32(int32_t value) {
  uint8_t buffer[4];
  PutLittleEndian(static_cast<uint32_t>(value), buffer, sizeof buffer);
  Append(buffer, sizeof buffer);
}

void TCodeStream::PatchInt32(size_t at, int32_t value) {
  if (at + 4 > bytes_.size()) throw EVLMBlockError("Invalid expression code");
  PutLittleEndian(static_cast<uint32_t>(value), bytes_.data() + at, 4);
  Changed();
}

bool TCodeStream::TakeBackVariable(const void* ref) {
  constexpr size_t instruction = 9;
  if (bytes_.size() < instruction) return false;
  const size_t at = bytes_.size() - instruction;
  if (bytes_[at] != ocVariable || GetLittleEndian(bytes_.data() + at + 1, 8) != reinterpret_cast<uintptr_t>(ref))
    return false;
  bytes_.resize(at);
  Changed();
  return true;
}

int64_t TCodeProgram::IndexAt(size_t position) const {
  if (position == StreamSize) return static_cast<int64_t>(Count());
  const auto at = std::lower_bound(Instructions.begin(), Instructions.end(), position,
                                   [](const TCodeInstruction& i, size_t p) { return i.Offset < p; });
  if (at == Instructions.end() || at->Offset != position) return -1;
  return at - Instructions.begin();
}

namespace {

// Reads the stream from its start as the evaluator would, instruction by
// instruction, up to its end or to the first operand cut off.
class TDecoder {
 public:
  TDecoder(const std::vector<uint8_t>& bytes, const std::vector<TLiteralText>& literals,
           const std::vector<size_t>& negations)
      : bytes_(bytes), literals_(literals), negations_(negations) {}

  TCodeProgram Decode() {
    TCodeProgram program;
    program.StreamSize = bytes_.size();
    while (at_ < bytes_.size()) {
      TCodeInstruction& i = program.Instructions.emplace_back();
      i.Offset = at_;
      i.Opcode = bytes_[at_++];
      i.TruncatedAt = ReadOperands(i);
      if (i.TruncatedAt != 0) break;
      if (IsReadNegation(i)) program.Instructions.pop_back();
    }
    return program;
  }

 private:
  // 0 when every operand was there, else the operand cut off.
  uint8_t ReadOperands(TCodeInstruction& i) {
    switch (i.Opcode) {
      case ocVariable:
      case ocIndexedItem: return ReadRef(i) ? 0 : 1;
      case ocNumber:
      case ocInteger:
        if (!Has(10)) return 1;
        ReadLiteral(i, DecodeExtended(bytes_.data() + at_));
        if (const TLiteralText* literal = Literal()) ReadWrittenLiteral(i, *literal);
        at_ += 10;
        return 0;
      case ocString: return ReadString(i) ? 0 : 1;
      case ocOperator: {
        uint64_t op = 0;
        if (!Read(1, op)) return 1;
        i.Operator = static_cast<uint8_t>(op);
        if (i.Operator != opIn) return 0;
        return ReadInt32(i.Operand) ? 0 : 2;
      }
      case ocCall: {
        if (!ReadRef(i)) return 1;
        // Only a variadic entry carries a count. A call of no entry fails,
        // so nothing after it is ever read.
        const auto* entry = static_cast<const TBlockFunc*>(i.Ref);
        if (!entry || !entry->Func) {
          at_ = bytes_.size();
          return 0;
        }
        if (entry->ArgCount >= 0) return 0;
        return ReadInt32(i.Operand) ? 0 : 2;
      }
      default: return 0;
    }
  }

  // The text of the literal whose operand is at the read position.
  // A negation its literal took in: nothing is left to do.
  bool IsReadNegation(const TCodeInstruction& i) const {
    return i.Opcode == ocOperator && i.Operator == opNegate &&
           std::binary_search(negations_.begin(), negations_.end(), i.Offset);
  }

  const TLiteralText* Literal() const {
    const auto at = std::lower_bound(literals_.begin(), literals_.end(), at_,
                                     [](const TLiteralText& literal, size_t p) { return literal.At < p; });
    return at != literals_.end() && at->At == at_ ? &*at : nullptr;
  }

  bool ReadString(TCodeInstruction& i) {
    int32_t length = 0;
    if (!ReadInt32(length) || length < 0 || !Has(static_cast<size_t>(length))) return false;
    i.Literal = Variant(std::string(reinterpret_cast<const char*>(bytes_.data() + at_), static_cast<size_t>(length)));
    at_ += static_cast<size_t>(length);
    return true;
  }

  bool ReadRef(TCodeInstruction& i) {
    uint64_t ref = 0;
    if (!Read(8, ref)) return false;
    i.Ref = reinterpret_cast<const void*>(static_cast<uintptr_t>(ref));
    return true;
  }

  bool ReadInt32(int32_t& value) {
    uint64_t bits = 0;
    if (!Read(4, bits)) return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(bits));
    return true;
  }

  bool Has(size_t count) const { return bytes_.size() - at_ >= count; }

  bool Read(size_t count, uint64_t& value) {
    if (!Has(count)) return false;
    value = GetLittleEndian(bytes_.data() + at_, count);
    at_ += count;
    return true;
  }

  const std::vector<uint8_t>& bytes_;
  const std::vector<TLiteralText>& literals_;
  const std::vector<size_t>& negations_;
  size_t at_ = 0;
};

}  // namespace

const TCodeProgram& TCodeStream::Decode() const {
  program_ = std::make_shared<const TCodeProgram>(TDecoder(bytes_, literals_, negations_).Decode());
  return *program_;
}

}  // namespace quaver
