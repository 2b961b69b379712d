// A host that has set a locale of its own: the numbers of a script's
// statements reach the server as the script writes them, and names taken
// from archives are the bytes the archive holds, whatever the locale says
// of decimal separators and characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/library/block_builtin_test.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

class HostLocaleTest : public THostLocale, public BlockBuiltinTest {
 protected:
  // The files directly in a directory of the test's.
  Texts FileNames(const std::string& dir) const {
    Texts names;
    for (const auto& entry : fs::directory_iterator(Dir.Path() / dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

const char* const kTable =
    "CREATE TABLE T (ID INTEGER, D DOUBLE PRECISION, F FLOAT, N NUMERIC(9,2), V VARCHAR(20));\nCOMMIT;\n";

// After the first statement of a shape the rest go to the server as one
// prepared statement, whose values the library reads from the text.
const char* const kInserts =
    "INSERT INTO T (ID, D, F, N) VALUES (1, 1.5E0, CAST(0.5 AS FLOAT), 1.25);\n"
    "INSERT INTO T (ID, D, F, N) VALUES (2, 2.5E3, CAST(2.75 AS FLOAT), 2.5);\n"
    "INSERT INTO T (ID, D, F, N) VALUES (3, 3.25E0, CAST(0.125 AS FLOAT), -3.75);\n"
    "INSERT INTO T (ID, D, F, N) VALUES (4, -4.5E-3, CAST(-1.5E10 AS FLOAT), 0.01);\n"
    "INSERT INTO T VALUES (5, 0.1, 2.25, 99.99, '1,5');\n"
    "INSERT INTO T VALUES (6, 6.25E2, CAST(7.5E-1 AS FLOAT), 12.5, '2.5');\n"
    "INSERT INTO T VALUES (7, 123456.789, 1.5E10, -0.5, '-');\n"
    "INSERT INTO T (ID, D) VALUES (8, 8.125E1);\n"
    "REINSERT (9, 1.0E-2);\n"
    "REINSERT (10, 2.5E-1);\n"
    "COMMIT;\n";

const char* const kRows = "SELECT ID, D, F, N, V FROM T ORDER BY ID";

TEST_P(HostLocaleTest, ScriptInsertsStoreTheNumbersTheyWrite) {
  const std::string byIsql = Dir.File("isql.fdb");
  CreateTestDatabase(byIsql);
  // isql-fb has no REINSERT: it gets the statement the library makes of one.
  std::string inserts = kInserts;
  for (size_t at = inserts.find("REINSERT"); at != std::string::npos; at = inserts.find("REINSERT"))
    inserts.replace(at, 8, "INSERT INTO T (ID, D) VALUES");
  EXPECT_EQ(RunIsqlScript(Dir, "CONNECT '" + byIsql + "' USER 'SYSDBA';\n" + kTable + inserts), "");
  ASSERT_EQ(Quaver().Connect(ConnectParams(Database).c_str(), OnConnectError), 0);
  RunText(std::string(kTable) + kInserts);
  Quaver().Disconnect();
  EXPECT_EQ(Errors(), Texts{});
  const std::string expected = IsqlRows(Dir, byIsql, kRows);
  EXPECT_NE(expected.find("2500.000000"), std::string::npos) << expected;
  EXPECT_EQ(IsqlRows(Dir, Database, kRows), expected);
}

// Names of files packed by the library, and of a zip made by Python's
// zipfile (which flags them as UTF-8), come back as the same bytes.
TEST_P(HostLocaleTest, UnpackedNamesAreTheArchivedOnes) {
  const std::string name = "Größe_İı_Ж.txt";
  fs::create_directories(Dir.Path() / "in");
  WriteFile(Dir.Path() / "in" / name, "inhalt\n");
  const std::string in = Dir.File("in/" + name);
  const std::string python = "python3 -c \"import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'w').write(sys.argv[2], "
                             "sys.argv[3])\" '" + Dir.File("python.zip") + "' '" + in + "' '" + name + "'";
  EXPECT_EQ(std::system(python.c_str()), 0);
  RunBody("vlmc_CompressFile(" + Quoted("in/" + name) + ", '', 1, " + Quoted("a.zip") +
          ", 'STOREDDIRS=NONE', '');\n"
          "vlmc_CompressFile(" + Quoted("in/" + name) + ", '', 4, " + Quoted("a.tar") +
          ", 'STOREDDIRS=NONE', '');\n"
          "vlmc_Progress(vlmc_DecompressFile(" + Quoted("a.zip") + ", '', '', " + Quoted("zip") + ", '', ''));\n"
          "vlmc_Progress(vlmc_DecompressFile(" + Quoted("a.tar") + ", '', '', " + Quoted("tar") + ", '', ''));\n"
          "vlmc_Progress(vlmc_DecompressFile(" + Quoted("python.zip") + ", '', '', " + Quoted("python") +
          ", '', ''));");
  EXPECT_EQ(Errors(), Texts{});
  EXPECT_EQ(Progress(), (Texts{"1", "1", "1"}));
  for (const char* dir : {"zip", "tar", "python"}) {
    EXPECT_EQ(FileNames(dir), Texts{name}) << dir;
    EXPECT_EQ(ReadFile(Dir.Path() / dir / name), "inhalt\n") << dir;
  }
}

INSTANTIATE_TEST_SUITE_P(HostLocales, HostLocaleTest, ::testing::ValuesIn(kHostLocales));

}  // namespace
}  // namespace quaver::test
