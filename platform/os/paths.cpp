/*
 * Takes file names apart and builds new ones as text, and queries, creates, deletes and renames
 * files. Both slash and backslash count as separators on input, so a backslash cannot be part of a
 * name here. File system errors come back as false, an empty string or a fallback path.
 */
#include "platform/os/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>

namespace quaver {

namespace fs = std::filesystem;

namespace {

// Index of the last separator, or npos.
size_t LastDelimiter(const std::string& path) { return path.find_last_of("/\\"); }

// Index of the extension's dot, or npos when the name part has none.
size_t ExtensionDot(const std::string& fileName) {
  // Searching for separators as well stops at the last one, so a dot in a directory name does not
  // count: "a.b/c" has no extension.
  size_t dot = fileName.find_last_of(".\\/");
  return dot != std::string::npos && fileName[dot] == '.' ? dot : std::string::npos;
}

}  // namespace

bool IsPathDelimiter(char c) { return c == '/' || c == '\\'; }

std::string NormalizePathDelimiters(const std::string& path) {
  std::string result = path;
  for (char& c : result)
    if (c == '\\') c = PathDelim;
  return result;
}

std::string ExtractFilePath(const std::string& fileName) {
  size_t delim = LastDelimiter(fileName);
  return delim == std::string::npos ? std::string() : NormalizePathDelimiters(fileName.substr(0, delim + 1));
}

std::string ExtractFileDir(const std::string& fileName) {
  size_t delim = LastDelimiter(fileName);
  if (delim == std::string::npos) return {};
  // A separator at index 0 is the root itself and is kept; cutting it off would leave an empty
  // string, the result for a name without a directory.
  return delim == 0 ? std::string(1, PathDelim) : NormalizePathDelimiters(fileName.substr(0, delim));
}

std::string ExtractFileName(const std::string& fileName) {
  size_t delim = LastDelimiter(fileName);
  return delim == std::string::npos ? fileName : fileName.substr(delim + 1);
}

std::string ExtractFileExt(const std::string& fileName) {
  size_t dot = ExtensionDot(fileName);
  return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
  size_t dot = ExtensionDot(fileName);
  // Without an extension dot is npos and substr keeps the whole name. The new extension must bring
  // its own dot: "a.txt" with ".bak" gives "a.bak".
  return NormalizePathDelimiters(fileName.substr(0, dot)) + extension;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  std::string result = NormalizePathDelimiters(path);
  if (result.empty() || result.back() != PathDelim) result += PathDelim;
  return result;
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
  std::string result = NormalizePathDelimiters(path);
  // The size test keeps the root from becoming empty. Only one separator is removed.
  if (result.size() > 1 && result.back() == PathDelim) result.pop_back();
  return result;
}

std::string ExpandFileName(const std::string& fileName) {
  if (fileName.empty()) return {};
  std::error_code ec;
  fs::path absolute = fs::absolute(NormalizePathDelimiters(fileName), ec);
  // lexically_normal folds "." and ".." as text, without asking the disk or following links, so
  // the file need not exist.
  return ec ? NormalizePathDelimiters(fileName) : absolute.lexically_normal().string();
}

std::string CanonicalFileName(const std::string& fileName) {
  std::error_code ec;
  fs::path real = fs::canonical(NormalizePathDelimiters(fileName), ec);
  // canonical fails for a path that does not exist; the name is then only expanded.
  return ec ? ExpandFileName(fileName) : real.string();
}

bool FileExists(const std::string& fileName) {
  std::error_code ec;
  fs::file_status status = fs::status(NormalizePathDelimiters(fileName), ec);
  // status follows symbolic links, so a link whose target is missing counts as absent. Whatever
  // else exists and is no directory counts as a file, devices included.
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

bool DirectoryExists(const std::string& dir) {
  std::error_code ec;
  return !dir.empty() && fs::is_directory(NormalizePathDelimiters(dir), ec);
}

bool ForceDirectories(const std::string& dir) {
  if (dir.empty()) return false;
  std::string path = ExcludeTrailingPathDelimiter(dir);
  std::error_code ec;
  fs::create_directories(path, ec);
  // create_directories also returns false when the directory was there already, so success is
  // judged by the directory's presence.
  return DirectoryExists(path);
}

bool DeleteFile(const std::string& fileName) {
  // std::remove would delete an empty directory too; the FileExists test rules that out.
  return FileExists(fileName) && std::remove(NormalizePathDelimiters(fileName).c_str()) == 0;
}

bool RenameFile(const std::string& oldName, const std::string& newName) {
  std::string from = NormalizePathDelimiters(oldName), to = NormalizePathDelimiters(newName);
  // RENAME_NOREPLACE makes the check for an existing target and the rename one step in the kernel.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Some file systems cannot rename without replacing atomically.
  if (errno != EINVAL && errno != ENOSYS) return false;
  std::error_code ec;
  // symlink_status does not follow links, so even a dangling link at the new name counts as taken.
  if (fs::exists(fs::symlink_status(to, ec))) return false;
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string GetCurrentDir() {
  std::error_code ec;
  fs::path current = fs::current_path(ec);
  return ec ? std::string() : current.string();
}

std::string GetTempDirectory() {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  return IncludeTrailingPathDelimiter(ec ? std::string("/tmp") : temp.string());
}

std::string SafeFileName(const std::string& name) {
  std::string result = name;
  for (char& c : result)
    if (IsPathDelimiter(c) || c == '\0') c = '_';
  // A name of dots alone could mean the current or parent directory: ".." becomes "__", and an
  // empty name becomes "_".
  if (result.find_first_not_of('.') == std::string::npos)
    result = std::string(result.empty() ? 1 : result.size(), '_');
  return result;
}

}  // namespace quaver
