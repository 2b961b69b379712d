// The directory an archive is extracted into. Every entry is placed under
// it by walking its name one directory at a time, relative to the directory
// just opened and never through a symbolic link, so no entry name, link or
// earlier entry can make a write land outside.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quaver {

using TPathParts = std::vector<std::string>;

// The parts of a stored name: "\" counts as "/", a drive and leading
// separators are dropped (absolute names are taken relative to the target),
// "." parts vanish. Raises EArchiveError for a ".." part.
TPathParts SplitEntryName(const std::string& name);
// Where a symbolic link stored at link points, as parts under the target;
// raises EArchiveError when it is absolute or climbs out.
TPathParts ResolveLinkTarget(const TPathParts& link, const std::string& target);

class TSafeTarget {
 public:
  // Creates the directory (and its parents) when missing.
  explicit TSafeTarget(const std::string& dir);
  ~TSafeTarget();
  TSafeTarget(const TSafeTarget&) = delete;
  TSafeTarget& operator=(const TSafeTarget&) = delete;

  bool Exists(const TPathParts& parts);
  void MakeDir(const TPathParts& parts);
  // A new or emptied regular file open for writing; an existing file that
  // is no regular file is refused.
  int CreateFile(const TPathParts& parts, mode_t mode);
  void MakeSymlink(const TPathParts& parts, const std::string& target);
  void MakeHardLink(const TPathParts& parts, const TPathParts& existing);

 private:
  // The open directory holding the last part (its parents made when asked);
  // the caller closes it.
  int OpenParent(const TPathParts& parts, bool create);

  int root_ = -1;
};

}  // namespace quaver
