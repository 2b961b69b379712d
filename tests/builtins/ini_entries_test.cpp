// INI sections, keys and values with line breaks, '=', ';', '[' and ']'
// written by vlmc_ini_WriteString: each is refused with a clear error or
// reads back as itself, through the built-ins and through python3's
// configparser; none writes another section or key.
#include <gtest/gtest.h>

#include <string>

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
  };
  std::string expected, reads, values;
  for (const auto& c : cases) {
    const Lines log =
        RunBody(open + " " + Call(c.Entry) + "; vlmc_ini_UpdateFile(A); vlmc_ini_Close(A); R = 'ok'; SUSPEND;");
    EXPECT_EQ(log, Lines{c.Error.empty() ? "ok" : "ERROR " + c.Error}) << c.Entry.Ident;
    if (!c.Error.empty()) continue;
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

}  // namespace
}  // namespace quaver::test
