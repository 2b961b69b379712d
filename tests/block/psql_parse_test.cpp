/*
 * Feeds whole SQL texts to ParsePSQL, ParseBlock and ParseExecuteBlock and compares what the
 * returned TParseContext holds: findings, statements, cursors, used objects and the trigger
 * header. The dialect and server version passed in decide which words are keywords and which
 * constructs are refused, so several tests parse one text twice with one of the two changed.
 * Refused input comes back as a finding in Errors, while an overflowing scanner or parser stack
 * leaves as an Exception. Several tables put a short body into one fixed procedure frame, where
 * the body starts at offset 47.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block/parse_entry.h"
#include "block/parser_messages.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace quaver {
namespace {

using Lines = std::vector<std::string>;

// Each finding as position, W for warnings, and its message.
Lines Findings(const TParseContext& ctx) {
  Lines out;
  for (int i = 0; i < ctx.Errors.Count(); ++i) {
    const TParserError& e = ctx.Errors.Items(i);
    // An error reads like "64 text" and a warning like "21 W text"; DeclarationGuards relies on
    // the " W " to tell them apart.
    out.push_back(std::to_string(e.Position) + (e.IsWarning ? " W " : " ") + ParserErrorText(e));
  }
  return out;
}

Lines UsedObjects(const TParseContext& ctx) {
  Lines out;
  // The number tells the sort of object: the tests below expect 1 for a domain, 2 for a table, 3
  // for a procedure and 4 for a generator.
  for (const TNamedValue& o : ctx.UsedObjects) out.push_back(o.Name + "=" + std::to_string(o.Value));
  return out;
}

TEST(PsqlParse, UsageHints) {
  // Hints point at the declaration, counted from 1, and not at the use: A stands at offset 20 and
  // is reported at 21. B is read and S is an output that gets a value, so neither draws a hint. R
  // is read into S before it has a value, and Y is set but not read afterwards.
  std::string text =
      "CREATE PROCEDURE P (A INTEGER, B INTEGER) RETURNS (R INTEGER, S INTEGER) AS\n"
      "DECLARE VARIABLE x INTEGER;\n"
      "DECLARE VARIABLE Y INTEGER;\n"
      "BEGIN\n"
      "  Y = B;\n"
      "  S = R;\n"
      "END";
  auto ctx = ParsePSQL(text, 3, svFB21);
  // Warnings don't count as errors: the four hints below leave this at 0.
  EXPECT_EQ(ctx->Errors.ErrorCount(), 0);
  EXPECT_EQ(Findings(*ctx), (Lines{
                                "21 W Input parameter 'A' declared, but never used",
                                "52 W Variable 'R' might not have been initialized",
                                "94 W Variable 'X' declared, but never used",
                                "122 W Value assigned to 'Y' never used",
                            }));
  // Unquoted names are kept in upper case, so the declared x comes back as X.
  EXPECT_EQ(ctx->Errors.Items(2).Subject, "X");
  EXPECT_EQ(ctx->Errors.Items(2).VarKind, vkVariable);
  EXPECT_EQ(ctx->Errors.Items(2).Length, 1);
}

TEST(PsqlParse, NoHintsAfterASyntaxError) {
  // X is unused, yet no hint says so, because the missing semicolon after EXIT is a syntax error.
  // Such an error sits just past the refused token: END covers offsets 61 to 63, which gives 64.
  auto ctx = ParsePSQL("CREATE PROCEDURE P AS DECLARE VARIABLE X INTEGER; BEGIN EXIT END", 3, svFB21);
  EXPECT_EQ(Findings(*ctx), (Lines{"64 Parsing error!"}));
}

TEST(PsqlParse, ExceptionMessageLimitFollowsTheServer) {
  // The literal runs from offset 40 to 121, the semicolon is at 122 and END at 124. END is already
  // read as look-ahead when the warning is made, hence 124. With svFB20 the same 80 characters
  // fit.
  std::string text = "CREATE PROCEDURE P AS BEGIN EXCEPTION E '" + std::string(80, 'm') + "'; END";
  EXPECT_EQ(Findings(*ParsePSQL(text, 3, svFB15)),
            (Lines{"124 W Exception message too long, only 78 chars allowed"}));
  EXPECT_EQ(Findings(*ParsePSQL(text, 3, svFB20)), Lines{});
}

TEST(PsqlParse, KeywordsDependOnDialectAndServer) {
  // TIME can name a variable in dialect 1 but is a keyword in dialect 3. There it is refused at
  // offset 39, and the error lands right after its four letters, at 43.
  std::string time = "CREATE PROCEDURE P AS DECLARE VARIABLE TIME INTEGER; BEGIN TIME = 1; SUSPEND; END";
  EXPECT_EQ(ParsePSQL(time, 1, svFB21)->Errors.ErrorCount(), 0);
  EXPECT_EQ(Findings(*ParsePSQL(time, 3, svFB21)).at(0), "43 Parsing error!");
  // ROWS depends on the server and not on the dialect: a plain name for svFB15, a keyword for
  // svFB21.
  std::string rows = "CREATE PROCEDURE P RETURNS (ROWS INTEGER) AS BEGIN ROWS = 1; END";
  EXPECT_EQ(ParsePSQL(rows, 3, svFB15)->Errors.ErrorCount(), 0);
  EXPECT_EQ(ParsePSQL(rows, 3, svFB21)->Errors.ErrorCount(), 1);
  // ParseBlock takes this heading, ParsePSQL doesn't and stops right after its second word, 16
  // characters in.
  EXPECT_EQ(Findings(*ParsePSQL("EXECUTE VLMBLOCK AS BEGIN EXIT; END", 3, svUnknown)),
            (Lines{"16 Parsing error!"}));
}

// Findings sit at the start of the token read last (the look-ahead), minus one.
TEST(PsqlParse, GuardsPerServerVersion) {
  struct Case {
    std::string Body;
    int Version;
    Lines Expected;
  };
  // In the first case the look-ahead is the literal 'x', 18 characters into the body, so the
  // position is 47 + 18 = 65. The syntax error in "X = 1;;" counts differently, to the end of the
  // refused token: the second semicolon is at 53 and gives 54. An asterisk under EXISTS draws no
  // warning, and WHERE CURRENT OF counts as a WHERE clause.
  const std::vector<Case> cases = {
      {"EXECUTE STATEMENT 'x';", svYA10, {"65 EXECUTE STATEMENT statements aren't supported"}},
      {"EXECUTE STATEMENT 'x';", svFB21, {}},
      {"FOR SELECT A FROM T GROUP BY A + 1 INTO :X DO EXIT;", svIB65, {"82 GROUP BY <expression> aren't supported"}},
      {"FOR SELECT A FROM (SELECT A FROM T) D INTO :X DO EXIT;", svFB15,
       {"85 SELECT ... FROM (SELECT ...) not supported"}},
      {"L: WHILE (X < 1) DO X = X + 1;", svFB15, {"50 Feature not supported"}},
      {"L: WHILE (X < 1) DO X = X + 1;", svFB20, {}},
      {"EXCEPTION;", svIB5x, {"58 Feature not supported"}},
      {"SET GENERATOR G TO 1;", svYA10, {}},
      {"DELETE FROM T;", svFB21, {"60 W DELETE/UPDATE statement with missing WHERE clause"}},
      {"DELETE FROM T WHERE CURRENT OF C;", svFB21, {}},
      {"SELECT * FROM T INTO :X;", svFB21, {"56 W Asterisk in SELECT statement may cause problems later"}},
      {"IF (EXISTS (SELECT * FROM T)) THEN EXIT;", svFB21, {}},
      {"X = 1;;", svFB21, {"54 Parsing error!"}},
      {"X = PAD(LEADING 'a', 3);", svYA10, {"70 LEADING/TRAILING/BOTH not allowed"}},
      {"X = PAD('a', 3);", svYA10, {}},
      {"FOR SELECT A.N FROM T AS A JOIN U AS B ON A.I = B.I INTO :X DO EXIT;", svFB21, {}},
  };
  for (const Case& c : cases) {
    std::string text = "CREATE PROCEDURE P AS DECLARE X INTEGER; BEGIN " + c.Body + " END";
    auto ctx = ParsePSQL(text, 3, c.Version);
    Lines found;
    // Bodies that leave X unused, unread or unset draw hints that quote its name. The filter goes
    // by that quoted name, so a new case whose expected message contains 'X' would lose it here.
    for (const std::string& f : Findings(*ctx))
      if (f.find("'X'") == std::string::npos) found.push_back(f);  // usage hints aside
    EXPECT_EQ(found, c.Expected) << c.Body << " / " << c.Version;
  }
}

// A client-only construct in a procedure: error 12 with the length of the
// construct's first word.
TEST(PsqlParse, ClientOnlyConstructsMarkTheirFirstWord) {
  struct Case {
    std::string Body;
    int32_t Position, Length;
  };
  // Position and Length don't describe one span: the position is still that of the look-ahead. For
  // "FOR X = 1" that is the 1, at 47 + 8 = 55, while the length 3 is that of FOR. In the two AS
  // DATASET cases the construct begins at AS, so the length is 2 and not that of SELECT.
  const std::vector<Case> cases = {
      {"FOR X = 1 TO 2 DO EXIT;", 55, 3},
      {"CLOSE DATASET D;", 64, 5},
      {"SELECT A FROM T AS DATASET D;", 75, 2},
      {"SELECT A FROM T WHERE B = 1 AS DATASET D;", 87, 2},
      {"FOO;", 52, 3},
  };
  for (const Case& c : cases) {
    auto ctx = ParsePSQL("CREATE PROCEDURE P AS DECLARE X INTEGER; BEGIN " + c.Body + " END", 3, svFB21);
    // Items(0) below needs an entry, so a wrong count ends the test here.
    ASSERT_EQ(ctx->Errors.ErrorCount(), 1) << c.Body;
    const TParserError& e = ctx->Errors.Items(0);
    EXPECT_EQ(ParserErrorText(e), "Feature not supported") << c.Body;
    EXPECT_EQ(e.Position, c.Position) << c.Body;
    EXPECT_EQ(e.Length, c.Length) << c.Body;
  }
}

TEST(PsqlParse, DeclarationGuards) {
  struct Case {
    std::string Head;
    int Dialect;
    int Version;
    Lines Expected;
  };
  // A default on an input parameter is refused for svFB15 and taken for svFB20, but on an output
  // parameter it is refused even for svFB21. TIME in dialect 2 gets a message of its own, placed
  // at the closing parenthesis: the head starts at 19 and "(T TIME" is 7 long, so 26.
  const std::vector<Case> cases = {
      {"(T TIME)", 2, svFB21, {"26 Datatype TIME is available only in SQL Dialect 3!"}},
      {"(A INTEGER = 1)", 3, svFB15, {"33 Default values not supported"}},
      {"(A INTEGER = 1)", 3, svFB20, {}},
      {"RETURNS (R INTEGER = 1)", 3, svFB21, {"41 Default values not supported"}},
      {"AS DECLARE X INTEGER = 1;", 3, svIB65, {"43 Default values not supported"}},
      {"AS DECLARE X ENUM('a');", 3, svFB21, {"41 Feature not supported"}},
      {"AS DECLARE X INTEGER COMMENT 'c';", 3, svFB21, {"51 Feature not supported"}},
  };
  for (const Case& c : cases) {
    // A head that starts with AS brings its declarations along; a second AS would be a syntax
    // error.
    std::string head = c.Head.starts_with("AS") ? c.Head : c.Head + " AS";
    std::string text = "CREATE PROCEDURE P " + head + " BEGIN EXIT; END";
    Lines errors;
    // Declared names that the body doesn't use draw warnings, such as A in the svFB20 case, so the
    // W lines are left out.
    for (const std::string& f : Findings(*ParsePSQL(text, c.Dialect, c.Version)))
      if (f.find(" W ") == std::string::npos) errors.push_back(f);
    EXPECT_EQ(errors, c.Expected) << text;
  }
}

TEST(PsqlParse, RefusedDefaultSpansItsFirstWord) {
  // The length is that of the word opening the default, whatever value follows: "=" gives 1,
  // "DEFAULT" gives 7, and "= ? A" gives 1 again.
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"(A INTEGER = 1)", 1}, {"(A INTEGER DEFAULT 1)", 7}, {"(A INTEGER = ? A)", 1}};
  for (const auto& [head, length] : cases) {
    auto ctx = ParsePSQL("CREATE PROCEDURE P " + head + " AS BEGIN EXIT; END", 3, svFB15);
    ASSERT_EQ(ctx->Errors.ErrorCount(), 1) << head;
    EXPECT_EQ(ParserErrorText(ctx->Errors.Items(0)), "Default values not supported") << head;
    EXPECT_EQ(ctx->Errors.Items(0).Length, length) << head;
  }
}

TEST(PsqlParse, CursorsAndInsertSelect) {
  auto cursor = ParsePSQL("CREATE PROCEDURE P AS DECLARE C CURSOR FOR (SELECT A FROM T); BEGIN OPEN D; CLOSE C; END",
                          3, svFB21);
  EXPECT_EQ(Findings(*cursor), (Lines{"76 Unknown cursor: D"}));
  // OPEN D still makes a statement despite its unknown cursor, so CLOSE C has index 1. It points
  // to the same cursor object that the context lists.
  EXPECT_EQ(cursor->Statements.Items(1)->Cursor, cursor->Cursors.Items(0));
  // An INSERT fed by a SELECT shares the message worded for views. Offset 68 is the semicolon
  // after ORDER BY A.
  auto ordered = ParsePSQL("CREATE PROCEDURE P AS BEGIN INSERT INTO T SELECT A FROM U ORDER BY A; END", 3, svIB65);
  EXPECT_EQ(Findings(*ordered), (Lines{"68 ORDER BY within views not allowed"}));
}

TEST(PsqlParse, EmptyBodyAndSemicolonAfterEnd) {
  // The warning is made with END, at 28, as look-ahead. The semicolon stands at 31, and its error
  // is placed at the end of the text, 32. ParseBlock below reports neither for the same shape of
  // text.
  auto proc = ParsePSQL("CREATE PROCEDURE P AS BEGIN END;", 3, svFB21);
  EXPECT_EQ(Findings(*proc), (Lines{"28 W Empty BEGIN...END statement", "32 Semicolon after the END not allowed"}));
  EXPECT_EQ(proc->Statements.Count(), 0);
  auto block = ParseBlock("EXECUTE VLMBLOCK AS BEGIN END;", 3, svUnknown);
  EXPECT_EQ(Findings(*block), Lines{});
}

TEST(PsqlParse, TriggerContextVariablesAndHeader) {
  std::string text =
      "CREATE TRIGGER TR FOR ORDERS INACTIVE BEFORE INSERT OR UPDATE POSITION 5 AS\n"
      "BEGIN\n"
      "  IF (NEW.A IS NULL) THEN NEW.PRICE = 1;\n"
      "  T.PRICE = old.\"Qty\";\n"
      "END";
  auto ctx = ParsePSQL(text, 3, svFB21);
  EXPECT_EQ(Findings(*ctx), Lines{});
  EXPECT_EQ(ctx->ObjectName, "TR");
  EXPECT_EQ(ctx->TriggerTable, "ORDERS");
  EXPECT_FALSE(ctx->TriggerActive);
  // The server's code for BEFORE INSERT OR UPDATE: INSERT (1) goes in bits 1-2, UPDATE (2) in bits
  // 3-4, BEFORE leaves bit 0 clear, and 1 is taken off: 2 + 16 - 1 = 17.
  EXPECT_EQ(ctx->TriggerType, 17);
  EXPECT_EQ(ctx->TriggerPosition, 5);
  // The list is flat and in text order: the IF, the assignment nested in it, then the second
  // assignment.
  ASSERT_EQ(ctx->Statements.Count(), 3);
  EXPECT_EQ(ctx->Statements.Items(0)->ReadVars.at(0)->Name, "NEW.A");
  EXPECT_EQ(ctx->Statements.Items(0)->ReadVars.at(0)->VarKind, vkInput);
  EXPECT_EQ(ctx->Statements.Items(1)->AssignedVars.at(0)->Name, "NEW.PRICE");
  // The target was written T.PRICE, where T is neither the trigger nor its table, and still
  // resolves to the NEW row.
  EXPECT_EQ(ctx->Statements.Items(2)->AssignedVars.at(0)->Name, "NEW.PRICE");
  // The prefix is put in upper case, while the quoted column keeps its case and loses its quotes.
  EXPECT_EQ(ctx->Statements.Items(2)->ReadVars.at(0)->Name, "OLD.Qty");

  auto db = ParsePSQL("CREATE OR ALTER TRIGGER T2 ON TRANSACTION COMMIT AS BEGIN EXIT; END", 3, svFB21);
  EXPECT_TRUE(db->IsDatabaseTrigger);
  // Database triggers are numbered from 8192 in the order connect, disconnect, transaction start,
  // transaction commit, so commit is 8192 + 3. With neither ACTIVE nor INACTIVE written, the
  // trigger counts as active.
  EXPECT_EQ(db->TriggerType, 8195);
  EXPECT_TRUE(db->TriggerActive);
}

TEST(PsqlParse, UpdateTextReferencesAndColumns) {
  std::string text = "CREATE PROCEDURE P (X INTEGER) AS BEGIN UPDATE T SET A = :X WHERE B = 1; END";
  auto ctx = ParsePSQL(text, 3, svFB21);
  EXPECT_EQ(Findings(*ctx), Lines{});
  // SQLText is read after this call, which needs the same string that was parsed.
  ctx->Statements.ResolveTexts(text);
  const TVLMProcStatement& s = *ctx->Statements.Items(0);
  EXPECT_EQ(s.Kind, skUpdate);
  // The leading UPDATE is dropped, since Kind holds it, and :X becomes a question mark with a
  // space on each side, which adds to the spaces already there.
  EXPECT_EQ(s.SQLText, "T SET A =  ?  WHERE B = 1");
  ASSERT_EQ(s.ReadVars.size(), 1u);
  EXPECT_EQ(s.ReadVars[0]->Name, "X");
  EXPECT_EQ(s.ColumnNames.Text(), "A\r\n");
  ASSERT_EQ(s.UsedTables.size(), 1u);
  EXPECT_EQ(s.UsedTables[0].Name, "T");
  // Masked, because Flags may carry other bits as well.
  EXPECT_EQ(s.Flags & sfWhere, sfWhere);
}

// Column names come from INSERT and MERGE column lists, SET targets, MATCHING
// and common table expressions; other column lists are not names to capture.
TEST(PsqlParse, ColumnNamesComeOnlyFromTheirLists) {
  struct Case {
    std::string Body;
    std::string Columns;
  };
  // Qualifiers are dropped, so T.C gives C, and repeats stay: the A of MATCHING follows the A of
  // the column list. Columns that are merely read, like B, D and E in the UPDATE, are not
  // captured.
  const std::vector<Case> cases = {
      {"INSERT INTO T (A, B) VALUES (1, 2);", "A,B"},
      {"UPDATE T SET A = B, T.C = D WHERE E = 1;", "A,C"},
      {"UPDATE OR INSERT INTO T (A) VALUES (1) MATCHING (A);", "A,A"},
      {"MERGE INTO T USING S ON T.I = S.I WHEN MATCHED THEN UPDATE SET A = 1 "
       "WHEN NOT MATCHED THEN INSERT (I) VALUES (2);",
       "A,I"},
      {"FOR WITH W (N) AS (SELECT 1 FROM U) SELECT N FROM W INTO :X DO EXIT;", "N"},
      {"FOR SELECT A FROM T JOIN U USING (I) INTO :X DO EXIT;", ""},
      {"FOR SELECT A FROM T FOR UPDATE OF A, B INTO :X DO EXIT;", ""},
      {"FOR SELECT A FROM (SELECT B FROM T) D (A) INTO :X DO EXIT;", ""},
  };
  for (const Case& c : cases) {
    auto ctx = ParsePSQL("CREATE PROCEDURE P AS DECLARE X INTEGER; BEGIN " + c.Body + " END", 3, svFB21);
    ASSERT_EQ(ctx->Errors.ErrorCount(), 0) << c.Body;
    EXPECT_EQ(ctx->Statements.Items(0)->ColumnNames.CommaText(), c.Columns) << c.Body;
  }
}

TEST(PsqlParse, UsedObjectsAndRecursion) {
  std::string text =
      "CREATE PROCEDURE P (A TYPE OF DOM_A) AS DECLARE C CURSOR FOR (SELECT X FROM TC);\n"
      "BEGIN\n"
      "  INSERT INTO T (C1, C2) SELECT A, GEN_ID(G, 1) FROM S JOIN U ON S.ID = U.ID;\n"
      "  EXECUTE PROCEDURE P :A;\n"
      "END";
  auto ctx = ParsePSQL(text, 3, svFB21);
  EXPECT_EQ(Findings(*ctx), Lines{});
  // Objects come in the order the text names them: the domain, the cursor's table, then the INSERT
  // target ahead of the generator and tables in its SELECT. The call of P to itself is listed too,
  // and also sets IsRecursive.
  EXPECT_EQ(UsedObjects(*ctx), (Lines{"DOM_A=1", "TC=2", "T=2", "G=4", "S=2", "U=2", "P=3"}));
  EXPECT_TRUE(ctx->IsRecursive);
  const TVLMProcStatement& ins = *ctx->Statements.Items(0);
  EXPECT_EQ(ins.ColumnNames.Text(), "C1\r\nC2\r\n");
  ASSERT_EQ(ins.SubSelects.size(), 1u);
  // A sub-select's text is there without ResolveTexts, and it keeps its SELECT keyword.
  EXPECT_EQ(ins.SubSelects[0].Text, "SELECT A, GEN_ID(G, 1) FROM S JOIN U ON S.ID = U.ID");
  EXPECT_EQ(ctx->Cursors.Items(0)->TableNames.Text(), "TC\r\n");
}

// Every generator a text names is a used object, whichever way it is read.
TEST(PsqlParse, GeneratorsAreUsedObjects) {
  // The unquoted g2 is listed as G2. X is set but not read here, which draws warnings at most, so
  // the loop checks the error count alone.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"X = GEN_ID(G1, 1);", "G1=4"},
      {"X = NEXT VALUE FOR g2;", "G2=4"},
      {"INSERT INTO T (A) VALUES (NEXT VALUE FOR G3);", "T=2,G3=4"},
  };
  for (const auto& [body, used] : cases) {
    auto ctx = ParsePSQL("CREATE PROCEDURE P AS DECLARE X INTEGER; BEGIN " + body + " END", 3, svFB21);
    EXPECT_EQ(ctx->Errors.ErrorCount(), 0) << body;
    std::string found;
    for (const std::string& o : UsedObjects(*ctx)) found += (found.empty() ? "" : ",") + o;
    EXPECT_EQ(found, used) << body;
  }
}

TEST(PsqlParse, ViewAndExecuteBlock) {
  auto view = ParsePSQL("CREATE VIEW V (A) AS SELECT A FROM T WITH CHECK OPTION", 3, svFB21);
  EXPECT_EQ(Findings(*view), Lines{});
  ASSERT_EQ(view->Statements.Count(), 1);
  EXPECT_EQ(view->Statements.Items(0)->Kind, skSelect);
  EXPECT_EQ(view->ObjectName, "V");
  auto ordered = ParsePSQL("CREATE VIEW V AS SELECT A FROM T ORDER BY A", 3, svIB65);
  // The text is 43 characters long, so the finding sits at its end, where no token follows ORDER
  // BY A.
  EXPECT_EQ(Findings(*ordered), (Lines{"43 ORDER BY within views not allowed"}));

  std::string text = "EXECUTE BLOCK (X INTEGER = ?X) RETURNS (Y INTEGER) AS BEGIN Y = X; SUSPEND; END";
  auto eb = ParseExecuteBlock(text, 3, svFB21);
  EXPECT_EQ(Findings(*eb), Lines{});
  EXPECT_TRUE(eb->IsExecuteBlock);
  EXPECT_EQ(eb->SourceText, text);
  // EXECUTE BLOCK belongs to ParseExecuteBlock; ParsePSQL refuses the same text right after its
  // first 13 characters.
  EXPECT_EQ(Findings(*ParsePSQL(text, 3, svFB21)).at(0), "13 Parsing error!");
}

TEST(PsqlParse, ViewSqlTextIsItsSelect) {
  // The text begins after SELECT and stops before a closing semicolon or WITH CHECK OPTION. The
  // space ahead of WITH stays, hence the trailing blank in the last case.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"CREATE VIEW V AS SELECT A FROM T", "A FROM T"},
      {"CREATE VIEW V AS SELECT A FROM T;", "A FROM T"},
      {"CREATE VIEW V (A) AS SELECT A FROM T WHERE B = 1 WITH CHECK OPTION", "A FROM T WHERE B = 1 "},
  };
  for (const auto& [text, sql] : cases) {
    auto view = ParsePSQL(text, 3, svFB21);
    ASSERT_EQ(view->Statements.Count(), 1) << text;
    view->Statements.ResolveTexts(text);
    EXPECT_EQ(view->Statements.Items(0)->SQLText, sql) << text;
  }
}

TEST(PsqlParse, DecimalSeparatorIsRestored) {
  FormatSettingsGuard guard;
  FormatSettings.DecimalSeparator = ',';
  ParsePSQL("CREATE PROCEDURE P AS BEGIN EXIT; END", 3, svFB21);
  EXPECT_EQ(FormatSettings.DecimalSeparator, ',');
  // The separator has to survive a parse that throws as well as one that returns. 5000 open
  // parentheses overflow the parser's stack and force that way out.
  std::string deep = "EXECUTE VLMBLOCK AS BEGIN X = " + std::string(5000, '(') + "1" + std::string(5000, ')') + "; END";
  EXPECT_THROW(ParseBlock(deep, 3, svUnknown), Exception);
  EXPECT_EQ(FormatSettings.DecimalSeparator, ',');
}

TEST(PsqlParse, ScannerLimitEndsTheParse) {
  // A literal too long for the scanner raises an exception, where the 80 characters of the earlier
  // test just drew a warning.
  std::string text = "CREATE PROCEDURE P AS BEGIN EXCEPTION E '" + std::string(70000, 'm') + "'; END";
  try {
    ParsePSQL(text, 3, svFB21);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // STREQ compares the characters; EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(e.what(), "LexLib: match stack overflow");
  }
}

TEST(PsqlParse, StackOverflowRaisesTheDriverError) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"EXECUTE VLMBLOCK AS BEGIN X = ", ", yylineno=1"},
      {"EXECUTE VLMBLOCK AS\nBEGIN\nX = ", ", yylineno=1"},
      {"EXECUTE VLMBLOCK AS\r\nBEGIN\r\nX = ", ", yylineno=3"},
  };
  for (const auto& [head, line] : cases) {
    try {
      ParseBlock(head + std::string(5000, '(') + "1;", 3, svUnknown);
      // Not FAIL(), which would return and skip the remaining cases.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      // The state number changes with the grammar tables, so the check covers just the text before
      // it and the line after it.
      EXPECT_TRUE(std::string(e.what()).starts_with("yyerror: yyparse stack overflow, yystate=")) << e.what();
      EXPECT_TRUE(std::string(e.what()).ends_with(line)) << e.what();
    }
  }
}

// Everyday procedure, trigger and view texts parse without errors.
TEST(PsqlParse, RealisticTexts) {
  const std::vector<std::string> texts = {
      "CREATE VIEW V AS SELECT A FROM T WHERE A IN (SELECT B FROM U) AND C IS NOT NULL",
      "CREATE VIEW V (N, S) AS SELECT COUNT(DISTINCT A), SUM(B) FROM T GROUP BY C HAVING SUM(B) > 0 "
      "UNION ALL SELECT 1, 2 FROM RDB$DATABASE",
      "CREATE VIEW V AS SELECT EXTRACT(YEAR FROM D), CAST(A AS VARCHAR(10)), SUBSTRING(S FROM 1 FOR 2), "
      "CAST(B AS NUMERIC(15, 2)), A || ' ' || B AS FULL_NAME FROM T",
      "CREATE VIEW V AS SELECT T1.* FROM T1 INNER JOIN T2 ON T1.ID = T2.ID LEFT JOIN T3 ON T3.X = T2.X "
      "WHERE T1.S STARTING WITH 'x' AND T1.C CONTAINING 'y' AND T1.D LIKE 'z%' ESCAPE '\\' "
      "PLAN JOIN (T1 NATURAL, T2 INDEX (PK_T2), T3 INDEX (IX_A, IX_B))",
      "CREATE VIEW V AS SELECT (SELECT MAX(B) FROM U WHERE U.A = T.A) AS M, COALESCE(A, 0), NULLIF(A, 1), "
      "CASE WHEN A > 0 THEN 'p' WHEN A < 0 THEN 'n' ELSE 'z' END, CASE A WHEN 1 THEN 'one' END FROM T "
      "WHERE A > ALL (SELECT B FROM U) AND _WIN1252 'x' = S AND D < CURRENT_TIMESTAMP",
      "CREATE PROCEDURE GET_ROWS (A INTEGER, S VARCHAR(100) CHARACTER SET UTF8) RETURNS (B INTEGER, N VARCHAR(10))\n"
      "AS\n"
      "DECLARE VARIABLE I INTEGER = 0;\n"
      "BEGIN\n"
      "  FOR SELECT FIRST 10 B, N FROM P_PROC(:A, 1) WHERE N IN ('a', 'b') ORDER BY 1, 2 DESC INTO :B, :N DO\n"
      "  BEGIN\n"
      "    IF (B IS NULL) THEN B = -1; ELSE IF (B > 100) THEN B = 100;\n"
      "    SUSPEND;\n"
      "  END\n"
      "  WHILE (I < 10) DO BEGIN I = I + 1; IF (I = 5) THEN LEAVE; END\n"
      "  UPDATE T SET A = A + 1, B = NULL WHERE ID = :A;\n"
      "  IF (ROW_COUNT = 0) THEN INSERT INTO T (ID, S) VALUES (:A, :S);\n"
      "  IF (EXISTS (SELECT 1 FROM T WHERE T.A = :A)) THEN POST_EVENT 'changed';\n"
      "  WHEN ANY DO EXCEPTION E_FAIL;\n"
      "END",
      "CREATE TRIGGER T_BI FOR T ACTIVE BEFORE INSERT POSITION 0 AS\n"
      "BEGIN\n"
      "  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_T_ID, 1);\n"
      "  IF (NEW.CODE IS NULL) THEN NEW.CODE = NEXT VALUE FOR G_CODE;\n"
      "  NEW.CHANGED = CAST('NOW' AS TIMESTAMP);\n"
      "  IF (INSERTING OR UPDATING) THEN NEW.UPPER_NAME = UPPER(NEW.NAME);\n"
      "END",
  };
  for (const std::string& text : texts) {
    auto ctx = ParsePSQL(text, 3, svFB21);
    // Warnings are allowed in these texts. The first finding is printed on failure to help locate
    // the cause, and the empty check keeps [0] in range; that first finding may be a warning.
    EXPECT_EQ(ctx->Errors.ErrorCount(), 0) << text << "\n" << (Findings(*ctx).empty() ? "" : Findings(*ctx)[0]);
  }
}
}  // namespace
}  // namespace quaver
