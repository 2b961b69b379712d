#include "block/code_stream.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "block/block_error.h"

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

}  // namespace

void EncodeExtended(double value, uint8_t out[10]) {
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
    const double fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
    mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    signAndExponent |= static_cast<uint16_t>(exponent - 1 + ExtendedBias);
  }
  PutLittleEndian(mantissa, out, 8);
  PutLittleEndian(signAndExponent, out + 8, 2);
}

double DecodeExtended(const uint8_t in[10]) {
  const uint64_t mantissa = GetLittleEndian(in, 8);
  const auto signAndExponent = static_cast<uint16_t>(GetLittleEndian(in + 8, 2));
  const bool negative = (signAndExponent & 0x8000) != 0;
  const int exponent = signAndExponent & ExtendedMaxExponent;
  double value;
  if (exponent == ExtendedMaxExponent) {
    value = (mantissa << 1) != 0 ? std::numeric_limits<double>::quiet_NaN()
                                 : std::numeric_limits<double>::infinity();
  } else if (const int biased = exponent - ExtendedBias + 1023;
             biased >= 1 && biased <= 2046 && (mantissa >> 63) != 0 && (mantissa & 0x7FF) == 0) {
    // What a double wrote: its bits move over as they are.
    const uint64_t bits = (uint64_t{negative} << 63) | (static_cast<uint64_t>(biased) << 52) |
                          ((mantissa >> 11) & ((uint64_t{1} << 52) - 1));
    std::memcpy(&value, &bits, sizeof value);
    return value;
  } else {
    value = std::ldexp(static_cast<double>(mantissa), exponent - ExtendedBias - 63);
  }
  return negative ? -value : value;
}

void TCodeStream::Clear() {
  bytes_.clear();
  Position = 0;
}

void TCodeStream::Append(const uint8_t* data, size_t count) { bytes_.insert(bytes_.end(), data, data + count); }

void TCodeStream::EmitOpcode(TVLMOpcode op) { bytes_.push_back(op); }

void TCodeStream::EmitOperator(TVLMOperator op) {
  bytes_.push_back(ocOperator);
  bytes_.push_back(op);
}

void TCodeStream::EmitNumber(double value) {
  uint8_t buffer[10];
  EncodeExtended(value, buffer);
  Append(buffer, sizeof buffer);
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
}

bool TCodeStream::TakeBackVariable(const void* ref) {
  constexpr size_t instruction = 9;
  if (bytes_.size() < instruction) return false;
  const size_t at = bytes_.size() - instruction;
  if (bytes_[at] != ocVariable || GetLittleEndian(bytes_.data() + at + 1, 8) != reinterpret_cast<uintptr_t>(ref))
    return false;
  bytes_.resize(at);
  return true;
}

int32_t TCodeStream::ReadInt32() { return static_cast<int32_t>(static_cast<uint32_t>(GetLittleEndian(Take(4), 4))); }

double TCodeStream::ReadNumber() { return DecodeExtended(Take(10)); }

std::string TCodeStream::ReadString() {
  const int32_t length = ReadInt32();
  if (length < 0) throw EVLMBlockError("Invalid expression code");
  const uint8_t* data = Take(static_cast<size_t>(length));
  return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
}

uintptr_t TCodeStream::ReadPointerValue() { return static_cast<uintptr_t>(GetLittleEndian(Take(8), 8)); }

void TCodeStream::InvalidCode() { throw EVLMBlockError("Invalid expression code"); }

}  // namespace quaver
