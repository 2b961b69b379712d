// A block's connections and the workers of the connection built-ins, on
// real embedded databases: DEFAULT lent the fixture's database, further
// connections opened to a second file.
#include "block/block_connections.h"

#include <gtest/gtest.h>

#include "block/block_error.h"
#include "block/connection_query.h"
#include "block/vlm_block.h"
#include "platform/fib/query.h"
#include "platform/rtl/string_list.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/odbc_source.h"

namespace quaver::test {
namespace {

// Gives each test a block with two databases at hand: the fixture's own, lent to DEFAULT, and a
// second file that Other() connects to. Block is a member here while Database and Transaction come
// from the base class, so the block is destroyed before the objects it has borrowed.
class BlockConnectionsTest : public FbFixture {
 protected:
  BlockConnectionsTest() : OtherPath(Dir.File("other.fdb")) {
    CreateTestDatabase(OtherPath);
    Block.SetText("EXECUTE VLMBLOCK AS BEGIN END");
    Block.Prepare();
    Block.DefaultConnection()->Database = &Database;
    Block.DefaultConnection()->Transaction = &Transaction;
  }

  Variant Other() {
    return Block.CreateConnection(Variant(ctFirebird),
                                  Variant("DBName=" + OtherPath + "; user=SYSDBA; password=masterkey; names=UTF8"));
  }

  // Turns the outcome of work into a text to compare: the exception's message, or "no error" if it
  // returns. Anything not derived from Exception passes through and fails the test.
  std::string Message(const std::function<void()>& work) {
    try {
      work();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "no error";
  }

  std::string OtherPath;
  TVLMBlock Block;
};

TEST_F(BlockConnectionsTest, ClosingDefaultLeavesTheScriptsConnectionWorking) {
  const Variant handle = Block.GetDefaultConnection();
  // DEFAULT is not removed: it keeps its handle, stays the current connection, and the lent
  // database stays attached. The result is 1, against 0 for closing a clone.
  EXPECT_EQ(Block.CloseConnection(handle).AsInteger(), 1);
  EXPECT_EQ(Block.Connections().DefaultConnection()->Handle(), handle.AsInteger());
  EXPECT_EQ(Block.CurrentConnection(), Block.DefaultConnection());
  ASSERT_TRUE(Database.Connected());
  ExecSQL("CREATE TABLE STILL_HERE (X INTEGER)");
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'STILL_HERE'"), "1");
}

TEST_F(BlockConnectionsTest, PropertiesOfAFirebirdAttachment) {
  const Variant other = Other();
  // Reads one property of other as text. Names are matched without regard to case, and blanks
  // around them are dropped, as " FileName " shows.
  auto prop = [&](const char* name) { return VarToStr(Block.GetConnectionProp(other, Variant(name))); };
  EXPECT_EQ(prop("dbname"), OtherPath);
  EXPECT_EQ(prop(" FileName "), OtherPath);
  EXPECT_NE(prop("SERVERVERSION").find("Firebird 3"), std::string::npos) << prop("SERVERVERSION");
  EXPECT_EQ(prop("PAGE_SIZE"), "8192");
  EXPECT_EQ(prop("ODSMajorVersion"), "12");
  EXPECT_EQ(prop("DBSQLDIALECT"), "3");
  EXPECT_EQ(prop("user"), "SYSDBA");
  EXPECT_EQ(prop("lc_ctype"), "UTF8");
  EXPECT_EQ(prop("ClientLib"), "");
  EXPECT_EQ(prop("SWEEP"), "20000");
  EXPECT_FALSE(prop("HOSTNAME").empty());
  EXPECT_EQ(Message([&] { Block.GetConnectionProp(other, Variant("Colour")); }), "Unknown connection property: Colour");
}

TEST_F(BlockConnectionsTest, HandlesAreCheckedAndDieWithTheirConnection) {
  const Variant other = Other();
  const Variant clone = Block.CloneConnection(other);
  EXPECT_NE(clone.AsInteger(), other.AsInteger());
  EXPECT_EQ(VarToStr(Block.GetConnectionProp(clone, Variant("DBNAME"))), OtherPath);
  EXPECT_EQ(Block.UseConnection(clone).AsInteger(), clone.AsInteger());
  EXPECT_EQ(Block.CurrentConnection()->Handle(), clone.AsInteger());
  // The clone is the current connection when it is closed, so the block has to fall back to
  // DEFAULT. The two connections left are DEFAULT and other.
  EXPECT_EQ(Block.CloseConnection(clone).AsInteger(), 0);
  EXPECT_EQ(Block.CurrentConnection(), Block.DefaultConnection());
  EXPECT_EQ(Block.Connections().Count(), 2);
  const char* wrong = "Wrong value specified as connection";
  // A closed connection's handle, zero, NULL, a text and an unused number must all end in the same
  // message, not in a conversion error.
  for (const Variant& bad : {clone, Variant(0), Variant::Null(), Variant("abc"), Variant(123456789)})
    EXPECT_EQ(Message([&] { Block.UseConnection(bad); }), wrong) << VarToStr(bad);
  // A handle of another block's connection is not this block's.
  TVLMBlock stranger;
  stranger.SetText("EXECUTE VLMBLOCK AS BEGIN END");
  stranger.Prepare();
  EXPECT_EQ(Message([&] { Block.CloseConnection(stranger.GetDefaultConnection()); }), wrong);
  EXPECT_TRUE(Block.GetUserDBConnection().IsNull());
}

TEST_F(BlockConnectionsTest, BadConnectionRequestsFailCleanly) {
  // Compared again at the end: a connection that could not be opened must not stay in the block's
  // list.
  const int before = Block.Connections().Count();
  const TSQLiteODBCSource source;
  const std::string noSource = Message([&] { Block.CreateConnection(Variant(ctODBC), Variant("DSN=x")); });
  EXPECT_NE(noSource.find("Data source name not found"), std::string::npos) << noSource;
  EXPECT_EQ(Message([&] { Block.CreateConnection(Variant(7), Variant("")); }), "Unknown connection type: 7");
  const std::string missing = Message([&] {
    Block.CreateConnection(Variant(ctInterBase), Variant("DBName=" + Dir.File("missing.fdb") + ";user=SYSDBA"));
  });
  EXPECT_NE(missing.find("missing.fdb"), std::string::npos) << missing;
  EXPECT_EQ(Block.Connections().Count(), before);
}

TEST_F(BlockConnectionsTest, TrParamsCommitAnOpenTransaction) {
  ExecSQL("CREATE TABLE T (ID INTEGER)");
  // A second attachment to the fixture's own file, with a transaction of its own, so that
  // committed and uncommitted rows can be told apart from outside.
  const Variant self =
      Block.CreateConnection(Variant(ctFirebird), Variant("DBName=" + DatabasePath + ";user=SYSDBA;sql_dialect=3"));
  TVLMBlockConnection& connection = Block.ConnectionByHandle(self);
  connection.StartTransaction();
  TFIBQuery insert;
  insert.SetTransaction(connection.Transaction);
  insert.SetSQL("INSERT INTO T VALUES (1)");
  insert.ExecQuery();
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM T"), "0");
  EXPECT_TRUE(Block.SetConnectionProp(self, Variant("trparams"), Variant("read_committed,rec_version,nowait")).IsNull());
  // Setting the parameters ended the running transaction by a commit, which the count of 1 further
  // down proves; a rollback would leave 0.
  EXPECT_FALSE(connection.Transaction->Active());
  EXPECT_EQ(connection.Transaction->TRParams.CommaText(), "read_committed,rec_version,nowait");
  Transaction.Commit();
  // A new transaction is needed for a count that is sure to see the commit: under snapshot
  // isolation the old one would still read 0.
  Transaction.StartTransaction();
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM T"), "1");
  // Other names change nothing.
  Block.SetConnectionProp(self, Variant("Colour"), Variant("x"));
  EXPECT_EQ(connection.Transaction->TRParams.CommaText(), "read_committed,rec_version,nowait");
}

TEST_F(BlockConnectionsTest, AliasesAreUpperCasedUnlessQuoted) {
  const struct {
    const char* Alias;
    const char* Stored;
    // FoundBy and NotFoundBy go through the same folding as Alias. A"B starts without a quote, so
    // it is looked up in upper case as A"B and misses the stored a"b.
    const char* FoundBy;
    const char* NotFoundBy;
  } cases[] = {
      {"  other ", "OTHER", "other", "\"other\""},
      {"\"Mixed\"", "Mixed", "\"Mixed\"", "Mixed"},
      {"\"a\"\"b\"", "a\"b", "\"a\"\"b\"", "A\"B"},
  };
  for (const auto& c : cases) {
    TVLMBlockConnection* connection =
        Block.Connections().AddFIBConnection(c.Alias, OtherPath, 0, "", "", "masterkey", "SYSDBA");
    EXPECT_EQ(connection->Name, c.Stored);
    EXPECT_EQ(Block.Connections().FindByName(c.FoundBy), connection) << c.FoundBy;
    EXPECT_EQ(Block.Connections().FindByName(c.NotFoundBy), nullptr) << c.NotFoundBy;
    EXPECT_EQ(connection->Database->SQLDialect, 3);
    Block.Connections().CloseConnection(connection);
  }
}

TEST_F(BlockConnectionsTest, CatalogueQueriesTakeNamesHoldingQuotes) {
  ExecSQL("CREATE TABLE \"O'Brien\" (ID INTEGER, \"Na'me\" VARCHAR(10), TWICE COMPUTED BY (ID * 2), F BOOLEAN)");
  ExecSQL("CREATE TABLE \"A\"\"B\" (X INTEGER)");
  ExecSQL("CREATE TABLE PLAIN (X INTEGER)");
  TVLMBlockConnection& connection = *Block.DefaultConnection();
  // Names are compared exactly, in the case the catalogue stores, so plain is not PLAIN. The last
  // two would make the condition true for an existing table if they were pasted between quotes
  // unchanged.
  const struct {
    const char* Name;
    bool Exists;
  } tables[] = {{"O'Brien", true}, {"A\"B", true}, {"PLAIN", true}, {"plain", false},
                {"O'Brien' OR '1'='1", false}, {"X' OR RDB$RELATION_NAME = 'PLAIN", false}};
  for (const auto& t : tables) EXPECT_EQ(connection.TableExists(t.Name), t.Exists) << t.Name;

  TStringList columns;
  // The first flag, when true, leaves out the computed column TWICE. The second keeps the case and
  // adds SQL quotes; without it names are upper-cased. CommaText doubles each quote and adds its
  // own pair, hence three in a row.
  connection.GetTableColumns("O'Brien", columns, false, true);
  EXPECT_EQ(columns.CommaText(), "\"\"\"ID\"\"\",\"\"\"Na'me\"\"\",\"\"\"TWICE\"\"\",\"\"\"F\"\"\"");
  connection.GetTableColumns("O'Brien", columns, true, false);
  EXPECT_EQ(columns.CommaText(), "ID,NA'ME,F");
  // Each entry carries the server's field type code in its object slot as a plain number, not a
  // pointer: 8 for INTEGER, 23 for BOOLEAN.
  EXPECT_EQ(reinterpret_cast<intptr_t>(columns.Objects(0)), 8);
  EXPECT_EQ(reinterpret_cast<intptr_t>(columns.Objects(2)), 23);
  connection.GetTableColumns("X' OR '1'='1", columns, false, false);
  EXPECT_EQ(columns.Count(), 0);

  connection.DetectPrecisionColumn();
  EXPECT_EQ(connection.PrecisionColumn, pcPresent);
  // Catalogue queries never raise, even without a database.
  TVLMBlockConnection detached("X", ctFirebird);
  detached.DetectPrecisionColumn();
  EXPECT_EQ(detached.PrecisionColumn, pcUnknown);
  EXPECT_FALSE(detached.TableExists("PLAIN"));
}

TEST_F(BlockConnectionsTest, CreateTableFromQueryTypesEachColumn) {
  TVLMBlockConnectionQuery query(&Database, &Transaction);
  query.SetSQL(
      "SELECT CAST(1 AS INTEGER) AS ID, CAST('x' AS VARCHAR(12)) AS \"Name\", CAST(1.5 AS NUMERIC(18,4)) AS AMOUNT, "
      "TRUE AS FLAG, CAST('now' AS TIMESTAMP) AS D, CAST('' AS BLOB SUB_TYPE 1) AS NOTE, 1e0 AS R "
      "FROM RDB$DATABASE");
  query.Prepare();
  TVLMBlockConnection& connection = *Block.DefaultConnection();
  ASSERT_TRUE(connection.CreateTableFromQuery("COPY1", query, false));
  ASSERT_TRUE(connection.CreateTableFromQuery("COPY2", query, true));
  // A table that already exists gives false, not an exception. The flag passed for COPY2
  // upper-cases the column names, so "Name" becomes NAME there and keeps its case in COPY1.
  EXPECT_FALSE(connection.CreateTableFromQuery("COPY1", query, true));
  Transaction.Commit();
  Transaction.StartTransaction();
  // Left open after the quote: each use below adds the table name, the order and the closing
  // bracket. An entry reads name:type:scale, so AMOUNT:16:-4 is a 64-bit integer with four decimal
  // places, the form of NUMERIC(18,4).
  const std::string types =
      "SELECT LIST(C, ' ') FROM (SELECT TRIM(RF.RDB$FIELD_NAME) || ':' || F.RDB$FIELD_TYPE || ':' || "
      "F.RDB$FIELD_SCALE AS C FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
      "WHERE RF.RDB$RELATION_NAME = '";
  EXPECT_EQ(QueryValue(types + "COPY1' ORDER BY RF.RDB$FIELD_POSITION)"), "ID:8:0 Name:37:0 AMOUNT:16:-4 FLAG:23:0 D:35:0 NOTE:261:0 R:27:0");
  EXPECT_EQ(QueryValue(types + "COPY2' ORDER BY RF.RDB$FIELD_POSITION)"), "ID:8:0 NAME:37:0 AMOUNT:16:-4 FLAG:23:0 D:35:0 NOTE:261:0 R:27:0");
}

}  // namespace
}  // namespace quaver::test
