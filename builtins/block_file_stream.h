// TBlockFileStream: a file stream that block code holds as a handle. The
// running block owns it; freeing it makes its handle invalid. The position
// is kept here, so lines are read from a buffer instead of one system read
// per line.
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

  int64_t Size() const;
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
  // Makes the buffer hold [position_, position_ + MaxLineBytes) or up to
  // the end of the file.
  void FillBuffer();
  void DropBuffer() { buffer_.clear(); }

  TFileStream64 stream_;
  int32_t handle_ = 0;
  int64_t position_ = 0;
  std::string buffer_;   // bytes of the file from bufferStart_
  int64_t bufferStart_ = 0;
  bool bufferAtEnd_ = false;  // the buffer reaches the end of the file
};

}  // namespace quaver
