/*
 * Checks the SQL a table model writes for itself and the statements that comparing two table
 * models puts out. The in-memory tests fill MasterModel with the wanted tables and TargetModel
 * with the existing ones, call Compare, and read the result from Exec through Listing, which shows
 * a number and the first line of an entry. The engine test builds a real target database,
 * describes it again by hand in the target model, runs the statements produced, and compares the
 * system tables with those of a database created directly in the master's form. Options and both
 * models have to be filled before Compare, because Exec is read only afterwards.
 */
#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "platform/ui/message_box.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/model_builder.h"

namespace quaver {
namespace {

using test::Listing;
using Lines = std::vector<std::string>;

// A comparison whose header is empty: dialect 1, COMMIT statements.
struct TableComparison : test::Comparison {
  // The dialect goes into the target side's options and the commit switch into the comparer's own,
  // before a test adds tables. Tests that expect an empty Listing for equal models depend on both.
  TableComparison() {
    Target.Objs().IBServerOptions().SQLDialect = 1;
    Comparer.IBServerOptions().IBCompareOptions().GenerateCOMMIT = true;
  }
  // A table of INTEGER columns.
  TTblData& Table(test::ModelBuilder& model, const std::string& name, std::initializer_list<const char*> columns) {
    // Columns are added in list order, and the position statements count them from 1 in that
    // order: {"A", "B"} leads to A at POSITION 1 and B at POSITION 2. The returned reference lets
    // a test set the table's kind afterwards.
    TTblData& table = model.Add<TTblData>(name);
    for (const char* column : columns) model.Column(table, column).DataType = dtInteger;
    return table;
  }
};

// One table object is asked for its text twice with its flags changed in between, so the text has
// to be built from the current fields on each call.
TEST(TableTexts, CreateAndDropTexts) {
  TDBStructure structure;
  test::ModelBuilder model(structure);
  TTblData& table = model.Add<TTblData>("Orders");
  model.Column(table, "ID").DataType = dtInteger;
  TFldData& name = model.Column(table, "NAME");
  name.DataType = dtVarchar;
  name.Size = 20;
  // A column with a Body is written as COMPUTED BY followed by that body as it stands, so the
  // parentheses have to be part of the body. No data type is set or written for it.
  model.Column(table, "TWICE").Body = "(ID * 2)";
  EXPECT_EQ(table.GetCreateText(),
            "CREATE TABLE \"Orders\"(ID INTEGER,\r\nNAME VARCHAR(20),\r\nTWICE COMPUTED BY (ID * 2))");
  // Leaving out the computed column also takes away the separator before it, so NAME ends the list
  // without a trailing comma. An OnCommit of 2 becomes PRESERVE ROWS after the closing
  // parenthesis.
  table.SetOmitComputed(true);
  table.Temporary = true;
  table.OnCommit = 2;
  EXPECT_EQ(table.GetCreateText(),
            "CREATE GLOBAL TEMPORARY TABLE \"Orders\"(ID INTEGER,\r\nNAME VARCHAR(20))\r\n ON COMMIT PRESERVE ROWS");
  TTblData& external = model.Add<TTblData>("EXT");
  // The path goes into an SQL string literal, so its quote must be doubled: o'k becomes o''k. The
  // clause stands between the table name and the column list.
  external.ExternalFile = "/data/o'k.txt";
  model.Column(external, "ID").DataType = dtInteger;
  EXPECT_EQ(external.GetCreateText(), "CREATE TABLE EXT\r\nEXTERNAL FILE '/data/o''k.txt'\r\n(ID INTEGER)");
  // The drop text opens with a comment line. Listing shows first lines only, which is why a
  // dropped table appears in the tests below as its "Drop:" comment and not as DROP TABLE.
  EXPECT_EQ(external.GetDropText(), "/* Drop: EXT (TTblData) */\r\nDROP TABLE EXT");
}

TEST(TableSteps, StatementsPerDifference) {
  // Shared by the rows below: once columns are added, moved or dropped, each master column gets a
  // position statement, even one whose place has not changed.
  const std::string posA = "6|ALTER TABLE T ALTER COLUMN A POSITION 1";
  const std::string posB = "6|ALTER TABLE T ALTER COLUMN B POSITION 2";
  const struct {
    const char* Label;
    // Master is the wanted column list and Target the existing one, so the expected statements
    // turn the second into the first.
    std::initializer_list<const char*> Master, Target;
    Lines Listing;
  } cases[] = {
      {"same", {"A", "B"}, {"A", "B"}, {}},
      {"added at the end", {"A", "B"}, {"A"}, {"6|ALTER TABLE T ADD B INTEGER", posA, posB}},
      {"moved", {"A", "B"}, {"B", "A"}, {posA, posB}},
      {"dropped", {"A"}, {"A", "B"},
       {"7|/* Drop table-fields... */", "6|ALTER TABLE T DROP B", "7|", posA}},
  };
  // Each row gets its own comparison, so no statement or option carries over. In the "dropped" row
  // B goes first and A is positioned after it, although A was at the front already.
  for (const auto& c : cases) {
    TableComparison comparison;
    comparison.Table(comparison.MasterModel, "T", c.Master);
    comparison.Table(comparison.TargetModel, "T", c.Target);
    comparison.Comparer.Compare();
    EXPECT_EQ(Listing(comparison.Exec), c.Listing) << c.Label;
  }
}

// A new table: CREATE without its computed column, the column after it.
TEST(TableSteps, ANewTableAddsItsComputedColumnsAfterIt) {
  // B is computed from A, so it is held back from CREATE TABLE and added in a statement of its
  // own. The positions come last because POSITION 2 needs B to exist.
  TableComparison comparison;
  TTblData& table = comparison.Table(comparison.MasterModel, "N", {"A"});
  comparison.MasterModel.Column(table, "B").Body = "(A + 1)";
  comparison.Comparer.Compare();
  EXPECT_EQ(Listing(comparison.Exec), (Lines{"7|/* Create Table... */", "6|CREATE TABLE N(A INTEGER)", "7|",
                                             "6|ALTER TABLE N ADD B COMPUTED BY (A + 1)", "7|",
                                             "6|ALTER TABLE N ALTER COLUMN A POSITION 1",
                                             "6|ALTER TABLE N ALTER COLUMN B POSITION 2"}));
}

// The server version decides how a position is written: ALTER COLUMN on Firebird, an UPDATE of the
// system table on InterBase 5. With UpdateFieldPosition off neither is written, while the ADD of
// the missing column stays.
TEST(TableSteps, PositionsFollowTheServerAndTheOption) {
  const struct {
    const char* Label;
    TIBSQLServerVersionType Version;
    bool UpdateFieldPosition;
    Lines Listing;
  } cases[] = {
      {"Firebird", st_FireBird_2x, true,
       {"6|ALTER TABLE T ADD B INTEGER", "6|ALTER TABLE T ALTER COLUMN A POSITION 1",
        "6|ALTER TABLE T ALTER COLUMN B POSITION 2"}},
      {"InterBase 5", st_InterBase_5x, true,
       {"6|ALTER TABLE T ADD B INTEGER", "6|UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION = 1",
        "6|UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION = 2"}},
      {"option off", st_FireBird_2x, false, {"6|ALTER TABLE T ADD B INTEGER"}},
  };
  for (const auto& c : cases) {
    TableComparison comparison;
    comparison.Comparer.IBServerOptions().SQLServerVersion = c.Version;
    comparison.Comparer.IBServerOptions().IBCompareOptions().UpdateFieldPosition = c.UpdateFieldPosition;
    comparison.Table(comparison.MasterModel, "T", {"A", "B"});
    comparison.Table(comparison.TargetModel, "T", {"A"});
    comparison.Comparer.Compare();
    EXPECT_EQ(Listing(comparison.Exec), c.Listing) << c.Label;
  }
  // Reads a position UPDATE in full, since Listing stops before its WHERE clause. The table name
  // holds a quote, which must be doubled in the literal, O'K becoming 'O''K'. The drop of the
  // extra column B comes earlier, so the UPDATE for A is the last statement, at index count minus
  // one.
  TableComparison comparison;
  comparison.Comparer.IBServerOptions().SQLServerVersion = st_InterBase_5x;
  comparison.Table(comparison.MasterModel, "O'K", {"A"});
  comparison.Table(comparison.TargetModel, "O'K", {"A", "B"});
  comparison.Comparer.Compare();
  EXPECT_EQ(comparison.Exec.GetStatement(comparison.Exec.GetStatementCount() - 1)->Lines.Text(),
            "UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION = 1\r\n"
            " WHERE RDB$RELATION_NAME = 'O''K' AND RDB$FIELD_NAME = 'A'\r\n");
}

// A table cannot be altered into a temporary one, so a difference in kind gives a drop and a
// create in place of column statements, even though the columns are equal.
TEST(TableSteps, ATemporaryMasterReplacesTheTable) {
  TableComparison comparison;
  TTblData& master = comparison.Table(comparison.MasterModel, "T", {"A"});
  master.Temporary = true;
  master.OnCommit = 1;
  comparison.Table(comparison.TargetModel, "T", {"A"}).OnCommit = 2;
  comparison.Comparer.Compare();
  EXPECT_EQ(Listing(comparison.Exec),
            (Lines{"6|/* Drop: T (TTblData) */", "6|CREATE GLOBAL TEMPORARY TABLE T(A INTEGER)"}));
  // The ON COMMIT action alone changes nothing.
  TableComparison onCommit;
  // Neither table is Temporary here, so the two sides differ in OnCommit and nothing else.
  onCommit.Table(onCommit.MasterModel, "T", {"A"}).OnCommit = 1;
  onCommit.Table(onCommit.TargetModel, "T", {"A"});
  onCommit.Comparer.Compare();
  EXPECT_EQ(Listing(onCommit.Exec), Lines{});
}

TEST(TableSteps, ATargetOnlyTableIsDroppedWithItsIndicesAndTriggers) {
  TableComparison comparison;
  comparison.Table(comparison.MasterModel, "T", {"A"});
  comparison.Table(comparison.TargetModel, "T", {"A"});
  TTblData& gone = comparison.Table(comparison.TargetModel, "GONE", {"A"});
  TIdxData& index = comparison.TargetModel.Add<TIdxData>("IX_GONE");
  index.TableName = "GONE";
  index.AddColumn("A");
  // With indices left out of the comparison, the drop of IX_GONE expected below has to come from
  // the step that drops its table.
  comparison.Comparer.CompareObjects.Exclude(coIndex);
  comparison.Comparer.Compare();
  // The index goes before the table it belongs to. T is equal on both sides and adds nothing.
  EXPECT_EQ(Listing(comparison.Exec), (Lines{"1|RECONNECT", "7|/* Drop tables... */", "1|RECONNECT",
                                             "6|/* Drop: IX_GONE (TIdxData) */", "6|/* Drop: GONE (TTblData) */",
                                             "7|"}));
  // Being dropped does not leave the target table marked as processed.
  EXPECT_FALSE(gone.GetProcessed());
}

// A column whose statement cannot be added is reported in a message box
// naming table and column; the other columns and the positions still come.
TEST(TableSteps, AColumnThatCannotBeAddedIsReportedAndTheRestGoOn) {
  TableComparison comparison;
  TTblData& master = comparison.Table(comparison.MasterModel, "T", {"A", "B", "C"});
  comparison.MasterModel.Column(master, "D").Body = "(A + 1)";
  comparison.Table(comparison.TargetModel, "T", {"A"});
  // Refuses the statements that add B and D. ObjectName holds the column name here, and the test
  // for " ADD " lets the position statements of the same two columns through.
  comparison.Exec.OnStatementAdd = [](TStatement* statement, bool&) {
    const bool adds = statement->Lines.Text().find(" ADD ") != std::string::npos;
    if (adds && (statement->ObjectName == "B" || statement->ObjectName == "D"))
      throw Exception("refused " + statement->ObjectName);
  };
  std::vector<std::string> boxes;
  // While the guard lives, message boxes end up in this handler, which keeps the text and answers
  // IDOK, so the run does not wait for a user.
  MessageBoxHandlerGuard guard([&](const std::string& text, const std::string&, uint32_t) {
    boxes.push_back(text);
    return IDOK;
  });
  comparison.Comparer.Compare();
  // The pass over tables with a peer, then the pass over every table: a
  // column that still fails is tried, and reported, again.
  EXPECT_EQ(boxes, (Lines{"Create field: T/B: refused B", "Create field: T/D: refused D",
                          "Create field: T/B: refused B", "Create field: T/D: refused D"}));
  // B and D still get positions 2 and 4 though their ADD was refused: positions follow the
  // master's column order, not the list of columns added successfully.
  EXPECT_EQ(Listing(comparison.Exec),
            (Lines{"6|ALTER TABLE T ADD C INTEGER", "6|ALTER TABLE T ALTER COLUMN A POSITION 1",
                   "6|ALTER TABLE T ALTER COLUMN B POSITION 2", "6|ALTER TABLE T ALTER COLUMN C POSITION 3",
                   "6|ALTER TABLE T ALTER COLUMN D POSITION 4"}));
}

// Columns of one table as a reader fills them.
struct ColumnDef {
  // The order of the fields matters, as rows are brace lists. {"M", dtNumeric, 8, false, "", 12,
  // dtBigint} means size 8, nullable, no default, precision 12, stored as bigint.
  const char* Name;
  uint8_t Type;
  int32_t Size = 0;
  bool NotNull = false;
  const char* Default = "";
  int32_t Precision = 0;
  uint8_t Storage = 0;
};

// Fills both models of a comparison the same way, so a difference between two tables comes from
// their rows alone. The column order is the order of the list.
TTblData& AddTable(test::ModelBuilder& model, const std::string& name, std::initializer_list<ColumnDef> columns) {
  TTblData& table = model.Add<TTblData>(name);
  for (const ColumnDef& def : columns) {
    TFldData& column = model.Column(table, def.Name);
    column.DataType = def.Type;
    // Each domain column uses DI, so a model with such a column needs that domain too; the tests
    // add it first.
    if (def.Type == dtDomain) column.DomainName = "DI";
    column.Size = column.Length = def.Size;
    column.Nullable = !def.NotNull;
    column.DefaultSource = def.Default;
    column.Precision = def.Precision;
    // A column with a precision gets two decimals: precision 9 stands for NUMERIC(9,2), while
    // precision 0 leaves the scale at 0.
    column.Scale = def.Precision ? 2 : 0;
    column.StorageType = def.Storage;
  }
  return table;
}

// Each table's columns with position, stored type, nullability, default
// and named domain, and each table's kind, as the system tables hold them.
constexpr const char* kStructureQuery =
    "SELECT LIST(L, '; ') FROM (SELECT TRIM(R.RDB$RELATION_NAME) || '.' || R.RDB$FIELD_POSITION || '.' || "
    "TRIM(R.RDB$FIELD_NAME) || ' ' || F.RDB$FIELD_TYPE || '/' || F.RDB$FIELD_LENGTH || '/' || "
    "COALESCE(F.RDB$FIELD_PRECISION, 0) || '/' || COALESCE(F.RDB$FIELD_SCALE, 0) || '/' || "
    "COALESCE(R.RDB$NULL_FLAG, 0) || '/' || COALESCE(R.RDB$DEFAULT_SOURCE, '') || '/' || "
    "IIF(R.RDB$FIELD_SOURCE STARTING 'RDB$', '', TRIM(R.RDB$FIELD_SOURCE)) || '/' || "
    "COALESCE(T.RDB$RELATION_TYPE, 0) AS L FROM RDB$RELATION_FIELDS R "
    "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
    "JOIN RDB$RELATIONS T ON T.RDB$RELATION_NAME = R.RDB$RELATION_NAME "
    "WHERE R.RDB$RELATION_NAME NOT STARTING 'RDB$' AND R.RDB$RELATION_NAME NOT STARTING 'MON$' "
    "AND R.RDB$RELATION_NAME NOT STARTING 'SEC$' ORDER BY R.RDB$RELATION_NAME, R.RDB$FIELD_POSITION)";

// StructureBuiltBy moves the fixture's connection to a new database, so whatever a test wants from
// the first one must be read before the call.
class TablesOnEngine : public test::FbFixture {
 protected:
  // The structure of a second database that a script of statements builds;
  // the fixture stays attached to it.
  std::string StructureBuiltBy(std::initializer_list<const char*> statements) {
    const std::string path = Dir.File("master.fdb");
    test::CreateTestDatabase(path);
    // The open transaction is finished before its database is closed, and a new one can start only
    // once the second database is open.
    Transaction.Commit();
    Database.Close();
    Database.DBName = path;
    Database.Open();
    Transaction.StartTransaction();
    for (const char* statement : statements) ExecSQL(statement);
    return QueryValue(kStructureQuery);
  }
};

// Every column change the engine takes keeps the rows; the table order, a
// temporary table and a dropped table end as the master has them.
TEST_F(TablesOnEngine, TheTargetTakesTheMastersTablesAndKeepsItsRows) {
  // Builds the real target. The target model further down must describe the same tables by hand,
  // as nothing here reads them from the database.
  ExecSQL("CREATE DOMAIN DI AS INTEGER");
  ExecSQL("CREATE TABLE T (ID INTEGER NOT NULL, V VARCHAR(10), N INTEGER, M NUMERIC(9,2), P INTEGER, Q DI, "
          "NN INTEGER, DN INTEGER NOT NULL, DF INTEGER, DD INTEGER DEFAULT 3, OLD INTEGER)");
  ExecSQL("CREATE TABLE TMP (A INTEGER)");
  ExecSQL("CREATE TABLE GONE (A INTEGER)");
  ExecSQL("CREATE INDEX IX_GONE ON GONE (A)");
  // The two rows mix positive, negative and zero values, a fraction and a quote, so a value lost
  // or altered by a type change shows up later.
  ExecSQL("INSERT INTO T VALUES (1, 'abc', 7, 12.34, 8, 9, 10, 11, 12, 13, 14)");
  ExecSQL("INSERT INTO T VALUES (2, 'o''k', -7, -1.5, 0, -9, 0, 0, 0, 0, 0)");
  test::Comparison comparison;
  comparison.Comparer.IBServerOptions().SQLServerVersion = st_FireBird_3x;
  // DI is equal on both sides, so it needs no statement of its own, yet the columns P and Q can
  // move to it and away from it.
  for (test::ModelBuilder* model : {&comparison.MasterModel, &comparison.TargetModel})
    model->Add<TDmnData>("DI").Field->DataType = dtInteger;
  AddTable(comparison.TargetModel, "T",
           {{"ID", dtInteger, 0, true}, {"V", dtVarchar, 10}, {"N", dtInteger},
            {"M", dtNumeric, 4, false, "", 9, dtInteger}, {"P", dtInteger}, {"Q", dtDomain}, {"NN", dtInteger},
            {"DN", dtInteger, 0, true}, {"DF", dtInteger}, {"DD", dtInteger, 0, false, "3"}, {"OLD", dtInteger}});
  AddTable(comparison.TargetModel, "TMP", {{"A", dtInteger}});
  AddTable(comparison.TargetModel, "GONE", {{"A", dtInteger}});
  TIdxData& index = comparison.TargetModel.Add<TIdxData>("IX_GONE");
  index.TableName = "GONE";
  index.AddColumn("A");
  // Nearly each column carries one change: V widens and moves ahead of ID, N becomes bigint, M
  // grows from 9 to 12 digits, P takes the domain and Q leaves it, NN gains NOT NULL and DN loses
  // it, DF gains a default and DD loses one, OLD disappears and X is new.
  AddTable(comparison.MasterModel, "T",
           {{"V", dtVarchar, 20}, {"ID", dtInteger, 0, true}, {"N", dtBigint},
            {"M", dtNumeric, 8, false, "", 12, dtBigint}, {"P", dtDomain}, {"Q", dtInteger},
            {"NN", dtInteger, 0, true}, {"DN", dtInteger}, {"DF", dtInteger, 0, false, "5"}, {"DD", dtInteger},
            {"X", dtVarchar, 5}});
  TTblData& temporary = AddTable(comparison.MasterModel, "TMP", {{"A", dtInteger}});
  temporary.Temporary = true;
  temporary.OnCommit = 2;
  comparison.Comparer.Compare();
  // Only entries of kind skStatement are sent to the engine, in the order in which the comparison
  // put them out; entries of other kinds are passed over.
  for (int i = 0; i < comparison.Exec.GetStatementCount(); ++i)
    if (comparison.Exec.GetStatement(i)->StatementKind == skStatement)
      ExecSQL(comparison.Exec.GetStatement(i)->Lines.Text());

  // The ordered subquery hands the names to LIST by position, and TRIM removes the padding of the
  // system column. OLD has to be gone and X has to be last.
  EXPECT_EQ(QueryValue("SELECT LIST(TRIM(RDB$FIELD_NAME), ',') FROM (SELECT RDB$FIELD_NAME FROM "
                       "RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'T' ORDER BY RDB$FIELD_POSITION)"),
            "V,ID,N,M,P,Q,NN,DN,DF,DD,X");
  // M has two decimals, so -1.5 reads back as -1.50. X is NULL in the old rows, and joining NULL
  // to a string gives NULL, which LIST would skip, hence the COALESCE to '-'.
  EXPECT_EQ(QueryValue("SELECT LIST(V || '|' || ID || '|' || N || '|' || M || '|' || P || '|' || Q || '|' || NN || "
                       "'|' || DN || '|' || DF || '|' || DD || '|' || COALESCE(X, '-'), ';') FROM "
                       "(SELECT * FROM T ORDER BY ID)"),
            "abc|1|7|12.34|8|9|10|11|12|13|-;o'k|2|-7|-1.50|0|-9|0|0|0|0|-");
  EXPECT_EQ(QueryValue("SELECT TRIM(RDB$FIELD_SOURCE) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'T' "
                       "AND RDB$FIELD_NAME = 'P'"),
            "DI");
  // N and M both end with the 64-bit stored type the master asks for, and only M carries a
  // precision, 12.
  EXPECT_EQ(QueryValue("SELECT LIST(T, ',') FROM (SELECT F.RDB$FIELD_TYPE || ':' || "
                       "COALESCE(F.RDB$FIELD_PRECISION, 0) AS T FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON "
                       "F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME = 'T' AND "
                       "R.RDB$FIELD_NAME IN ('N', 'M') ORDER BY R.RDB$FIELD_POSITION)"),
            "16:0,16:12");
  // The new default and the dropped NOT NULL take effect; NN is NOT NULL now.
  ExecSQL("INSERT INTO T (ID, V, NN, DN) VALUES (3, 'twenty characters ok', 1, NULL)");
  // Row 3 named neither DF nor DD: the first takes its new default 5, the second is NULL since its
  // old default 3 is gone. The row's V has 20 characters, which only the widened column can hold.
  EXPECT_EQ(QueryValue("SELECT DF || '|' || COALESCE(DD, 'none') FROM T WHERE ID = 3"), "5|none");
  EXPECT_ANY_THROW(ExecSQL("INSERT INTO T (ID, NN) VALUES (4, NULL)"));
  // Firebird records a global temporary table that preserves its rows as relation type 4, which is
  // what OnCommit 2 asked for.
  EXPECT_EQ(QueryValue("SELECT RDB$RELATION_TYPE FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TMP'"), "4");
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'GONE'"), "0");
  // Must run before StructureBuiltBy, which closes this database.
  const std::string target = QueryValue(kStructureQuery);
  const std::string master = StructureBuiltBy({"CREATE DOMAIN DI AS INTEGER",
                              "CREATE TABLE T (V VARCHAR(20), ID INTEGER NOT NULL, N BIGINT, M NUMERIC(12,2), P DI, "
                              "Q INTEGER, NN INTEGER NOT NULL, DN INTEGER, DF INTEGER DEFAULT 5, DD INTEGER, "
                              "X VARCHAR(5))",
                              "CREATE GLOBAL TEMPORARY TABLE TMP (A INTEGER) ON COMMIT PRESERVE ROWS"});
  // Two empty or meaningless strings would also be equal, so two known columns are looked up
  // first. V is a VARCHAR(20) of 80 bytes, four per character, and P is a four-byte integer that
  // names DI as its source.
  EXPECT_NE(master.find("T.0.V 37/80/0/0/0//"), std::string::npos) << master;
  EXPECT_NE(master.find("T.4.P 8/4/0/0/0//DI/"), std::string::npos) << master;
  EXPECT_EQ(target, master);
}

// A model compared with a copy of itself gives nothing but the header.
TEST(TableSteps, AModelAgainstItsCopyGivesNothing) {
  TableComparison comparison;
  for (test::ModelBuilder* model : {&comparison.MasterModel, &comparison.TargetModel}) {
    model->Add<TDmnData>("DI").Field->DataType = dtInteger;
    AddTable(*model, "T", {{"V", dtVarchar, 20}, {"ID", dtInteger, 0, true}, {"P", dtDomain},
                           {"DF", dtInteger, 0, false, "5"}, {"M", dtNumeric, 8, false, "", 12, dtBigint}});
    // The flag is set on both sides; on the master alone it would have TMP dropped and created
    // again.
    model->Add<TTblData>("TMP").Temporary = true;
  }
  comparison.Comparer.Compare();
  EXPECT_EQ(Listing(comparison.Exec), Lines{});
}

}  // namespace
}  // namespace quaver
