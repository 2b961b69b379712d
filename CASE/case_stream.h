// The model file's record primitives: tag-length-value records over a
// TStream64, every integer little-endian and assembled byte by byte, and the
// list reader every model class reads its sub-records with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/stream64.h"
#include "platform/rtl/exceptions.h"

namespace quaver {

using TCaseStreamTag = int16_t;

void WriteTag(TStream64& stream, TCaseStreamTag tag);
TCaseStreamTag ReadTag(TStream64& stream);
void WriteInt(TStream64& stream, int32_t value);
int32_t ReadInt(TStream64& stream);
void WriteByteValue(TStream64& stream, uint8_t value);
uint8_t ReadByteValue(TStream64& stream);
void WriteDouble(TStream64& stream, double value);
double ReadDouble(TStream64& stream);
void WriteChars(TStream64& stream, const std::string& text);
std::string ReadChars(TStream64& stream, int32_t count);
void WriteBytes(TStream64& stream, const void* buffer, int32_t count);
void ReadBytes(TStream64& stream, void* buffer, int32_t count);

// A read error that knows where it happened: the byte at which the data ran
// out (or the bad length field) and the innermost record being read.
class EModelReadError : public EReadError {
 public:
  EModelReadError(int64_t offset, TCaseStreamTag tag, const std::string& detail = {});
  const char* ClassName() const override { return "EReadError"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EModelReadError>(*this); }
  [[noreturn]] void Raise() const override { throw EModelReadError(*this); }
  int64_t Offset() const { return offset_; }
  TCaseStreamTag Tag() const { return tag_; }

 private:
  int64_t offset_;
  TCaseStreamTag tag_;
};

// Writing composite records: BeginRecord writes the tag and a length of 0 and
// answers where the length lies; EndRecord writes the end record and
// back-patches the length.
int64_t BeginRecord(TStream64& stream, TCaseStreamTag tag);
void EndRecord(TStream64& stream, int64_t lengthPosition);

void WriteIntRecord(TStream64& stream, TCaseStreamTag tag, int32_t value);
void WriteIntPairRecord(TStream64& stream, TCaseStreamTag tag, int32_t first, int32_t second);
void WriteByteRecord(TStream64& stream, TCaseStreamTag tag, uint8_t value);
void WriteBoolRecord(TStream64& stream, TCaseStreamTag tag, bool value);
void WriteDoubleRecord(TStream64& stream, TCaseStreamTag tag, double value);
void WriteStringRecord(TStream64& stream, TCaseStreamTag tag, const std::string& text);
void WriteBytesRecord(TStream64& stream, TCaseStreamTag tag, const void* buffer, int32_t count);

// One sub-record as the list reader met it.
struct TRecordHeader {
  TCaseStreamTag Tag = 0;
  int32_t Length = 0;
  int64_t Start = 0;  // position of the payload's first byte
  int64_t End() const { return Start + Length; }
};

// Reads sub-records up to and including the end record. Handler answers
// whether it knew the tag; unknown records are skipped by their length. A
// known record that read less than its length has the surplus skipped.
// Read errors leave tagged with Owner or the sub-record they happened in.
using TRecordHandler = std::function<bool(const TRecordHeader&)>;
void ReadRecords(TStream64& stream, TCaseStreamTag owner, const TRecordHandler& handler);

// The payload of a known scalar sub-record, checked against its length: a
// record shorter than the value is a read error.
int32_t ReadIntField(TStream64& stream, const TRecordHeader& h);
void ReadIntPairField(TStream64& stream, const TRecordHeader& h, int32_t& first, int32_t& second);
bool ReadBoolField(TStream64& stream, const TRecordHeader& h);
uint8_t ReadByteField(TStream64& stream, const TRecordHeader& h);
double ReadDoubleField(TStream64& stream, const TRecordHeader& h);
std::string ReadStringField(TStream64& stream, const TRecordHeader& h);
// A run of int32 values filling the record's length.
std::vector<int32_t> ReadIntsField(TStream64& stream, const TRecordHeader& h);
// Reads at most count bytes of the payload into buffer and answers how many;
// a record of another length is noted as a load problem.
int32_t ReadBytesField(TStream64& stream, const TRecordHeader& h, void* buffer, int32_t count);

// Problems a load met and got past (surplus bytes, dropped links). The
// document's loader collects them for the thread it runs on.
void NoteLoadProblem(const std::string& message);
// Coordinates out of reach that a load put at the origin: no problem for
// the load, which goes on, but for a caller that shows where objects lie.
// Collected beside the problems.
void NoteCoordinatesReset(const std::string& message);
class TLoadProblems {
 public:
  TLoadProblems();
  ~TLoadProblems();
  TLoadProblems(const TLoadProblems&) = delete;
  TLoadProblems& operator=(const TLoadProblems&) = delete;
  const std::vector<std::string>& Messages() const { return messages_; }
  const std::vector<std::string>& Resets() const { return resets_; }

 private:
  friend void NoteLoadProblem(const std::string& message);
  friend void NoteCoordinatesReset(const std::string& message);
  std::vector<std::string> messages_, resets_;
  TLoadProblems* outer_;
};

}  // namespace quaver
