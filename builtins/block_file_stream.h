// TBlockFileStream: a file stream that block code holds as a handle. The
// running block owns it; freeing it makes its handle invalid. The position
// is kept here, and lines are found in a read-ahead buffer. The bytes of
// each line are read again from the file before it is served, so a line
// always shows the file as it is, whoever changed it; a line that reaches
// the buffer's end is read anew from the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/handle_stream64.h"

namespace quaver {

class TBlockFileStream {
 public:
  // Raises EFOpenError or EFCreateError as TFileStream64 does; the open of
  // a FIFO waits for its other end in turns of eachTurn (TFileStream64).
  TBlockFileStream(const std::string& fileName, uint16_t mode, const std::function<void()>& eachTurn = {});
  ~TBlockFileStream();
  TBlockFileStream(const TBlockFileStream&) = delete;
  TBlockFileStream& operator=(const TBlockFileStream&) = delete;

  int32_t Handle() const { return handle_; }

  // The file's size now.
  int64_t Size();
  int64_t Position() const { return position_; }
  // The new position; -1 (position unchanged) when the system refuses.
  int64_t Seek(int64_t offset, TSeekOrigin origin);
  // Truncates or extends; the position moves to the new end.
  void SetSize(int64_t newSize);
  // All of bytes or EWriteError.
  void Write(const std::string& bytes);
  // Exactly count bytes; fewer consume what is left and raise EReadError.
  std::string Read(int64_t count);
  // Reads up to MaxLineBytes: the text before the first LF (and the CR just
  // before it), the position moving past the LF; the whole piece when it
  // holds no LF.
  std::string ReadLine();

  static constexpr size_t MaxLineBytes = 16384;

 private:
  bool BufferCovers() const;
  // Makes the buffer hold the file's bytes from the position on.
  void FillBuffer();
  // Whether the file holds these bytes at the position.
  bool FileStillHolds(const char* bytes, size_t count);

  TFileStream64 stream_;
  int32_t handle_ = 0;
  int64_t position_ = 0;
  std::string buffer_;  // bytes of the file from bufferStart_
  int64_t bufferStart_ = 0;
  std::string check_;  // the same bytes read again
};

}  // namespace quaver
