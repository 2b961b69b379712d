// XML packets and HTML pages that blocks export over UTF8, WIN1252 and NONE
// connections, read by lxml and html5lib (tests/export/read_markup.py): each
// file declares the encoding its bytes are in, characters XML cannot carry
// go through base64, line breaks, -0 and the server's 1/10,000 s survive.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/rtl/strings.h"
#include "platform/rtl/windows_1252.h"
#include "tests/export/export_fixture.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

const std::string kWord = "Gr\xC3\xB6\xC3\x9F" "e \xC3\xA9";  // "Größe é"
const std::string kAlias = "Gr\xC3\xB6\xC3\x9F" "e";        // "Größe"

std::string Hex(const std::string& bytes) {
  static const char* const digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) hex += std::string{digits[c >> 4], digits[c & 15]};
  return hex;
}

struct TSet {
  std::string Name;      // the connection's lc_ctype and the columns' set
  std::string Declared;  // what a packet without an Encoding option declares
};

const TSet kSets[] = {{"UTF8", "UTF-8"}, {"WIN1252", "windows-1252"}, {"NONE", "UTF-8"}};

struct TOption {
  std::string Text;
  std::string Declared;  // "" where the set's own
};

const TOption kOptions[] = {{"", ""},
                            {"Encoding=UTF-8;StringAsText;DateTimeAsText", "UTF-8"},
                            {"Encoding=windows-1252;StringAsText;DateTimeAsText", "windows-1252"}};

// Sections of read_markup.py's output, one a file.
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

class MarkupExportsTest : public LibraryTest {
 protected:
  // The script in the set's bytes, run over a connection in it.
  void RunOver(const TSet& set, const std::string& path, const std::string& script) {
    Log() = TCallbackLog();
    const std::string params = "db_name=" + path + ";user_name=SYSDBA;lc_ctype=" + set.Name;
    ASSERT_EQ(Quaver().Connect(params.c_str(), OnConnectError), 0);
    RunText(set.Name == "WIN1252" ? Utf8ToAnsi(script) : script);
    Quaver().Disconnect();
    EXPECT_TRUE(Log().Of("ERROR").empty()) << set.Name << ::testing::PrintToString(Log().Of("ERROR"));
  }

  static std::string Tables(const TSet& set) {
    const std::string text = " CHARACTER SET " + set.Name;
    return "CREATE TABLE R (ID INTEGER, S VARCHAR(20)" + text +
           ", O VARCHAR(4) CHARACTER SET OCTETS, D DOUBLE PRECISION, TS TIMESTAMP);\nCOMMIT;\n"
           "INSERT INTO R VALUES (1, '" + kWord + "', x'80', -CAST(0 AS DOUBLE PRECISION), "
           "'9999-12-31 23:59:59.9999');\n"
           "INSERT INTO R VALUES (2, 'two' || ASCII_CHAR(13) || 'lines', NULL, 1.5, '0001-01-01 00:00:00.0001');\n" +
           (set.Name == "UTF8" ? "INSERT INTO R VALUES (3, 'x\xEF\xBF\xBF', NULL, NULL, NULL);\n" : "") + "COMMIT;\n";
  }

  // What lxml reads from the packet of an option over a set.
  static std::string ExpectedPacket(const TSet& set, const TOption& option) {
    const bool text = !option.Text.empty();
    const std::string word = set.Name == "WIN1252" ? Utf8ToAnsi(kWord) : kWord;
    // The packet knows the connection's set, not a column's: over WIN1252
    // the byte x'80' is that set's euro sign; elsewhere it is no text.
    const std::string octets = set.Name == "WIN1252" ? "T:\\u20ac" : "B:80";
    std::string rows =
        "encoding " + (option.Declared.empty() ? set.Declared : option.Declared) + "\n" +
        "fields ID|Gr\\xf6\\xdfe|O|D|TS\n" +
        (text ? "T:1|T:Gr\\xf6\\xdfe \\xe9|" + octets + "|T:-0|T:9999-12-31 23:59:59.9999\n"
              : "T:1|B:" + Hex(word) + "|B:80|T:-0|B:" + Hex("9999-12-31 23:59:59.9999") + "\n") +
        (text ? "T:2|T:two\\rlines|NULL|T:1.5|T:0001-01-01 00:00:00.0001\n"
              : "T:2|B:" + Hex("two\rlines") + "|NULL|T:1.5|B:" + Hex("0001-01-01 00:00:00.0001") + "\n");
    // U+FFFF is no XML character: base64 in every mode.
    if (set.Name == "UTF8") rows += "T:3|B:" + Hex("x\xEF\xBF\xBF") + "|NULL|NULL|NULL\n";
    return rows;
  }
};

TEST_F(MarkupExportsTest, EveryFileDeclaresItsEncodingAndReadersReadTheRows) {
  for (const TSet& set : kSets) {
    SCOPED_TRACE(set.Name);
    const std::string path = Dir.File(set.Name + ".fdb");
    CreateTestDatabase(path);
    std::string body;
    std::vector<std::string> specs;
    for (const TOption& option : kOptions) {
      const std::string file = Dir.File(set.Name + std::to_string(specs.size()) + ".xml");
      body += "  SELECT ID, S AS \"" + kAlias + "\", O, D, TS FROM R ORDER BY ID EXPORT AS XML INTO '" + file +
              "' OPTIONS '" + option.Text + "';\n";
      specs.push_back("xml:" + file);
    }
    const std::string page = Dir.File(set.Name + ".html");
    body += "  SELECT ID, S AS \"" + kAlias + "\" FROM R WHERE ID < 3 ORDER BY ID EXPORT AS HTML INTO '" + page +
            "' OPTIONS '';\n";
    specs.push_back("html:" + page);
    RunOver(set, path, Tables(set) + "EXECUTE VLMBLOCK AS\nBEGIN\n" + body + "END;\n");
    const std::vector<std::string> read = Sections(RunReader("read_markup.py", specs));
    ASSERT_EQ(read.size(), specs.size());
    for (size_t n = 0; n < std::size(kOptions); ++n)
      EXPECT_EQ(read[n], ExpectedPacket(set, kOptions[n])) << "OPTIONS '" << kOptions[n].Text << "'";
    // The page says UTF-8, and a carriage return stays one.
    EXPECT_EQ(read.back(), "ID|Gr\\xf6\\xdfe\n1|Gr\\xf6\\xdfe \\xe9\n2|two\\rlines\n");
  }
}

}  // namespace
}  // namespace quaver::test
