// HTML texts read into documents: elements in document order, attributes
// by name without regard to case, bytes kept, and best-effort documents
// from text that is no proper HTML.
#include "platform/ui/html_document.h"

#include <gtest/gtest.h>

#include <random>

namespace quaver {
namespace {

// Each element as "tag id=value" (or "tag" without an id).
std::vector<std::string> Outline(const THtmlDocument& document) {
  // The index is the element's place in document order, so a test can reuse a line's position with
  // GetAttribute.
  std::vector<std::string> lines;
  for (int i = 0; i < document.ElementCount(); ++i) {
    const std::optional<std::string> id = document.GetAttribute(i, "ID");
    lines.push_back(document.TagName(i) + (id ? " id=" + *id : ""));
  }
  return lines;
}

TEST(HtmlDocument, ElementsInDocumentOrderAndAttributesByAnyCase) {
  THtmlDocument document;
  document.Load("<p id=a>one<b ID='b'>two</b></p><div><a id=c href='next.html'>x</a></div><input id=a value=7>");
  // html and body appear although the text has neither tag, which moves p to index 2, the link to
  // 5 and the input to 6. The second id=a is kept as well.
  EXPECT_EQ(Outline(document), (std::vector<std::string>{"html", "body", "p id=a", "b id=b", "div", "a id=c", "input id=a"}));
  EXPECT_EQ(document.GetAttribute(5, "HREF"), "next.html");
  EXPECT_EQ(document.GetAttribute(5, "Href"), "next.html");
  EXPECT_EQ(document.GetAttribute(6, "VALUE"), "7");
  // A missing attribute gives nullopt rather than an empty string.
  EXPECT_EQ(document.GetAttribute(6, "TITLE"), std::nullopt);
  // VALUE is already there from the text and is replaced, while TITLE is new; both are read back
  // under lower-case names.
  document.SetAttribute(6, "VALUE", "8");
  document.SetAttribute(6, "TITLE", "new");
  EXPECT_EQ(document.GetAttribute(6, "value"), "8");
  EXPECT_EQ(document.GetAttribute(6, "title"), "new");
}

TEST(HtmlDocument, BytesOfValuesComeBackAsTheyWent) {
  THtmlDocument document;
  document.Load("<p id='\xE9t\xE9' title='&lt;&amp;&#233;&#8364;'></p>");
  // The count is html, body and p. The test stops here if it differs, because index 2 is used
  // below.
  ASSERT_EQ(document.ElementCount(), 3);
  EXPECT_EQ(document.GetAttribute(2, "ID"), "\xE9t\xE9");
  // A character beyond one byte becomes "?".
  EXPECT_EQ(document.GetAttribute(2, "TITLE"), "<&\xE9?");
  // Byte values 1 to 255, zero left out. The counter is an int because a char could not reach 256
  // to end the loop.
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  document.SetAttribute(2, "DATA-X", all);
  EXPECT_EQ(document.GetAttribute(2, "data-x"), all);
}

TEST(HtmlDocument, AnyTextGivesADocument) {
  // The fixed seed gives the same junk bytes in every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string junk(100000, '\0');
  for (char& c : junk) c = static_cast<char>(random());
  std::string huge, deep;
  // The div ends while its span is still open, 100000 times in a row; the next loop opens 200000
  // elements and closes none of them.
  for (int i = 0; i < 100000; ++i) huge += "<div id=d" + std::to_string(i) + "><span>x</div>";
  for (int i = 0; i < 100000; ++i) deep += "<div><span>";
  const std::string texts[] = {"", "plain text", "<p><b><i>unclosed", "</p></p>", "<<<>>>", "<!-- open",
                               "<a href='x", junk, huge, deep, std::string(3, '\0') + "<p id=z>"};
  for (const std::string& text : texts) {
    THtmlDocument document;
    document.Load(text);
    EXPECT_GE(document.ElementCount(), 1) << text.substr(0, 40);
    // The value is dropped because the call just has to return. The limit of 50 keeps the huge
    // documents quick.
    for (int i = 0; i < std::min(document.ElementCount(), 50); ++i) document.GetAttribute(i, "ID");
  }
  THtmlDocument document;
  document.Load(huge);
  // The last two elements are the final div and the span inside it, so the one before the last
  // carries the id of the last round, 99999.
  EXPECT_EQ(document.GetAttribute(document.ElementCount() - 2, "id"), "d99999");
}

}  // namespace
}  // namespace quaver
