// TRowFile: rows of values kept in an unnamed temporary file (in TMPDIR,
// else /tmp) that goes away with the object, so that a reader can walk
// many rows again while holding only a few of them. Rows are appended at
// the end and read back by number; reading the next row after the last one
// read costs no seek.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/variant.h"

namespace quaver {

class TRowFile {
 public:
  // Raises EFCreateError when no temporary file can be made.
  TRowFile();
  ~TRowFile();
  TRowFile(const TRowFile&) = delete;
  TRowFile& operator=(const TRowFile&) = delete;

  int Count() const { return count_; }
  // Raises EWriteError when the file cannot take it; a value that is an
  // array raises EVariantError.
  void Append(const std::vector<Variant>& row);
  // Row 0 to Count() - 1 into `row`; EReadError when it cannot be read.
  void Read(int index, std::vector<Variant>& row);
  void Clear();

 private:
  // `size` bytes of the file from `at`, wherever they are held now.
  const char* Bytes(uint64_t at, size_t size);
  void FlushBuffer();
  // Where row `index` starts, found from the nearest mark before it.
  uint64_t Offset(int index);

  int fd_ = -1;
  int count_ = 0;
  // Bytes in the file; the buffer holds those after them.
  uint64_t written_ = 0;
  std::string buffer_;
  // A window of bytes read from the file, starting at windowAt_.
  std::string window_;
  uint64_t windowAt_ = 0;
  // The start of every kMarkEvery-th row.
  std::vector<uint64_t> marks_;
  // The row read last and where the one after it starts.
  int lastRead_ = -1;
  uint64_t nextAt_ = 0;
};

}  // namespace quaver
