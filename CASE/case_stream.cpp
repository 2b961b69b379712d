/*
 * Reads and writes records made of a 2-byte tag, a 4-byte length and a payload. Numbers pass
 * through WriteLE and ReadLE, so the bytes do not depend on the host's byte order. A composite
 * record is opened by BeginRecord and closed by EndRecord; on the way back ReadRecords walks its
 * sub-records and hands each header to a handler, which reads the payload with one of the field
 * functions. Damage that stops the reading leaves as EModelReadError, while a length mismatch that
 * can be got past is noted in the thread's current TLoadProblems.
 */
#include "CASE/case_stream.h"

#include <algorithm>
#include <cstring>


namespace quaver {

namespace {

// Puts out the lowest byte first: 0x0102 with width 2 becomes 02 01. Width must not exceed 8, the
// size of the local buffer.
void WriteLE(TStream64& stream, uint64_t value, int width) {
  uint8_t bytes[8];
  for (int i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  stream.WriteBuffer(bytes, width);
}

uint64_t ReadLE(TStream64& stream, int width) {
  uint8_t bytes[8];
  stream.ReadBuffer(bytes, width);
  uint64_t value = 0;
  // The cast to 64 bits has to come before the shift, because a shifted uint8_t is promoted only
  // to int and bytes 4 to 7 would be shifted past its width.
  for (int i = 0; i < width; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

// Tag 0 marks the end record and names no real one, so the text then gives the offset alone. With
// tag 50 and no detail it reads "Read error at byte 120 in record 50".
std::string ReadErrorText(int64_t offset, TCaseStreamTag tag, const std::string& detail) {
  std::string text = "Read error at byte " + std::to_string(offset);
  if (tag != 0) text += " in record " + std::to_string(tag);
  if (!detail.empty()) text += ": " + detail;
  return text;
}

// The stream's own read error becomes one that says where: at the end of
// the data, which is where a short read stops.
[[noreturn]] void RaiseAt(TStream64& stream, TCaseStreamTag tag) { throw EModelReadError(stream.Size(), tag); }

void CheckLength(TStream64& stream, const TRecordHeader& h) {
  // Start lies just behind the 4-byte length, so Start - 4 points at the bad length field itself.
  // Checking the sign first also keeps End() from lying before Start.
  if (h.Length < 0)
    throw EModelReadError(h.Start - 4, h.Tag, "negative length " + std::to_string(h.Length));
  if (h.End() > stream.Size())
    throw EModelReadError(stream.Size(), h.Tag,
                          "length " + std::to_string(h.Length) + " runs past the end of the stream");
}

void NoteWrongLength(const TRecordHeader& h, int32_t expected) {
  NoteLoadProblem("Record " + std::to_string(h.Tag) + " at byte " + std::to_string(h.Start) + " holds " +
                  std::to_string(h.Length) + " bytes where " + std::to_string(expected) + " were expected");
}

// A fixed scalar reads its width; a longer record has the rest skipped.
void CheckWidth(const TRecordHeader& h, int32_t width) {
  if (h.Length < width)
    throw EModelReadError(h.Start, h.Tag,
                          "length " + std::to_string(h.Length) + " is shorter than " + std::to_string(width));
  if (h.Length > width) NoteWrongLength(h, width);
}

// The innermost collector alive on this thread, or null when none is. Being thread_local, it keeps
// loads on different threads from mixing their notes.
thread_local TLoadProblems* currentProblems = nullptr;

}  // namespace

void WriteTag(TStream64& stream, TCaseStreamTag tag) { WriteLE(stream, static_cast<uint16_t>(tag), 2); }
TCaseStreamTag ReadTag(TStream64& stream) { return static_cast<TCaseStreamTag>(ReadLE(stream, 2)); }
void WriteInt(TStream64& stream, int32_t value) { WriteLE(stream, static_cast<uint32_t>(value), 4); }
int32_t ReadInt(TStream64& stream) { return static_cast<int32_t>(static_cast<uint32_t>(ReadLE(stream, 4))); }
void WriteByteValue(TStream64& stream, uint8_t value) { WriteLE(stream, value, 1); }
uint8_t ReadByteValue(TStream64& stream) { return static_cast<uint8_t>(ReadLE(stream, 1)); }

void WriteDouble(TStream64& stream, double value) {
  uint64_t bits;
  // Copying the bit pattern keeps the value exact and lets WriteLE fix the byte order, as it does
  // for integers.
  std::memcpy(&bits, &value, 8);
  WriteLE(stream, bits, 8);
}

double ReadDouble(TStream64& stream) {
  const uint64_t bits = ReadLE(stream, 8);
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

void WriteChars(TStream64& stream, const std::string& text) {
  stream.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

std::string ReadChars(TStream64& stream, int32_t count) {
  // An empty payload is valid and gives an empty string without touching the stream.
  if (count <= 0) return {};
  // Never allocate for more than the stream still holds.
  if (count > stream.Size() - stream.Position()) throw EReadError("Stream read error");
  std::string text(static_cast<size_t>(count), '\0');
  stream.ReadBuffer(text.data(), count);
  return text;
}

void WriteBytes(TStream64& stream, const void* buffer, int32_t count) { stream.WriteBuffer(buffer, count); }
void ReadBytes(TStream64& stream, void* buffer, int32_t count) { stream.ReadBuffer(buffer, count); }

EModelReadError::EModelReadError(int64_t offset, TCaseStreamTag tag, const std::string& detail)
    : EReadError(ReadErrorText(offset, tag, detail)), offset_(offset), tag_(tag) {}

// Keep the returned position for the matching EndRecord. Nested records must be closed innermost
// first, since each end record goes wherever the stream stands.
int64_t BeginRecord(TStream64& stream, TCaseStreamTag tag) {
  WriteTag(stream, tag);
  const int64_t lengthPosition = stream.Position();
  WriteInt(stream, 0);
  return lengthPosition;
}

void EndRecord(TStream64& stream, int64_t lengthPosition) {
  WriteTag(stream, 0);
  WriteInt(stream, 0);
  const int64_t end = stream.Position();
  stream.SetPosition(lengthPosition);
  // The length counts what follows the length field, end record included. For an empty composite
  // whose tag is at byte 0, lengthPosition is 2 and end is 12, so 12 - 2 - 4 = 6 is stored: just
  // the end record's tag and length.
  WriteInt(stream, static_cast<int32_t>(end - lengthPosition - 4));
  // Without going back to the end, the next record would overwrite this one's payload.
  stream.SetPosition(end);
}

void WriteIntRecord(TStream64& stream, TCaseStreamTag tag, int32_t value) {
  WriteTag(stream, tag);
  WriteInt(stream, 4);
  WriteInt(stream, value);
}

void WriteIntPairRecord(TStream64& stream, TCaseStreamTag tag, int32_t first, int32_t second) {
  WriteTag(stream, tag);
  WriteInt(stream, 8);
  WriteInt(stream, first);
  WriteInt(stream, second);
}

void WriteByteRecord(TStream64& stream, TCaseStreamTag tag, uint8_t value) {
  WriteTag(stream, tag);
  WriteInt(stream, 1);
  WriteByteValue(stream, value);
}

void WriteBoolRecord(TStream64& stream, TCaseStreamTag tag, bool value) { WriteByteRecord(stream, tag, value ? 1 : 0); }

void WriteDoubleRecord(TStream64& stream, TCaseStreamTag tag, double value) {
  WriteTag(stream, tag);
  WriteInt(stream, 8);
  WriteDouble(stream, value);
}

void WriteStringRecord(TStream64& stream, TCaseStreamTag tag, const std::string& text) {
  WriteBytesRecord(stream, tag, text.data(), static_cast<int32_t>(text.size()));
}

void WriteBytesRecord(TStream64& stream, TCaseStreamTag tag, const void* buffer, int32_t count) {
  WriteTag(stream, tag);
  WriteInt(stream, count);
  WriteBytes(stream, buffer, count);
}

// The stream must stand on the first sub-record, with the owner's own tag and length already
// consumed. The loop is ended by tag 0 and not by the owner's length, which is not passed in.
void ReadRecords(TStream64& stream, TCaseStreamTag owner, const TRecordHandler& handler) {
  for (;;) {
    TRecordHeader h;
    try {
      h.Tag = ReadTag(stream);
      h.Length = ReadInt(stream);
    } catch (const EModelReadError&) {
      // EModelReadError derives from EReadError, so it needs its own handler ahead of the general
      // one; otherwise its offset and tag would be replaced.
      throw;
    } catch (const EReadError&) {
      RaiseAt(stream, owner);
    }
    h.Start = stream.Position();
    // The end record's length has been read by now, which leaves the stream behind the whole
    // record, but its value is not checked.
    if (h.Tag == 0) return;
    CheckLength(stream, h);
    bool known;
    try {
      // The handler may call ReadRecords again for a composite. An error from in there already
      // carries the inner tag and passes through unchanged; a plain EReadError is given this
      // record's tag.
      known = handler(h);
    } catch (const EModelReadError&) {
      throw;
    } catch (const EReadError&) {
      RaiseAt(stream, h.Tag);
    }
    // Composite records are read to their end record whatever their length
    // says; anything shorter than the length is skipped.
    if (!known || stream.Position() < h.End()) stream.SetPosition(h.End());
  }
}

int32_t ReadIntField(TStream64& stream, const TRecordHeader& h) {
  CheckWidth(h, 4);
  return ReadInt(stream);
}

void ReadIntPairField(TStream64& stream, const TRecordHeader& h, int32_t& first, int32_t& second) {
  CheckWidth(h, 8);
  first = ReadInt(stream);
  second = ReadInt(stream);
}

bool ReadBoolField(TStream64& stream, const TRecordHeader& h) { return ReadByteField(stream, h) != 0; }

uint8_t ReadByteField(TStream64& stream, const TRecordHeader& h) {
  CheckWidth(h, 1);
  return ReadByteValue(stream);
}

double ReadDoubleField(TStream64& stream, const TRecordHeader& h) {
  CheckWidth(h, 8);
  return ReadDouble(stream);
}

// Text has no terminator or inner length: the whole payload is the string, so no width is checked.
std::string ReadStringField(TStream64& stream, const TRecordHeader& h) { return ReadChars(stream, h.Length); }

std::vector<int32_t> ReadIntsField(TStream64& stream, const TRecordHeader& h) {
  // A length of 10 gives two values from 8 bytes. The problem is noted with 8 as the expected
  // length, and ReadRecords skips the last 2 bytes.
  if (h.Length % 4 != 0) NoteWrongLength(h, h.Length / 4 * 4);
  std::vector<int32_t> values(static_cast<size_t>(h.Length / 4));
  for (int32_t& v : values) v = ReadInt(stream);
  return values;
}

int32_t ReadBytesField(TStream64& stream, const TRecordHeader& h, void* buffer, int32_t count) {
  // A shorter record fills only the first n bytes and leaves the rest of buffer as it was, so the
  // caller must preset it or use the answer. A longer one is cut at count, which keeps the read
  // inside the buffer.
  const int32_t n = std::min(count, h.Length);
  ReadBytes(stream, buffer, n);
  if (h.Length != count) NoteWrongLength(h, count);
  return n;
}

void NoteLoadProblem(const std::string& message) {
  // Without a collector on this thread the message is dropped, so loading code may call this
  // unconditionally.
  if (currentProblems) currentProblems->messages_.push_back(message);
}

void NoteCoordinatesReset(const std::string& message) {
  if (currentProblems) currentProblems->resets_.push_back(message);
}

// Collectors form a stack through outer_. They must be destroyed on the same thread in the reverse
// order of their construction, as local variables are, or currentProblems would point at the wrong
// one.
TLoadProblems::TLoadProblems() : outer_(currentProblems) { currentProblems = this; }

TLoadProblems::~TLoadProblems() {
  currentProblems = outer_;
  // The outermost collector has nobody to pass its notes to, so they must be read before it goes.
  // An inner one appends its notes behind those the outer one already holds.
  if (!outer_) return;
  outer_->messages_.insert(outer_->messages_.end(), messages_.begin(), messages_.end());
  outer_->resets_.insert(outer_->resets_.end(), resets_.begin(), resets_.end());
}

}  // namespace quaver
