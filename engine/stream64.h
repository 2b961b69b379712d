// TStream64: the stream family whose positions, sizes and offsets are 64-bit,
// so script files, extraction outputs and blob side files may pass 4 GiB.
#pragma once

#include <cstdint>
#include <string>

namespace quaver {

enum TSeekOrigin : uint16_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream64 {
 public:
  virtual ~TStream64() = default;

  // Seeks to the end and back.
  virtual int64_t GetSize();
  // Streams that cannot change their size ignore it.
  virtual void SetSize(int64_t newSize);
  // The bytes actually moved; 0 when none could be.
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // The new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  int64_t Size() { return GetSize(); }

  // Exactly count bytes or EReadError "Stream read error".
  void ReadBuffer(void* buffer, int32_t count);
  // Exactly count bytes or EWriteError "Stream write error".
  void WriteBuffer(const void* buffer, int32_t count);
  // Copies count bytes from the source's position; a count of 0 copies the
  // whole source from its start. Returns the count.
  int64_t CopyFrom(TStream64& source, int64_t count);
};

// Writes every byte at the stream's position, also beyond what one write
// call can move.
void WriteAll(TStream64& stream, const std::string& bytes);

}  // namespace quaver
