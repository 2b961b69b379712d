#include "engine/command_passwords.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

namespace quaver {
namespace {

using std::string_view;

// A password switch of a tool and the fewest of its letters the tool takes.
struct TSwitch {
  string_view Name;
  size_t Least;
};

// The server's tools and their password switches, as their switch tables
// spell them; fbsvcmgr takes its items as words without a dash.
struct TTool {
  string_view Program;
  TSwitch Switches[2];  // an empty name ends them
  bool Words = false;
};

const TTool kTools[] = {
    {"gbak", {{"PASSWORD", 3}}},
    {"isql", {{"PASSWORD", 1}}},
    {"isql-fb", {{"PASSWORD", 1}}},
    {"gsec", {{"PASSWORD", 2}, {"PW", 2}}},
    {"gfix", {{"PASSWORD", 2}}},
    {"gstat", {{"PASSWORD", 1}}},
    {"fbstat", {{"PASSWORD", 1}}},
    {"nbackup", {{"PASSWORD", 1}}},
    {"fbsvcmgr", {{"PASSWORD", 8}, {"SEC_PASSWORD", 12}}, true},
};

// Words that run the program named after them.
constexpr string_view kRunners[] = {"env", "sudo", "exec", "nohup", "time", "nice", "command", "call", "start"};

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
bool IsQuote(char c) { return c == '\'' || c == '"'; }

bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool Same(string_view a, string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

bool EndsWithText(string_view text, string_view tail) {
  return text.size() >= tail.size() && Same(text.substr(text.size() - tail.size()), tail);
}

bool ContainsText(string_view text, string_view part) {
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (Same(text.substr(i, part.size()), part)) return true;
  return false;
}

// The word without the quotes and brackets that open or close a command
// around it.
string_view Core(string_view word) {
  while (!word.empty() && string_view("'\"(`$").find(word.front()) != string_view::npos) word.remove_prefix(1);
  while (!word.empty() && string_view("'\";)&|`").find(word.back()) != string_view::npos) word.remove_suffix(1);
  return word;
}

// The program a word names: its file name without directory and ".exe".
std::string ProgramOf(string_view word) {
  const size_t slash = word.find_last_of("/\\");
  if (slash != string_view::npos) word.remove_prefix(slash + 1);
  if (EndsWithText(word, ".exe")) word.remove_suffix(4);
  std::string name(word);
  std::ranges::transform(name, name.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return name;
}

const TTool* ToolOf(string_view word) {
  const std::string program = ProgramOf(Core(word));
  for (const TTool& tool : kTools)
    if (program == tool.Program) return &tool;
  return nullptr;
}

bool IsRunner(string_view word) {
  const std::string program = ProgramOf(Core(word));
  return std::ranges::find(kRunners, string_view(program)) != std::end(kRunners);
}

// A variable whose value is a password: ISC_PASSWORD, PGPASSWORD,
// MYSQL_PWD, any name holding PASSWORD or PASSWD.
bool IsPasswordVariable(string_view name) {
  return ContainsText(name, "PASSWORD") || ContainsText(name, "PASSWD") || EndsWithText(name, "_PWD");
}

// The length of a variable's name that opens the word and is followed by
// "="; 0 when none does.
size_t AssignedName(string_view word) {
  size_t i = 0;
  while (i < word.size() && IsNameChar(word[i])) ++i;
  return i > 0 && i < word.size() && word[i] == '=' && !(word[0] >= '0' && word[0] <= '9') ? i : 0;
}

// Whether a switch without its dashes is a password switch of the tool,
// or one of any program's.
bool IsPasswordSwitch(string_view name, size_t dashes, const TTool* tool) {
  if (dashes > 0 && (Same(name, "PASSWORD") || Same(name, "PASSWD") ||
                     EndsWithText(name, "-PASSWORD") || EndsWithText(name, "_PASSWORD") ||
                     EndsWithText(name, "-PASSWD") || EndsWithText(name, "_PASSWD")))
    return true;
  if (tool == nullptr || dashes > 1 || (dashes == 0 && !tool->Words)) return false;
  return std::ranges::any_of(tool->Switches, [&](const TSwitch& known) {
    const size_t least = tool->Words ? known.Name.size() : known.Least;
    return !known.Name.empty() && name.size() >= least && name.size() <= known.Name.size() &&
           Same(name, known.Name.substr(0, name.size()));
  });
}

bool SeparatesCommands(string_view word) {
  return !word.empty() && string_view(";|&").find(word.back()) != string_view::npos;
}

// Reads a command line word by word.
class TCommandReader {
 public:
  TCommandReader(string_view line, string_view program) : line_(line) {
    if (!program.empty()) ReadProgram(program);
  }

  std::vector<std::pair<size_t, size_t>> Read() {
    for (size_t i = NextWord(0); i < line_.size(); i = NextWord(i)) i = ReadWordAt(i);
    return std::move(runs_);
  }

 private:
  size_t NextWord(size_t i) const {
    while (i < line_.size() && IsBlank(line_[i])) ++i;
    return i;
  }

  size_t WordEnd(size_t i) const {
    while (i < line_.size() && !IsBlank(line_[i])) ++i;
    return i;
  }

  // The value that starts at i hidden: in quotes up to their close, else
  // the rest of the word but the marks that end a command after it (the
  // command interpreter reads the line) and a quote that closes a command
  // around it.
  size_t HideValue(size_t i) {
    const size_t end = WordEnd(i);
    if (i < line_.size() && IsQuote(line_[i])) {
      const size_t close = line_.find(line_[i], i + 1);
      if (close != string_view::npos) {
        runs_.emplace_back(i + 1, close);
        return std::max(close + 1, end);
      }
    }
    size_t valueEnd = end;
    while (valueEnd > i && string_view(";&|").find(line_[valueEnd - 1]) != string_view::npos) --valueEnd;
    const string_view value = line_.substr(i, valueEnd - i);
    for (const char quote : {'\'', '"'})
      if (valueEnd > i && line_[valueEnd - 1] == quote && std::ranges::count(value, quote) % 2 == 1) --valueEnd;
    if (valueEnd > i) runs_.emplace_back(i, valueEnd);
    return end;
  }

  size_t ReadWordAt(size_t i) {
    const size_t end = std::exchange(valueNext_, false) ? HideValue(i) : ReadWord(i);
    if (SeparatesCommands(line_.substr(i, end - i))) {
      commandNext_ = true;
      tool_ = nullptr;
    }
    return end;
  }

  size_t ReadWord(size_t i) {
    const size_t end = WordEnd(i);
    const string_view word = line_.substr(i, end - i);
    const string_view core = Core(word);
    const size_t coreBegin = i + static_cast<size_t>(core.data() - word.data());
    const bool command = std::exchange(commandNext_, false);
    // A word that opens a quote or bracket may start a command in it.
    const bool nested = string_view("'\"(`").find(word.front()) != string_view::npos;
    if (const size_t name = AssignedName(core); name > 0) {
      if (IsPasswordVariable(core.substr(0, name))) HideValue(coreBegin + name + 1);
      commandNext_ = command;
    } else if (command || (nested && (ToolOf(word) != nullptr || IsRunner(word)))) {
      ReadProgram(word);
    } else {
      ReadArgument(core, coreBegin);
    }
    return end;
  }

  void ReadProgram(string_view word) {
    commandNext_ = false;
    if (IsRunner(word)) {
      commandNext_ = true;
      return;
    }
    tool_ = ToolOf(word);
  }

  void ReadArgument(string_view core, size_t coreBegin) {
    if (Same(core, "-c") || Same(core, "/c")) {
      commandNext_ = true;
      return;
    }
    const size_t dashes = std::min(core.find_first_not_of('-'), core.size());
    const size_t nameEnd = std::min(core.find_first_of("=:", dashes), core.size());
    if (!IsPasswordSwitch(core.substr(dashes, nameEnd - dashes), dashes, tool_)) return;
    if (nameEnd < core.size())
      HideValue(coreBegin + nameEnd + 1);
    else
      valueNext_ = true;
  }

  string_view line_;
  std::vector<std::pair<size_t, size_t>> runs_;
  const TTool* tool_ = nullptr;
  bool commandNext_ = true;  // the next word names a program
  bool valueNext_ = false;   // the next word is a password
};

}  // namespace

std::vector<std::pair<size_t, size_t>> CommandLinePasswords(string_view line, string_view program) {
  return TCommandReader(line, program).Read();
}

}  // namespace quaver
