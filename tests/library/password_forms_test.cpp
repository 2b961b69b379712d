// Every statement form that holds a password, written with random
// delimiters, case, blanks and comments: no text the host's callbacks
// receive shows any part of the password.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

class PasswordFormsTest : public LibraryTest {};

template <class T>
const T& Pick(std::mt19937& random, const std::vector<T>& items) {
  return items[std::uniform_int_distribution<size_t>(0, items.size() - 1)(random)];
}

// A random password of two parts that each stand out in any text.
struct TSecret {
  std::string First;
  std::string Second;
};

TSecret NewSecret(std::mt19937& random, int n) {
  std::string letters;
  for (int i = 0; i < 5; ++i) letters += static_cast<char>('A' + random() % 26);
  return {"Kx" + letters + std::to_string(n), "Jy" + letters + std::to_string(n)};
}

// Blanks, line breaks and comments between two words, a comment alone too.
std::string Gap(std::mt19937& random) {
  return Pick<std::string>(random, {" ", "  ", "\n", "\t", " /* c */ ", " -- c\n", "\r\n ", "/**/", "/* c */"});
}

std::string RandomCase(std::mt19937& random, const std::string& word) {
  std::string result = word;
  for (char& c : result)
    if (random() % 2) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// The password as a literal the server reads: '...' (a quote inside
// doubled) or q'<c>...<c>' with any delimiter (a quote inside as written).
std::string Literal(std::mt19937& random, const TSecret& secret) {
  const std::string open = Pick<std::string>(random, {"'", "{", "(", "[", "<", "!", "#", "x", " "});
  if (open == "'") return "'" + secret.First + Pick<std::string>(random, {" ", "''", "-"}) + secret.Second + "'";
  const char closer = open == "{" ? '}' : open == "(" ? ')' : open == "[" ? ']' : open == "<" ? '>' : open[0];
  const std::string inside = open == " " || open == "x" ? "-" : Pick<std::string>(random, {" ", "'", "-"});
  return Pick<std::string>(random, {"q'", "Q'"}) + open + secret.First + inside + secret.Second + closer + "'";
}

// The password as a value the engine reads: a literal, in brackets or
// with its character set.
std::string Value(std::mt19937& random, const TSecret& secret) {
  const std::string literal = Literal(random, secret);
  return Pick<std::string>(random, {literal, "(" + literal + ")", "_UTF8 " + literal});
}

// A literal in a literal: its quotes doubled.
std::string Quoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) result += c == '\'' ? std::string("''") : std::string(1, c);
  return result + "'";
}

// A program that never runs (its directory is missing) given the password
// as a user of it would: a tool's password switch as far as the tool
// abbreviates it, a long form or a password variable, the value after a
// blank, "=" or ":", or in quotes. The program and its arguments.
std::pair<std::string, std::string> CommandLine(std::mt19937& random, const std::string& password) {
  const std::string value =
      Pick<std::string>(random, {" " + password, "=" + password, ":" + password, " \"" + password + "\""});
  const std::string bin = "/nonexistent/";
  switch (random() % 8) {
    case 0:
      return {bin + "gbak", "-b -user SYSDBA " + RandomCase(random, Pick<std::string>(random, {"-pas", "-passw", "-password"})) +
                                value + " db.fdb db.fbk"};
    case 1:
      return {bin + "isql-fb", "-u SYSDBA " + Pick<std::string>(random, {"-p", "-pa", "-PASS", "-password"}) + value + " db.fdb"};
    case 2:
      return {bin + "gsec", "-user SYSDBA " + Pick<std::string>(random, {"-pa", "-pw", "-pass"}) + value + " -display"};
    case 3: return {bin + "nbackup", "-U SYSDBA " + Pick<std::string>(random, {"-P", "-p", "-Pass"}) + value + " -B 0 db.fdb"};
    case 4: return {bin + "fbsvcmgr", "service_mgr user SYSDBA " + Pick<std::string>(random, {"password ", "sec_password "}) + password};
    case 5: return {bin + "tool", Pick<std::string>(random, {"--password", "--passwd", "-password"}) + value};
    case 6: return {"env", "PGPASSWORD=" + password + " " + bin + "psql -p 5432"};
    default: return {"ISC_PASSWORD=" + password, bin + "isql-fb -u SYSDBA db.fdb"};
  }
}

// Characters a URL's password may hold as they are.
std::string UrlCharacters(std::mt19937& random) {
  const std::string legal = "-._~%!$&'()*+,;=:";
  std::string result;
  for (int i = 0; i < 4; ++i) result += legal[random() % legal.size()];
  return result;
}

// One statement of the script holding the password, each failing (BOGUS,
// a division by zero) before the server looks at users, so that no user is
// made and every callback comes.
std::string Statement(std::mt19937& random, TSecret& secret, int n) {
  const std::string password = RandomCase(random, "PASSWORD");
  const std::string user = "U" + std::to_string(n);
  const std::string userStatement = RandomCase(random, "CREATE USER ") + user + Gap(random) + password + Gap(random);
  switch (random() % 14) {
    case 0:
      return userStatement + Literal(random, secret) + Gap(random) + "BOGUS;\n";
    case 1:
      return RandomCase(random, "ALTER USER ") + user + " SET" + Gap(random) + password + Gap(random) +
             Literal(random, secret) + " BOGUS;\n";
    case 2:
      return "SET TERM ^;\nEXECUTE BLOCK AS BEGIN EXECUTE STATEMENT" + Gap(random) +
             Quoted(userStatement + Literal(random, secret) + " BOGUS") + "; END^\nSET TERM ;^\n";
    case 3:
      return "SET TERM ^;\nEXECUTE BLOCK AS BEGIN EXECUTE STATEMENT" + Gap(random) + "q'~" + userStatement +
             Literal(random, secret) + " BOGUS~'; END^\nSET TERM ;^\n";
    case 4:
      // The password joined to the statement text in pieces.
      return "SET TERM ^;\nEXECUTE BLOCK AS BEGIN EXECUTE STATEMENT " + Quoted(userStatement) + Gap(random) +
             "||" + Gap(random) + Quoted("'" + secret.First) + " || " + Quoted(secret.Second + "' BOGUS") +
             "; END^\nSET TERM ;^\n";
    case 5:
      return "EXECUTE VLMBLOCK AS DECLARE VARIABLE S VARIANT; BEGIN\n  S = vlmc_pop3_OpenSession(NULL);\n"
             "  S = " + RandomCase(random, "vlmc_pop3_SetProperty") + "(S," + Gap(random) + "'" +
             RandomCase(random, Pick<std::string>(random, {"Password", "Pass"})) + "'," + Gap(random) +
             Literal(random, secret) + ");\n  S = 1 / 0;\nEND;\n";
    case 7:
      // A user whose name is a word of the statement.
      return RandomCase(random, "CREATE USER ") +
             RandomCase(random, Pick<std::string>(random, {"PASSWORD", "FIRSTNAME", "ACTIVE", "TAGS", "PLUGIN", "ADMIN"})) +
             Gap(random) + password + Gap(random) + Value(random, secret) + Gap(random) + "BOGUS;\n";
    case 8:
      return "SET TERM ^;\nEXECUTE BLOCK AS DECLARE X INTEGER; BEGIN EXECUTE STATEMENT 'SELECT 1 FROM RDB$DATABASE'" +
             Gap(random) + "ON EXTERNAL 'x.fdb'" + Gap(random) + "AS USER" + Gap(random) +
             Pick<std::string>(random, {"'SYSDBA'", "PASSWORD", "CURRENT_USER"}) + Gap(random) + password + Gap(random) +
             Pick<std::string>(random, {"TRIM(" + Literal(random, secret) + ")", Value(random, secret),
                                        Literal(random, secret) + Gap(random) + "|| ''"}) +
             Gap(random) + Pick<std::string>(random, {"ROLE 'R'", "WITH AUTONOMOUS TRANSACTION", ""}) +
             " BOGUS INTO :X; END^\nSET TERM ;^\n";
    case 9:
      // A connection string whose password is joined from pieces.
      return "SELECT 'user=SYSDBA;" + RandomCase(random, "password") + "=' ||" + Gap(random) + "'" + secret.First +
             "' ||" + Gap(random) + "'" + secret.Second + ";role=R' FROM RDB$DATABASE WHERE BOGUS;\n";
    case 10: {
      // A command line run by SHELL, vlmc_Exec or vlmc_ShellExecute; a
      // block fails before it runs anything.
      const auto [program, arguments] = CommandLine(random, secret.First + Pick<std::string>(random, {"", "-", ".", "%", "+", ","}) + secret.Second);
      const std::string block = "EXECUTE VLMBLOCK AS DECLARE VARIABLE R VARIANT; BEGIN\n  R = 1 / 0;\n  R = ";
      switch (random() % 3) {
        case 0: return RandomCase(random, "SHELL ") + program + " " + arguments + ";\n";
        case 1: return block + "vlmc_Exec(" + Quoted(Pick<std::string>(random, {"", "/bin/sh -c '"}) + program + " " + arguments) + ", '', '');\nEND;\n";
        default: return block + "vlmc_ShellExecute('open', " + Quoted(program) + ", " + Quoted(arguments) + ", '', 1);\nEND;\n";
      }
    }
    case 11: {
      const std::string url = "http://u:" + secret.First + UrlCharacters(random) + secret.Second + "@host:80/p?m=a@b#f";
      return Pick<std::string>(random, {"SELECT " + Quoted(url) + " FROM RDB$DATABASE WHERE BOGUS;\n",
                                        "EXECUTE VLMBLOCK AS DECLARE VARIABLE H VARIANT; BEGIN\n  H = 1 / 0;\n  H = vlmc_http_OpenSession(" +
                                            Quoted("URL=\"" + url + "\"") + ");\nEND;\n"});
    }
    case 12:
    case 13: {
      // Numbers of the password's expression, at any depth.
      secret = {std::to_string(60000000 + random() % 9000000), std::to_string(70000000 + random() % 9000000)};
      return "SET TERM ^;\nEXECUTE BLOCK AS DECLARE X INTEGER; BEGIN EXECUTE STATEMENT 'SELECT 1 FROM RDB$DATABASE'" +
             Gap(random) + "ON EXTERNAL 'x.fdb' AS USER 'SYSDBA'" + Gap(random) + password + Gap(random) +
             Pick<std::string>(random, {"TRIM(" + secret.First + ") || (" + secret.Second + ")",
                                        "CAST(" + secret.First + " AS VARCHAR(20)) ||" + Gap(random) + "TRIM((" + secret.Second + "))",
                                        "'' || (" + secret.First + Gap(random) + "+ " + secret.Second + ")"}) +
             Gap(random) + "BOGUS INTO :X; END^\nSET TERM ;^\n";
    }
    default:
      return "EXECUTE VLMBLOCK AS BEGIN\n  EXECUTE STATEMENT " + Quoted(userStatement + Literal(random, secret) + " BOGUS") +
             ";\nEND;\n";
  }
}

TEST_F(PasswordFormsTest, NoCallbackTextShowsAPassword) {
  const std::string path = Dir.File("forms.fdb");
  CreateTestDatabase(path);
  std::mt19937 random(162);
  std::vector<TSecret> secrets;
  std::string script;
  for (int n = 0; n < 84; ++n) {
    secrets.push_back(NewSecret(random, n));
    script += Statement(random, secrets.back(), n);
  }
  ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
  RunText(script);
  // Each statement fails, with its before, error and after texts.
  EXPECT_EQ(Log().Of("ERROR").size(), secrets.size()) << script;
  // The before and after texts of each show where it is hidden.
  for (const char* event : {"BEFORE", "AFTER"}) {
    const std::vector<std::string> lines = Log().Of(event);
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& line) { return line.find("***") != std::string::npos; }),
              static_cast<std::ptrdiff_t>(secrets.size()))
        << event;
  }
  for (const std::string& line : Log().Lines)
    for (const TSecret& secret : secrets) {
      EXPECT_EQ(line.find(secret.First), std::string::npos) << line;
      EXPECT_EQ(line.find(secret.Second), std::string::npos) << line;
    }
}

// The forms a user who keeps passwords in scripts writes, each run on its
// own: no callback text (before, error, after, progress) shows either part
// of the password, and the before text shows where it is hidden. The
// password's parts stand around "@", "/" or nothing.
TEST_F(PasswordFormsTest, EveryFormHidesTheWholePasswordInEveryCallbackText) {
  const std::string path = Dir.File("whole.fdb");
  CreateTestDatabase(path);
  const std::string missing = Dir.File("missing/x.fdb");
  const std::string externalCall = "SET TERM ^;\nEXECUTE BLOCK AS DECLARE X INTEGER; BEGIN EXECUTE STATEMENT "
                                   "'SELECT 1 FROM RDB$DATABASE' ON EXTERNAL '" + missing +
                                   "' AS USER 'SYSDBA' PASSWORD ";
  const std::string externalEnd = " INTO :X; END^\nSET TERM ;^\n";
  const struct {
    std::string Before;  // the script up to the password
    std::string Between; // what stands between its parts
    std::string After;   // the script after it
  } cases[] = {
      {"CREATE USER bob/**/PASSWORD '", "", "' BOGUS;"},
      {"CONNECT '" + missing + "' USER SYSDBA/**/PASSWORD '", "", "';"},
      {"CREATE DATABASE '" + missing + "' USER SYSDBA/**/PASSWORD '", "", "';"},
      {"CONNECT '" + missing + "' USER 'SYSDBA' PASSWORD/* c */", "", ";"},
      {"SELECT 'db=x;user=SYSDBA;password=' || '", "' || '", "' FROM RDB$DATABASE;"},
      {"EXECUTE VLMBLOCK AS DECLARE VARIABLE C VARIANT; BEGIN\n  C = vlmc_CreateConnection(__ctFirebird, "
       "'DBName=" + missing + ";user=SYSDBA;password=' || '", "", "');\nEND;"},
      {externalCall + "TRIM('", "", "')" + externalEnd},
      {externalCall + "('", "", "')" + externalEnd},
      {externalCall + "_UTF8 '", "", "'" + externalEnd},
      {"CREATE USER b PASSWORD _UTF8 '", "", "' BOGUS;"},
      {"CREATE USER password PASSWORD '", "", "' BOGUS;"},
      {"ALTER USER password SET PASSWORD '", "", "' BOGUS;"},
      {"CREATE OR ALTER USER password PASSWORD '", "", "' FIRSTNAME 'password' BOGUS;"},
      {"SELECT 'inet://u:", "@", "@host/db' FROM RDB$DATABASE WHERE BOGUS;"},
      {"SELECT 'inet://u:", "/", "@host/db' FROM RDB$DATABASE WHERE BOGUS;"},
      {"SELECT 'http://bob:", ";", "@host/' FROM RDB$DATABASE WHERE BOGUS;"},
      {"SELECT 'http://bob:", "''", "@host/' FROM RDB$DATABASE WHERE BOGUS;"},
      {"SELECT 'db=x;user=SYSDBA;pa' || 'ssword=", "", "' FROM RDB$DATABASE WHERE BOGUS;"},
      {"SELECT 'db=x;P\"ass\"word=", "", ";role=R' FROM RDB$DATABASE WHERE BOGUS;"},
      {"EXECUTE VLMBLOCK AS DECLARE VARIABLE S VARIANT; BEGIN\n  S = 1 / 0;\n  S = vlmc_pop3_SetProperty(S, 'Pa' || 'ss', '",
       "", "');\nEND;"},
      {"SET TERM ^;\nEXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'CREATE USER u9 PASSWORD ", "-", " BOGUS'; END^\nSET TERM ;^"},
      {"SHELL /nonexistent/gbak -b -user SYSDBA -password ", "", " db.fdb db.fbk;"},
      {"SHELL /nonexistent/isql-fb -user SYSDBA -p ", "-", " db.fdb;"},
      {"SHELL ISC_PASSWORD=", "", " /nonexistent/isql-fb db.fdb;"},
      {"SHELL env PGPASSWORD=", "", " /nonexistent/psql -p 5432;"},
      {"EXECUTE VLMBLOCK AS DECLARE VARIABLE R VARIANT; BEGIN\n  R = 1 / 0;\n  R = vlmc_Exec('/nonexistent/nbackup -P ", "",
       " -B 0 db', '', '');\nEND;"},
      {"EXECUTE VLMBLOCK AS DECLARE VARIABLE R VARIANT; BEGIN\n  R = 1 / 0;\n  "
       "vlmc_ShellExecute('open', '/nonexistent/gsec', '-user SYSDBA -pa ", "", " -display', '', 1);\nEND;"},
  };
  ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
  std::mt19937 random(167);
  int n = 0;
  for (const auto& c : cases) {
    const TSecret secret = NewSecret(random, n++);
    const std::string script = c.Before + secret.First + c.Between + secret.Second + c.After + "\n";
    Log().Lines.clear();
    RunText(script);
    ASSERT_FALSE(Log().Of("BEFORE").empty()) << script;
    EXPECT_NE(Log().Of("BEFORE").back().find("***"), std::string::npos) << script;
    for (const std::string& line : Log().Lines) {
      EXPECT_EQ(line.find(secret.First), std::string::npos) << script << "\n" << line;
      EXPECT_EQ(line.find(secret.Second), std::string::npos) << script << "\n" << line;
    }
    // A failed CONNECT leaves the run without its database.
    ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
  }
}

// Statements that hold no password reach every callback as they are: the
// before text without block comments (words beside one kept apart) and a
// blank, the after text as written.
TEST_F(PasswordFormsTest, StatementsWithoutAPasswordAreShownAsTheyAre) {
  const std::string path = Dir.File("plain.fdb");
  CreateTestDatabase(path);
  const std::string block = "EXECUTE BLOCK AS DECLARE PW VARCHAR(10); BEGIN IF (1 = 0) THEN EXECUTE STATEMENT "
                            "'CREATE USER x PASSWORD ''' || :PW || ''''; END";
  const std::string select = "SELECT 'http://host:8080/a@b', 'password' || 'x', 1 AS password/**/FROM RDB$DATABASE";
  const std::string failing = "SELECT 'a' /* c */ || 'b', password/**/FROM RDB$DATABASE";
  ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
  RunText("SET TERM ^;\n" + block + "^\nSET TERM ;^\n" + select + ";\n" + failing + ";\n");
  const std::string shownSelect = "SELECT 'http://host:8080/a@b', 'password' || 'x', 1 AS password FROM RDB$DATABASE";
  const std::string shownFailing = "SELECT 'a'  || 'b', password FROM RDB$DATABASE";
  const std::vector<std::string> lines = Log().Lines;
  ASSERT_EQ(lines.size(), 7u) << testing::PrintToString(lines);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
            (std::vector<std::string>{"BEFORE\t\t" + block + " ", "AFTER\t1\t" + block,
                                      "BEFORE\tExecuting SELECT ...\t" + shownSelect + " ", "AFTER\t1\t" + select,
                                      "BEFORE\tExecuting SELECT ...\t" + shownFailing + " "}));
  // The server's message names the column as it read it.
  EXPECT_TRUE(lines[5].starts_with("ERROR\t" + failing + "\t")) << lines[5];
  EXPECT_NE(lines[5].find("\nPASSWORD"), std::string::npos) << lines[5];
  EXPECT_EQ(lines[6], "AFTER\t0\t" + failing);
}

}  // namespace
}  // namespace quaver::test
