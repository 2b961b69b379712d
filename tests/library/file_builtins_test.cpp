// File and directory built-ins run by blocks the way a host runs them, on
// real files in the test's directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/os/paths.h"
#include "tests/library/block_builtin_test.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Checks file and directory built-ins from both sides: the C++ code prepares files under Dir,
// RunBody runs a block that calls the built-ins, and the block hands their results back through
// vlmc_Progress. The tests compare those lines from Progress(), and in places Errors() and the
// files on disk, with expected values. Quoted puts a path under Dir into the block's text as a
// literal, while Dir.File gives the same path to the C++ side. Listings from the file system have
// no fixed order, so results are sorted wherever the order is free.
class FileBuiltinsTest : public BlockBuiltinTest {};

TEST_F(FileBuiltinsTest, SaveToFileAppendsOverwritesAndRefusesOtherModes) {
  const std::string name = Quoted("saved.txt");
  // The result is the number of bytes written by that call, not the file's size: the second append
  // reports 3 although the file then holds the six bytes of "onetwo". The first append also
  // creates the file. NULL writes nothing, reports 0 and leaves no file behind.
  RunBody("vlmc_Progress(vlmc_SaveToFile(" + name + ", 'one', __stfAppend));\n"
          "vlmc_Progress(vlmc_SaveToFile(" + name + ", 'two', __stfAppend));\n"
          "vlmc_Progress(vlmc_LoadFromFile(" + name + "));\n"
          "vlmc_Progress(vlmc_SaveToFile(" + name + ", 'three', __stfOverwrite));\n"
          "vlmc_Progress(vlmc_LoadFromFile(" + name + "));\n"
          "vlmc_Progress(vlmc_SaveToFile(" + Quoted("null.txt") + ", NULL, 0));\n"
          "vlmc_Progress(vlmc_FileExists(" + Quoted("null.txt") + "));\n"
          "vlmc_SaveToFile(" + name + ", 'four', 2);");
  EXPECT_EQ(Progress(), (Lines{"3", "3", "onetwo", "5", "three", "0", "False"}));
  EXPECT_EQ(Errors(), (Lines{"Unsupported write mode in vlmc_SaveToFile"}));
  // The refused mode 2 must fail before the file is touched, so the text of the last good call is
  // still there.
  EXPECT_EQ(ReadFile(Dir.File("saved.txt")), "three");
  EXPECT_FALSE(fs::exists(Dir.File("null.txt")));
}

// What a block loaded lands in the database byte for byte.
TEST_F(FileBuiltinsTest, LoadedBytesReachTheDatabase) {
  // The length 6 is given because the data holds a NUL; built from the bare literal, the string
  // would end after "a".
  WriteFile(Dir.File("data.bin"), std::string("a\0b\r\nc", 6));
  RunIsqlScript(Dir, "CONNECT '" + Database + "';\nCREATE TABLE T (B BLOB SUB_TYPE 0);\nCOMMIT;\n");
  RunBody("A = vlmc_LoadFromFile(" + Quoted("data.bin") + "); INSERT INTO T (B) VALUES (:A);\n"
          "vlmc_Progress(vlmc_Length(A));", "COMMIT;\n");
  EXPECT_EQ(Progress(), (Lines{"6"}));
  // POSITION counts from 1, so the NUL as second byte gives 2. A load that stopped at the NUL
  // would give a length of 1 and position 0.
  EXPECT_EQ(QueryRows(Database, "SELECT OCTET_LENGTH(B), POSITION(ASCII_CHAR(0) IN B) FROM T"), "6|2");
}

TEST_F(FileBuiltinsTest, MissingFilesAndDirectoriesAsFilesFailClearly) {
  // An existing directory stands in for a path that is present but can be neither read nor written
  // as a file.
  fs::create_directory(Dir.File("folder"));
  const struct {
    std::string Call;
    std::string Message;
  } cases[] = {
      {"vlmc_LoadFromFile(" + Quoted("missing.txt") + ")", "Cannot open file " + Dir.File("missing.txt")},
      {"vlmc_LoadFromFile(" + Quoted("folder") + ")", "Cannot open file " + Dir.File("folder")},
      {"vlmc_SaveToFile(" + Quoted("folder") + ", 'x', 0)", "Cannot create file " + Dir.File("folder")},
      {"vlmc_SaveToFile(" + Quoted("no/such/dir.txt") + ", 'x', 1)", "Cannot create file " + Dir.File("no/such/dir.txt")},
      {"vlmc_LoadFromFile(NULL)", "Invalid variant type conversion"},
      {"vlmc_ForceDirectories('')", "Unable to create directory"},
      {"vlmc_GetFiles(A, " + Quoted("") + ", '*', NULL)", "Invalid variant type conversion"},
      {"vlmc_GetFiles('x', " + Quoted("") + ", '*', 0)", "FileList must be written as a variable"},
  };
  for (const auto& c : cases) {
    // A fresh log for each case keeps the lines and errors of the previous one out of the
    // comparison.
    Log() = TCallbackLog();
    // "before" proves that the block started. As it must be the only line, the call has to raise
    // its error instead of returning a value for the outer vlmc_Progress to report.
    RunBody("vlmc_Progress('before'); vlmc_Progress(" + c.Call + ");");
    EXPECT_EQ(Progress(), Lines{"before"}) << c.Call;
    EXPECT_EQ(Errors(), Lines{c.Message}) << c.Call;
  }
}

TEST_F(FileBuiltinsTest, FileTestsCopiesAndDirectories) {
  WriteFile(Dir.File("a.txt"), "alpha");
  WriteFile(Dir.File("b.txt"), "beta");
  const std::string a = Quoted("a.txt"), b = Quoted("b.txt"), c = Quoted("c.txt");
  // Joining results with || puts several calls on one line, evaluated left to right: deleting the
  // same file twice and then testing it reads "TrueFalseFalse". A directory is no file for
  // vlmc_FileExists. With 1 as third argument vlmc_CopyFile refuses an existing target, so b.txt
  // still reads "beta"; with 0 it becomes "alpha". vlmc_ForceDirectories is True for a directory
  // that already exists and False where a file has the name.
  RunBody("vlmc_Progress(vlmc_FileExists(" + a + ") || vlmc_FileExists(" + Quoted("") + ") || vlmc_FileExists(" +
          Quoted("none") + "));\n"
          "vlmc_Progress(vlmc_CopyFile(" + a + ", " + b + ", 1) || vlmc_LoadFromFile(" + b + "));\n"
          "vlmc_Progress(vlmc_CopyFile(" + a + ", " + b + ", 0) || vlmc_LoadFromFile(" + b + "));\n"
          "vlmc_Progress(vlmc_CopyFile(" + Quoted("none") + ", " + c + ", 0) || vlmc_FileExists(" + c + "));\n"
          "vlmc_Progress(vlmc_DeleteFile(" + a + ") || vlmc_DeleteFile(" + a + ") || vlmc_FileExists(" + a + "));\n"
          "vlmc_Progress(vlmc_ForceDirectories(" + Quoted("x/y/z/") + ") || vlmc_ForceDirectories(" + Quoted("x/y") +
          "));\n"
          "vlmc_Progress(vlmc_ForceDirectories('/') || vlmc_ForceDirectories('C:') || vlmc_ForceDirectories('C:\\'));\n"
          "vlmc_Progress(vlmc_ForceDirectories(" + b + "));");
  EXPECT_EQ(Progress(), (Lines{"TrueFalseFalse", "Falsebeta", "Truealpha", "FalseFalse", "TrueFalseFalse",
                               "TrueTrue", "TrueTrueTrue", "False"}));
  EXPECT_TRUE(fs::is_directory(Dir.File("x/y/z")));
  EXPECT_TRUE(Errors().empty());
}

// A name shorter than three characters is no root: it is created.
TEST_F(FileBuiltinsTest, ShortRelativeDirectoriesAreCreated) {
  // The current directory belongs to the whole process, so it is put back before the checks;
  // otherwise later relative paths would resolve inside this test's directory.
  const fs::path saved = fs::current_path();
  fs::current_path(Dir.Path());
  RunBody("vlmc_Progress(vlmc_ForceDirectories('ab') || vlmc_GetCurrentDir());");
  fs::current_path(saved);
  EXPECT_EQ(Progress(), (Lines{"True" + Dir.Path().string()}));
  EXPECT_TRUE(fs::is_directory(Dir.Path() / "ab"));
}

TEST_F(FileBuiltinsTest, PathsSplitAtEveryDelimiter) {
  // The delimiter before the name is dropped from the directory, except where it is part of a root
  // ("C:\", "/"), is a drive's colon, or follows another delimiter, as in "a//". A path ending in
  // a delimiter has an empty name.
  const struct {
    const char* Path;
    const char* Dir;
    const char* Name;
  } cases[] = {
      {"C:\\a\\b.txt", "C:\\a", "b.txt"},
      {"C:\\b.txt", "C:\\", "b.txt"},
      {"C:b.txt", "C:", "b.txt"},
      {"/home/u/b.txt", "/home/u", "b.txt"},
      {"/b.txt", "/", "b.txt"},
      {"b.txt", "", "b.txt"},
      {"a//b.txt", "a//", "b.txt"},
      {"a/dir/", "a/dir", ""},
      {"\\\\server\\share", "\\\\server", "share"},
      {"", "", ""},
  };
  std::string body;
  // All cases go into one block, so its output lines follow the table's order. The brackets keep
  // empty parts visible: the empty path gives "[][]".
  for (const auto& c : cases)
    body += std::string("vlmc_Progress('[' || vlmc_ExtractFileDir('") + c.Path + "') || '][' || vlmc_ExtractFileName('" +
            c.Path + "') || ']');\n";
  RunBody(body);
  Lines expected;
  for (const auto& c : cases) expected.push_back(std::string("[") + c.Dir + "][" + c.Name + "]");
  EXPECT_EQ(Progress(), expected);
}

TEST_F(FileBuiltinsTest, TheRunDirectoryIsTheHostsWithATrailingDelimiter) {
  RunBody("vlmc_Progress(vlmc_GetRunDir());");
  // readlink adds no terminator; the zeroed buffer, read one byte short of its size, supplies it.
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  EXPECT_EQ(Progress(), Lines{fs::path(self).parent_path().string() + "/"});
}

// Beyond 2 GiB the size is whole, not its low 32 bits.
TEST_F(FileBuiltinsTest, SizesOfLargeSparseFilesAndWildcards) {
  const std::string big = Dir.File("big.bin");
  WriteFile(big, "");
  // Resizing sets the length without writing data. The size is 5 * 2^30, whose low 32 bits alone
  // would read 1073741824.
  fs::resize_file(big, 5368709120ULL);
  WriteFile(Dir.File("small.dat"), "12345");
  // A wildcard is resolved to the file it matches, so "sm?ll.*" gives the 5 bytes of small.dat. A
  // name or pattern without a match gives 0, not an error.
  RunBody("vlmc_Progress(vlmc_FileSize(" + Quoted("big.bin") + "));\n"
          "vlmc_Progress(vlmc_FileSize(" + Quoted("small.dat") + "));\n"
          "vlmc_Progress(vlmc_FileSize(" + Quoted("sm?ll.*") + "));\n"
          "vlmc_Progress(vlmc_FileSize(" + Quoted("none*") + "));\n"
          "vlmc_Progress(vlmc_FileSize(" + Quoted("none") + "));");
  EXPECT_EQ(Progress(), (Lines{"5368709120", "5", "5", "0", "0"}));
}

// A path without its trailing delimiter is a prefix of names, not a directory.
TEST_F(FileBuiltinsTest, GetFilesTakesThePathAsAPrefix) {
  fs::create_directory(Dir.File("Temp"));
  for (const char* name : {"Temp/inside.sql", "Temp1.sql", "Temp2.txt", "other.sql", "TempX.sql"})
    WriteFile(Dir.File(name), "");
  // A directory whose name fits both prefix and mask must not be listed, which keeps the first
  // count at 2: Temp1.sql and TempX.sql.
  fs::create_directory(Dir.File("Temp3.sql"));
  RunBody("vlmc_Progress(vlmc_GetFiles(A, " + Quoted("Temp") + ", '*.sql', 0));\n"
          "FOREACH (A AS X INDEX K) DO vlmc_Progress(X);\n"
          "vlmc_Progress(vlmc_GetFiles(A, " + Quoted("Temp/") + ", '*.*', __gfFullName));\n"
          "FOREACH (A AS X INDEX K) DO vlmc_Progress(X);");
  Lines texts = Progress();
  // An assertion, because the indexing and sorting below need all five lines: a count, two names,
  // a count, one full name.
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0], "2");
  std::sort(texts.begin() + 1, texts.begin() + 3);
  EXPECT_EQ(texts[1], "Temp1.sql");
  EXPECT_EQ(texts[2], "TempX.sql");
  EXPECT_EQ(texts[3], "1");
  EXPECT_EQ(texts[4], Dir.File("Temp/inside.sql"));
}

TEST_F(FileBuiltinsTest, GetFilesAppendsToTheList) {
  for (const char* name : {"one/a.txt", "one/b.txt", "two/c.txt"}) {
    fs::create_directories(fs::path(Dir.File(name)).parent_path());
    WriteFile(Dir.File(name), "");
  }
  // Appending to NULL starts a new list. Each call returns what it found itself, 2 and then 1,
  // while vlmc_High gives the last index of the joined list, 2 for three entries counted from 0.
  // Without __gfAppend the list is replaced: one file found and last index 0 make "10".
  RunBody("A = NULL; vlmc_Progress(vlmc_GetFiles(A, " + Quoted("one/") + ", '*', __gfAppend));\n"
          "vlmc_Progress(vlmc_GetFiles(A, " + Quoted("two/") + ", '*', __gfAppend));\n"
          "vlmc_Progress(vlmc_High(A));\n"
          "FOREACH (A AS X INDEX K) DO vlmc_Progress(X);\n"
          "vlmc_Progress(vlmc_GetFiles(A, " + Quoted("two/") + ", '*', 0) || vlmc_High(A));");
  Lines texts = Progress();
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_EQ(Lines(texts.begin(), texts.begin() + 3), (Lines{"2", "1", "2"}));
  // Only the two names from "one/" are sorted; c.txt has to come after them without help, since it
  // was appended later.
  std::sort(texts.begin() + 3, texts.begin() + 5);
  EXPECT_EQ(Lines(texts.begin() + 3, texts.end()), (Lines{"a.txt", "b.txt", "c.txt", "10"}));
}

// Files of a directory come before those of its subdirectories, visited
// depth first; a link back up is not followed.
TEST_F(FileBuiltinsTest, RecursiveListingGoesDepthFirstAndSkipsLinkLoops) {
  for (const char* name : {"r/f0.sql", "r/d1/f1.sql", "r/d1/d2/f2.sql", "r/e1/g1.sql"}) {
    fs::create_directories(fs::path(Dir.File(name)).parent_path());
    WriteFile(Dir.File(name), "");
  }
  // Following this link would reach f0.sql again through r/d1/loop and push the count above 5.
  fs::create_directory_symlink(Dir.File("r"), Dir.File("r/d1/loop"));
  // A link to a file, unlike one to a directory, is listed, under the link's own path.
  fs::create_symlink(Dir.File("r/f0.sql"), Dir.File("r/e1/link.sql"));
  RunBody("vlmc_Progress(vlmc_GetFiles(A, " + Quoted("r/") + ", '*.sql', __gfRecursiveSearch + __gfFullName));\n"
          "FOREACH (A AS X INDEX K) DO vlmc_Progress(X);");
  Lines texts = Progress();
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[0], "5");
  EXPECT_EQ(texts[1], Dir.File("r/f0.sql"));
  const Lines d1{Dir.File("r/d1/f1.sql"), Dir.File("r/d1/d2/f2.sql")};
  const Lines e1{Dir.File("r/e1/g1.sql"), Dir.File("r/e1/link.sql")};
  // Whether d1 or e1 is visited first is up to the file system, so the first entry after f0.sql
  // decides which order is checked.
  const bool d1First = texts[2] == d1[0];
  const Lines rest(texts.begin() + 2, texts.end());
  if (d1First) {
    // The d1 part is compared unsorted, because f1.sql must precede f2.sql from the deeper
    // directory. The two e1 files share a directory and may come in either order, hence the sort.
    EXPECT_EQ(Lines(rest.begin(), rest.begin() + 2), d1);
    Lines tail(rest.begin() + 2, rest.end());
    std::sort(tail.begin(), tail.end());
    EXPECT_EQ(tail, e1);
  } else {
    Lines head(rest.begin(), rest.begin() + 2);
    std::sort(head.begin(), head.end());
    EXPECT_EQ(head, e1);
    EXPECT_EQ(Lines(rest.begin() + 2, rest.end()), d1);
  }
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace quaver::test
