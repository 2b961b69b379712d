// gzip files through zlib: one member per file, each carrying its name and
// time, read back member by member; members without a name go on with the
// file before them, as gzip joins them.
#pragma once

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "platform/archive/archive_entry_source.h"

namespace quaver {

// Writes members one after the other to an open file.
class TGzipMemberWriter {
 public:
  explicit TGzipMemberWriter(std::FILE* out);
  ~TGzipMemberWriter();
  TGzipMemberWriter(const TGzipMemberWriter&) = delete;
  TGzipMemberWriter& operator=(const TGzipMemberWriter&) = delete;

  void Begin(const std::string& name, time_t mtime, int level);
  void Write(const char* data, size_t size);
  void End();

 private:
  void Deflate(int flush);

  std::FILE* out_;
  struct TState;
  std::unique_ptr<TState> state_;
};

// file is owned by the source and closed with it; defaultName names members
// that carry no name.
std::unique_ptr<TEntrySource> OpenGzipSource(std::FILE* file, int64_t size, const std::string& defaultName);

}  // namespace quaver
