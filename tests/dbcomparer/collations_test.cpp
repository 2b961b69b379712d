// User collations read from a script: FROM a collation takes what the
// server copies from it, and each is written as isql-fb -x writes the one
// the server makes of the same statement (the version of the library the
// server records aside).
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "tests/dbcomparer/live_reader_fixture.h"
#include "tests/dbcomparer/script_reading.h"
#include "tests/support/isql_command.h"

namespace quaver {
namespace {

const char* const kCollations[] = {
    "CREATE COLLATION A1 FOR UTF8 FROM UNICODE",
    "CREATE COLLATION A2 FOR UTF8 FROM UNICODE_CI_AI NO PAD",
    "CREATE COLLATION \"a3\" FOR UTF8 FROM A1 CASE INSENSITIVE 'NUMERIC-SORT=1'",
    "CREATE COLLATION A4 FOR UTF8 FROM \"a3\" ACCENT INSENSITIVE",
    "CREATE COLLATION A5 FOR ISO8859_1 FROM FR_FR_CI_AI",
    "CREATE COLLATION A6 FOR UTF8 FROM EXTERNAL ('UNICODE') CASE INSENSITIVE",
    "CREATE COLLATION A7 FOR WIN1252 FROM WIN_PTBR NO PAD",
    "CREATE COLLATION A8 FOR ISO8859_1 FROM ES_ES",
    "CREATE COLLATION A9 FOR UTF8 FROM UNICODE_CI",
};

// isql-fb -x's collation statements, sorted, without the version.
std::vector<std::string> ExtractedCollations(const std::string& metadata) {
  std::vector<std::string> lines;
  std::istringstream in(metadata);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("CREATE COLLATION ")) continue;
    line = std::regex_replace(line.substr(0, line.rfind(';')), std::regex("COLL-VERSION=[^;']*;?"), "");
    lines.push_back(std::regex_replace(line, std::regex(" ''$"), ""));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

using test::LiveReaderTest;

TEST_F(LiveReaderTest, ScriptCollationsAreWrittenAsTheServerMakesThem) {
  std::string script;
  for (const char* statement : kCollations) script += std::string(statement) + ";\n";
  Build(script);
  test::ReadScript read("SET SQL DIALECT 3;\n" + script);
  EXPECT_EQ(read.MessageTexts(), "");
  read.Objs().IBServerOptions().SQLDialect = 3;
  read.Objs().DatabaseType = dbInterBase;
  std::vector<std::string> written;
  for (int i = 0; i < read.Objs().Collations.Count(); ++i)
    written.push_back(read.Objs().Collations.Objects(i)->GetCreateText());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, ExtractedCollations(test::IsqlMetadata(DatabasePath)));
  // Read back, each compares equal to its script form.
  ASSERT_TRUE(Read()) << ::testing::PrintToString(Errors);
  for (int i = 0; i < read.Objs().Collations.Count(); ++i) {
    auto* scripted = static_cast<TColData*>(read.Objs().Collations.Objects(i));
    auto* live = dynamic_cast<TColData*>(Objs().FindCollation(scripted->Name));
    ASSERT_NE(live, nullptr) << scripted->Name;
    EXPECT_TRUE(scripted->SameAs(*live)) << scripted->GetCreateText() << "\n" << live->GetCreateText();
  }
}

}  // namespace
}  // namespace quaver
