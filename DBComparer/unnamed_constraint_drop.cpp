// The drop of a constraint the server named while the model holds no name
// for it (a constraint read from a script): on Firebird 3, which refuses
// changes to its system tables, a block finds the stored name at run time
// by what the constraint is, and drops the constraint by that name.
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/options.h"
#include "DBComparer/statements.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

const char* StoredTypeWord(uint8_t type) {
  switch (type) {
    case TCtrData::ctPrimaryKey: return "PRIMARY KEY";
    case TCtrData::ctUnique: return "UNIQUE";
    case TCtrData::ctForeignKey: return "FOREIGN KEY";
    case TCtrData::ctCheck: return "CHECK";
    default: return nullptr;
  }
}

std::string Line(const std::string& text) { return std::string(CRLF) + "  " + text; }

// The enforcing index has these columns in this order, and no others.
std::string ColumnsCondition(const TStringList& columns) {
  const std::string segments = "FROM RDB$INDEX_SEGMENTS S WHERE S.RDB$INDEX_NAME = C.RDB$INDEX_NAME";
  std::string text = Line("AND (SELECT COUNT(*) " + segments + ") = " + IntToStr(columns.Count()));
  for (int i = 0; i < columns.Count(); ++i)
    text += Line("AND EXISTS (SELECT 1 " + segments + " AND S.RDB$FIELD_POSITION = " + IntToStr(i) +
                 " AND S.RDB$FIELD_NAME = " + QuoteStringLiteral(columns[i]) + ")");
  return text;
}

std::string ReferenceCondition(const std::string& table) {
  return Line("AND EXISTS (SELECT 1 FROM RDB$REF_CONSTRAINTS R JOIN RDB$RELATION_CONSTRAINTS U") +
         Line("ON U.RDB$CONSTRAINT_NAME = R.RDB$CONST_NAME_UQ WHERE R.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME") +
         Line("AND U.RDB$RELATION_NAME = " + QuoteStringLiteral(table) + ")");
}

// The server keeps a check's source from its word CHECK on, with the line
// ends it was written with.
std::string SourceCondition(const std::string& body) {
  std::string condition = body;
  std::erase(condition, '\r');
  return Line("AND EXISTS (SELECT 1 FROM RDB$CHECK_CONSTRAINTS K JOIN RDB$TRIGGERS G") +
         Line("ON G.RDB$TRIGGER_NAME = K.RDB$TRIGGER_NAME WHERE K.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME") +
         Line("AND TRIM(SUBSTRING(REPLACE(G.RDB$TRIGGER_SOURCE, ASCII_CHAR(13), '') FROM 6)) = " +
              QuoteStringLiteral(Trim(condition)) + ")");
}

}  // namespace

bool TCtrData::DropsByBlock() const {
  return Name.empty() && SecondName.empty() && StoredTypeWord(ConstraintType) && Objs && Objs->UsesFirebird3Forms();
}

// The script's engine commits DDL statements, not blocks: the drop is
// committed before anything relies on it (a key its foreign key used).
void TCtrData::AddDropStatements() {
  const bool byBlock = GetProcessed() && DropsByBlock();
  TDbObj::AddDropStatements();
  if (TCustomSQLExec* exec = GetSQLExec(); byBlock && exec) exec->AddCommit();
}

std::string TCtrData::GetDropBlockText() const {
  std::string found = Line("WHERE C.RDB$RELATION_NAME = " + QuoteStringLiteral(TableName) +
                           " AND C.RDB$CONSTRAINT_TYPE = '" + StoredTypeWord(ConstraintType) + "'");
  if (ConstraintType == ctUnique || ConstraintType == ctForeignKey) found += ColumnsCondition(Columns);
  if (ConstraintType == ctForeignKey) found += ReferenceCondition(RefTableName);
  if (ConstraintType == ctCheck) found += SourceCondition(Body);
  const std::string alter = "ALTER TABLE " + AnsiQuotedStr(TableName, '"') + " DROP CONSTRAINT \"";
  return std::string("EXECUTE BLOCK AS") + CRLF +
         "DECLARE VARIABLE N TYPE OF COLUMN RDB$RELATION_CONSTRAINTS.RDB$CONSTRAINT_NAME;" + CRLF + "BEGIN" +
         Line("SELECT FIRST 1 C.RDB$CONSTRAINT_NAME FROM RDB$RELATION_CONSTRAINTS C") + found + Line("INTO :N;") +
         Line("EXECUTE STATEMENT " + QuoteStringLiteral(alter) +
              " || REPLACE(TRIM(TRAILING FROM :N), '\"', '\"\"') || '\"';") +
         CRLF + "END";
}

}  // namespace quaver
