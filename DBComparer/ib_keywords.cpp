/*
 * Decides, for one server version, whether a word is a keyword and whether a name has to be
 * written in double quotes. One fixed table gives the words and their symbol codes. Around it
 * stand per-version sets of two opposite kinds: table words the version reads as plain names, and
 * further words it refuses as names. IsIBKeyword sets the first kind against the table;
 * IBIdentifierNeedsQuotes adds the rule on characters and the second kind. The sets are
 * function-local statics, built at first use and then only read, so the references handed out stay
 * valid.
 */
#include "DBComparer/ib_keywords.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <set>
#include <unordered_map>


namespace quaver {
namespace {

using WordSet = std::set<std::string>;

// Table words each version reads as plain names.
WordSet NotReserved(TIBSQLServerVersionType version) {
  // These are exceptions, not keywords: a table word missing from the returned set counts as
  // reserved. A word added to the keyword table is therefore reserved in every version until it is
  // also listed here.
  static const WordSet ib4 = {"COLUMN", "RELEASE", "TIME", "TIMESTAMP", "GLOBAL", "FREE_IT", "ACTION", "CASCADE",
                              "ROLE", "DESCRIBE", "DESCRIPTOR", "ADMIN", "BIGINT", "BOOLEAN", "PERCENT", "USING",
                              "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP", "EXTRACT", "CASE", "TEMPORARY",
                              "TIES", "ROWS", "PRESERVE", "RECREATE", "SAVEPOINT", "TYPE", "OPEN", "CLOSE", "CROSS",
                              "YEAR", "YEARDAY", "FETCH"};
  // COLUMN, TIME, TIMESTAMP, EXTRACT and TYPE are among the InterBase 4 exceptions but not among
  // these, which makes them keywords from InterBase 6 on.
  static const WordSet ib6 = {"RELEASE", "GLOBAL", "DESCRIBE", "DESCRIPTOR", "BIGINT", "BOOLEAN", "PERCENT",
                              "USING", "CASE", "TEMPORARY", "TIES", "ROWS", "PRESERVE", "RECREATE", "SAVEPOINT",
                              "OPEN", "CLOSE", "CROSS", "FETCH"};
  switch (version) {
    case st_InterBase_4x: return ib4;
    case st_InterBase_5x: {
      // Works on a copy of the InterBase 4 set and takes out five words, which thereby become
      // reserved: ROLE is a plain name in 4 and a keyword in 5.
      WordSet words = ib4;
      for (const char* w : {"FREE_IT", "ACTION", "CASCADE", "ROLE", "ADMIN"}) words.erase(w);
      return words;
    }
    case st_InterBase_6x: return ib6;
    case st_FireBird_1x: {
      WordSet words = ib6;
      words.erase("RECREATE");
      return words;
    }
    case st_Yaffil_1x:
      return {"COLUMN", "RELEASE", "GLOBAL", "DESCRIBE", "DESCRIPTOR", "BIGINT", "BOOLEAN", "PERCENT", "USING",
              "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP", "EXTRACT", "TEMPORARY", "TIES", "ROWS",
              "PRESERVE", "RECREATE", "SAVEPOINT", "TYPE", "OPEN", "CLOSE", "CROSS", "FETCH"};
    case st_FireBird_15:
      return {"GLOBAL", "DESCRIBE", "DESCRIPTOR", "BOOLEAN", "PERCENT", "USING", "TEMPORARY", "TIES", "ROWS",
              "PRESERVE", "OPEN", "CLOSE", "CROSS", "FETCH"};
    case st_InterBase_7x:
      return {"DESCRIBE", "DESCRIPTOR", "BIGINT", "USING", "RECREATE", "OPEN", "CLOSE", "CROSS", "FETCH"};
    case st_FireBird_2x:
      return {"CHECK_POINT_LENGTH", "CACHE", "GLOBAL", "FREE_IT", "ACTION", "CASCADE", "ROLE", "DESCRIBE",
              "DESCRIPTOR", "BOOLEAN", "PERCENT", "TEMPORARY", "TIES", "PRESERVE", "TYPE"};
    // No exceptions, so every table word is reserved. Firebird 3 lands here too; the table words
    // it does accept as names are worked out from FB3ReservedTableWords instead.
    default: return {};
  }
}

// IsIBKeyword does not look at these words; they matter for quoting. LENGTH has no table entry, so
// IsIBKeyword gives 1 for it, yet IBIdentifierNeedsQuotes answers true because of this list.
const WordSet& IB4Extra() {
  static const WordSet words = {
      "BASE_NAME", "DEBUG", "INPUT_TYPE", "ISOLATION", "LENGTH", "LEVEL", "LOG_BUFFER_SIZE", "LOGFILE", "LONG",
      "MANUAL", "MAXIMUM_SEGMENT", "MESSAGE", "NUM_LOG_BUFFERS", "ONLY", "OUTPUT_TYPE", "OVERFLOW", "PAGE",
      "PAGES", "PROTECTED", "RAW_PARTITIONS", "READ", "RECORD_VERSION", "RESERV", "RESERVING", "RETAIN",
      "ROLLBACK", "SCHEMA", "SHADOW", "SHARED", "SNAPSHOT", "STABILITY", "STARTS", "TRANSACTION", "WAIT", "WRITE"};
  return words;
}

// Takes the set by value, so the shared base list stays as it is and the longer copy is returned.
// A word that is already there changes nothing.
WordSet Plus(WordSet words, std::initializer_list<const char*> more) {
  words.insert(more.begin(), more.end());
  return words;
}

// Built on IB4Extra, so a word added there also reaches InterBase 6 and 7 and Firebird 1 and 1.5,
// whose lists start from this one.
const WordSet& IB6Extra() {
  static const WordSet words =
      Plus(IB4Extra(), {"RESTRICT", "DAY", "HOUR", "MINUTE", "MONTH", "SECOND", "WEEKDAY", "YEAR", "YEARDAY"});
  return words;
}

// Written out in full instead of being built on IB6Extra, because it also drops words: BASE_NAME,
// LOGFILE and RESTRICT are refused by the older lists but not here. A change to the older lists
// does not carry over.
const WordSet& FB2Extra() {
  static const WordSet words = {
      "BIGINT", "BIT_LENGTH", "BOTH", "CASE", "CHAR_LENGTH", "CHARACTER_LENGTH", "CLOSE", "CROSS",
      "CURRENT_CONNECTION", "CURRENT_ROLE", "CURRENT_TRANSACTION", "CURRENT_USER", "DAY", "DEBUG", "FETCH", "HOUR",
      "INPUT_TYPE", "ISOLATION", "LEADING", "LENGTH", "LEVEL", "LONG", "LOWER", "MANUAL", "MESSAGE", "MINUTE",
      "MONTH", "OCTET_LENGTH", "ONLY", "OPEN", "OUTPUT_TYPE", "OVERFLOW", "PAGE", "PAGES", "PROTECTED", "READ",
      "RECORD_VERSION", "RECREATE", "RELEASE", "RESERV", "RESERVING", "RETAIN", "ROLLBACK", "SCHEMA", "SECOND",
      "SHADOW", "SHARED", "SNAPSHOT", "STABILITY", "STARTS", "TRANSACTION", "WAIT", "WRITE", "YEAR", "ROW_COUNT",
      "ROWS", "SAVEPOINT", "TRAILING", "TRIM", "USING"};
  return words;
}

// Firebird 3's own reserved words, and every word of the older lists and of
// the script engine's list that Firebird 3 refuses as a plain name.
const WordSet& FB3Extra() {
  // None of these has an entry in the keyword table. TRIM gets 1 from IsIBKeyword for Firebird 3,
  // and it is this list that makes the name TRIM come out quoted.
  static const WordSet words = {
      "BIT_LENGTH", "BOTH", "CHAR_LENGTH", "CHARACTER_LENGTH", "CONNECT", "CORR", "COVAR_POP", "COVAR_SAMP",
      "CURRENT_CONNECTION", "CURRENT_ROLE", "CURRENT_TRANSACTION", "CURRENT_USER", "DAY", "DELETING",
      "DETERMINISTIC", "DISCONNECT", "FALSE", "HOUR", "INSENSITIVE", "INSERTING", "LEADING", "LONG", "LOWER",
      "MINUTE", "MONTH", "OCTET_LENGTH", "OFFSET", "ONLY", "OVER", "RDB$RECORD_VERSION", "RECORD_VERSION",
      "RECURSIVE", "REGR_AVGX", "REGR_AVGY", "REGR_COUNT", "REGR_INTERCEPT", "REGR_R2", "REGR_SLOPE", "REGR_SXX",
      "REGR_SXY", "REGR_SYY", "RETURN", "ROLLBACK", "ROW", "ROW_COUNT", "SCROLL", "SECOND", "SENSITIVE",
      "SIMILAR", "SQLSTATE", "START", "STDDEV_POP", "STDDEV_SAMP", "TRAILING", "TRIM", "TRUE", "UNKNOWN",
      "UPDATING", "VAR_POP", "VAR_SAMP"};
  return words;
}

}  // namespace

const std::set<std::string>& FB3ReservedTableWords() {
  // The parser takes the table words missing here as names when it reads Firebird 3 text. Writing
  // is stricter: KEY is not in this list, yet IBIdentifierNeedsQuotes still quotes it, because
  // IsIBKeyword treats the whole table as reserved for that version. Both spellings name the same
  // object.
  static const std::set<std::string> words = {
      "ADD", "ADMIN", "ALL", "ALTER", "AND", "ANY", "AS", "AT", "AVG", "BEGIN", "BETWEEN", "BIGINT", "BLOB",
      "BOOLEAN", "BY", "CASE", "CAST", "CHAR", "CHARACTER", "CHECK", "CLOSE", "COLLATE", "COLUMN", "COMMIT",
      "CONSTRAINT", "COUNT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
      "CURSOR", "DATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DELETE", "DISTINCT", "DOUBLE", "DROP", "ELSE",
      "END", "ESCAPE", "EXECUTE", "EXISTS", "EXTERNAL", "EXTRACT", "FETCH", "FILTER", "FLOAT", "FOR", "FOREIGN",
      "FROM", "FULL", "FUNCTION", "GDSCODE", "GLOBAL", "GRANT", "GROUP", "HAVING", "IN", "INDEX", "INNER",
      "INSERT", "INT", "INTEGER", "INTO", "IS", "JOIN", "LEFT", "LIKE", "MAX", "MERGE", "MIN", "NATIONAL",
      "NATURAL", "NCHAR", "NO", "NOT", "NULL", "NUMERIC", "OF", "ON", "OPEN", "OR", "ORDER", "OUTER", "PARAMETER",
      "PLAN", "POSITION", "POST_EVENT", "PRECISION", "PRIMARY", "PROCEDURE", "RDB$DB_KEY", "REAL", "RECREATE",
      "REFERENCES", "RELEASE", "RETURNING_VALUES", "RETURNS", "REVOKE", "RIGHT", "ROWS", "SAVEPOINT", "SELECT",
      "SET", "SMALLINT", "SOME", "SQLCODE", "SUM", "TABLE", "THEN", "TIME", "TIMESTAMP", "TO", "TRIGGER", "UNION",
      "UNIQUE", "UPDATE", "UPPER", "USER", "USING", "VALUE", "VALUES", "VARCHAR", "VARIABLE", "VARYING", "VIEW",
      "WHEN", "WHERE", "WHILE", "WITH", "YEAR"};
  return words;
}

const std::set<std::string>& IBExtraWords(TIBSQLServerVersionType version) {
  // Returned by reference for a version without a list, so it has to outlive the call.
  static const WordSet none;
  static const WordSet ib5 = Plus(IB4Extra(), {"RESTRICT"});
  static const WordSet ib7 = Plus(IB6Extra(), {"COALESCE", "FALSE", "NULLIF", "TRUE", "UNKNOWN"});
  // DESCRIPTOR shows why both kinds of set are needed: it is among the Firebird 1 exceptions, so
  // the parser reads it as a plain name, while this entry still has it quoted when it is written.
  static const WordSet fb1 = Plus(IB6Extra(), {"BREAK", "CURRENT_ROLE", "CURRENT_USER", "DESCRIPTOR", "FIRST",
                                               "RECREATE", "SKIP", "SUBSTRING"});
  static const WordSet fb15 =
      Plus(IB6Extra(), {"BIGINT", "CASE", "CURRENT_CONNECTION", "CURRENT_ROLE", "CURRENT_TRANSACTION",
                        "CURRENT_USER", "RECREATE", "RELEASE", "ROW_COUNT", "SAVEPOINT"});
  switch (version) {
    case st_InterBase_4x: return IB4Extra();
    case st_InterBase_5x: return ib5;
    case st_InterBase_6x: return IB6Extra();
    case st_InterBase_7x: return ib7;
    case st_FireBird_1x: return fb1;
    case st_FireBird_15: return fb15;
    case st_FireBird_2x: return FB2Extra();
    case st_FireBird_3x: return FB3Extra();
    default: return none;
  }
}

namespace {

// Builds the exceptions of every version once, since IsIBKeyword asks for them at each table word
// it is given. The version's enum value is the index into the array.
const WordSet& TableWordsNotReserved(TIBSQLServerVersionType version) {
  static const std::array<WordSet, st_FireBird_3x + 1> sets = [] {
    std::array<WordSet, st_FireBird_3x + 1> all;
    for (int v = 0; v <= st_FireBird_3x; ++v) all[v] = NotReserved(static_cast<TIBSQLServerVersionType>(v));
    return all;
  }();
  // A version beyond Firebird 3 shares that version's set; without the clamp it would index past
  // the end of the array.
  return sets[version <= st_FireBird_3x ? version : st_FireBird_3x];
}

// Plain ASCII ranges, so the answer does not depend on the locale and a byte of a multi-byte UTF-8
// letter is not taken for a capital.
bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }
bool IsPlainNameChar(char c) { return IsCapital(c) || (c >= '0' && c <= '9') || c == '$' || c == '_'; }

// Changes a to z and leaves other bytes alone, which keeps UTF-8 sequences whole.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

const std::vector<TIBKeyword>& IBKeywordTable() {
  // Codes have to stay between 30 and 255: the parser stores them in a uint8_t and takes a token
  // code below 30 for something other than a keyword. The value 1 is also spoken for, as the
  // answer of IsIBKeyword for a plain word. Code 44 stands at the end, so the position in the
  // table says nothing about the code.
  static const std::vector<TIBKeyword> table = {
    {"ACTION", 30}, {"ACTIVE", 31}, {"ADD", 32}, {"ADMIN", 33}, {"AFTER", 34}, {"ALL", 35}, {"ALTER", 36},
    {"AND", 37}, {"ANY", 38}, {"AS", 39}, {"ASC", 40}, {"ASCENDING", 40}, {"AT", 41}, {"AUTO", 42},
    {"AVG", 43}, {"BEFORE", 45}, {"BEGIN", 46}, {"BETWEEN", 47}, {"BIGINT", 48}, {"BLOB", 49},
    {"BOOLEAN", 50}, {"BY", 51}, {"CACHE", 52}, {"CASCADE", 53}, {"CASE", 54}, {"CAST", 55}, {"CHAR", 56},
    {"CHARACTER", 56}, {"CHECK", 57}, {"CHECK_POINT_LENGTH", 58}, {"CLOSE", 59}, {"COLLATE", 60},
    {"COLUMN", 61}, {"COMMIT", 62}, {"COMPUTED", 63}, {"CONDITIONAL", 64}, {"CONSTRAINT", 65},
    {"CONTAINING", 66}, {"COUNT", 67}, {"CREATE", 68}, {"CROSS", 69}, {"CSTRING", 70}, {"CURRENT", 71},
    {"CURRENT_DATE", 72}, {"CURRENT_TIME", 73}, {"CURRENT_TIMESTAMP", 74}, {"CURSOR", 75}, {"DATABASE", 76},
    {"DATE", 77}, {"DEC", 78}, {"DECIMAL", 78}, {"DECLARE", 79}, {"DEFAULT", 80}, {"DELETE", 81},
    {"DESC", 82}, {"DESCENDING", 82}, {"DESCRIBE", 83}, {"DESCRIPTOR", 84}, {"DISTINCT", 85}, {"DO", 86},
    {"DOMAIN", 87}, {"DOUBLE", 88}, {"DROP", 89}, {"ELSE", 90}, {"END", 91}, {"ENTRY_POINT", 92},
    {"ESCAPE", 93}, {"EXCEPTION", 94}, {"EXECUTE", 95}, {"EXISTS", 96}, {"EXIT", 97}, {"EXTERNAL", 98},
    {"EXTRACT", 99}, {"FETCH", 100}, {"FILE", 101}, {"FILTER", 102}, {"FLOAT", 103}, {"FOR", 104},
    {"FOREIGN", 105}, {"FREE_IT", 106}, {"FROM", 107}, {"FULL", 108}, {"FUNCTION", 109}, {"GDSCODE", 110},
    {"GENERATOR", 111}, {"GEN_ID", 112}, {"GLOBAL", 113}, {"GRANT", 114}, {"GROUP", 115}, {"HAVING", 116},
    {"IF", 117}, {"IN", 118}, {"INACTIVE", 119}, {"INDEX", 120}, {"INNER", 121}, {"INSERT", 122},
    {"INT", 123}, {"INTEGER", 123}, {"INTO", 124}, {"IS", 125}, {"JOIN", 126}, {"KEY", 127}, {"LEFT", 128},
    {"LIKE", 129}, {"MAX", 130}, {"MERGE", 131}, {"MIN", 132}, {"MODULE_NAME", 133}, {"NAMES", 134},
    {"NATIONAL", 135}, {"NATURAL", 136}, {"NCHAR", 137}, {"NO", 138}, {"NOT", 139}, {"NULL", 140},
    {"NUMERIC", 141}, {"OF", 142}, {"ON", 143}, {"OPEN", 144}, {"OPTION", 145}, {"OR", 146}, {"ORDER", 147},
    {"OUTER", 148}, {"PAGE_SIZE", 149}, {"PARAMETER", 150}, {"PASSWORD", 151}, {"PERCENT", 152},
    {"PLAN", 153}, {"POSITION", 154}, {"POST_EVENT", 155}, {"PRECISION", 156}, {"PRESERVE", 157},
    {"PRIMARY", 158}, {"PRIVILEGES", 159}, {"PROCEDURE", 160}, {"RDB$DB_KEY", 161}, {"REAL", 162},
    {"RECREATE", 163}, {"REFERENCES", 164}, {"RELEASE", 165}, {"RETURNING_VALUES", 166}, {"RETURNS", 167},
    {"REVOKE", 168}, {"RIGHT", 169}, {"ROLE", 170}, {"ROWS", 171}, {"SAVEPOINT", 172}, {"SEGMENT", 173},
    {"SELECT", 174}, {"SET", 175}, {"SINGULAR", 176}, {"SIZE", 177}, {"SMALLINT", 178}, {"SOME", 179},
    {"SORT", 180}, {"SQLCODE", 181}, {"STARTING", 182}, {"STARTS", 183}, {"STATISTICS", 184},
    {"SUB_TYPE", 185}, {"SUM", 186}, {"SUSPEND", 187}, {"TABLE", 188}, {"TEMPORARY", 189}, {"THEN", 190},
    {"TIES", 191}, {"TIME", 192}, {"TIMESTAMP", 193}, {"TO", 194}, {"TRIGGER", 195}, {"TYPE", 196},
    {"UNION", 197}, {"UNIQUE", 198}, {"UPDATE", 199}, {"UPPER", 200}, {"USER", 201}, {"USING", 202},
    {"VALUE", 203}, {"VALUES", 204}, {"VARCHAR", 205}, {"VARIABLE", 206}, {"VARYING", 207}, {"VIEW", 208},
    {"WHEN", 209}, {"WHERE", 210}, {"WHILE", 211}, {"WITH", 212}, {"WORK", 213}, {"YEAR", 214},
    {"YEARDAY", 215}, {"_<charset>", 44},  };
  return table;
}

namespace {

// Each table word with its code, looked up once per name quoted.
const std::unordered_map<std::string, int>& KeywordCodes() {
  static const std::unordered_map<std::string, int> codes = [] {
    std::unordered_map<std::string, int> map;
    // Synonyms are separate keys with the same value: CHAR and CHARACTER both give 56.
    for (const TIBKeyword& k : IBKeywordTable()) map.emplace(k.Word, k.Code);
    return map;
  }();
  return codes;
}

}  // namespace

int IsIBKeyword(const std::string& word, TIBSQLServerVersionType serverVersion) {
  // Keys are upper case, so the word is folded first and "select" finds SELECT. A word without an
  // entry is answered with 1.
  const auto entry = KeywordCodes().find(Upper(word));
  if (entry == KeywordCodes().end()) return 1;
  // Synonyms share a code, so they are reserved together.
  const WordSet& plain = TableWordsNotReserved(serverVersion);
  // Goes through the whole table because one plain word frees each word with the same code.
  // ACTION, code 30, gives 1 for InterBase 4, where it is an exception, and 30 for InterBase 5.
  for (const TIBKeyword& k : IBKeywordTable())
    if (k.Code == entry->second && plain.count(k.Word)) return 1;
  return entry->second;
}

bool IBIdentifierNeedsQuotes(const std::string& name, TIBSQLServerVersionType serverVersion) {
  // There is nothing to quote in an empty name, and the tests below need a first character.
  if (name.empty()) return false;
  // The server folds an unquoted name to upper case, so Orders without quotes would come back as
  // ORDERS. A leading digit, "_" or "$" also needs quotes, although all three may follow later in
  // a name.
  if (!IsCapital(name[0])) return true;
  if (!std::all_of(name.begin() + 1, name.end(), IsPlainNameChar)) return true;
  if (IsIBKeyword(name, serverVersion) != 1) return true;
  // A name that gets this far consists of capitals, digits, "$" and "_", so it can be looked up
  // without folding its case.
  return IBExtraWords(serverVersion).count(name) > 0;
}

// Asks the two Firebird 3 lists and not IsIBKeyword, which would call every table word reserved.
// The result for KEY is false here, although IBIdentifierNeedsQuotes answers true for it.
bool IsFirebird3ReservedWord(const std::string& word) {
  const std::string upper = Upper(word);
  return FB3ReservedTableWords().count(upper) > 0 || FB3Extra().count(upper) > 0;
}

}  // namespace quaver
