// When forms go to the browser: a browser command and a display are needed.
#include "platform/ui/browser_form_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace quaver {
namespace {

// An absent value removes the variable, while an empty string sets it to empty; the cases need
// both states. The 1 lets setenv replace what the previous case left.
void SetOrUnset(const char* name, const std::optional<std::string>& value) {
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
}

TEST(BrowserFormHost, ShownInABrowserOnlyWithACommandAndADisplay) {
  // Command is the expected command line: "xdg-open" when the variable is unset, otherwise its
  // value unchanged, even if blank. A blank command or an empty display variable counts as
  // missing.
  const struct {
    std::optional<std::string> Browser, Display, Wayland;
    std::string Command;
    bool Available;
  } cases[] = {
      {std::nullopt, ":0", std::nullopt, "xdg-open", true},
      {"", ":0", "wayland-0", "", false},
      {"  ", ":0", std::nullopt, "  ", false},
      {"firefox", std::nullopt, std::nullopt, "firefox", false},
      {"firefox", "", "", "firefox", false},
      {"firefox", std::nullopt, "wayland-0", "firefox", true},
      {"my browser --new-tab", ":1", std::nullopt, "my browser --new-tab", true},
  };
  for (const auto& c : cases) {
    SetOrUnset("QUAVER_BROWSER", c.Browser);
    SetOrUnset("DISPLAY", c.Display);
    SetOrUnset("WAYLAND_DISPLAY", c.Wayland);
    EXPECT_EQ(BrowserCommand(), c.Command);
    EXPECT_EQ(BrowserFormsAvailable(), c.Available) << c.Command;
    // The cast gives null for another kind of host, so the host chosen must change with the
    // environment from case to case.
    EXPECT_EQ(dynamic_cast<TBrowserFormHost*>(FormHost().get()) != nullptr, c.Available) << c.Command;
  }
}

}  // namespace
}  // namespace quaver
