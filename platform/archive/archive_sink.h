// Where the writer puts entries: one implementation per way of writing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "platform/archive/archive_write.h"
#include "platform/archive/tar_headers.h"

namespace quaver {

struct TSinkEntry {
  std::string Name;
  bool IsDir = false;
  std::string Link;  // not empty: a link to this name
  bool HardLink = false;
  // Not 0: an entry of this other kind (S_IFIFO, S_IFCHR ...) and, for a
  // device, its number; it holds no data.
  mode_t FileType = 0;
  dev_t Device = 0;
  bool Store = false;
  int64_t Size = 0;
  mode_t Mode = 0644;
  time_t MTime = 0;
};

class TArchiveSink {
 public:
  virtual ~TArchiveSink() = default;
  virtual void Begin(const TSinkEntry& entry) = 0;
  virtual void Write(const char* data, size_t size) = 0;
  virtual void End() = 0;
  // Completes the archive; nothing is complete without it.
  virtual void Finish() = 0;
};

// The archive goes to path (a temporary file the writer renames); a tar
// begins with the pieces of another, whole entries as they are stored.
std::unique_ptr<TArchiveSink> OpenLibarchiveSink(const std::string& path, const TWriteSettings& settings,
                                                const TTarPieces& first = {});
std::unique_ptr<TArchiveSink> OpenGzipSink(const std::string& path, const TWriteSettings& settings);
// The largest numbers a split zip keeps in its 32- and 16-bit fields; a
// larger one goes to its Zip64 records.
struct TZipLimits {
  uint64_t Wide = 0xfffffffe;
  uint64_t Narrow = 0xfffe;
};

// The last part goes to path, the others to the split names of arcName.
std::unique_ptr<TArchiveSink> OpenSplitZipSink(const std::string& path, const std::string& arcName,
                                               const TWriteSettings& settings, const TZipLimits& limits = {});

}  // namespace quaver
