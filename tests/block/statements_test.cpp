/*
 * Checks the statement tree a parse leaves behind and the order in which it is run. A small
 * builder drives TParseContext by hand: statements opened as compounds take in those that follow
 * until they are closed, and marks taken on the way tell where each part begins. NextStatement is
 * then asked for the successor of each interesting statement, through branches, protected parts
 * and loops. Later tests cut statement texts out of a source by position, and check name handling,
 * declarations, error records and argument counts in the context.
 */
#include "block/statement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block/parse_context.h"

namespace quaver {
namespace {

// Builds statement lists the way the grammar's actions do.
class Builder {
 public:
  TParseContext Context;

  // Opens and ends a statement at once. Each call uses two new positions, so starts and ends keep
  // rising in the order of the source.
  TVLMProcStatement* Simple(int32_t kind) {
    TVLMProcStatement* stmt = Context.NewStatement(++pos_);
    stmt->Kind = kind;
    Context.EndStatement(++pos_);
    return stmt;
  }
  // Statements made after this become children of the one returned, until Close. The kind stays
  // open till then.
  TVLMProcStatement* Open() {
    TVLMProcStatement* stmt = Context.NewStatement(++pos_);
    Context.OpenCompound();
    return stmt;
  }
  // Take the mark before the first statement of a part is made: FirstOfPart looks for the part's
  // first statement from there.
  int Mark() const { return Context.StatementMark(); }
  // A part written as BEGIN ... END: the BEGIN statement is taken out at once.
  void Begin() { Context.DropStatement(Context.NewStatement(++pos_)); }
  // Ends the innermost open compound, so calls must nest like the source. Without an elseMark
  // FirstOfElse is left alone; for TRY the second part is the EXCEPT part, kept in the same field.
  TVLMProcStatement* Close(int32_t kind, int bodyMark, int elseMark = -1) {
    TVLMProcStatement* stmt = Context.CloseCompound(kind);
    stmt->FirstOfBody = Context.FirstOfPart(stmt, bodyMark);
    if (elseMark >= 0) stmt->FirstOfElse = Context.FirstOfPart(stmt, elseMark);
    return stmt;
  }
  TVLMProcStatement* Next(const TVLMProcStatement* stmt) const { return Context.Statements.NextStatement(stmt); }

 private:
  int32_t pos_ = 0;
};

struct NextCase {
  const char* what;
  TVLMProcStatement* from;
  TVLMProcStatement* expected;
};

void ExpectNext(const Builder& b, const std::vector<NextCase>& cases) {
  for (const NextCase& c : cases) EXPECT_EQ(b.Next(c.from), c.expected) << c.what;
}

TEST(StatementTree, BranchesAndProtectedParts) {
  Builder b;
  // IF (c) THEN BEGIN a; a2; END ELSE c;
  TVLMProcStatement* ifs = b.Open();
  // The mark comes before the BEGIN statement, which is dropped at once. The part must still start
  // at a, not at the dropped entry.
  const int thenMark = b.Mark();
  b.Begin();
  TVLMProcStatement* a = b.Simple(skAssign);
  TVLMProcStatement* a2 = b.Simple(skAssign);
  const int elseMark = b.Mark();
  TVLMProcStatement* c = b.Simple(skAssign);
  b.Close(skIf, thenMark, elseMark);
  // TRY p; EXCEPT q; END
  TVLMProcStatement* tryStmt = b.Open();
  const int bodyMark = b.Mark();
  TVLMProcStatement* p = b.Simple(skAssign);
  const int exceptMark = b.Mark();
  TVLMProcStatement* q = b.Simple(skAssign);
  b.Close(skTryExcept, bodyMark, exceptMark);
  // FOR EXECUTE STATEMENT ... DO CONTINUE;
  TVLMProcStatement* forEs = b.Open();
  const int loopMark = b.Mark();
  TVLMProcStatement* cont = b.Simple(skContinue);
  b.Close(skForExecuteStatement, loopMark);
  TVLMProcStatement* last = b.Simple(skExit);

  // The IF with its three children, the TRY with two, the FOR with one and the final EXIT make 4 +
  // 3 + 2 + 1. The dropped BEGIN is not counted.
  ASSERT_EQ(b.Context.Statements.Count(), 10);
  EXPECT_EQ(ifs->FirstOfBody, a);
  EXPECT_EQ(ifs->FirstOfElse, c);
  EXPECT_EQ(a->Enclosing, ifs);
  EXPECT_EQ(a->Level, 1);
  EXPECT_EQ(tryStmt->FirstOfElse, q);
  // Each Open was matched by a Close, so the nesting is back at the top and no compound waits for
  // its end.
  EXPECT_EQ(b.Context.NestingLevel, 0);
  EXPECT_TRUE(b.Context.OpenStatements.empty());

  // For a compound, NextStatement gives what comes after it, never its first child; the way inside
  // is through FirstOfBody and FirstOfElse. The end of one part must skip the other: a2 goes to
  // the TRY, not to c. CONTINUE leads back to the loop statement itself, which can then fetch its
  // next row.
  ExpectNext(b, {
                    {"THEN part goes on in it", a, a2},
                    {"end of THEN skips ELSE", a2, tryStmt},
                    {"end of ELSE", c, tryStmt},
                    {"IF itself: its sibling", ifs, tryStmt},
                    {"end of protected part skips EXCEPT", p, forEs},
                    {"end of EXCEPT part", q, forEs},
                    {"CONTINUE in FOR EXECUTE STATEMENT", cont, forEs},
                    {"end of the top level", last, nullptr},
                });
}

TEST(StatementTree, LoopsBreakAndContinue) {
  Builder b;
  TVLMProcStatement* first = b.Simple(skAssign);
  TVLMProcStatement* loop = b.Open();  // WHILE
  const int bodyMark = b.Mark();
  TVLMProcStatement* a = b.Simple(skAssign);
  TVLMProcStatement* ifs = b.Open();  // IF (x) THEN BREAK; ELSE CONTINUE;
  const int thenMark = b.Mark();
  TVLMProcStatement* brk = b.Simple(skBreak);
  const int elseMark = b.Mark();
  TVLMProcStatement* cont = b.Simple(skContinue);
  b.Close(skIf, thenMark, elseMark);
  TVLMProcStatement* bodyEnd = b.Simple(skAssign);
  b.Close(skWhile, bodyMark);
  TVLMProcStatement* after = b.Simple(skAssign);
  TVLMProcStatement* strayBreak = b.Simple(skBreak);

  EXPECT_EQ(loop->FirstOfBody, a);
  EXPECT_EQ(ifs->Enclosing, loop);
  EXPECT_EQ(brk->Enclosing, ifs);
  // Level counts the enclosing compounds: the WHILE and the IF make 2.
  EXPECT_EQ(brk->Level, 2);

  // BREAK and CONTINUE stand inside an IF, so the search has to climb past it to the loop. The end
  // of the body returns to the WHILE rather than to its first statement, so that the condition is
  // tested again. With no loop around it, a BREAK finds no successor.
  ExpectNext(b, {
                    {"into the loop", first, loop},
                    {"body", a, ifs},
                    {"BREAK leaves the enclosing loop", brk, after},
                    {"CONTINUE goes back to the loop", cont, loop},
                    {"end of body runs the loop again", bodyEnd, loop},
                    {"loop's own successor", loop, after},
                    {"after the loop", after, strayBreak},
                    {"BREAK outside any loop ends the run", strayBreak, nullptr},
                });

  const TVLMProcStatements& list = b.Context.Statements;
  EXPECT_EQ(list.Parent(brk), ifs);
  EXPECT_EQ(list.Parent(ifs), loop);
  EXPECT_EQ(list.Parent(loop), nullptr);
  // NextSibling knows nothing of parts or jumps: from the BREAK it gives the CONTINUE of the ELSE
  // part, and from the last child of the IF the statement after the IF. Only NextStatement follows
  // the run.
  EXPECT_EQ(list.NextSibling(brk), cont);
  EXPECT_EQ(list.NextSibling(cont), bodyEnd);
  EXPECT_EQ(list.NextSibling(loop), after);
  EXPECT_EQ(list.NextSibling(strayBreak), nullptr);

  // A statement that is not in the list has no place to start from; the three lookups answer null
  // instead of failing.
  TParseContext other;
  TVLMProcStatement stranger(&other);
  EXPECT_EQ(list.NextStatement(&stranger), nullptr);
  EXPECT_EQ(list.Parent(&stranger), nullptr);
  EXPECT_EQ(list.NextSibling(&stranger), nullptr);
}

TEST(StatementTree, EmptyPartsHaveNoFirstStatement) {
  Builder b;
  // IF (x) THEN BEGIN END; y;  the empty statement has no kind
  TVLMProcStatement* ifs = b.Open();
  const int thenMark = b.Mark();
  b.Begin();
  // The statement with no kind must not become the first of the part. FirstOfBody stays null,
  // which is how an empty THEN part shows.
  b.Simple(skNone);
  b.Close(skIf, thenMark);
  TVLMProcStatement* y = b.Simple(skAssign);
  EXPECT_EQ(ifs->FirstOfBody, nullptr);
  EXPECT_EQ(b.Context.CurrentStatement, y);
}

TEST(StatementTree, ResolveTextsPutsMarksForReferences) {
  const std::string source = "EXECUTE VLMBLOCK AS BEGIN UPDATE T SET A = :X, B = :X WHERE C = :Y; x = 1; END";
  TParseContext context;
  context.Dialect = 3;
  TVar* x = context.AddVar(vkVariable);
  TVar* y = context.AddVar(vkVariable);
  // Positions count from 1, while find counts from 0. Passing the position of a match as the next
  // start therefore begins one character after it, which is how x2 finds the second ":X".
  auto at = [&](const std::string& text, size_t from = 0) { return static_cast<int32_t>(source.find(text, from) + 1); };

  TVLMProcStatement* update = context.NewStatement(at("UPDATE"));
  update->Kind = skUpdate;
  update->SQLStart = at("T SET");
  update->SQLEnd = at(";");
  const int32_t x1 = at(":X");
  const int32_t x2 = at(":X", static_cast<size_t>(x1));
  const int32_t y1 = at(":Y");
  // The end position is the first character no longer replaced: x1 to x1 + 2 covers just ":X".
  update->AddReadVar(x, x1, x1 + 2);         // followed by ","
  update->AddReadVar(x, x2, at("WHERE"));    // the blank after it goes too
  update->AddReadVar(y, y1, update->SQLEnd);  // up to the ";"
  TVLMProcStatement* assign = context.NewStatement(at("x = 1"));
  assign->Kind = skAssign;
  assign->SQLStart = at("1;");
  assign->SQLEnd = at("; END");
  assign->LoopPosition = 5;

  context.Statements.ResolveTexts(source);
  // Each reference becomes " ? " with its own blanks. The blank before the first ":X" stays, hence
  // two before the mark; the second range swallowed the blank before WHERE, so only the mark's own
  // one is left there.
  EXPECT_EQ(update->SQLText, "T SET A =  ? , B =  ? WHERE C =  ? ");
  // SQLText starts after the keyword, since SQLStart points at "T SET"; KindText puts UPDATE back
  // in front.
  EXPECT_EQ(update->KindText(), "UPDATE T SET A =  ? , B =  ? WHERE C =  ? ");
  EXPECT_EQ(assign->SQLText, "1");
  // Resolving also resets LoopPosition, here from the 5 put in above.
  EXPECT_EQ(assign->LoopPosition, 0);
  EXPECT_EQ(update->NextAtLevel, assign);
}

TEST(StatementTree, ResolveTextsDropsTheConnectionQualifier) {
  const std::string source = "DELETE FROM Conn2.T WHERE conn2.T.A = 1";
  TParseContext context;
  TVLMProcStatement* del = context.NewStatement(1);
  del->Kind = skDelete;
  del->ConnectionQualifier = "CONN2";
  // Position 8 is the F of FROM, after "DELETE ". The end lies one past the last character, so the
  // whole rest is taken.
  del->SQLStart = 8;
  del->SQLEnd = static_cast<int32_t>(source.size()) + 1;
  context.Statements.ResolveTexts(source);
  // "Conn2." matches without regard to case and gives way to one blank, so two stand before T. The
  // qualifier inside the WHERE clause stays as written.
  EXPECT_EQ(del->SQLText, "FROM  T WHERE conn2.T.A = 1");
}

TEST(StatementModel, NamesListsAndFlags) {
  TParseContext context;
  context.Dialect = 3;
  // In dialect 3 a quoted name loses its outer quotes, a doubled quote inside becomes one, and the
  // case is kept.
  context.SetObjectName("\"My\"\"Proc\"");
  EXPECT_EQ(context.ObjectName, "My\"Proc");
  TVLMProcStatement* stmt = context.NewStatement(1);
  stmt->SetName("savepoint_a");
  EXPECT_EQ(stmt->Name, "SAVEPOINT_A");
  stmt->SetTargetName("\"Quoted\"");
  EXPECT_EQ(stmt->TargetName, "Quoted");
  // Upper case goes beyond ASCII: the byte E9 becomes C9, as in the Windows Latin character set.
  stmt->SetTargetName("r\xE9sum\xE9");
  EXPECT_EQ(stmt->TargetName, "R\xC9SUM\xC9");
  EXPECT_TRUE(stmt->CanEvaluateLocally());
  stmt->SetCanEvaluateLocally(false);
  // A new statement may be evaluated locally, and that is its only flag, so clearing it leaves 0.
  EXPECT_EQ(stmt->Flags, 0);
  // Using a table with the object's own name marks the block as recursive. The quoted form has to
  // be normalised first to equal ObjectName.
  stmt->AddUsedTable("\"My\"\"Proc\"", 40);
  EXPECT_TRUE(context.IsRecursive);
  const std::string source = "IF (EXISTS (SELECT 1 FROM T)) THEN";
  // The S of SELECT is character 13, and 28 is the closing parenthesis, which is left out.
  stmt->AddSubSelect(source, 13, 28);
  ASSERT_EQ(stmt->SubSelects.size(), 1u);
  EXPECT_EQ(stmt->SubSelects[0].Text, "SELECT 1 FROM T");
  stmt->AddWhenSqlCode(-803);
  EXPECT_EQ(stmt->WhenConditions[0].Name, "-803");
  EXPECT_EQ(stmt->WhenConditions[0].Value, wkSqlCode);
}

TEST(ParseContext, DeclarationsAndErrors) {
  TParseContext context;
  context.Dialect = 3;
  TVar* first = context.NewVar(vkInput);
  EXPECT_EQ(context.CurrentVar, first);
  // DeclareVar ends the declaration that NewVar began, so CurrentVar is null again and later code
  // no longer goes to this variable.
  context.DeclareVar(first, "x", 10);
  EXPECT_EQ(context.CurrentVar, nullptr);
  TVar* second = context.NewVar(vkOutput);
  // "X" and "x" normalise to the same name, so an error is recorded. The second variable is still
  // kept: Vars counts two, and it is the one output parameter, while FindVar goes on giving the
  // first.
  context.DeclareVar(second, "X", 30);
  ASSERT_EQ(context.Errors.Count(), 1);
  const TParserError& error = context.Errors.Items(0);
  EXPECT_EQ(error.ErrorKind, 2);
  EXPECT_EQ(error.Subject, "X");
  EXPECT_EQ(error.Position, 29);
  EXPECT_EQ(error.Length, 1);
  EXPECT_EQ(context.Vars.Count(), 2);
  EXPECT_EQ(context.FindVar("x"), first);
  EXPECT_EQ(context.OutputParamCount(), 1);

  // A warning does not raise ErrorCount, yet it does move LastErrorPos.
  context.AddParserWarning(30, "", 50, 6);
  EXPECT_EQ(context.Errors.ErrorCount(), 1);
  EXPECT_EQ(context.LastErrorPos, 50);

  TSQLCursor* cursor = context.NewCursor();
  cursor->AddName("t", 3);
  // "t" and "T" are one table, so the cursor lists it once.
  cursor->AddName("T", 3);
  context.DeclareCursor(cursor, "c1", 60);
  EXPECT_EQ(cursor->TableNames.Count(), 1);
  EXPECT_EQ(context.Cursors.FindByName("C1"), cursor);

  // Argument counts form a stack, so that a call inside another call's arguments can count its
  // own. Pop gives the finished count, here 2, and returns to the one below.
  context.PushArgCount();
  context.IncArgCount();
  context.IncArgCount();
  EXPECT_EQ(context.PopArgCount(), 2);
  EXPECT_EQ(context.ArgCount(), 0);

  // Clear makes the context ready for another parse: variables and the last error position go.
  context.Clear();
  EXPECT_EQ(context.Vars.Count(), 0);
  EXPECT_EQ(context.LastErrorPos, 0);
}

}  // namespace
}  // namespace quaver
