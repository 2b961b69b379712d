// Values that do not fit their parameter, and calls out of order: each ends
// in a clear error of the layer's hierarchy, and the connection stays usable.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "platform/fib/fib_error.h"
#include "platform/fib/query.h"
#include "platform/rtl/date_time.h"
#include "tests/support/fb_fixture.h"

namespace quaver {
namespace {

class QueryMisuseTest : public test::FbFixture {
 protected:
  QueryMisuseTest() {
    ExecSQL("CREATE TABLE T (ID INTEGER, S VARCHAR(5), C CHAR(2), SM SMALLINT, N NUMERIC(9,2), "
            "DT DATE, BO BOOLEAN, B BLOB SUB_TYPE TEXT, D DOUBLE PRECISION)");
    Query.SetTransaction(&Transaction);
  }

  // Runs the insert with one parameter set by `bind`; the layer or the
  // server refuses it with an exception of the hierarchy.
  std::string Refusal(const std::string& column, const std::function<void(TFIBXSQLVAR&)>& bind) {
    Query.SetSQL("INSERT INTO T (" + column + ") VALUES (:V)");
    try {
      Query.Prepare();
      bind(Query.ParamByName("V"));
      Query.ExecQuery();
    } catch (const Exception& e) {
      return e.ClassName();
    }
    return "no error";
  }

  TFIBQuery Query;
};

TEST_F(QueryMisuseTest, ValuesThatDoNotFitAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* Column;
    std::function<void(TFIBXSQLVAR&)> Bind;
  } cases[] = {
      {"S", [](TFIBXSQLVAR& p) { p.SetString(std::string(100000, 'x')); }},
      {"S", [](TFIBXSQLVAR& p) { p.SetString("\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"); }},  // six letters
      {"C", [](TFIBXSQLVAR& p) { p.SetString("abc"); }},
      {"SM", [](TFIBXSQLVAR& p) { p.SetInt64(70000); }},
      {"ID", [](TFIBXSQLVAR& p) { p.SetInt64(INT64_MAX); }},
      {"ID", [](TFIBXSQLVAR& p) { p.SetString("not a number"); }},
      {"ID", [nan](TFIBXSQLVAR& p) { p.SetDouble(nan); }},
      {"D", [nan](TFIBXSQLVAR& p) { p.SetDouble(nan); }},
      {"D", [inf](TFIBXSQLVAR& p) { p.SetDouble(-inf); }},
      {"S", [nan](TFIBXSQLVAR& p) { p.SetDouble(nan); }},
      {"N", [nan](TFIBXSQLVAR& p) { p.SetDouble(nan); }},
      {"N", [](TFIBXSQLVAR& p) { p.SetString("99999999999999999999.5"); }},
      {"N", [inf](TFIBXSQLVAR& p) { p.SetDouble(inf); }},
      {"N", [](TFIBXSQLVAR& p) { p.SetDouble(1e300); }},
      {"DT", [](TFIBXSQLVAR& p) { p.SetString("31.02.2024x"); }},
      {"DT", [](TFIBXSQLVAR& p) { p.SetDateTime(1e12); }},
      {"DT", [nan](TFIBXSQLVAR& p) { p.SetDateTime(nan); }},
      {"BO", [](TFIBXSQLVAR& p) { p.SetString("maybe"); }},
  };
  for (const auto& c : cases) {
    const std::string refusal = Refusal(c.Column, c.Bind);
    EXPECT_NE(refusal, "no error") << c.Column;
  }
  // Nothing went in, and the connection still works.
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM T"), "0");
}

// The server would keep NaN in a DOUBLE column and turn it into the lowest
// INTEGER or "nan" text elsewhere: the layer refuses it before sending.
TEST_F(QueryMisuseTest, NonFiniteFloatsNeverReachTheServer) {
  Query.SetSQL("INSERT INTO T (ID, S, N, D, B) VALUES (?, ?, ?, ?, ?)");
  Query.Prepare();
  for (int i = 0; i < Query.ParamCount(); ++i) {
    for (double value : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
      try {
        Query.Params(i).SetValue(Variant(value));
        ADD_FAILURE() << "parameter " << i << " took " << value;
      } catch (const EFIBError& e) {
        EXPECT_EQ(e.SQLCode(), fibeInvalidFloat);
      }
    }
  }
}

// A TIME column would take NaN or an infinity as midnight.
TEST_F(QueryMisuseTest, NonFiniteDatesNeverReachTheServer) {
  ExecSQL("CREATE TABLE TT (DT DATE, TM TIME, TS TIMESTAMP)");
  Query.SetSQL("INSERT INTO TT (DT, TM, TS) VALUES (?, ?, ?)");
  Query.Prepare();
  for (int i = 0; i < Query.ParamCount(); ++i) {
    for (double value : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
      try {
        Query.Params(i).SetValue(Variant::FromDateTime(value));
        ADD_FAILURE() << "parameter " << i << " took " << value;
      } catch (const EFIBError& e) {
        EXPECT_EQ(e.SQLCode(), fibeInvalidFloat);
      }
    }
  }
}

TEST_F(QueryMisuseTest, CallsOutOfOrderAreErrors) {
  EXPECT_THROW(Query.ParamByName("V"), EFIBError);  // nothing prepared
  EXPECT_THROW(Query.Fields(0), Exception);
  Query.SetSQL("SELECT ID FROM T WHERE ID = ?");
  Query.Prepare();
  EXPECT_THROW(Query.Params(1), Exception);
  EXPECT_THROW(Query.Params(-1), Exception);
  Query.Params(0).SetInt64(1);
  Query.ExecQuery();
  EXPECT_THROW(Query.Fields(1), Exception);
  EXPECT_THROW(Query.FieldByName("NOPE"), Exception);
  EXPECT_EQ(Query.FindField("NOPE"), nullptr);
  EXPECT_TRUE(Query.Eof());
  EXPECT_FALSE(Query.Next());
  EXPECT_FALSE(Query.Next());
  Query.SetSQL("");
  EXPECT_THROW(Query.ExecQuery(), Exception);
  Query.SetSQL("SELEKT 1 FROM RDB$DATABASE");
  EXPECT_THROW(Query.ExecQuery(), EFIBError);
  Query.SetSQL("SELECT 1 FROM RDB$DATABASE");
  Query.ExecQuery();
  EXPECT_EQ(Query.Fields(0).AsInteger(), 1);
}

}  // namespace
}  // namespace quaver
