#include "engine/handle_stream64.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_changes.h"
#include "platform/rtl/whole_file.h"

namespace quaver {

namespace {

[[noreturn]] void RaiseLastOSError() {
  const int code = errno;
  throw EOSError("System Error.  Code: " + std::to_string(code) + ".\r\n" + std::strerror(code));
}

// Repeats a partial read or write until count bytes moved, the end of the
// file, or a failure.
template <class Transfer>
int32_t TransferAll(Transfer transfer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = transfer(done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int AccessFlags(uint16_t mode) {
  switch (mode & 3) {
    case fmOpenRead: return O_RDONLY;
    case fmOpenWrite: return O_WRONLY;
    case fmOpenReadWrite: return O_RDWR;
    default: return -1;
  }
}

// The advisory lock that stands in for the sharing mode; 0 for none.
int LockOf(uint16_t mode) {
  if (mode == fmCreate) return LOCK_EX;
  switch (mode & 0x70) {
    case fmShareExclusive:
    case fmShareDenyRead: return LOCK_EX;
    case fmShareDenyWrite: return LOCK_SH;
    default: return 0;
  }
}

using TEachTurn = std::function<void()>;

constexpr int kTurnMs = 20;

bool IsFifo(const std::string& fileName) {
  struct stat info {};
  return stat(fileName.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// A FIFO opened for reading without waiting: its first bytes or a writer
// that came and went end the wait (a read then blocks, or finds the end, as
// after a waiting open).
void WaitForWriter(int handle, const TEachTurn& eachTurn) {
  pollfd fifo{handle, POLLIN, 0};
  for (;;) {
    eachTurn();
    const int ready = poll(&fifo, 1, kTurnMs);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return;
  }
}

// The system's open, or with eachTurn one that does not wait for the other
// end of a FIFO but for a turn at a time; -1 when it cannot open.
int OpenFile(const std::string& fileName, int flags, mode_t rights, const TEachTurn& eachTurn) {
  if (!eachTurn) return open(fileName.c_str(), flags, rights);
  for (;;) {
    const int handle = open(fileName.c_str(), flags | O_NONBLOCK, rights);
    // For writing, the open of a FIFO without a reader is refused at once:
    // it is tried again after a turn.
    if (handle < 0 && errno == ENXIO && (flags & O_ACCMODE) == O_WRONLY && IsFifo(fileName)) {
      eachTurn();
      poll(nullptr, 0, kTurnMs);
      continue;
    }
    if (handle < 0) return -1;
    try {
      struct stat info {};
      if ((flags & O_ACCMODE) == O_RDONLY && fstat(handle, &info) == 0 && S_ISFIFO(info.st_mode))
        WaitForWriter(handle, eachTurn);
    } catch (...) {
      close(handle);
      throw;
    }
    fcntl(handle, F_SETFL, fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    return handle;
  }
}

// Opens the file as mode asks; -1 when it cannot (the handle is then closed).
int OpenHandle(const std::string& fileName, uint16_t mode, mode_t rights, const TEachTurn& eachTurn) {
  const int access = mode == fmCreate ? O_RDWR | O_CREAT : AccessFlags(mode);
  if (access < 0 || fileName.empty() || fileName.find('\0') != std::string::npos) return -1;
  const int handle = OpenFile(fileName, access | O_CLOEXEC, rights, eachTurn);
  if (handle < 0) return -1;
  struct stat info {};
  const int lock = LockOf(mode);
  const bool usable = fstat(handle, &info) == 0 && !S_ISDIR(info.st_mode) &&
                      (lock == 0 || flock(handle, lock | LOCK_NB) == 0) && KeepFromOthers(handle, rights) == 0 &&
                      (mode != fmCreate || ftruncate(handle, 0) == 0);
  if (usable) return handle;
  close(handle);
  return -1;
}

}  // namespace

void THandleStream64::SetSize(int64_t newSize) {
  const bool done = Seek(newSize, soBeginning) >= 0 && ftruncate(handle_, newSize) == 0;
  NoteFileChange();
  if (!done) RaiseLastOSError();
}

int32_t THandleStream64::Read(void* buffer, int32_t count) {
  char* bytes = static_cast<char*>(buffer);
  return TransferAll([&](int32_t done, size_t n) { return read(handle_, bytes + done, n); }, count);
}

int32_t THandleStream64::ReadAt(void* buffer, int32_t count, int64_t offset) {
  char* bytes = static_cast<char*>(buffer);
  return TransferAll([&](int32_t done, size_t n) { return pread(handle_, bytes + done, n, offset + done); }, count);
}

int32_t THandleStream64::Write(const void* buffer, int32_t count) {
  const char* bytes = static_cast<const char*>(buffer);
  const int32_t written = TransferAll([&](int32_t done, size_t n) { return write(handle_, bytes + done, n); }, count);
  NoteFileChange();
  return written;
}

int64_t THandleStream64::Seek(int64_t offset, TSeekOrigin origin) {
  if (origin > soEnd) return -1;
  return lseek(handle_, offset, origin);
}

TFileStream64::TFileStream64(const std::string& fileName, uint16_t mode, mode_t rights,
                             const std::function<void()>& eachTurn)
    : THandleStream64(OpenHandle(fileName, mode, rights, eachTurn)), fileName_(fileName) {
  if (handle_ >= 0) return;
  if (mode == fmCreate) throw EFCreateError("Cannot create file " + fileName);
  throw EFOpenError("Cannot open file " + fileName);
}

TFileStream64::~TFileStream64() {
  if (handle_ >= 0) close(handle_);
}

void TFileStream64::Close() {
  if (handle_ < 0) return;
  // The handle is gone whatever close answers.
  if (close(std::exchange(handle_, -1)) != 0) throw EWriteError("Stream write error");
}

void CloseFile(std::unique_ptr<TFileStream64>& stream) {
  const std::unique_ptr<TFileStream64> closing = std::move(stream);
  if (closing) closing->Close();
}

void CloseFiles(std::initializer_list<std::unique_ptr<TFileStream64>*> streams) {
  std::exception_ptr failure;
  for (std::unique_ptr<TFileStream64>* stream : streams) {
    try {
      CloseFile(*stream);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quaver
