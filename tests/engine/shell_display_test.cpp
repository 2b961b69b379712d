// The texts of SHELL and DISPLAY statements.
#include <gtest/gtest.h>

#include "engine/display_command.h"
#include "engine/shell_command.h"

namespace quaver {
namespace {

// NOWAIT counts in either case, but only as a whole last word: "echo nowait" runs plain "echo"
// without waiting, while "NOWAITS" stays in the command. Blanks around the command are dropped.
TEST(ShellCommand, CommandAndNoWait) {
  const struct {
    const char* Text;
    const char* Command;
    bool NoWait;
  } cases[] = {
      {"SHELL ls -l ", "ls -l", false},
      {"\r\n  shell\techo a  NOWAIT ", "echo a", true},
      {"SHELL echo nowait ", "echo", true},
      {"SHELL echo NOWAITS ", "echo NOWAITS", false},
  };
  for (const auto& c : cases) {
    const TShellCommand shell = ParseShellCommand(c.Text);
    EXPECT_EQ(shell.Command, c.Command) << c.Text;
    EXPECT_EQ(shell.NoWait, c.NoWait) << c.Text;
  }
}

// Either kind of quote comes off and doubled ones inside are halved; a statement without a name
// gives an empty one.
TEST(DisplayCommand, NameDequoted) {
  const struct {
    const char* Text;
    const char* Name;
  } cases[] = {
      {"DISPLAY report.html ", "report.html"},
      {"display 'my ''file''.txt' ", "my 'file'.txt"},
      {"DISPLAY \"a b\" ", "a b"},
      {"DISPLAY  ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayName(c.Text), c.Name) << c.Text;
}

}  // namespace
}  // namespace quaver
