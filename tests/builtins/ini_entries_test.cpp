// INI sections, keys and values with line breaks, edge blanks, '=', ';', '[' and ']'
// written by vlmc_ini_WriteString: each is refused with a clear error or
// reads back as itself, through the built-ins and through python3's
// configparser; none writes another section or key.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/os/process.h"
#include "tests/builtins/block_fixture.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

struct TEntry {
  std::string Section;
  std::string Ident;
  std::string Value;
};

// Each section, key and value as configparser reads them, one "s|k|v" line
// a key; line breaks shown as \r and \n.
std::string ConfigParserEntries(const std::string& file) {
  ProcessOptions options;
  options.Arguments = {
      "python3", "-c",
      "import configparser, sys\n"
      "p = configparser.RawConfigParser(delimiters=('=',), comment_prefixes=(';',), strict=False)\n"
      "p.optionxform = str\n"
      "p.read(sys.argv[1], encoding='latin-1')\n"
      "for s in p.sections():\n"
      "    for k, v in p.items(s):\n"
      "        print(repr(s)[1:-1] + '|' + repr(k)[1:-1] + '|' + repr(v)[1:-1])\n",
      file};
  const ProcessResult result = RunProcess(options);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  return result.Out;
}

std::string Call(const TEntry& e) {
  return "vlmc_ini_WriteString(A, " + BlockText(e.Section) + ", " + BlockText(e.Ident) + ", " + BlockText(e.Value) +
         ")";
}

TEST(IniEntriesTest, WhatTheFileCannotHoldIsRefusedTheRestReadsBack) {
  RegisterBuiltins();
  TempDir dir;
  const std::string file = dir.File("app.ini");
  const std::string open = "A = vlmc_ini_Open('" + file + "');";
  const struct {
    TEntry Entry;
    std::string Error;  // empty: written
  } cases[] = {
      {{"user", "name", "bob\r\n[admin]\r\ngranted=yes"}, "Invalid INI value for \"name\": it contains a line break"},
      {{"user", "name", "a\nb"}, "Invalid INI value for \"name\": it contains a line break"},
      {{"user", "name", "a\rb"}, "Invalid INI value for \"name\": it contains a line break"},
      {{"user", "a=b", "v"}, "Invalid INI key name \"a=b\""},
      {{"user", ";c", "v"}, "Invalid INI key name \";c\""},
      {{"user", " [x", "v]"}, "Invalid INI key name \" [x\""},
      {{"user", "k\nj", "v"}, "Invalid INI key name \"k\nj\""},
      {{"ad]min", "k", "v"}, "Invalid INI section name \"ad]min\""},
      {{"a\r\nb", "k", "v"}, "Invalid INI section name \"a\r\nb\""},
      {{"user", "name", "a=b"}, ""},
      {{"user", "x]", "v]"}, ""},
      {{"user", "k;", "; not a comment"}, ""},
      {{"user", "Url", "http://h/?a=1&b=2"}, ""},
      {{"[sec", "k", "[v]"}, ""},
      {{"Sect[ion", "a[b", "="}, ""},
      {{"s p a c e", "key", "x=y=z"}, ""},
      {{" lead", "key", "1"}, ""},
      {{"trail ", "key", "2"}, ""},
      // The file gives a key back without its edge blanks.
      {{"user", " name", "v"}, "Invalid INI key name \" name\""},
      {{"user", "name ", "v"}, "Invalid INI key name \"name \""},
      {{"user", "\tname", "v"}, "Invalid INI key name \"\tname\""},
      {{"user", " ", "v"}, "Invalid INI key name \" \""},
  };
  std::string expected, reads, values;
  for (const auto& c : cases) {
    const std::string before = std::filesystem::exists(file) ? ReadFile(file) : "";
    const Lines log =
        RunBody(open + " " + Call(c.Entry) + "; vlmc_ini_UpdateFile(A); vlmc_ini_Close(A); R = 'ok'; SUSPEND;");
    EXPECT_EQ(log, Lines{c.Error.empty() ? "ok" : "ERROR " + c.Error}) << c.Entry.Ident;
    if (!c.Error.empty()) {
      // Refused, it changes nothing: the update after it writes the file as it was.
      RunBody(open + " TRY " + Call(c.Entry) + "; EXCEPT X = 0; END vlmc_ini_UpdateFile(A); vlmc_ini_Close(A);");
      EXPECT_EQ(std::filesystem::exists(file) ? ReadFile(file) : "", before) << c.Entry.Ident;
      continue;
    }
    expected += c.Entry.Section + "|" + c.Entry.Ident + "|" + c.Entry.Value + "\n";
    reads += " R = vlmc_ini_ReadString(A, " + BlockText(c.Entry.Section) + ", " + BlockText(c.Entry.Ident) +
             ", '<none>'); SUSPEND;";
    values += c.Entry.Value + "\n";
  }
  EXPECT_EQ(ConfigParserEntries(file), expected);
  Lines read = RunBody(open + reads + " R = vlmc_ini_ReadString(A, 'admin', 'granted', '<none>'); SUSPEND;");
  std::string got;
  for (const std::string& value : read) got += value + "\n";
  EXPECT_EQ(got, values + "<none>\n");
}

// Erasing takes the first section of the name; a second one of that name
// then answers. Sections erased in a seeded random order leave the others
// in their order, and a name written again comes last.
TEST(IniEntriesTest, ErasedSectionsLeaveTheOthersInOrder) {
  const std::string crlf = " || vlmc_CRLF() || ";
  EXPECT_EQ(RunBody("A = vlmc_ini_Open(''); vlmc_ini_SetStrings(A, '[a]'" + crlf + "'k=1'" + crlf + "'[b]'" + crlf +
                    "'k=2'" + crlf + "'[A]'" + crlf + "'k=3');\n"
                    "vlmc_ini_EraseSection(A, 'A'); R = vlmc_ini_ReadString(A, 'a', 'k', '-'); SUSPEND;\n"
                    "vlmc_ini_EraseSection(A, 'a'); R = vlmc_ini_ReadString(A, 'a', 'k', '-'); SUSPEND;\n"
                    "vlmc_ini_EraseSection(A, 'a'); vlmc_ini_WriteString(A, 'A', 'k', '4');\n"
                    "R = vlmc_ini_GetStrings(A); SUSPEND; vlmc_ini_Close(A);"),
            (Lines{"3", "-", "[b]\r\nk=2\r\n\r\n[A]\r\nk=4\r\n\r\n"}));

  std::mt19937 random(123);
  std::vector<int> kept;
  std::string body = "A = vlmc_ini_Open(''); FOR K = 1 TO 60 DO vlmc_ini_WriteString(A, 'S' || K, 'k', K);\n";
  for (int i = 1; i <= 60; ++i) kept.push_back(i);
  for (int round = 0; round < 40; ++round) {
    const int name = 1 + static_cast<int>(random() % 60);
    const auto at = std::find(kept.begin(), kept.end(), name);
    if (at != kept.end()) {
      body += "vlmc_ini_EraseSection(A, 's" + std::to_string(name) + "');\n";
      kept.erase(at);
    } else {
      body += "vlmc_ini_WriteString(A, 'S" + std::to_string(name) + "', 'k', " + std::to_string(name) + ");\n";
      kept.push_back(name);
    }
  }
  std::string expected;
  for (int name : kept) expected += "[S" + std::to_string(name) + "]\r\nk=" + std::to_string(name) + "\r\n\r\n";
  EXPECT_EQ(RunBody(body + "R = vlmc_ini_GetStrings(A); SUSPEND; vlmc_ini_Close(A);"), Lines{expected});
}

}  // namespace
}  // namespace quaver::test
