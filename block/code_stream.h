// TCodeStream: the byte code of one compiled expression of a client block,
// with its opcodes, operators and operands, written while parsing and read
// back by the evaluator. Operands are little-endian and unaligned; numbers
// are 10-byte extended floats; variables and built-in entries are 8-byte
// references to objects that live as long as the parse result and the
// registry. The evaluator runs the instructions decoded from the bytes once
// (TCodeProgram), not the bytes themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/variant.h"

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

// One instruction of a code stream with its operands read.
struct TCodeInstruction {
  uint8_t Opcode = ocEnd;  // as written: opcodes without a meaning are kept and do nothing
  uint8_t Operator = 0;    // of ocOperator
  // The stream ends inside the operands: 1 in the first (the reference,
  // the operator, the number, the string), 2 in the second (the count of a
  // variadic call, the end offset of IN).
  uint8_t TruncatedAt = 0;
  int32_t Operand = 0;     // the count of a variadic call, the end offset of IN
  size_t Offset = 0;       // where the instruction starts in the stream
  const void* Ref = nullptr;  // the variable or the built-in entry
  Variant Literal;         // the number or the string pushed
  // Of a number literal whose digits fit no 64-bit integer (as the
  // server's literals must).
  bool PastRange = false;
  // A literal written with an exponent: a DOUBLE PRECISION value.
  bool DoubleLiteral = false;
};

// The instructions of a whole stream, in stream order; a truncated
// instruction is the last.
class TCodeProgram {
 public:
  std::vector<TCodeInstruction> Instructions;
  size_t StreamSize = 0;

  size_t Count() const { return Instructions.size(); }
  // The index of the instruction that starts at a stream position (Count()
  // for the end of the stream); -1 inside an instruction or past the end.
  int64_t IndexAt(size_t position) const;
  // The stream position of an instruction (the stream's size for Count()).
  size_t OffsetOf(size_t index) const { return index < Count() ? Instructions[index].Offset : StreamSize; }
};

// A number literal as written, and whether a minus sign stood before it.
struct TLiteralText {
  size_t At = 0;  // the stream position of its operand
  std::string Text;
  int32_t Token = 0;
  bool Negated = false;
};

class TCodeStream {
 public:
  size_t Size() const { return bytes_.size(); }
  bool Empty() const { return bytes_.empty(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  void Clear();

  void EmitOpcode(TVLMOpcode op);
  void EmitOperator(TVLMOperator op);
  void EmitNumber(long double value);
  // A number literal as written, token being its token in the parse: the
  // stream holds its extended value, and its instruction the exact value
  // that the text reads as.
  void EmitLiteral(const std::string& text, int32_t token);
  // The negation of the code since the literal of token, which the minus
  // sign stands right before: the two read as one negative literal, as the
  // server reads them, while the stream holds the literal and the negation.
  // Any other code is negated as written.
  void EmitNegation(int32_t token);
  void EmitString(const std::string& text);
  void EmitPointer(const void* ref);
  void EmitInt32(int32_t value);
  void PatchInt32(size_t at, int32_t value);
  // When the code ends with "ocVariable ref", removes that instruction.
  bool TakeBackVariable(const void* ref);

  // Where evaluation that does not start afresh goes on; evaluation leaves
  // it after the code it ran.
  size_t Position = 0;

  // The decoded instructions, kept until the code changes.
  const TCodeProgram& Program() const { return program_ ? *program_ : Decode(); }

 private:
  void Append(const uint8_t* data, size_t count);
  void Changed() { program_.reset(); }
  const TCodeProgram& Decode() const;

  std::vector<uint8_t> bytes_;
  // The texts of the literals, by the stream position of their operand.
  std::vector<TLiteralText> literals_;
  // Where the negations read into their literal stand.
  std::vector<size_t> negations_;
  mutable std::shared_ptr<const TCodeProgram> program_;
};

// Below this an integer literal, and a value computed from integer literals
// alone, is the double a block's number is, which holds it exactly and
// writes it with every digit; from it on a 64-bit integer.
inline constexpr int64_t kLeastExactInteger = 1000000000000000;

// The 10-byte extended float that holds a double exactly, and back; the
// whole 64-bit mantissa keeps 18 decimal digits and any 64-bit integer.
void EncodeExtended(long double value, uint8_t out[10]);
long double DecodeExtended(const uint8_t in[10]);

}  // namespace quaver
