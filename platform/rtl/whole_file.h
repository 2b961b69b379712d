// Files the user keeps, rewritten whole: the bytes go to a new file beside
// the old one, which it then replaces in one step (rename). A reader sees
// the old file or the new one, never a part of either, and a failure (a
// full disk, a killed process) leaves the old one as it was.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace quaver {

struct TWholeFileResult {
  int Error = 0;         // errno of the step that failed; 0: written
  bool Created = false;  // whether the new file could be made at all
};

// A new file takes mode less the umask; a replacement keeps the old file's
// mode and, where it may, its owner. A mode that gives group and others
// nothing (0600: the file holds a secret) takes their access from an old
// file too. Through a link, the file it names is replaced. Where the
// directory takes no new file, nothing is written and the old file stays
// as it was (Created false).
TWholeFileResult ReplaceFileWhole(const std::string& fileName, std::string_view bytes, mode_t mode = 0666);
// The same with what a writer puts into the open file (0, or errno).
TWholeFileResult ReplaceFileWhole(const std::string& fileName, const std::function<int(int fd)>& write, mode_t mode);
// The bytes of source as the new fileName; a new file takes source's mode.
// A FIFO source fails at once (EINVAL).
TWholeFileResult CopyFileWhole(const std::string& source, const std::string& fileName);
// The bytes of the open file from where it stands as the new fileName.
TWholeFileResult CopyFileWhole(int source, const std::string& fileName, mode_t mode);

// Where mode gives group and others nothing, an open regular file loses
// their access before it takes a secret; 0 or errno.
int KeepFromOthers(int fd, mode_t mode);

// Writes all the bytes to fd; 0 or errno.
int WriteAll(int fd, std::string_view bytes);

// A name for a new file beside fileName that no file has yet.
std::string TemporaryNameBeside(const std::string& fileName);

}  // namespace quaver
