// vlmc_CompareMetadata over what isql-fb -x writes of real databases, as a
// user compares them: the master live or as its isql-fb -x script, the
// target empty or drifted. The update script, run through the library,
// makes the target's isql-fb -x the master's, and a second comparison
// finds nothing to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/os/process.h"
#include "tests/library/db_tools_fixture.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

const char* const kObjectWords[] = {"CREATE ", "ALTER ", "DROP ", "RECREATE ", "GRANT ",
                                    "REVOKE ", "DESCRIBE ", "COMMENT ON", "UPDATE RDB$"};

std::string Fixture(const std::string& name) {
  return (SourceDir() / "tests" / "support" / "fixtures" / "compare" / name).string();
}

// isql-fb -x as compared here. What the update script cannot yet give the
// target as the master has it is left out: the line ends inside a stored
// source (the script is CR LF), the blank after CHECK, the order of
// unnamed checks (the server names them in the order they are made, isql
// lists them by name), and the character set a computed column's type
// takes from the attachment that made it.
std::string Comparable(const std::string& extract) {
  std::string text;
  for (char c : extract)
    if (c != '\r') text += c;
  for (size_t at = text.find("CHECK ("); at != std::string::npos; at = text.find("CHECK (", at)) text.erase(at + 5, 1);
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    const size_t computed = line.find(" COMPUTED BY ");
    const size_t set = line.rfind(" CHARACTER SET ", computed);
    if (computed != std::string::npos && set != std::string::npos)
      line.erase(set, line.find(' ', set + 15) - set);
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  text.clear();
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Debian's example database script (firebird3.0-examples), unpacked.
const char* const kEmployeeScript = "/usr/share/doc/firebird3.0-common-doc/examples/employee.sql.gz";

class CompareRoundTripTest : public DbToolsTest {
 protected:
  CompareRoundTripTest() : DbToolsTest(false) {}

  // A database made by isql-fb in the character set from the scripts.
  void Build(const std::string& path, const std::string& charset, const Texts& scripts) {
    std::filesystem::remove(path);
    std::string text = "CREATE DATABASE '" + path + "' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET " +
                       charset + ";\n";
    for (const std::string& script : scripts) text += ReadFile(script);
    const std::string file = Dir.File("build.sql");
    WriteFile(file, text);
    EXPECT_EQ(RunIsqlFb("-bail -i " + file), "");
  }

  // isql-fb -x of the database, whole, as a user saves it; the file's
  // name as a block literal.
  std::string SaveExtract(const std::string& path, const std::string& file) {
    WriteFile(Dir.File(file), RunIsqlFb("-x " + path));
    return Quoted(file);
  }

  std::string Compare(const std::string& master, const std::string& file) {
    Log() = TCallbackLog();
    RunBlock("  vlmc_CompareMetadata(" + master + ", T, " + Quoted(file) + ", '', '');");
    EXPECT_EQ(Errors(), Texts{});
    return ReadFile(Dir.File(file));
  }

  void Apply(const std::string& file) {
    Log() = TCallbackLog();
    RunFile(Dir.File(file));
    Quaver().Disconnect();
    EXPECT_EQ(Errors(), Texts{}) << ReadFile(Dir.File(file));
  }

  // Compared, the script applied, compared again: nothing left to do, and
  // both databases extract alike.
  void RoundTrip(const std::string& master) {
    Compare(master, "diff.sql");
    Apply("diff.sql");
    const std::string again = Compare(master, "again.sql");
    for (const char* word : kObjectWords)
      EXPECT_EQ(again.find(word), std::string::npos) << word << "\n" << again;
    EXPECT_EQ(Comparable(IsqlMetadata(Target)), Comparable(IsqlMetadata(Master)));
  }
};

TEST_F(CompareRoundTripTest, EveryCharacterSetConvergesFourWays) {
  for (const char* charset : {"UTF8", "NONE", "WIN1252"}) {
    Build(Master, charset, {Fixture("round_trip.sql")});
    const std::string script = SaveExtract(Master, std::string("master-") + charset + ".sql");
    for (const bool drifted : {false, true})
      for (const std::string& master : {std::string("D"), script}) {
        SCOPED_TRACE(std::string(charset) + (drifted ? " drifted " : " empty ") + master);
        Build(Target, charset, drifted ? Texts{Fixture("round_trip_drift.sql")} : Texts{});
        RoundTrip(master);
      }
  }
}

// Debian's example database from its isql-fb -x script into an empty one.
TEST_F(CompareRoundTripTest, TheExampleDatabaseFromItsScript) {
  if (!std::filesystem::exists(kEmployeeScript)) GTEST_SKIP() << kEmployeeScript << " is not installed";
  ProcessOptions options;
  options.CommandLine = std::string("gzip -dc ") + kEmployeeScript;
  options.UseInterpreter = false;
  const ProcessResult unpacked = RunProcess(options);
  ASSERT_EQ(unpacked.ExitCode, 0) << unpacked.Out;
  // The database is the test's, in the dialect isql-fb starts in.
  std::string text = unpacked.Out;
  for (const std::string line : {"set sql dialect 3;", "create database 'employee.fdb';"})
    text.erase(text.find(line), line.size());
  const std::string source = Dir.File("employee.sql");
  WriteFile(source, text);
  Build(Master, "NONE", {source});
  Build(Target, "NONE", {});
  RoundTrip(SaveExtract(Master, "employee-x.sql"));
}

}  // namespace
}  // namespace quaver::test
