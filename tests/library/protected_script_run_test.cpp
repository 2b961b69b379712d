// Protected script files run through the exports.
#include <gtest/gtest.h>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/protected_script_file.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

class ProtectedScriptRunTest : public LibraryTest {
 protected:
  // A script of more than 256,000 bytes that fills table P of the database.
  static std::string LongScript(const std::string& database) {
    std::string text = "CONNECT '" + database + "';\r\nCREATE TABLE P (ID INTEGER, NOTE VARCHAR(60));\r\n";
    for (int i = 0; text.size() < 300000; ++i)
      text += "INSERT INTO P VALUES (" + std::to_string(i) + ", 'row " + std::to_string(i) + " -- {$ ; /* }');\r\n";
    return text + "COMMIT;\r\n";
  }

  // The callback lines without the database's name.
  static Lines Outline() {
    Lines lines = Log().Outline();
    return Lines(lines.begin() + 2, lines.end());
  }
};

TEST_F(ProtectedScriptRunTest, KeyOnlyFileRunsLikeItsPlainText) {
  const std::string plainDb = Dir.File("plain.fdb");
  const std::string protectedDb = Dir.File("protected.fdb");
  CreateTestDatabase(plainDb);
  CreateTestDatabase(protectedDb);
  WriteFile(Dir.File("plain.sql"), LongScript(plainDb));
  WriteFile(Dir.File("protected.sql"), ProtectScript(LongScript(protectedDb), TestKeyBlock(9), 0));
  ASSERT_GT(std::filesystem::file_size(Dir.File("protected.sql")), 256000u + 1035u);

  RunFile(Dir.File("plain.sql"));
  const Lines plainRun = Outline();
  Log() = TCallbackLog();
  RunFile(Dir.File("protected.sql"));
  EXPECT_TRUE(Log().Of("ERROR").empty());
  EXPECT_EQ(Outline(), plainRun);
  const std::string rows = "SELECT COUNT(*), SUM(ID), MAX(NOTE) FROM P";
  EXPECT_EQ(QueryRows(protectedDb, rows), QueryRows(plainDb, rows));
  EXPECT_GT(std::stoi(QueryRows(protectedDb, "SELECT COUNT(*) FROM P")), 5000);
}

TEST_F(ProtectedScriptRunTest, PasswordFlagEndsTheRun) {
  const std::string db = Dir.File("p.fdb");
  CreateTestDatabase(db);
  WriteFile(Dir.File("locked.sql"), ProtectScript(LongScript(db).substr(0, 5000), TestKeyBlock(3), 1));
  RunFile(Dir.File("locked.sql"));
  EXPECT_EQ(Log().Lines, Lines{"ERROR\t\tScript is password-protected but no password specified!"});
  EXPECT_EQ(QueryRows(db, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'P'"), "0");
}

TEST_F(ProtectedScriptRunTest, FileCutShort) {
  const std::string db = Dir.File("c.fdb");
  CreateTestDatabase(db);
  const std::string plain = LongScript(db);
  const std::string whole = ProtectScript(plain, TestKeyBlock(4), 0);
  // Inside the key block: nothing runs.
  WriteFile(Dir.File("cut.sql"), whole.substr(0, 700));
  RunFile(Dir.File("cut.sql"));
  ASSERT_EQ(Log().Of("ERROR").size(), 1u);
  EXPECT_NE(Log().Of("ERROR")[0].find("cut short"), std::string::npos);
  EXPECT_EQ(Log().Of("BEFORE").size(), 0u);
  // Inside the script: what is there runs, the statement cut in half is
  // reported. The cut is inside an INSERT whatever the database's path.
  Log() = TCallbackLog();
  WriteFile(Dir.File("cut.sql"), whole.substr(0, 1035 + plain.find("INSERT", 20000) + 10));
  RunFile(Dir.File("cut.sql"));
  EXPECT_EQ(Log().Of("ERROR").size(), 1u);
  EXPECT_GT(Log().Of("AFTER").size(), 100u);
}

}  // namespace
}  // namespace quaver::test
