/*
 * Builds whole-buffer reads and writes, sizing and copying on top of the virtual Read, Write and
 * Seek of a stream. ReadBuffer and WriteBuffer turn a short transfer into an exception, and
 * CopyFrom and WriteAll rely on that instead of checking counts themselves. Bytes moved before a
 * failure stay moved.
 */
#include "engine/stream64.h"

#include <algorithm>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace quaver {

namespace {

// Copies run through one buffer of at most this many bytes.
constexpr int64_t MaxCopyBuffer = 61440;

}  // namespace

int64_t TStream64::GetSize() {
  // The position must be taken before the seek to the end, or it could not be restored.
  const int64_t position = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

void TStream64::SetSize(int64_t) {}

void TStream64::ReadBuffer(void* buffer, int32_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream64::WriteBuffer(const void* buffer, int32_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream64::CopyFrom(TStream64& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  if (count < 0) throw EReadError("Stream read error");
  const int64_t result = count;
  // The buffer is no larger than the copy: 100000 bytes go as 61440 and then 38560.
  std::vector<char> buffer(static_cast<size_t>(std::min(count, MaxCopyBuffer)));
  while (count > 0) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(buffer.size())));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    count -= n;
  }
  return result;
}

void WriteAll(TStream64& stream, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    // WriteBuffer takes a 32-bit count, so longer text goes in several pieces; empty text writes
    // nothing.
    const size_t piece = std::min<size_t>(bytes.size() - done, INT32_MAX);
    stream.WriteBuffer(bytes.data() + done, static_cast<int32_t>(piece));
    done += piece;
  }
}

}  // namespace quaver
