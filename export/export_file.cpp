/*
 * Collects written bytes in a string and passes them to the POSIX calls once 64 KB have gathered
 * or the real file position matters. Read and both seeks therefore flush first, so that buffered
 * bytes land where they were meant to. Failures become exceptions with the system's reason, except
 * in the destructor.
 */
#include "export/export_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/rtl/exceptions.h"

namespace quaver {

namespace {

constexpr size_t BufferLimit = 64 * 1024;

std::string Reason() { return std::strerror(errno); }

std::string FailureText(const char* what, const std::string& fileName) {
  return std::string("Cannot ") + what + " file \"" + fileName + "\". " + Reason();
}

}  // namespace

TExportFile::TExportFile(const std::string& fileName, TOpenMode mode) : fileName_(fileName) {
  const int flags = mode == omCreate ? O_RDWR | O_CREAT | O_TRUNC : O_RDWR;
  handle_ = ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
  if (handle_ >= 0) return;
  const std::string message = FailureText(mode == omCreate ? "create" : "open", fileName);
  if (mode == omCreate) throw EFCreateError(message);
  throw EFOpenError(message);
}

// What was written before a failure stays in the file.
TExportFile::~TExportFile() {
  if (handle_ < 0) return;
  try {
    Flush();
  } catch (const EStreamError&) {
  }
  ::close(handle_);
}

void TExportFile::Fail(const char* what) const { throw EWriteError(FailureText(what, fileName_)); }

void TExportFile::Write(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= BufferLimit) Flush();
}

void TExportFile::WriteLine(std::string_view line) {
  Write(line);
  Write("\r\n");
}

void TExportFile::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(handle_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Dropping the rest keeps the destructor from trying the failed write again. A write that
      // returns 0 sets no errno, so one is supplied for the message.
      buffer_.clear();
      if (n == 0) errno = ENOSPC;
      Fail("write to");
    }
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
}

size_t TExportFile::Read(char* buffer, size_t count) {
  Flush();
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(handle_, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError(FailureText("read", fileName_));
    // At the end of the file the caller gets a smaller count than it asked for, not an error.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void TExportFile::Seek(int64_t offset) {
  Flush();
  if (::lseek(handle_, offset, SEEK_SET) < 0) Fail("seek in");
}

int64_t TExportFile::SeekEnd() {
  Flush();
  const off_t size = ::lseek(handle_, 0, SEEK_END);
  if (size < 0) Fail("seek in");
  return size;
}

void TExportFile::Close() {
  if (handle_ < 0) return;
  Flush();
  const int handle = handle_;
  // Cleared before closing, so the destructor does not close the same descriptor again when close
  // fails. If Flush throws, the handle is kept and the destructor closes it.
  handle_ = -1;
  if (::close(handle) != 0) Fail("write to");
}

}  // namespace quaver
