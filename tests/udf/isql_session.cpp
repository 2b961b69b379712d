/*
 * Runs SQL scripts through isql-fb in a shell and turns the printed text back into values by
 * label. Evaluate wraps each expression in a SELECT that prints a line of the form @label=value,
 * adds one last statement as a sign of life, and hands the script to Run, which prepends the
 * CONNECT and calls RunIsql. ExpectValues then compares the parsed lines with the cases. A refused
 * statement prints no such line, so its label is simply missing from the values.
 */
#include "tests/udf/isql_session.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "tests/support/isql_command.h"

namespace quaver::test {

namespace {

// What ctest sets, for runs that start the test program directly; a value
// already in the environment wins.
const bool kEnvironmentSet = [] {
  setenv("QUAVER_SOURCE_DIR", QUAVER_TEST_SOURCE_DIR, 0);
  setenv("QUAVER_BUILD_DIR", QUAVER_TEST_BUILD_DIR, 0);
  setenv("FIREBIRD", QUAVER_TEST_BUILD_DIR "/fbroot", 0);
  return true;
}();

// The last statement of every evaluation: it answers while the engine lives.
constexpr const char* kEndLabel = "end-of-script";

// The instrumented module can only be loaded by a program that starts with
// the sanitizer runtime; the engine's own allocations kept until exit are
// not reported.
std::string SanitizerEnvironment() {
#ifdef QUAVER_ASAN_RUNTIME
  return "LD_PRELOAD=" + SanitizerPreload() +
         " LSAN_OPTIONS=suppressions=" QUAVER_TEST_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0 ";
#else
  return "";
#endif
}

// Used for shell words and SQL literals alike; the text must hold no single quote, as nothing is
// escaped.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

bool EndedBadly(int status, const std::string& output) {
  if (status == -1 || WIFSIGNALED(status)) return true;
  // popen goes through a shell, which reports a program killed by signal 11 as exit status 128 +
  // 11 = 139.
  if (WIFEXITED(status) && WEXITSTATUS(status) >= 128) return true;
  return output.find("Sanitizer") != std::string::npos || output.find("runtime error:") != std::string::npos;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

// Lines "@label=value" of the output.
std::map<std::string, std::string> LabelledLines(const std::string& output) {
  std::map<std::string, std::string> values;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t equals = line.find('=');
    if (line.rfind("@", 0) != 0 || equals == std::string::npos) continue;
    // Only the first '=' splits, so @a=b=c gives a the value b=c; a repeated label keeps its last
    // value.
    values[line.substr(1, equals - 1)] = line.substr(equals + 1);
  }
  return values;
}

std::string SelectLabelled(const std::string& label, const std::string& expression) {
  // Joining NULL to text gives NULL, so without COALESCE the label would be lost along with the
  // value.
  return "SELECT '@" + label + "=' || COALESCE(CAST((" + expression +
         ") AS VARCHAR(8000)), '<null>') FROM RDB$DATABASE;\n";
}

}  // namespace

IsqlRun RunIsql(const std::string& script_path, const std::string& env) {
  const std::string command =
      SanitizerEnvironment() + env + " isql-fb -q -user SYSDBA -i " + Quoted(script_path) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot start isql-fb");
  IsqlRun run;
  char buffer[4096];
  size_t got;
  std::string output;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  // pclose waits for the program to end, so the pipe is read to its end first.
  run.crashed = EndedBadly(pclose(pipe), output);
  // isql pads every column to its declared width.
  std::istringstream lines(output);
  // Empty output stays empty here, which the UdfDatabase constructor takes as success.
  std::string line;
  while (std::getline(lines, line)) run.output += TrimRight(line) + "\n";
  return run;
}

void ExpectValues(const SqlValues& result, const SqlCases& cases) {
  ASSERT_FALSE(result.run.crashed) << result.run.output;
  EXPECT_TRUE(result.reached_end) << result.run.output;
  for (const SqlCase& c : cases) {
    const auto found = result.values.find(c.label);
    if (c.expected == nullptr) {
      // found->second is read only when the check fails, and then found is a real entry.
      EXPECT_EQ(found, result.values.end()) << c.label << " answered " << found->second;
    } else if (found == result.values.end()) {
      ADD_FAILURE() << c.label << ": no value from " << c.expression << "\n" << result.run.output;
    } else {
      EXPECT_EQ(found->second, c.expected) << c.label << ": " << c.expression;
    }
  }
}

std::string SqlBlob(const std::string& expression) { return "CAST(" + expression + " AS BLOB)"; }

std::string SqlLongText(int length, char fill) {
  // The engine does the padding, so the script stays short even for 32765 characters.
  return "RPAD(CAST('' AS VARCHAR(1) CHARACTER SET NONE), " + std::to_string(length) + ", '" + fill + "')";
}

// path_ is made from dir_, so dir_ must stay declared before it.
UdfDatabase::UdfDatabase(const std::string& extra_sql) : path_(dir_.File("udf.fdb")) {
  WriteFile(dir_.File("create.sql"), "CREATE DATABASE " + Quoted(path_) +
                                         " USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n" +
                                         DeclarationScript() + extra_sql);
  const IsqlRun run = RunIsql(dir_.File("create.sql"));
  if (run.crashed || !run.output.empty()) throw std::runtime_error("cannot create database:\n" + run.output);
}

IsqlRun UdfDatabase::Run(const std::string& sql, const std::string& env) const {
  const std::string script = dir_.File("run.sql");
  WriteFile(script, "CONNECT " + Quoted(path_) + " USER 'SYSDBA';\n" + sql);
  return RunIsql(script, env);
}

SqlValues UdfDatabase::Evaluate(const SqlCases& cases, const std::string& env) const {
  std::string sql = "SET HEADING OFF;\n";
  for (const SqlCase& c : cases) sql += SelectLabelled(c.label, c.expression);
  sql += SelectLabelled(kEndLabel, "'alive'");
  SqlValues result;
  result.run = Run(sql, env);
  result.values = LabelledLines(result.run.output);
  // Removes the sign of life from the values and learns whether it came; no case may use this
  // label.
  result.reached_end = result.values.erase(kEndLabel) == 1;
  return result;
}

std::string UdfDatabase::DeclarationScript() { return ReadFile(SourceDir() / "udf" / "udfpack.sql"); }

}  // namespace quaver::test
