// The form model: link addresses, the host style sheet, and showing and
// closing through the headless host.
#include "platform/ui/wb_form.h"

#include <gtest/gtest.h>

#include "platform/ui/dialogs.h"

namespace quaver {
namespace {

TEST(WBFrm, LinkAddressesAsTheFormReadsThem) {
  // A leading "about:blank" in any case is cut off and the rest keeps its case; other addresses
  // are put in upper case as a whole. "about:blan" is one letter short of the prefix and so
  // belongs to the second kind.
  const struct {
    std::string Url, Address;
  } cases[] = {
      {"about:blanknext.html", "next.html"},
      {"ABOUT:BLANK#Part", "#Part"},
      {"about:blank", ""},
      {"http://example.org/x", "HTTP://EXAMPLE.ORG/X"},
      {"about:blan", "ABOUT:BLAN"},
      {"mailto:Me@Host", "MAILTO:ME@HOST"},
  };
  for (const auto& c : cases) EXPECT_EQ(TWBFrm::LinkAddress(c.Url), c.Address) << c.Url;
}

TEST(WBFrm, HostStyleSheetIsTheDefaultColoursAndVerdana) {
  const std::string expected =
      "body {\r\n    background-color: #f0f0f0;\r\n    color: #000000;\r\n    font-family: \"Verdana\";\r\n"
      "    font-size: 8pt;\r\n    margin: 4px;\r\n}\r\nh1 {\r\n    font-size: 8pt;\r\n    font-weight: bold;\r\n"
      "    text-align: center;\r\n}\r\npre\r\n{\r\nbackground: #E0E0E0;\r\nmargin: 4pt  4pt  3pt  25px;\r\n"
      "font-family: Courier New;\r\nfont-size: 10pt;\r\n}\r\n.ruled {\r\n    border-bottom: #bfcddb solid 2px;\r\n"
      "    padding-bottom: 6px;\r\n}";
  // Compared byte for byte, with CR LF between the lines and none after the last brace.
  EXPECT_EQ(TWBFrm().HostStyleSheet(), expected);
}

TEST(WBFrm, HeadlessShowsEndAtOnce) {
  // Set before the form is shown, so that ShowModal returns mrCancel at once instead of waiting
  // for a user.
  SetFormHost(nullptr);
  TWBFrm form;
  EXPECT_EQ(form.Width, 960);
  EXPECT_EQ(form.Height, 540);
  // Left and Top are half of Width and Height, which centres the form in an area of 1920 by 1080.
  EXPECT_EQ(form.Left, 480);
  EXPECT_EQ(form.Top, 270);
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_FALSE(form.IsModal());
  // A show that is not modal leaves the form visible until Close.
  form.Show();
  EXPECT_TRUE(form.IsVisible());
  form.Close();
  EXPECT_FALSE(form.IsVisible());
  // A link without a handler is kept and would end a modal show.
  form.BeforeNavigate("about:blankb.html");
  EXPECT_EQ(form.ClickedAddress, "b.html");
  EXPECT_EQ(form.ModalResult, mrOk);
}

}  // namespace
}  // namespace quaver
