// Streams over an operating-system file handle: THandleStream64 uses a
// handle it is given, TFileStream64 opens or creates a named file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "engine/stream64.h"

namespace quaver {

// The class library's file modes: fmCreate, or an access mode in the low two
// bits combined with a sharing mode.
inline constexpr uint16_t fmCreate = 0xFFFF;
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;

class THandleStream64 : public TStream64 {
 public:
  // Uses the handle; does not close it.
  explicit THandleStream64(int handle) : handle_(handle) {}

  // Ends the file at newSize, leaving the position there; raises EOSError
  // when the system refuses.
  void SetSize(int64_t newSize) override;
  // A refusal of the system gives 0 bytes.
  int32_t Read(void* buffer, int32_t count) override;
  // Reads at offset without moving the position; a refusal gives 0 bytes.
  int32_t ReadAt(void* buffer, int32_t count, int64_t offset);
  int32_t Write(const void* buffer, int32_t count) override;
  // -1 when the system refuses.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  int Handle() const { return handle_; }

 protected:
  int handle_;
};

class TFileStream64 : public THandleStream64 {
 public:
  // fmCreate creates the file, or empties an existing one, for reading and
  // writing without sharing; other modes open an existing file. Sharing is
  // kept among the streams of this system with advisory locks: exclusive,
  // deny-read and fmCreate lock exclusively, deny-write shares. Failures
  // raise EFCreateError "Cannot create file <name>" or EFOpenError
  // "Cannot open file <name>". A new file takes rights less the umask;
  // rights that give group and others nothing (0600: the file holds a
  // secret) take their access from an existing file too.
  // With eachTurn, an open that waits for the other end of a FIFO waits in
  // steps of some milliseconds and calls it between them; what it raises
  // ends the wait.
  TFileStream64(const std::string& fileName, uint16_t mode, mode_t rights = 0666,
                const std::function<void()>& eachTurn = {});
  // Closes silently: a writer that ends well calls Close.
  ~TFileStream64() override;
  TFileStream64(const TFileStream64&) = delete;
  TFileStream64& operator=(const TFileStream64&) = delete;

  // Closes the handle; a close the system refuses (a late write error of a
  // network file system, a quota) raises EWriteError "Stream write error".
  void Close();

  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
};

// Closes and frees the stream, if there is one; freed also when Close raises.
void CloseFile(std::unique_ptr<TFileStream64>& stream);
// Closes and frees each stream; all are freed, the first failure raises.
void CloseFiles(std::initializer_list<std::unique_ptr<TFileStream64>*> streams);

}  // namespace quaver
