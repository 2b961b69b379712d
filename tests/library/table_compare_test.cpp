// Two databases built by scripts through the library as a host builds them,
// their structures compared, and the comparer's statements run on the
// target: afterwards both extract alike and the target's rows are kept.
#include <gtest/gtest.h>

#include <functional>

#include "platform/fib/query.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/isql_command.h"
#include "tests/support/model_builder.h"

namespace quaver::test {
namespace {

using C = TCtrData;
using Setup = std::function<void(TFldData&)>;

// BuildMaster describes this same structure by hand, so a change here needs the same change there,
// or the comparer works from a model the database does not match. Most differences from
// kTargetScript come in opposite pairs: PRICE moves from a plain type to the domain and RATE back
// from it, EMAIL gains NOT NULL and PHONE loses it, STATUS gains a default and KIND loses one.
// CODE and NAME also trade places, which tests the column order.
const char* const kMasterScript = R"(
CREATE DOMAIN D_CODE AS VARCHAR(20);
CREATE DOMAIN D_QTY AS INTEGER DEFAULT 0 NOT NULL CHECK(VALUE >= 0);
CREATE DOMAIN D_TXT AS VARCHAR(10) CHARACTER SET WIN1252;
CREATE DOMAIN D_AMOUNT AS NUMERIC(12,2);
CREATE DOMAIN D_NEW AS SMALLINT DEFAULT 1;
CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL, CODE D_CODE, NAME VARCHAR(20), QTY D_QTY, CREDIT NUMERIC(12,2),
  VISITS BIGINT, PRICE D_AMOUNT, RATE NUMERIC(12,2), EMAIL VARCHAR(40) NOT NULL, PHONE VARCHAR(20),
  STATUS CHAR(1) DEFAULT 'A', KIND INTEGER, NOTE VARCHAR(30), TOTAL COMPUTED BY (QTY * 2),
  CONSTRAINT PK_CUSTOMERS PRIMARY KEY (ID), CONSTRAINT UQ_CUSTOMERS_EMAIL UNIQUE (EMAIL),
  CONSTRAINT CK_CUSTOMERS_QTY CHECK(QTY < 1000));
CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER_ID INTEGER, NUM INTEGER, AMOUNT NUMERIC(9,2),
  CONSTRAINT FK_ORDERS_CUSTOMERS FOREIGN KEY (CUSTOMER_ID) REFERENCES CUSTOMERS (ID) ON DELETE CASCADE,
  CHECK(AMOUNT >= 0));
CREATE TABLE ITEMS (ID INTEGER NOT NULL, ORDER_ID INTEGER, LABEL VARCHAR(10), CONSTRAINT PK_ITEMS PRIMARY KEY (ID),
  FOREIGN KEY (ORDER_ID) REFERENCES ORDERS (ID) ON DELETE CASCADE, UNIQUE (LABEL));
CREATE GLOBAL TEMPORARY TABLE SCRATCH (A INTEGER) ON COMMIT PRESERVE ROWS;
CREATE TABLE NEW_TABLE (ID INTEGER NOT NULL, FLAG D_NEW, CUSTOMER_ID INTEGER,
  CONSTRAINT PK_NEW_TABLE PRIMARY KEY (ID),
  CONSTRAINT FK_NEW_TABLE FOREIGN KEY (CUSTOMER_ID) REFERENCES CUSTOMERS (ID) ON DELETE CASCADE);
CREATE UNIQUE DESCENDING INDEX IX_ORDERS_NUM ON ORDERS (NUM);
CREATE INDEX IX_CUSTOMERS_EMAIL ON CUSTOMERS COMPUTED BY (UPPER(EMAIL));
CREATE INDEX IX_ORDERS_AMOUNT ON ORDERS (AMOUNT);
ALTER INDEX IX_ORDERS_AMOUNT INACTIVE;
COMMIT;
)";

// BuildTarget must stay in step with this script. The rows are chosen to survive the change and to
// show damage: 'Ten chars!' fills VARCHAR(10) exactly, and -2147483648 is the lowest INTEGER, to
// be carried into BIGINT. They also meet the master's stricter rules: both EMAIL values are set
// and distinct, QTY is 3 and 0 (within 0 to 999), and NUM is 100 and 101, so the unique index can
// be built. A new row that breaks one of these would make a statement fail.
const char* const kTargetScript = R"(
CREATE DOMAIN D_CODE AS VARCHAR(10);
CREATE DOMAIN D_QTY AS INTEGER DEFAULT 1;
CREATE DOMAIN D_TXT AS VARCHAR(10) CHARACTER SET UTF8;
CREATE DOMAIN D_AMOUNT AS NUMERIC(12,2);
CREATE DOMAIN D_OLD AS INTEGER;
CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL, NAME VARCHAR(10), CODE D_CODE, QTY D_QTY, CREDIT NUMERIC(9,2),
  VISITS INTEGER, PRICE NUMERIC(12,2), RATE D_AMOUNT, EMAIL VARCHAR(40), PHONE VARCHAR(20) NOT NULL,
  STATUS CHAR(1), KIND INTEGER DEFAULT 5, OLD_COL INTEGER, TOTAL COMPUTED BY (QTY * 2),
  CONSTRAINT PK_CUSTOMERS PRIMARY KEY (ID));
CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER_ID INTEGER, NUM INTEGER, AMOUNT NUMERIC(9,2),
  CONSTRAINT FK_ORDERS_CUSTOMERS FOREIGN KEY (CUSTOMER_ID) REFERENCES CUSTOMERS (ID),
  CHECK(AMOUNT >= 0));
CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, ORDER_ID INTEGER, LABEL VARCHAR(10),
  FOREIGN KEY (ORDER_ID) REFERENCES ORDERS (ID) ON DELETE CASCADE, UNIQUE (LABEL));
CREATE TABLE SCRATCH (A INTEGER);
CREATE TABLE OLD_STUFF (A INTEGER);
CREATE INDEX IX_OLD_STUFF ON OLD_STUFF (A);
CREATE INDEX IX_ORDERS_NUM ON ORDERS (NUM);
CREATE INDEX IX_ORDERS_AMOUNT ON ORDERS (AMOUNT);
INSERT INTO CUSTOMERS (ID, NAME, CODE, QTY, CREDIT, VISITS, PRICE, RATE, EMAIL, PHONE, STATUS, KIND, OLD_COL)
  VALUES (1, 'Ten chars!', 'C1', 3, 12.34, 7, 1.5, 2.25, 'ann@example', '555', 'A', 1, 9);
INSERT INTO CUSTOMERS (ID, NAME, CODE, QTY, CREDIT, VISITS, PRICE, RATE, EMAIL, PHONE)
  VALUES (2, 'O''Neil', 'C2', 0, -5, -2147483648, 0, NULL, 'o@example', '556');
INSERT INTO ORDERS VALUES (10, 1, 100, 9.99);
INSERT INTO ORDERS VALUES (11, 2, 101, 0);
INSERT INTO ITEMS VALUES (20, 10, 'x');
INSERT INTO ITEMS VALUES (21, 11, 'y');
INSERT INTO OLD_STUFF VALUES (1);
COMMIT;
)";

// The target's rows through every column both structures keep.
const char* const kRows[] = {
    ("SELECT ID, NAME, CODE, QTY, CREDIT, VISITS, PRICE, RATE, EMAIL, PHONE, STATUS, KIND, TOTAL FROM CUSTOMERS "
     "ORDER BY ID"),
    "SELECT ID, CUSTOMER_ID, NUM, AMOUNT FROM ORDERS ORDER BY ID",
    "SELECT ID, ORDER_ID, LABEL FROM ITEMS ORDER BY ID",
};

// Column setups as a reader fills them.
Setup Int(uint8_t type = dtInteger) {
  return [type](TFldData& f) { f.DataType = type; };
}
// Size counts characters and Length counts bytes. VARCHAR(20) gets Size 20 and Length 80, because
// a UTF8 character takes up to four bytes; D_TXT in WIN1252 gets 10 and 10. Any set other than
// WIN1252 is counted at four bytes, so another single-byte set would need its own case here.
Setup Text(uint8_t type, int32_t size, const std::string& charSet = "") {
  return [=](TFldData& f) {
    f.DataType = type;
    f.Size = size;
    f.Length = size * (charSet == "WIN1252" ? 1 : 4);
    f.CharSet = charSet;
  };
}
// The scale is fixed at 2, and the storage follows Firebird's limit of nine digits for a 32-bit
// integer: precision 9 gives dtInteger with 4 bytes, precision 12 gives dtBigint with 8. CREDIT
// going from NUMERIC(9,2) to NUMERIC(12,2) is therefore a change of storage as well as of
// precision.
Setup Numeric(int32_t precision) {
  return [precision](TFldData& f) {
    f.DataType = dtNumeric;
    f.Precision = precision;
    f.Scale = 2;
    f.StorageType = precision > 9 ? dtBigint : dtInteger;
    f.Size = precision > 9 ? 8 : 4;
  };
}
Setup Domain(const std::string& name) {
  return [name](TFldData& f) {
    f.DataType = dtDomain;
    f.DomainName = name;
  };
}
// The base runs first, so the added step can override what it set. Both functions are captured by
// value, which lets setups be nested from temporaries and run later, when Table or Dom applies
// them.
Setup With(Setup base, std::function<void(TFldData&)> more) {
  return [=](TFldData& f) {
    base(f);
    more(f);
  };
}
Setup NotNull(Setup base) {
  return With(base, [](TFldData& f) { f.Nullable = false; });
}
// The value is the bare SQL text after the word DEFAULT, so a string default keeps its own quotes:
// STATUS passes 'A' with them, D_QTY passes 0 without.
Setup Default(Setup base, const std::string& value) {
  return With(base, [value](TFldData& f) { f.DefaultSource = value; });
}

// Shorthand over a ModelBuilder, so that the two Build functions read much like their scripts. It
// holds just a reference: the objects go into the builder and stay there after the Model is gone,
// and the builder must outlive it.
struct Model {
  explicit Model(ModelBuilder& builder) : B(builder) {}
  void Dom(const std::string& name, const Setup& setup) { setup(*B.Add<TDmnData>(name).Field); }
  TTblData& Table(const std::string& name, std::initializer_list<std::pair<const char*, Setup>> columns) {
    TTblData& table = B.Add<TTblData>(name);
    for (const auto& [column, setup] : columns) setup(B.Column(table, column));
    return table;
  }
  // The column is appended after those Table has already added, so call this where the computed
  // column stands in the script; TOTAL comes last in both. No data type is filled in, just the
  // expression with its parentheses.
  void Computed(TTblData& table, const std::string& name, const std::string& body) {
    B.Column(table, name).Body = body;
  }
  C& Key(uint8_t type, const std::string& name, const std::string& table, std::initializer_list<const char*> columns) {
    return B.Constraint(type, name, table, columns);
  }
  // The referenced column is fixed as ID, which fits each foreign key in the scripts; a key to
  // another column needs a further parameter.
  void Foreign(const std::string& name, const std::string& table, const char* column, const std::string& ref,
               uint8_t deleteRule) {
    B.Constraint(C::ctForeignKey, name, table, {column}, [&](C& c) {
      c.RefTableName = ref;
      c.RefColumns.Add("ID");
      c.DeleteRule = deleteRule;
    });
  }
  void Check(const std::string& name, const std::string& table, const std::string& body) {
    B.Constraint(C::ctCheck, name, table, {}, [&](C& c) { c.Body = body; });
  }
  // SegmentCount is taken after the columns are added and must agree with them: 1 for
  // IX_ORDERS_NUM, 0 for the expression index on EMAIL, whose expression the caller puts in Body.
  // The returned reference is how callers set Body and the flags afterwards.
  TIdxData& Index(const std::string& name, const std::string& table, std::initializer_list<const char*> columns) {
    TIdxData& index = B.Add<TIdxData>(name);
    index.TableName = table;
    for (const char* column : columns) index.AddColumn(column);
    index.SegmentCount = index.Columns.Count();
    return index;
  }
  ModelBuilder& B;
};

constexpr uint8_t kCascade = 2;

// What a reader makes of the master script.
void BuildMaster(ModelBuilder& builder) {
  Model m(builder);
  m.Dom("D_CODE", Text(dtVarchar, 20));
  m.Dom("D_QTY", NotNull(Default(With(Int(), [](TFldData& f) { f.CheckSource = "(VALUE >= 0)"; }), "0")));
  m.Dom("D_TXT", Text(dtVarchar, 10, "WIN1252"));
  m.Dom("D_AMOUNT", Numeric(12));
  m.Dom("D_NEW", Default(Int(dtSmallint), "1"));
  TTblData& customers =
      m.Table("CUSTOMERS", {{"ID", NotNull(Int())}, {"CODE", Domain("D_CODE")}, {"NAME", Text(dtVarchar, 20)},
                            {"QTY", Domain("D_QTY")}, {"CREDIT", Numeric(12)}, {"VISITS", Int(dtBigint)},
                            {"PRICE", Domain("D_AMOUNT")}, {"RATE", Numeric(12)},
                            {"EMAIL", NotNull(Text(dtVarchar, 40))}, {"PHONE", Text(dtVarchar, 20)},
                            {"STATUS", Default(Text(dtChar, 1), "'A'")}, {"KIND", Int()},
                            {"NOTE", Text(dtVarchar, 30)}});
  m.Computed(customers, "TOTAL", "(QTY * 2)");
  m.Key(C::ctPrimaryKey, "PK_CUSTOMERS", "CUSTOMERS", {"ID"});
  m.Key(C::ctUnique, "UQ_CUSTOMERS_EMAIL", "CUSTOMERS", {"EMAIL"});
  m.Check("CK_CUSTOMERS_QTY", "CUSTOMERS", "(QTY < 1000)");
  m.Table("ORDERS", {{"ID", NotNull(Int())}, {"CUSTOMER_ID", Int()}, {"NUM", Int()}, {"AMOUNT", Numeric(9)}});
  // The script leaves this key unnamed, so Firebird generates a name of its INTEG_ kind. Such
  // names depend on what was created before and need not agree between two databases.
  m.Key(C::ctPrimaryKey, "", "ORDERS", {"ID"});
  m.Foreign("FK_ORDERS_CUSTOMERS", "ORDERS", "CUSTOMER_ID", "CUSTOMERS", kCascade);
  m.Check("", "ORDERS", "(AMOUNT >= 0)");
  m.Table("ITEMS", {{"ID", NotNull(Int())}, {"ORDER_ID", Int()}, {"LABEL", Text(dtVarchar, 10)}});
  m.Key(C::ctPrimaryKey, "PK_ITEMS", "ITEMS", {"ID"});
  m.Foreign("", "ITEMS", "ORDER_ID", "ORDERS", kCascade);
  m.Key(C::ctUnique, "", "ITEMS", {"LABEL"});
  TTblData& scratch = m.Table("SCRATCH", {{"A", Int()}});
  scratch.Temporary = true;
  scratch.OnCommit = 2;
  m.Table("NEW_TABLE", {{"ID", NotNull(Int())}, {"FLAG", Domain("D_NEW")}, {"CUSTOMER_ID", Int()}});
  m.Key(C::ctPrimaryKey, "PK_NEW_TABLE", "NEW_TABLE", {"ID"});
  m.Foreign("FK_NEW_TABLE", "NEW_TABLE", "CUSTOMER_ID", "CUSTOMERS", kCascade);
  TIdxData& num = m.Index("IX_ORDERS_NUM", "ORDERS", {"NUM"});
  num.Unique = num.Descending = true;
  m.Index("IX_CUSTOMERS_EMAIL", "CUSTOMERS", {}).Body = "(UPPER(EMAIL))";
  m.Index("IX_ORDERS_AMOUNT", "ORDERS", {"AMOUNT"}).Active = false;
}

// What a reader makes of the target script.
void BuildTarget(ModelBuilder& builder) {
  Model m(builder);
  m.Dom("D_CODE", Text(dtVarchar, 10));
  m.Dom("D_QTY", Default(Int(), "1"));
  m.Dom("D_TXT", Text(dtVarchar, 10, "UTF8"));
  m.Dom("D_AMOUNT", Numeric(12));
  m.Dom("D_OLD", Int());
  TTblData& customers =
      m.Table("CUSTOMERS", {{"ID", NotNull(Int())}, {"NAME", Text(dtVarchar, 10)}, {"CODE", Domain("D_CODE")},
                            {"QTY", Domain("D_QTY")}, {"CREDIT", Numeric(9)}, {"VISITS", Int()},
                            {"PRICE", Numeric(12)}, {"RATE", Domain("D_AMOUNT")}, {"EMAIL", Text(dtVarchar, 40)},
                            {"PHONE", NotNull(Text(dtVarchar, 20))}, {"STATUS", Text(dtChar, 1)},
                            {"KIND", Default(Int(), "5")}, {"OLD_COL", Int()}});
  m.Computed(customers, "TOTAL", "(QTY * 2)");
  m.Key(C::ctPrimaryKey, "PK_CUSTOMERS", "CUSTOMERS", {"ID"});
  m.Table("ORDERS", {{"ID", NotNull(Int())}, {"CUSTOMER_ID", Int()}, {"NUM", Int()}, {"AMOUNT", Numeric(9)}});
  m.Key(C::ctPrimaryKey, "", "ORDERS", {"ID"});
  // The same constraint name as in the master but without its cascade, so the difference lies in
  // the delete rule alone.
  m.Foreign("FK_ORDERS_CUSTOMERS", "ORDERS", "CUSTOMER_ID", "CUSTOMERS", 0);
  m.Check("", "ORDERS", "(AMOUNT >= 0)");
  m.Table("ITEMS", {{"ID", NotNull(Int())}, {"ORDER_ID", Int()}, {"LABEL", Text(dtVarchar, 10)}});
  // The master names this key PK_ITEMS while the target's script leaves it unnamed; column and
  // kind are the same, so this tests a difference in name alone.
  m.Key(C::ctPrimaryKey, "", "ITEMS", {"ID"});
  m.Foreign("", "ITEMS", "ORDER_ID", "ORDERS", kCascade);
  m.Key(C::ctUnique, "", "ITEMS", {"LABEL"});
  m.Table("SCRATCH", {{"A", Int()}});
  m.Table("OLD_STUFF", {{"A", Int()}});
  m.Index("IX_OLD_STUFF", "OLD_STUFF", {"A"});
  m.Index("IX_ORDERS_NUM", "ORDERS", {"NUM"});
  m.Index("IX_ORDERS_AMOUNT", "ORDERS", {"AMOUNT"});
}

// A Firebird 3 comparison of dialect-3 UTF8 databases of ODS 12 that
// compares character sets too.
struct Firebird3Comparison : Comparison {
  explicit Firebird3Comparison(const std::string& targetPath) {
    Comparer.IBServerOptions().SQLServerVersion = st_FireBird_3x;
    // D_TXT depends on this option: it is VARCHAR(10) on both sides and differs just in its
    // character set, WIN1252 against UTF8.
    Comparer.IBServerOptions().IBCompareOptions().FldCharsetCompare = true;
    for (TDBStructure* s : {&Master, &Target}) {
      s->Objs().IBServerOptions().SetDBCharSet("UTF8");
      s->Objs().IBServerOptions().DatabaseOptions().ODSMajorVersion = 12;
      s->Objs().IBServerOptions().DatabaseOptions().SQLDialect = 3;
    }
    Target.Objs().ConnectionOptions().DatabaseName = targetPath;
  }
};

class TableCompareTest : public LibraryTest {
 protected:
  // A fresh database that the script builds through the library.
  std::string Build(const std::string& name, const char* script) {
    // The checks here are EXPECTs because googletest's fatal assertions need a function returning
    // void. A failed build is therefore reported, but the path is still returned and the test goes
    // on.
    const std::string path = Dir.File(name);
    CreateTestDatabase(path);
    EXPECT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
    RunText(script);
    Quaver().Disconnect();
    EXPECT_EQ(Log().Of("ERROR"), std::vector<std::string>{}) << name;
    return path;
  }

  // The statements in list order: each SQL statement committed on its own,
  // as the script's AUTODDL asks; the header's client commands are no SQL.
  static std::vector<std::string> RunStatements(const TCustomSQLExec& exec, const std::string& path) {
    TestConnection connection(path);
    TFIBTransaction& transaction = connection.Transaction;
    std::vector<std::string> failed;
    for (int i = 0; i < exec.GetStatementCount(); ++i) {
      const TStatement& statement = *exec.GetStatement(i);
      if (statement.StatementKind != skStatement && statement.StatementKind != skProcedure) continue;
      // Firebird completes metadata changes at commit, so a later statement can rely on a column
      // or domain made by an earlier one only once that has been committed.
      transaction.StartTransaction();
      try {
        // The query lives inside the try block, so when a statement throws it is destroyed before
        // the handler rolls its transaction back.
        TFIBQuery query;
        query.SetTransaction(&transaction);
        query.SetSQL(statement.Lines.Text());
        query.ExecQuery();
        transaction.Commit();
      } catch (const std::exception& e) {
        // A failure is recorded and the loop goes on, so one run reports them all; later entries
        // may merely follow from the first.
        failed.push_back(statement.Lines.Text() + ": " + e.what());
        transaction.Rollback();
      }
    }
    return failed;
  }
};

TEST_F(TableCompareTest, TheTargetEndsAsTheMasterWithItsRows) {
  const std::string master = Build("a.fdb", kMasterScript);
  const std::string target = Build("b.fdb", kTargetScript);
  // The rows must be read before the statements run, as they are the expected values afterwards.
  std::vector<std::string> rowsBefore;
  for (const char* sql : kRows) rowsBefore.push_back(QueryRows(target, sql));

  Firebird3Comparison comparison(target);
  BuildMaster(comparison.MasterModel);
  BuildTarget(comparison.TargetModel);
  comparison.Comparer.Compare();
  EXPECT_EQ(RunStatements(comparison.Exec, target), std::vector<std::string>{})
      << ::testing::PrintToString(Listing(comparison.Exec));

  EXPECT_EQ(IsqlMetadata(target), IsqlMetadata(master));
  // Rows are compared as text, which works because the scale stays 2 when CREDIT widens: 12.34
  // still reads 12.34. Customer 2 was inserted without a STATUS and must stay NULL, since the
  // default the column gains applies to new rows.
  for (size_t i = 0; i < std::size(kRows); ++i) EXPECT_EQ(QueryRows(target, kRows[i]), rowsBefore[i]) << kRows[i];
  // NOTE exists just in the master, so it is added to the target and must be NULL in both
  // customers kept there.
  EXPECT_EQ(QueryRows(target, "SELECT COUNT(*) FROM CUSTOMERS WHERE NOTE IS NULL"), "2");
}

// The expected header comes from comparing two empty models under the same options and target
// path, so the test need not spell it out. The check that it is not empty keeps two empty listings
// from passing as equal.
TEST(TableCompare, AModelAgainstItsCopyGivesTheHeaderOnly) {
  Firebird3Comparison empty("/db/b.fdb");
  empty.Comparer.Compare();
  const std::vector<std::string> header = Listing(empty.Exec);
  ASSERT_FALSE(header.empty());
  Firebird3Comparison comparison("/db/b.fdb");
  BuildMaster(comparison.MasterModel);
  BuildMaster(comparison.TargetModel);
  comparison.Comparer.Compare();
  EXPECT_EQ(Listing(comparison.Exec), header);
}

}  // namespace
}  // namespace quaver::test
