// The option reader's table: texts and the items it reads in them.
#pragma once

#include <string>
#include <vector>

namespace quaver {

struct ListCase {
  std::string text;
  std::vector<std::string> expected;
};

inline const std::vector<ListCase>& OptionTextCases() {
  static const std::vector<ListCase> cases = {
    {"a=1; b=2", {"a=1", "b=2"}},
    {"x ;", {"x "}},                    // a blank before ";" stays
    {"a;;b", {"a", "", "b"}},
    {"a; ;b", {"a", "", "b"}},
    {";a", {"", "a"}},
    {"a;", {"a"}},
    {"a\r\n;b", {"a", "b"}},           // a line break then ";": no empty item
    {"a;\n;b", {"a", "", "b"}},
    {"a\tb c", {"a", "b c"}},          // a tab splits, a blank does not
    {"p=\"c:\\a;b\"", {"p=c:\\a;b"}},
    {"q=\"say \"\"hi\"\"\"", {"q=say \"hi\""}},
    {"n=\"a\r\nb\";c", {"n=a\r\nb", "c"}},
    {"x=\"1\"2 3", {"x=12 3"}},
    {"u=\"unclosed;x", {"u=unclosed;x"}},
    {"  \t\r\n ", {}},
    {"", {}},
    {std::string("a;b\0c;d", 7), {"a", "b"}},  // NUL ends the text
    {"\xE9t\xE9=\xFF", {"\xE9t\xE9=\xFF"}}
  };
  return cases;
}

}  // namespace quaver
