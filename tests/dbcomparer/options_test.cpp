/*
 * Checks the option classes and the script texts made from them: the header lines, the database
 * comment, terminators and quoted literals. Options are set on an object, and then either a text
 * function reads them or Clear and Assign change them as a whole. The last tests cover the
 * defaults that a new container takes over and the copying of message lists. No database is
 * needed.
 */
#include "DBComparer/options.h"

#include <gtest/gtest.h>

#include "DBComparer/comment_text.h"
#include "DBComparer/db_obj.h"
#include "DBComparer/msg_manager.h"
#include "DBComparer/objs.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

TEST(HeaderTexts, SetNamesDialectAndConnect) {
  TIBServerOptions server;
  EXPECT_EQ(GetIBSetNamesText(server), "");
  // The set NONE gives no SET NAMES line, whatever its case, since the setter turns names into
  // upper case.
  server.SetDBCharSet("none");
  EXPECT_EQ(GetIBSetNamesText(server), "");
  server.SetDBCharSet("utf8");
  EXPECT_EQ(server.DBCharSet(), "UTF8");
  EXPECT_EQ(GetIBSetNamesText(server), "SET NAMES UTF8");

  EXPECT_EQ(GetIBSQLDialectText(server), "SET SQL DIALECT 3");
  server.SQLDialect = 1;
  EXPECT_EQ(GetIBSQLDialectText(server), "");

  TConnectionOptions connection;
  // A password alone gives no CONNECT, the statement depends on the database name. User, password
  // and role each appear only when filled, with quotes doubled inside the literals.
  connection.Password = "pw";
  EXPECT_EQ(GetIBConnectText(server, connection), "");
  connection.DatabaseName = "/data/o'brien.fdb";
  connection.Password = "it's";
  EXPECT_EQ(GetIBConnectText(server, connection), "CONNECT '/data/o''brien.fdb' PASSWORD 'it''s'");
  connection.UserName = "SYSDBA";
  connection.RoleName = "R";
  EXPECT_EQ(GetIBConnectText(server, connection),
            "CONNECT '/data/o''brien.fdb' USER 'SYSDBA' PASSWORD 'it''s' ROLE 'R'");
}

TEST(HeaderTexts, DatabaseComment) {
  TIBServerOptions server;
  EXPECT_EQ(GetIBDatabaseInfoText(server), "");
  TIBDatabaseOptions& db = server.DatabaseOptions();
  // A comment end inside the server's text would close the generated comment early and leave DROP
  // as live script, so it is broken up into "* /".
  db.ServerVersion = "LI-V3.0.11 */ DROP";
  EXPECT_EQ(GetIBDatabaseInfoText(server), "/* Server version: LI-V3.0.11 * / DROP \r\n*/");
  db.ServerVersion.clear();
  db.ODSMajorVersion = 12;
  db.ODSMinorVersion = 0;
  db.SQLDialect = 3;
  db.PageSize = 4096;
  db.CachePages = 2048;
  db.SweepInterval = 20000;
  db.ForcedWrites = true;
  // The cache size is pages times page size: 2048 * 4096 bytes = 8388608 bytes, or 8192 Kb.
  EXPECT_EQ(GetIBDatabaseInfoText(server),
            "/* SQLDialect: 3. ODS: 12.0. Forced writes: On. Sweep inteval: 20000.\r\n"
            "   Page size: 4096. Cache pages: 2048 (8192 Kb). Read-only: False. */");
}

TEST(Options, ClearKeepsWhatThePartSays) {
  TConnectionOptions connection;
  // A new object starts with TCP while Clear sets local, so Clear is not a return to the
  // constructed state.
  EXPECT_EQ(connection.Protocol, ptTCP);
  connection.DatabaseName = "x";
  connection.Port = 3050;
  connection.Clear();
  EXPECT_EQ(connection.Protocol, ptLocal);
  EXPECT_EQ(connection.DatabaseName, "");
  EXPECT_EQ(connection.Port, 0);

  TIBServerOptions server;
  TIBCompareOptions& compare = server.IBCompareOptions();
  compare.GenerateCOMMIT = true;
  compare.AllowDataTypeConversion = true;
  compare.UseRECONNECT = false;
  compare.UpdateDescriptionMode = udComment;
  compare.DbCharsetCompare = true;
  server.SQLServerVersion = st_FireBird_2x;
  server.SQLDialect = 1;
  server.SetDBCharSet("WIN1252");
  server.DatabaseOptions().ODSMajorVersion = 11;
  server.Clear();
  // Clear works in place, so the reference taken above stays valid. It leaves GenerateCOMMIT,
  // AllowDataTypeConversion and the server version as they were set and puts the others checked
  // here back to fixed values, such as dialect 3. Code that reuses an options object must set the
  // surviving ones itself.
  EXPECT_TRUE(compare.GenerateCOMMIT);
  EXPECT_TRUE(compare.AllowDataTypeConversion);
  EXPECT_TRUE(compare.UseRECONNECT);
  EXPECT_EQ(compare.UpdateDescriptionMode, udSysTables);
  EXPECT_FALSE(compare.DbCharsetCompare);
  EXPECT_EQ(server.SQLServerVersion, st_FireBird_2x);
  EXPECT_EQ(server.SQLDialect, 3);
  EXPECT_EQ(server.DBCharSet(), "");
  EXPECT_EQ(server.DatabaseOptions().ODSMajorVersion, 0);
}

TEST(Options, AssignCopiesNestedOptionsAndRefusesOtherClasses) {
  TIBComparerOptions source;
  source.SQLServerVersion = st_FireBird_3x;
  source.SetDBCharSet("UTF8");
  source.IBCompareOptions().GenerateCOMMIT = true;
  source.DatabaseOptions().PageSize = 8192;
  TIBServerOptions copy;
  // A TIBComparerOptions is accepted as source for a TIBServerOptions, nested options included.
  copy.Assign(source);
  EXPECT_EQ(copy.SQLServerVersion, st_FireBird_3x);
  EXPECT_EQ(copy.DBCharSet(), "UTF8");
  EXPECT_TRUE(copy.IBCompareOptions().GenerateCOMMIT);
  EXPECT_EQ(copy.DatabaseOptions().PageSize, 8192);
  source.IBCompareOptions().GenerateCOMMIT = false;
  EXPECT_TRUE(copy.IBCompareOptions().GenerateCOMMIT);  // copied, not shared

  TConnectionOptions connection;
  try {
    copy.Assign(connection);
    FAIL() << "no assignment error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TConnectionOptions to a TIBServerOptions");
  }
  TOtherServers others;
  EXPECT_THROW(others.MSSQL.Assign(others.MySQL), EConvertError);
  // The refused assignment has left the earlier values in place.
  EXPECT_EQ(copy.DBCharSet(), "UTF8");
}

TEST(Options, SupportsDialect3) {
  TIBServerOptions server;
  server.SQLServerVersion = st_InterBase_5x;
  EXPECT_FALSE(server.SupportsDialect3());
  // Either condition is enough: ODS 10 makes up for the old server version, and the Firebird 3
  // version makes up for ODS 9.
  server.DatabaseOptions().ODSMajorVersion = 10;
  EXPECT_TRUE(server.SupportsDialect3());
  server.DatabaseOptions().ODSMajorVersion = 9;
  server.SQLServerVersion = st_FireBird_3x;
  EXPECT_TRUE(server.SupportsDialect3());
}

TEST(Options, TerminatorsAndLiterals) {
  EXPECT_EQ(GetStatementTerminator(dbInterBase), ";\r\n");
  EXPECT_EQ(GetStatementTerminator(dbSybaseASE), "\r\ngo\r\n");
  EXPECT_EQ(GetStatementTerminator(dbMSSQL), "\r\nGO\r\n");
  EXPECT_EQ(QuoteStringLiteral("it's"), "'it''s'");
  // For MySQL the quote is escaped with a backslash, for the default server type it is doubled.
  EXPECT_EQ(QuoteStringLiteral("it's", dbMySQL), "'it\\'s'");
  EXPECT_EQ(MakeCommentText("a */ b"), "/* a * / b */");
}

TEST(ObjsDefaults, ANewContainerHoldsTheSettings) {
  {
    TObjs objs;
    EXPECT_EQ(objs.ConnectionOptions().UserName, "SYSDBA");
    EXPECT_EQ(objs.ConnectionOptions().Password, "plumtoast");
  }
  // The defaults are static and shared by all tests. They are put back right after the container
  // is built and before the checks, which also shows that the container copied them at
  // construction.
  const std::string savedUser = TObjsDefaults::UserName, savedPassword = TObjsDefaults::Password;
  TObjsDefaults::UserName = "OWNER";
  TObjsDefaults::Password = "changed";
  TObjs objs;
  TObjsDefaults::UserName = savedUser;
  TObjsDefaults::Password = savedPassword;
  EXPECT_EQ(objs.ConnectionOptions().UserName, "OWNER");
  EXPECT_EQ(objs.ConnectionOptions().Password, "changed");
}

TEST(TMsgManager, KindsAndCopies) {
  TMsgManager messages;
  messages.AddSourceMessage("notice", "a.sql", 4, 2, 1);
  EXPECT_TRUE(messages.HasKind(1));
  EXPECT_FALSE(messages.HasErrors());
  TMsgManager copy;
  copy.AddFrom(nullptr);
  // Adding a list to itself must be harmless, also when it is empty, and a null source adds
  // nothing.
  copy.AddFrom(&copy);
  EXPECT_EQ(copy.Count(), 0);
  TObjs objs;
  TDbObj obj(&objs);
  messages.AddObjectMessage("bad", &obj, 0, 7, 2);
  copy.AddFrom(&messages);
  // The copy holds two messages here, and adding it to itself makes four. The loop must stop at
  // the count from before the call, or the growing list would never end. Items 2 and 3 repeat 0
  // and 1, and the object pointer is passed on as it is.
  copy.AddFrom(&copy);
  ASSERT_EQ(copy.Count(), 4);
  EXPECT_TRUE(copy.HasErrors());
  EXPECT_EQ(copy.Items(0).Source, "a.sql");
  EXPECT_EQ(copy.Items(0).Column, 4);
  EXPECT_EQ(copy.Items(0).Line, 2);
  EXPECT_EQ(copy.Items(1).Obj, &obj);
  EXPECT_EQ(copy.Items(3).Obj, &obj);
}

}  // namespace
}  // namespace quaver
