// Element trees in memory: lookups and the written form.
#include "platform/xml/packet_entry.h"

#include <gtest/gtest.h>

namespace quaver {
namespace {

TEST(PacketEntryTest, LookupsTakeTheLastMatchWithoutRegardToCase) {
  TSEPacketEntry root("Root");
  // Create hangs the new entry under the given parent and returns a reference to it, so the tests
  // hold no pointers of their own to free.
  TSEPacketEntry& first = TSEPacketEntry::Create("name", root);
  TSEPacketEntry& other = TSEPacketEntry::CreateWithText("Other", root, "o");
  TSEPacketEntry& last = TSEPacketEntry::Create("NAME", root);
  EXPECT_EQ(first.Parent(), &root);
  EXPECT_EQ(root.ChildCount(), 3);
  EXPECT_EQ(root.Child(0), &first);
  EXPECT_EQ(root.Child(1), &other);
  // An index past the end or below zero gives null, so callers can probe without checking the
  // count first.
  EXPECT_EQ(root.Child(3), nullptr);
  EXPECT_EQ(root.Child(-1), nullptr);
  // Both "name" and "NAME" match; the later one wins.
  EXPECT_EQ(root.FindChild("Name"), &last);
  EXPECT_EQ(root.FindChild("none"), nullptr);
  EXPECT_EQ(other.Text, "o");
  EXPECT_EQ(other.TagCode, 0);

  root.AddAttribute("a", "1");
  root.AddAttribute("b", "2");
  root.AddAttribute("A", "3");
  // Adding "A" after "a" does not replace it: the list keeps three attributes, and the lookup
  // below finds the last match.
  ASSERT_EQ(root.Attributes().size(), 3u);
  EXPECT_EQ(root.FindAttribute("a")->Value, "3");
  EXPECT_EQ(root.FindAttribute("c"), nullptr);
}

TEST(PacketEntryTest, MimeIsTheLastEncodingAttributeExactly) {
  const struct {
    // The name matches in any case, the value must be exactly "MIME", and the last encoding
    // attribute decides: "MIME" followed by "none" is not MIME.
    std::vector<std::pair<std::string, std::string>> Attributes;
    bool Mime;
  } cases[] = {
      {{}, false},
      {{{"encoding", "MIME"}}, true},
      {{{"Encoding", "MIME"}}, true},
      {{{"encoding", "mime"}}, false},
      {{{"encoding", "MIME"}, {"ENCODING", "none"}}, false},
      {{{"encoding", "none"}, {"encoding", "MIME"}}, true},
  };
  for (const auto& c : cases) {
    TSEPacketEntry entry("Data", "abc");
    for (const auto& [name, value] : c.Attributes) entry.AddAttribute(name, value);
    EXPECT_EQ(entry.IsMIME(), c.Mime);
    // "YWJj" is "abc" in Base64, so finding it shows that the text was encoded on writing.
    EXPECT_EQ(entry.AsXML().find("YWJj") != std::string::npos, c.Mime) << entry.AsXML();
  }
  TSEPacketEntry entry("Data");
  entry.SetMIME();
  EXPECT_TRUE(entry.IsMIME());
  EXPECT_EQ(entry.AsXML(), "<Data encoding=\"MIME\"/>");
}

TEST(PacketEntryTest, WrittenForms) {
  TSEPacketEntry root("R");
  EXPECT_EQ(root.AsXML(), "<R/>");
  root.AddAttribute("k", "v");
  TSEPacketEntry& a = TSEPacketEntry::Create("A", root);
  TSEPacketEntry::CreateWithText("B", a, "text");
  TSEPacketEntry::Create("C", root);
  // An element with children has a line break after its start tag and after each child; one with
  // text stays on one line, and nothing follows the root's end tag.
  EXPECT_EQ(root.AsXML(), "<R k=\"v\">\r\n<A>\r\n<B>text</B>\r\n</A>\r\n<C/>\r\n</R>");
  // An element with text does not write its children.
  a.Text = "own";
  EXPECT_EQ(root.AsXML(), "<R k=\"v\">\r\n<A>own</A>\r\n<C/>\r\n</R>");
  // Texts and attribute values are escaped.
  TSEPacketEntry odd("X", "a&b<c>\"");
  odd.AddAttribute("v", "q\"<&>");
  // The two escapes differ: a value keeps ">" and escapes the quote, a text does the reverse.
  EXPECT_EQ(odd.AsXML(), "<X v=\"q&quot;&lt;&amp;>\">a&amp;b&lt;c&gt;\"</X>");
}

TEST(PacketEntryTest, MimeTextInLinesOfSeventySix) {
  TSEPacketEntry data("Data", std::string(100, 'x'));
  data.SetMIME();
  const std::string xml = data.AsXML();
  const std::string open = "<Data encoding=\"MIME\">";
  ASSERT_EQ(xml.substr(0, open.size()), open);
  const size_t lineBreak = xml.find("\r\n");
  // 100 bytes make 34 groups of four Base64 characters, 136 in all: a full line of 76 and a last
  // one of 60, with no line break before the end tag.
  EXPECT_EQ(lineBreak - open.size(), 76u);
  EXPECT_EQ(xml.size() - lineBreak - 2 - std::string("</Data>").size(), 60u);
}

// A million levels are written and freed without recursion.
TEST(PacketEntryTest, DeepTreesAreWrittenAndFreed) {
  constexpr int depth = 1000000;
  auto root = std::make_unique<TSEPacketEntry>("e");
  TSEPacketEntry* entry = root.get();
  // Starts at 1 because the root is the first level.
  for (int i = 1; i < depth; ++i) entry = &TSEPacketEntry::Create("e", *entry);
  entry->Text = "x";
  const std::string xml = root->AsXML();
  // Each of the 999999 outer levels adds 11 characters, its two tags and two line breaks, and the
  // innermost element adds 8.
  EXPECT_EQ(xml.size(), (depth - 1) * std::string("<e>\r\n\r\n</e>").size() + std::string("<e>x</e>").size());
  EXPECT_EQ(xml.find("<e>x</e>"), (depth - 1) * std::string("<e>\r\n").size());
  // Freed here by hand so that the release of the deep tree is plainly a step of the test.
  root.reset();
}

}  // namespace
}  // namespace quaver
