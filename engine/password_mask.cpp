#include "engine/password_mask.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/my_string_list.h"
#include "engine/script_text.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

using std::string_view;

// A run of the text that holds a secret: the bytes [Begin, End) are shown
// as Shown.
struct THidden {
  size_t Begin;
  size_t End;
  std::string Shown;
  bool Bare = false;  // written without quotes: the engine reads its words as tokens
};
using THiddenList = std::vector<THidden>;

// Inline: the scan asks it for every byte of a statement.
inline bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}
bool IsBlank(char c) { return c != 0 && static_cast<unsigned char>(c) <= 32; }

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

// A string literal: '...' and "..." (a doubled quote stands for one) and
// q'<c>...<c>' (nothing inside ends it but its closer and a quote).
struct TLiteral {
  size_t ValueBegin = 0;  // the first character of its text
  size_t ValueEnd = 0;    // after its text: the closer, or the end
  size_t End = 0;         // after the literal
  char Quote = 0;         // the quote a doubled one stands for; 0 in a q-literal
  char Closer[3] = {};    // what an unclosed literal lacks; empty when closed (no string: a chain holds many)
};

bool StartsQLiteral(string_view text, size_t i) {
  return (text[i] == 'q' || text[i] == 'Q') && i + 1 < text.size() && text[i + 1] == '\'' &&
         (i == 0 || !IsScriptWordChar(text[i - 1]));
}

bool StartsLiteral(string_view text, size_t i) {
  return i < text.size() && (text[i] == '\'' || text[i] == '"' || StartsQLiteral(text, i));
}

TLiteral ReadLiteral(string_view text, size_t i) {
  TLiteral literal;
  literal.ValueEnd = literal.End = text.size();
  if (StartsQLiteral(text, i)) {
    literal.ValueBegin = std::min(i + 3, text.size());
    if (i + 2 >= text.size()) return literal;
    const std::string closer{QLiteralCloser(text[i + 2]), '\''};
    const size_t close = text.find(closer, i + 3);
    if (close == string_view::npos) {
      closer.copy(literal.Closer, closer.size());
    } else {
      literal.ValueEnd = close;
      literal.End = close + 2;
    }
    return literal;
  }
  const char quote = literal.Quote = text[i];
  literal.ValueBegin = i + 1;
  for (size_t j = text.find(quote, i + 1); j != string_view::npos; j = text.find(quote, j + 2)) {
    if (j + 1 < text.size() && text[j + 1] == quote) continue;
    literal.ValueEnd = j;
    literal.End = j + 1;
    return literal;
  }
  literal.Closer[0] = quote;
  return literal;
}

// The index after a comment that starts at i, or i when none starts there.
size_t CommentEnd(string_view text, size_t i) {
  if (text.substr(i, 2) == "--") return std::min(text.find_first_of("\r\n", i), text.size());
  if (text.substr(i, 2) == "/*") {
    const size_t end = text.find("*/", i + 2);
    return end == string_view::npos ? text.size() : end + 2;
  }
  return i;
}

size_t SkipBlanksAndComments(string_view text, size_t i) {
  for (;;) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) return i;
    const size_t end = CommentEnd(text, i);
    if (end == i) return i;
    i = end;
  }
}

size_t WordEnd(string_view text, size_t i) {
  while (i < text.size() && IsWordChar(text[i])) ++i;
  return i;
}

// The whole text of a literal shown as *** (an unclosed one closed).
THidden HiddenLiteral(const TLiteral& literal) {
  return {literal.ValueBegin, literal.ValueEnd, "***" + std::string(literal.Closer)};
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
  // Only a text that may hold one is read item by item.
  if (body.find('=') == string_view::npos || (!ContainsText(body, "PAS") && !ContainsText(body, "PWD"))) return;
  const std::string items(body);
  for (const TOptionItem& item : ReadBracedOptionItems(items)) {
    const size_t equals = item.Text.find('=');
    if (equals == std::string::npos || !IsPasswordItem(Trimmed(string_view(item.Text).substr(0, equals)))) continue;
    hidden.push_back({items.find('=', item.Begin) + 1, item.End, "***"});
  }
}

// Whether the statement opens a database (CONNECT, CREATE DATABASE or
// SCHEMA) or makes or changes a user (CREATE, ALTER, CREATE OR ALTER or
// RECREATE USER, ALTER CURRENT USER): only there a PASSWORD may take a
// value without quotes.
bool TakesBarePassword(string_view text) {
  std::vector<string_view> words;
  for (size_t i = SkipBlanksAndComments(text, 0); words.size() < 4 && i < text.size() && IsWordChar(text[i]);) {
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

// The index after an unquoted value: up to a blank, ";" or a comment.
size_t BareValueEnd(string_view text, size_t i) {
  while (i < text.size() && !IsBlank(text[i]) && text[i] != ';' && CommentEnd(text, i) == i) ++i;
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
// property setter the index of the argument that names the property.
struct TPasswordArgument {
  string_view Function;
  size_t Password;
  size_t Property;
};
constexpr size_t kAlways = SIZE_MAX;
constexpr TPasswordArgument kPasswordArguments[] = {
    {"vlmc_smtp_SendMail", 3, kAlways},
    {"vlmc_pop3_SetProperty", 2, 1},
};

// A call of such a built-in whose arguments are being read.
struct TPasswordCall {
  const TPasswordArgument* Function;
  int Depth;                   // the bracket depth of its arguments
  size_t Argument = 0;         // the argument being read
  size_t Tokens = 0;           // the tokens read of it
  bool NamesPassword = false;  // its property argument is one literal naming a password item
  bool Hiding() const {
    return Argument == Function->Password && (Function->Property == kAlways || NamesPassword);
  }
};

// A user and password written into a URL ("scheme://user:password@host"):
// the password, which may hold "@" and "/", up to the last "@" of the URL.
void HideUrlPasswords(string_view text, THiddenList& hidden) {
  size_t urlEnd = 0;
  size_t lastAt = string_view::npos;
  for (size_t at = text.find("://"); at != string_view::npos; at = text.find("://", at + 3)) {
    const size_t user = at + 3;
    // URLs in one run of text share its end and its last "@".
    if (user > urlEnd) {
      urlEnd = std::min(text.find_first_of("'\" \t\r\n;", user), text.size());
      lastAt = text.substr(user, urlEnd - user).rfind('@');
      if (lastAt != string_view::npos) lastAt += user;
    }
    if (lastAt == string_view::npos || lastAt < user) continue;
    const size_t colon = text.substr(0, lastAt).find(':', user);
    if (colon == string_view::npos) continue;
    if (text.substr(user, colon - user).find_first_of("/?#@") != string_view::npos) continue;
    // host:port/path@x names no user.
    const size_t digits = text.find_first_not_of("0123456789", colon + 1);
    if (digits > colon + 1 && digits < lastAt && text[digits] == '/') continue;
    hidden.push_back({colon + 1, lastAt, "***"});
  }
}

// In text order, each run at most once: runs that overlap become one. In
// place, and sorted only when out of order: a large text may hold many runs.
void Merge(THiddenList& hidden) {
  if (!std::ranges::is_sorted(hidden, {}, &THidden::Begin)) std::ranges::stable_sort(hidden, {}, &THidden::Begin);
  size_t kept = 0;
  for (THidden& run : hidden) {
    if (kept > 0 && (run.Begin < hidden[kept - 1].End || run.Begin == hidden[kept - 1].Begin)) {
      THidden& last = hidden[kept - 1];
      if (run.End > last.End) {
        last.End = run.End;
        last.Shown = std::move(run.Shown);
      }
      last.Bare = last.Bare || run.Bare;
      continue;
    }
    if (&run != &hidden[kept]) hidden[kept] = std::move(run);
    ++kept;
  }
  hidden.erase(hidden.begin() + static_cast<std::ptrdiff_t>(kept), hidden.end());
}

THiddenList HiddenRunsOf(string_view text);

// A piece of a statement written as literals joined by ||: where its text
// stands in the joined text and in the script.
struct TPiece {
  size_t JoinedBegin;
  size_t JoinedEnd;
  TLiteral Literal;
  std::vector<size_t> Halved;  // joined positions of quotes written doubled
};

// Where a position of the joined text stands in the script.
size_t ScriptPosition(const TPiece& piece, size_t joined) {
  const auto halvedBefore = std::lower_bound(piece.Halved.begin(), piece.Halved.end(), joined) - piece.Halved.begin();
  return piece.Literal.ValueBegin + (joined - piece.JoinedBegin) + static_cast<size_t>(halvedBefore);
}

// Where the next literal of a chain starts after a literal that ends at
// end: after || and a quote; npos when the chain ends.
size_t NextInChain(string_view text, size_t end) {
  const size_t bar = SkipBlanksAndComments(text, end);
  if (text.substr(bar, 2) != "||") return string_view::npos;
  const size_t i = SkipBlanksAndComments(text, bar + 2);
  return i < text.size() && (text[i] == '\'' || StartsQLiteral(text, i)) ? i : string_view::npos;
}

// The literals of a chain, as EXECUTE STATEMENT takes one: 'a' || q'{b}'
// || 'c'. A password may stand in one piece after a PASSWORD in another.
// Counted first: a long chain is held once, never moved as it grows.
std::vector<TPiece> ReadChain(string_view text, size_t i) {
  size_t count = 1;
  for (size_t at = i; (at = NextInChain(text, ReadLiteral(text, at).End)) != string_view::npos;) ++count;
  std::vector<TPiece> pieces;
  pieces.reserve(count);
  size_t joined = 0;
  for (;;) {
    TPiece piece{joined, joined, ReadLiteral(text, i), {}};
    const TLiteral& literal = piece.Literal;
    if (literal.Quote == '\'') {
      const string_view value = text.substr(literal.ValueBegin, literal.ValueEnd - literal.ValueBegin);
      for (size_t j = value.find("''"); j != string_view::npos; j = value.find("''", j + 2))
        piece.Halved.push_back(joined + j - piece.Halved.size());
    }
    piece.JoinedEnd = joined += literal.ValueEnd - literal.ValueBegin - piece.Halved.size();
    i = NextInChain(text, literal.End);
    pieces.push_back(std::move(piece));
    if (i == string_view::npos) return pieces;
  }
}

// Whether more than literals follows a chain: its text goes on in a value
// the text does not show.
bool GoesOn(string_view text, const std::vector<TPiece>& pieces) {
  return text.substr(SkipBlanksAndComments(text, pieces.back().Literal.End), 2) == "||";
}

// The statement the pieces spell, their doubled quotes halved.
std::string JoinedText(string_view text, const std::vector<TPiece>& pieces) {
  std::string joined;
  for (const TPiece& piece : pieces) {
    const TLiteral& literal = piece.Literal;
    size_t from = literal.ValueBegin;
    for (size_t halved : piece.Halved) {
      const size_t at = ScriptPosition(piece, halved);
      joined.append(text, from, at + 1 - from);
      from = at + 2;
    }
    joined.append(text, from, literal.ValueEnd - from);
  }
  return joined;
}

std::string Doubled(const std::string& shown, char quote) {
  return quote == 0 ? shown : StringReplace(shown, std::string(1, quote), std::string(2, quote), {true, false});
}

// A run hidden in the joined text, hidden in each piece it reaches from
// the first given on; the last of them shows what the run shows.
void HideInPieces(const THidden& run, const std::vector<TPiece>& pieces, size_t first, THiddenList& hidden) {
  for (size_t p = first; p < pieces.size(); ++p) {
    const TPiece& piece = pieces[p];
    const size_t begin = std::max(run.Begin, piece.JoinedBegin);
    if (run.End > piece.JoinedEnd && p + 1 < pieces.size()) {
      if (begin < piece.JoinedEnd)
        hidden.push_back({ScriptPosition(piece, begin), ScriptPosition(piece, piece.JoinedEnd), "***"});
      continue;
    }
    hidden.push_back(
        {ScriptPosition(piece, begin), ScriptPosition(piece, run.End), Doubled(run.Shown, piece.Literal.Quote)});
    return;
  }
}

// Whether a text may hide anything at all: it names a password (PASSWORD,
// a password item), a built-in or a URL.
bool MayHidePasswords(string_view text) {
  return ContainsText(text, "PAS") || ContainsText(text, "PWD") || ContainsText(text, "VLMC_") ||
         text.find("://") != string_view::npos;
}

// The text a chain of literals spells, read as the engine or a built-in
// reads it: a parameter string whose items go on across pieces, or a
// statement masked as if it stood alone, at any depth. A literal without
// doubled quotes is read in place. A value the chain's text ends in goes on
// beyond it: nothing is shown for its missing part.
void HideInChain(string_view text, const std::vector<TPiece>& pieces, THiddenList& hidden) {
  const bool mayHide = std::ranges::any_of(pieces, [&](const TPiece& piece) {
    return MayHidePasswords(text.substr(piece.Literal.ValueBegin, piece.Literal.ValueEnd - piece.Literal.ValueBegin));
  });
  if (!mayHide) return;
  const TLiteral& first = pieces.front().Literal;
  std::string joined;
  string_view spelt = text.substr(first.ValueBegin, first.ValueEnd - first.ValueBegin);
  if (pieces.size() > 1 || !pieces.front().Halved.empty()) spelt = joined = JoinedText(text, pieces);
  THiddenList runs = HiddenRunsOf(spelt);
  HidePasswordItems(spelt, runs);
  Merge(runs);
  const bool goesOn = GoesOn(text, pieces);
  // The runs in text order: each piece is passed once.
  size_t piece = 0;
  for (const THidden& run : runs) {
    if (goesOn && run.Begin == spelt.size()) continue;
    while (piece + 1 < pieces.size() && pieces[piece].JoinedEnd < run.Begin) ++piece;
    HideInPieces(run, pieces, piece, hidden);
  }
}

// Reads a statement's tokens once, comments between them as blanks, and
// collects what it shows of its passwords.
class TPasswordReader {
 public:
  explicit TPasswordReader(string_view text) : text_(text), bare_(TakesBarePassword(text)) {}

  THiddenList Read() {
    size_t i = 0;
    while (i < text_.size()) {
      const char c = text_[i];
      const size_t comment = CommentEnd(text_, i);
      if (IsBlank(c) || comment != i)
        i = std::max(comment, i + 1);
      else if (c == '\'' || StartsQLiteral(text_, i))
        i = ReadChainAt(i);
      else if (c == '"')
        i = ReadQuotedAt(i);
      else if (IsWordChar(c))
        i = ReadWordAt(i);
      else
        i = ReadSignAt(i);
    }
    HideUrlPasswords(text_, hidden_);
    Merge(hidden_);
    return std::move(hidden_);
  }

 private:
  // A token read at the level of the innermost built-in call.
  void CountToken(bool namesPassword) {
    nameNext_ = false;
    if (calls_.empty()) return;
    TPasswordCall& call = calls_.back();
    if (call.Argument == call.Function->Property) call.NamesPassword = call.Tokens == 0 && namesPassword;
    ++call.Tokens;
  }

  void HideLiteral(const TLiteral& literal) { hidden_.push_back(HiddenLiteral(literal)); }

  size_t ReadChainAt(size_t i) {
    const std::vector<TPiece> pieces = ReadChain(text_, i);
    const TLiteral& first = pieces.front().Literal;
    CountToken(pieces.size() == 1 &&
               IsPasswordItem(Trimmed(text_.substr(first.ValueBegin, first.ValueEnd - first.ValueBegin))));
    lastWord_ = {};
    if (hidingCalls_ > 0)
      for (const TPiece& piece : pieces) HideLiteral(piece.Literal);
    else
      HideInChain(text_, pieces, hidden_);
    return pieces.back().Literal.End;
  }

  size_t ReadQuotedAt(size_t i) {
    const TLiteral literal = ReadLiteral(text_, i);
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
    if (named) return end;
    if (SameWord(word, "USER")) nameNext_ = !SameWord(previous, "CURRENT");
    if (SameWord(word, "STATEMENT") && SameWord(previous, "EXECUTE")) executeStatement_ = true;
    if (SameWord(word, "PASSWORD")) return ReadPasswordValue(end);
    for (const TPasswordArgument& function : kPasswordArguments) {
      if (!SameWord(word, function.Function)) continue;
      const size_t open = Skip(end);
      if (open >= text_.size() || text_[open] != '(') break;
      calls_.push_back({&function, ++depth_});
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
      call.Tokens = 0;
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
      const TLiteral literal = ReadLiteral(text_, i);
      HideLiteral(literal);
      return literal.End;
    }
    const std::vector<TPiece> pieces = ReadChain(text_, i);
    for (const TPiece& piece : pieces) HideLiteral(piece.Literal);
    return pieces.back().Literal.End;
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
      hidden_.push_back({value, BareValueEnd(text_, value), "***", true});
      return BareValueEnd(text_, value);
    }
    return HideExpression(value);
  }

  // Whether the value at i is written without quotes: no literal, bracket,
  // parameter, call or literal with its character set.
  bool IsBareValue(size_t i) const {
    if (StartsLiteral(text_, i) || std::string_view("(:=,)|").find(text_[i]) != string_view::npos) return false;
    if (!IsWordChar(text_[i])) return true;
    const size_t after = Skip(WordEnd(text_, i));
    return !IntroducesLiteral(i) && !(after < text_.size() && text_[after] == '(');
  }

  // An expression up to the next clause, the end of the statement or of
  // its bracket: its literals and the numbers it joins hidden.
  size_t HideExpression(size_t i) {
    int depth = 0;
    for (bool first = true;; first = false) {
      i = Skip(i);
      if (i >= text_.size()) return i;
      const char c = text_[i];
      if (StartsLiteral(text_, i)) {
        i = HideChainAt(i);
      } else if (IsWordChar(c)) {
        const size_t end = WordEnd(text_, i);
        if (depth == 0 && !first && OpensClause(text_.substr(i, end - i))) return i;
        if (depth == 0 && c >= '0' && c <= '9') hidden_.push_back({i, end, "***"});
        i = end;
      } else if ((c == ')' || c == ';' || c == ',') && depth == 0) {
        return i;
      } else {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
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
  std::string result;
  size_t copied = 0;
  for (const THidden& run : hidden) {
    result.append(text, copied, run.Begin - copied);
    result += run.Shown;
    copied = run.End;
  }
  return result.append(text, copied);
}

}  // namespace

std::string MaskPasswordLiterals(const std::string& text) { return Shown(text, HiddenRunsOf(text)); }

const std::string& MaskPasswordLiterals(const std::string& text, std::string& masked) {
  const THiddenList hidden = HiddenRunsOf(text);
  if (hidden.empty()) return text;
  masked = Shown(text, hidden);
  return masked;
}

namespace {

// The values MaskPasswordLiterals hides in the text, and of one written
// without quotes each word of three or more characters, as the engine
// reads it as a token of its own and may name it. Each value once, read
// in place: a large text may hide the same one many times.
std::vector<string_view> HiddenValues(const std::string& text) {
  std::unordered_set<string_view> seen;
  for (const THidden& run : HiddenRunsOf(text)) {
    if (run.End == run.Begin) continue;
    const string_view value = string_view(text).substr(run.Begin, run.End - run.Begin);
    seen.insert(value);
    for (size_t i = 0; run.Bare && i < value.size();) {
      const size_t end = WordEnd(value, i);
      if (end - i >= 3 && end - i < value.size()) seen.insert(value.substr(i, end - i));
      i = std::max(end, i + 1);
    }
  }
  std::vector<string_view> values(seen.begin(), seen.end());
  // The longest first: a shorter one inside it is no whole word of it.
  std::ranges::sort(values, [](string_view a, string_view b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
  return values;
}

bool IsMessageBlank(const std::string& text, size_t i) { return i >= text.size() || IsBlank(text[i]); }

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
    case '=': return IsBlank(after) || std::string_view(";)'\"").find(after) != std::string_view::npos || endsSentence;
    default: return IsBlank(before) && (IsBlank(after) || endsSentence);
  }
}

// The text with each place where run stands whole shown as ***; the same
// letters elsewhere stay, or a short value would show where it is missing.
std::string MaskRun(const std::string& text, string_view run) {
  std::string result;
  size_t from = 0;
  for (size_t at = text.find(run); at != std::string::npos;) {
    if (!StandsWhole(text, at, at + run.size())) {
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
