// The directory an archive is extracted into. Every entry is placed under
// it by walking its name one directory at a time, relative to the directory
// just opened and never through a symbolic link, so no entry name, link or
// earlier entry can make a write land outside; a link is made only when it
// resolves inside, followed through the links already there.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quaver {

using TPathParts = std::vector<std::string>;

// The parts of a stored name, parted by "/" alone ("\" is a character of
// a part, as on the file system): a drive and leading "/" are dropped
// (absolute names are taken relative to the target), "." parts vanish.
// Raises EArchiveError for a ".." part.
TPathParts SplitEntryName(const std::string& name);
// Whether a stored name is the target itself ("./", ".").
bool NamesTarget(const std::string& name);
// Where a symbolic link stored at link points, as parts under the target;
// raises EArchiveError when it is absolute or climbs out.
TPathParts ResolveLinkTarget(const TPathParts& link, const std::string& target);

// The process's umask, read without changing it (022 when it cannot be).
mode_t ProcessUmask();

// A file written under a temporary name beside its place: Commit renames it
// into place; one never committed is removed, so a failed entry leaves
// nothing behind.
class TPendingFile {
 public:
  TPendingFile(int dir, std::string name, mode_t mode);
  ~TPendingFile();
  TPendingFile(const TPendingFile&) = delete;
  TPendingFile& operator=(const TPendingFile&) = delete;

  int Fd() const { return fd_; }
  void Commit();

 private:
  int dir_;
  int fd_ = -1;
  std::string name_;
  std::string temp_;
  bool placed_ = false;
};

class TSafeTarget {
 public:
  // Creates the directory (and its parents) when missing.
  explicit TSafeTarget(const std::string& dir);
  ~TSafeTarget();
  TSafeTarget(const TSafeTarget&) = delete;
  TSafeTarget& operator=(const TSafeTarget&) = delete;

  bool Exists(const TPathParts& parts);
  // Makes the directory with the mode (less the umask) when missing;
  // answers whether this target made it, now or before.
  bool MakeDir(const TPathParts& parts, mode_t mode);
  // The permission bits of the directory at parts, and its modification
  // time when given, never through a link.
  void SetDirAttributes(const TPathParts& parts, mode_t mode, std::optional<time_t> mtime);
  // A new file open for writing that replaces the one at parts when
  // committed; an existing link or anything else that is no regular file
  // is refused.
  std::unique_ptr<TPendingFile> CreateFile(const TPathParts& parts, mode_t mode);
  // The link takes the modification time when given.
  void MakeSymlink(const TPathParts& parts, const std::string& target, std::optional<time_t> mtime = std::nullopt);
  void MakeHardLink(const TPathParts& parts, const TPathParts& existing);

 private:
  // The open directory holding the last part (its parents made when asked);
  // the caller closes it.
  int OpenParent(const TPathParts& parts, bool create);
  struct TWalk {
    TPathParts Parts;
    bool IsDir = true;  // false once a part is missing or no directory
  };
  // Walks steps (link text) from at through the directories and links
  // here; raises EArchiveError when they lead outside.
  TWalk Follow(TWalk at, const std::string& text, const std::string& link, int& hops);
  void CheckLink(const TPathParts& parts, const std::string& target);
  // A link at parts is replaced only by one that reads the same, so a link
  // checked earlier keeps its meaning.
  void ClearForLink(int dir, const std::string& name, const std::string& target);

  int root_ = -1;
  std::set<TPathParts> made_;  // the directories made here
};

}  // namespace quaver
