// Text built-ins: trimming, case, copying, searching, replacing, splitting,
// joining, formatting and quoting.
#include <algorithm>

#include "block/block_functions.h"
#include "block/var.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "builtins/reserved_words.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Bit of the Options argument of vlmc_ParseCSVLine, tested with & in CSVValue.
constexpr int32_t csvEmptyStringAsNull = 1;

// Arguments come off the list last first, so the pops here and in the handlers below run against
// the declared order. Index is 1-based and counts bytes; anything below 1 is raised to 1, so
// ("abcdef", 0, 2) gives "ab".
void vlmc_Copy(TVarItemList& args, TVLMBlock*, Variant& result) {
  const int32_t count = PopValue(args).AsInteger();
  const int32_t index = std::max(1, PopValue(args).AsInteger());
  const std::string s = PopValue(args).AsString();
  result = std::string();
  // Both tests guard substr: it throws for a start beyond the end, and a negative count turned
  // into size_t would take the whole rest.
  if (count <= 0 || static_cast<size_t>(index) > s.size()) return;
  result = s.substr(static_cast<size_t>(index) - 1, static_cast<size_t>(count));
}

void vlmc_Trim(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant s = PopValue(args);
  result = s.IsNull() ? Variant::Null() : Variant(Trim(s.AsString()));
}

void vlmc_Chr(TVarItemList& args, TVLMBlock*, Variant& result) {
  // Only the low eight bits count: 321 & 0xFF is 65, "A". The answer is one byte, so values from
  // 128 up do not form a UTF-8 character by themselves.
  result = std::string(1, static_cast<char>(PopValue(args).AsInteger() & 0xFF));
}

void vlmc_Ord(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant s = PopValue(args);
  const std::string text = s.IsNull() ? std::string() : s.AsString();
  // The unsigned cast keeps bytes from 0x80 up at 128 to 255; where char is signed they would come
  // out negative. NULL and empty text both answer 0.
  result = text.empty() ? 0 : static_cast<int>(static_cast<unsigned char>(text[0]));
}

void vlmc_FormatIdent(TVarItemList& args, TVLMBlock*, Variant& result) {
  std::string ident = QuoteIdentIfNeeded(PopValue(args).AsString());
  // QuoteIdentIfNeeded looks at characters only, so a reserved word such as SELECT comes back bare
  // and is quoted here. A leading quote means it has been quoted already and must not be quoted
  // twice.
  if (!ident.empty() && ident[0] != '"' && IsReservedWord(ident)) ident = AnsiQuotedStr(ident, '"');
  result = ident;
}

void vlmc_Pos(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant s = PopValue(args);
  const Variant sub = PopValue(args);
  result = sub.IsNull() || s.IsNull() ? 0 : Pos(sub.AsString(), s.AsString());
}

void vlmc_Length(TVarItemList& args, TVLMBlock*, Variant& result) {
  // Bytes, not characters: "é" in UTF-8 counts as 2.
  result = static_cast<int>(PopValue(args).AsString().size());
}

void vlmc_AnsiUpperCase(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = AnsiUpperCase(PopValue(args).AsString());
}

void vlmc_AnsiLowerCase(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = AnsiLowerCase(PopValue(args).AsString());
}

void vlmc_IntToHex(TVarItemList& args, TVLMBlock*, Variant& result) {
  const int32_t digits = PopValue(args).AsInteger();
  const int32_t value = PopValue(args).AsInteger();
  // The cast hands a negative number over as its 32-bit pattern: -1 becomes 0xFFFFFFFF.
  result = IntToHex(static_cast<uint32_t>(value), digits);
}

// The first character of a quote or delimiter argument: a whole UTF-8
// character when the texts it works on are valid UTF-8 too, else a byte.
std::string FirstCharacter(const std::string& option, bool utf8) {
  return option.substr(0, CharacterLength(option, 0, utf8));
}

void vlmc_QuotedStr(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string quote = PopValue(args).AsString();
  const Variant s = PopValue(args);
  // With no quote the value goes back untouched, so NULL stays NULL and a number keeps its type.
  if (quote.empty()) {
    result = s;
    return;
  }
  const std::string text = s.AsString();
  result = AnsiQuotedStr(text, FirstCharacter(quote, IsUtf8(text) && IsUtf8(quote)));
}

void vlmc_CRLF(TVarItemList&, TVLMBlock*, Variant& result) { result = "\r\n"; }

void vlmc_Concat(TVarItemList& args, TVLMBlock*, Variant& result) {
  std::string text;
  for (const Variant& value : PopVariadic(args)) text += value.AsString();
  result = text;
}

// Floating values, currency and dates print as currency (four places);
// NULL, Booleans and bytes as 0.
FormatArg ToFormatArg(const Variant& value) {
  if (value.IsString()) return FormatArg(value.AsString());
  if (value.IsFloat() || value.IsCurrency() || value.IsDate()) return FormatArg(value.AsCurrency());
  if (value.IsInteger() && value.VarType() != varByte) return FormatArg(value.AsInt64());
  return FormatArg(0);
}

void vlmc_Format(TVarItemList& args, TVLMBlock*, Variant& result) {
  std::vector<Variant> values = PopVariadic(args);
  // Without arguments the result is left as the caller set it.
  if (values.empty()) return;
  // A lone argument is not treated as a format: it keeps its type, and its percent signs are not
  // interpreted.
  if (values.size() == 1) {
    result = values[0];
    return;
  }
  std::vector<FormatArg> formatArgs;
  for (size_t i = 1; i < values.size(); ++i) formatArgs.push_back(ToFormatArg(values[i]));
  result = Format(values[0].AsString(), std::span<const FormatArg>(formatArgs));
}

// Takes the whole rest after each separator, however long.
void vlmc_Explode(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string s = PopValue(args).AsString();
  const std::string separator = PopValue(args).AsString();
  std::vector<Variant> parts;
  size_t from = 0;
  // An empty separator is found at once without moving on, so the loop would never end; the text
  // stays one part.
  if (!separator.empty()) {
    for (size_t at = s.find(separator); at != std::string::npos; at = s.find(separator, from)) {
      parts.emplace_back(s.substr(from, at - from));
      from = at + separator.size();
    }
  }
  // The rest is added even when empty, so the array has one part more than separators found:
  // "a,b," gives "a", "b" and "", and an empty text gives one empty part.
  parts.emplace_back(s.substr(from));
  result = VarArrayOf(parts);
}

void vlmc_StringReplace(TVarItemList& args, TVLMBlock*, Variant& result) {
  const int32_t flags = PopValue(args).AsInteger();
  const std::string newPattern = PopValue(args).AsString();
  const std::string oldPattern = PopValue(args).AsString();
  const std::string s = PopValue(args).AsString();
  // Bit 0 sets the first flag and bit 1 the second, so 3 sets both; higher bits are ignored.
  result = StringReplace(s, oldPattern, newPattern, TReplaceFlags{(flags & 1) != 0, (flags & 2) != 0});
}

void vlmc_FormatFloat(TVarItemList& args, TVLMBlock*, Variant& result) {
  // Popped in a statement of its own, because two pops among the arguments of one call would run
  // in an unspecified order.
  const double value = PopValue(args).AsDouble();
  result = FormatFloat(PopValue(args).AsString(), value);
}

// One field of a CSV line: dequoted when quoted, NULL when empty and asked
// for, else as collected.
Variant CSVValue(const std::string& field, const std::string& quote, int32_t options) {
  // The trimmed copy serves the tests and the dequoting: blanks before an opening quote do not
  // matter, while an unquoted field keeps its blanks. A field of blanks alone counts as empty for
  // the NULL option.
  const std::string trimmed = Trim(field);
  size_t start = 0;
  if (StartsStr(quote, trimmed)) return AnsiExtractQuotedStr(trimmed, start, quote);
  if (trimmed.empty() && (options & csvEmptyStringAsNull)) return Variant::Null();
  return field;
}

// The delimiters and the quote are characters of the line: whole UTF-8
// characters when all three texts are valid UTF-8, else bytes.
void vlmc_ParseCSVLine(TVarItemList& args, TVLMBlock*, Variant& result) {
  const int32_t options = PopValue(args).AsInteger();
  std::string delimiters = PopValue(args).AsString();
  const std::string quoteChar = PopValue(args).AsString();
  const std::string line = PopValue(args).AsString();
  TVar& dest = PopVariable(args, "DestValues");
  result = 0;
  dest.Clear(false);
  // The delimiters are a set, not a sequence: with ",;" the line "a;b,c" splits into three fields.
  if (delimiters.empty()) delimiters.push_back(',');
  const bool utf8 = IsUtf8(line) && IsUtf8(quoteChar) && IsUtf8(delimiters);
  // A NUL byte stands in for a missing quote, so a line without NUL bytes has no quoted fields.
  const std::string quote = quoteChar.empty() ? std::string(1, '\0') : FirstCharacter(quoteChar, utf8);
  int32_t stored = 0;
  std::string field;
  bool inQuotes = false;
  for (size_t pos = 0; pos < line.size();) {
    const std::string_view c(line.data() + pos, CharacterLength(line, pos, utf8));
    pos += c.size();
    // In valid UTF-8 a character's bytes stand only where a character begins.
    if (inQuotes || delimiters.find(c) == std::string::npos) {
      // Quotes stay in the field for CSVValue to remove. A doubled quote flips the state twice, so
      // in "a""b,c" (outer quotes included) the comma is still inside and does not split.
      if (c == quote) inQuotes = !inQuotes;
      field += c;
      continue;
    }
    dest.SetItemByIndex(stored++, CSVValue(field, quote, options));
    field.clear();
  }
  // A last field that is blank is not stored: "a,b," answers 2, whereas "a,,b" answers 3 because
  // the delimiter closes the empty middle field.
  if (!Trim(field).empty()) dest.SetItemByIndex(stored++, CSVValue(field, quote, options));
  result = stored;
}

// Valid UTF-8 turns character by character and stays valid; other text
// turns byte by byte.
void vlmc_StringTurn(TVarItemList& args, TVLMBlock*, Variant& result) {
  std::string s = PopValue(args).AsString();
  const bool utf8 = IsUtf8(s);
  std::reverse(s.begin(), s.end());
  // Turned, a character's continuation bytes come before its lead byte: each
  // run goes back into its own order.
  for (size_t start = 0; utf8 && start < s.size();) {
    // The scan needs no bounds check: in valid UTF-8 each continuation run, once turned, is
    // followed by its lead byte.
    size_t lead = start;
    while (IsUtf8Continuation(s[lead])) ++lead;
    // "aé" is 61 C3 A9, turned A9 C3 61; reversing the run A9 C3 gives C3 A9 61, "éa". A
    // single-byte character is a run of one and stays put.
    std::reverse(s.begin() + static_cast<std::ptrdiff_t>(start), s.begin() + static_cast<std::ptrdiff_t>(lead) + 1);
    start = lead + 1;
  }
  result = s;
}

}  // namespace

// A name stays bare only if it starts with A to Z and goes on with A to Z, digits, _ or $. ORDERS
// passes, while Orders and 1A are quoted; lower case needs it because Firebird folds unquoted
// names to upper case. Reserved words are not looked at here; vlmc_FormatIdent adds that check.
std::string QuoteIdentIfNeeded(const std::string& name) {
  if (name.empty()) return name;
  const auto plain = [](char c) { return c == '$' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); };
  const char first = name[0];
  const bool quote = first == '$' || first == '_' || (first >= '0' && first <= '9') ||
                     !std::all_of(name.begin(), name.end(), plain);
  return quote ? AnsiQuotedStr(name, '"') : name;
}

void RegisterStringBuiltins(TVLMBlockFunctions& functions) {
  // The count of -1 goes with handlers that read their arguments through PopVariadic; the others
  // pop a fixed number, which must match their row.
  RegisterRows(functions, {
      {"vlmc_Copy", 3, "\"S : string\", \"Index : Integer\", \"Count : Integer\"", vlmc_Copy},
      {"vlmc_Trim", 1, "\"S : string\"", vlmc_Trim},
      {"vlmc_Chr", 1, "", vlmc_Chr},
      {"vlmc_Ord", 1, "", vlmc_Ord},
      {"vlmc_FormatIdent", 1, "\"Identifier : string\"", vlmc_FormatIdent},
      {"vlmc_Pos", 2, "\"Substr : string\", \"S : string\"", vlmc_Pos},
      {"vlmc_Length", 1, "\"S : string\"", vlmc_Length},
      {"vlmc_AnsiUpperCase", 1, "\"S : string\"", vlmc_AnsiUpperCase},
      {"vlmc_AnsiLowerCase", 1, "\"S : string\"", vlmc_AnsiLowerCase},
      {"vlmc_IntToHex", 2, "\"Value: Integer\", \"Digits: Integer\"", vlmc_IntToHex},
      {"vlmc_QuotedStr", 2, "\"S : String\", \"Quote : Char\"", vlmc_QuotedStr},
      {"vlmc_CRLF", 0, "\"** No parameters expected **\"", vlmc_CRLF},
      {"vlmc_Format", -1, "", vlmc_Format},
      {"vlmc_Explode", 2, "\"Separator : string\", \"Str : string\"", vlmc_Explode},
      {"vlmc_StringReplace", 4,
      "\"S : string\", \"OldPattern : string\", \"NewPattern : string\", \"Flags : integer\"", vlmc_StringReplace},
      {"vlmc_FormatFloat", 2, "\"Format : string\", \"Value : float\"", vlmc_FormatFloat},
      {"vlmc_ParseCSVLine", 5,
      "\"DestValues : array of variants\", \"CSVLine : string\", \"QuoteChar : string\", \"Delimiter : string\", "
      "\"Options : cardinal\"",
      vlmc_ParseCSVLine},
      {"vlmc_StringTurn", 1, "\"InputString : string\"", vlmc_StringTurn},
  });
  // Registered by itself and last, since the flag below is set on whichever entry Last() returns;
  // a registration put in between would receive it instead.
  RegisterBlockFunction(functions, "vlmc_Concat", -1, 1, "", vlmc_Concat);
  functions.Last().JoinsTexts = true;
}

}  // namespace quaver
