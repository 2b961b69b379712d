// The writers of tables (with their columns and the separate COMPUTED BY
// statements) and of views.
#include <algorithm>
#include <cstdint>

#include "engine/script_text.h"
#include "engine/sql_quoting.h"
#include "extract/extract_text.h"
#include "extract/fib_extract.h"
#include "platform/fib/database.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

const std::string CRLF = "\r\n";

// The fixed columns of the table query; the precision, the relation type
// and the identity columns follow when the server has them.
enum TableColumn {
  tcRelation, tcExternalFile, tcColumn, tcFieldSource, tcNullFlag, tcDefault, tcSourceName, tcType, tcLength,
  tcScale, tcSubType, tcSegment, tcDimensions, tcCharset, tcCollation, tcPosition, tcComputed, tcCharLength,
  tcExternalFile2, tcDefaultCollation, tcSourceDefault, tcSourceValidation, tcSourceDefault2, tcSourceNullFlag,
  tcSourceCollation, tcFixedCount
};

// One column of the table being assembled.
struct TpFIBFieldInfo {
  std::string Name;  // empty for a column written separately
  std::string Definition;
  // The column's position (lowest first, none before any) and what goes
  // with it: its separate COMPUTED BY statement and its identity's restart.
  int64_t Position = 0;
  std::string Computed;
  std::string Restart;
};

// The table being assembled from its rows.
struct TTableText {
  std::string Name;
  std::string Head;
  std::string CommitAction;
  std::vector<TpFIBFieldInfo> Fields;

  // The columns come by name: put them in their positions.
  void OrderFields() {
    std::stable_sort(Fields.begin(), Fields.end(),
                     [](const TpFIBFieldInfo& a, const TpFIBFieldInfo& b) { return a.Position < b.Position; });
  }

  // The statement, or nothing when no column line is left.
  std::string Statement() const {
    size_t width = 0;
    for (const TpFIBFieldInfo& field : Fields) width = std::max(width, field.Name.size());
    std::string lines, restarts;
    for (const TpFIBFieldInfo& field : Fields) {
      restarts += field.Restart;
      if (field.Name.empty()) continue;
      // A definition ending in a -- comment would take the "," or ")".
      lines += (lines.empty() ? "" : "," + CRLF) + "    " + field.Name + std::string(width - field.Name.size() + 1, ' ') +
               " " + CloseLineComment(Trim(field.Definition), CRLF);
    }
    if (lines.empty()) return "";
    const std::string onCommit = CommitAction.empty() ? "" : " ON COMMIT " + CommitAction + " ROWS";
    return Head + CRLF + lines + CRLF + ")" + onCommit + ";" + restarts;
  }
};

}  // namespace

void TpFIBExtract::ExtractTables() {
  SortTablesByDependencies();
  const int precisionColumn = tcFixedCount;
  const int relationTypeColumn = precisionColumn + (HasFieldPrecision ? 1 : 0);
  const int identityColumn = relationTypeColumn + (HasRelationType ? 1 : 0);
  std::string sql =
      "select r.rdb$relation_name, r.rdb$external_file, f.rdb$field_name, f.rdb$field_source, f.rdb$null_flag,\r\n" +
      LongText("f.rdb$default_source") +
      ", fs.rdb$field_name, fs.rdb$field_type, fs.rdb$field_length, fs.rdb$field_scale,\r\n"
      "fs.rdb$field_sub_type, fs.rdb$segment_length, fs.rdb$dimensions, cr.rdb$character_set_name,\r\n"
      "co.rdb$collation_name, f.rdb$field_position, " + LongText("fs.rdb$computed_source") +
      ", fs.rdb$character_length,\r\nr.rdb$external_file, cr.rdb$default_collate_name, " +
      LongText("fs.rdb$default_source") + ", " + LongText("fs.rdb$validation_source") + ",\r\n" +
      LongText("fs.rdb$default_source") + ", fs.rdb$null_flag, cs.rdb$collation_name";
  if (HasFieldPrecision) sql += ", fs.rdb$field_precision";
  if (HasRelationType) sql += ", r.rdb$relation_type";
  if (HasLegacyFlag) sql += ", f.rdb$identity_type, g.rdb$initial_value, f.rdb$generator_name";
  // The short texts of the default, computed, domain default and check sources.
  const int shortColumn = identityColumn + (HasLegacyFlag ? 3 : 0);
  sql += ShortText("f.rdb$default_source") + ShortText("fs.rdb$computed_source") +
         ShortText("fs.rdb$default_source") + ShortText("fs.rdb$validation_source");
  sql +=
      "\r\nfrom rdb$relations r\r\n"
      "left join rdb$relation_fields f on f.rdb$relation_name = r.rdb$relation_name\r\n"
      "left join rdb$fields fs on fs.rdb$field_name = f.rdb$field_source\r\n"
      "left join rdb$character_sets cr on cr.rdb$character_set_id = fs.rdb$character_set_id\r\n"
      "left join rdb$collations co on (co.rdb$collation_id = f.rdb$collation_id)\r\n"
      "  and (co.rdb$character_set_id = fs.rdb$character_set_id)\r\n"
      // A computed column's collation is its field source's alone.
      "left join rdb$collations cs on (cs.rdb$collation_id = fs.rdb$collation_id)\r\n"
      "  and (cs.rdb$character_set_id = fs.rdb$character_set_id)\r\n";
  if (HasLegacyFlag) sql += "left join rdb$generators g on g.rdb$generator_name = f.rdb$generator_name\r\n";
  // Ordered by the relation alone the server walks its index instead of
  // sorting every column row; each table's columns are put in order here.
  sql += "where " + ListFilter(Tables, "r.rdb$relation_name") + "\r\norder by r.rdb$relation_name";

  const bool separate = HasOption(eopCreateComputedFieldsSeparately);
  const TNameIndex listed = ListedNames(Tables);
  // A collation that is not its set's default, or nothing.
  const auto ownCollation = [&](int column) {
    const std::string collation = Trim(FieldText(column));
    return collation == Trim(FieldText(tcDefaultCollation)) ? std::string() : collation;
  };
  // A text column computed states its type, set included: replayed, the
  // server would type its source by the script's set. A stated type takes
  // its set's default collation (Firebird takes no COLLATE beside COMPUTED
  // BY), so a column of another collation is left to its source, which gave
  // it that collation.
  const auto computedType = [&](const std::string& charset) -> std::string {
    const int32_t type = FieldInt(tcType);
    if ((type != 14 && type != 37) || FieldIsNull(tcCharset) || !ownCollation(tcSourceCollation).empty()) return "";
    return " " + TypeText(tcType, tcSubType, tcLength, tcScale, tcSegment, tcCharLength, precisionColumn) +
           " CHARACTER SET " + charset;
  };
  // The texts go out in the order of Tables as soon as every entry before
  // them is done, so that few wait in memory.
  std::vector<bool> done(Tables.Count());
  int written = 0;
  const auto writeDone = [&](bool all) {
    for (; written < Tables.Count() && (all || done[written]); ++written) {
      auto* source = static_cast<TObjectSource*>(Tables.Objects(written));
      if (VCSFiles)
        WriteObjectFile(Trim(source->Text), Tables[written], false, "tbl");
      else if (source->Ready)
        WriteScript(source->Text);
      std::string().swap(source->Text);
    }
  };
  TTableText table;
  bool started = false;
  // Stores the finished statement on the table's entry.
  const auto endTable = [&] {
    table.OrderFields();
    for (const TpFIBFieldInfo& field : table.Fields)
      if (!field.Computed.empty()) computedFieldLines_.Add(field.Computed);
    const std::string text = table.Statement();
    const int index = listed.IndexOf(table.Name);
    if (index >= 0) done[index] = true;
    if (!text.empty()) {
      if (index >= 0) {
        auto* source = static_cast<TObjectSource*>(Tables.Objects(index));
        source->Text = text;
        source->Ready = true;
      }
      AfterObject(eoTables, table.Name);
    }
    writeDone(false);
  };
  for (bool row = OpenQuery(sql); row; row = query_.Next()) {
    const std::string relation = Trim(FieldText(tcRelation));
    if (!listed.Keeps(relation)) continue;
    if (!started) WriteScript(SectionHeading("Tables"));
    if (!started || relation != table.Name) {
      if (started) endTable();
      started = true;
      table = TTableText();
      table.Name = relation;
      BeforeObject(eoTables, relation);
      table.Head = CRLF + CRLF + "CREATE ";
      if (HasRelationType) {
        const std::string type = Trim(FieldText(relationTypeColumn));
        if (type == "4" || type == "5") {
          table.Head += "GLOBAL TEMPORARY ";
          table.CommitAction = type == "4" ? "PRESERVE" : "DELETE";
        } else if (StartsStr("GLOBAL TEMPORARY", type)) {
          table.Head += "GLOBAL TEMPORARY ";
          table.CommitAction = Trim(type.substr(16));
        }
      }
      table.Head += "TABLE " + Quote(relation);
      if (!FieldIsNull(tcExternalFile2)) table.Head += " EXTERNAL " + StoredNameLiteral(Trim(FieldText(tcExternalFile2)));
      table.Head += " (";
    }
    if (FieldIsNull(tcColumn)) continue;

    const std::string column = Quote(Trim(FieldText(tcColumn)));
    const std::string source = Trim(FieldText(tcFieldSource));
    const bool domainBased = NamesDomain(source);
    const bool computed = !SourceIsNull(tcComputed, shortColumn + 1);
    TpFIBFieldInfo field;
    field.Position = FieldIsNull(tcPosition) ? INT64_MIN : FieldInt(tcPosition);
    std::string statement;
    if (computed && separate)
      statement = "ALTER TABLE " + Quote(relation) + " ADD " + column;
    else
      field.Name = column;
    std::string& definition = field.Definition;
    if (domainBased)
      definition = Quote(source);
    else if (!computed)
      definition = TypeText(tcType, tcSubType, tcLength, tcScale, tcSegment, tcCharLength, precisionColumn);
    if (HasLegacyFlag && !FieldIsNull(identityColumn)) {
      definition += FieldInt(identityColumn) == 0 ? " GENERATED ALWAYS AS IDENTITY" : " GENERATED BY DEFAULT AS IDENTITY";
      const std::string start = FieldText(identityColumn + 1);
      if (!start.empty() && start != "0") definition += " (START WITH " + start + ")";
      if (HasOption(eopSetGenerators) && !VCSFiles) {
        const std::string generator = Trim(FieldText(identityColumn + 2));
        field.Restart = CRLF + "ALTER TABLE " + Quote(relation) + " ALTER COLUMN " + column + " RESTART WITH " +
                        IntToStr(GetGeneratorValue(generator)) + ";";
      }
    }
    if (!domainBased && !FieldIsNull(tcDimensions)) definition += " " + ArrayBounds(source);
    const std::string charset = Trim(FieldText(tcCharset));
    if (!domainBased && !computed && !FieldIsNull(tcCharset) && ShowsCharacterSet(charset))
      definition += " CHARACTER SET " + charset;
    if (!domainBased && computed) {
      if (separate)
        field.Computed = statement + computedType(charset) + " COMPUTED BY " +
                         CloseLineComment(SourceText(tcComputed, shortColumn + 1), CRLF) + ";";
      else
        definition += computedType(charset) + " COMPUTED BY " + CloseLineComment(SourceText(tcComputed, shortColumn + 1), CRLF);
    }
    if (!SourceIsNull(tcDefault, shortColumn))
      definition += " " + CloseLineComment(Trim(SourceText(tcDefault, shortColumn)), CRLF);
    else if (HasOption(eopUseDomainDefault) && !domainBased && !SourceIsNull(tcSourceDefault, shortColumn + 2))
      definition += " " + CloseLineComment(Trim(SourceText(tcSourceDefault, shortColumn + 2)), CRLF);
    if (FieldInt(tcNullFlag) == 1) definition += " NOT NULL";
    if (const std::string collation = ownCollation(tcCollation); !collation.empty())
      definition += " COLLATE " + collation;
    if (domainBased && DecodeDomains) {
      std::string note = "/* " + source + " = " +
                         TypeText(tcType, tcSubType, tcLength, tcScale, tcSegment, tcCharLength, precisionColumn);
      if (!SourceIsNull(tcSourceDefault, shortColumn + 2)) note += " " + Trim(SourceText(tcSourceDefault, shortColumn + 2));
      if (!FieldIsNull(tcSourceNullFlag)) note += " NOT NULL";
      if (!SourceIsNull(tcSourceValidation, shortColumn + 3)) note += " " + Trim(SourceText(tcSourceValidation, shortColumn + 3));
      definition += " " + CommentSafe(note) + " */";
    }
    table.Fields.push_back(std::move(field));
  }
  query_.Close();
  if (started) endTable();
  writeDone(true);
  FreeObjectSources(Tables);
  WriteScript(CRLF + CRLF);
}

void TpFIBExtract::ExtractViews() {
  SortViewsByDependencies();
  if (HasOption(eopIncludeComments) && !HasOption(eopBodyOnly)) WriteScript(SectionHeading("Views"));
  const std::string sql =
      "select r.rdb$relation_name, r.rdb$view_source, rf.rdb$field_name, rf.rdb$field_position\r\n"
      "from rdb$relations r\r\n"
      "left join rdb$relation_fields rf on rf.rdb$relation_name = r.rdb$relation_name\r\n"
      "where (not (r.rdb$view_source is null)) and " + ListFilter(Views, "r.rdb$relation_name") +
      "\r\norder by r.rdb$relation_name, rf.rdb$field_position";
  regExpr_.SetExpression("(?i)WITH[\\x01-\\x20]+CHECK[\\x01-\\x20]*$");
  const TNameIndex listed = ListedNames(Views);
  std::string name, body, columns;
  const auto endView = [&] {
    std::string text;
    if (HasOption(eopIncludeComments)) text += CRLF + "/* View: " + CommentSafe(Quote(name)) + " */" + CRLF;
    if (!HasOption(eopBodyOnly)) text += "CREATE VIEW " + Quote(name) + "(" + CRLF + columns + ")" + CRLF + "AS";
    text += body;
    if (!HasOption(eopBodyOnly)) text += CRLF + ";" + CRLF + CRLF + CRLF;
    const int index = listed.IndexOf(name);
    if (index >= 0) {
      auto* source = static_cast<TObjectSource*>(Views.Objects(index));
      source->Text = text;
      source->Ready = true;
    }
    AfterObject(eoViews, name);
  };
  for (bool row = OpenQuery(sql); row; row = query_.Next()) {
    const std::string view = Trim(FieldText(0));
    if (!listed.Keeps(view)) continue;
    if (view != name) {
      if (!name.empty()) endView();
      name = view;
      BeforeObject(eoViews, name);
      body = CRLF + regExpr_.Replace(Trim(FieldText(1)), "WITH CHECK OPTION");
      columns.clear();
    }
    if (!FieldIsNull(2)) columns += (columns.empty() ? "" : "," + CRLF) + "    " + Quote(Trim(FieldText(2)));
  }
  query_.Close();
  if (!name.empty()) endView();

  for (int i = 0; i < Views.Count(); ++i) {
    const auto* source = static_cast<const TObjectSource*>(Views.Objects(i));
    if (!source->Ready) continue;
    if (VCSFiles)
      WriteObjectFile(source->Text, Views[i], false, "view");
    else
      WriteScript(source->Text);
  }
  FreeObjectSources(Views);
}

}  // namespace quaver
