// Exports over connections of single-byte and multi-byte sets other than
// UTF8 and WIN1252, each file read back by readers not ours (xlrd, dbfread,
// html5lib, lxml through tests/export/read_rows.py and read_markup.py) and
// compared with what isql-fb reads over UTF8: texts cut to a byte limit end
// on a whole character, HTML and XML hold the characters the server reads,
// ConvertToDOS writes the DOS code page of the set's script, as Python's
// codecs read it. Fixed rows and a seeded random round of rows over each set.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <unistr.h>

#include "platform/rtl/strings.h"
#include "tests/export/export_fixture.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

struct TSet {
  std::string Name;      // the column's set and the connection's lc_ctype
  std::string Codec;     // Python's codec of it
  std::string DosCodec;  // Python's codec of the DOS page ConvertToDOS writes
  int Bytes;             // bytes of each non-ASCII character used here, in the set and the DOS page
  std::string Letter;    // one such character
  std::string Mixed;     // a short text of characters both readers read alike
  std::string DosLacks;  // characters of Mixed the DOS page lacks
  std::string Tricky;    // a literal the server reads otherwise than iconv's table of the set
  std::string Alphabet;  // non-ASCII characters for the random rows, all in the DOS page
};

const TSet kSets[] = {
    {"WIN1251", "cp1251", "cp866", 1, "Ж", "Привет, мир № €", "€", "x'A8B8AFBF'", "ЖёЯщЁ"},
    {"WIN1250", "cp1250", "cp852", 1, "Ž", "Žluťoučký kůň €", "€", "x'8A9E'", "ŽťůňčŘ"},
    {"SJIS_0208", "shift_jis", "shift_jis", 2, "名", "あア名前", "", "x'433A815F6469727E78'", "名あア前漢"},
    {"EUCJ_0208", "euc_jp", "shift_jis", 2, "名", "あア名前", "", "x'A1C0A4A2'", "名あア前漢"},
    {"BIG_5", "big5", "big5", 2, "名", "яЖあア中文", "", "x'A145A1C2C7F3'", "名яЖあ中"},
    {"GB_2312", "gb2312", "gb2312", 2, "名", "中文ＡБ", "", "x'A1A4A1AA'", "名中文Б"},
};

// UTF-8 characters of a text.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> characters;
  for (size_t pos = 0; pos < text.size();) {
    const int length = u8_mblen(reinterpret_cast<const uint8_t*>(text.data() + pos), text.size() - pos);
    const size_t size = length > 0 ? static_cast<size_t>(length) : 1;
    characters.push_back(text.substr(pos, size));
    pos += size;
  }
  return characters;
}

// The longest start of the text that takes at most `bytes` bytes in a set
// whose non-ASCII characters take `each` bytes.
std::string Cut(const std::string& text, size_t bytes, int each) {
  std::string kept;
  size_t used = 0;
  for (const std::string& c : Characters(text)) {
    used += c.size() == 1 ? 1 : static_cast<size_t>(each);
    if (used > bytes) break;
    kept += c;
  }
  return kept;
}

// The text as Python's unicode_escape writes it.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const std::string& c : Characters(text)) {
    ucs4_t code = 0;
    u8_mbtouc(&code, reinterpret_cast<const uint8_t*>(c.data()), c.size());
    char buffer[16];
    if (code == '\\') {
      out += "\\\\";
    } else if (code >= 0x20 && code < 0x7F) {
      out += static_cast<char>(code);
    } else {
      snprintf(buffer, sizeof buffer, code < 0x100 ? "\\x%02x" : code < 0x10000 ? "\\u%04x" : "\\U%08x", code);
      out += buffer;
    }
  }
  return out;
}

// Sections of a reader's output, one a file: the lines after each "== N".
std::vector<std::string> Sections(const std::string& output) {
  std::vector<std::string> sections;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("== "))
      sections.emplace_back();
    else if (!sections.empty() && !line.empty())
      sections.back() += line + "\n";
  }
  return sections;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ExportSetsTest : public LibraryTest {
 protected:
  // Rows 1 to 3 fixed (two reach every byte limit, one mixed), 4 a text
  // the server reads otherwise than iconv (markup only), 10 on random.
  void Check(const TSet& set, int randomRows) {
    SCOPED_TRACE(set.Name);
    const std::string path = Dir.File(set.Name + ".fdb");
    CreateTestDatabase(path);
    std::mt19937 random(20261216);
    std::vector<std::string> alphabet = Characters(set.Alphabet);
    for (char c = 'a'; c <= 'e'; ++c) alphabet.emplace_back(1, c);
    std::string rows = "CREATE TABLE T (ID INTEGER, S VARCHAR(300) CHARACTER SET " + set.Name + ");\nCOMMIT;\n" +
                       "INSERT INTO T VALUES (1, '" + Repeated(set.Letter, 300) + "');\n" +
                       "INSERT INTO T VALUES (2, 'a" + Repeated(set.Letter, 299) + "');\n" +
                       "INSERT INTO T VALUES (3, '" + set.Mixed + "');\n" + "INSERT INTO T VALUES (4, CAST(" +
                       set.Tricky + " AS VARCHAR(20) CHARACTER SET " + set.Name + "));\n";
    for (int n = 0; n < randomRows; ++n) {
      std::string text;
      const int length = std::uniform_int_distribution<int>(1, 300)(random);
      for (int i = 0; i < length; ++i)
        text += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
      rows += "INSERT INTO T VALUES (" + std::to_string(10 + n) + ", '" + text + "');\n";
    }
    Run(path, "UTF8", rows + "COMMIT;\n");

    const std::string xls = Dir.File(set.Name + ".xls"), dbf = Dir.File(set.Name + ".dbf"),
                      dos = Dir.File(set.Name + "_dos.dbf"), html = Dir.File(set.Name + ".html"),
                      xml = Dir.File(set.Name + ".xml");
    const std::string bytes = "S FROM T WHERE ID <> 4 ORDER BY ID", all = "S FROM T ORDER BY ID";
    Run(path, set.Name,
        "EXECUTE VLMBLOCK AS\nBEGIN\n"
        "  SELECT " + bytes + " EXPORT AS XLS INTO '" + xls + "' OPTIONS '';\n"
        "  SELECT " + bytes + " EXPORT AS DBF INTO '" + dbf + "' OPTIONS '';\n"
        "  SELECT " + bytes + " EXPORT AS DBF INTO '" + dos + "' OPTIONS 'ConvertToDOS';\n"
        "  SELECT " + all + " EXPORT AS HTML INTO '" + html + "' OPTIONS '';\n"
        "  SELECT " + all + " EXPORT AS XML INTO '" + xml + "' OPTIONS 'Encoding=UTF-8;StringAsText';\n"
        "END;\n");

    // What the server reads, one value a line, by ID.
    const std::vector<std::string> values = Lines(IsqlRows(Dir, path, "SELECT S FROM T ORDER BY ID", "UTF8"));
    ASSERT_EQ(values.size(), static_cast<size_t>(4 + randomRows));
    std::string sheet = "S\n", table, dosTable, page = "S\n", packet = "encoding UTF-8\nfields S\n";
    for (size_t n = 0; n < values.size(); ++n) {
      const std::string& value = values[n];
      page += Escaped(value) + "\n";
      packet += "T:" + Escaped(value) + "\n";
      if (n == 3) continue;
      sheet += Cut(value, 255, set.Bytes) + "\n";
      table += "S=" + Cut(value, 254, set.Bytes) + "\n";
      std::string inDos;
      for (const std::string& c : Characters(value)) inDos += set.DosLacks.find(c) == std::string::npos ? c : "?";
      dosTable += "S=" + Cut(inDos, 254, set.Bytes) + "\n";
    }
    const std::vector<std::string> read = Sections(RunReader(
        "read_rows.py", {"xls:" + set.Codec + ":" + xls, "dbf:" + set.Codec + ":" + dbf, "dbf:" + set.DosCodec + ":" + dos}));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], sheet) << "XLS";
    EXPECT_EQ(read[1], table) << "DBF";
    EXPECT_EQ(read[2], dosTable) << "DBF ConvertToDOS";
    const std::vector<std::string> markup = Sections(RunReader("read_markup.py", {"html:" + html, "xml:" + xml}));
    ASSERT_EQ(markup.size(), 2u);
    EXPECT_EQ(markup[0], page) << "HTML";
    EXPECT_EQ(markup[1], packet) << "XML";
  }

  void Run(const std::string& path, const std::string& names, const std::string& script) {
    Log() = TCallbackLog();
    const std::string params = "db_name=" + path + ";user_name=SYSDBA;lc_ctype=" + names;
    ASSERT_EQ(Quaver().Connect(params.c_str(), OnConnectError), 0);
    RunText(script);
    Quaver().Disconnect();
    EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  }
};

TEST_F(ExportSetsTest, FixedAndRandomRowsReadAsTheServerReadsThem) {
  for (const TSet& set : kSets) Check(set, 3);
}

// Codes the server reads one by one, letters and their marks apart, and
// characters of its own tables that other readings lack: HTML and XML hold
// what isql-fb reads over UTF8; ConvertToDOS writes each character the DOS
// page holds, as Python's codec of it reads it, and '?' for each other.
TEST_F(ExportSetsTest, CodesReadOneByOneAsTheServerReadsThem) {
  struct TRow {
    std::string Codes, Utf8, Dos;
  };
  const struct {
    std::string Set, DosCodec;
    std::vector<TRow> Rows;
  } cases[] = {
      {"WIN1255", "cp862",
       {{"E0C8E1", "\\u05d0\\u05b8\\u05d1", "\\u05d0?\\u05d1"}, {"F9D1D2", "\\u05e9\\u05c1\\u05c2", "\\u05e9??"}}},
      {"WIN1258", "cp1258",
       {{"41EC42", "A\\u0301B", "A\\u0301B"}, {"65DED2", "e\\u0303\\u0309", "e\\u0303\\u0309"}}},
      {"TIS620", "cp874",
       {{"93A1BAA7948096", "\\u201c\\u0e01\\u0e1a\\u0e07\\u201d\\u20ac\\u2013",
         "\\u201c\\u0e01\\u0e1a\\u0e07\\u201d\\u20ac\\u2013"},
        {"A1A0A2", "\\u0e01\\xa0\\u0e02", "\\u0e01\\xa0\\u0e02"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Set);
    const std::string path = Dir.File(c.Set + ".fdb");
    CreateTestDatabase(path);
    std::string rows = "CREATE TABLE T (ID INTEGER, S VARCHAR(20) CHARACTER SET " + c.Set + ");\nCOMMIT;\n";
    for (size_t n = 0; n < c.Rows.size(); ++n)
      rows += "INSERT INTO T VALUES (" + std::to_string(n) + ", CAST(x'" + c.Rows[n].Codes +
              "' AS VARCHAR(20) CHARACTER SET " + c.Set + "));\n";
    Run(path, "UTF8", rows + "COMMIT;\n");
    const std::string html = Dir.File(c.Set + ".html"), xml = Dir.File(c.Set + ".xml"), dos = Dir.File(c.Set + ".dbf");
    Run(path, c.Set,
        "EXECUTE VLMBLOCK AS\nBEGIN\n"
        "  SELECT S FROM T ORDER BY ID EXPORT AS HTML INTO '" + html + "' OPTIONS '';\n"
        "  SELECT S FROM T ORDER BY ID EXPORT AS XML INTO '" + xml + "' OPTIONS 'Encoding=UTF-8;StringAsText';\n"
        "  SELECT S FROM T ORDER BY ID EXPORT AS DBF INTO '" + dos + "' OPTIONS 'ConvertToDOS';\n"
        "END;\n");
    std::string server, page = "S\n", packet = "encoding UTF-8\nfields S\n", dosTable;
    for (const TRow& row : c.Rows) {
      server += row.Utf8 + "\n";
      page += row.Utf8 + "\n";
      packet += "T:" + row.Utf8 + "\n";
      dosTable += "S=" + row.Dos + "\\x0a";
    }
    std::string read;
    for (const std::string& value : Lines(IsqlRows(Dir, path, "SELECT S FROM T ORDER BY ID", "UTF8")))
      read += Escaped(value) + "\n";
    EXPECT_EQ(read, server) << "isql-fb";
    const std::vector<std::string> markup = Sections(RunReader("read_markup.py", {"html:" + html, "xml:" + xml}));
    ASSERT_EQ(markup.size(), 2u);
    EXPECT_EQ(markup[0], page) << "HTML";
    EXPECT_EQ(markup[1], packet) << "XML";
    const std::vector<std::string> table = Sections(RunReader("read_rows.py", {"dbf:" + c.DosCodec + ":" + dos}));
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(Escaped(table[0]), dosTable) << "DBF ConvertToDOS";
  }
}

}  // namespace
}  // namespace quaver::test
