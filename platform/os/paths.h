// File-name routines in the class library's manner. Parsing accepts both "/"
// and "\" as separators (scripts written for Windows keep working); every
// path these routines return or touch is written with "/".
#pragma once

#include <string>

namespace quaver {

inline constexpr char PathDelim = '/';

bool IsPathDelimiter(char c);
// The path with every "\" turned into "/".
std::string NormalizePathDelimiters(const std::string& path);

// "dir/sub/name.ext" -> "dir/sub/" (empty when there is no directory part).
std::string ExtractFilePath(const std::string& fileName);
// "dir/sub/name.ext" -> "dir/sub"; the root stays "/".
std::string ExtractFileDir(const std::string& fileName);
// "dir/sub/name.ext" -> "name.ext".
std::string ExtractFileName(const std::string& fileName);
// "dir/name.tar.gz" -> ".gz"; empty when the name has no dot.
std::string ExtractFileExt(const std::string& fileName);
// Replaces the extension (dot included) or appends one when there is none.
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);
std::string IncludeTrailingPathDelimiter(const std::string& path);
// Drops one trailing separator; the root "/" stays as it is.
std::string ExcludeTrailingPathDelimiter(const std::string& path);
// The absolute form, "." and ".." resolved against the current directory.
std::string ExpandFileName(const std::string& fileName);
// The absolute form with every link resolved, one name per file; the
// expanded name when the file cannot be resolved.
std::string CanonicalFileName(const std::string& fileName);

// True for an existing file that is not a directory.
bool FileExists(const std::string& fileName);
bool DirectoryExists(const std::string& dir);
// Creates the directory and every missing parent; true when it exists after.
bool ForceDirectories(const std::string& dir);
// Removes a file (never a directory); false when it could not.
bool DeleteFile(const std::string& fileName);
// Renames or moves a file; fails, as the class library does, when the new
// name already exists.
bool RenameFile(const std::string& oldName, const std::string& newName);
std::string GetCurrentDir();
// The directory for temporary files, with a trailing "/".
std::string GetTempDirectory();

// A text usable as one file name: separators and NUL become "_", and a name
// of dots alone (".", "..") or an empty one cannot escape its directory.
std::string SafeFileName(const std::string& name);

}  // namespace quaver
