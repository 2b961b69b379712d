// Two databases built by scripts through the library; the structure
// comparer's statements, run in order on the second, make it the first.
#include <gtest/gtest.h>

#include "DBComparer/comparer.h"
#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/os/process.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/isql_command.h"
#include "tests/support/model_builder.h"

namespace quaver::test {
namespace {

// What both databases share; B's differences follow in its own script.
constexpr const char* kCommonStart =
    "CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER, B INTEGER);\r\n"
    "INSERT INTO T VALUES (1, 10, 100);\r\n"
    "INSERT INTO T VALUES (2, -5, 200);\r\n"
    "COMMIT;\r\n"
    "CREATE GENERATOR G_BOTH;\r\n"
    "CREATE ROLE R_PLAIN;\r\n"
    "CREATE VIEW VC (ID, A) AS SELECT ID, A FROM T WHERE A > 0 WITH CHECK OPTION;\r\n";

// The script for A, run after the common part, so T already has its two rows when T_BI is created
// and the trigger never touches them. StructureModel repeats this structure by hand: a change here
// needs the same change there, or the comparer works from a model that is not the database. SET
// TERM moves the terminator to ^ because the routine bodies contain semicolons.
constexpr const char* kScriptA =
    "CREATE EXCEPTION E_MSG 'It''s wrong';\r\n"
    "CREATE GENERATOR G_A;\r\n"
    "DECLARE EXTERNAL FUNCTION F_OR INTEGER, INTEGER RETURNS INTEGER BY VALUE "
    "ENTRY_POINT 'Bit_Or' MODULE_NAME 'udfpack';\r\n"
    "DECLARE EXTERNAL FUNCTION F_AND INTEGER, INTEGER RETURNS INTEGER BY VALUE "
    "ENTRY_POINT 'Bit_And' MODULE_NAME 'udfpack';\r\n"
    "CREATE TABLE NT (A INTEGER, B COMPUTED BY (F_OR(A, 1)));\r\n"
    "CREATE VIEW V1 (ID, A) AS SELECT ID, A FROM T WHERE A > 0;\r\n"
    "CREATE VIEW V2 (ID) AS SELECT ID FROM V1;\r\n"
    "SET TERM ^ ;\r\n"
    "CREATE PROCEDURE P (X INTEGER, Y INTEGER) RETURNS (R INTEGER) AS BEGIN R = X + Y; SUSPEND; END^\r\n"
    "CREATE PROCEDURE Q RETURNS (R INTEGER) AS BEGIN SELECT R FROM P(1, 2) INTO :R; SUSPEND; END^\r\n"
    "CREATE PROCEDURE PV RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM V1 INTO :N; SUSPEND; END^\r\n"
    "CREATE PROCEDURE PF RETURNS (R INTEGER) AS BEGIN R = F_AND(6, 3); SUSPEND; END^\r\n"
    "CREATE TRIGGER T_BI FOR T ACTIVE BEFORE INSERT POSITION 0 AS BEGIN NEW.B = F_AND(NEW.A, 255); END^\r\n"
    "CREATE TRIGGER T_BIU FOR T INACTIVE BEFORE INSERT OR UPDATE POSITION 5 "
    "AS BEGIN NEW.A = COALESCE(NEW.A, 0); END^\r\n"
    "CREATE TRIGGER V2_BI FOR V2 ACTIVE BEFORE INSERT POSITION 0 AS BEGIN EXCEPTION E_MSG; END^\r\n"
    "CREATE TRIGGER DB_CONNECT ACTIVE ON CONNECT POSITION 0 AS BEGIN END^\r\n"
    "SET TERM ; ^\r\n"
    "CREATE ROLE R_OWNED;\r\n"
    "GRANT SELECT ON T TO U1;\r\n"
    "GRANT SELECT ON T TO R_PLAIN;\r\n"
    "GRANT EXECUTE ON PROCEDURE P TO PROCEDURE Q;\r\n"
    "GRANT SELECT ON V1 TO PROCEDURE PV;\r\n"
    "GRANT SELECT ON T TO VIEW VC;\r\n"
    "GRANT UPDATE (A, B) ON T TO U2 WITH GRANT OPTION;\r\n"
    "GRANT R_OWNED TO U3 WITH ADMIN OPTION;\r\n"
    "GRANT SELECT ON V2 TO U1;\r\n"
    "COMMENT ON TABLE T IS 'it''s\r\ntwo lines';\r\n"
    "COMMENT ON PROCEDURE P IS 'adds \"x\"';\r\n";

// Most names are shared with A, but P has one parameter, V1 has no filter, F_AND has another
// module name and E_MSG another text. G_B, R_OLD and the UPDATE (ID) grant exist only here and
// have to go. F_OR, NT, R_OWNED, DB_CONNECT and both comments are absent and have to be created.
constexpr const char* kScriptB =
    "CREATE EXCEPTION E_MSG 'Wrong';\r\n"
    "CREATE GENERATOR G_B;\r\n"
    "DECLARE EXTERNAL FUNCTION F_AND INTEGER, INTEGER RETURNS INTEGER BY VALUE "
    "ENTRY_POINT 'Bit_And' MODULE_NAME 'udfpack.so';\r\n"
    "CREATE VIEW V1 (ID, A) AS SELECT ID, A FROM T;\r\n"
    "CREATE VIEW V2 (ID) AS SELECT ID FROM V1;\r\n"
    "SET TERM ^ ;\r\n"
    "CREATE PROCEDURE P (X INTEGER) RETURNS (R INTEGER) AS BEGIN R = X; SUSPEND; END^\r\n"
    "CREATE PROCEDURE Q RETURNS (R INTEGER) AS BEGIN SELECT R FROM P(1) INTO :R; SUSPEND; END^\r\n"
    "CREATE PROCEDURE PV RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM V1 INTO :N; SUSPEND; END^\r\n"
    "CREATE PROCEDURE PF RETURNS (R INTEGER) AS BEGIN R = F_AND(6, 3); SUSPEND; END^\r\n"
    "CREATE TRIGGER T_BI FOR T ACTIVE BEFORE INSERT POSITION 0 AS BEGIN NEW.B = F_AND(NEW.A, 255); END^\r\n"
    "CREATE TRIGGER T_BIU FOR T INACTIVE BEFORE INSERT OR UPDATE POSITION 5 "
    "AS BEGIN NEW.A = COALESCE(NEW.A, 0); END^\r\n"
    "CREATE TRIGGER V2_BI FOR V2 ACTIVE BEFORE INSERT POSITION 0 AS BEGIN EXCEPTION E_MSG; END^\r\n"
    "SET TERM ; ^\r\n"
    "CREATE ROLE R_OLD;\r\n"
    "GRANT SELECT ON T TO U1;\r\n"
    "GRANT SELECT ON T TO R_OLD;\r\n"
    "GRANT EXECUTE ON PROCEDURE P TO PROCEDURE Q;\r\n"
    "GRANT SELECT ON V1 TO PROCEDURE PV;\r\n"
    "GRANT SELECT ON T TO VIEW VC;\r\n"
    "GRANT UPDATE (A, B) ON T TO U2 WITH GRANT OPTION;\r\n"
    "GRANT UPDATE (ID) ON T TO U2;\r\n"
    "GRANT SELECT ON V2 TO U1;\r\n";

// The model a reader makes of database A or B, with the links it records.
class StructureModel {
 public:
  // The order matters: views look up T, routines look up the views, functions and exception that
  // Common adds, and a lookup made too early would find nothing to link to.
  StructureModel(TDBStructure& structure, bool isA) : m_(structure), a_(isA) {
    TIBServerOptions& options = structure.Objs().IBServerOptions();
    options.SQLDialect = 3;
    options.SQLServerVersion = st_FireBird_3x;
    Tables();
    Common();
    if (a_) OnlyA(); else OnlyB();
    Routines();
    Grants();
  }

 private:
  // Sequence is taken before the field is added, so positions count from zero: ID 0, A 1, B 2 in
  // T. The list takes ownership, and the returned reference lets the caller adjust the field
  // afterwards.
  TFldData& Int(TDbObj& owner, TFieldList& list, const std::string& name) {
    auto field = std::make_unique<TFldData>(&m_.Objs());
    field->Name = name;
    field->Owner = &owner;
    field->RelationName = owner.Name;
    field->DataType = dtInteger;
    field->Sequence = list.Count();
    return list.Add(std::move(field));
  }
  // The user comes first, the object it needs second. These links are the only statement of
  // dependency in the model beyond names and body text.
  void Link(TDbObj* user, TDbObj* used) { m_.Objs().AddDepend(user, used, "", 0, 0); }
  TDbObj* Find(TObjList& list, const std::string& name) { return list.Find(name); }

  // Only structure is modelled, so the two rows of T appear nowhere here; they matter only to the
  // queries run on the real databases.
  void Tables() {
    TTblData& t = m_.Add<TTblData>("T");
    Int(t, t.Columns, "ID").Nullable = false;
    Int(t, t.Columns, "A");
    Int(t, t.Columns, "B");
    if (a_) t.Description = "it's\r\ntwo lines";
  }
  TViwData& View(const std::string& name, const std::string& body, std::initializer_list<const char*> columns,
                 const std::string& reads) {
    TViwData& view = m_.Add<TViwData>(name);
    view.Body = body;
    for (const char* column : columns) Int(view, view.Columns, column);
    // The name is looked up among the tables first, then among the views: V2 reads V1, which is no
    // table, so the second lookup supplies it. The view being read must therefore have been added
    // already.
    Link(&view, Find(m_.Objs().Tables, reads) ? Find(m_.Objs().Tables, reads) : Find(m_.Objs().Views, reads));
    return view;
  }
  TUdfData& Function(const std::string& name, const std::string& entry, const std::string& module) {
    TUdfData& function = m_.Add<TUdfData>(name);
    // Both declared functions take two integers and return one by value, so the signature is fixed
    // here; the arguments have no names in the declaration and get empty ones.
    for (int i = 0; i < 2; ++i) Int(function, function.Arguments, "");
    function.Returns->DataType = dtInteger;
    function.Returns->ByValue = true;
    function.EntryPoint = entry;
    function.ModuleName = module;
    return function;
  }
  void Common() {
    m_.Add<TGnrData>("G_BOTH");
    m_.Add<TRolData>("R_PLAIN");
    View("VC", "SELECT ID, A FROM T WHERE A > 0 WITH CHECK OPTION", {"ID", "A"}, "T");
    // The model holds the text itself, with a single quote, where the script has to double it.
    m_.Add<TExcData>("E_MSG").Message = a_ ? "It's wrong" : "Wrong";
    Function("F_AND", "Bit_And", a_ ? "udfpack" : "udfpack.so");
    View("V1", a_ ? "SELECT ID, A FROM T WHERE A > 0" : "SELECT ID, A FROM T", {"ID", "A"}, "T");
    // V2 has the same text in both databases, but it reads V1, whose filter differs, so it depends
    // on a view that has to change.
    View("V2", "SELECT ID FROM V1", {"ID"}, "V1");
  }
  void OnlyA() {
    m_.Add<TGnrData>("G_A");
    TUdfData& orFunction = Function("F_OR", "Bit_Or", "udfpack");
    TTblData& nt = m_.Add<TTblData>("NT");
    Int(nt, nt.Columns, "A");
    TFldData& computed = Int(nt, nt.Columns, "B");
    // The script gives this column an expression and no type, so the integer type set by Int is
    // cleared again.
    computed.DataType = 0;
    computed.Body = "(F_OR(A, 1))";
    // The link starts at the computed column, not at its table, since the expression is what calls
    // F_OR.
    Link(&computed, &orFunction);
    m_.Add<TRolData>("R_OWNED").OwnerName = "SYSDBA";
    TTrgData& connect = m_.Add<TTrgData>("DB_CONNECT");
    // A trigger on a database event belongs to no table; DATABASE takes the place of the relation
    // name, and the event is given separately.
    connect.SetRelationName("DATABASE");
    connect.TriggerType = 8192;
    connect.DatabaseEvent = "CONNECT";
    connect.Body = " AS BEGIN END";
  }
  void OnlyB() {
    m_.Add<TGnrData>("G_B");
    m_.Add<TRolData>("R_OLD");
  }
  TPrcData& Procedure(const std::string& name, const std::string& body, std::initializer_list<const char*> inputs,
                      const char* output) {
    TPrcData& procedure = m_.Add<TPrcData>(name);
    // A procedure body starts at BEGIN, while the trigger bodies in this model start with " AS";
    // keep the two forms apart when adding routines.
    procedure.Body = body;
    for (const char* input : inputs) Int(procedure, procedure.InputParams, input);
    Int(procedure, procedure.OutputParams, output);
    return procedure;
  }
  TTrgData& Trigger(const std::string& name, const std::string& relation, int type, int position, bool active,
                    const std::string& body) {
    TTrgData& trigger = m_.Add<TTrgData>(name);
    trigger.SetRelationName(relation);
    // The type combines moment and events: the calls below pass 1 for BEFORE INSERT and 17 for
    // BEFORE INSERT OR UPDATE, matching the scripts.
    trigger.TriggerType = type;
    trigger.Position = position;
    trigger.Active = active;
    trigger.Body = body;
    return trigger;
  }
  void Routines() {
    TObjs& objs = m_.Objs();
    // P comes first because Q links to it. Its parameter count differs between A and B, so the
    // call inside Q differs too, and neither can be changed without regard to the other.
    TPrcData& p = a_ ? Procedure("P", "BEGIN R = X + Y; SUSPEND; END", {"X", "Y"}, "R")
                     : Procedure("P", "BEGIN R = X; SUSPEND; END", {"X"}, "R");
    if (a_) p.Description = "adds \"x\"";
    Link(&Procedure("Q", a_ ? "BEGIN SELECT R FROM P(1, 2) INTO :R; SUSPEND; END"
                            : "BEGIN SELECT R FROM P(1) INTO :R; SUSPEND; END", {}, "R"),
         &p);
    Link(&Procedure("PV", "BEGIN SELECT COUNT(*) FROM V1 INTO :N; SUSPEND; END", {}, "N"), objs.FindView("V1"));
    Link(&Procedure("PF", "BEGIN R = F_AND(6, 3); SUSPEND; END", {}, "R"), objs.FindFunction("F_AND"));
    Link(&Trigger("T_BI", "T", 1, 0, true, " AS BEGIN NEW.B = F_AND(NEW.A, 255); END"), objs.FindFunction("F_AND"));
    // No link is recorded, as the body calls nothing but the built-in COALESCE.
    Trigger("T_BIU", "T", 17, 5, false, " AS BEGIN NEW.A = COALESCE(NEW.A, 0); END");
    Link(&Trigger("V2_BI", "V2", 1, 0, true, " AS BEGIN EXCEPTION E_MSG; END"), objs.FindException("E_MSG"));
  }
  // The type codes used below are 0 for a table, 1 for a view, 5 for a procedure, 8 for a user and
  // 13 for a role. An empty column list means the grant covers the whole object.
  void Grant(uint8_t privileges, int32_t objectType, const std::string& object, int32_t granteeType,
             const std::string& grantee, std::initializer_list<const char*> columns = {}, bool option = false) {
    auto grant = std::make_unique<TGntData>(&m_.Objs());
    grant->Privileges = privileges;
    grant->ObjectType = objectType;
    grant->ObjectName = object;
    grant->GranteeType = granteeType;
    grant->GranteeName = grantee;
    for (const char* column : columns) grant->Columns.Add(column);
    grant->GrantOption = option;
    m_.Objs().AddGrant(std::move(grant));
  }
  void Grants() {
    using G = TGntData;
    Grant(G::prSelect, 0, "T", 8, "U1");
    Grant(G::prSelect, 0, "T", 13, a_ ? "R_PLAIN" : "R_OLD");
    Grant(G::prExecute, 5, "P", 5, "Q");
    Grant(G::prSelect, 1, "V1", 5, "PV");
    Grant(G::prSelect, 0, "T", 1, "VC");
    Grant(G::prUpdate, 0, "T", 8, "U2", {"A", "B"}, true);
    Grant(G::prSelect, 1, "V2", 8, "U1");
    // Membership of a role is a grant with the role as its object and no privilege bits; the
    // option flag stands for WITH ADMIN OPTION here.
    if (a_) Grant(0, 13, "R_OWNED", 8, "U3", {}, true);
    // U2 also holds UPDATE on A and B in both databases, so only the right on ID may be revoked
    // and the other grant must survive.
    if (!a_) Grant(G::prUpdate, 0, "T", 8, "U2", {"ID"});
  }

  ModelBuilder m_;
  bool a_;
};

// The constructor builds both databases anew for each test, so a test may change B freely.
class StructureCompareTest : public LibraryTest {
 protected:
  StructureCompareTest() : PathA(Dir.File("a.fdb")), PathB(Dir.File("b.fdb")) {
    for (const auto& [path, script] : {std::pair{PathA, kScriptA}, std::pair{PathB, kScriptB}}) {
      CreateTestDatabase(path);
      EXPECT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
      RunText(std::string(kCommonStart) + script);
      Quaver().Disconnect();
    }
    // One check after the loop covers both scripts. EXPECT is used because the ASSERT macros
    // return from the function, which a constructor does not allow.
    EXPECT_EQ(Log().Of("ERROR"), std::vector<std::string>{});
  }

  // isql-fb's extract of a database without its CREATE DATABASE line.
  std::string Extract(const std::string& path) {
    ProcessOptions options;
    options.CommandLine = IsqlCommand() + " -x -user SYSDBA '" + path + "'";
    // Error output is merged in, so a complaint from isql-fb shows up as a difference between
    // extracts instead of being lost.
    options.MergeOutput = true;
    options.TimeoutMs = 60000;
    std::string text;
    // The CREATE DATABASE line names the file, so leaving it in would make the extracts of A and B
    // differ even with equal structures.
    for (const std::string& line : SplitLines(RunProcess(options).Out))
      if (line.find("CREATE DATABASE") == std::string::npos) text += line + "\n";
    return text;
  }
  static std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    // What follows the last line break is kept as well, so "a\nb\n" gives "a", "b" and an empty
    // string, and empty text gives one empty string.
    lines.push_back(text.substr(start));
    return lines;
  }

  // Runs the statements of the list on B in order, each committed.
  void RunOnB(const TCustomSQLExec& exec) {
    TpFIBDatabase database;
    database.DBName = PathB;
    SetTestParams(database);
    database.Open();
    TFIBTransaction transaction;
    transaction.SetDefaultDatabase(&database);
    transaction.StartTransaction();
    for (int i = 0; i < exec.GetStatementCount(); ++i) {
      const TStatement& s = *exec.GetStatement(i);
      // Only these kinds are sent to the server. Script commands such as SET AUTODDL have a
      // meaning for isql only and would fail as statements.
      if (s.StatementKind != skStatement && s.StatementKind != skProcedure && s.StatementKind != skTrigger &&
          s.StatementKind != skDescription)
        continue;
      TFIBQuery query;
      query.SetTransaction(&transaction);
      query.SetSQL(s.Lines.Text());
      try {
        query.ExecuteImmediate();
        // Firebird carries out much of its DDL at commit, so each statement is committed before
        // the next one relies on it; errors raised at commit land in the same handler.
        transaction.CommitRetaining();
      } catch (const std::exception& e) {
        // The failure is recorded with its statement and the loop goes on, so one run can report
        // several failing statements.
        ADD_FAILURE() << s.Lines.Text() << "\n" << e.what();
      }
    }
    transaction.Commit();
    database.Close();
  }

  // Compares the model of A with that of A or of B, as Firebird 3 targets.
  static void CompareWithA(Comparison& comparison, bool targetIsA) {
    comparison.Comparer.IBServerOptions().SQLServerVersion = st_FireBird_3x;
    // The models are filled into the comparison's own Master and Target, which is why callers can
    // still read its Exec after these two locals are gone.
    StructureModel master(comparison.Master, true);
    StructureModel target(comparison.Target, targetIsA);
    comparison.Comparer.Compare();
  }

  std::string PathA, PathB;
};

TEST_F(StructureCompareTest, TheStatementsMakeBTheStructureOfA) {
  const std::string extractA = Extract(PathA);
  // Isql-fb writes procedures empty first and fills them with ALTER PROCEDURE. Finding that line
  // shows the extract is a real one, so two failed extracts cannot pass as equal later.
  ASSERT_NE(extractA.find("ALTER PROCEDURE Q"), std::string::npos) << extractA;
  ASSERT_NE(Extract(PathB), extractA);
  // Q calls P(1, 2), which gives 1 + 2 = 3. T holds A = 10 and A = -5, so V1 with its A > 0 filter
  // counts 1 row in A, and without the filter 2 in B.
  EXPECT_EQ(QueryRows(PathA, "SELECT R FROM Q"), "3");
  EXPECT_EQ(QueryRows(PathA, "SELECT N FROM PV"), "1");
  EXPECT_EQ(QueryRows(PathB, "SELECT N FROM PV"), "2");

  Comparison comparison;
  CompareWithA(comparison, false);
  // B stays valid at every step: Q is emptied before P changes, and the
  // function's users before it is declared again.
  const std::vector<std::string> actions = Actions(comparison.Exec);
  // Gives the index of the first exact match, or the size of the list when the line is absent. An
  // absent line on the left of a "less than" check therefore fails it.
  auto at = [&](const std::string& line) { return std::find(actions.begin(), actions.end(), line) - actions.begin(); };
  EXPECT_LT(at("4|ALTER PROCEDURE Q RETURNS(R INTEGER)"), at("4|ALTER PROCEDURE P(X INTEGER,"));
  EXPECT_LT(at("4|ALTER PROCEDURE P(X INTEGER,"), at("2|ALTER PROCEDURE P(X INTEGER,"));
  EXPECT_LT(at("2|ALTER TRIGGER T_BI"), at("3|DROP EXTERNAL FUNCTION F_AND"));
  EXPECT_LT(at("3|DROP EXTERNAL FUNCTION F_AND"), at("1|DECLARE EXTERNAL FUNCTION F_AND"));
  EXPECT_LT(at("3|REVOKE UPDATE (ID) ON T FROM U2"), at("3|DROP ROLE R_OLD"));
  // Any index below the size means the line was found, so this confirms that the role is dropped
  // at all.
  EXPECT_LT(at("3|DROP ROLE R_OLD"), static_cast<long>(actions.size()));
  RunOnB(comparison.Exec);

  // The extract covers grants, comments and trigger states too, so equality here is broader than
  // the queries that follow.
  EXPECT_EQ(Extract(PathB), extractA);
  EXPECT_EQ(QueryRows(PathB, "SELECT R FROM Q"), "3");
  EXPECT_EQ(QueryRows(PathB, "SELECT N FROM PV"), "1");
  // 6 is 110 and 3 is 011 in binary, so F_AND gives 010, which is 2. PF must have its body back
  // and reach the newly declared function for this to work.
  EXPECT_EQ(QueryRows(PathB, "SELECT R FROM PF"), "2");

  // B's end state is A's model: against A's model, the header alone.
  Comparison again;
  CompareWithA(again, true);
  EXPECT_EQ(Listing(again.Exec), (std::vector<std::string>{"12|SET SQL DIALECT 3", "3|SET AUTODDL ON"}));
}

}  // namespace
}  // namespace quaver::test
