// Entries read by libarchive, from a file or from memory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/archive/archive_entry_source.h"
#include "platform/archive/split_zip_parts.h"

namespace quaver {

enum class TLibarchiveFormat { Zip, ZipStream, Tar, Rar, Cab, Lha, Raw };

struct TLibarchiveInput {
  TLibarchiveFormat Format = TLibarchiveFormat::Zip;
  std::string Path;           // the file, or
  const std::string* Bytes = nullptr;  // bytes in memory, or
  TSplitZipReader* Parts = nullptr;    // the parts of a split zip
  std::string Password;
  std::string RawName;        // the one entry's name for TLibarchiveFormat::Raw
  int RawMode = -1;           // and its permissions, when known
  std::map<uint64_t, char> Patches;  // bytes of the file at Path read otherwise, by offset
};

std::unique_ptr<TEntrySource> OpenLibarchiveSource(const TLibarchiveInput& input);

}  // namespace quaver
