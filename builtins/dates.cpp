// Dates and the SQL texts of the system tables' type codes.
#include "block/var.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "engine/ib_types.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

// Turns dates and system-table type codes into values or SQL text that a script can use. Each
// built-in takes its arguments off the list from the last declared to the first and leaves its
// answer in result; decoding a date also writes to the caller's variables. The functions share no
// changing state, so they can be called in any order. Trigger types split on their kind bits: DDL
// types are spelled out from the table of event names here, others go to the engine's own text
// routine.
const char* const kNoParameters = "\"** No parameters expected **\"";

void vlmc_Date(TVarItemList&, TVLMBlock*, Variant& result) { result = Variant::FromDateTime(Date()); }
void vlmc_Now(TVarItemList&, TVLMBlock*, Variant& result) { result = Variant::FromDateTime(Now()); }
void vlmc_Time(TVarItemList&, TVLMBlock*, Variant& result) { result = Variant::FromDateTime(Time()); }

void vlmc_DayOfWeek(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = DayOfWeek(PopValue(args).AsDouble());
}

// The parts of the date come back through the caller's three variables, while the call itself
// answers NULL. All arguments are read before any variable is written, so a failed read of the
// date leaves the variables as they were.
void vlmc_DecodeDate(TVarItemList& args, TVLMBlock*, Variant& result) {
  TVar& day = PopVariable(args, "Day");
  TVar& month = PopVariable(args, "Month");
  TVar& year = PopVariable(args, "Year");
  const double date = PopValue(args).AsDouble();
  result = Variant::Null();
  int y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);
  year.SetValue(y);
  month.SetValue(m);
  day.SetValue(d);
}

// Two-digit years: below 50 in this century, 50 to 99 in the last.
int FullYear(int year) { return year < 50 ? year + 2000 : (year < 100 ? year + 1900 : year); }

void vlmc_EncodeDate(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant day = PopValue(args);
  const Variant month = PopValue(args);
  const Variant year = PopValue(args);
  result = Variant::Null();
  int y = 0, m = 0, d = 0;
  // An argument that does not convert to an integer makes the answer NULL. EncodeDate stays
  // outside this try, so an exception it raises goes on to the caller.
  try {
    y = year.AsInteger();
    m = month.AsInteger();
    d = day.AsInteger();
  } catch (const Exception&) {
    return;
  }
  // Year 49 is encoded as 2049 and 99 as 1999, while 100 stays 100.
  result = Variant::FromDateTime(EncodeDate(FullYear(y), m, d));
}

// NULL counts as 0.
int32_t CodeOrZero(const Variant& value) { return value.IsNull() ? 0 : value.AsInteger(); }

void vlmc_IBTypeToStr(TVarItemList& args, TVLMBlock*, Variant& result) {
  Variant values[8];
  // Filling from index 7 down puts the arguments back in declared order, so values[0] is the type
  // and values[7] the dialect.
  for (int i = 7; i >= 0; --i) values[i] = PopValue(args);
  result = Variant::Null();
  try {
    const std::string text =
        IBTypeToStr(values[0].AsInteger(), CodeOrZero(values[1]), CodeOrZero(values[2]), CodeOrZero(values[3]),
                    CodeOrZero(values[4]), CodeOrZero(values[5]), CodeOrZero(values[6]), values[7].AsInteger(), true);
    result = text;
  } catch (const Exception&) {
  }
}

// Database-wide DDL triggers: kind bits 2 above bit 13, one bit per event
// above bit 0 (BEFORE 0, AFTER 1), bits 13 to 15 skipped.
constexpr int64_t kTriggerKindMask = int64_t{3} << 13;
constexpr int64_t kDDLTrigger = int64_t{2} << 13;
// Bits 1 to 62 without the two kind bits; bit 15 is included although it has no name in the table.
constexpr int64_t kAnyDDLEvent = INT64_MAX & ~kTriggerKindMask & ~int64_t{1};

// The index is the event's bit number, so the null entries must stay to keep later names in place.
const char* const kDDLEvents[] = {
    nullptr, "CREATE TABLE", "ALTER TABLE", "DROP TABLE", "CREATE PROCEDURE", "ALTER PROCEDURE",
    "DROP PROCEDURE", "CREATE FUNCTION", "ALTER FUNCTION", "DROP FUNCTION", "CREATE TRIGGER", "ALTER TRIGGER",
    "DROP TRIGGER", nullptr, nullptr, nullptr, "CREATE EXCEPTION", "ALTER EXCEPTION", "DROP EXCEPTION", "CREATE VIEW",
    "ALTER VIEW", "DROP VIEW", "CREATE DOMAIN", "ALTER DOMAIN", "DROP DOMAIN", "CREATE ROLE", "ALTER ROLE",
    "DROP ROLE", "CREATE INDEX", "ALTER INDEX", "DROP INDEX", "CREATE SEQUENCE", "ALTER SEQUENCE",
    "DROP SEQUENCE", "CREATE USER", "ALTER USER", "DROP USER", "CREATE COLLATION", "DROP COLLATION",
    "ALTER CHARACTER SET", "CREATE PACKAGE", "ALTER PACKAGE", "DROP PACKAGE", "CREATE PACKAGE BODY",
    "DROP PACKAGE BODY", "CREATE MAPPING", "ALTER MAPPING", "DROP MAPPING"};

// For example, 16394 is 16384 + 8 + 2: bit 0 is clear and bits 1 and 3 are set, which gives
// "BEFORE CREATE TABLE OR DROP TABLE".
std::string DDLTriggerText(int64_t type) {
  std::string text = (type & 1) ? "AFTER " : "BEFORE ";
  const int64_t events = type & ~kTriggerKindMask & ~int64_t{1};
  if (events == kAnyDDLEvent) return text + "ANY DDL STATEMENT";
  const char* joiner = "";
  for (size_t bit = 1; bit < std::size(kDDLEvents); ++bit) {
    // The shifted 1 must be 64 bits wide, because the table runs to bit 47.
    if (!kDDLEvents[bit] || !(events & (int64_t{1} << bit))) continue;
    text += joiner;
    text += kDDLEvents[bit];
    joiner = " OR ";
  }
  return text;
}

void vlmc_IBTriggerTypeToStr(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant value = PopValue(args);
  // The full width is needed before the kind is known: DROP USER alone sets bit 36.
  const int64_t type = value.AsInt64();
  // Only DDL trigger types take more than 32 bits.
  result = (type & kTriggerKindMask) == kDDLTrigger ? DDLTriggerText(type) : IBTriggerTypeToStr(value.AsInteger());
}

}  // namespace

void RegisterDateBuiltins(TVLMBlockFunctions& functions) {
  // The number in each row matches the arguments its function pops, and the parameter text lists
  // them in the reverse of the popping order; change them together.
  RegisterRows(functions, {
      {"vlmc_Date", 0, kNoParameters, vlmc_Date},
      {"vlmc_Now", 0, kNoParameters, vlmc_Now},
      {"vlmc_Time", 0, kNoParameters, vlmc_Time},
      {"vlmc_DayOfWeek", 1, "\"Date : DateTime\"", vlmc_DayOfWeek},
      {"vlmc_DecodeDate", 4,
       "\"Date : variant\", \"var Year : integer\", \"var Month :integer\", \"var Day : integer\"", vlmc_DecodeDate},
      {"vlmc_EncodeDate", 3, "\"Year : integer\", \"Month :integer\", \"Day : integer\"", vlmc_EncodeDate},
      {"vlmc_IBTypeToStr", 8,
       "\"AType : integer\", \"ASubType : integer\", \"ALength : integer\", \"AScale : integer\", "
       "\"ASegmentLength : integer\", \"ACharacterLength : integer\", \"APrecision : integer\", "
       "\"ASQLDialect : integer\"",
       vlmc_IBTypeToStr},
      {"vlmc_IBTriggerTypeToStr", 1, "\"TriggerType : integer\"", vlmc_IBTriggerTypeToStr},
  });
}

}  // namespace quaver
