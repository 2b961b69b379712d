// ODBC connections of a block and their workers, on a SQLite file served by
// the SQLite ODBC driver beside the fixture's Firebird database.
#include <gtest/gtest.h>

#include "block/block_connections.h"
#include "block/connection_query.h"
#include "block/vlm_block.h"
#include "platform/odbc/odbc_database.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/odbc_source.h"

namespace quaver::test {
namespace {

// Gives each test a prepared, empty block whose default connection borrows the fixture's Firebird
// database and transaction, next to a SQLite table S. The two rows of S fill only ID and NAME; the
// other columns are there for their declared types.
class ODBCConnectionsTest : public FbFixture {
 protected:
  ODBCConnectionsTest() {
    Block.SetText("EXECUTE VLMBLOCK AS BEGIN END");
    Block.Prepare();
    Block.DefaultConnection()->Database = &Database;
    Block.DefaultConnection()->Transaction = &Transaction;
    Source.Sqlite("CREATE TABLE S (ID INTEGER, NAME VARCHAR(12), AMOUNT DOUBLE, PRICE NUMERIC(9,2), D DATE,"
                  " T TIME, TS TIMESTAMP, FLAG BIT, NOTE TEXT, PIC BLOB, BIG BIGINT);"
                  "INSERT INTO S (ID, NAME) VALUES (1, 'one'), (2, 'two');");
  }

  // Opens an ODBC connection through the block as a script would, by handle, and looks the handle
  // up again so that tests can inspect the connection object itself.
  TVLMBlockConnection& Open(const std::string& params) {
    return Block.ConnectionByHandle(Block.CreateConnection(Variant(ctODBC), Variant(params)));
  }

  // Declared before Block so that it is destroyed after it: the block and its connections go
  // first, while the source still exists.
  TSQLiteODBCSource Source;
  TVLMBlock Block;
};

// Only the data-source and user items reach the driver; the cursor items
// stay with every query the connection makes.
TEST_F(ODBCConnectionsTest, CursorItemsAreTakenOutAndKeptForEveryQuery) {
  // Covers blanks after the semicolons, names and values in any case, and items that are not
  // understood. In the last case the unknown cursor type ends as ctFwdOnly, and the misspelt item
  // does not reach the driver either.
  const struct {
    std::string params;
    std::string lines;
    bool uniDirectional;
    TODBCCursorType cursor;
  } cases[] = {
      {Source.DSNString() + "; UID=me; CURSORTYPE=Static; UNIDIRECTIONAL=FALSE", "DSN=QUAVER_SQLITE\nUID=me\n", false,
       ctStatic},
      {Source.DSNString() + ";cursortype=keyset;unidirectional=true", "DSN=QUAVER_SQLITE\n", true, ctKeySet},
      {Source.DSNString() + ";CURSORTYPE=Sideways;UNIDIRECTIONALITY=false", "DSN=QUAVER_SQLITE\n", false, ctFwdOnly},
  };
  for (const auto& c : cases) {
    TVLMBlockConnection& connection = Open(c.params);
    ASSERT_TRUE(connection.IsConnected());
    // Line ends are reduced to \n so that one expected text fits either form.
    EXPECT_EQ(StringReplace(connection.ODBCDatabase->Params.Text(), "\r\n", "\n", {.ReplaceAll = true}), c.lines);
    EXPECT_EQ(connection.UniDirectional, c.uniDirectional) << c.params;
    EXPECT_EQ(connection.CursorType, c.cursor) << c.params;
    const auto query = connection.NewQuery(true);
    EXPECT_EQ(query->ODBC()->UniDirectional, c.uniDirectional);
    EXPECT_EQ(query->ODBC()->CursorType, c.cursor);
  }
}

// Known and unknown names alike give NULL on an ODBC connection, and setting a property returns
// NULL instead of raising an error.
TEST_F(ODBCConnectionsTest, PropertiesAreNullForEveryName) {
  const Variant handle = Block.CreateConnection(Variant(ctODBC), Variant(Source.DSNString()));
  for (const char* name : {"DBNAME", "PASSWORD", "SERVERVERSION", "Foo"})
    EXPECT_TRUE(Block.GetConnectionProp(handle, Variant(name)).IsNull()) << name;
  EXPECT_TRUE(Block.SetConnectionProp(handle, Variant("TRPARAMS"), Variant("read")).IsNull());
}

// The driver's field types become the column types of the new table; an
// INTEGER of the driver may hold 64 bits and becomes a BIGINT.
TEST_F(ODBCConnectionsTest, TablesAreCreatedFromAnODBCQuery) {
  TVLMBlockConnection& source = Open(Source.DSNString());
  const auto query = source.NewQuery(true);
  query->SetSQL("SELECT * FROM S");
  query->ExecQuery();
  ASSERT_TRUE(Block.DefaultConnection()->CreateTableFromQuery("COPIED", *query, false));
  // The table's creation is committed if its transaction is still open, and the system tables are
  // then read in a new one.
  if (Transaction.Active()) Transaction.Commit();
  Transaction.StartTransaction();
  // Each item reads name:type:subtype:length, in column order. The length is in characters where
  // the field has a character length, as the 12 of NAME, and otherwise in bytes, as the 8 of ID.
  // PRICE, declared NUMERIC(9,2), gets the same type as the DOUBLE column AMOUNT.
  EXPECT_EQ(QueryValue("SELECT LIST(TRIM(RF.RDB$FIELD_NAME) || ':' || F.RDB$FIELD_TYPE || ':' ||"
                       " COALESCE(F.RDB$FIELD_SUB_TYPE, 0) || ':' || COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH), ' ')"
                       " FROM (SELECT * FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'COPIED'"
                       " ORDER BY RDB$FIELD_POSITION) RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"),
            "ID:16:0:8 NAME:37:0:12 AMOUNT:27:0:8 PRICE:27:0:8 D:12:0:4 T:13:0:4 TS:35:0:8 FLAG:7:0:2 "
            "NOTE:261:1:8 PIC:261:0:8 BIG:16:0:8");
}

TEST_F(ODBCConnectionsTest, ClonesOpenAnewAndClosedConnectionsLeaveTheList) {
  TVLMBlockConnection& source = Open(Source.DSNString() + ";UNIDIRECTIONAL=FALSE;CURSORTYPE=Dynamic");
  const Variant clone = Block.CloneConnection(Variant(source.Handle()));
  TVLMBlockConnection& copy = Block.ConnectionByHandle(clone);
  // The clone has a database object of its own with equal parameters. The cursor items are not
  // part of those parameters, so they are checked separately below.
  EXPECT_NE(copy.ODBCDatabase, source.ODBCDatabase);
  EXPECT_EQ(copy.ODBCDatabase->Params.Text(), source.ODBCDatabase->Params.Text());
  EXPECT_FALSE(copy.UniDirectional);
  EXPECT_EQ(copy.CursorType, ctDynamic);
  const auto query = copy.NewQuery(true);
  query->SetSQL("SELECT COUNT(*) FROM S");
  query->ExecQuery();
  // Counting the two rows of S shows that the clone really reached the same data source.
  EXPECT_EQ(query->FieldValue(0).AsInteger(), 2);
  const int count = Block.Connections().Count();
  EXPECT_EQ(Block.CloseConnection(clone).AsInteger(), 0);
  EXPECT_EQ(Block.Connections().Count(), count - 1);
  // A handle is used up by closing: a second close raises an exception. The connection it was
  // cloned from stays open.
  EXPECT_THROW(Block.CloseConnection(clone), Exception);
  EXPECT_TRUE(source.IsConnected());
}

}  // namespace
}  // namespace quaver::test
