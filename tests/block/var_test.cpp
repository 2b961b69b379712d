/*
 * Checks how a variable takes, converts and keeps values. Values arrive by two ways, a compiled
 * default run by InitValue and a direct AssignValue, and both have to yield the declared type and
 * scale or raise an error. The tables of cases compare type, scale and value, so a right number in
 * the wrong type fails too. The later tests treat the variable as a list of cells, where cell 0
 * doubles as the value and named items follow it, and end with the spelling of names.
 */
#include "block/var.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "block/block_error.h"
#include "block/parse_context.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

using V = Variant;

// Type and scale count as well as the value: an INTEGER 5 where a BIGINT 5 is due must fail. The
// && keeps VarCompare from being called on two different types.
void ExpectSame(const V& actual, const V& expected, const std::string& what) {
  EXPECT_EQ(actual.VarType(), expected.VarType()) << what << ": " << actual;
  EXPECT_EQ(actual.Scale(), expected.Scale()) << what << ": " << actual;
  EXPECT_TRUE(actual.VarType() == expected.VarType() && VarCompare(actual, expected) == 0)
      << what << ": " << actual << " expected " << expected;
}

// A declaration whose default value is compiled the way the parser does it:
// with no statement yet, code goes to the variable being declared.
struct Declared {
  TParseContext Context;
  TVar* Var;

  // The order matters. NewVar makes the variable the current one, emitDefault then writes its code
  // there, and DeclareVar closes the declaration. Code emitted after that would no longer reach
  // this variable. Context owns Var, so Var is valid only as long as this struct lives.
  Declared(int32_t typeCode, const std::function<void(TParseContext&)>& emitDefault, int32_t length = 0) {
    Context.Dialect = 3;
    Var = Context.NewVar(vkVariable);
    Var->TypeCode = typeCode;
    Var->Length = length;
    emitDefault(Context);
    Context.DeclareVar(Var, "X", 1);
  }
};

// The opcode is ocInteger for fractions too: 0.1 and 12.34 go the same way as 1000. The declared
// type alone decides what becomes of the number.
std::function<void(TParseContext&)> Number(double value) {
  return [value](TParseContext& c) {
    c.EmitOpcode(ocInteger);
    c.EmitNumber(value);
  };
}

// The text is captured by value, because the emitter runs after the argument, often a temporary,
// is gone.
std::function<void(TParseContext&)> Text(const std::string& text) {
  return [text](TParseContext& c) {
    c.EmitOpcode(ocString);
    c.EmitString(text);
  };
}

// NULL needs no operand after its opcode.
std::function<void(TParseContext&)> NullValue() {
  return [](TParseContext& c) { c.EmitOpcode(ocNull); };
}

struct InitCase {
  const char* what;
  int32_t typeCode;
  int32_t length;
  std::function<void(TParseContext&)> emit;
  V expected;
  // Last and with a default, so that rows for types without decimals can leave it out.
  int32_t scale = 0;
};

TEST(VarInitValue, ConvertsToTheDeclaredType) {
  // Text is cut by characters if it is valid UTF-8: a, é and the emoji are three characters in
  // seven bytes, and CHAR(3) keeps them. "\xE9t\xE9" is not valid, so CHAR(2) keeps two bytes.
  // Scaled results hold whole units of the last decimal: -0.00005 with four decimals is -0.5
  // units, which rounds away from zero to -1, that is -0.0001. 9007199254740993 is 2^53 + 1, which
  // a double cannot hold, so the text must not pass through one.
  const InitCase cases[] = {
      {"SMALLINT 1000", tcSmallint, 0, Number(1000), V(short{1000})},
      {"SMALLINT at its maximum", tcSmallint, 0, Number(32767), V(short{32767})},
      {"INTEGER from a float", tcInteger, 0, Number(42), V(42)},
      {"INTEGER from text", tcInteger, 0, Text("17"), V(17)},
      {"DOUBLE from text", tcDouble, 0, Text("2.5"), V(2.5)},
      {"BIGINT keeps a 64-bit integer", tcBigint, 0, Number(5), V(5LL)},
      {"CHAR(3) cuts", tcChar, 3, Text("abcdef"), V("abc")},
      {"VARCHAR(3) of UTF-8 keeps three characters", tcVarchar, 3, Text("\u0416\u0443\u043A\u043E"),
       V("\u0416\u0443\u043A")},
      {"CHAR(3) of UTF-8 of every width", tcChar, 3, Text("a\u00E9\U0001F600b"), V("a\u00E9\U0001F600")},
      {"CHAR(2) of text that is no UTF-8 counts bytes", tcChar, 2, Text("\xE9t\xE9"), V("\xE9t")},
      {"VARCHAR(10) from a number", tcVarchar, 10, Number(12), V("12")},
      {"BLOB as text", tcBlob, 80, Number(7), V("7")},
      {"DATE from text", tcDate, 0, Text("2024-01-31"), V::FromDateTime(EncodeDate(2024, 1, 31))},
      {"DATE from a number is that day", tcDate, 0, Number(3), V::FromDateTime(3.0)},
      {"TIMESTAMP from text", tcTimestamp, 0, Text("2024-01-31 12:00:00"),
       V::FromDateTime(EncodeDate(2024, 1, 31) + 0.5)},
      {"NULL whatever the type", tcSmallint, 0, NullValue(), V::Null()},
      {"VARIANT unchanged", tcVariant, 0, Text("x"), V("x")},
      // NUMERIC, DECIMAL and BIGINT keep every digit, as a SELECT of such a
      // column gives them: a currency of the declared decimals.
      {"NUMERIC(18,4) from text", tcBigint, 0, Text("1234567890123.4567"), V(Currency{12345678901234567}), -4},
      {"NUMERIC(18,4) rounds the fifth decimal half away", tcBigint, 0, Text("-0.00005"), V(Currency{-1}), -4},
      {"NUMERIC(18,2) from a number", tcBigint, 0, Number(0.1), V::Scaled(10, 2), -2},
      {"NUMERIC(4,2) keeps its decimals", tcSmallint, 0, Number(12.34), V::Scaled(1234, 2), -2},
      {"NUMERIC(9,3) from text", tcInteger, 0, Text("123456.789"), V::Scaled(123456789, 3), -3},
      {"BIGINT from text past a double's digits", tcBigint, 0, Text("9007199254740993"), V(9007199254740993LL)},
      {"NUMERIC(18,6) keeps six decimals", tcBigint, 0, Text("1.000001"), V::Scaled(1000001, 6), -6},
      {"NUMERIC(18,2) past the range of four decimals", tcBigint, 0, Text("-92233720368547758.08"),
       V::Scaled(INT64_MIN, 2), -2},
  };
  for (const InitCase& c : cases) {
    Declared d(c.typeCode, c.emit, c.length);
    // The scale is set after the default was compiled and still takes effect, because the
    // conversion is done when InitValue runs the code.
    d.Var->Scale = c.scale;
    d.Var->InitValue(nullptr);
    ExpectSame(d.Var->Value(), c.expected, c.what);
    // Cell 0 has to show the converted value as well, not what the default first gave.
    ExpectSame(d.Var->GetItemByIndex(0), c.expected, std::string(c.what) + " (item 0)");
  }
}

// An assignment to a declared type: expected unassigned when it fails.
struct AssignCase {
  const char* what;
  int32_t typeCode;
  int32_t scale;
  V value;
  V expected;
};

// What the storage of the declared type cannot hold fails as the server
// fails it, in a default as in an assignment; the edges themselves fit.
TEST(VarAssignValue, OutOfRangeFails) {
  // An unassigned Variant marks the rows that must raise an error. It is not NULL, which is a
  // value a variable can take.
  const V fails;
  // Limits apply to the scaled integer that is stored. 21474836.48 with two decimals is
  // 2147483648, one past INTEGER, and 9.3 with eighteen decimals needs 9.3 * 10^18, more than a
  // BIGINT's 9.22 * 10^18. Rounding comes before the check: 2147483647.5 becomes 2147483648 and
  // fails. The lowest BIGINT fits as an integer but fails as a double, since a double there may
  // stand for a result already past the edge.
  const AssignCase cases[] = {
      {"SMALLINT 70000", tcSmallint, 0, V(70000), fails},
      {"SMALLINT -32769", tcSmallint, 0, V(-32769), fails},
      {"SMALLINT -32768", tcSmallint, 0, V(-32768), V(short{-32768})},
      {"SMALLINT of text past its range", tcSmallint, 0, V("32768"), fails},
      {"INTEGER of BIGINT 2147483648", tcInteger, 0, V(2147483648LL), fails},
      {"INTEGER of a double past its range", tcInteger, 0, V(2147483647.5), fails},
      {"INTEGER -2147483648", tcInteger, 0, V(-2147483648LL), V(INT32_MIN)},
      {"BIGINT of the double one past its maximum", tcBigint, 0, V(0x1p63), fails},
      {"BIGINT of the double at its minimum, computed past it", tcBigint, 0, V(-0x1p63), fails},
      {"BIGINT of unsigned text", tcBigint, 0, V("18446744073709551615"), fails},
      {"BIGINT at its minimum", tcBigint, 0, V(static_cast<long long>(INT64_MIN)), V(static_cast<long long>(INT64_MIN))},
      {"NUMERIC(18,4) of text past its maximum", tcBigint, -4, V("922337203685477.5808"), fails},
      {"NUMERIC(18,4) of a double past its maximum", tcBigint, -4, V(922337203685477.6), fails},
      {"NUMERIC(18,4) at its maximum", tcBigint, -4, V("922337203685477.5807"), V::Scaled(INT64_MAX, 4)},
      {"NUMERIC(18,18) past its maximum", tcBigint, -18, V(9.3), fails},
      {"NUMERIC(4,2) past its SMALLINT storage", tcSmallint, -2, V::Scaled(32768, 2), fails},
      {"NUMERIC(4,2) at its SMALLINT storage's maximum", tcSmallint, -2, V::Scaled(32767, 2), V::Scaled(32767, 2)},
      {"NUMERIC(9,2) past its INTEGER storage", tcInteger, -2, V(21474836.48), fails},
  };
  for (const AssignCase& c : cases) {
    TVar var;
    var.TypeCode = c.typeCode;
    var.Scale = c.scale;
    // A known value to begin with, so that a failed assignment can be seen to leave it alone.
    var.SetValue(V(1));
    try {
      var.AssignValue(c.value);
      // This also catches a missing error: the variable then holds a value, which cannot match the
      // unassigned one expected.
      ExpectSame(var.Value(), c.expected, c.what);
    } catch (const EOverflow& e) {
      // An overflow is right only in the rows marked as failing, and its text has to be exact.
      EXPECT_TRUE(c.expected.IsEmpty()) << c.what << ": " << e.what();
      EXPECT_STREQ(e.what(), "arithmetic exception, numeric value is out of range") << c.what;
      ExpectSame(var.Value(), V(1), std::string(c.what) + " keeps the value");
    }
  }
  // Compiling a default of 70000 for a SMALLINT succeeds; the error comes when InitValue runs it.
  Declared d(tcSmallint, Number(70000));
  EXPECT_THROW(d.Var->InitValue(nullptr), EOverflow);
}

TEST(VarInitValue, WithoutDefaultTheValueStays) {
  TVar var;
  var.SetValue(V(5));
  // With no default code InitValue leaves the 5 in place and does not reset it to NULL.
  var.InitValue(nullptr);
  ExpectSame(var.Value(), V(5), "no default");
}

TEST(VarInitValue, EnumerationBounds) {
  // Code is in postfix order: the operand 1 first, then the operator that negates it.
  auto emitMinusOne = [](TParseContext& c) {
    Number(1)(c);
    c.EmitOperator(opNegate);
  };
  struct Case {
    std::function<void(TParseContext&)> emit;
    const char* error;
  };
  // Two names allow the indexes 0 and 1, so 2 is the first one out. The message prints the index
  // as an unsigned 32-bit number, so -1 reads 4294967295, which is 2^32 - 1.
  const Case cases[] = {
      {Number(1), nullptr},
      {Number(2), "X: Index out of bounds - 2"},
      {emitMinusOne, "X: Index out of bounds - 4294967295"},
  };
  for (const Case& c : cases) {
    Declared d(tcEnum, c.emit);
    // The names are added after the default was compiled, so the bounds can only be checked when
    // InitValue runs.
    d.Var->AddEnumName("a");
    d.Var->AddEnumName("b");
    if (!c.error) {
      d.Var->InitValue(nullptr);
      ExpectSame(d.Var->Value(), V(1), "ENUM in bounds");
      continue;
    }
    // Caught by hand instead of with EXPECT_THROW, because the message is compared too; it starts
    // with the variable's name, X.
    try {
      d.Var->InitValue(nullptr);
      ADD_FAILURE() << "no error for " << c.error;
    } catch (const EVLMBlockError& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
  }
}

TEST(VarInitValue, ConversionErrorsReachTheCaller) {
  // The unreadable text goes into the code without complaint. Only the conversion in InitValue
  // raises the error, and it comes out as EConvertError.
  Declared d(tcDate, Text("no date"));
  EXPECT_THROW(d.Var->InitValue(nullptr), EConvertError);
}

TEST(VarAssignValue, ArraysFillTheItems) {
  TVar var;
  // Gives the variable a key and a second cell first, to show that an array replaces both: three
  // cells remain and the old key is gone.
  var.AddNamedItem("k", V(9));
  var.AssignValue(VarArrayOf({V(1), V("two"), V(3)}));
  EXPECT_EQ(var.RawItemCount(), 3);
  ExpectSame(var.Value(), V(1), "value is element 0");
  ExpectSame(var.GetItemByIndex(1), V("two"), "element 1");
  EXPECT_TRUE(var.ItemKeys().empty());
}

// A NUMERIC or DECIMAL variable takes what is assigned at its own scale,
// as a column does; other types keep the value as it is.
TEST(VarAssignValue, NumericsRoundToTheirScale) {
  // Scaling up adds zeros: 12.35 with six decimals is 12350000 units, and 7 with four is 70000.
  // Scaling down rounds: -38.798760 with two decimals gives -3880 units, and -12.34 with one gives
  // -123. VARIANT has no scale of its own and keeps all six decimals.
  const AssignCase cases[] = {
      {"NUMERIC(9,2) of a double rounds half away", tcInteger, -2, V(1.235), V::Scaled(124, 2)},
      {"NUMERIC(15,2) of six decimals", tcBigint, -2, V::Scaled(-38798760, 6), V::Scaled(-3880, 2)},
      {"NUMERIC(18,6) of two decimals", tcBigint, -6, V::Scaled(1235, 2), V::Scaled(12350000, 6)},
      {"NUMERIC(4,1) of text", tcSmallint, -1, V("-12.34"), V::Scaled(-123, 1)},
      {"NUMERIC(9,4) of an integer", tcInteger, -4, V(7), V(Currency{70000})},
      {"NUMERIC(18,2) of NULL", tcBigint, -2, V::Null(), V::Null()},
      {"BIGINT rounds half away from zero", tcBigint, 0, V(2.5), V(int64_t{3})},
      {"INTEGER rounds half away from zero", tcInteger, 0, V(-2.5), V(-3)},
      {"VARIANT keeps six decimals", tcVariant, 0, V::Scaled(-38798760, 6), V::Scaled(-38798760, 6)},
      {"DOUBLE PRECISION holds a double", tcDouble, 0, V::Scaled(-38798760, 6), V(-38.79876)},
  };
  for (const AssignCase& c : cases) {
    TVar var;
    var.TypeCode = c.typeCode;
    var.Scale = c.scale;
    var.AssignValue(c.value);
    ExpectSame(var.Value(), c.expected, c.what);
  }
  TVar numeric;
  numeric.TypeCode = tcBigint;
  numeric.Scale = -2;
  // Text that is no number raises EVariantError here, not the EConvertError of an unreadable date.
  EXPECT_THROW(numeric.AssignValue(V("abc")), EVariantError);
  // Text appended to a NUMERIC goes through the assignment.
  numeric.SetValue(V("1.2"));
  EXPECT_FALSE(numeric.AppendText("5"));
}

TEST(VarAssignValue, DatesConvert) {
  const TDateTime day = EncodeDate(2023, 12, 24);
  struct Case {
    const char* what;
    int32_t typeCode;
    V value;
    V expected;
  };
  // A TDateTime is a number of days, so V(day) is a plain double that the TIMESTAMP type turns
  // into a date. 10:00:00.1234 is 36000.1234 seconds, or 360001234 units of 1/10000 s, and
  // dividing by the units of a day gives the fraction stored.
  const Case cases[] = {
      {"date from text", tcDate, V("2023-12-24"), V::FromDateTime(day)},
      {"timestamp from a number", tcTimestamp, V(day), V::FromDateTime(day)},
      {"NULL stays NULL", tcDate, V::Null(), V::Null()},
      {"TIME from text keeps 1/10000 s", tcTime, V("10:00:00.1234"),
       V::FromDateTime(360001234 / static_cast<double>(TimeUnitsPerDay))},
      {"integer from text", tcInteger, V("12"), V(12)},
  };
  for (const Case& c : cases) {
    TVar var;
    var.TypeCode = c.typeCode;
    // Cleared first, so that the check below proves AssignValue set it. Assigning NULL counts as a
    // change as well.
    var.Changed = false;
    var.AssignValue(c.value);
    ExpectSame(var.Value(), c.expected, c.what);
    EXPECT_TRUE(var.Changed) << c.what;
  }
}

std::vector<V> Items(const TVar& var) {
  std::vector<V> items;
  // RawItemCount is the true number of cells. ItemCount still says 1 when there are none.
  for (int32_t i = 0; i < var.RawItemCount(); ++i) items.push_back(var.GetItemByIndex(i));
  return items;
}

std::string ItemsText(const TVar& var) {
  std::string text;
  // NULL cells show as "-", so a text such as "-ab-" gives both the order and the gaps.
  for (const V& item : Items(var)) text += item.IsNull() ? "-" : item.AsString();
  return text;
}

TEST(VarItems, SetItemCount) {
  TVar var;
  EXPECT_EQ(var.ItemCount(), 1);
  EXPECT_EQ(var.RawItemCount(), 1);
  // Named items go behind cell 0, so with the value there are three cells. Growing to four adds a
  // NULL at the end, and the value itself is NULL: "-ab-".
  var.AddNamedItem("first", V("a"));
  var.AddNamedItem("second", V("b"));
  EXPECT_EQ(var.SetItemCount(V(4)), 4);
  EXPECT_EQ(ItemsText(var), "-ab-");
  // A negative count, text that is no number and NULL are ignored, and the present count comes
  // back. The text "2" is taken as a number.
  EXPECT_EQ(var.SetItemCount(V(-1)), 4);
  EXPECT_EQ(var.SetItemCount(V("abc")), 4);
  EXPECT_EQ(var.SetItemCount(V::Null()), 4);
  EXPECT_EQ(var.SetItemCount(V("2")), 2);
  EXPECT_EQ(var.IndexOfKey("second"), -1);  // its cell is gone
  // Two cells are left, the value and "first", whose key is found in any case.
  EXPECT_EQ(var.IndexOfKey("FIRST"), 1);
  EXPECT_EQ(var.SetItemCount(V(0)), 0);
  EXPECT_EQ(var.ItemCount(), 1);
  EXPECT_TRUE(var.GetItemByIndex(0).IsNull());  // the value, which is NULL
  // Reading past the end gives NULL, but a negative index is an error for reading and writing
  // alike.
  EXPECT_TRUE(var.GetItemByIndex(5).IsNull());
  EXPECT_THROW(var.GetItemByIndex(-1), EListError);
  EXPECT_THROW(var.SetItemByIndex(-1, V(1)), EListError);
}

// Cell 0 is the value while the variable has cells; cells made anew after
// all were dropped start empty, the value staying as it was.
TEST(VarItems, TheValueIsCellZero) {
  TVar var;
  var.SetValue(V("v"));
  ExpectSame(var.GetItemByIndex(0), V("v"), "cell 0");
  var.SetItemByIndex(0, V("w"));
  ExpectSame(var.Value(), V("w"), "written through cell 0");
  EXPECT_EQ(var.SetItemCount(V(0)), 0);
  ExpectSame(var.GetItemByIndex(0), V("w"), "no cells: the value");
  EXPECT_EQ(var.SetItemCount(V(2)), 2);
  EXPECT_TRUE(var.GetItemByIndex(0).IsNull()) << "a new cell 0 is empty";
  ExpectSame(var.Value(), V("w"), "the value stays");
  // Now that there are cells again, SetValue writes cell 0 along with the value and leaves the
  // count at 2.
  var.SetValue(V(3));
  ExpectSame(var.GetItemByIndex(0), V(3), "cell 0 again");
  EXPECT_EQ(var.RawItemCount(), 2);
}

TEST(VarItems, RotateItems) {
  struct Case {
    int32_t n;
    const char* expected;
  };
  // A positive n moves cells from the end to the front, a negative one the other way, and only the
  // remainder by the item count matters: 5 acts as 1 and -6 as -2. INT32_MIN is a multiple of 4
  // and changes nothing; it is here because its negation does not fit in 32 bits.
  const Case cases[] = {{1, "dabc"}, {-1, "bcda"}, {2, "cdab"}, {5, "dabc"}, {-6, "cdab"}, {0, "abcd"},
                        {INT32_MIN, "abcd"}};
  for (const Case& c : cases) {
    TVar var;
    var.AssignValue(VarArrayOf({V("a"), V("b"), V("c"), V("d")}));
    var.RotateItems(c.n);
    EXPECT_EQ(ItemsText(var), c.expected) << c.n;
  }
  TVar empty;
  // With no cells there is no count to take a remainder by, so the call has to end without
  // rotating.
  empty.SetItemCount(V(0));
  empty.RotateItems(3);
  EXPECT_EQ(empty.RawItemCount(), 0);
}

TEST(VarItems, NamedAndKeyedItems) {
  TVar var;
  var.AddNamedItem("Name", V("Ann"));
  var.AddNamedItem("Age", V(40));
  ExpectSame(var.GetItemByIndex(1), V("Ann"), "named items start at 1");
  struct Case {
    const char* what;
    V key;
    V expected;
  };
  // Numbers are indexes, floats included, and so is text that reads as an integer. Other text is
  // looked up as a key. A key that is not there and a Boolean give NULL rather than an error, and
  // index 0 is NULL because no value was set.
  const Case cases[] = {
      {"key without regard to case", V("AGE"), V(40)},
      {"integer", V(1), V("Ann")},
      {"float", V(2.0), V(40)},
      {"text that reads as an integer", V("1"), V("Ann")},
      {"unknown key", V("none"), V::Null()},
      {"Boolean key", V(true), V::Null()},
      {"index 0 is the value", V(0), V::Null()},
  };
  for (const Case& c : cases) ExpectSame(var.GetItem(c.key), c.expected, c.what);

  // "age" finds its key and overwrites cell 2. "City" is new and becomes cell 3, which "3" then
  // addresses by index, so Bergen replaces Oslo. The Boolean key writes nothing, leaving four
  // cells.
  var.SetItem(V("age"), V(41));
  var.SetItem(V("City"), V("Oslo"));
  var.SetItem(V("3"), V("Bergen"));
  var.SetItem(V(true), V("ignored"));
  EXPECT_EQ(var.RawItemCount(), 4);
  ExpectSame(var.GetItem(V("Age")), V(41), "known key sets its cell");
  ExpectSame(var.GetItem(V("city")), V("Bergen"), "new key appended at the end");
  // One parameter name for each cell, counted from 0 with the value included.
  EXPECT_EQ(var.ParamListText(), ":Param_0_,:Param_1_,:Param_2_,:Param_3_");

  TVar fresh;
  EXPECT_EQ(fresh.ParamListText(), ":Param_0_");
  // Clear(false) keeps the single cell, while Clear(true) takes it away, so no parameter is left
  // to list.
  fresh.Clear(false);
  EXPECT_EQ(fresh.RawItemCount(), 1);
  fresh.Clear(true);
  EXPECT_EQ(fresh.ParamListText(), "");
}

TEST(VarNames, NormalisedUnlessContextVariable) {
  struct Case {
    const char* name;
    int32_t dialect;
    const char* expected;
  };
  // Quotes delimit a name only in dialect 3. In dialect 1 they stay part of it, and the whole is
  // put in upper case. A name beginning with "NEW." in capitals is kept as written, while
  // "new.price" is treated like an ordinary name.
  const Case cases[] = {
      {"price", 3, "PRICE"},       {"\"Price\"", 3, "Price"},     {"\"a\"\"b\"", 3, "a\"b"},
      {"\"Price\"", 1, "\"PRICE\""}, {"NEW.price", 3, "NEW.price"}, {"new.price", 3, "NEW.PRICE"},
  };
  for (const Case& c : cases) {
    TVar var;
    var.SetName(c.name, c.dialect);
    EXPECT_EQ(var.Name, c.expected) << c.name;
  }
  TVar var;
  // No dialect is passed here: a quoted type name loses its quotes and keeps its case, and a plain
  // one is put in upper case.
  var.SetTypeName("\"Dom\"");
  EXPECT_EQ(var.TypeName, "Dom");
  var.SetTypeName("dom_x");
  EXPECT_EQ(var.TypeName, "DOM_X");

  TParseContext context;
  context.Dialect = 3;
  TVar* x = context.AddVar(vkVariable);
  x->SetName("\"mixed\"", 3);
  // The name searched for is normalised like a declared one: the quoted form matches the stored
  // mixed, while the plain word becomes MIXED and finds nothing. Passing true lets the plain word
  // match.
  EXPECT_EQ(context.Vars.FindByName("\"mixed\""), x);
  EXPECT_EQ(context.Vars.FindByName("mixed"), nullptr);
  EXPECT_EQ(context.Vars.FindByName("mixed", true), x);
}

}  // namespace
}  // namespace quaver
