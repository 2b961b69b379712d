// What a zip's central directory holds beyond what libarchive reports: the
// archive's comment, how each entry is encrypted and the modification
// times of its extended timestamp fields, which libarchive reads unsigned.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quaver {

enum class TZipEncryption { None, ZipCrypto, Aes128, Aes192, Aes256, Other };

struct TZipDirectory {
  std::string Comment;
  std::map<std::string, TZipEncryption> Encrypted;  // by stored name
  std::map<std::string, time_t> Times;  // by stored name
};

// Raises EArchiveError when the file holds no readable central directory;
// path may be the last part of a split zip.
TZipDirectory ReadZipDirectory(const std::string& path);
// The central directory records of a zip in one file, each as it is stored
// (name, extra field and comment included), and the archive's comment.
struct TZipCentral {
  std::vector<std::string> Records;
  std::string Comment;
};
// Raises EArchiveError for a split zip too.
TZipCentral ReadZipCentral(const std::string& path);
// The little-endian number of size bytes at at, as zip fields hold them.
uint64_t ZipField(const std::string& bytes, size_t at, int size);
// Gives the zip at path (written without a comment) the comment.
void SetZipComment(const std::string& path, const std::string& comment);
// Takes the modification time out of the extended timestamp fields of the
// named entries (stored names, directories with or without their "/"),
// leaving their DOS times: for times beyond the field's signed 32 bits.
void DropZipTimes(const std::string& path, const std::set<std::string>& names);
// The name of an encryption in messages ("AES-256").
const char* ZipEncryptionName(TZipEncryption encryption);

}  // namespace quaver
