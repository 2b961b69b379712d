// Zip entries copied into a new zip as they are stored: local header,
// compressed (and encrypted) data and data descriptor byte for byte, the
// central directory record with only its place changed. Nothing is
// inflated, so no password is needed for them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/archive/archive_entry_source.h"

namespace quaver {

// What a central directory record says of its entry: name, kind, mode,
// uncompressed size and encryption.
TArchiveEntry StoredZipEntry(const std::string& record);

class TZipCopier {
 public:
  // The new zip goes to path.
  explicit TZipCopier(const std::string& path);
  // Copies the entry of the zip at from that record describes. With a
  // password, an empty entry stored without encryption is encrypted with
  // it (ZipCrypto) on the way.
  void Copy(const std::string& from, const std::string& record, const std::string& password = {});
  // Writes the central directory and the end records with the comment.
  void Finish(const std::string& comment);

 private:
  std::FILE* Source(const std::string& path);
  void Put(const std::string& bytes);

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> source_{nullptr, std::fclose};
  std::string sourcePath_;
  uint64_t offset_ = 0;
  uint64_t count_ = 0;
  std::string central_;
};

}  // namespace quaver
