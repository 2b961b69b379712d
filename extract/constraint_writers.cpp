// The writers of check, unique, primary-key and foreign-key constraints and
// of the indices that back no constraint. Each statement goes to the script,
// or in per-object mode is appended to its table's file.
#include "engine/script_text.h"
#include "extract/extract_text.h"
#include "extract/fib_extract.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

const std::string CRLF = "\r\n";

// One key being assembled from its segment rows.
struct TKeyText {
  std::string Constraint;
  std::string Table;
  // The statement so far, its column list still open; the closing parenthesis and the rest are
  // added when the key's last row has been read.
  std::string Text;
};

void AddOnce(TStringList& names, const std::string& name) {
  if (names.IndexOf(name) < 0) names.Add(name);
}

std::string Joined(const TStringList& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

bool TpFIBExtract::IsSystemConstraintName(const std::string& name) {
  // A match, as for INTEG_27, makes the writers leave out the CONSTRAINT clause, so the server
  // names the constraint itself.
  regExpr_.SetExpression("^(?i)INTEG\\_[0-9]+");
  return regExpr_.Exec(name);
}

std::string TpFIBExtract::IndexClause(const std::string& constraint, const std::string& index, bool descending,
                                      bool foreignKey) const {
  // No clause is needed when the index has no name, a system name, or the constraint's own name in
  // ascending order. A descending index is named even when it shares the constraint's name, since
  // without the clause the key would get an ascending one.
  if (index.empty() || StartsStr("RDB$", index) || (index == constraint && !descending)) return "";
  return CRLF + (foreignKey ? "  USING" : "USING") + (descending ? " DESCENDING" : "") + " INDEX " + Quote(index);
}

void TpFIBExtract::WriteTableStatement(std::string& heading, const std::string& text, const std::string& table,
                                       bool trimmed) {
  if (VCSFiles)
    WriteObjectFile(CRLF + (trimmed ? Trim(text) : text), table, true, "tbl");
  else
    WriteScript(heading + text);
  // The heading belongs to the caller and is emptied here, so only the first statement of a
  // section carries it. In per-object mode it is dropped unwritten.
  heading.clear();
}

void TpFIBExtract::ExtractConstraints(TExtractObject kind) {
  switch (kind) {
    case eoChecks: ExtractChecks(); break;
    case eoForeignKeys: ExtractForeignKeys(); break;
    case eoUniques:
      // A table can have several unique constraints, so the constraint name sorts before the
      // segment position; otherwise their rows would mix and each change of name would cut a key
      // short. A table has one primary key, so there table and position are enough.
      ExtractKeys(kind, "UNIQUE", "Unique Constraints", "rc.rdb$relation_name, rc.rdb$constraint_name, i.rdb$field_position");
      break;
    default: ExtractKeys(kind, "PRIMARY KEY", "Primary Keys", "rc.rdb$relation_name, i.rdb$field_position"); break;
  }
}

// Reads one row per key segment and builds one statement from each run of rows with the same
// constraint and table. This relies on the given order keeping a key's segments together and in
// position order.
void TpFIBExtract::ExtractKeys(TExtractObject kind, const std::string& type, const std::string& title,
                               const std::string& order) {
  std::string heading = SectionHeading(title);
  const std::string sql =
      "select rc.rdb$constraint_name, rc.rdb$relation_name, i.rdb$field_name, i.rdb$field_position,\r\n"
      "idx.rdb$index_name, idx.rdb$index_type\r\n"
      "from rdb$relation_constraints rc, rdb$index_segments i, rdb$indices idx\r\n"
      "where (i.rdb$index_name = rc.rdb$index_name) and (idx.rdb$index_name = rc.rdb$index_name) and\r\n"
      "(rc.rdb$constraint_type = '" + type + "') and " + ListFilter(Tables, "rc.rdb$relation_name") +
      "\r\norder by " + order;
  const TNameIndex listed = ListedNames(Tables);
  TKeyText key;
  std::string index;
  bool descending = false;
  // Completes the key held in the variables above. It must run before a new key overwrites them,
  // and once more after the loop, because no later row announces the end of the last key.
  const auto finish = [&] {
    key.Text += ")" + IndexClause(key.Constraint, index, descending, false) + ";" + CRLF;
    WriteTableStatement(heading, key.Text, key.Table, true);
    AfterObject(kind, key.Constraint);
  };
  for (bool row = OpenQuery(sql); row; row = query_.Next()) {
    const std::string constraint = Trim(FieldText(0));
    const std::string table = Trim(FieldText(1));
    if (!listed.Keeps(table)) continue;
    if (constraint != key.Constraint || table != key.Table) {
      if (!key.Constraint.empty()) finish();
      key = {constraint, table, ""};
      index = Trim(FieldText(4));
      descending = FieldInt(5) == 1;
      BeforeObject(kind, constraint);
      key.Text = "ALTER TABLE " + Quote(table) + " ADD" +
                 (IsSystemConstraintName(constraint) ? "" : " CONSTRAINT " + Quote(constraint)) + " " + type + " (";
    }
    // Position 0 opens the list without a comma: segments A at 0 and B at 1 become "A, B".
    key.Text += (FieldInt(3) == 0 ? "" : ", ") + Quote(Trim(FieldText(2)));
  }
  query_.Close();
  if (!key.Constraint.empty()) finish();
}

// Collects child and parent columns in two lists while the rows stay on one constraint, then
// writes the whole statement when the constraint changes or the rows end.
void TpFIBExtract::ExtractForeignKeys() {
  std::string heading = SectionHeading("Foreign Keys");
  const std::string sql =
      "select A.RDB$RELATION_NAME, A.RDB$CONSTRAINT_NAME, A.RDB$CONSTRAINT_TYPE, B.RDB$CONST_NAME_UQ,\r\n"
      "B.RDB$UPDATE_RULE, B.RDB$DELETE_RULE, C.RDB$RELATION_NAME, A.RDB$INDEX_NAME, D.RDB$FIELD_NAME,\r\n"
      "E.RDB$FIELD_NAME, I.RDB$INDEX_TYPE\r\n"
      "from RDB$REF_CONSTRAINTS B, RDB$RELATION_CONSTRAINTS A, RDB$RELATION_CONSTRAINTS C,\r\n"
      "RDB$INDEX_SEGMENTS D, RDB$INDEX_SEGMENTS E, RDB$INDICES I\r\n"
      "where (A.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY') and (A.RDB$CONSTRAINT_NAME = B.RDB$CONSTRAINT_NAME)\r\n"
      "and (B.RDB$CONST_NAME_UQ = C.RDB$CONSTRAINT_NAME) and (C.RDB$INDEX_NAME = D.RDB$INDEX_NAME)\r\n"
      "and (A.RDB$INDEX_NAME = E.RDB$INDEX_NAME) and (A.RDB$INDEX_NAME = I.RDB$INDEX_NAME)\r\n"
      "and " + ListFilter(Tables, "A.RDB$RELATION_NAME") +
      "\r\norder by A.RDB$RELATION_NAME, A.RDB$CONSTRAINT_NAME, D.RDB$FIELD_POSITION, E.RDB$FIELD_POSITION";
  const TNameIndex listed = ListedNames(Tables);
  TKeyText key;
  std::string parent, updateRule, deleteRule, index;
  bool descending = false;
  TStringList childColumns, parentColumns;
  const auto finish = [&] {
    key.Text += Joined(childColumns) + ") REFERENCES " + Quote(parent) + " (" + Joined(parentColumns) + ")";
    // RESTRICT is the stored rule that gets no clause; another one is written as it stands, so
    // CASCADE gives ON DELETE CASCADE.
    if (deleteRule != "RESTRICT") key.Text += " ON DELETE " + deleteRule;
    if (updateRule != "RESTRICT") key.Text += " ON UPDATE " + updateRule;
    key.Text += IndexClause(key.Constraint, index, descending, true) + ";" + CRLF;
    WriteTableStatement(heading, key.Text, key.Table, false);
    AfterObject(eoForeignKeys, key.Constraint);
    // Both lists are shared by all keys; left filled, they would carry these columns into the next
    // statement.
    childColumns.Clear();
    parentColumns.Clear();
  };
  for (bool row = OpenQuery(sql); row; row = query_.Next()) {
    const std::string table = Trim(FieldText(0));
    const std::string constraint = Trim(FieldText(1));
    if (!listed.Keeps(table)) continue;
    if (constraint != key.Constraint || table != key.Table) {
      if (!key.Constraint.empty()) finish();
      key = {constraint, table, ""};
      updateRule = Trim(FieldText(4));
      deleteRule = Trim(FieldText(5));
      parent = Trim(FieldText(6));
      index = Trim(FieldText(7));
      descending = FieldInt(10) == 1;
      BeforeObject(eoForeignKeys, constraint);
      key.Text = "ALTER TABLE " + Quote(table) + " ADD" +
                 (IsSystemConstraintName(constraint) ? "" : " CONSTRAINT " + Quote(constraint)) + " FOREIGN KEY (";
    }
    // The query pairs every parent segment with every child segment, so a two-column key arrives
    // as four rows: positions 0-0, 0-1, 1-0, 1-1. Adding each name once undoes the repetition, and
    // the sort by both positions keeps each list in key order, so the columns still correspond.
    AddOnce(childColumns, Quote(Trim(FieldText(9))));
    AddOnce(parentColumns, Quote(Trim(FieldText(8))));
  }
  query_.Close();
  if (!key.Constraint.empty()) finish();
}

void TpFIBExtract::ExtractChecks() {
  std::string heading = HasOption(eopIncludeComments) ? "\r\n\r\n/* Check constraints definition */\r\n\r\n" : "";
  // A check constraint is backed by more than one trigger with the same source; type 1, before
  // insert, picks a single row for each.
  const std::string sql =
      "select A.RDB$CONSTRAINT_NAME, A.RDB$CONSTRAINT_TYPE, A.RDB$RELATION_NAME, " +
      LongText("C.RDB$TRIGGER_SOURCE") + ShortText("C.RDB$TRIGGER_SOURCE") +
      "\r\nfrom RDB$RELATION_CONSTRAINTS A, RDB$CHECK_CONSTRAINTS B, RDB$TRIGGERS C\r\n"
      "where " + ListFilter(Tables, "A.RDB$RELATION_NAME") + " and\r\n"
      "(A.RDB$CONSTRAINT_TYPE = 'CHECK') and (A.RDB$CONSTRAINT_NAME = B.RDB$CONSTRAINT_NAME) and\r\n"
      "(B.RDB$TRIGGER_NAME = C.RDB$TRIGGER_NAME) and (C.RDB$TRIGGER_TYPE = 1)";
  const TNameIndex listed = ListedNames(Tables);
  for (bool row = OpenQuery(sql); row; row = query_.Next()) {
    const std::string constraint = Trim(FieldText(0));
    const std::string table = Trim(FieldText(2));
    if (!listed.Keeps(table)) continue;
    BeforeObject(eoChecks, constraint);
    // Columns 3 and 4 are the long and short forms of the trigger source selected above. The
    // source already begins with the word CHECK, so none is added.
    const std::string text = "ALTER TABLE " + Quote(table) + " ADD " +
                             (IsSystemConstraintName(constraint) ? "" : "CONSTRAINT " + Quote(constraint) + " ") +
                             CloseLineComment(SourceText(3, 4), CRLF) + ";" + CRLF;
    WriteTableStatement(heading, text, table, true);
    AfterObject(eoChecks, constraint);
  }
  query_.Close();
}

void TpFIBExtract::ExtractIndices() {
  std::string heading = SectionHeading("Indices");
  // The outer join to the segments keeps expression indices, which have no segment rows. The outer
  // join to the constraints, with the null test, leaves just the indices that back no constraint.
  std::string sql =
      "select i.rdb$index_name, i.rdb$relation_name, i.rdb$unique_flag, i.rdb$index_inactive, i.rdb$index_type,\r\n"
      "isg.rdb$field_name, isg.rdb$field_position, c.rdb$constraint_name, i.rdb$expression_source\r\n"
      "from rdb$indices i\r\n"
      "left join rdb$index_segments isg on isg.rdb$index_name = i.rdb$index_name\r\n"
      "left join rdb$relation_constraints c on i.rdb$index_name = c.rdb$index_name\r\n"
      "where (c.rdb$constraint_name is null)";
  // A list of LargeListCount names or more is not put into the query; the Contains test in the
  // loop then does the narrowing.
  if (Tables.Count() < LargeListCount) sql += "\r\nand " + BuildNameFilter(Tables, "i.rdb$relation_name");
  sql += "\r\norder by i.rdb$relation_name, i.rdb$index_name, isg.rdb$field_position";
  const TNameIndex listed(Tables);
  std::string name, table, columns, expression;
  bool unique = false, inactive = false, descending = false;
  const auto finish = [&] {
    // An index with neither columns nor an expression yields no statement, and AfterObject is not
    // called for it.
    if (columns.empty() && expression.empty()) return;
    std::string text = "CREATE " + std::string(unique ? "UNIQUE " : "") + (descending ? "DESCENDING " : "") +
                       "INDEX " + Quote(name) + " ON " + Quote(table);
    text += expression.empty() ? " (" + columns + ");" + CRLF : " COMPUTED BY " + CloseLineComment(expression, CRLF) + ";" + CRLF;
    // The index is created first and switched off by a second statement in the same text, so both
    // land in the same place.
    if (inactive) text += "ALTER INDEX " + Quote(name) + " INACTIVE;" + CRLF;
    WriteTableStatement(heading, text, table, true);
    AfterObject(eoIndices, name);
  };
  for (bool row = OpenQuery(sql); row; row = query_.Next()) {
    const std::string rowTable = Trim(FieldText(1));
    if (!listed.Contains(rowTable)) continue;
    const std::string index = Trim(FieldText(0));
    // Index names are unique in a database, so the name alone tells where the next index begins.
    if (index != name) {
      if (!name.empty()) finish();
      name = index;
      table = rowTable;
      unique = FieldInt(2) == 1;
      inactive = FieldInt(3) == 1;
      descending = FieldInt(4) == 1;
      expression = FieldIsNull(8) ? "" : FieldText(8);
      columns.clear();
      BeforeObject(eoIndices, name);
    }
    // An expression index comes as one row with a null column name; columns stays empty and finish
    // writes COMPUTED BY.
    if (!FieldIsNull(5)) columns += (FieldInt(6) == 0 ? "" : ", ") + Quote(Trim(FieldText(5)));
  }
  query_.Close();
  if (!name.empty()) finish();
}

}  // namespace quaver
