/*
 * Names the parts of a split zip and reads them as one stream. The reader's constructor lists the
 * parts on disk, checks the first for a marker and adds up the file sizes; Read then opens one
 * file at a time, skips that marker and moves on at each end of file.
 */
#include "platform/archive/split_zip_parts.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/archive/archive_error.h"

namespace quaver {
namespace {

const std::string kSplitSignature("PK\x07\x08", 4);
const std::string kSinglePartMarker("PK00", 4);

[[noreturn]] void Missing(const std::string& path) { throw EArchiveError("Missing part of a split archive: " + path); }

std::string ReadHead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Missing(path);
  std::string head(4, '\0');
  in.read(head.data(), 4);
  // A file under four bytes gives a shorter head, which matches no marker.
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

}  // namespace

std::string SplitPartName(const std::string& zipName, int part) {
  std::string number = std::to_string(part);
  // Two digits at least: 7 gives .z07, 100 gives .z100.
  if (number.size() < 2) number = "0" + number;
  return std::filesystem::path(zipName).replace_extension(".z" + number).string();
}

std::string StripSplitMarker(const std::string& bytes) {
  const bool marked = bytes.starts_with(kSplitSignature) || bytes.starts_with(kSinglePartMarker);
  return marked ? bytes.substr(4) : bytes;
}

TSplitZipReader::TSplitZipReader(const std::string& path) {
  // path may name any part: name.z03 leads to name.zip as well.
  const std::string zipName = std::filesystem::path(path).replace_extension(".zip").string();
  for (int part = 1; std::filesystem::exists(SplitPartName(zipName, part)); ++part)
    parts_.push_back(SplitPartName(zipName, part));
  parts_.push_back(zipName);
  // Without parts only an archive that says it is whole in one part.
  const std::string head = ReadHead(parts_.front());
  marked_ = StripSplitMarker(head).size() != head.size();
  if (parts_.size() == 1 && !marked_) Missing(SplitPartName(zipName, 1));
  std::error_code error;
  for (const std::string& part : parts_) {
    size_ += static_cast<int64_t>(std::filesystem::file_size(part, error));
    if (error) Missing(part);
  }
}

TSplitZipReader::~TSplitZipReader() {
  if (file_) std::fclose(file_);
}

// Gives bytes of one part per call, so fewer than size is no sign of the end. size must be above
// 0: fread would otherwise answer 0 and the part would be taken as finished.
size_t TSplitZipReader::Read(char* buffer, size_t size) {
  for (;;) {
    if (!file_) {
      if (next_ == parts_.size()) return 0;
      file_ = std::fopen(parts_[next_].c_str(), "rb");
      if (!file_) Missing(parts_[next_]);
      if (next_++ == 0 && marked_) std::fseek(file_, 4, SEEK_SET);
    }
    const size_t n = std::fread(buffer, 1, size, file_);
    if (n > 0) return n;
    if (std::ferror(file_)) throw EArchiveError("Cannot read part of a split archive: " + parts_[next_ - 1]);
    std::fclose(file_);
    file_ = nullptr;
  }
}

}  // namespace quaver
