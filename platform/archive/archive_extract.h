// Unpacking an archive into a directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/archive/archive_detect.h"
#include "platform/archive/archive_events.h"

namespace quaver {

struct TExtractSettings {
  std::string TargetDir;
  std::vector<std::string> FileSpec;     // masks; empty takes every file
  std::vector<std::string> ExcludeSpec;
  bool UseStoredDirs = false;  // off: only the base name of an entry counts
  bool Overwrite = false;      // off: an existing file stays as it was
  // The stored permission bits (a folder's sticky bit too, never a file's
  // set-user-id), and the times of links and folders.
  bool RestoreFileAttr = false;
  bool KeepTimes = true;         // off: files have the time they are written
  std::string Password;
};

// Answers the number of files written. Every entry lands under TargetDir:
// names climbing out and links pointing out fail through OnError naming
// the entry.
int32_t ExtractArchive(const std::string& path, TArcType type, const TExtractSettings& settings,
                       const TArchiveEvents& events);

// The file built-ins' masks ("*.*" takes every name), minding case; a mask
// with a "/" is matched against the whole name, any other against the base
// name (a folder's last part); an empty mask matches nothing.
bool MatchesFileSpec(const std::string& name, const std::vector<std::string>& masks);

}  // namespace quaver
