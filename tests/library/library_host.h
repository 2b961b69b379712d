// The test host: loads build/libquaver.so with dlopen, binds the six exports
// by name and records what every callback receives, one line each as the
// example host prints it. The answers the callbacks give are set per test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/quaver.h"
#include "platform/fib/database.h"
#include "platform/fib/transaction.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/temp_dir.h"

namespace quaver {
class TFIBQuery;
}

namespace quaver::test {

struct TQuaverExports {
  int32_t (*Connect)(const char*, TConnectErrorCallback) = nullptr;
  int32_t (*Disconnect)() = nullptr;
  void (*ExecScriptFile)(const char*, TStatementErrorCallback, TBeforeStatementCallback,
                         TAfterStatementCallback) = nullptr;
  void (*ExecScriptText)(const char*, TStatementErrorCallback, TBeforeStatementCallback,
                         TAfterStatementCallback) = nullptr;
  void (*ExecScriptFile2)(const char*, TStatementErrorCallback, TBeforeStatementCallback, TAfterStatementCallback,
                          TProgressCallback) = nullptr;
  void (*ExecScriptText2)(const char*, TStatementErrorCallback, TBeforeStatementCallback, TAfterStatementCallback,
                          TProgressCallback) = nullptr;
};

// The library, loaded once for the test program.
const TQuaverExports& Quaver();

// What the callbacks received: "BEFORE\t<progress>\t<text>", "ERROR\t<text>\t<message>",
// "AFTER\t<1|0>\t<text>", "PROGRESS\t<message>", "CONNECT-ERROR\t<message>".
struct TCallbackLog {
  std::vector<std::string> Lines;
  // Answers; the error answer may change from call to call.
  std::function<int32_t(int call)> ErrorAnswer = [](int) { return 0; };
  int32_t BeforeAnswer = 0;
  int32_t AfterAnswer = 0;
  int ErrorCalls = 0;

  // The lines that begin with the word.
  std::vector<std::string> Of(const std::string& word) const;
  // Each line cut to its first two fields ("BEFORE\tCreating table T...").
  std::vector<std::string> Outline() const;
};

// The log the callbacks below write to; reset by each fixture.
TCallbackLog& Log();

int32_t OnError(const char* statementText, const char* message);
int32_t OnBefore(const char* statementText, const char* progressText);
int32_t OnAfter(const char* sourceText, int32_t succeeded);
int32_t OnProgress(const char* message);
int32_t OnConnectError(const char* message);

// Runs a script text or file with all five callbacks.
void RunText(const std::string& script);
void RunFile(const std::string& fileName);

// A database file attached as SYSDBA, with a transaction on it (not started).
struct TestConnection {
  explicit TestConnection(const std::string& databasePath);
  TpFIBDatabase Database;
  TFIBTransaction Transaction;
};

// Rows of a query on a database file, columns joined by "|", rows by "\n".
std::string QueryRows(const std::string& databasePath, const std::string& sql);

// Each user table column's set and collation by name, one a row, from the
// catalogue: isql-fb -x names a computed column's collation only inside the
// stand-in source it writes first.
std::string ColumnCollations(const std::string& databasePath);

// Runs a script through isql-fb as SYSDBA (written to a file in dir); its
// output and error text.
std::string RunIsqlScript(TempDir& dir, const std::string& script);

// Rows of a select on a database file as isql-fb prints them without
// headings: each line without the blanks around it, empty lines left out;
// read over the character set names, or without one (the bytes stored).
std::string IsqlRows(TempDir& dir, const std::string& databasePath, const std::string& select,
                     const std::string& names = "");

// Block code that notes the value of the block variable X in the table
// LOG (N INTEGER, S VARCHAR) under n: as text, or NULL.
std::string NoteX(int n);

// Sets the process's locale as a host does before it loads the library,
// from the locales the build compiles (de_DE.UTF-8, de_DE.ISO-8859-1).
void SetHostLocale(const std::string& name);

// A host's locale for each test: set in the constructor (none for an empty
// name), before the library is called, and the C locale back afterwards.
class THostLocale : public ::testing::WithParamInterface<const char*> {
 protected:
  THostLocale();
  ~THostLocale();
};

// The C locale, one that writes decimal commas, and one of one byte a
// character.
inline constexpr const char* kHostLocales[] = {"", "de_DE.UTF-8", "de_DE.ISO-8859-1"};

// The connection string for a database file as SYSDBA.
std::string ConnectParams(const std::string& databasePath, const std::string& extra = "");

class LibraryTest : public ::testing::Test {
 protected:
  LibraryTest();
  ~LibraryTest() override;

  TempDir Dir;
};

}  // namespace quaver::test
