// The parts of a split zip: name.z01, name.z02, ..., name.zip, the first
// beginning with the split signature.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quaver {

// "dir/name.z07" for part 7 of "dir/name.zip".
std::string SplitPartName(const std::string& zipName, int part);
std::string StripSplitMarker(const std::string& bytes);

// The parts of the split archive that path belongs to, read in order
// without the split signature, a block at a time: one zip stream.
class TSplitZipReader {
 public:
  // Raises EArchiveError when a part is missing.
  explicit TSplitZipReader(const std::string& path);
  ~TSplitZipReader();
  TSplitZipReader(const TSplitZipReader&) = delete;
  TSplitZipReader& operator=(const TSplitZipReader&) = delete;

  // 0 at the end of the last part.
  size_t Read(char* buffer, size_t size);
  int64_t Size() const { return size_; }
  // The part that ends the archive, name.zip.
  const std::string& LastPart() const { return parts_.back(); }

 private:
  std::vector<std::string> parts_;
  size_t next_ = 0;
  std::FILE* file_ = nullptr;
  bool marked_ = false;  // the first part starts with the split signature
  int64_t size_ = 0;
};

}  // namespace quaver
