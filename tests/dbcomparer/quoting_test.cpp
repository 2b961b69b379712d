/*
 * Checks when a name has to be written in quotes. Tables of names cover the rules by dialect,
 * server version and target, and a further test looks at the keyword lookup behind them. The last
 * test asks a running engine: it tries candidate words as plain domain names and requires that
 * each refused word is reported as needing quotes. Words without the system prefix must then be
 * accepted in quoted form.
 */
#include "DBComparer/ib_keywords.h"
#include "DBComparer/quote_identifier.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/reserved_words.h"
#include "platform/fib/query.h"
#include "tests/support/fb_fixture.h"

namespace quaver {
namespace {

// In dialect 3 a name stays plain if it starts with a capital letter, has no lower case, blank or
// quote in it, and is no keyword of the version. Versions differ: BREAK is quoted for
// st_FireBird_1x and plain for st_FireBird_15. A quote inside a name is doubled, and an empty name
// stays empty.
TEST(DbcQuoteIdentifier, QuotesByDialectAndServerVersion) {
  const struct {
    const char* Name;
    TIBSQLServerVersionType Version;
    int Dialect;
    const char* Quoted;
  } cases[] = {
      {"CUSTOMER", st_FireBird_15, 3, "CUSTOMER"},
      {"Customer", st_FireBird_15, 3, "\"Customer\""},
      {"MY TABLE", st_FireBird_15, 3, "\"MY TABLE\""},
      {"1ST", st_FireBird_15, 3, "\"1ST\""},
      {"_X", st_FireBird_15, 3, "\"_X\""},
      {"", st_FireBird_15, 3, ""},
      {"VALUE", st_FireBird_15, 3, "\"VALUE\""},
      {"SECOND", st_InterBase_6x, 3, "\"SECOND\""},
      {"SECOND", st_InterBase_5x, 3, "SECOND"},
      {"TRUE", st_InterBase_7x, 3, "\"TRUE\""},
      {"TRUE", st_InterBase_6x, 3, "TRUE"},
      {"TRUE", st_FireBird_2x, 3, "TRUE"},
      {"BREAK", st_FireBird_1x, 3, "\"BREAK\""},
      {"BREAK", st_FireBird_15, 3, "BREAK"},
      {"BREAK", st_InterBase_6x, 3, "BREAK"},
      {"RECREATE", st_FireBird_1x, 3, "\"RECREATE\""},
      {"RECREATE", st_InterBase_6x, 3, "RECREATE"},
      {"TRANSACTION", st_Yaffil_1x, 3, "TRANSACTION"},
      {"TRANSACTION", st_InterBase_75p, 3, "TRANSACTION"},
      {"USING", st_InterBase_75p, 3, "\"USING\""},
      {"SA\"Y", st_FireBird_15, 3, "\"SA\"\"Y\""},
      {"OFFSET", st_FireBird_3x, 3, "\"OFFSET\""},
      {"NAME", st_FireBird_3x, 3, "NAME"},
      // Dialects 1 and 2 never quote.
      {"Customer", st_FireBird_15, 1, "Customer"},
      {"VALUE", st_FireBird_15, 1, "VALUE"},
      {"MY TABLE", st_FireBird_15, 2, "MY TABLE"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DbcQuoteIdentifier(c.Name, dbInterBase, c.Version, c.Dialect), c.Quoted)
        << c.Name << " version " << int(c.Version) << " dialect " << c.Dialect;
  // The rules belong to dbInterBase; for another database type the name comes back unchanged even
  // in dialect 3.
  EXPECT_EQ(DbcQuoteIdentifier("Customer", dbAbstract, st_FireBird_15, 3), "Customer");
}

// A Firebird 3 target adds Firebird 3's words to the chosen version's; a
// dialect 1 target keeps every name plain.
TEST(DbcQuoteIdentifier, AFirebird3TargetAddsItsWords) {
  // TRIM with st_FireBird_15 shows the flag alone turning a plain name into a quoted one. CUSTOMER
  // shows that the flag adds words and does not quote everything.
  const struct {
    const char* Name;
    TIBSQLServerVersionType Version;
    int Dialect;
    bool Firebird3Target;
    const char* Quoted;
  } cases[] = {
      {"TRIM", st_FireBird_15, 3, false, "TRIM"},
      {"TRIM", st_FireBird_15, 3, true, "\"TRIM\""},
      {"OFFSET", st_InterBase_6x, 3, true, "\"OFFSET\""},
      {"TRIM", st_FireBird_2x, 3, false, "\"TRIM\""},
      {"BIGINT", st_FireBird_15, 3, true, "\"BIGINT\""},
      {"CUSTOMER", st_FireBird_15, 3, true, "CUSTOMER"},
      {"TRIM", st_FireBird_15, 1, true, "TRIM"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DbcQuoteIdentifier(c.Name, dbInterBase, c.Version, c.Dialect, c.Firebird3Target), c.Quoted)
        << c.Name << " version " << int(c.Version) << " dialect " << c.Dialect << " " << c.Firebird3Target;
}

TEST(IBIdentifierNeedsQuotes, SynonymsAndTableWordsGoTogether) {
  // CHARACTER shares its code with CHAR; CASE reads as a name on InterBase 6.
  EXPECT_NE(IsIBKeyword("character", st_InterBase_4x), 1);
  // The lookup returns 1, the code of an identifier, for a word that is no keyword in the given
  // version. Comparing codes, not just testing for 1, proves that the two words are synonyms.
  EXPECT_EQ(IsIBKeyword("CHARACTER", st_InterBase_4x), IsIBKeyword("CHAR", st_InterBase_4x));
  EXPECT_EQ(IsIBKeyword("CASE", st_InterBase_6x), 1);
  EXPECT_NE(IsIBKeyword("CASE", st_FireBird_2x), 1);
  EXPECT_EQ(IsIBKeyword("NOWORD", st_FireBird_3x), 1);
  EXPECT_EQ(IBKeywordTable().size(), 195u - 4u);
}

class Firebird3Quoting : public test::FbFixture {};

// Every word that the engine here refuses as a plain domain name is quoted
// for st_FireBird_3x, and the quoted form is accepted.
TEST_F(Firebird3Quoting, EveryWordTheEngineRefusesIsQuoted) {
  // A set, because each word must be tried once: a second CREATE DOMAIN with the same name would
  // fail since the domain exists, and would count as a refusal.
  std::set<std::string> candidates;
  for (const TIBKeyword& k : IBKeywordTable()) candidates.insert(k.Word);
  // Walks the versions by number, so it relies on st_InterBase_4x being the lowest value and
  // st_FireBird_3x the highest.
  for (int v = st_InterBase_4x; v <= st_FireBird_3x; ++v)
    for (const std::string& w : IBExtraWords(static_cast<TIBSQLServerVersionType>(v))) candidates.insert(w);
  for (const char* w : ReservedWords) candidates.insert(w);
  int refused = 0;
  for (const std::string& word : candidates) {
    // Entries with a blank or "<" cannot stand as one plain name, so their refusal would say
    // nothing about keywords.
    if (word.find_first_of(" <") != std::string::npos) continue;
    TFIBQuery query;
    query.SetTransaction(&Transaction);
    query.SetSQL("CREATE DOMAIN " + word + " AS INTEGER");
    try {
      query.ExecuteImmediate();
      // Accepted words are not checked further. The test runs one way: quoting a word that the
      // engine would take plain is no failure.
      continue;
    } catch (const std::exception&) {
      ++refused;
    }
    EXPECT_TRUE(IBIdentifierNeedsQuotes(word, st_FireBird_3x)) << word;
    if (word.rfind("RDB$", 0) == 0) continue;  // the system's prefix, quoted or not
    query.SetSQL("CREATE DOMAIN " + DbcQuoteIdentifier(word, dbInterBase, st_FireBird_3x, 3) + " AS INTEGER");
    EXPECT_NO_THROW(query.ExecuteImmediate()) << word;
  }
  // Keeps the loop from passing without proving anything, as it would if the engine refused few
  // words or none.
  EXPECT_GT(refused, 150);
}

}  // namespace
}  // namespace quaver
