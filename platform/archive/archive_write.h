// Packing files into an archive. The archive is written to a temporary
// file beside its name and then takes that name.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/archive/archive_events.h"
#include "platform/archive/zip_directory.h"

namespace quaver {

enum class TArchiveFormat { Zip, GZip, BZip2, Tar, Jar };

struct TArchiveItem {
  std::string DiskPath;
  std::string StoredName;
  bool IsDir = false;
  bool Store = false;  // kept as it is, not compressed
  time_t MTime = 0;    // 0: the file's own time
};

struct TWriteSettings {
  TArchiveFormat Format = TArchiveFormat::Zip;
  int Level = 6;  // 0 stores
  std::string Password;  // zip: every entry encrypted
  TZipEncryption Encryption = TZipEncryption::ZipCrypto;
  int64_t PartSize = 0;  // zip: the size of each part, 0 for one file
  // The entries of an existing archive stay as they were (links, a zip's
  // comment and encryption too), unless a new item has their name or they
  // match DropExisting; nothing new is added with DropOnly.
  bool KeepExisting = false;
  std::vector<std::string> DropExisting;
  bool DropOnly = false;
  // The existing archive is only read (its entries reported), not written.
  bool ReadOnly = false;
};

void WriteArchive(const std::string& arcName, const std::vector<TArchiveItem>& items, const TWriteSettings& settings,
                  const TArchiveEvents& events);

}  // namespace quaver
