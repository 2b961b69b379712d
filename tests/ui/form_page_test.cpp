// The page a browser gets for a form: the host's style sheet and script go
// in front of the form data, after a leading document type.
#include "platform/ui/form_page.h"

#include <gtest/gtest.h>

namespace quaver {
namespace {

TEST(FormPage, HostPartsGoBeforeTheFormData) {
  const struct {
    std::string Data, Before, After;
  } cases[] = {
      {"<html><body>x</body></html>", "", "<html><body>x</body></html>"},
      {"<!DOCTYPE html><p>x", "<!DOCTYPE html>", "<p>x"},
      {"  \r\n<!doctype HTML PUBLIC \"x\">\n<p>", "  \r\n<!doctype HTML PUBLIC \"x\">", "\n<p>"},
      {"<!doctype", "", "<!doctype"},
      {"<!doc", "", "<!doc"},
      {"", "", ""},
      {"<p>a<!DOCTYPE html>", "", "<p>a<!DOCTYPE html>"},
  };
  for (const auto& c : cases) {
    const std::string page = FormPage(c.Data, "SHEET", "http://127.0.0.1:1/t/", {});
    ASSERT_GE(page.size(), c.Before.size() + c.After.size()) << c.Data;
    EXPECT_EQ(page.substr(0, c.Before.size()), c.Before) << c.Data;
    EXPECT_EQ(page.substr(page.size() - c.After.size()), c.After) << c.Data;
    const std::string host = page.substr(c.Before.size(), page.size() - c.Before.size() - c.After.size());
    EXPECT_EQ(host.find("<style data-form-host>\r\nSHEET\r\n</style><script data-form-host>"), 0u) << c.Data;
    EXPECT_EQ(host.substr(host.size() - 9), "</script>") << c.Data;
  }
}

// The page's own addresses are absolute; attributes set go in as script
// strings that cannot end the script element.
TEST(FormPage, ServerAddressAndChangesGoIntoTheScript) {
  const std::string page =
      FormPage("<p id=x>", "", "http://127.0.0.1:1/t/", {{"x", "TITLE", "</script><b>\"\\\n\xE9"}});
  EXPECT_NE(page.find("var server = \"http://127.0.0.1:1/t/\";"), std::string::npos);
  EXPECT_NE(page.find("var changes = [[\"x\", \"TITLE\", \"\\u003c/script\\u003e\\u003cb\\u003e\\u0022\\u005c\\u000a\xE9\"]];"),
            std::string::npos);
  EXPECT_EQ(page.find("</script>"), page.size() - std::string("</script><p id=x>").size());
  EXPECT_EQ(AttributeChangeScript({"a'b", "VALUE", ""}), "window.formHostSetAttribute(\"a'b\", \"VALUE\", \"\")");
}

}  // namespace
}  // namespace quaver
