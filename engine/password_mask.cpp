#include "engine/password_mask.h"

#include <algorithm>
#include <cctype>
#include <string_view>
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
  std::string Closer;     // what an unclosed literal lacks; empty when closed
};

bool StartsQLiteral(string_view text, size_t i) {
  return (text[i] == 'q' || text[i] == 'Q') && i + 1 < text.size() && text[i + 1] == '\'' &&
         (i == 0 || !IsScriptWordChar(text[i - 1]));
}

bool StartsLiteral(string_view text, size_t i) {
  return text[i] == '\'' || text[i] == '"' || StartsQLiteral(text, i);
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
      literal.Closer = closer;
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
  literal.Closer.assign(1, quote);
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
  return {literal.ValueBegin, literal.ValueEnd, "***" + literal.Closer};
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

// A parameter string in a literal ('DBName=x;password=y', 'DSN=d;PWD=y'),
// its items found as the option reader finds them: the value of each
// password item, an ODBC value in braces up to its close.
void HidePasswordItems(string_view text, const TLiteral& literal, THiddenList& hidden) {
  const string_view body = text.substr(literal.ValueBegin, literal.ValueEnd - literal.ValueBegin);
  // Only a text that may hold one is read item by item.
  if (body.find('=') == string_view::npos || (!ContainsText(body, "PAS") && !ContainsText(body, "PWD"))) return;
  const std::string items(body);
  for (const TOptionItem& item : ReadBracedOptionItems(items)) {
    const size_t equals = item.Text.find('=');
    if (equals == std::string::npos || !IsPasswordItem(Trimmed(string_view(item.Text).substr(0, equals)))) continue;
    const size_t value = items.find('=', item.Begin) + 1;
    hidden.push_back({literal.ValueBegin + value, literal.ValueBegin + item.End, "***"});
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

// The spans of the arguments of a call whose "(" is at open, up to its ")"
// (or the end): literals, comments and nested brackets skipped.
std::vector<std::pair<size_t, size_t>> CallArguments(string_view text, size_t open) {
  std::vector<std::pair<size_t, size_t>> arguments;
  size_t begin = open + 1;
  int depth = 0;
  size_t i = begin;
  while (i < text.size()) {
    const char c = text[i];
    if (StartsLiteral(text, i)) {
      i = ReadLiteral(text, i).End;
      continue;
    }
    if (CommentEnd(text, i) != i) {
      i = CommentEnd(text, i);
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && depth-- == 0) break;
    if (c == ',' && depth == 0) {
      arguments.emplace_back(begin, i);
      begin = i + 1;
    }
    ++i;
  }
  arguments.emplace_back(begin, i);
  return arguments;
}

// Each literal of the part [begin, end) of the text shown as ***.
void HideLiteralsIn(string_view text, size_t begin, size_t end, THiddenList& hidden) {
  for (size_t i = begin; i < end;) {
    if (StartsLiteral(text, i)) {
      const TLiteral literal = ReadLiteral(text, i);
      hidden.push_back(HiddenLiteral(literal));
      i = literal.End;
    } else {
      i = std::max(CommentEnd(text, i), i + 1);
    }
  }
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

// Whether the argument is a literal that names a password item.
bool NamesPassword(string_view text, std::pair<size_t, size_t> argument) {
  const size_t at = SkipBlanksAndComments(text, argument.first);
  if (at >= argument.second || !StartsLiteral(text, at)) return false;
  const TLiteral literal = ReadLiteral(text, at);
  return SkipBlanksAndComments(text, literal.End) >= argument.second &&
         IsPasswordItem(Trimmed(text.substr(literal.ValueBegin, literal.ValueEnd - literal.ValueBegin)));
}

// The password argument of a call of such a built-in whose name ends at
// nameEnd: its literals hidden.
void HidePasswordArgument(string_view text, size_t nameEnd, const TPasswordArgument& function, THiddenList& hidden) {
  const size_t open = SkipBlanksAndComments(text, nameEnd);
  if (open >= text.size() || text[open] != '(') return;
  const auto arguments = CallArguments(text, open);
  if (arguments.size() <= function.Password) return;
  if (function.Property != kAlways && !NamesPassword(text, arguments[function.Property])) return;
  HideLiteralsIn(text, arguments[function.Password].first, arguments[function.Password].second, hidden);
}

// A user and password written into a URL ("scheme://user:password@host"):
// the password.
void HideUrlPasswords(string_view text, THiddenList& hidden) {
  for (size_t at = text.find("://"); at != string_view::npos; at = text.find("://", at + 3)) {
    const size_t user = at + 3;
    const size_t end = text.find_first_of("@/?#'\" \t\r\n;", user);
    if (end == string_view::npos || text[end] != '@') continue;
    const size_t colon = text.find(':', user);
    if (colon > end) continue;
    hidden.push_back({colon + 1, end, "***"});
  }
}

// In text order, each run at most once: runs that overlap become one.
void Merge(THiddenList& hidden) {
  std::ranges::stable_sort(hidden, {}, &THidden::Begin);
  THiddenList merged;
  for (THidden& run : hidden) {
    if (!merged.empty() && (run.Begin < merged.back().End || run.Begin == merged.back().Begin)) {
      THidden& last = merged.back();
      if (run.End > last.End) {
        last.End = run.End;
        last.Shown = std::move(run.Shown);
      }
      continue;
    }
    merged.push_back(std::move(run));
  }
  hidden = std::move(merged);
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

// The literals of a chain, as EXECUTE STATEMENT takes one: 'a' || q'{b}'
// || 'c'. A password may stand in one piece after a PASSWORD in another.
std::vector<TPiece> ReadChain(string_view text, size_t i) {
  std::vector<TPiece> pieces;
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
    pieces.push_back(std::move(piece));
    const size_t bar = SkipBlanksAndComments(text, literal.End);
    if (text.substr(bar, 2) != "||") return pieces;
    i = SkipBlanksAndComments(text, bar + 2);
    if (i >= text.size() || !(text[i] == '\'' || StartsQLiteral(text, i))) return pieces;
  }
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

// A run hidden in the joined text, hidden in each piece it reaches; the
// last of them shows what the run shows.
void HideInPieces(const THidden& run, const std::vector<TPiece>& pieces, THiddenList& hidden) {
  for (size_t p = 0; p < pieces.size(); ++p) {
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

// The statement a chain of literals spells, masked as if it stood alone,
// at any depth. A literal without doubled quotes is read in place.
void HideInStatementChain(string_view text, const std::vector<TPiece>& pieces, THiddenList& hidden) {
  const bool mayHide = std::ranges::any_of(pieces, [&](const TPiece& piece) {
    return MayHidePasswords(text.substr(piece.Literal.ValueBegin, piece.Literal.ValueEnd - piece.Literal.ValueBegin));
  });
  if (!mayHide) return;
  const TLiteral& first = pieces.front().Literal;
  std::string joined;
  string_view statement = text.substr(first.ValueBegin, first.ValueEnd - first.ValueBegin);
  if (pieces.size() > 1 || !pieces.front().Halved.empty()) statement = joined = JoinedText(text, pieces);
  for (const THidden& run : HiddenRunsOf(statement)) HideInPieces(run, pieces, hidden);
}

// The value after a PASSWORD keyword that ends at end: a literal, or in
// statements that take one a bare value. The index after it.
size_t HidePasswordValue(string_view text, size_t end, bool takesBarePassword, THiddenList& hidden) {
  const size_t value = SkipBlanksAndComments(text, end);
  if (value >= text.size()) return end;
  if (text[value] == '"') {
    const TLiteral literal = ReadLiteral(text, value);
    hidden.push_back(HiddenLiteral(literal));
    return literal.End;
  }
  if (StartsLiteral(text, value)) {
    const std::vector<TPiece> pieces = ReadChain(text, value);
    for (const TPiece& piece : pieces) hidden.push_back(HiddenLiteral(piece.Literal));
    return pieces.back().Literal.End;
  }
  if (!takesBarePassword || BareValueEnd(text, value) == value) return end;
  hidden.push_back({value, BareValueEnd(text, value), "***"});
  return BareValueEnd(text, value);
}

// The index after the word that starts at i, with what it shows hidden.
size_t HideAfterWord(string_view text, size_t i, bool takesBarePassword, THiddenList& hidden) {
  const size_t end = WordEnd(text, i);
  const string_view word = text.substr(i, end - i);
  if (SameWord(word, "PASSWORD")) return HidePasswordValue(text, end, takesBarePassword, hidden);
  for (const TPasswordArgument& function : kPasswordArguments)
    if (SameWord(word, function.Function)) HidePasswordArgument(text, end, function, hidden);
  return end;
}

// One pass over the text; nothing is copied but a statement written in
// pieces or with doubled quotes.
THiddenList HiddenRunsOf(string_view text) {
  const bool takesBarePassword = TakesBarePassword(text);
  THiddenList hidden;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\'' || StartsQLiteral(text, i)) {
      const std::vector<TPiece> pieces = ReadChain(text, i);
      for (const TPiece& piece : pieces) HidePasswordItems(text, piece.Literal, hidden);
      HideInStatementChain(text, pieces, hidden);
      i = pieces.back().Literal.End;
    } else if (text[i] == '"') {
      i = ReadLiteral(text, i).End;
    } else if (CommentEnd(text, i) != i) {
      i = CommentEnd(text, i);
    } else if (IsWordChar(text[i])) {
      i = HideAfterWord(text, i, takesBarePassword, hidden);
    } else {
      ++i;
    }
  }
  HideUrlPasswords(text, hidden);
  Merge(hidden);
  return hidden;
}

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

// The values MaskPasswordLiterals hides in the text.
std::vector<std::string> HiddenValues(const std::string& text) {
  std::vector<std::string> values;
  for (const THidden& run : HiddenRunsOf(text))
    if (run.End > run.Begin) values.push_back(text.substr(run.Begin, run.End - run.Begin));
  return values;
}

// A letter of any script goes on a word as an ASCII one does.
bool IsTokenChar(char c) { return IsWordChar(c) || static_cast<unsigned char>(c) >= 0x80; }

// Whether the run of size bytes at pos stands as a token of its own: no
// word of the text goes on across either of its ends.
bool StandsAlone(const std::string& text, size_t pos, size_t size) {
  if (IsTokenChar(text[pos]) && pos > 0 && IsTokenChar(text[pos - 1])) return false;
  const size_t end = pos + size;
  return !(IsTokenChar(text[end - 1]) && end < text.size() && IsTokenChar(text[end]));
}

// The text with each place where run stands alone shown as ***; the same
// letters inside other words stay, or a short value would show where it
// is missing.
std::string MaskRun(const std::string& text, const std::string& run) {
  std::string result;
  size_t from = 0;
  for (size_t at = text.find(run); at != std::string::npos;) {
    if (!StandsAlone(text, at, run.size())) {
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
  const std::vector<std::string> hidden = HiddenValues(statementText);
  std::string text = MaskPasswordLiterals(message);
  for (const std::string& run : hidden) text = MaskRun(text, run);
  // A server names the token it stopped at, which may be part of a value.
  std::string result;
  for (size_t i = 0; i < text.size();) {
    size_t end = i;
    while (end < text.size() && IsWordChar(text[end])) ++end;
    if (end == i) {
      result += text[i++];
      continue;
    }
    const std::string word = text.substr(i, end - i);
    const bool inValue = word.size() >= 3 && std::ranges::any_of(hidden, [&](const std::string& run) {
                           return run.find(word) != std::string::npos;
                         });
    result += inValue ? "***" : word;
    i = end;
  }
  return result;
}

}  // namespace quaver
