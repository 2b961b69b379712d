// Masks name the files Python's fnmatch names (a "[" without its "]" is a
// plain character) wherever they are used: in listings of a folder, in an
// archive's DELETE and in MOVE into an archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "tests/builtins/archive_fixture.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

const char* const kNames[] = {"a[1", "a11", "a1b", "abc", "a]b", "[1", "b-1", "!a", "a!", "1", "ab", "a-b", "[a]", "ba"};

std::string Joined(Lines names) {
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : "/") + name;
  return joined;
}

class FileMasksTest : public ArchiveTest {
 protected:
  void Fill(const std::string& dir) {
    fs::create_directories(P(dir));
    for (const char* name : kNames) WriteFile(P(dir + "/" + name), name);
  }
};

TEST_F(FileMasksTest, ListingsDeleteAndMoveTakeWhatFnmatchNames) {
  std::vector<std::string> masks = {"a[1*", "a[1",  "[1*", "a[!1]*", "[!a]*", "a[]b", "*[",
                                    "a[-",  "[a-b]*", "*]*", "a[!",   "[]",   "?[",  "[!]a]*"};
  std::mt19937 random(1216);
  const std::string alphabet = "ab1[]!-*?";
  while (masks.size() < 30) {
    std::string mask(std::uniform_int_distribution<size_t>(1, 5)(random), ' ');
    for (char& c : mask) c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
    masks.push_back(mask);
  }
  Fill("all");
  ASSERT_EQ(Body("vlmc_CompressFile(D || 'all/*', '', 1, D || 'all.zip', 'STOREDDIRS=NONE', NULL);"), Lines{});
  std::vector<std::string> listed;
  for (size_t i = 0; i < masks.size(); ++i) {
    const std::string n = std::to_string(i);
    Fill("m" + n);
    fs::copy_file(P("all.zip"), P("del" + n + ".zip"));
    Lines list = Body("N = vlmc_GetFiles(A, D || 'm" + n + "/', '" + masks[i] +
                      "', 0); IF (N > 0) THEN FOREACH (A AS X INDEX K) DO BEGIN R = X; SUSPEND; END");
    listed.push_back(Joined(list));
    EXPECT_EQ(Body("vlmc_CompressFile('" + masks[i] + "', '', 1, D || 'del" + n + ".zip', 'ACTION=DELETE', NULL);"),
              Lines{})
        << masks[i];
    // A mask that names no file makes no archive, with the error saying so.
    const Lines moved = Body("vlmc_CompressFile(D || 'm" + n + "/" + masks[i] + "', '', 1, D || 'mv" + n +
                             ".zip', 'STOREDDIRS=NONE;ACTION=MOVE', NULL);");
    EXPECT_TRUE(moved.empty() || moved == Lines{"ERROR No file to compress"}) << masks[i] << ": " << Joined(moved);
  }
  // Per mask: what fnmatch names, what DELETE left, what MOVE packed, what
  // it left in the folder (names joined by "/", sorted).
  std::string input = "import fnmatch, os, zipfile\nnames = " + std::string("[");
  for (const char* name : kNames) input += std::string("'") + name + "', ";
  input += "]\nmasks = [";
  for (const std::string& mask : masks) input += "'" + mask + "', ";
  input +=
      "]\n"
      "def entries(n): return sorted(zipfile.ZipFile(n).namelist()) if os.path.exists(n) else []\n"
      "for i, m in enumerate(masks):\n"
      "    print(*('/'.join(sorted(x)) for x in (fnmatch.filter(names, m), entries(f'del{i}.zip'),\n"
      "          entries(f'mv{i}.zip'), os.listdir(f'm{i}'))), sep='|')\n";
  WriteFile(P("judge.py"), input);
  std::istringstream lines(Run("python3 judge.py").Out);
  for (size_t i = 0; i < masks.size(); ++i) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::vector<std::string> parts(4);
    std::istringstream fields(line);
    for (std::string& part : parts) std::getline(fields, part, '|');
    const std::string& named = parts[0];
    Lines rest;
    for (const char* name : kNames)
      if (("/" + named + "/").find("/" + std::string(name) + "/") == std::string::npos) rest.push_back(name);
    EXPECT_EQ(listed[i], named) << "listing of " << masks[i];
    EXPECT_EQ(parts[1], Joined(rest)) << "DELETE of " << masks[i];
    EXPECT_EQ(parts[2], named) << "MOVE of " << masks[i];
    EXPECT_EQ(parts[3], Joined(rest)) << "files left by MOVE of " << masks[i];
  }
}

}  // namespace
}  // namespace quaver::test
