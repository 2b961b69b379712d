// TBlockFileStream: a file stream that block code holds as a handle. The
// running block owns it; freeing it makes its handle invalid. The position
// is kept here, and lines are read from a read-ahead buffer instead of one
// system read per line. The buffer stands only for the file as it is: it
// goes when this process changes any file (its own writes, other handles,
// other built-ins, a child process), when Size finds the file's size or
// change time moved (another process wrote it), and a line that reaches the
// buffer's end is read again from the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/handle_stream64.h"

namespace quaver {

class TBlockFileStream {
 public:
  // Raises EFOpenError or EFCreateError as TFileStream64 does.
  TBlockFileStream(const std::string& fileName, uint16_t mode);
  ~TBlockFileStream();
  TBlockFileStream(const TBlockFileStream&) = delete;
  TBlockFileStream& operator=(const TBlockFileStream&) = delete;

  int32_t Handle() const { return handle_; }

  // The file's size now; drops the buffer when the file changed since it
  // was read.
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
  // What fstat tells of the file: a change of it moves the size or the
  // change time.
  struct TFileState {
    int64_t Size = 0;
    int64_t ChangeSeconds = 0;
    int64_t ChangeNanoseconds = 0;
    bool operator==(const TFileState&) const = default;
  };

  TFileState State() const;
  // Whether the buffer still stands for the file and covers the position.
  bool BufferHolds();
  static int64_t Tick();
  // Makes the buffer hold the file's bytes from the position on.
  void FillBuffer();
  void DropBuffer() { buffer_.clear(); }

  TFileStream64 stream_;
  int32_t handle_ = 0;
  int64_t position_ = 0;
  std::string buffer_;  // bytes of the file from bufferStart_
  int64_t bufferStart_ = 0;
  uint64_t bufferChanges_ = 0;  // FileChangeCount() when the buffer was read
  TFileState bufferState_;      // the file when the buffer was read
  int64_t checkedTick_ = -1;    // Tick() when the file was last looked at
};

}  // namespace quaver
