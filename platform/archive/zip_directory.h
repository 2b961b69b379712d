// What a zip's central directory holds beyond what libarchive reports: the
// archive's comment, how each entry is encrypted, the modification times
// of its extended timestamp fields, which libarchive reads unsigned, and
// the modes that a split zip's local headers lack.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/archive/archive_error.h"

namespace quaver {

// Records of the zip disagree with each other or with the file: the zip
// lies about itself rather than being cut.
QUAVER_EXCEPTION_CLASS(EZipContradiction, EArchiveError);
// The end records declare a central directory, or more entries, than the
// file can hold.
QUAVER_EXCEPTION_CLASS(EZipEndBeyondFile, EZipContradiction);

enum class TZipEncryption { None, ZipCrypto, Aes128, Aes192, Aes256, Other };

// The tables of entries are filed under the name each entry is read under:
// its stored name, with '/' for each '\\' where it was made on Windows.
struct TZipDirectory {
  std::string Comment;
  std::map<std::string, TZipEncryption> Encrypted;
  std::map<std::string, time_t> Times;
  uint64_t Entries = 0;
  // What unzip makes of each entry, from the system that made it and its
  // attributes, in the order libarchive gives them (a name may come twice):
  // the permission bits, less the umask where Umasked, and whether it is a
  // symbolic link.
  struct TUnzipMode {
    uint32_t Mode = 0;
    bool Umasked = false;
    bool Link = false;
  };
  std::map<std::string, std::vector<TUnzipMode>> UnzipModes;
  // Where a one-part zip is read otherwise than stored so that libarchive
  // takes the links whose targets it cannot read itself (encrypted, or
  // compressed otherwise than deflated or LZMA, or made on MS-DOS with the
  // folder bit) for files: by offset.
  std::map<uint64_t, char> LinksAsFiles;
  // For each name libarchive gives ('/' for each '\\', a name flagged UTF-8
  // in Unicode's composed form, and an empty one for a name flagged UTF-8
  // that is none) that differs from the name an entry is read under: the
  // names of the entries it stands for, in the order libarchive gives them.
  std::map<std::string, std::vector<std::string>> StoredNames;
};

// Raises EArchiveError when the file holds no readable central directory,
// EZipContradiction when a central record of a one-part zip names a local
// header that another one names too, or one of another name; path may be
// the last part of a split zip.
TZipDirectory ReadZipDirectory(const std::string& path);
// The central directory records of a zip in one file, each as it is stored
// (name, extra field and comment included), and the archive's comment.
struct TZipCentral {
  std::vector<std::string> Records;
  std::string Comment;
};
// Raises EArchiveError for a split zip too.
TZipCentral ReadZipCentral(const std::string& path);
// The name an entry stored under a name is read under, from the system
// that made it (the high byte of "version made by"): where that system's
// names cannot hold a '\\' (MS-DOS FAT, OS/2 HPFS, NTFS under either
// numbering, VFAT) it parts folders, and reads as '/'.
std::string ZipEntryName(const std::string& stored, uint64_t host);
// The little-endian number of size bytes at at, as zip fields hold them.
uint64_t ZipField(const std::string& bytes, size_t at, int size);
// The size bytes of file at at; false, with nothing allocated, when the
// file does not hold them all.
bool ReadZipBytes(std::FILE* file, uint64_t at, uint64_t size, std::string& bytes);
// Gives the zip at path (written without a comment) the comment.
void SetZipComment(const std::string& path, const std::string& comment);
// Takes the modification time out of the extended timestamp fields of the
// named entries (stored names, directories with or without their "/"),
// leaving their DOS times: for times beyond the field's signed 32 bits.
void DropZipTimes(const std::string& path, const std::set<std::string>& names);
// A name written as its bytes is flagged UTF-8 when it is UTF-8 beyond
// ASCII.
constexpr uint16_t kUtf8NameFlag = 0x800;
bool FlagsUtf8Name(const std::string& name);
// The name of an encryption in messages ("AES-256").
const char* ZipEncryptionName(TZipEncryption encryption);

}  // namespace quaver
