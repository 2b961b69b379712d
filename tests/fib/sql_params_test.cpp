/*
 * Checks the parser that finds parameter marks in SQL text, replaces each with a plain "?" and
 * lists the names in order of appearance. Marks in literals, quoted names, comments and trigger or
 * block bodies stay untouched.
 */
#include <gtest/gtest.h>

#include "platform/fib/sql_params.h"

namespace quaver {
namespace {

// Joins the names into one string for comparison. An unnamed "?" leaves just ";", and a quoted
// name keeps its quotes, with doubled quotes inside reduced to one: :"col""q" is listed as
// "col"q".
std::string Names(const TParsedSQL& parsed) {
  std::string names;
  for (const TSQLParamMark& mark : parsed.Marks) names += (mark.Quoted ? "\"" + mark.Name + "\"" : mark.Name) + ";";
  return names;
}

TEST(SqlParamsTest, FindsMarksOutsideLiteralsCommentsAndBlockBodies) {
  struct Case {
    const char* sql;
    const char* sent;
    const char* names;
  } cases[] = {
      {"SELECT * FROM T WHERE A = :A AND B = ?B", "SELECT * FROM T WHERE A = ? AND B = ?", "A;B;"},
      {"INSERT INTO T VALUES (?, ?)", "INSERT INTO T VALUES (?, ?)", ";;"},
      {"SELECT ':X', \"a:b\" FROM T WHERE C = :C", "SELECT ':X', \"a:b\" FROM T WHERE C = ?", "C;"},
      {"SELECT 'it''s :x' FROM T WHERE Y = :Y", "SELECT 'it''s :x' FROM T WHERE Y = ?", "Y;"},
      {"SELECT 1 -- :NOT\nFROM T /* :NOR ? */ WHERE Z = :Z", "SELECT 1 -- :NOT\nFROM T /* :NOR ? */ WHERE Z = ?", "Z;"},
      {"UPDATE T SET A = :\"my name\" WHERE B = :my", "UPDATE T SET A = ? WHERE B = ?", "\"my name\";my;"},
      {"INSERT INTO T (\"col\"\"q\") VALUES (:\"col\"\"q\", :\"a\"\"\"\"\")", "INSERT INTO T (\"col\"\"q\") VALUES (?, ?)",
       "\"col\"q\";\"a\"\"\";"},
      {"UPDATE T SET A = :V, B = :v", "UPDATE T SET A = ?, B = ?", "V;v;"},
      {"EXECUTE BLOCK (X INT = :X) RETURNS (N INT) AS BEGIN SELECT COUNT(*) FROM T WHERE A = :X INTO :N; SUSPEND; END",
       "EXECUTE BLOCK (X INT = ?) RETURNS (N INT) AS BEGIN SELECT COUNT(*) FROM T WHERE A = :X INTO :N; SUSPEND; END",
       "X;"},
      {"create trigger TR for T before insert as begin new.A = :x; end",
       "create trigger TR for T before insert as begin new.A = :x; end", ""},
      {"SELECT A FROM T WHERE B = :", "SELECT A FROM T WHERE B = :", ""},
      {"SELECT 'open :x", "SELECT 'open :x", ""},
  };
  for (const Case& c : cases) {
    TParsedSQL parsed = ParseSQLParams(c.sql);
    EXPECT_EQ(parsed.SQL, c.sent) << c.sql;
    // V and v are listed as two marks, since the parser keeps each spelling; merging them is left
    // to the query.
    EXPECT_EQ(Names(parsed), c.names) << c.sql;
  }
}

}  // namespace
}  // namespace quaver
