#include "engine/password_mask.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/command_passwords.h"
#include "engine/my_string_list.h"
#include "engine/sql_tokens.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

using std::string_view;

// A run of the text that holds a secret: the bytes [Begin, End) are shown
// as ***, and a run that ends in an unclosed literal shows what closes it.
struct THidden {
  size_t Begin;
  size_t End;
  uint32_t Closer = 0;  // an index of its list's closers; 0 for none
  bool Bare = false;    // written without quotes: the engine reads its words as tokens
};

// The runs of a text and the few closers they show: a run is small, as a
// large text may hold many.
struct THiddenList {
  std::vector<THidden> Runs;
  std::vector<std::string> Closers{std::string()};

  void Add(size_t begin, size_t end, bool bare = false) { Runs.push_back({begin, end, 0, bare}); }
  void Add(size_t begin, size_t end, std::string closer, bool bare = false) {
    Runs.push_back({begin, end, closer.empty() ? 0 : static_cast<uint32_t>(Closers.size()), bare});
    if (!closer.empty()) Closers.push_back(std::move(closer));
  }
  const std::string& CloserOf(const THidden& run) const { return Closers[run.Closer]; }
};

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameWord(string_view a, string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

// Whether the text holds the letters of word, in any case. The scan looks
// for its first letter in either case (memchr's speed: a statement may be
// large).
bool ContainsText(string_view text, string_view word) {
  for (const char first : {AsciiUpper(word[0]), static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])))})
    for (size_t i = text.find(first); i != string_view::npos; i = text.find(first, i + 1))
      if (SameWord(text.substr(i, word.size()), word)) return true;
  return false;
}

using TLiteral = TSqlLiteral;

TSqlToken KindAt(string_view text, size_t i) {
  return i < text.size() ? SqlTokenAt(text[i], i + 1 < text.size() ? text[i + 1] : 0) : TSqlToken::End;
}

// A '...' or q'...' literal, one of a chain.
bool StartsString(string_view text, size_t i) {
  const TSqlToken kind = KindAt(text, i);
  return kind == TSqlToken::String || kind == TSqlToken::QLiteral;
}

// Any literal: a string or a "..." value.
bool StartsLiteral(string_view text, size_t i) {
  return StartsString(text, i) || KindAt(text, i) == TSqlToken::QuotedName;
}

bool StartsComment(string_view text, size_t i) {
  const TSqlToken kind = KindAt(text, i);
  return kind == TSqlToken::LineComment || kind == TSqlToken::BlockComment;
}

bool StartsWord(string_view text, size_t i) { return KindAt(text, i) == TSqlToken::Word; }

size_t SkipBlanksAndComments(string_view text, size_t i) { return SkipSqlBlanksAndComments(text, i); }

size_t WordEnd(string_view text, size_t i) { return ReadSqlToken(text, i).End; }

// The whole text of a literal shown as *** (an unclosed one closed).
void HideLiteralValue(const TLiteral& literal, THiddenList& hidden) {
  hidden.Add(literal.ValueBegin, literal.ValueEnd, std::string(literal.Closer));
}

// Every documented name of a password item: connections and services
// (PASSWORD, PAS), mail sessions (PASS), ODBC (PWD).
bool IsPasswordItem(string_view name) {
  return std::ranges::any_of(std::initializer_list<string_view>{"PASSWORD", "PAS", "PASS", "PWD"},
                             [&](string_view password) { return SameWord(name, password); });
}

string_view Trimmed(string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

// A parameter string ('DBName=x;password=y', 'DSN=d;PWD=y'), its items found
// as the option reader finds them: the value of each password item, an ODBC
// value in braces up to its close.
void HidePasswordItems(string_view body, THiddenList& hidden) {
  // Only a text that may hold one is read item by item; quotes inside a
  // name are joined ("P\"ass\"word").
  if (body.find('=') == string_view::npos ||
      (!ContainsText(body, "PAS") && !ContainsText(body, "PWD") && body.find('"') == string_view::npos))
    return;
  ReadBracedOptionItems(body, [&](TOptionItem&& item) {
    const size_t equals = item.Text.find('=');
    if (equals == std::string::npos || !IsPasswordItem(Trimmed(string_view(item.Text).substr(0, equals)))) return;
    hidden.Add(body.find('=', item.Begin) + 1, item.End);
  });
}

// Whether the statement opens a database (CONNECT, CREATE DATABASE or
// SCHEMA) or makes or changes a user (CREATE, ALTER, CREATE OR ALTER or
// RECREATE USER, ALTER CURRENT USER): only there a PASSWORD may take a
// value without quotes.
bool TakesBarePassword(string_view text) {
  std::vector<string_view> words;
  for (size_t i = SkipBlanksAndComments(text, 0); words.size() < 4 && StartsWord(text, i);) {
    const size_t end = WordEnd(text, i);
    words.push_back(text.substr(i, end - i));
    i = SkipBlanksAndComments(text, end);
  }
  const auto opens = [&](std::initializer_list<string_view> lead) {
    return words.size() >= lead.size() && std::equal(lead.begin(), lead.end(), words.begin(), SameWord);
  };
  return opens({"CONNECT"}) || opens({"CREATE", "DATABASE"}) || opens({"CREATE", "SCHEMA"}) ||
         opens({"CREATE", "USER"}) || opens({"ALTER", "USER"}) || opens({"RECREATE", "USER"}) ||
         opens({"CREATE", "OR", "ALTER", "USER"}) || opens({"ALTER", "CURRENT", "USER"});
}

// Where the command of a SHELL statement starts; npos in any other.
size_t ShellCommandStart(string_view text) {
  const size_t word = SkipBlanksAndComments(text, 0);
  if (!StartsWord(text, word)) return string_view::npos;
  const size_t end = WordEnd(text, word);
  return SameWord(text.substr(word, end - word), "SHELL") ? end : string_view::npos;
}

// The index after an unquoted value: up to a blank, ";" or a comment.
size_t BareValueEnd(string_view text, size_t i) {
  while (i < text.size() && !IsSqlBlank(text[i]) && text[i] != ';' && !StartsComment(text, i)) ++i;
  return i;
}

// The words that open the clause after a password's value: of the user
// statements, of EXECUTE STATEMENT and of CONNECT and CREATE DATABASE.
bool OpensClause(string_view word) {
  static constexpr string_view kClauses[] = {
      "FIRSTNAME", "MIDDLENAME", "LASTNAME", "ACTIVE", "INACTIVE", "USING", "GRANT",     "REVOKE",     "TAGS",
      "ON",        "AS",         "PASSWORD", "ROLE",   "WITH",     "INTO",  "DO",        "USER",       "CACHE",
      "PAGE_SIZE", "LENGTH",     "SET",      "DEFAULT", "FILE",    "DIFFERENCE", "STARTING"};
  return std::ranges::any_of(kClauses, [&](string_view clause) { return SameWord(word, clause); });
}

// Built-ins that take a password as an argument: its index, and for a
// property setter the index of the argument that names the property; or
// a command line to run, with passwords of its own, and the argument that
// names its program when the command line does not.
constexpr size_t kNone = SIZE_MAX;
struct TPasswordArgument {
  string_view Function;
  size_t Password;
  size_t Property = kNone;  // none: the argument is always a password
  size_t CommandLine = kNone;
  size_t Program = kNone;
};
constexpr TPasswordArgument kPasswordArguments[] = {
    {"vlmc_smtp_SendMail", 3},
    {"vlmc_pop3_SetProperty", 2, 1},
    {"vlmc_Exec", kNone, kNone, 0},
    {"vlmc_ShellExecute", kNone, kNone, 2, 1},
};

// A call of such a built-in whose arguments are being read.
struct TPasswordCall {
  const TPasswordArgument* Function;
  size_t Argument = 0;         // the argument being read
  int Depth;                   // the bracket depth of its arguments
  bool Read = false;           // a token of the argument has been read
  bool NamesPassword = false;  // its property argument is one literal naming a password item
  string_view Program;         // the program its command line is for
  bool Hiding() const {
    return Argument == Function->Password && (Function->Property == kNone || NamesPassword);
  }
  bool ReadsCommandLine() const { return Argument == Function->CommandLine; }
};

// A character a URL never holds: it ends the URL.
bool EndsUrl(char c) {
  return static_cast<unsigned char>(c) <= 32 || string_view("\"<>\\^`{|}").find(c) != string_view::npos;
}

// Where a URL's host that starts at i ends: at "/", "?", "#", "@" or end.
size_t HostEnd(string_view text, size_t i, size_t end) {
  while (i < end && string_view("/?#@").find(text[i]) == string_view::npos) ++i;
  return i;
}

// A character of a URL's user name.
bool InUrlUser(char c) { return !EndsUrl(c) && string_view("/?#@[]:").find(c) == string_view::npos; }

// A user and password written into a URL ("scheme://user:password@host"):
// the password, whatever it holds, up to the "@" before the host: the first
// "@" whose host ("/", "?", "#" or the URL's end after it) holds no "@".
// A port ("host:8443?q=a@b") or a bracketed host names no user.
void HideUrlPasswords(string_view text, THiddenList& hidden) {
  // Asked for at rising positions: the first "@" and the first end of a URL
  // at or after one, and the "@" before the host of the last "@" read.
  size_t nextAt = 0;
  size_t nextEnd = 0;
  size_t chainAt = string_view::npos;
  size_t hostAt = 0;
  for (size_t at = text.find("://"); at != string_view::npos; at = text.find("://", at + 3)) {
    size_t colon = at + 3;
    while (colon < text.size() && InUrlUser(text[colon])) ++colon;
    if (colon >= text.size() || text[colon] != ':') continue;
    if (nextAt <= colon) nextAt = std::min(text.find('@', colon), text.size());
    if (nextEnd <= colon) nextEnd = std::ranges::find_if(text.begin() + static_cast<std::ptrdiff_t>(colon), text.end(), EndsUrl) - text.begin();
    if (nextAt >= nextEnd) continue;
    const size_t digits = std::min(text.find_first_not_of("0123456789", colon + 1), text.size());
    if (digits > colon + 1 && string_view("/?#").find(text[digits]) != string_view::npos) continue;
    if (chainAt != nextAt) {
      chainAt = hostAt = nextAt;
      for (size_t hostEnd; (hostEnd = HostEnd(text, hostAt + 1, nextEnd)) < nextEnd && text[hostEnd] == '@';)
        hostAt = hostEnd;
    }
    hidden.Add(colon + 1, hostAt);
  }
}

// In text order, each run at most once: runs that overlap become one. In
// place, and sorted only when out of order: a large text may hold many runs.
void Merge(std::vector<THidden>& hidden) {
  if (!std::ranges::is_sorted(hidden, {}, &THidden::Begin)) std::ranges::stable_sort(hidden, {}, &THidden::Begin);
  size_t kept = 0;
  for (THidden& run : hidden) {
    if (kept > 0 && (run.Begin < hidden[kept - 1].End || run.Begin == hidden[kept - 1].Begin)) {
      THidden& last = hidden[kept - 1];
      if (run.End > last.End) {
        last.End = run.End;
        last.Closer = run.Closer;
      }
      last.Bare = last.Bare || run.Bare;
      continue;
    }
    hidden[kept] = run;
    ++kept;
  }
  hidden.erase(hidden.begin() + static_cast<std::ptrdiff_t>(kept), hidden.end());
}

THiddenList HiddenRunsOf(string_view text);

// Where the next literal of a chain starts after a literal that ends at
// end: after || and a quote; npos when the chain ends.
size_t NextInChain(string_view text, size_t end) {
  const size_t bar = SkipBlanksAndComments(text, end);
  if (text.substr(bar, 2) != "||") return string_view::npos;
  const size_t i = SkipBlanksAndComments(text, bar + 2);
  return StartsString(text, i) ? i : string_view::npos;
}

void HideCommandLinePasswords(string_view text, size_t from, string_view program, THiddenList& hidden) {
  for (const auto& [begin, end] : CommandLinePasswords(text.substr(from), program)) hidden.Add(from + begin, from + end);
}

// The literals of a chain, as EXECUTE STATEMENT takes one: 'a' || q'{b}'
// || 'c', walked one by one, and where the text each spells (its doubled
// quotes halved) stands in the text of the whole chain. A long chain is
// read again where it is needed, never held.
class TChain {
 public:
  TChain(string_view text, size_t i) : text_(text) { Enter(i, 0); }

  const TLiteral& Literal() const { return literal_; }
  string_view Value() const { return text_.substr(literal_.ValueBegin, literal_.ValueEnd - literal_.ValueBegin); }
  bool Last() const { return next_ == string_view::npos; }
  // The piece's text in the joined text: [JoinedBegin, JoinedEnd).
  size_t JoinedBegin() const { return joinedBegin_; }
  size_t JoinedEnd() const { return joinedEnd_; }

  // To the next literal; false after the last.
  bool Next() {
    if (Last()) return false;
    Enter(next_, joinedEnd_);
    return true;
  }

  // Where a position of the piece's text in the joined text stands in the
  // script; positions are asked for in order.
  size_t ScriptPosition(size_t joined) {
    while (pair_ != string_view::npos && joined_ + (pair_ - script_) < joined) {
      joined_ += pair_ - script_ + 1;
      script_ = pair_ + 2;
      pair_ = NextPair(script_);
    }
    return script_ + (joined - joined_);
  }

  // The piece's text with its doubled quotes halved, added to joined.
  void AppendValue(std::string& joined) const {
    size_t from = literal_.ValueBegin;
    for (size_t pair = NextPair(from); pair != string_view::npos; pair = NextPair(from)) {
      joined.append(text_, from, pair + 1 - from);
      from = pair + 2;
    }
    joined.append(text_, from, literal_.ValueEnd - from);
  }

 private:
  void Enter(size_t i, size_t joinedBegin) {
    literal_ = ReadSqlLiteral(text_, i);
    next_ = NextInChain(text_, literal_.End);
    joinedBegin_ = joined_ = joinedBegin;
    script_ = literal_.ValueBegin;
    pair_ = NextPair(script_);
    size_t pairs = 0;
    for (size_t pair = NextPair(script_); pair != string_view::npos; pair = NextPair(pair + 2)) ++pairs;
    joinedEnd_ = joinedBegin + (literal_.ValueEnd - literal_.ValueBegin) - pairs;
  }

  // The next doubled quote of the piece at or after from; npos when none.
  size_t NextPair(size_t from) const {
    if (literal_.Quote != '\'') return string_view::npos;
    const size_t pair = text_.substr(0, literal_.ValueEnd).find("''", from);
    return pair < literal_.ValueEnd ? pair : string_view::npos;
  }

  string_view text_;
  TLiteral literal_;
  size_t next_ = 0;
  size_t joinedBegin_ = 0;
  size_t joinedEnd_ = 0;
  size_t joined_ = 0;  // a position of the joined text and where it stands in the
  size_t script_ = 0;  // script, past every doubled quote before it
  size_t pair_ = 0;    // the first doubled quote at or after script_
};

std::string Doubled(const std::string& shown, char quote) {
  if (quote == 0 || shown.empty()) return shown;
  return StringReplace(shown, std::string(1, quote), std::string(2, quote), {true, false});
}

// A run hidden in the joined text, hidden in each piece it reaches from
// the chain's current one on; the last of them shows the run's closer.
void HideInPieces(const THidden& run, const std::string& closer, TChain& chain, THiddenList& hidden) {
  for (;;) {
    const size_t begin = std::max(run.Begin, chain.JoinedBegin());
    if (run.End <= chain.JoinedEnd() || chain.Last()) {
      const size_t from = chain.ScriptPosition(begin);  // asked for in order
      hidden.Add(from, chain.ScriptPosition(run.End), Doubled(closer, chain.Literal().Quote), run.Bare);
      return;
    }
    if (begin < chain.JoinedEnd()) {
      const size_t from = chain.ScriptPosition(begin);
      hidden.Add(from, chain.ScriptPosition(chain.JoinedEnd()), {}, run.Bare);
    }
    chain.Next();
  }
}

// Whether a text may hide anything at all: it names a password (PASSWORD,
// a password item, one with quotes in its name), a built-in or a URL.
bool MayHidePasswords(string_view text) {
  return ContainsText(text, "PAS") || ContainsText(text, "PWD") || ContainsText(text, "VLMC_") ||
         text.find("://") != string_view::npos || text.find('"') != string_view::npos;
}

// The text a chain of literals that starts at i spells, read as the engine
// or a built-in reads it: a parameter string whose items go on across
// pieces, or a statement masked as if it stood alone, at any depth. A
// literal without doubled quotes is read in place. A value the chain's text
// ends in goes on beyond it: nothing is shown for its missing part. The
// index after the chain.
size_t HideInChain(string_view text, size_t i, THiddenList& hidden, const TPasswordCall* commandLine) {
  TChain chain(text, i);
  const string_view first = chain.Value();
  const bool inPlace = chain.Last() && chain.JoinedEnd() - chain.JoinedBegin() == first.size();
  // A chain of pieces may spell a name that no piece holds whole.
  bool mayHide = commandLine != nullptr || !chain.Last() || MayHidePasswords(first);
  while (chain.Next()) mayHide = mayHide || MayHidePasswords(chain.Value());
  const size_t end = chain.Literal().End;
  if (!mayHide) return end;
  std::string joined;
  string_view spelt = first;
  if (!inPlace) {
    joined.reserve(chain.JoinedEnd());
    TChain piece(text, i);
    do piece.AppendValue(joined);
    while (piece.Next());
    spelt = joined;
  }
  THiddenList runs = HiddenRunsOf(spelt);
  HidePasswordItems(spelt, runs);
  if (commandLine != nullptr) HideCommandLinePasswords(spelt, 0, commandLine->Program, runs);
  Merge(runs.Runs);
  const bool goesOn = text.substr(SkipBlanksAndComments(text, end), 2) == "||";
  // The runs in text order: each piece is passed once.
  TChain piece(text, i);
  for (const THidden& run : runs.Runs) {
    if (goesOn && run.Begin == spelt.size()) continue;
    while (!piece.Last() && piece.JoinedEnd() < run.Begin) piece.Next();
    HideInPieces(run, runs.CloserOf(run), piece, hidden);
  }
  return end;
}

// A bracket of a password's expression, and whether the numbers in it are
// no part of the value: the sizes of a type, the lengths and positions a
// string function takes after its first argument.
struct TBracket {
  enum TKind : uint8_t { bkValue, bkType, bkLengths } Kind = bkValue;
  bool Comma = false;  // an argument after the first is being read

  static TBracket After(string_view word) {
    static constexpr string_view kTypes[] = {"CHAR",    "VARCHAR", "CHARACTER", "VARYING", "NCHAR",
                                             "DECIMAL", "NUMERIC", "FLOAT",     "BINARY",  "VARBINARY"};
    static constexpr string_view kLengths[] = {"LEFT", "RIGHT", "LPAD", "RPAD", "SUBSTRING", "OVERLAY"};
    const auto named = [&](string_view name) { return SameWord(word, name); };
    if (std::ranges::any_of(kTypes, named)) return {bkType};
    return {std::ranges::any_of(kLengths, named) ? bkLengths : bkValue};
  }
  bool Keeps() const { return Kind == bkType || (Kind == bkLengths && Comma); }
};

// Reads a statement's tokens once, comments between them as blanks, and
// collects what it shows of its passwords.
class TPasswordReader {
 public:
  explicit TPasswordReader(string_view text) : text_(text), bare_(TakesBarePassword(text)) {}

  THiddenList Read() {
    for (size_t i = 0; i < text_.size();) {
      switch (KindAt(text_, i)) {
        case TSqlToken::String:
        case TSqlToken::QLiteral: i = ReadChainAt(i); break;
        case TSqlToken::QuotedName: i = ReadQuotedAt(i); break;
        case TSqlToken::Word: i = ReadWordAt(i); break;
        case TSqlToken::Sign: i = ReadSignAt(i); break;
        default: i = ReadSqlToken(text_, i).End; break;
      }
    }
    HideUrlPasswords(text_, hidden_);
    if (const size_t command = ShellCommandStart(text_); command != string_view::npos)
      HideCommandLinePasswords(text_, command, {}, hidden_);
    Merge(hidden_.Runs);
    return std::move(hidden_);
  }

 private:
  // A token read at the level of the innermost built-in call.
  void CountToken(bool namesPassword) {
    nameNext_ = false;
    if (calls_.empty()) return;
    TPasswordCall& call = calls_.back();
    if (call.Argument == call.Function->Property) call.NamesPassword = !call.Read && namesPassword;
    call.Read = true;
  }

  void HideLiteral(const TLiteral& literal) { HideLiteralValue(literal, hidden_); }

  bool ReadsProperty() const { return !calls_.empty() && calls_.back().Argument == calls_.back().Function->Property; }

  // The text a chain of literals that starts at i spells.
  std::string Spelt(size_t i) const {
    std::string joined;
    TChain piece(text_, i);
    do piece.AppendValue(joined);
    while (piece.Next());
    return joined;
  }

  size_t ReadChainAt(size_t i) {
    const TChain chain(text_, i);
    CountToken(ReadsProperty() && IsPasswordItem(Trimmed(Spelt(i))));
    lastWord_ = {};
    if (hidingCalls_ > 0) return HideChainAt(i);
    if (calls_.empty()) return HideInChain(text_, i, hidden_, nullptr);
    TPasswordCall& call = calls_.back();
    if (call.Argument == call.Function->Program) call.Program = chain.Value();
    return HideInChain(text_, i, hidden_, call.ReadsCommandLine() ? &call : nullptr);
  }

  size_t ReadQuotedAt(size_t i) {
    const TLiteral literal = ReadSqlLiteral(text_, i);
    CountToken(IsPasswordItem(Trimmed(text_.substr(literal.ValueBegin, literal.ValueEnd - literal.ValueBegin))));
    lastWord_ = {};
    if (hidingCalls_ > 0) HideLiteral(literal);
    return literal.End;
  }

  size_t ReadWordAt(size_t i) {
    const size_t end = WordEnd(text_, i);
    const string_view word = text_.substr(i, end - i);
    const string_view previous = std::exchange(lastWord_, word);
    // The word after USER names a user, whatever it spells; PASSWORD right
    // before a literal is taken for the keyword all the same.
    const bool named = nameNext_ && !(SameWord(word, "PASSWORD") && StartsLiteral(text_, Skip(end)));
    CountToken(false);
    if (hidingCalls_ > 0 && word[0] >= '0' && word[0] <= '9') hidden_.Add(i, end);
    if (named) return end;
    if (SameWord(word, "USER")) nameNext_ = !SameWord(previous, "CURRENT");
    if (SameWord(word, "STATEMENT") && SameWord(previous, "EXECUTE")) executeStatement_ = true;
    if (SameWord(word, "PASSWORD")) return ReadPasswordValue(end);
    for (const TPasswordArgument& function : kPasswordArguments) {
      if (!SameWord(word, function.Function)) continue;
      const size_t open = Skip(end);
      if (open >= text_.size() || text_[open] != '(') break;
      calls_.push_back({.Function = &function, .Depth = ++depth_});
      return open + 1;
    }
    return end;
  }

  size_t ReadSignAt(size_t i) {
    const char c = text_[i];
    const bool callLevel = !calls_.empty() && calls_.back().Depth == depth_;
    // What separates a call's arguments is no token of them.
    if (callLevel && (c == ',' || c == ')'))
      nameNext_ = false;
    else
      CountToken(false);
    lastWord_ = {};
    if (c == '(') {
      ++depth_;
    } else if (c == ')') {
      if (callLevel) {
        hidingCalls_ -= calls_.back().Hiding();
        calls_.pop_back();
      }
      --depth_;
    } else if (c == ',' && callLevel) {
      TPasswordCall& call = calls_.back();
      hidingCalls_ -= call.Hiding();
      ++call.Argument;
      call.Read = false;
      hidingCalls_ += call.Hiding();
    } else if (c == ';' && depth_ <= 0) {
      executeStatement_ = false;
    }
    return i + 1;
  }

  size_t Skip(size_t i) const { return SkipBlanksAndComments(text_, i); }

  // A word that starts with "_" and stands before a literal gives its
  // character set.
  bool IntroducesLiteral(size_t i) const {
    return text_[i] == '_' && StartsLiteral(text_, Skip(WordEnd(text_, i)));
  }

  size_t HideChainAt(size_t i) {
    if (text_[i] == '"') {
      const TLiteral literal = ReadSqlLiteral(text_, i);
      HideLiteral(literal);
      return literal.End;
    }
    TChain chain(text_, i);
    do HideLiteral(chain.Literal());
    while (chain.Next());
    return chain.Literal().End;
  }

  // The value after a PASSWORD keyword that ends at end: where the
  // statement takes an expression (the user statements, CONNECT, CREATE
  // DATABASE, EXECUTE STATEMENT) its literals up to the next clause, and in
  // the first a bare value; elsewhere a literal. The index after it.
  size_t ReadPasswordValue(size_t end) {
    const size_t value = Skip(end);
    if (value >= text_.size()) return end;
    if (!bare_ && !executeStatement_) {
      const size_t literal = IntroducesLiteral(value) ? Skip(WordEnd(text_, value)) : value;
      return StartsLiteral(text_, literal) ? HideChainAt(literal) : end;
    }
    if (bare_ && IsBareValue(value)) {
      hidden_.Add(value, BareValueEnd(text_, value), true);
      return BareValueEnd(text_, value);
    }
    return HideExpression(value);
  }

  // Whether the value at i is written without quotes: no literal, bracket,
  // parameter, call or literal with its character set.
  bool IsBareValue(size_t i) const {
    if (StartsLiteral(text_, i) || std::string_view("(:=,)|").find(text_[i]) != string_view::npos) return false;
    if (!StartsWord(text_, i)) return true;
    const size_t after = Skip(WordEnd(text_, i));
    return !IntroducesLiteral(i) && !(after < text_.size() && text_[after] == '(');
  }

  // An expression up to the next clause, the end of the statement or of
  // its bracket, or a token no operator joins to it: its literals and its
  // numbers hidden at any depth, but the sizes of a type and the lengths a
  // string function takes after its first argument.
  size_t HideExpression(size_t i) {
    std::vector<TBracket> brackets;  // the open ones, the innermost last
    bool operand = false;            // one was read outside brackets: an operator must follow
    string_view word;                // the word right before
    for (bool first = true;; first = false) {
      i = Skip(i);
      if (i >= text_.size()) return i;
      const char c = text_[i];
      const bool top = brackets.empty();
      const string_view before = std::exchange(word, {});
      if (StartsLiteral(text_, i)) {
        if (top && operand) return i;
        i = HideChainAt(i);
        operand = top;
      } else if (StartsWord(text_, i)) {
        const size_t end = WordEnd(text_, i);
        if (top && (operand || (!first && OpensClause(text_.substr(i, end - i))))) return i;
        if (c >= '0' && c <= '9' && (top || !brackets.back().Keeps())) hidden_.Add(i, end);
        word = text_.substr(i, end - i);
        operand = top && !IntroducesLiteral(i);
        i = end;
      } else if (c == '(') {
        if (top && operand && before.empty()) return i;
        brackets.push_back(TBracket::After(before));
        ++i;
      } else if (top && (c == ')' || c == ';' || c == ',')) {
        return i;
      } else {
        if (c == ')') brackets.pop_back();
        if (c == ',') brackets.back().Comma = true;
        operand = top ? operand && std::string_view("+-*/|").find(c) == string_view::npos : brackets.empty();
        ++i;
      }
    }
  }

  string_view text_;
  bool bare_;
  THiddenList hidden_;
  int depth_ = 0;
  std::vector<TPasswordCall> calls_;
  int hidingCalls_ = 0;
  bool executeStatement_ = false;
  bool nameNext_ = false;
  string_view lastWord_;
};

// One reading of the text; nothing is copied but a statement written in
// pieces or with doubled quotes.
THiddenList HiddenRunsOf(string_view text) { return TPasswordReader(text).Read(); }

std::string Shown(string_view text, const THiddenList& hidden) {
  size_t size = text.size();
  for (const THidden& run : hidden.Runs) size += 3 + hidden.CloserOf(run).size() - (run.End - run.Begin);
  std::string result;
  result.reserve(size);
  size_t copied = 0;
  for (const THidden& run : hidden.Runs) {
    result.append(text, copied, run.Begin - copied);
    result += "***";
    result += hidden.CloserOf(run);
    copied = run.End;
  }
  return result.append(text, copied);
}

}  // namespace

std::string MaskPasswordLiterals(const std::string& text) { return Shown(text, HiddenRunsOf(text)); }

const std::string& MaskPasswordLiterals(const std::string& text, std::string& masked) {
  const THiddenList hidden = HiddenRunsOf(text);
  if (hidden.Runs.empty()) return text;
  masked = Shown(text, hidden);
  return masked;
}

namespace {

// The end of a name as the server reads it, which it may name in a message:
// letters, digits, "_" and "$".
size_t ServerNameEnd(string_view text, size_t i) {
  const auto inName = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
  };
  while (i < text.size() && inName(text[i])) ++i;
  return i;
}

// The values MaskPasswordLiterals hides in the text, and of one written
// without quotes each word of three or more characters, as the engine
// reads it as a token of its own and may name it. Each value once, read
// in place: a large text may hide the same one many times.
std::vector<string_view> HiddenValues(const std::string& text) {
  std::unordered_set<string_view> seen;
  const THiddenList hidden = HiddenRunsOf(text);
  for (const THidden& run : hidden.Runs) {
    if (run.End == run.Begin) continue;
    const string_view value = string_view(text).substr(run.Begin, run.End - run.Begin);
    seen.insert(value);
    for (size_t i = 0; run.Bare && i < value.size();) {
      const size_t end = ServerNameEnd(value, i);
      if (end - i >= 3 && end - i < value.size()) seen.insert(value.substr(i, end - i));
      i = std::max(end, i + 1);
    }
  }
  std::vector<string_view> values(seen.begin(), seen.end());
  // The longest first: a shorter one inside it is no whole word of it.
  std::ranges::sort(values, [](string_view a, string_view b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
  return values;
}

bool IsMessageBlank(const std::string& text, size_t i) { return i >= text.size() || IsSqlBlank(text[i]); }

// Whether the run [pos, end) stands whole in a message: between blanks, in
// quotes or brackets of its own, or as an item's value; never as a part of
// a longer word, a path or a quoted phrase.
bool StandsWhole(const std::string& text, size_t pos, size_t end) {
  const char before = pos == 0 ? ' ' : text[pos - 1];
  const char after = end >= text.size() ? ' ' : text[end];
  const bool endsSentence = std::string_view(".:,;!?").find(after) != std::string_view::npos && IsMessageBlank(text, end + 1);
  switch (before) {
    case '\'':
    case '"':
    case '`': return after == before;
    case '(': return after == ')';
    case '[': return after == ']';
    case '{': return after == '}';
    case '<': return after == '>';
    case '=': return IsSqlBlank(after) || std::string_view(";)'\"").find(after) != std::string_view::npos || endsSentence;
    default: return IsSqlBlank(before) && (IsSqlBlank(after) || endsSentence);
  }
}

// Whether a number at pos is the line or column a server's message names
// ("At block line: 3, col: 24", "line 1, column 9").
bool IsPosition(const std::string& text, size_t pos, string_view run) {
  if (run.find_first_not_of("0123456789") != string_view::npos) return false;
  const string_view before = string_view(text).substr(0, pos);
  return std::ranges::any_of(std::initializer_list<string_view>{"line ", "line: ", "column ", "col: "}, [&](string_view name) {
    return before.size() >= name.size() && SameWord(before.substr(before.size() - name.size()), name);
  });
}

// The text with each place where run stands whole shown as ***; the same
// letters elsewhere stay, or a short value would show where it is missing.
std::string MaskRun(const std::string& text, string_view run) {
  std::string result;
  size_t from = 0;
  for (size_t at = text.find(run); at != std::string::npos;) {
    if (!StandsWhole(text, at, at + run.size()) || IsPosition(text, at, run)) {
      at = text.find(run, at + 1);
      continue;
    }
    result.append(text, from, at - from);
    result += "***";
    from = at + run.size();
    at = text.find(run, from);
  }
  return result.append(text, from);
}

}  // namespace

std::string MaskPasswordsOfStatement(const std::string& message, const std::string& statementText) {
  std::string text = MaskPasswordLiterals(message);
  for (const string_view run : HiddenValues(statementText)) text = MaskRun(text, run);
  return text;
}

}  // namespace quaver
