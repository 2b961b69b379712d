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

// Runs masks through the listing, archive and extraction built-ins and lets a python3 program,
// using fnmatch and zipfile, judge the results. Each test does its block work first, leaving a
// numbered folder and archives per mask, then runs one judge program whose row i belongs to mask
// i. Within a mask the listing comes before MOVE, which takes the matched files out of the folder.
// DELETE works on a copy, so all.zip stays whole for the next mask.
const char* const kNames[] = {"a[1", "a11", "a1b", "abc", "a]b", "[1", "b-1", "!a", "a!", "1", "ab", "a-b", "[a]", "ba"};

// Takes the list by value, so the caller's order is kept. A Linux file name cannot contain "/",
// which makes the joined text unambiguous; sorting lets it be compared with the judge's sorted
// names.
std::string Joined(Lines names) {
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : "/") + name;
  return joined;
}

class FileMasksTest : public ArchiveTest {
 protected:
  // Each file holds its own name as its content, so no file is empty.
  void Fill(const std::string& dir) {
    fs::create_directories(P(dir));
    for (const char* name : kNames) WriteFile(P(dir + "/" + name), name);
  }

  // A python3 program's beginning: the lists names and masks, and the
  // entries of a zip, none when there is no zip.
  static std::string Prelude(const std::vector<std::string>& names, const std::vector<std::string>& masks) {
    // Writes a Python list literal. Quotes are not escaped, so names and masks must not contain a
    // single quote.
    const auto list = [](std::vector<std::string> texts) {
      std::string python = "[";
      for (std::string& text : texts) {
        // Doubles each backslash, so q\aa is written as q\\aa. Stepping by 2 passes the whole
        // pair; a smaller step would find the same backslash again and never end.
        for (size_t at = 0; (at = text.find('\\', at)) != std::string::npos; at += 2) text.insert(at, "\\");
        python += "'" + text + "', ";
      }
      return python + "]\n";
    };
    // The existence check matters for MOVE: a mask that names nothing leaves no archive, and
    // ZipFile would raise on the absent file.
    return "import fnmatch, os, zipfile\nnames = " + list(names) + "masks = " + list(masks) +
           "def entries(n): return zipfile.ZipFile(n).namelist() if os.path.exists(n) else []\n";
  }

  // The rows of fields, parted by "|", that the python3 program prints.
  std::vector<std::vector<std::string>> Judged(const std::string& program, size_t rows, size_t fields) {
    WriteFile(P("judge.py"), program);
    std::istringstream lines(Run("python3 judge.py").Out);
    // The table has its full size from the start, so a missing line or field stays an empty text
    // and callers can index every field even after a failed read.
    std::vector<std::vector<std::string>> judged(rows, std::vector<std::string>(fields));
    for (std::vector<std::string>& row : judged) {
      std::string line;
      EXPECT_TRUE(std::getline(lines, line)) << program;
      std::istringstream parts(line);
      // Splitting at "|" works because neither the names nor the masks' alphabet contain it.
      for (std::string& part : row) std::getline(parts, part, '|');
    }
    return judged;
  }
};

TEST_F(FileMasksTest, ListingsDeleteAndMoveTakeWhatFnmatchNames) {
  std::vector<std::string> masks = {"a[1*", "a[1",  "[1*", "a[!1]*", "[!a]*", "a[]b", "*[",
                                    "a[-",  "[a-b]*", "*]*", "a[!",   "[]",   "?[",  "[!]a]*"};
  // A fixed seed gives the same masks on each run with the same standard library, so a failure can
  // be repeated. They fill the list up to 30; a mask drawn twice does no harm, as folders and
  // archives are numbered by index.
  std::mt19937 random(1216);
  // Has no quote, backslash, "/" or "|", so a mask can go unescaped into block texts and paths.
  const std::string alphabet = "ab1[]!-*?";
  while (masks.size() < 30) {
    std::string mask(std::uniform_int_distribution<size_t>(1, 5)(random), ' ');
    for (char& c : mask) c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
    masks.push_back(mask);
  }
  Fill("all");
  // Entries are stored without folders, so the archive holds the same bare names that fnmatch is
  // given.
  ASSERT_EQ(Body("vlmc_CompressFile(D || 'all/*', '', 1, D || 'all.zip', 'STOREDDIRS=NONE', NULL);"), Lines{});
  std::vector<std::string> listed;
  for (size_t i = 0; i < masks.size(); ++i) {
    const std::string n = std::to_string(i);
    Fill("m" + n);
    fs::copy_file(P("all.zip"), P("del" + n + ".zip"));
    // The count guards the loop because FOREACH over a cleared variable would visit one empty item
    // and suspend a row for it.
    Lines list = Body("N = vlmc_GetFiles(A, D || 'm" + n + "/', '" + masks[i] +
                      "', 0); IF (N > 0) THEN FOREACH (A AS X INDEX K) DO BEGIN R = X; SUSPEND; END");
    listed.push_back(Joined(list));
    // A DELETE whose mask names no entry must also end without an error, unlike MOVE below.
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
  std::string input = Prelude({std::begin(kNames), std::end(kNames)}, masks) +
      "for i, m in enumerate(masks):\n"
      "    print(*('/'.join(sorted(x)) for x in (fnmatch.filter(names, m), entries(f'del{i}.zip'),\n"
      "          entries(f'mv{i}.zip'), os.listdir(f'm{i}'))), sep='|')\n";
  const std::vector<std::vector<std::string>> rows = Judged(input, masks.size(), 4);
  for (size_t i = 0; i < masks.size(); ++i) {
    const std::vector<std::string>& parts = rows[i];
    const std::string& named = parts[0];
    Lines rest;
    // The slashes around both texts make this a whole-name search: with a11/ab named, "1" is not
    // found, since /a11/ab/ does not contain /1/. When nothing is named, every name goes to the
    // rest.
    for (const char* name : kNames)
      if (("/" + named + "/").find("/" + std::string(name) + "/") == std::string::npos) rest.push_back(name);
    EXPECT_EQ(listed[i], named) << "listing of " << masks[i];
    EXPECT_EQ(parts[1], Joined(rest)) << "DELETE of " << masks[i];
    EXPECT_EQ(parts[2], named) << "MOVE of " << masks[i];
    EXPECT_EQ(parts[3], Joined(rest)) << "files left by MOVE of " << masks[i];
  }
}

// A '\\' in a Linux file name is one of its characters, in listings, in
// an archive's DELETE, in MOVE into an archive and in extraction filters.
TEST_F(FileMasksTest, BackslashesInNamesAreCharacters) {
  // These are C++ escapes: the last name is a\b\aa, one file with two backslashes and no folders.
  // If a backslash parted folders, the mask aa would also name q\aa; here it must name aa alone,
  // while q?aa names q\aa because "?" takes the backslash.
  const std::vector<std::string> names = {"q\\aa", "aa", "zz", "q\\zz", "a\\b\\aa"};
  const std::vector<std::string> masks = {"aa", "*aa", "q*", "*", "?", "q?aa", "*z", "[qz]*", "a*", "*a*"};
  const auto fill = [&](const std::string& dir) {
    fs::create_directories(P(dir));
    for (const std::string& name : names) WriteFile(P(dir + "/" + name), name);
  };
  fill("all");
  ASSERT_EQ(Body("vlmc_CompressFile(D || 'all/*', '', 1, D || 'all.zip', 'STOREDDIRS=NONE', NULL);"), Lines{});
  std::vector<std::string> listed, counts;
  for (size_t i = 0; i < masks.size(); ++i) {
    const std::string n = std::to_string(i);
    fill("m" + n);
    fs::copy_file(P("all.zip"), P("del" + n + ".zip"));
    listed.push_back(Joined(Body("N = vlmc_GetFiles(A, D || 'm" + n + "/', '" + masks[i] +
                                 "', 0); IF (N > 0) THEN FOREACH (A AS X INDEX K) DO BEGIN R = X; SUSPEND; END")));
    EXPECT_EQ(Body("vlmc_CompressFile('" + masks[i] + "', '', 1, D || 'del" + n + ".zip', 'ACTION=DELETE', NULL);"),
              Lines{});
    // The log is not checked, since a mask such as "?" names no file here and may end in an error.
    // The judge looks at the archive and the folder instead.
    Body("vlmc_CompressFile(D || 'm" + n + "/" + masks[i] + "', '', 1, D || 'mv" + n +
         ".zip', 'STOREDDIRS=NONE;ACTION=MOVE', NULL);");
    // Extracted with their folders, a '\\' staying in the name.
    const Lines count = Body("R = vlmc_DecompressFile(D || 'all.zip', '" + masks[i] + "', '', D || 'x" + n +
                             "', 'USESTOREDDIRS', NULL); SUSPEND;");
    // An empty log is kept as an empty text, which then fails the count comparison instead of
    // calling front() on an empty list.
    counts.push_back(count.empty() ? "" : count.front());
  }
  const std::string input = Prelude(names, masks) +
      "def tree(d): return [os.path.relpath(os.path.join(r, f), d) for r, _, fs in os.walk(d) for f in fs]\n"
      "for i, m in enumerate(masks):\n"
      "    named = fnmatch.filter(names, m)\n"
      "    rest = [n for n in names if n not in named]\n"
      "    print(*('/'.join(sorted(x)) for x in (named, entries(f'del{i}.zip'), rest, entries(f'mv{i}.zip'),\n"
      "          os.listdir(f'm{i}'), rest, tree(f'x{i}'), named)), len(named),\n"
      "          sep='|')\n";
  // Fields 1 and 2, 4 and 5, and 6 and 7 are pairs of found and expected names; field 0 serves
  // both the listing and MOVE, and field 8 is the count. For q?aa, field 0 is q\aa, field 2 is
  // a\b\aa/aa/q\zz/zz and field 8 is 1.
  const std::vector<std::vector<std::string>> rows = Judged(input, masks.size(), 9);
  for (size_t i = 0; i < masks.size(); ++i) {
    const std::vector<std::string>& parts = rows[i];
    EXPECT_EQ(listed[i], parts[0]) << "listing of " << masks[i];
    EXPECT_EQ(parts[1], parts[2]) << "DELETE of " << masks[i];
    EXPECT_EQ(parts[3], parts[0]) << "MOVE of " << masks[i];
    EXPECT_EQ(parts[4], parts[5]) << "files left by MOVE of " << masks[i];
    // Each mask extracts into its own folder, so the tree holds just that mask's files. For a mask
    // that names nothing, os.walk yields nothing even if the folder was never made.
    EXPECT_EQ(parts[6], parts[7]) << "extraction of " << masks[i];
    EXPECT_EQ(counts[i], parts[8]) << "count extracted by " << masks[i];
  }
}

}  // namespace
}  // namespace quaver::test
