#include "engine/password_mask.h"

#include <gtest/gtest.h>

#include "engine/my_string_list.h"
#include "engine/script_text.h"
#include "platform/rtl/strings.h"
#include "tests/engine/option_text_cases.h"

namespace quaver {
namespace {

TEST(MaskPasswordLiterals, HidesTheLiteralAfterPassword) {
  const struct {
    const char* Text;
    const char* Masked;
  } cases[] = {
      {"CONNECT 'db' USER 'SYSDBA' PASSWORD 'masterkey'", "CONNECT 'db' USER 'SYSDBA' PASSWORD '***'"},
      {"create database 'x' password \"it\"\"s\" page_size 8192", "create database 'x' password \"***\" page_size 8192"},
      {"PASSWORD\r\n  /* why */ -- here\r\n 'a''b' ROLE 'R'", "PASSWORD\r\n  /* why */ -- here\r\n '***' ROLE 'R'"},
      {"X PASSWORD 'never closed", "X PASSWORD '***'"},
      // Only the keyword counts: not inside comments or longer words.
      {"/* PASSWORD 'x' */ SELECT MYPASSWORD 'y' FROM T", "/* PASSWORD 'x' */ SELECT MYPASSWORD 'y' FROM T"},
      {"SET PASSWORD = :P", "SET PASSWORD = :P"},
      // Password items of connection strings inside literals.
      {"C = f(0, 'DSN=src;UID=me;PWD=s3cret;X=1')", "C = f(0, 'DSN=src;UID=me;PWD=***;X=1')"},
      {"f('Driver=d; pwd = {a;b}}c};UID=u')", "f('Driver=d; pwd =***;UID=u')"},
      {"f('DBName=x;user=SYSDBA;password=masterkey')", "f('DBName=x;user=SYSDBA;password=***')"},
      {"f('MYPWD=x;PWD', 'PWD=')", "f('MYPWD=x;PWD', 'PWD=***')"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskPasswordLiterals(c.Text), c.Masked) << c.Text;
}

// Connection parameter strings that block code passes to built-ins.
TEST(MaskPasswordLiterals, HidesPasswordItemsOfParameterStrings) {
  const struct {
    const char* Text;
    const char* Masked;
  } cases[] = {
      {"C = vlmc_CreateConnection(2, 'DBName=/x.fdb;user=SYSDBA;password=Secret');",
       "C = vlmc_CreateConnection(2, 'DBName=/x.fdb;user=SYSDBA;password=***');"},
      {"f('Password = a''b; user=U', 'x')", "f('Password =***; user=U', 'x')"},
      {"f(' PASSWORD=;password=two;')", "f(' PASSWORD=***;password=***;')"},
      {"f('password=never closed", "f('password=***"},
      // Only an item named password: not other names, identifiers or text.
      {"f('user_password=a;passwords=b;x=password=c')", "f('user_password=a;passwords=b;x=password=c')"},
      {"SELECT \"password=x\" FROM T WHERE S = 'no password here'",
       "SELECT \"password=x\" FROM T WHERE S = 'no password here'"},
      {"''", "''"},
      {"'", "'"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskPasswordLiterals(c.Text), c.Masked) << c.Text;
}

// Every documented spelling of a password item, in any case and spacing.
TEST(MaskPasswordLiterals, HidesEverySpellingOfThePasswordItem) {
  const struct {
    const char* Text;
    const char* Masked;
  } cases[] = {
      {"f('USER=SYSDBA;PAS=masterkey', NULL)", "f('USER=SYSDBA;PAS=***', NULL)"},
      {"f('user=SYSDBA; pas = masterkey ;IG')", "f('user=SYSDBA; pas =***;IG')"},
      {"f('ServerName=h;USER=SYSDBA;PASSWORD=;Pas=masterkey')", "f('ServerName=h;USER=SYSDBA;PASSWORD=***;Pas=***')"},
      {"f('Host=h;User=u;Pass=secret')", "f('Host=h;User=u;Pass=***')"},
      {"f('  PassWord  =secret')", "f('  PassWord  =***')"},
      {"f('PAS')", "f('PAS')"},
      // Names that only begin or end like one stay.
      {"f('PASSES=1;PA=2;BYPASS=3')", "f('PASSES=1;PA=2;BYPASS=3')"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskPasswordLiterals(c.Text), c.Masked) << c.Text;
}

// Passwords written without quotes, in braces, in URLs and as the mail
// password argument.
TEST(MaskPasswordLiterals, HidesEveryOtherFormOfPassword) {
  const struct {
    const char* Text;
    const char* Masked;
  } cases[] = {
      {"CONNECT '/x.fdb' USER SYSDBA PASSWORD S3cretB;", "CONNECT '/x.fdb' USER SYSDBA PASSWORD ***;"},
      {"  /* c */ connect 'x' password S3cr'e\"t role R", "  /* c */ connect 'x' password *** role R"},
      {"CREATE DATABASE '/x.fdb' USER 'SYSDBA' PASSWORD S3cretB PAGE_SIZE 8192",
       "CREATE DATABASE '/x.fdb' USER 'SYSDBA' PASSWORD *** PAGE_SIZE 8192"},
      {"create schema 'x' password\r\n  S3cretB", "create schema 'x' password\r\n  ***"},
      // Elsewhere a bare word after PASSWORD is a name.
      {"SELECT PASSWORD FROM USERS", "SELECT PASSWORD FROM USERS"},
      {"f('DSN=d;PWD={S3cret;O};UID=u')", "f('DSN=d;PWD=***;UID=u')"},
      {"f('DSN=d;PWD= {S3c}}ret;O}')", "f('DSN=d;PWD=***')"},
      {"H = vlmc_http_Get('URL=http://scott:tiger@host/x?a=b;Password=p')",
       "H = vlmc_http_Get('URL=http://scott:***@host/x?a=b;Password=***')"},
      {"'ftp://u:p@h/f' 'http://host/a@b' 'https://me@h/'", "'ftp://u:***@h/f' 'http://host/a@b' 'https://me@h/'"},
      {"R = vlmc_smtp_SendMail('h', '25', 'me', 'S3cretM', 'a@b', 'c@d', '', '', 'S', 'M', '', '', '', '');",
       "R = vlmc_smtp_SendMail('h', '25', 'me', '***', 'a@b', 'c@d', '', '', 'S', 'M', '', '', '', '');"},
      {"R = VLMC_SMTP_SENDMAIL /* x */ (f('a', 'b'), '25', U, 'S3' || 'cret', 'a@b');",
       "R = VLMC_SMTP_SENDMAIL /* x */ (f('a', 'b'), '25', U, '***' || '***', 'a@b');"},
      {"R = vlmc_smtp_SendMail('h', '25', 'me', P, 'x');", "R = vlmc_smtp_SendMail('h', '25', 'me', P, 'x');"},
      {"R = vlmc_smtp_SendMail('h', 'S3cret'", "R = vlmc_smtp_SendMail('h', 'S3cret'"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskPasswordLiterals(c.Text), c.Masked) << c.Text;
}

// A statement inside a literal, as EXECUTE STATEMENT runs one, is masked as
// if it stood alone, at any depth; user statements take a bare password as
// CONNECT does.
TEST(MaskPasswordLiterals, HidesPasswordsOfStatementsInLiterals) {
  const struct {
    const char* Text;
    const char* Masked;
  } cases[] = {
      {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'CREATE USER u1 PASSWORD ''LeakA1'''; END",
       "EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'CREATE USER u1 PASSWORD ''***'''; END"},
      {"EXECUTE STATEMENT 'EXECUTE STATEMENT ''ALTER USER u SET PASSWORD ''''Le''''''''k'''' '''",
       "EXECUTE STATEMENT 'EXECUTE STATEMENT ''ALTER USER u SET PASSWORD ''''***'''' '''"},
      {"INSERT INTO T VALUES ('PASSWORD ''x''')", "INSERT INTO T VALUES ('PASSWORD ''***''')"},
      {"S = 'CREATE USER u2 PASSWORD LeakC3';", "S = 'CREATE USER u2 PASSWORD ***';"},
      {"CREATE USER u2 PASSWORD LeakC3;", "CREATE USER u2 PASSWORD ***;"},
      {"create or alter user u set password Le'ak firstname 'F'",
       "create or alter user u set password *** firstname 'F'"},
      {"ALTER CURRENT USER SET PASSWORD LeakD4", "ALTER CURRENT USER SET PASSWORD ***"},
      {"RECREATE USER u PASSWORD LeakE5 USING PLUGIN Srp", "RECREATE USER u PASSWORD *** USING PLUGIN Srp"},
      {"EXECUTE STATEMENT 'SELECT 1 FROM RDB$DATABASE' AS USER 'u' PASSWORD 'LeakF6'",
       "EXECUTE STATEMENT 'SELECT 1 FROM RDB$DATABASE' AS USER 'u' PASSWORD '***'"},
      {"EXECUTE STATEMENT 'CREATE USER u PASSWORD ''LeakG7", "EXECUTE STATEMENT 'CREATE USER u PASSWORD ''***''"},
      // Texts that only look like one keep every character.
      {"SELECT 'it''s', 'no password here', '''' FROM T", "SELECT 'it''s', 'no password here', '''' FROM T"},
      {"UPDATE USERS SET PASSWORD = 'x''y'", "UPDATE USERS SET PASSWORD = 'x''y'"},
      {"X = 'a''", "X = 'a''"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskPasswordLiterals(c.Text), c.Masked) << c.Text;
  EXPECT_EQ(MaskPasswordsOfStatement("Token unknown\nLeakA1", cases[0].Text), "Token unknown\n***");
  EXPECT_EQ(MaskPasswordsOfStatement("Token unknown - LeakC3", cases[4].Text), "Token unknown - ***");
}

// q'<c>...<c>' literals with every delimiter, statements whose password
// is joined to them with ||, and the POP3 password property.
TEST(MaskPasswordLiterals, HidesQLiteralsJoinedPiecesAndPropertyPasswords) {
  const struct {
    const char* Text;
    const char* Masked;
  } cases[] = {
      {"CREATE USER U2 PASSWORD q'{ab cdSECRET}'", "CREATE USER U2 PASSWORD q'{***}'"},
      {"create user u2 password Q'(a) b'(c)' firstname 'F'", "create user u2 password Q'(***)' firstname 'F'"},
      {"CONNECT 'x' PASSWORD q'[a]' ROLE 'R'", "CONNECT 'x' PASSWORD q'[***]' ROLE 'R'"},
      {"ALTER USER U SET PASSWORD q'<a'b>'", "ALTER USER U SET PASSWORD q'<***>'"},
      {"ALTER USER U SET PASSWORD q'!a b!'", "ALTER USER U SET PASSWORD q'!***!'"},
      {"ALTER USER U SET PASSWORD q' a'b '", "ALTER USER U SET PASSWORD q' *** '"},
      {"CREATE USER U PASSWORD q'{never closed", "CREATE USER U PASSWORD q'{***}'"},
      {"EXECUTE STATEMENT q'{CREATE USER U PASSWORD 'Sec''ret'}'",
       "EXECUTE STATEMENT q'{CREATE USER U PASSWORD '***'}'"},
      {"EXECUTE STATEMENT 'CREATE USER U PASSWORD q''{x''y}'''",
       "EXECUTE STATEMENT 'CREATE USER U PASSWORD q''{***}'''"},
      {"EXECUTE STATEMENT 'CREATE USER U2 PASSWORD ' || '''Secret'''",
       "EXECUTE STATEMENT 'CREATE USER U2 PASSWORD ' || '''***'''"},
      {"EXECUTE STATEMENT 'CREATE USER U2 PASSWORD ''' || /* c */ 'Sec' || 'ret' || ''' FIRSTNAME ''F'''",
       "EXECUTE STATEMENT 'CREATE USER U2 PASSWORD ''' || /* c */ '***' || '***' || ''' FIRSTNAME ''F'''"},
      {"EXECUTE STATEMENT 'CREATE USER U2 PASSWORD ' || q'{Secret}' || ' FIRSTNAME F'",
       "EXECUTE STATEMENT 'CREATE USER U2 PASSWORD ' || q'{***}' || ' FIRSTNAME F'"},
      {"EXECUTE STATEMENT 'SELECT 1 FROM T' AS USER 'U' PASSWORD 'Sec' || 'ret'",
       "EXECUTE STATEMENT 'SELECT 1 FROM T' AS USER 'U' PASSWORD '***' || '***'"},
      // Doubled quotes before, between and inside the values of a chain.
      {"EXECUTE STATEMENT 'CREATE USER U PASSWORD ''Se' || 'c''''ret'' FIRSTNAME ''F'''",
       "EXECUTE STATEMENT 'CREATE USER U PASSWORD ''***' || '***'' FIRSTNAME ''F'''"},
      {"SELECT 'user=''u'';password=p1;x=''y'';pwd=p2' || ';PWD=''p3''' FROM T",
       "SELECT 'user=''u'';password=***;x=''y'';pwd=***' || ';PWD=***' FROM T"},
      {"R = vlmc_pop3_SetProperty(S, 'Password', 'Secret');", "R = vlmc_pop3_SetProperty(S, 'Password', '***');"},
      {"R = VLMC_POP3_SETPROPERTY(S, /* x */ q'{pass}', 'Sec' || 'ret');",
       "R = VLMC_POP3_SETPROPERTY(S, /* x */ q'{pass}', '***' || '***');"},
      // Other properties, and texts that only look like these, keep every
      // character.
      {"R = vlmc_pop3_SetProperty(S, 'Host', 'mail.example.com');",
       "R = vlmc_pop3_SetProperty(S, 'Host', 'mail.example.com');"},
      {"SELECT q'{PASSWORD 'x}' || 'y''' FROM T", "SELECT q'{PASSWORD '***}' || '***''' FROM T"},
      {"SELECT xq'{a}' || 'b' FROM T", "SELECT xq'{a}' || 'b' FROM T"},
      {"SELECT 'a' || 'b', q'{c}' FROM T", "SELECT 'a' || 'b', q'{c}' FROM T"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskPasswordLiterals(c.Text), c.Masked) << c.Text;
  std::string masked;
  const std::string plain = "INSERT INTO T VALUES ('no secret here')";
  EXPECT_EQ(&MaskPasswordLiterals(plain, masked), &plain);
  EXPECT_EQ(MaskPasswordLiterals(std::string(cases[0].Text), masked), cases[0].Masked);
}

// A server's message about a statement names what it read there, a piece
// of a password too.
TEST(MaskPasswordsOfStatement, HidesTheValuesAndTheirPiecesInTheMessage) {
  const std::string statement = "CREATE DATABASE 'x' PASSWORD secret-one PAGE_SIZE 8192";
  EXPECT_EQ(MaskPasswordsOfStatement("Token unknown - line 1, column 30\nsecret", statement),
            "Token unknown - line 1, column 30\n***");
  EXPECT_EQ(MaskPasswordsOfStatement("near secret-one; PASSWORD 'two'", statement), "near ***; PASSWORD '***'");
  EXPECT_EQ(MaskPasswordsOfStatement("ok on", statement), "ok on");
  EXPECT_EQ(MaskPasswordsOfStatement("f('DSN=d;PWD=abc') failed: abcd abc", "C = f('DSN=d;PWD=abc');"),
            "f('DSN=d;PWD=***') failed: abcd ***");
}

// A hidden value is masked where it stands whole, never as letters inside
// another word, path or phrase: masking every "a" of a message would spell
// out a one-letter password.
TEST(MaskPasswordsOfStatement, MasksValuesOnlyWhereTheyStandAlone) {
  const struct {
    const char* Password;
    const char* Message;
    const char* Masked;
  } cases[] = {
      {"a", "Cannot extract file\r\nFile name: b.txt\r\nIncorrect passphrase",
       "Cannot extract file\r\nFile name: b.txt\r\nIncorrect passphrase"},
      {"a", "a", "***"},
      {"a", "bad password a, 'a' or \"a\" (PWD=a;x=1)", "bad password ***, '***' or \"***\" (PWD=***;x=1)"},
      {"a", "File name: a.txt", "File name: a.txt"},
      {"secret", "secret secrets mysecret /d/secret.zip secret_x x$secret", "*** secrets mysecret /d/secret.zip secret_x x$secret"},
      {"secret", "secretsecret secret", "secretsecret ***"},
      // Letters of any script go on a word.
      {"\xC3\xA9", "caf\xC3\xA9 \xC3\xA9", "caf\xC3\xA9 ***"},
      // A value ending in signs stands whole only between blanks.
      {"-pw-", "a-pw-b x-pw y -pw-", "a-pw-b x-pw y ***"},
      // Words that share letters with it stay.
      {"two words", "two words, two wordsmiths", "***, two wordsmiths"},
  };
  for (const auto& c : cases) {
    const std::string statement = "R = vlmc_DecompressFile('z.zip', '', '', 'out', 'PASSWORD=" + std::string(c.Password) + "', '');";
    EXPECT_EQ(MaskPasswordsOfStatement(c.Message, statement), c.Masked) << c.Password << ": " << c.Message;
  }
}

// The engine reads a comment as a blank: the words beside it stay apart.
TEST(MaskPasswordLiterals, ReadsCommentsAsBlanks) {
  const struct {
    const char* Text;
    const char* Masked;
    const char* StrippedMasked;  // the text the callbacks receive, without its comments
  } cases[] = {
      {"CREATE USER bob/**/PASSWORD 'S3cret'", "CREATE USER bob/**/PASSWORD '***'", "CREATE USER bob PASSWORD '***'"},
      {"CONNECT '/x.fdb' USER SYSDBA/**/PASSWORD 'S3cret'", "CONNECT '/x.fdb' USER SYSDBA/**/PASSWORD '***'",
       "CONNECT '/x.fdb' USER SYSDBA PASSWORD '***'"},
      {"CONNECT '/x.fdb' USER 'SYSDBA' PASSWORD/* c */S3cret", "CONNECT '/x.fdb' USER 'SYSDBA' PASSWORD/* c */***",
       "CONNECT '/x.fdb' USER 'SYSDBA' PASSWORD ***"},
      {"CREATE DATABASE '/x.fdb' USER SYSDBA/**/PASSWORD/**/S3cret/**/PAGE_SIZE 8192",
       "CREATE DATABASE '/x.fdb' USER SYSDBA/**/PASSWORD/**/***/**/PAGE_SIZE 8192",
       "CREATE DATABASE '/x.fdb' USER SYSDBA PASSWORD *** PAGE_SIZE 8192"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskPasswordLiterals(c.Text), c.Masked) << c.Text;
    EXPECT_EQ(MaskPasswordLiterals(StripComments(c.Text, false)), c.StrippedMasked) << c.Text;
  }
}

// The whole value the engine or a built-in reads: an expression up to the
// next clause, an item's value across joined pieces, a URL's password up to
// the "@" before the host, the password argument of calls however they
// nest; a user called PASSWORD is a name.
TEST(MaskPasswordLiterals, HidesTheWholeValueTheReaderReads) {
  const struct {
    const char* Text;
    const char* Masked;
  } cases[] = {
      {"SELECT 'db=x;user=SYSDBA;password=' || 'S3cret' FROM rdb$database",
       "SELECT 'db=x;user=SYSDBA;password=' || '***' FROM rdb$database"},
      {"C = vlmc_CreateConnection(__ctFirebird, 'DBName=/x.fdb;user=SYSDBA;pass' || 'word=S3' || 'cret;role=R');",
       "C = vlmc_CreateConnection(__ctFirebird, 'DBName=/x.fdb;user=SYSDBA;pass' || 'word=***' || '***;role=R');"},
      {"EXECUTE STATEMENT 'SELECT 1 FROM T' ON EXTERNAL 'db' AS USER 'SYSDBA' PASSWORD TRIM('S3cret') ROLE 'R'",
       "EXECUTE STATEMENT 'SELECT 1 FROM T' ON EXTERNAL 'db' AS USER 'SYSDBA' PASSWORD TRIM('***') ROLE 'R'"},
      {"EXECUTE STATEMENT :S AS USER 'SYSDBA' PASSWORD ('S3cret') WITH AUTONOMOUS TRANSACTION INTO :X;",
       "EXECUTE STATEMENT :S AS USER 'SYSDBA' PASSWORD ('***') WITH AUTONOMOUS TRANSACTION INTO :X;"},
      {"EXECUTE STATEMENT :S AS USER 'u' PASSWORD _UTF8 'S3cret' || RIGHT(:P, 2) || 12345 ROLE 'R'",
       "EXECUTE STATEMENT :S AS USER 'u' PASSWORD _UTF8 '***' || RIGHT(:P, 2) || *** ROLE 'R'"},
      {"CREATE USER b PASSWORD _UTF8 'S3cret' FIRSTNAME 'F'", "CREATE USER b PASSWORD _UTF8 '***' FIRSTNAME 'F'"},
      {"CREATE USER password PASSWORD 'S3cret'", "CREATE USER password PASSWORD '***'"},
      {"ALTER USER password SET PASSWORD 'S3cret' FIRSTNAME 'password'",
       "ALTER USER password SET PASSWORD '***' FIRSTNAME 'password'"},
      {"create or alter user Password password S3cret active", "create or alter user Password password *** active"},
      {"ALTER CURRENT USER PASSWORD 'S3cret'", "ALTER CURRENT USER PASSWORD '***'"},
      {"CONNECT '/x.fdb' USER password PASSWORD S3cret", "CONNECT '/x.fdb' USER password PASSWORD ***"},
      {"S = 'inet://u:S3@cret@host/db'", "S = 'inet://u:***@host/db'"},
      {"S = 'inet://u:S3/cret@host/db'", "S = 'inet://u:***@host/db'"},
      // Nothing to hide: a name, a variable, a value the text does not
      // hold, a port.
      {"ALTER USER password FIRSTNAME 'F' TAGS (a = 'b')", "ALTER USER password FIRSTNAME 'F' TAGS (a = 'b')"},
      {"DROP USER password", "DROP USER password"},
      {"EXECUTE STATEMENT :S AS USER password PASSWORD pw ROLE r;",
       "EXECUTE STATEMENT :S AS USER password PASSWORD pw ROLE r;"},
      {"EXECUTE STATEMENT 'CREATE USER x PASSWORD ''' || :pw || '''';",
       "EXECUTE STATEMENT 'CREATE USER x PASSWORD ''' || :pw || '''';"},
      {"C = f('DBName=x;password=' || :pw);", "C = f('DBName=x;password=' || :pw);"},
      {"CREATE TABLE T (PASSWORD VARCHAR(20) DEFAULT 'x', S VARCHAR(9))",
       "CREATE TABLE T (PASSWORD VARCHAR(20) DEFAULT 'x', S VARCHAR(9))"},
      {"SELECT 'http://host:8080/a@b' FROM T", "SELECT 'http://host:8080/a@b' FROM T"},
      // Built-in calls in each other's arguments, each read once.
      {"R = vlmc_smtp_SendMail(vlmc_smtp_SendMail('h', 'p', 'u', 'S1'), 'p', 'u', f('S2', 'x'), "
       "vlmc_pop3_SetProperty(S, 'Host', 'S3'), 'a');",
       "R = vlmc_smtp_SendMail(vlmc_smtp_SendMail('h', 'p', 'u', '***'), 'p', 'u', f('***', '***'), "
       "vlmc_pop3_SetProperty(S, 'Host', 'S3'), 'a');"},
      {"vlmc_pop3_SetProperty(S, 'Host', vlmc_pop3_SetProperty(S, 'Pass', 'S4'), 'S5'",
       "vlmc_pop3_SetProperty(S, 'Host', vlmc_pop3_SetProperty(S, 'Pass', '***'), 'S5'"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskPasswordLiterals(c.Text), c.Masked) << c.Text;
}

// A server's message shows a password only where it stands whole.
TEST(MaskPasswordsOfStatement, KeepsWordsThatOnlyShareLetters) {
  const struct {
    const char* Password;
    const char* Message;
  } cases[] = {
      {"zzzcreate", "Error while trying to create file"},
      {"open", "I/O error during \"open O_CREAT\" operation for file \"/nonexist5/x.fdb\""},
      {"x", "I/O error during \"open O_CREAT\" operation for file \"/nonexist5/x.fdb\""},
  };
  for (const auto& c : cases) {
    const std::string statement =
        "CREATE DATABASE '/nonexist5/x.fdb' USER 'SYSDBA' PASSWORD '" + std::string(c.Password) + "'";
    EXPECT_EQ(MaskPasswordsOfStatement(c.Message, statement), c.Message) << c.Password;
    EXPECT_EQ(MaskPasswordsOfStatement(std::string(c.Message) + " '" + c.Password + "'", statement),
              std::string(c.Message) + " '***'");
  }
}

// The command lines a script hands to programs: the password switches of
// the server's tools as far as each tool abbreviates them, the long forms
// any program takes and password variables set before a program.
TEST(MaskPasswordLiterals, HidesPasswordsOfCommandLines) {
  const struct {
    const char* Text;
    const char* Masked;
  } cases[] = {
      {"SHELL gbak -b -user SYSDBA -password S3cret db.fdb db.fbk", "SHELL gbak -b -user SYSDBA -password *** db.fdb db.fbk"},
      {"shell /usr/bin/gbak -b -PAS S3cret -pa 4096 db.fdb db.fbk", "shell /usr/bin/gbak -b -PAS *** -pa 4096 db.fdb db.fbk"},
      {"SHELL isql-fb -u SYSDBA -p S3cret -pag 20 db.fdb", "SHELL isql-fb -u SYSDBA -p *** -pag 20 db.fdb"},
      {"SHELL ISQL.EXE -user SYSDBA -pass:S3cret db", "SHELL ISQL.EXE -user SYSDBA -pass:*** db"},
      {"SHELL gsec -user SYSDBA -pa S3cret -add bob -pw B0bPw", "SHELL gsec -user SYSDBA -pa *** -add bob -pw ***"},
      {"SHELL gfix -pa S3cret -sweep db", "SHELL gfix -pa *** -sweep db"},
      {"SHELL fbstat -u SYSDBA -p S3cret -h db", "SHELL fbstat -u SYSDBA -p *** -h db"},
      {"SHELL nbackup -U SYSDBA -P S3cret -B 0 db.fdb", "SHELL nbackup -U SYSDBA -P *** -B 0 db.fdb"},
      {"SHELL fbsvcmgr service_mgr user SYSDBA password S3cret action_add_user sec_username bob sec_password B0bPw",
       "SHELL fbsvcmgr service_mgr user SYSDBA password *** action_add_user sec_username bob sec_password ***"},
      {"SHELL tool --password=S3cret --passwd S3cret2 --db-password \"S3 cret\" -password=x",
       "SHELL tool --password=*** --passwd *** --db-password \"***\" -password=***"},
      {"SHELL ISC_PASSWORD=S3cret isql-fb -u SYSDBA db.fdb", "SHELL ISC_PASSWORD=*** isql-fb -u SYSDBA db.fdb"},
      {"SHELL env PGPASSWORD=S3cret psql -h h -p 5432 NOWAIT", "SHELL env PGPASSWORD=*** psql -h h -p 5432 NOWAIT"},
      {"SHELL sh -c 'mkdir -p dir; isql-fb -p S3cret db'", "SHELL sh -c 'mkdir -p dir; isql-fb -p *** db'"},
      {"R = vlmc_Exec('gbak -b -user SYSDBA -pas S3cret db.fdb db.fbk', '', '');",
       "R = vlmc_Exec('gbak -b -user SYSDBA -pas *** db.fdb db.fbk', '', '');"},
      {"R = vlmc_Exec('/bin/sh -c ''isql-fb -p S3cret db''', '', '');",
       "R = vlmc_Exec('/bin/sh -c ''isql-fb -p *** db''', '', '');"},
      {"R = vlmc_Exec('isql-fb -p ' || 'S3cret db', '', '');", "R = vlmc_Exec('isql-fb -p ' || '*** db', '', '');"},
      {"vlmc_ShellExecute('open', '/usr/bin/gsec', '-user SYSDBA -pa S3cret -display', '', 1);",
       "vlmc_ShellExecute('open', '/usr/bin/gsec', '-user SYSDBA -pa *** -display', '', 1);"},
      // Switches of other programs, and of the tools where they are no
      // password, stay.
      {"SHELL mkdir -p dir && gbak -pa 4096 -c x.fbk db", "SHELL mkdir -p dir && gbak -pa 4096 -c x.fbk db"},
      {"SHELL isql-fb -i x.sql; mkdir -p dir", "SHELL isql-fb -i x.sql; mkdir -p dir"},
      {"SHELL isql-fb -p S3cret; mkdir -p dir", "SHELL isql-fb -p ***; mkdir -p dir"},
      {"R = vlmc_Exec('ssh -p 22 host', '', ''); S = 'isql-fb -p 1';", "R = vlmc_Exec('ssh -p 22 host', '', ''); S = 'isql-fb -p 1';"},
      {"vlmc_ShellExecute('open', 'mkdir', '-p dir', '', 1);", "vlmc_ShellExecute('open', 'mkdir', '-p dir', '', 1);"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskPasswordLiterals(c.Text), c.Masked) << c.Text;
}

// A URL's password runs to the "@" before its host, whatever it holds; a
// port or a bracketed host followed later by an "@" names no user.
TEST(MaskPasswordLiterals, HidesUrlPasswordsUpToTheirHost) {
  const struct {
    const char* Text;
    const char* Masked;
  } cases[] = {
      {"SELECT 'http://bob:S3c;ret@host/' FROM T", "SELECT 'http://bob:***@host/' FROM T"},
      {"SELECT 'http://bob:S3c''ret@host/' FROM T", "SELECT 'http://bob:***@host/' FROM T"},
      {"H = vlmc_http_OpenSession('URL=\"http://bob:S3c;ret@host/\"');", "H = vlmc_http_OpenSession('URL=\"http://bob:***@host/\"');"},
      {"SELECT 'ftp://u:a-._~%21!$&''()*+,;=:b@h:21/f?x=y@z' FROM T", "SELECT 'ftp://u:***@h:21/f?x=y@z' FROM T"},
      {"SELECT 'https://api.example.com:8443?email=bob@example.com' FROM T",
       "SELECT 'https://api.example.com:8443?email=bob@example.com' FROM T"},
      {"SELECT 'http://[::1]/mail/bob@example.com', 'http://[::1]:80/a@b' FROM T",
       "SELECT 'http://[::1]/mail/bob@example.com', 'http://[::1]:80/a@b' FROM T"},
      {"SELECT 'http://host:8080#a@b' FROM T", "SELECT 'http://host:8080#a@b' FROM T"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskPasswordLiterals(c.Text), c.Masked) << c.Text;
}

// The numbers of a password's expression at any depth, but the size of a
// type; the expression ends where no operator joins the next token.
TEST(MaskPasswordLiterals, HidesTheNumbersOfAPasswordExpression) {
  const std::string head = "EXECUTE STATEMENT 'SELECT 1 FROM T' ON EXTERNAL 'db' AS USER 'SYSDBA' PASSWORD ";
  const struct {
    const char* Value;
    const char* Masked;
  } cases[] = {
      {"TRIM(60606060) ROLE 'R'", "TRIM(***) ROLE 'R'"},
      {"(60606060)", "(***)"},
      {"CAST(60606060 AS VARCHAR(20)) INTO :X", "CAST(*** AS VARCHAR(20)) INTO :X"},
      {"'' || (1 + (2 * 3)) || LPAD(4, 5)", "'***' || (*** + (*** * ***)) || LPAD(***, 5)"},
      {"'p'\nAt block line: 1, col: 24", "'***'\nAt block line: 1, col: 24"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskPasswordLiterals(head + c.Value), head + c.Masked) << c.Value;
  EXPECT_EQ(MaskPasswordsOfStatement("Token unknown - line 1, column 9\n1\nAt block line: 1, col: 1",
                                     head + "SUBSTRING(123 FROM 1 FOR 2)"),
            "Token unknown - line 1, column 9\n***\nAt block line: 1, col: 1");
}

// Names the reader joins from pieces or quotes, a number given to the mail
// password, and a nested statement's bare value as the server names it.
TEST(MaskPasswordLiterals, HidesNamesJoinedFromPiecesAndNumberArguments) {
  const struct {
    const char* Text;
    const char* Masked;
  } cases[] = {
      {"C = vlmc_CreateConnection(2, 'DBName=x;user=SYSDBA;pa' || 'ssword=S3cret');",
       "C = vlmc_CreateConnection(2, 'DBName=x;user=SYSDBA;pa' || 'ssword=***');"},
      {"C = f('DBName=x;P\"ass\"word=S3cret;role=R')", "C = f('DBName=x;P\"ass\"word=***;role=R')"},
      {"R = vlmc_pop3_SetProperty(S, 'Pa' || 'ss', 'S3cret');", "R = vlmc_pop3_SetProperty(S, 'Pa' || 'ss', '***');"},
      {"R = vlmc_smtp_SendMail('h', '25', 'me', 60606060, 'a@b');", "R = vlmc_smtp_SendMail('h', '25', 'me', ***, 'a@b');"},
      {"R = vlmc_smtp_SendMail('h', 25, 'me', -6060 || 'x', 'a@b');", "R = vlmc_smtp_SendMail('h', 25, 'me', -*** || '***', 'a@b');"},
      {"R = vlmc_pop3_SetProperty(S, 'Pa' || 'th', 'dir');", "R = vlmc_pop3_SetProperty(S, 'Pa' || 'th', 'dir');"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskPasswordLiterals(c.Text), c.Masked) << c.Text;
  EXPECT_EQ(MaskPasswordsOfStatement("Token unknown - line 1, column 26\nS3cret",
                                     "EXECUTE STATEMENT 'CREATE USER u PASSWORD S3cret-x BOGUS'"),
            "Token unknown - line 1, column 26\n***");
}

std::vector<std::string> OptionItems(const std::string& text) {
  std::vector<std::string> items;
  for (const TOptionItem& item : ReadOptionItems(text)) items.push_back(item.Text);
  return items;
}

// Each text of the option reader's table as a password value after an item
// on a line of its own: read back by the option reader, the masked text has
// the items of the original with the password's value "***".
TEST(MaskPasswordLiterals, MasksEveryValueFormTheOptionReaderReads) {
  for (const ListCase& c : OptionTextCases()) {
    const std::string options = "user=U\r\npassword=" + c.text + ";tail=T";
    std::vector<std::string> expected = OptionItems(options);
    for (std::string& item : expected)
      if (SameText(item.substr(0, item.find('=')), "password")) item = "password=***";
    const std::string masked = MaskPasswordLiterals("f('" + options + "')");
    ASSERT_TRUE(masked.starts_with("f('") && masked.ends_with("')")) << masked;
    EXPECT_EQ(OptionItems(masked.substr(3, masked.size() - 5)), expected) << c.text;
  }
}

}  // namespace
}  // namespace quaver
