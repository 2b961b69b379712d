/*
 * Runs the path helpers over tables of inputs, then over real files. The table tests are plain
 * string work: a backslash counts as a separator on input, and expected results are written with
 * '/'. The test on real files works in a temporary directory, and its steps build on each other,
 * so their order matters.
 */
#include "platform/os/paths.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace quaver {
namespace {

struct NameCase {
  const char* input;
  // Keeps the trailing separator, while dir drops it unless it is the root: "/name.ext" gives "/"
  // for both.
  const char* path;
  const char* dir;
  const char* name;
  // Starts at the last dot of the name, dot included. "name.tar.gz" gives ".gz", ".hidden" is all
  // extension, and the dot in "dir.d/noext" does not count because it belongs to the directory.
  const char* ext;
};

TEST(Paths, SplittingAcceptsBothSeparators) {
  const NameCase cases[] = {
      {"/usr/lib/file.txt", "/usr/lib/", "/usr/lib", "file.txt", ".txt"},
      {"C:\\data\\script.sql", "C:/data/", "C:/data", "script.sql", ".sql"},
      {"dir\\sub/name.tar.gz", "dir/sub/", "dir/sub", "name.tar.gz", ".gz"},
      {"name", "", "", "name", ""},
      {"/name.ext", "/", "/", "name.ext", ".ext"},
      {"\\name", "/", "/", "name", ""},
      {"dir.d/noext", "dir.d/", "dir.d", "noext", ""},
      {"dir/", "dir/", "dir", "", ""},
      {"dir/.hidden", "dir/", "dir", ".hidden", ".hidden"},
      {"file.", "", "", "file.", "."},
      {"", "", "", "", ""},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.input), c.path) << c.input;
    EXPECT_EQ(ExtractFileDir(c.input), c.dir) << c.input;
    EXPECT_EQ(ExtractFileName(c.input), c.name) << c.input;
    EXPECT_EQ(ExtractFileExt(c.input), c.ext) << c.input;
  }
}

// Only the last extension is replaced, so "b.tar.gz" becomes "b.tar.zip". An empty extension
// removes the old one, dot included.
TEST(Paths, ChangeFileExt) {
  const struct {
    const char* input;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"a/b.sql", ".log", "a/b.log"},         {"a\\b.tar.gz", ".zip", "a/b.tar.zip"},
      {"a.d/b", ".txt", "a.d/b.txt"},         {"a/b.sql", "", "a/b"},
      {"name", ".ext", "name.ext"},
  };
  for (const auto& c : cases) EXPECT_EQ(ChangeFileExt(c.input, c.ext), c.expected) << c.input;
}

// Excluding leaves a lone "/" as it is, since stripping it would turn the root into an empty path.
TEST(Paths, TrailingDelimiters) {
  const struct {
    const char* input;
    const char* included;
    const char* excluded;
  } cases[] = {
      {"dir", "dir/", "dir"},   {"dir/", "dir/", "dir"}, {"dir\\", "dir/", "dir"},
      {"/", "/", "/"},          {"", "/", ""},           {"a\\b", "a/b/", "a/b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IncludeTrailingPathDelimiter(c.input), c.included) << c.input;
    EXPECT_EQ(ExcludeTrailingPathDelimiter(c.input), c.excluded) << c.input;
  }
}

TEST(Paths, ExpandFileNameResolvesDotsAgainstTheCurrentDirectory) {
  std::string current = GetCurrentDir();
  EXPECT_EQ(ExpandFileName("sub/../file.txt"), current + "/file.txt");
  EXPECT_EQ(ExpandFileName("sub\\.\\file.txt"), current + "/sub/file.txt");
  EXPECT_EQ(ExpandFileName("/a/b/../c"), "/a/c");
  // An empty name stays empty instead of becoming the current directory.
  EXPECT_EQ(ExpandFileName(""), "");
}

// Separators become underscores, and so do the dots of "." and "..", which would otherwise name a
// directory. Dots within a longer name stay.
TEST(Paths, SafeFileNameNeverLeavesItsDirectory) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"TABLE1", "TABLE1"},   {"a/b", "a_b"},   {"..\\..\\etc", ".._.._etc"}, {"..", "__"},
      {".", "_"},             {"", "_"},        {"a..b", "a..b"},             {"../x", ".._x"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.input), c.expected) << c.input;
  // The explicit length keeps the zero byte in the input; built from the literal alone, the string
  // would end after "a".
  EXPECT_EQ(SafeFileName(std::string("a\0b", 3)), "a_b");
}

TEST(Paths, FileOperationsOnRealFiles) {
  test::TempDir temp;
  std::string root = temp.Path().string();
  // Backslashes are ordinary name characters to a POSIX system, so this path works only if the
  // helpers convert them.
  std::string deep = root + "\\one\\two";
  EXPECT_FALSE(DirectoryExists(deep));
  ASSERT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(root + "/one/two"));
  EXPECT_TRUE(ForceDirectories(deep + "/"));  // already there
  EXPECT_FALSE(FileExists(deep));              // a directory is not a file

  std::string file = root + "/one/two/f.txt";
  test::WriteFile(file, "x");
  EXPECT_TRUE(FileExists(root + "\\one\\two\\f.txt"));
  EXPECT_FALSE(DirectoryExists(file));

  std::string other = root + "/one/g.txt";
  test::WriteFile(other, "y");
  // POSIX rename would replace the target silently, so the refusal has to come from RenameFile
  // itself.
  EXPECT_FALSE(RenameFile(file, other)) << "an existing target is never replaced";
  EXPECT_EQ(test::ReadFile(other), "y");
  ASSERT_TRUE(RenameFile(file, root + "\\one\\h.txt"));
  EXPECT_FALSE(FileExists(file));
  EXPECT_EQ(test::ReadFile(root + "/one/h.txt"), "x");

  // The directory is empty by now, its file having moved to h.txt, so the refusal is not due to
  // its contents.
  EXPECT_FALSE(DeleteFile(deep)) << "directories are not deleted";
  EXPECT_TRUE(DeleteFile(root + "/one/h.txt"));
  EXPECT_FALSE(DeleteFile(root + "/one/h.txt"));
  EXPECT_FALSE(ForceDirectories(""));
}

TEST(Paths, TempDirectoryEndsWithADelimiterAndExists) {
  std::string temp = GetTempDirectory();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '/');
  EXPECT_TRUE(DirectoryExists(temp));
}

}  // namespace
}  // namespace quaver
