/*
 * Parses whole blocks with ParseBlock and server procedures with ParsePSQL, then compares the
 * result as plain text. Dump renders the statement list, one line each with its links, SQL text
 * and variables, and Messages renders the errors with their positions. Tests look into the context
 * directly for what these lines leave out, such as flags, parameters, cursors and declared types.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "block/parse_entry.h"
#include "block/parser_messages.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

// Links are shown as positions in the statement list, with "-" for a link that is not set.
std::string Index(const TParseContext& ctx, const TVLMProcStatement* stmt) {
  return stmt ? std::to_string(ctx.Statements.IndexOf(stmt)) : "-";
}

// The order of the list is kept, so the tests also fix the order in which variables were noted.
std::string Names(const std::vector<TVar*>& vars) {
  std::string out;
  for (const TVar* v : vars) out += (out.empty() ? "" : ",") + v->Name;
  return out;
}

// One line per statement: kind, level, enclosing, body, else and finally
// links (statement indexes), name, SQL text, read and assigned variables.
std::vector<std::string> Dump(TParseContext& ctx, const std::string& source) {
  // Texts are resolved against the source before SQLText is read, so callers pass the same string
  // that they gave to the parser.
  ctx.Statements.ResolveTexts(source);
  std::vector<std::string> out;
  for (int i = 0; i < ctx.Statements.Count(); ++i) {
    const TVLMProcStatement& s = *ctx.Statements.Items(i);
    // For example "9 L0 E- B2 O3 F-" is an IF on the outermost level whose body starts at
    // statement 2 and whose ELSE starts at 3. The parts after the links appear only when they are
    // not empty.
    std::string line = std::to_string(s.Kind) + " L" + std::to_string(s.Level) + " E" + Index(ctx, s.Enclosing) +
                       " B" + Index(ctx, s.FirstOfBody) + " O" + Index(ctx, s.FirstOfElse) + " F" +
                       Index(ctx, s.FirstOfFinally);
    if (!s.Name.empty()) line += " N=" + s.Name;
    if (!s.SQLText.empty()) line += " SQL=" + s.SQLText;
    if (!s.ReadVars.empty()) line += " R=" + Names(s.ReadVars);
    if (!s.AssignedVars.empty()) line += " A=" + Names(s.AssignedVars);
    out.push_back(line);
  }
  return out;
}

// Error positions count from 0, unlike the lexer's token starts, which count from 1.
std::vector<std::string> Messages(const TParseContext& ctx) {
  std::vector<std::string> out;
  for (int i = 0; i < ctx.Errors.Count(); ++i) {
    const TParserError& e = ctx.Errors.Items(i);
    out.push_back(std::to_string(e.Position) + ":" + ParserErrorText(e));
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(BlockParser, EmptyTextIsAParsingErrorAtZero) {
  auto ctx = ParseBlock("", 3, svUnknown);
  EXPECT_EQ(Messages(*ctx), (Lines{"0:Parsing error!"}));
}

// The text ends where a value is expected, so the error lies at its full length, behind the
// trailing blank.
TEST(BlockParser, TextCutShortIsAParsingErrorAtTheEnd) {
  std::string text = "EXECUTE VLMBLOCK AS BEGIN X = ";
  auto ctx = ParseBlock(text, 3, svUnknown);
  EXPECT_EQ(Messages(*ctx), (Lines{std::to_string(text.size()) + ":Parsing error!"}));
}

// A parse stopped by a syntax error drops the compounds it left open; no
// statement of the result refers to them any more.
TEST(BlockParser, NoLinkToADroppedStatement) {
  // The first text fails at the doubled equals sign with an IF still open. The second simply ends
  // after EXCEPT, with a WHILE, a FOR and a TRY open.
  const std::vector<std::string> texts = {
      "EXECUTE VLMBLOCK AS BEGIN IF (X = 1) THEN BEGIN Y = 1; Z = = END",
      "EXECUTE VLMBLOCK AS BEGIN WHILE (X < 1) DO BEGIN FOR I = 1 TO 2 DO BEGIN Y = 1; TRY Z = 2; EXCEPT",
  };
  for (const std::string& text : texts) {
    auto ctx = ParseBlock(text, 3, svUnknown);
    ASSERT_EQ(ctx->Errors.ErrorCount(), 1) << text;
    ASSERT_GT(ctx->Statements.Count(), 0) << text;
    // An unset link is fine; one that is set must lead to a statement still in the list.
    auto kept = [&ctx](const TVLMProcStatement* s) { return !s || ctx->Statements.IndexOf(s) >= 0; };
    for (int i = 0; i < ctx->Statements.Count(); ++i) {
      const TVLMProcStatement& s = *ctx->Statements.Items(i);
      EXPECT_TRUE(kept(s.Enclosing) && kept(s.FirstOfBody) && kept(s.FirstOfElse) && kept(s.FirstOfFinally))
          << text << " / " << i;
    }
    // The parser's own bookkeeping is checked too, since it could hold on to dropped statements
    // just as the links could.
    for (const TVLMProcStatement* open : ctx->OpenStatements) EXPECT_TRUE(kept(open)) << text;
    EXPECT_TRUE(kept(ctx->CurrentStatement)) << text;
    // Nothing is compared here: resolving the texts of a parse that was cut short just has to
    // succeed.
    ctx->Statements.ResolveTexts(text);
  }
}

TEST(BlockParser, AssignmentsAndConditions) {
  std::string text =
      "EXECUTE VLMBLOCK (A INTEGER) RETURNS (R VARCHAR(10)) AS\r\n"
      "DECLARE VARIABLE X INTEGER = 5;\r\n"
      "BEGIN\r\n"
      "  X = A + 1;\r\n"
      "  IF (X > 2) THEN R = 'big'; ELSE BEGIN R = 'small'; END\r\n"
      "  WHILE (X < 10) DO X = X + 1;\r\n"
      "END";
  auto ctx = ParseBlock(text, 3, svUnknown);
  EXPECT_EQ(Messages(*ctx), Lines{});
  // Each variable of an expression is replaced by a question mark with blanks of its own and
  // listed after R= in the same order. BEGIN and END produce no line, so the 'small' assignment
  // hangs directly on the IF at index 1, just like 'big'.
  EXPECT_EQ(Dump(*ctx, text), (Lines{
                                  "1 L0 E- B- O- F- SQL= ? + 1 R=A A=X",
                                  "9 L0 E- B2 O3 F- SQL= ? > 2 R=X",
                                  "1 L1 E1 B- O- F- SQL='big' A=R",
                                  "1 L1 E1 B- O- F- SQL='small' A=R",
                                  "14 L0 E- B5 O- F- SQL= ? < 10 R=X",
                                  "1 L1 E4 B- O- F- SQL= ? + 1 R=X A=X",
                              }));
}


TEST(BlockParser, ClientBlockStatements) {
  std::string text =
      "EXECUTE VLMBLOCK AS\n"
      "DECLARE C CURSOR FOR (SELECT A FROM T);\n"
      "BEGIN\n"
      "  FOR I = 1 TO 3 DO BEGIN END\n"
      "  FOREACH (ARR AS ITEM KEY K SKIP NULLS) DO S = S || ITEM;\n"
      "  FOR SELECT A FROM T WHERE B = :I INTO :X DO SUSPEND;\n"
      "  TRY X = 1; EXCEPT EXCEPTION E; END\n"
      "  TRY X = 2; FINALLY EXIT; END\n"
      "  OPEN C; FETCH C INTO :X; CLOSE C;\n"
      "  CREATE CONNECTION CN DBNAME 'db' USER 'u' PASSWORD 'p';\n"
      "  USE CN; COMMIT; USE DEFAULT; CLOSE CONNECTION CN;\n"
      "  SELECT * FROM T AS DATASET D;\n"
      "  SELECT A FROM T EXPORT AS CSV INTO 'f.csv' OPTIONS 'x';\n"
      "  CONTINUE;\n"
      "END";
  auto ctx = ParseBlock(text, 3, svUnknown);
  // A TRY with EXCEPT links its handler through the else link (O7), while FINALLY has a link of
  // its own (F10). Statement 11, kind 44, matches nothing written in the source; it closes the
  // FINALLY part. The first FOR has an empty body and so no body link.
  EXPECT_EQ(Dump(*ctx, text), (Lines{
                                  "34 L0 E- B- O- F- A=I",
                                  "50 L0 E- B2 O- F- A=ARR,ITEM,K",
                                  "1 L1 E1 B- O- F- SQL= ? ||  ?  R=S,ITEM A=S",
                                  "7 L0 E- B4 O- F- SQL=A FROM T WHERE B =  ?   R=I A=X",
                                  "12 L1 E3 B- O- F-",
                                  "42 L0 E- B6 O7 F-",
                                  "1 L1 E5 B- O- F- SQL=1 A=X",
                                  "4 L1 E5 B- O- F- N=E",
                                  "41 L0 E- B9 O- F10",
                                  "1 L1 E8 B- O- F- SQL=2 A=X",
                                  "6 L1 E8 B- O- F-",
                                  "44 L1 E8 B- O- F-",
                                  "36 L0 E- B- O- F- N=C",
                                  "37 L0 E- B- O- F- N=C A=X",
                                  "38 L0 E- B- O- F- N=C",
                                  "23 L0 E- B- O- F- A=CN",
                                  "24 L0 E- B- O- F- A=CN",
                                  "27 L0 E- B- O- F-",
                                  "24 L0 E- B- O- F-",
                                  "25 L0 E- B- O- F- A=CN",
                                  "11 L0 E- B- O- F- SQL=* FROM T ",
                                  "43 L0 E- B- O- F- SQL=A FROM T ",
                                  "40 L0 E- B- O- F-",
                              }));
  // The message is placed at the token after the statement: SUSPEND starts at 201, the TRY that
  // follows it at 212.
  EXPECT_EQ(Messages(*ctx), (Lines{"212:Pointless SUSPEND - no output parameters"}));
  const TVLMProcStatements& st = ctx->Statements;
  EXPECT_EQ(st.Items(1)->Flags & sfSkipNulls, sfSkipNulls);
  EXPECT_EQ(st.Items(12)->Cursor, ctx->Cursors.Items(0));
  // The alias is not written as a parameter in the source; it is the connection's name, added
  // after the others.
  EXPECT_EQ(st.Items(15)->Parameters.Text(), "dbname=db\r\nuser=u\r\npassword=p\r\nalias=CN\r\n");
  EXPECT_EQ(st.Items(18)->Parameters.Text(), "DEFAULT\r\n");
  EXPECT_EQ(st.Items(20)->DatasetName, "D");
  // Naming a dataset is enough to create a variable of the dataset type.
  EXPECT_EQ(ctx->FindVar("D")->TypeCode, tcDataset);
  // For an export the same member holds the format word instead of a dataset name.
  EXPECT_EQ(st.Items(21)->DatasetName, "CSV");
  EXPECT_TRUE(st.Items(21)->CanEvaluateLocally());
  const TSQLCursor& c = *ctx->Cursors.Items(0);
  // The parentheses around the cursor's select are not part of its text.
  EXPECT_EQ(c.SelectText, "SELECT A FROM T");
  EXPECT_EQ(c.TableNames.Text(), "T\r\n");
}

// The file and options of EXPORT are evaluated by the block: their
// variables are read, but are no parameters of the select.
TEST(BlockParser, ExportFileAndOptionsAreNoSelectParameters) {
  std::string text = "EXECUTE VLMBLOCK AS BEGIN SELECT A FROM T WHERE B = :P EXPORT AS CSV INTO :F || '.csv' OPTIONS O; END";
  auto ctx = ParseBlock(text, 3, svUnknown);
  EXPECT_EQ(Messages(*ctx), Lines{});
  EXPECT_EQ(Dump(*ctx, text), (Lines{"43 L0 E- B- O- F- SQL=A FROM T WHERE B =  ?   R=P"}));
  // The flags show that F and O are read, although the dump lists P alone.
  for (const char* name : {"F", "O"}) EXPECT_TRUE(ctx->FindVar(name)->Flags & vfRead) << name;
  EXPECT_FALSE(ctx->Statements.Items(0)->MainCode.Empty());
  EXPECT_FALSE(ctx->Statements.Items(0)->ValueCode.Empty());
}

// The index of an assignment target is evaluated by the block; the value's
// SQL text has a parameter for each variable of the value only.
TEST(BlockParser, TargetIndexIsNoParameterOfTheValue) {
  std::string text = "EXECUTE VLMBLOCK AS BEGIN Y[I] = UPPER(Z) || A[J]; Y[I, K] .= Z; END";
  auto ctx = ParseBlock(text, 3, svUnknown);
  EXPECT_EQ(Messages(*ctx), Lines{});
  EXPECT_EQ(Dump(*ctx, text), (Lines{"1 L0 E- B- O- F- SQL=UPPER( ? ) ||  ? [ ? ] R=Z,A,J A=Y",
                                     "1 L0 E- B- O- F- SQL= ?  R=Z A=Y"}));
  EXPECT_TRUE(ctx->FindVar("K")->Flags & vfRead);
  EXPECT_FALSE(ctx->Statements.Items(0)->CanEvaluateLocally());
}

// What a declaration should leave in the variable. Scale is stored as a negative number, so two
// decimals are -2, and for blobs Length holds the segment size.
struct TypeCase {
  std::string Declaration;
  int32_t Dialect;
  int32_t TypeCode, SubType, Precision, Scale, Length;
  std::string CharacterSet, TypeName;
};

TEST(BlockParser, DeclarationTypes) {
  // Precision and dialect choose the storage: NUMERIC(4,2) fits a smallint, 18 digits need a
  // bigint in dialect 3 but become a double in dialect 1. DATE likewise turns into a timestamp in
  // dialect 1. Left-out sizes get defaults, 1 for CHAR and 80 for a blob segment. NATIONAL is
  // recorded as character set "+". An unquoted domain name is turned to upper case, a quoted one
  // keeps its case.
  const std::vector<TypeCase> cases = {
      {"SMALLINT", 3, tcSmallint, 0, 0, 0, 0, "", ""},
      {"INT", 3, tcInteger, 0, 0, 0, 0, "", ""},
      {"BIGINT", 3, tcBigint, 0, 0, 0, 0, "", ""},
      {"NUMERIC(4,2)", 3, tcSmallint, 1, 4, -2, 0, "", ""},
      {"DECIMAL(18,2)", 3, tcBigint, 2, 18, -2, 0, "", ""},
      {"NUMERIC(18,2)", 1, tcDouble, 1, 18, -2, 0, "", ""},
      {"NUMERIC", 3, tcInteger, 1, 0, 0, 0, "", ""},
      {"__MONEY(2)", 3, tcBigint, 5, 0, -2, 0, "", ""},
      {"FLOAT(10)", 3, tcDouble, 0, 0, 0, 0, "", ""},
      {"REAL", 3, tcFloat, 0, 0, 0, 0, "", ""},
      {"DOUBLE PRECISION", 3, tcDouble, 0, 0, 0, 0, "", ""},
      {"DATE", 3, tcDate, 0, 0, 0, 0, "", ""},
      {"DATE", 1, tcTimestamp, 0, 0, 0, 0, "", ""},
      {"TIME", 3, tcTime, 0, 0, 0, 0, "", ""},
      {"TIMESTAMP", 3, tcTimestamp, 0, 0, 0, 0, "", ""},
      {"CHAR", 3, tcChar, 0, 0, 0, 1, "", ""},
      {"VARCHAR(20) CHARACTER SET WIN1252", 3, tcVarchar, 0, 0, 0, 20, "WIN1252", ""},
      {"NATIONAL CHARACTER VARYING(5)", 3, tcVarchar, 0, 0, 0, 5, "+", ""},
      {"BLOB SUB_TYPE -1 SEGMENT SIZE 100", 3, tcBlob, -1, 0, 0, 100, "", ""},
      {"BLOB(, 1)", 3, tcBlob, 1, 0, 0, 80, "", ""},
      {"BOOLEAN", 3, tcBoolean, 0, 0, 0, 0, "", ""},
      {"VARIANT", 3, tcVariant, 0, 0, 0, 0, "", ""},
      {"TYPE OF \"Dom\"", 3, tcDomain, 0, 0, 0, 0, "", "Dom"},
      {"dom_1", 3, tcDomain, 0, 0, 0, 0, "", "DOM_1"},
      {"ENUM('a', 'b')", 3, tcEnum, 0, 0, 0, 0, "", ""},
  };
  for (const TypeCase& c : cases) {
    std::string text = "EXECUTE VLMBLOCK AS DECLARE VARIABLE V " + c.Declaration + "; BEGIN EXIT; END";
    auto ctx = ParseBlock(text, c.Dialect, svUnknown);
    // Asserted, not just expected, because V is dereferenced next and might be missing after a
    // failed parse.
    ASSERT_EQ(Messages(*ctx), Lines{}) << c.Declaration;
    const TVar& v = *ctx->FindVar("V");
    EXPECT_EQ(v.TypeCode, c.TypeCode) << c.Declaration;
    EXPECT_EQ(v.SubType, c.SubType) << c.Declaration;
    EXPECT_EQ(v.Precision, c.Precision) << c.Declaration;
    EXPECT_EQ(v.Scale, c.Scale) << c.Declaration;
    EXPECT_EQ(v.Length, c.Length) << c.Declaration;
    EXPECT_EQ(v.CharacterSet, c.CharacterSet) << c.Declaration;
    EXPECT_EQ(v.TypeName, c.TypeName) << c.Declaration;
  }
}

TEST(BlockParser, DeclarationDefaultsAndComments) {
  std::string text =
      "EXECUTE VLMBLOCK (P INTEGER = 2 COMMENT 'it''s') RETURNS (R ENUM('a', 'b')) OPTION EXPLICIT OPTION magic AS\n"
      "DECLARE VARIABLE X INTEGER DEFAULT P * 3;\n"
      "DECLARE VARIABLE x INTEGER;\n"
      "BEGIN EXIT; END";
  auto ctx = ParseBlock(text, 3, svUnknown);
  EXPECT_EQ(Messages(*ctx), (Lines{"167:Variable redeclared: 'x'"}));
  EXPECT_EQ(ctx->Options, boExplicit | boMagic);
  // The redeclared x is reported but still added, which makes four variables: P, R, X and x.
  ASSERT_EQ(ctx->Vars.Count(), 4);
  const TVar& p = *ctx->Vars.Items(0);
  EXPECT_EQ(p.VarKind, vkInput);
  // Doubled quotes are reduced to one in the stored comment.
  EXPECT_EQ(p.Comment, "it's");
  EXPECT_EQ(p.DefaultText, "2 ");  // up to the next token
  const TVar& r = *ctx->Vars.Items(1);
  EXPECT_EQ(r.VarKind, vkOutput);
  EXPECT_EQ(r.EnumNames.Text(), "a\r\nb\r\n");
  const TVar& x = *ctx->Vars.Items(2);
  EXPECT_EQ(x.DefaultText, "P * 3");
  // A default value counts as an assignment.
  EXPECT_EQ(x.Flags & vfAssigned, vfAssigned);
  EXPECT_FALSE(x.DefaultCode.Empty());
  // The name position counts from 1, so 126 is offset 125, while the error position 167 above is
  // an offset from 0.
  EXPECT_EQ(x.NamePos, 126);
}

TEST(BlockParser, UnknownOptionAndUnknownBlock) {
  auto ctx = ParseBlock("EXECUTE VLMBLOCK OPTION fast AS BEGIN EXECUTE VLMBLOCK NB; END", 3, svUnknown);
  // The unknown option is reported at the word itself. The unknown block is reported later, at the
  // END behind its semicolon.
  EXPECT_EQ(Messages(*ctx), (Lines{"24:Unknown option: FAST", "59:Unknown VLMBlock: NB"}));
}

TEST(BlockParser, StatementAfterFirstSyntaxErrorIsNotExamined) {
  // Y is not declared, but its statement comes after the error.
  std::string text = "CREATE PROCEDURE P AS DECLARE X INTEGER; BEGIN EXCEPTION E 'm'; X = ; Y = 1; END";
  auto ctx = ParsePSQL(text, 3, svIB5x);
  // The first message does not stop the parse. Its position, 64, is the X that follows the
  // EXCEPTION statement.
  EXPECT_EQ(Messages(*ctx), (Lines{"64:Dynamic exception messages aren't supported", "69:Parsing error!"}));
}

TEST(BlockParser, CompoundEdgeCases) {
  struct Case {
    std::string Body;
    Lines Expected;
  };
  // Edge cases of nesting. A bare BEGIN inside a body adds neither a line nor a level. CASE has no
  // body link, so its branches are tied to it only through their enclosing statement. The VALUES
  // of EXECUTE STATEMENT are not listed as read, and an appending assignment looks the same in the
  // dump as a plain one.
  const std::vector<Case> cases = {
      {"IF (X = 1) THEN BEGIN END", {"9 L0 E- B- O- F- SQL= ? = 1 R=X"}},
      {"TRY A = 1; FINALLY B = 2; END",
       {"41 L0 E- B1 O- F2", "1 L1 E0 B- O- F- SQL=1 A=A", "1 L1 E0 B- O- F- SQL=2 A=B", "44 L1 E0 B- O- F-"}},
      {"WHEN SQLCODE -803, ANY DO BEGIN X = 1; Y = 2; END",
       {"2 L0 E- B1 O- F-", "1 L1 E0 B- O- F- SQL=1 A=X", "1 L1 E0 B- O- F- SQL=2 A=Y"}},
      {"CASE X OF 1: Y = 1; 2: Y = 2; END", {"35 L0 E- B- O- F- SQL= ?  R=X", "1 L1 E0 B- O- F- SQL=1 A=Y",
                                            "1 L1 E0 B- O- F- SQL=2 A=Y"}},
      {"EXECUTE PROCEDURE PR (:A, B + 1) RETURNING_VALUES :R;",
       {"5 L0 E- B- O- F- N=PR SQL=( ? ,  ? + 1)  R=A,B A=R"}},
      {"EXECUTE STATEMENT 'select 1' INTO :R VALUES :P;", {"16 L0 E- B- O- F- SQL='select 1'  A=R"}},
      {"FOR EXECUTE STATEMENT S AS DATASET DS DO BREAK;",
       {"17 L0 E- B1 O- F- SQL= ?  R=S", "15 L1 E0 B- O- F-"}},
      {"BEGIN BEGIN X = 1; END Y = 2; END", {"1 L0 E- B- O- F- SQL=1 A=X", "1 L0 E- B- O- F- SQL=2 A=Y"}},
      {"X .= 'a'; POST_EVENT 'e'; RAISE; SUSPEND;",
       {"1 L0 E- B- O- F- SQL='a' A=X", "8 L0 E- B- O- F- SQL='e'", "45 L0 E- B- O- F-", "12 L0 E- B- O- F-"}},
  };
  for (const Case& c : cases) {
    // The output parameter is there for the case with SUSPEND, which would otherwise bring the
    // message about a pointless SUSPEND.
    std::string text = "EXECUTE VLMBLOCK RETURNS (OUTPUT VARIANT) AS BEGIN " + c.Body + " END";
    auto ctx = ParseBlock(text, 3, svUnknown);
    EXPECT_EQ(Messages(*ctx), Lines{}) << c.Body;
    EXPECT_EQ(Dump(*ctx, text), c.Expected) << c.Body;
  }
}

TEST(BlockParser, DmlStatements) {
  struct Case {
    std::string Body;
    std::string Expected;
  };
  // The SQL text starts after the leading keyword, which the statement kind stands for: kind 48
  // covers UPDATE OR INSERT, so its text begins with INTO. Parts meant for the block are cut out
  // as well, namely a connection qualifier, the INTO list with its variables, and AS DATASET.
  // Cutting CN. leaves two blanks in "INTO  T".
  const std::vector<Case> cases = {
      {"INSERT INTO T (A, B) VALUES (:X, 1) RETURNING ID INTO :Y;", "10 L0 E- B- O- F- SQL=INTO T (A, B) VALUES ( ? , 1) RETURNING ID  R=X A=Y"},
      {"INSERT INTO CN.T VALUES :REC;", "10 L0 E- B- O- F- SQL=INTO  T VALUES  ?  R=REC"},
      {"UPDATE OR INSERT INTO T (A) VALUES (1) MATCHING (A);", "48 L0 E- B- O- F- SQL=INTO T (A) VALUES (1) MATCHING (A)"},
      {"MERGE INTO T USING S ON T.ID = S.ID WHEN MATCHED THEN UPDATE SET A = S.A "
       "WHEN NOT MATCHED THEN INSERT (ID) VALUES (S.ID);",
       "49 L0 E- B- O- F- SQL=INTO T USING S ON T.ID = S.ID WHEN MATCHED THEN UPDATE SET A = S.A WHEN NOT MATCHED THEN "
       "INSERT (ID) VALUES (S.ID)"},
      {"WITH RECURSIVE R AS (SELECT 1 AS N FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM R WHERE N < 3) "
       "SELECT N FROM R AS DATASET D;",
       "47 L0 E- B- O- F- SQL=RECURSIVE R AS (SELECT 1 AS N FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM R WHERE N < 3) "
       "SELECT N FROM R "},
      {"DELETE FROM T WHERE A = :X RETURNING B INTO :Y;", "3 L0 E- B- O- F- SQL=FROM T WHERE A =  ?  RETURNING B  R=X A=Y"},
      {"SELECT FIRST 1 SKIP (2) DISTINCT A, COUNT(*) C FROM T LEFT OUTER JOIN U ON T.I = U.I "
       "WHERE A LIKE 'x%' GROUP BY A HAVING COUNT(*) > 1 ORDER BY 1 DESC NULLS LAST ROWS 1 TO 2 INTO :X, :Y;",
       "11 L0 E- B- O- F- SQL=FIRST 1 SKIP (2) DISTINCT A, COUNT(*) C FROM T LEFT OUTER JOIN U ON T.I = U.I WHERE A LIKE "
       "'x%' GROUP BY A HAVING COUNT(*) > 1 ORDER BY 1 DESC NULLS LAST ROWS 1 TO 2  A=X,Y"},
  };
  for (const Case& c : cases) {
    std::string text = "EXECUTE VLMBLOCK AS BEGIN " + c.Body + " END";
    auto ctx = ParseBlock(text, 3, svUnknown);
    EXPECT_EQ(Messages(*ctx), Lines{}) << c.Body;
    EXPECT_EQ(Dump(*ctx, text), Lines{c.Expected}) << c.Body;
  }
  auto with = ParseBlock("EXECUTE VLMBLOCK AS BEGIN WITH RECURSIVE R AS (SELECT 1 FROM T) SELECT * FROM R AS DATASET D; END",
                         3, svUnknown);
  // For a WITH statement the parameters list the names of the common table expressions, and the
  // target name is a fixed word.
  const TVLMProcStatement& w = *with->Statements.Items(0);
  EXPECT_EQ(w.TargetName, "WITH_STMT");
  EXPECT_EQ(w.Parameters.Text(), "R\r\n");
  EXPECT_EQ(w.Flags & sfRecursive, sfRecursive);
  // AS after the last source: a dataset binding or an alias.
  std::string datasetText = "EXECUTE VLMBLOCK AS BEGIN SELECT A FROM T AS DATASET D; FOR SELECT A FROM T AS X DO EXIT; END";
  auto bare = ParseBlock(datasetText, 3, svUnknown);
  EXPECT_EQ(Messages(*bare), Lines{});
  // AS DATASET D is cut from the select, while AS X is an ordinary alias and stays in the text.
  EXPECT_EQ(Dump(*bare, datasetText),
            (Lines{"11 L0 E- B- O- F- SQL=A FROM T ", "7 L0 E- B2 O- F- SQL=A FROM T AS X ", "6 L1 E1 B- O- F-"}));
  auto qualified = ParseBlock("EXECUTE VLMBLOCK AS BEGIN DELETE FROM CN.T WHERE A = 1; END", 3, svUnknown);
  EXPECT_EQ(qualified->Statements.Items(0)->ConnectionQualifier, "CN");
}

TEST(BlockParser, ClientOnlyAndServerOnlyStatements) {
  auto generator = ParseBlock("EXECUTE VLMBLOCK AS BEGIN SET GENERATOR G TO 1; END", 3, svUnknown);
  // Reported at the END after the statement, as other checks made once a statement is complete.
  EXPECT_EQ(Messages(*generator), (Lines{"48:Feature not supported"}));
  // The same statement is accepted in a procedure for a server that knows it.
  auto yaffil = ParsePSQL("CREATE PROCEDURE P AS BEGIN SET GENERATOR G TO 1; END", 3, svYA10);
  EXPECT_EQ(Messages(*yaffil), Lines{});
  EXPECT_EQ(yaffil->Statements.Items(0)->Kind, skSetGenerator);
  auto word = ParseBlock("EXECUTE VLMBLOCK AS BEGIN FOO; CONTINUE; END", 3, svUnknown);
  // The lone word FOO is refused at the token after its semicolon, while CONTINUE brings no
  // message in a client block.
  EXPECT_EQ(Messages(*word), (Lines{"31:Feature not supported"}));
  auto loop = ParsePSQL("CREATE PROCEDURE P AS DECLARE I INTEGER; BEGIN FOR I = 1 TO 2 DO EXIT; END", 3, svFB21);
  // Only the first message matters here. Position 55 is the start value 1, so the counting loop is
  // refused before its body is read.
  EXPECT_EQ(Messages(*loop).at(0), "55:Feature not supported");
}
TEST(BlockParser, DatabaseStatementParameters) {
  auto ctx = ParseBlock(
      "EXECUTE VLMBLOCK AS BEGIN\n"
      "CREATE DATABASE '/tmp/x.fdb' USER 'SYSDBA' PASSWORD 'pw' PAGE_SIZE 8192 SQL_DIALECT 3\n"
      "  DEFAULT CHARACTER SET WIN1252 CLIENTLIB 'fbclient.dll';\n"
      "DROP DATABASE '/tmp/x.fdb' USER 'SYSDBA';\n"
      "END",
      3, svUnknown);
  EXPECT_EQ(Messages(*ctx), Lines{});
  ASSERT_EQ(ctx->Statements.Count(), 2);
  EXPECT_EQ(ctx->Statements.Items(0)->Kind, skCreateDatabase);
  // Keywords are translated to parameter names, such as SQL_DIALECT to dialect and the character
  // set to lc_ctype, and quotes are removed. The database name comes last although it is written
  // first.
  EXPECT_EQ(ctx->Statements.Items(0)->Parameters.Text(),
            "user=SYSDBA\r\npassword=pw\r\npage_size=8192\r\ndialect=3\r\nlc_ctype=WIN1252\r\n"
            "clientlib=fbclient.dll\r\ndbname=/tmp/x.fdb\r\n");
  EXPECT_EQ(ctx->Statements.Items(1)->Kind, skDropDatabase);
  EXPECT_EQ(ctx->Statements.Items(1)->Parameters.Text(), "user=SYSDBA\r\ndbname=/tmp/x.fdb\r\n");
}

TEST(BlockParser, NextValueForNeedsNext) {
  auto ctx = ParseBlock("EXECUTE VLMBLOCK AS BEGIN X = FOLLOWING VALUE FOR G; END", 3, svUnknown);
  // Position 30 is the word FOLLOWING, found where NEXT should stand.
  EXPECT_EQ(Messages(*ctx), (Lines{"30:Parsing error! Expected NEXT"}));
  // The assignment stays in the list despite the error, and asking the server for a generator
  // value keeps it from being evaluated locally.
  EXPECT_FALSE(ctx->Statements.Items(0)->CanEvaluateLocally());
}
}  // namespace
}  // namespace quaver
