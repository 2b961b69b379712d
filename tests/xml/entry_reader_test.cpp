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
