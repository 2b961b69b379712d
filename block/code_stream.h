// TCodeStream: the byte code of one compiled expression of a client block,
// with its opcodes, operators and operands, written while parsing and read
// back by the evaluator. Operands are little-endian and unaligned; numbers
// are 10-byte extended floats; variables and built-in entries are 8-byte
// references to objects that live as long as the parse result and the
// registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quaver {

enum TVLMOpcode : uint8_t {
  ocEnd = 0,          // ends the current code (index code, IN list items)
  ocVariable = 1,     // 8-byte TVar reference
  ocNumber = 3,       // 10-byte extended float
  ocString = 4,       // 4-byte length, then the bytes
  ocNull = 5,
  ocIndexedItem = 6,  // 8-byte TVar reference, index code, ocEnd
  ocRowCount = 8,
  ocFalse = 9,
  ocTrue = 10,
  ocInteger = 11,     // 10-byte extended float (integer literals)
  ocOperator = 22,    // 1-byte TVLMOperator
  ocCall = 100,       // 8-byte TBlockFunc reference; variadic entries add a 4-byte count
};

enum TVLMOperator : uint8_t {
  opAdd = 20,
  opSubtract = 21,
  opDivide = 22,
  opMultiply = 23,
  opConcat = 24,
  opNegate = 25,
  opPlus = 26,
  opLess = 40,
  opLessEqual = 41,
  opGreater = 42,
  opGreaterEqual = 43,
  opNotEqual = 44,
  opEqual = 45,
  opNot = 46,
  opAnd = 47,
  opOr = 48,
  opNotLess = 49,
  opNotGreater = 50,
  opIsNull = 51,
  opIsNotNull = 52,
  opIn = 53,  // 4-byte end offset; the list items follow in the code
};

class TCodeStream {
 public:
  size_t Size() const { return bytes_.size(); }
  bool Empty() const { return bytes_.empty(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  void Clear();

  void EmitOpcode(TVLMOpcode op);
  void EmitOperator(TVLMOperator op);
  void EmitNumber(double value);
  void EmitString(const std::string& text);
  void EmitPointer(const void* ref);
  void EmitInt32(int32_t value);
  void PatchInt32(size_t at, int32_t value);
  // When the code ends with "ocVariable ref", removes that instruction.
  bool TakeBackVariable(const void* ref);

  // Reading moves Position; reading past the end raises EVLMBlockError.
  size_t Position = 0;
  bool AtEnd() const { return Position >= bytes_.size(); }
  uint8_t ReadByte() { return *Take(1); }
  int32_t ReadInt32();
  double ReadNumber();
  std::string ReadString();
  template <class T>
  T* ReadPointer() {
    return reinterpret_cast<T*>(ReadPointerValue());
  }

 private:
  uintptr_t ReadPointerValue();
  // Inline: the evaluator reads every operand through it.
  const uint8_t* Take(size_t count) {
    if (Position > bytes_.size() || bytes_.size() - Position < count) InvalidCode();
    const uint8_t* data = bytes_.data() + Position;
    Position += count;
    return data;
  }
  [[noreturn]] static void InvalidCode();
  void Append(const uint8_t* data, size_t count);

  std::vector<uint8_t> bytes_;
};

// The 10-byte extended float that holds a double exactly, and back.
void EncodeExtended(double value, uint8_t out[10]);
double DecodeExtended(const uint8_t in[10]);

}  // namespace quaver
