// Drives SQL through the isql-fb program on a fresh embedded database that
// has the udfpack functions declared.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quaver::test {

struct IsqlRun {
  std::string output;  // standard output and standard error together
  bool crashed = false;  // ended by a signal or a sanitizer report
};

// Runs isql-fb -q -user SYSDBA on a script file; env is a list of NAME=value
// words for the program's environment.
IsqlRun RunIsql(const std::string& script_path, const std::string& env = "");

// A labelled SQL expression and the text of the value it should give;
// nullptr when the engine should refuse the statement.
struct SqlCase {
  std::string label;
  std::string expression;
  const char* expected;
};
using SqlCases = std::vector<SqlCase>;

// Values of evaluated expressions by label, as text; NULL reads "<null>".
// A label whose statement failed is missing.
struct SqlValues {
  std::map<std::string, std::string> values;
  IsqlRun run;
  bool reached_end = false;  // the engine was still answering after the last case
};

// Checks the value of every case and that the engine answered to the end.
void ExpectValues(const SqlValues& result, const SqlCases& cases);

// SQL text for a blob holding the value of a string expression.
std::string SqlBlob(const std::string& expression);
// SQL text for a string of length fill characters, in character set NONE.
std::string SqlLongText(int length, char fill);

class UdfDatabase {
 public:
  // Creates the database, runs udf/udfpack.sql on it and then extra_sql.
  explicit UdfDatabase(const std::string& extra_sql = "");

  // Runs statements on the database in one isql session.
  IsqlRun Run(const std::string& sql, const std::string& env = "") const;

  // Evaluates every expression of cases in one session.
  SqlValues Evaluate(const SqlCases& cases, const std::string& env = "") const;

  // The text of udf/udfpack.sql.
  static std::string DeclarationScript();

 private:
  TempDir dir_;
  std::string path_;
};

}  // namespace quaver::test
