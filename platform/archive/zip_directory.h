// What a zip's central directory holds beyond what libarchive reports: the
// archive's comment and how each entry is encrypted.
#pragma once

#include <map>
#include <string>

namespace quaver {

enum class TZipEncryption { None, ZipCrypto, Aes128, Aes192, Aes256, Other };

struct TZipDirectory {
  std::string Comment;
  std::map<std::string, TZipEncryption> Encrypted;  // by stored name
};

// Raises EArchiveError when the file holds no readable central directory.
TZipDirectory ReadZipDirectory(const std::string& path);
// Gives the zip at path (written without a comment) the comment.
void SetZipComment(const std::string& path, const std::string& comment);
// The name of an encryption in messages ("AES-256").
const char* ZipEncryptionName(TZipEncryption encryption);

}  // namespace quaver
