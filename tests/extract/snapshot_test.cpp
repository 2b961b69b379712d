// A database that another process writes while it is extracted: the run
// reads one state of it, so the script holds no child without its parent
// and isql-fb replays it with the foreign key in place.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "tests/extract/extract_fixture.h"
#include "tests/support/fb_server.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

// Each transaction the writer commits holds a parent and its children.
constexpr int ChildrenPerParent = 3;
constexpr int TransactionsPerRound = 5;

class BusyDatabase {
 public:
  explicit BusyDatabase(const TestFbServer& server)
      : path_(dir_.File("busy.fdb")), remote_(server.DatabaseString(path_)) {
    CreateTestDatabase(path_);
    Isql("CREATE TABLE PARENT (ID INTEGER NOT NULL PRIMARY KEY);\n"
         "CREATE TABLE CHILD (ID INTEGER NOT NULL PRIMARY KEY,\n"
         "  PARENT_ID INTEGER NOT NULL REFERENCES PARENT (ID));\nCOMMIT;\n");
  }

  const std::string& Remote() const { return remote_; }
  int Committed() const { return parents_; }

  // isql-fb, a process of its own, commits a round of transactions.
  void CommitRound() {
    std::string sql;
    for (int i = 0; i < TransactionsPerRound; ++i) {
      const int parent = ++parents_;
      sql += "INSERT INTO PARENT VALUES (" + std::to_string(parent) + ");\n";
      for (int child = 1; child <= ChildrenPerParent; ++child)
        sql += "INSERT INTO CHILD VALUES (" + std::to_string(parent * 10 + child) + ", " + std::to_string(parent) +
               ");\n";
      sql += "COMMIT;\n";
    }
    Isql(sql);
  }

 private:
  void Isql(const std::string& sql) {
    const std::string script = dir_.File("writer.sql");
    WriteFile(script, sql);
    EXPECT_EQ(RunIsqlFb("-b -password " + std::string(TestFbServer::Password) + " -i \"" + script + "\" \"" +
                        remote_ + "\""),
              "");
  }

  TempDir dir_;
  std::string path_;
  std::string remote_;
  int parents_ = 0;
};

// The ids of the script's INSERTs into a table: the first value, and the
// second (0 when the row has one).
std::map<int, int> InsertedRows(const std::string& script, const std::string& table) {
  const std::regex insert("INSERT INTO " + table + " \\([^)]*\\) VALUES \\((\\d+)(?:, (\\d+))?\\);");
  std::map<int, int> rows;
  for (std::sregex_iterator it(script.begin(), script.end(), insert), end; it != end; ++it)
    rows[std::stoi((*it)[1])] = (*it)[2].matched ? std::stoi((*it)[2]) : 0;
  return rows;
}

TEST(ExtractSnapshot, ScriptIsTheStateTheRunBeganWith) {
  if (!TestFbServer::Available()) GTEST_SKIP() << "no Firebird server program";
  TestFbServer server;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  BusyDatabase busy(server);
  for (int round = 0; round < 4; ++round) busy.CommitRound();
  const int before = busy.Committed();

  TempDir dir;
  TpFIBDatabase database;
  database.DBName = busy.Remote();
  SetTestParams(database);
  database.DBParams.Add(std::string("password=") + TestFbServer::Password);
  database.Open();
  TpFIBExtract extract;
  extract.SetDatabase(&database);
  const std::string output = dir.File("busy.sql");
  extract.SetFileName(output);
  FillKeyWords(extract);
  ExtractEveryKind(extract);
  extract.Options = DefaultExtractOptions | ExtractOptionBit(eopExtractData);
  // The writer goes on while the metadata is read and before each table's
  // data: the children are read after parents they did not yet have.
  int rounds = 0;
  const auto writeRound = [&] {
    busy.CommitRound();
    ++rounds;
  };
  extract.OnBeforeExtractObjects = [&](TExtractObject kind, const std::string& what) {
    if (kind == eoTables && what.empty()) writeRound();
  };
  extract.OnBeforeExtractData = [&](TExtractObject, const std::string&) { writeRound(); };
  extract.Extract();
  database.Close();
  EXPECT_EQ(rounds, 3);

  const std::string script = ReadFile(output);
  const std::map<int, int> parents = InsertedRows(script, "PARENT");
  const std::map<int, int> children = InsertedRows(script, "CHILD");
  EXPECT_EQ(parents.size(), static_cast<size_t>(before));
  EXPECT_EQ(children.size(), static_cast<size_t>(before * ChildrenPerParent));
  for (const auto& [child, parent] : children) EXPECT_TRUE(parents.count(parent)) << "orphan child " << child;

  const std::string target = dir.File("replayed.fdb");
  CreateTestDatabase(target);
  EXPECT_EQ(RunIsql(target, output), "");
  EXPECT_EQ(SelectColumn(target, "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS\n"
                                 "WHERE RDB$RELATION_NAME = 'CHILD' AND RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"),
            "1");
  EXPECT_EQ(SelectColumn(target, "SELECT COUNT(*) FROM CHILD"), std::to_string(before * ChildrenPerParent));
}

}  // namespace
}  // namespace quaver::test
