// Entry trees of files whose texts are CDATA sections.
#include "platform/xml/entry_reader.h"

#include <gtest/gtest.h>

#include "platform/xml/xml_scanner.h"
#include "tests/support/temp_dir.h"

namespace quaver {
namespace {

TEST(EntryReader, CDataTextsComeBackAsWritten) {
  const struct {
    std::string Xml;
    std::string Text;
  } cases[] = {
      {"<r><t>\r\n  <![CDATA[one\r\ntwo\rthree\n]]>\r\n</t></r>", "one\r\ntwo\rthree\n"},
      // A text holding "]]>" is written over two sections.
      {"<r><t><![CDATA[a ]]]]><![CDATA[> b]]></t></r>", "a ]]> b"},
      {"<r><t><![CDATA[]]></t></r>", ""},
      {"<r><t><![CDATA[  \xE9\x80\xFF <&> ]]></t></r>", "  \xE9\x80\xFF <&> "},
      // Sections with something between them do not join.
      {"<r><t><![CDATA[a]]><x/><![CDATA[b]]></t></r>", "b"},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<TSEPacketEntry> root = ReadEntryTree(c.Xml);
    ASSERT_NE(root->FindChild("T"), nullptr) << c.Xml;
    EXPECT_EQ(root->FindChild("t")->Text, c.Text) << c.Xml;
  }
  const std::unique_ptr<TSEPacketEntry> root = ReadEntryTree("<r><f name='O&apos;Neil &amp; &lt;S>'/></r>");
  EXPECT_EQ(root->Child(0)->FindAttribute("name")->Value, "O'Neil & <S>");
}

// Texts as other tools write them, read as an XML reader (lxml) reads
// them; only the white space around CDATA sections is taken as layout.
TEST(EntryReader, ContentReadsAsXml) {
  const struct {
    std::string Xml;
    std::string Text;
  } cases[] = {
      {"<t>T&#228;ble &#937;mega</t>", "T\u00E4ble \u03A9mega"},
      {"<t>&#x3A9;&#X20AC;&#x1F600;&#65;</t>", "\u03A9\u20AC\U0001F600A"},
      {"<t>a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;</t>", "a & b <c> \"d\" 'e'"},
      {"<t>line one&#10;&#9;line two</t>", "line one\n\tline two"},
      {"<t>  two  blanks  </t>", "  two  blanks  "},
      {"<t>\n  indented\n  text\n</t>", "\n  indented\n  text\n"},
      {"<t>   </t>", "   "},
      {"<t>a\r\nb\rc</t>", "a\nb\nc"},
      {"<t>x &#13;&#10; y</t>", "x \r\n y"},
      {"<t><![CDATA[a]]>&#13;<![CDATA[\nb]]></t>", "a\r\nb"},
      {"<t>pre <![CDATA[<in>]]> post</t>", "pre <in> post"},
      {"<t>T\xC3\xA4" "ble</t>", "T\xC3\xA4" "ble"},
      // The layout of the writer's own text elements.
      {"<t>\r\n      <![CDATA[kept]]>\r\n    </t>", "kept"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadEntryTree("<r>" + c.Xml + "</r>")->Child(0)->Text, c.Text) << c.Xml;
  EXPECT_EQ(ReadEntryTree("<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>&#228;</t>")->Text, "\u00E4");
  const std::unique_ptr<TSEPacketEntry> root = ReadEntryTree("<r a='T&#228;ble' b='x&#10;y &amp; z'/>");
  EXPECT_EQ(root->FindAttribute("a")->Value, "T\u00E4ble");
  EXPECT_EQ(root->FindAttribute("b")->Value, "x\ny & z");
  // A file that declares Windows-1252 keeps its references as its bytes.
  EXPECT_EQ(ReadEntryTree("<?xml version=\"1.0\" encoding=\"windows-1252\"?><t>&#228;&#8364;</t>")->Text, "\xE4\x80");
}

TEST(EntryReader, BadTextsAndFilesRaise) {
  for (const std::string text : {"", "  ", "<!-- only -->", "<a>", "<a><b></a>", "<a x='1></a>"})
    EXPECT_THROW(ReadEntryTree(text), EXmlError) << text;
  try {
    ReadEntryTree("<a>\n<b>\n</a>");
    ADD_FAILURE();
  } catch (const EXmlError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("XML error at line 3, column ", 0), 0u) << e.what();
  }
  test::TempDir dir;
  test::WriteFile(dir.Path() / "m.xml", "<m><![CDATA[x\r\n]]></m>");
  EXPECT_EQ(ReadEntryTreeFile(dir.File("m.xml"))->Text, "x\r\n");
  EXPECT_THROW(ReadEntryTreeFile(dir.File("none.xml")), EFOpenError);
}

}  // namespace
}  // namespace quaver
