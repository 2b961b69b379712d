// The entries of an archive one after the other, with their data, whatever
// reads the format underneath (libarchive, or zlib for gzip members).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "platform/archive/archive_detect.h"

namespace quaver {

enum class TEntryKind { File, Dir, Symlink, HardLink, Other };

struct TArchiveEntry {
  std::string Name;
  TEntryKind Kind = TEntryKind::File;
  std::string LinkTarget;
  mode_t Mode = 0644;
  int64_t Size = -1;  // unknown
  time_t MTime = 0;
  bool HasTime = false;  // false: the archive keeps no time for it
  bool Encrypted = false;
  // Sparse: the holes of its Size that hold no data, left out by ReadAt;
  // DataSize counts the bytes that are data.
  bool Sparse = false;
  int64_t DataSize = -1;
  // An entry of another kind (FIFO, device, socket): its file type
  // (S_IFIFO ...) and a device's number.
  mode_t FileType = 0;
  dev_t Device = 0;
  // Mode is taken less the umask, as unzip takes the permissions it makes
  // of attributes that hold no Unix mode.
  bool Umasked = false;
};

class TEntrySource {
 public:
  virtual ~TEntrySource() = default;
  // False after the last entry; data of the entry before not read is skipped.
  virtual bool Next(TArchiveEntry& entry) = 0;
  // 0 at the end of the entry's data.
  virtual size_t Read(char* buffer, size_t size) = 0;
  // The same, with the offset in the entry where the data goes: a sparse
  // entry's holes are skipped. -1 where it follows the data before.
  virtual size_t ReadAt(char* buffer, size_t size, int64_t& offset) {
    offset = -1;
    return Read(buffer, size);
  }
  // Where the entry given last begins in an uncompressed tar, its extended
  // headers first, or after the last one where the entries end: its bytes
  // as stored can be copied whole. -1 for any other archive.
  virtual int64_t StoredOffset() { return -1; }
  // How much of the archive file has been read, 0 to 100.
  virtual int32_t ArchivePercent() = 0;
};

// Raises EArchiveError ("Unsupported archive type") for a type no library
// here reads; the password serves encrypted zip entries.
std::unique_ptr<TEntrySource> OpenEntrySource(const std::string& path, TArcType type,
                                              const std::string& password = {});
// The same for an archive held in memory (kept by the caller).
std::unique_ptr<TEntrySource> OpenEntrySourceBytes(const std::string& bytes, TArcType type,
                                                   const std::string& name = {});

// Whether a type is read here at all.
bool CanExtract(TArcType type);

}  // namespace quaver
