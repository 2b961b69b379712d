// Test helpers: a temporary directory removed with everything in it, and the
// build and source directories the test runner names.
#pragma once

#include <filesystem>
#include <string>

namespace quaver::test {

class TempDir {
 public:
  // Made in the temporary directory the environment names, or in parent.
  TempDir();
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of a file inside the directory, as a string.
  std::string File(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

std::filesystem::path BuildDir();
std::filesystem::path SourceDir();

// Whole-file helpers for fixtures and golden files.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// The permission bits of a file (0644, ...).
unsigned FileMode(const std::filesystem::path& path);

}  // namespace quaver::test
