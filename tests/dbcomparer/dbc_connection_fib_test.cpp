// The adapter over platform/fib: connecting in the database's own
// character set, routing texts, parameters, reconnecting and the server
// description, against the embedded engine.
#include <gtest/gtest.h>

#include "platform/fib/query.h"
#include "platform/rtl/strings.h"
#include "tests/dbcomparer/live_reader_fixture.h"

namespace quaver {
namespace {

using test::LiveReaderTest;

// The base fixture supplies the shared Connection, Database, DatabasePath, Dir and Errors; the
// helpers here only prepare databases and read the attachment log back through that Connection.
class AdapterTest : public LiveReaderTest {
 protected:
  // Every attachment logs the character set it was made with.
  void LogAttachments(const std::string& path) {
    // The trigger fires on later connects only, so the attachment that runs this script leaves no
    // row. E_ONE gives the exception test exactly one exception to read.
    test::WriteFile(Dir.File("log.sql"), R"(CREATE TABLE ATTACHED (CS INTEGER);
SET TERM ^ ;
CREATE TRIGGER TR_LOG ON CONNECT AS BEGIN
  INSERT INTO ATTACHED SELECT MON$CHARACTER_SET_ID FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION;
END^
SET TERM ; ^
CREATE EXCEPTION E_ONE 'one';
)");
    // An empty result means that isql reported nothing; a failed script shows its message here
    // rather than as an empty log later.
    EXPECT_EQ(test::RunIsqlScript(path, Dir.File("log.sql")), "");
  }
  // A database without a default character set, detached, SYSDBA in UTF8.
  void CreateNoneDatabase(TpFIBDatabase& none) {
    // The USER 'SYSDBA' line is a clause for CREATE DATABASE, while attaching takes name=value
    // lines. Hence the order: create, close, then set the attach parameters.
    none.DBName = Dir.File("none.fdb");
    none.DBParams.Add("USER 'SYSDBA'");
    none.CreateDatabase();
    none.Close();
    test::SetTestParams(none);
  }
  // Needs an open Connection, whose own attachment is therefore the last entry. The query has no
  // ORDER BY, so the tests rely on rows coming back in the order they were inserted. Trim removes
  // the blanks that pad the system table's name column.
  std::vector<std::string> Attachments() {
    std::vector<std::string> sets;
    std::unique_ptr<TDBCQuery> query = Connection.CreateQuery();
    query->SQL()->SetText(
        "SELECT C.RDB$CHARACTER_SET_NAME FROM ATTACHED A JOIN RDB$CHARACTER_SETS C ON C.RDB$CHARACTER_SET_ID = A.CS");
    query->Open();
    for (; !query->Eof(); query->Next()) sets.push_back(Trim((*query->Fields())[0].AsString()));
    query->Close();
    return sets;
  }
};

// The database's own set is UTF8 but the parameters ask for WIN1252, so two attachments are
// expected: the first finds the mismatch and the second uses UTF8. The after-connect event still
// fires once, and the parameters keep the corrected set for later connects.
TEST_F(AdapterTest, ConnectsAgainInTheDatabasesOwnCharacterSet) {
  LogAttachments(DatabasePath);
  Database.DBParams.SetValues("lc_ctype", "WIN1252");
  int afterConnect = 0;
  Connection.OnAfterConnect = [&](TComponent*) { ++afterConnect; };
  Connection.SetConnected(true);
  ASSERT_TRUE(Connection.GetConnected()) << ::testing::PrintToString(Errors);
  EXPECT_EQ(afterConnect, 1);
  EXPECT_EQ(Attachments(), (std::vector<std::string>{"WIN1252", "UTF8"}));
  EXPECT_EQ(Connection.EngineOptions().DBCharSet(), "UTF8");
  EXPECT_EQ(Connection.EngineOptions().SQLDialect, 3);
  EXPECT_EQ(Database.DBParams.Values("lc_ctype"), "UTF8");
  EXPECT_EQ(Connection.ConnectionOptions().DatabaseName, DatabasePath);
  EXPECT_EQ(Connection.ConnectionOptions().UserName, "SYSDBA");
  Connection.SetConnected(false);
  EXPECT_FALSE(Database.Connected());
}

// A database without a character set of its own: one switch, no more.
TEST_F(AdapterTest, SwitchesTheCharacterSetAtMostOnce) {
  // The attach parameters say UTF8 while the database has no default set, so the connect has to
  // settle on NONE with a single after-connect event.
  TpFIBDatabase none;
  CreateNoneDatabase(none);
  Connection.SetDatabase(&none);
  int afterConnect = 0;
  Connection.OnAfterConnect = [&](TComponent*) { ++afterConnect; };
  Connection.SetConnected(true);
  EXPECT_TRUE(Connection.GetConnected()) << ::testing::PrintToString(Errors);
  EXPECT_EQ(afterConnect, 1);
  EXPECT_EQ(none.DBParams.Values("lc_ctype"), "NONE");
  Connection.SetConnected(false);
}

// Exceptions are read on the attachment in the database's set, the one its
// names come in: their messages are read as bytes, so no further attachment
// is made for them. A NONE database is attached once more, as NONE.
TEST_F(AdapterTest, ExceptionsNeedNoAttachmentOfTheirOwn) {
  TpFIBDatabase none;
  CreateNoneDatabase(none);
  const struct {
    TpFIBDatabase* Database;
    std::string Path;
    std::vector<std::string> Attachments;
  } cases[] = {
      {&none, none.DBName, {"UTF8", "NONE"}},
      {&Database, DatabasePath, {"UTF8"}},
  };
  for (const auto& c : cases) {
    // The log has to be in place before Read, because it records only attachments made after its
    // trigger exists.
    LogAttachments(c.Path);
    Connection.SetDatabase(c.Database);
    ASSERT_TRUE(Read()) << ::testing::PrintToString(Errors);
    EXPECT_EQ(Objs().Exceptions.Count(), 1);
    // Looking at the log takes one more attachment. For the NONE database the parameters already
    // hold NONE by now, so no switch is repeated: the log has three rows, and two remain once the
    // last is removed.
    Connection.SetConnected(true);
    std::vector<std::string> sets = Attachments();
    sets.pop_back();  // this look
    EXPECT_EQ(sets, c.Attachments) << c.Path;
    Connection.SetConnected(false);
  }
}

// Connecting also starts a transaction. Assigning the database already in use must not end it,
// whereas assigning nullptr lets go of the database and the transaction with it.
TEST_F(AdapterTest, SettingTheSameDatabaseKeepsTheTransaction) {
  Connection.SetConnected(true);
  ASSERT_TRUE(Connection.InTransaction());
  Connection.SetDatabase(&Database);
  EXPECT_TRUE(Connection.InTransaction());
  Connection.SetDatabase(nullptr);
  EXPECT_FALSE(Connection.InTransaction());
}

TEST_F(AdapterTest, SelectsGoToTheDatasetAndTheRestToTheCommand) {
  Build("CREATE TABLE T (A INTEGER, B VARCHAR(10)); INSERT INTO T VALUES (1, 'one');");
  Connection.SetConnected(true);
  std::unique_ptr<TDBCQuery> query = Connection.CreateQuery();
  // The reference cast gives access to the two routed texts and throws if the adapter returns
  // another query class.
  auto& fib = dynamic_cast<TDBCFIBQuery&>(*query);
  query->SQL()->SetText("  select A, B from T where A = :A");
  query->ParamByName("A")->Value = Variant(1);
  query->Open();
  // The text passes through a string list, which ends each line with a line break, hence the added
  // \r\n; the leading blanks survive.
  EXPECT_EQ(fib.SelectText(), "  select A, B from T where A = :A\r\n");
  EXPECT_EQ(fib.CommandText(), "");
  ASSERT_FALSE(query->Eof());
  EXPECT_EQ(query->FieldByName("B")->AsString(), "one");
  query->Close();

  // Reusing the query for an update has to empty the select side at once, before anything is
  // executed. Parameters are numbered by their place in the text, so B comes before A.
  query->SQL()->SetText("update T set B = :B where A = :A");
  EXPECT_EQ(fib.SelectText(), "");
  EXPECT_EQ(query->Params()->Count(), 2);
  EXPECT_EQ((*query->Params())[0].Name, "B");
  query->ParamByName("B")->Value = Variant(std::string("uno"));
  query->ParamByName("A")->Value = Variant(1);
  query->ExecSQL();
  EXPECT_NE(fib.CommandText().find("update T"), std::string::npos);
  // Commit ends the transaction that connecting opened, so a new one is started before the next
  // select.
  Connection.Commit();
  Connection.StartTransaction();
  query->SQL()->SetText("select B from T");
  query->Open();
  EXPECT_EQ(query->FieldByName("B")->AsString(), "uno");
  query->Close();
}

TEST_F(AdapterTest, ParamByNameScansTheTextAgain) {
  Connection.SetConnected(true);
  std::unique_ptr<TDBCQuery> query = Connection.CreateQuery();
  query->SQL()->SetText("select 1 from rdb$database where 1 = :ONE");
  // Emptying the list by hand leaves only the SQL text as a source, so finding the parameter
  // proves that the text was scanned again. The lookup ignores case, and a name absent from the
  // text gives nullptr.
  query->Params()->Clear();
  TDBCParam* param = query->ParamByName("one");
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->Name, "ONE");
  EXPECT_EQ(query->ParamByName("TWO"), nullptr);
}

TEST_F(AdapterTest, ReconnectWithoutCharacterSetKeepsTheParameters) {
  Connection.SetConnected(true);
  // The parameters are kept as one text so that any changed, added or reordered line would show
  // after the reconnect.
  const std::string params = Database.DBParams.Text();
  Connection.Reconnect("");
  EXPECT_TRUE(Connection.GetConnected());
  EXPECT_TRUE(Connection.InTransaction());
  EXPECT_EQ(Database.DBParams.Text(), params);
  // A named character set replaces just the lc_ctype line; the user name stays.
  Connection.Reconnect("NONE");
  EXPECT_EQ(Database.DBParams.Text(), "user_name=SYSDBA\r\nlc_ctype=NONE\r\n");
  Connection.SetConnected(false);
}

TEST_F(AdapterTest, ServerInfoDescribesTheAttachment) {
  // Starts non-empty to show that GetServerInfo replaces the string instead of appending to it.
  std::string info = "left over";
  Connection.GetServerInfo(info);
  EXPECT_EQ(info, "");  // no version text before the first connect
  Connection.SetConnected(true);
  Connection.GetServerInfo(info);
  TStringList lines;
  lines.SetText(info);
  ASSERT_EQ(lines.Count(), 10) << info;
  EXPECT_NE(lines[0].find("3.0"), std::string::npos) << lines[0];
  // The cache size depends on the server's configuration, so it is taken from the options read at
  // connect. A page is 8 Kb here, so 2048 pages would read as 16384 Kb.
  const int pages = Connection.EngineOptions().DatabaseOptions().CachePages;
  const std::vector<std::string> expected = {
      "Database name : " + DatabasePath,
      "Character set : UTF8",
      "ODS version   : 12.0",
      "SQL Dialect   : 3",
      "Sweep interval: 20000",
      "Page size     : 8192",
      "Read-only     : False",
      "Forced writes : On",
      "Buffers       : " + std::to_string(pages) + " pages (" + std::to_string(pages * 8) + " Kb)",
  };
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[static_cast<int>(i) + 1], expected[i]);
  EXPECT_EQ(info.substr(info.size() - 2), "\r\n");
}

TEST_F(AdapterTest, CreateDatabaseUsesTheOptionsAsTheyAre) {
  // Starts without a database, so the first attempt must return false and report one message
  // carrying the component's name.
  TDBCConnectionFIB unbound;
  unbound.Name = "Side";
  std::vector<std::string> errors;
  unbound.OnErrorMessage = [&](TComponent*, const std::string& text) { errors.push_back(text); };
  EXPECT_FALSE(unbound.CreateDatabase());
  EXPECT_EQ(errors, std::vector<std::string>{"TDBCConnectionFIB(Side): Database not assigned."});

  TpFIBDatabase fresh;
  unbound.SetDatabase(&fresh);
  unbound.ConnectionOptions().DatabaseName = Dir.File("fresh.fdb");
  unbound.ConnectionOptions().UserName = "SYSDBA";
  // The page size differs from the 8192 and the character set from the UTF8 of the fixture's
  // database, so matching values can only come from these options.
  unbound.EngineOptions().DatabaseOptions().PageSize = 16384;
  unbound.EngineOptions().SetDBCharSet("WIN1252");
  ASSERT_TRUE(unbound.CreateDatabase()) << ::testing::PrintToString(errors);
  EXPECT_TRUE(fresh.Connected());
  EXPECT_EQ(fresh.DatabaseInfoInt(isc_info_page_size), 16384);
  // After connecting, the options still say WIN1252, the set the file was created with.
  unbound.SetConnected(true);
  EXPECT_EQ(unbound.EngineOptions().DBCharSet(), "WIN1252");
  unbound.SetConnected(false);
  // A second attempt on the existing file fails through the error path.
  EXPECT_FALSE(unbound.CreateDatabase());
  EXPECT_EQ(errors.size(), 2u);
}

TEST(DbcConnection, AssignCopiesEveryOptionsObject) {
  TDBCConnectionFIB source;
  source.ConnectionOptions().DatabaseName = "/db.fdb";
  source.EngineOptions().SetDBCharSet("WIN1252");
  source.OtherServers().MySQL.Names = "utf8";
  source.OtherServers().DB2.Collation = "x";
  // The target is the base class, which has no engine behind it: it is never connected and hands
  // out no queries.
  TDBCCustomConnection target;
  EXPECT_FALSE(target.GetConnected());
  EXPECT_EQ(target.CreateQuery(), nullptr);
  // Assign copies settings, not behaviour. The target takes over the connection and database
  // types, yet CreateDatabase below still gives the base class's refusal.
  target.Assign(source);
  EXPECT_EQ(target.ConnectionType(), 2);
  EXPECT_EQ(target.DatabaseType(), dbInterBase);
  EXPECT_EQ(target.ConnectionOptions().DatabaseName, "/db.fdb");
  EXPECT_EQ(target.EngineOptions().DBCharSet(), "WIN1252");
  EXPECT_EQ(target.OtherServers().MySQL.Names, "utf8");
  EXPECT_EQ(target.OtherServers().DB2.Collation, "x");
  std::vector<std::string> errors;
  target.OnErrorMessage = [&](TComponent*, const std::string& text) { errors.push_back(text); };
  EXPECT_FALSE(target.CreateDatabase());
  EXPECT_EQ(errors, std::vector<std::string>{"CREATE DATABASE not implemented (TDBCCustomConnection)."});
  // Leading line breaks and blanks are skipped and case is ignored when a text is recognised as a
  // select.
  EXPECT_TRUE(IsSelectSQL("\r\n  Select 1"));
  EXPECT_FALSE(IsSelectSQL("update t set a = 1"));
}

}  // namespace
}  // namespace quaver
