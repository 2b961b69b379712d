// Blob side files: the values of blob parameters named ":h<offset>_<length>"
// (hexadecimal) are read from the file named by SET BLOBFILE; OUTPUT writes
// such references and the bytes behind them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace quaver {

class TFileStream64;

// "H" (any case), one to sixteen hexadecimal digits, "_", one to sixteen.
bool IsBlobReference(const std::string& name);

// A reference's offset and length. Up to eight digits are read as a signed
// 32-bit number (so "FFFFFFFF" is -1), more as a signed 64-bit one. A
// negative offset or length means NULL.
struct TBlobReference {
  int64_t Offset = -1;
  int64_t Length = -1;
  bool IsNull() const { return Offset < 0 || Length < 0; }
};
TBlobReference ParseBlobReference(const std::string& name);

// "h" + offset + "_" + length in upper-case hexadecimal, eight digits each,
// sixteen for a value that does not fit in 31 bits.
std::string FormatBlobReference(int64_t offset, int64_t length);

// The blob file of SET BLOBFILE, opened for reading at its first use.
class TBlobFile {
 public:
  TBlobFile();
  ~TBlobFile();
  TBlobFile(const TBlobFile&) = delete;
  TBlobFile& operator=(const TBlobFile&) = delete;

  // A new name closes the file that was open.
  void SetFileName(const std::string& name);
  const std::string& FileName() const { return fileName_; }
  void Close();
  // length bytes at offset, cut at the end of the file; an offset beyond the
  // end raises EReadError.
  std::string Read(int64_t offset, int64_t length);

 private:
  std::string fileName_;
  std::unique_ptr<TFileStream64> stream_;
};

}  // namespace quaver
