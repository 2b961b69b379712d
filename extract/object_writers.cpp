// The text forms the writers share, and the writers of domains, exceptions,
// generators, external functions and roles.
#include <cstdint>
#include <utility>

#include "engine/ib_types.h"
#include "engine/script_text.h"
#include "engine/sql_quoting.h"
#include "extract/extract_text.h"
#include "extract/fib_extract.h"
#include "platform/fib/database.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

const std::string CRLF = "\r\n";

// The columns of the domain query.
enum DomainColumn {
  // The values are positions in the select list of ExtractDomains, so the enum and that list must
  // change together. dcPrecision stays last because its column is added only when
  // HasFieldPrecision is set; without it the row ends at dcDefaultCollation.
  dcName, dcType, dcLength, dcScale, dcSubType, dcSegment, dcValidation, dcComputed, dcDefault,
  dcDescription, dcDimensions, dcNullFlag, dcCharset, dcCollation, dcCharLength, dcDefaultCollation,
  dcPrecision
};

// The columns of the external-function query.
enum FunctionColumn {
  // The positions follow the select list of ExtractUDFs. Unlike dcPrecision, fcPrecision can be
  // read on every server, since the query puts the constant 0 in its place when the column does
  // not exist.
  fcName, fcModule, fcEntry, fcReturnArgument, fcPosition, fcMechanism, fcType, fcScale, fcLength,
  fcSubType, fcBytesPerChar, fcCharset, fcPrecision
};

// One argument of an external function as the writer collects it.
struct TFunctionArgument {
  std::string Text;
  // Kept as a number because the same mechanism reads differently for a return value and for an
  // input, and which one the argument is gets settled only in writeFunction.
  int32_t Mechanism = 0;
};

// The clause after RETURNS. A mechanism not listed adds nothing; 0 is spelled out here, whereas
// ArgumentSuffix leaves it unmarked.
std::string ReturnSuffix(int32_t mechanism) {
  switch (mechanism) {
    case 0: return " BY VALUE";
    case -1: return " FREE_IT";
    case 2: return " BY DESCRIPTOR";
    default: return "";
  }
}

std::string ArgumentSuffix(int32_t mechanism) {
  switch (mechanism) {
    case 2: return " BY DESCRIPTOR";
    case 5: return " NULL";
    default: return "";
  }
}

}  // namespace

std::string TpFIBExtract::Quote(const std::string& name) const {
  return FormatIdentifier(name, ServerDialect(database_), &KeyWords);
}

int TpFIBExtract::SqlDialect() { return database_->DBSQLDialect(); }

// The parameters are column positions, not values: the numbers come from the current row of
// query_, so call this before moving to the next row. Without HasFieldPrecision the precision
// column was not selected, so it is not read and -1 is passed instead.
std::string TpFIBExtract::TypeText(int typeColumn, int subTypeColumn, int lengthColumn, int scaleColumn,
                                   int segmentColumn, int charLengthColumn, int precisionColumn) const {
  const int32_t precision = HasFieldPrecision ? FieldInt(precisionColumn) : -1;
  return IBTypeToStr(FieldInt(typeColumn), FieldInt(subTypeColumn), FieldInt(lengthColumn), FieldInt(scaleColumn),
                     FieldInt(segmentColumn), FieldInt(charLengthColumn), precision, database_->DBSQLDialect(),
                     true);
}

// Runs a query of its own because callers are still in the middle of a row of query_; sharing the
// transaction keeps it in the run's snapshot. Dimensions 1 to 5 and 0 to 3 give "[1:5,0:3]", and a
// source without dimension rows gives an empty string, with no brackets.
std::string TpFIBExtract::ArrayBounds(const std::string& fieldSource) {
  TFIBQuery bounds;
  bounds.SetTransaction(&transaction_);
  bounds.SetSQL("SELECT RDB$LOWER_BOUND, RDB$UPPER_BOUND FROM RDB$FIELD_DIMENSIONS\r\nWHERE RDB$FIELD_NAME = " +
                QuotedStr(fieldSource) + "\r\nORDER BY RDB$DIMENSION");
  bounds.ExecQuery();
  std::string text;
  for (; !bounds.Eof(); bounds.Next())
    text += (text.empty() ? "" : ",") + bounds.Fields(0).AsString() + ":" + bounds.Fields(1).AsString();
  bounds.Close();
  return text.empty() ? text : "[" + text + "]";
}

// Empty when comments are switched off, so writers can put it in front of their text without
// asking about the option.
std::string TpFIBExtract::SectionHeading(const std::string& title) const {
  return HasOption(eopIncludeComments) ? CRLF + CRLF + CommentBox(title) + CRLF + CRLF : "";
}

std::string TpFIBExtract::ListFilter(const TStringList& list, const std::string& column) const {
  return list.Count() < LargeListCount ? BuildNameFilter(list, column) : "(1 = 1)";
}

// The count test has to stay the same as in ListFilter. With 49 names the query filters and Keeps
// accepts every row; with 50 the condition is "(1 = 1)" and Keeps looks each name up. If the two
// limits differed, rows of unlisted objects could be accepted.
TNameIndex TpFIBExtract::ListedNames(const TStringList& list) const {
  return TNameIndex(list, list.Count() < LargeListCount);
}

// The database's own default set is left out unless the option asks for it, since a column or
// domain without the clause takes that default.
bool TpFIBExtract::ShowsCharacterSet(const std::string& characterSet) const {
  return !characterSet.empty() &&
         (characterSet != DatabaseCharset || HasOption(eopAlwaysIncludeCharacterSet));
}

void TpFIBExtract::BeforeObject(TExtractObject kind, const std::string& name) {
  if (OnAfterExtractMetaObject) OnAfterExtractMetaObject(kind, name);
}

void TpFIBExtract::AfterObject(TExtractObject kind, const std::string& name) {
  if (OnBeforeExtractMetaObject) OnBeforeExtractMetaObject(kind, name);
}

// Builds each statement from one row, with the clauses in the order they are appended here: type,
// array bounds, character set, computed source, default, NOT NULL, check and collation. The
// default and check sources are copied as stored and bring their own keywords.
void TpFIBExtract::ExtractDomains() {
  std::string heading = SectionHeading("Domains");
  std::string sql =
      "SELECT F.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, F.RDB$FIELD_LENGTH, F.RDB$FIELD_SCALE, F.RDB$FIELD_SUB_TYPE,\r\n"
      "F.RDB$SEGMENT_LENGTH, F.RDB$VALIDATION_SOURCE, F.RDB$COMPUTED_SOURCE, F.RDB$DEFAULT_SOURCE,\r\n"
      "F.RDB$DESCRIPTION, F.RDB$DIMENSIONS, F.RDB$NULL_FLAG, CR.RDB$CHARACTER_SET_NAME, CO.RDB$COLLATION_NAME,\r\n"
      "F.RDB$CHARACTER_LENGTH, CR.RDB$DEFAULT_COLLATE_NAME";
  // Appended at the end so that the positions of the columns before it are the same with and
  // without it.
  if (HasFieldPrecision) sql += ", F.RDB$FIELD_PRECISION";
  sql +=
      "\r\nFROM RDB$FIELDS F\r\n"
      "LEFT JOIN RDB$CHARACTER_SETS CR ON CR.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID\r\n"
      "LEFT JOIN RDB$COLLATIONS CO ON (CO.RDB$COLLATION_ID = F.RDB$COLLATION_ID)\r\n"
      "  AND (CO.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID)\r\n"
      "WHERE " + BuildNameFilter(Domains, "f.rdb$field_name") + "\r\nORDER BY F.RDB$FIELD_NAME";
  for (bool row = OpenQuery(sql); row; row = query_.Next()) {
    const std::string name = Trim(FieldText(dcName));
    // Case counts here: a row whose name does not match a list entry exactly is passed over before
    // any event fires.
    if (IndexOfExact(Domains, name) < 0) continue;
    BeforeObject(eoDomains, name);
    std::string text = "CREATE DOMAIN " + Quote(name) + " AS" + CRLF +
                       TypeText(dcType, dcSubType, dcLength, dcScale, dcSegment, dcCharLength, dcPrecision);
    if (!FieldIsNull(dcDimensions)) text += " " + ArrayBounds(name);
    const std::string charset = Trim(FieldText(dcCharset));
    if (!FieldIsNull(dcCharset) && ShowsCharacterSet(charset)) text += " CHARACTER SET " + charset;
    if (!FieldIsNull(dcComputed)) text += CRLF + "COMPUTED BY " + FieldText(dcComputed);
    if (!FieldIsNull(dcDefault)) text += CRLF + FieldText(dcDefault);
    if (FieldInt(dcNullFlag) == 1) text += CRLF + "NOT NULL";
    if (!FieldIsNull(dcValidation)) text += CRLF + FieldText(dcValidation);
    const std::string collation = Trim(FieldText(dcCollation));
    // A collation equal to the character set's default is left out. Both names are trimmed first,
    // because system-table names can come padded with blanks and would otherwise compare as
    // different.
    if (!collation.empty() && collation != Trim(FieldText(dcDefaultCollation))) text += CRLF + "COLLATE " + collation;
    // A source ending in a -- comment would take the ";".
    text = CloseLineComment(text, CRLF) + ";" + CRLF + CRLF;
    // In per-object mode the statement goes to a file of its own, without the heading and the
    // trailing blank lines.
    if (VCSFiles)
      WriteObjectFile(Trim(text), name, false, "dom");
    else
      WriteScript(heading + text);
    // Only the first statement carries the heading, and a run without matching domains writes
    // none.
    heading.clear();
    AfterObject(eoDomains, name);
  }
  query_.Close();
}

// A message has no character set: read as bytes, it arrives as stored over
// any connection, while the name comes in the connection's set, the script's.
void TpFIBExtract::ExtractExceptions() {
  std::string heading = SectionHeading("Exceptions");
  const std::string sql =
      "SELECT RDB$EXCEPTION_NAME, CAST(RDB$MESSAGE AS VARCHAR(1021) CHARACTER SET OCTETS) FROM RDB$EXCEPTIONS\r\n"
      "WHERE " + BuildNameFilter(Exceptions, "RDB$EXCEPTION_NAME") + "\r\nORDER BY RDB$EXCEPTION_NAME";
  for (bool row = OpenQuery(sql); row; row = query_.Next()) {
    const std::string name = Trim(query_.Fields(0).AsString());
    BeforeObject(eoExceptions, name);
    const std::string text = "CREATE EXCEPTION " + Quote(name) + " " +
                             NoneTextLiteral(query_.Fields(1).AsString(), ScriptCharset) + ";" + CRLF + CRLF;
    if (VCSFiles)
      WriteObjectFile(Trim(text), name, false, "exc");
    else
      WriteScript(heading + text);
    heading.clear();
    AfterObject(eoExceptions, name);
  }
  query_.Close();
}

// Asked in dialect 1, GEN_ID answers the value's low 32 bits; a dialect 1
// database takes the question in dialect 3 too.
int64_t TpFIBExtract::GetGeneratorValue(const std::string& name) {
  TFIBQuery value;
  value.SetTransaction(&transaction_);
  // A step of 0 reads the value without moving the generator. The name is quoted for dialect 3,
  // whatever the database's dialect, because the question is asked in dialect 3.
  value.SetSQL("select gen_id(" + FormatIdentifier(name, 3, &KeyWords) + ",0) from rdb$database");
  // Sets the shared database object to dialect 3 and puts the old dialect back on leaving the
  // function, also when ExecQuery throws. It must exist before ExecQuery runs.
  struct TDialectGuard {
    TpFIBDatabase& Database;
    int Saved;
    ~TDialectGuard() { Database.SQLDialect = Saved; }
  } guard{*transaction_.DefaultDatabase(), std::exchange(transaction_.DefaultDatabase()->SQLDialect, 3)};
  value.ExecQuery();
  const int64_t result = value.Fields(0).AsInt64();
  value.Close();
  return result;
}

// Dialect 1 takes no literal beyond 32 bits in SET GENERATOR; GEN_ID takes
// the step as a string, which the server reads as a 64-bit integer.
std::string TpFIBExtract::GeneratorValueText(const std::string& quoted, int64_t value, bool sequences) {
  const std::string set =
      sequences ? "ALTER SEQUENCE " + quoted + " RESTART WITH " : "SET GENERATOR " + quoted + " TO ";
  // In dialect 1, 2147483647 still takes the short form, while 5000000000 becomes a reset to 0
  // followed by GEN_ID with '5000000000'. The reset has to come first, since GEN_ID adds its step
  // to whatever the generator holds.
  if (SqlDialect() == 3 || (value >= INT32_MIN && value <= INT32_MAX)) return set + IntToStr(value) + ";" + CRLF;
  return set + "0;" + CRLF + "SELECT GEN_ID(" + quoted + ", '" + IntToStr(value) + "') FROM RDB$DATABASE;" + CRLF;
}

// Works in two passes: the rows are collected and query_ is closed, then the statements are built,
// with a further query for each value where values are wanted.
void TpFIBExtract::ExtractGenerators() {
  // Firebird 3 keeps each sequence's start value and increment.
  struct TGenerator {
    std::string Name;
    // The defaults stand for "no clause": a start of 0 and an increment of 1 are not written.
    // Servers without these columns keep them, and null columns fall back to the same numbers.
    int64_t Start = 0;
    int64_t Increment = 1;
  };
  std::vector<TGenerator> generators;
  // Reads all generators and leaves the choice to the list lookup below. Columns 2 and 3 exist in
  // the row only when HasLegacyFlag is set.
  for (bool row = OpenQuery(std::string("SELECT RDB$GENERATOR_NAME, RDB$GENERATOR_ID") +
                            (HasLegacyFlag ? ", RDB$INITIAL_VALUE, RDB$GENERATOR_INCREMENT" : "") +
                            " FROM RDB$GENERATORS\r\nORDER BY RDB$GENERATOR_NAME");
       row; row = query_.Next()) {
    const std::string name = Trim(FieldText(0));
    if (IndexOfExact(Generators, name) < 0) continue;
    BeforeObject(eoGenerators, name);
    TGenerator generator{name};
    if (HasLegacyFlag) {
      generator.Start = FieldIsNull(2) ? 0 : StrToInt64(FieldText(2));
      generator.Increment = FieldIsNull(3) ? 1 : StrToInt64(FieldText(3));
    }
    generators.push_back(generator);
    AfterObject(eoGenerators, name);
  }
  query_.Close();
  const bool sequences = HasOption(eopUseSequenceSyntax);
  std::string text = SectionHeading("Generators");
  for (const TGenerator& generator : generators) {
    const std::string quoted = Quote(generator.Name);
    const std::string start = generator.Start != 0 ? " START WITH " + IntToStr(generator.Start) : "";
    const std::string increment = generator.Increment != 1 ? " INCREMENT BY " + IntToStr(generator.Increment) : "";
    // With start 10 and increment 5, the sequence form is one statement, START WITH 10 INCREMENT
    // BY 5. The generator form carries only the start and sets the increment by an ALTER SEQUENCE
    // after it.
    if (sequences)
      text += "CREATE SEQUENCE " + quoted + start + increment + ";" + CRLF;
    else
      text += "CREATE GENERATOR " + quoted + start + ";" + CRLF +
              (increment.empty() ? "" : "ALTER SEQUENCE " + quoted + increment + ";" + CRLF);
    // Per-object files hold the definitions only, even when the option to set values is on.
    if (!HasOption(eopSetGenerators) || VCSFiles) continue;
    text += GeneratorValueText(quoted, GetGeneratorValue(generator.Name), sequences) + CRLF;
  }
  // All generators share one file in per-object mode, unlike domains, exceptions and functions,
  // which get one each.
  if (VCSFiles)
    WriteObjectFile(text, "Generators", false, "gen");
  else
    WriteScript(text);
}

void TpFIBExtract::ExtractUDFs() {
  // Limits the query to legacy functions outside packages; ExtractLeftOutKinds names the stored
  // functions and packages instead.
  const std::string legacy =
      HasLegacyFlag ? "\r\nand (f.rdb$legacy_flag = 1) and (f.rdb$package_name is null)" : "";
  // The left join returns a row for each argument, and one row with a null position for a function
  // that has none. The grouping below depends on the order: rows of a function adjacent, positions
  // ascending.
  const std::string sql =
      "select f.rdb$function_name, f.rdb$module_name, f.rdb$entrypoint, f.rdb$return_argument,\r\n"
      "fa.rdb$argument_position, fa.rdb$mechanism, fa.rdb$field_type, fa.rdb$field_scale, fa.rdb$field_length,\r\n"
      "fa.rdb$field_sub_type, c.rdb$bytes_per_character, c.rdb$character_set_name, " +
      std::string(HasUdfArgumentPrecision ? "fa.rdb$field_precision" : "0") +
      "\r\nfrom rdb$functions f\r\n"
      "left join rdb$function_arguments fa on fa.rdb$function_name = f.rdb$function_name" +
      (HasLegacyFlag ? " and fa.rdb$package_name is null" : "") +
      "\r\nleft join rdb$character_sets c on c.rdb$character_set_id = fa.rdb$character_set_id\r\n"
      "where " + BuildNameFilter(UDFs, "f.rdb$function_name") +
      "\r\nand ((f.rdb$system_flag is null) or (f.rdb$system_flag <> 1))" + legacy +
      "\r\norder by f.rdb$function_name, fa.rdb$argument_position";
  std::string heading = SectionHeading("User Defined Functions");
  std::string name, module, entry;
  int32_t returnArgument = 0;
  std::vector<TFunctionArgument> arguments;
  // Writes the function collected so far from the captured variables, so it must run before they
  // are overwritten with the next function's values.
  const auto writeFunction = [&] {
    std::string returns;
    // Position 0 sorts first, so with return argument 0 the front entry is the return value and is
    // taken off the list. With return argument 2 the list stays whole and the clause reads RETURNS
    // PARAMETER 2.
    if (returnArgument == 0 && !arguments.empty()) {
      returns = arguments.front().Text + ReturnSuffix(arguments.front().Mechanism);
      arguments.erase(arguments.begin());
    } else {
      returns = "PARAMETER " + IntToStr(returnArgument);
    }
    std::string lines;
    for (const TFunctionArgument& argument : arguments)
      lines += (lines.empty() ? "" : "," + CRLF) + "    " + argument.Text + ArgumentSuffix(argument.Mechanism);
    const std::string text = "DECLARE EXTERNAL FUNCTION " + Quote(name) + CRLF + lines + CRLF + "    RETURNS " +
                             returns + CRLF + "    ENTRY_POINT " + StoredNameLiteral(entry) + " MODULE_NAME " +
                             StoredNameLiteral(module) + ";" + CRLF + CRLF + CRLF;
    if (VCSFiles)
      WriteObjectFile(text, name, false, "udf");
    else
      WriteScript(heading + text);
    heading.clear();
    AfterObject(eoUDFs, name);
  };
  for (bool row = OpenQuery(sql); row; row = query_.Next()) {
    const std::string rowName = Trim(FieldText(fcName));
    // A change of name closes the previous function. On the first row name is still empty, so
    // there is nothing to write yet.
    if (rowName != name) {
      if (!name.empty()) writeFunction();
      name = rowName;
      module = Trim(FieldText(fcModule));
      entry = Trim(FieldText(fcEntry));
      returnArgument = FieldInt(fcReturnArgument);
      arguments.clear();
      BeforeObject(eoUDFs, name);
    }
    // The row of a function without arguments; its name, module and entry point are already taken,
    // so it is still written.
    if (FieldIsNull(fcPosition)) continue;
    const int32_t type = FieldInt(fcType);
    std::string text = "BLOB";
    if (type != 261) {
      const int32_t bytesPerChar = FieldInt(fcBytesPerChar);
      const int32_t length = FieldInt(fcLength);
      // The stored length is in bytes: 80 bytes at 4 per character give a character length of 20.
      // A missing or zero width passes 0 rather than dividing by it.
      text = IBTypeToStr(type, FieldInt(fcSubType), length, FieldInt(fcScale), length,
                         bytesPerChar > 0 ? length / bytesPerChar : 0, FieldInt(fcPrecision), SqlDialect(), true);
      const std::string charset = Trim(FieldText(fcCharset));
      if ((type == 14 || type == 37 || type == 40) && ShowsCharacterSet(charset))
        text += " CHARACTER SET " + charset;
    }
    arguments.push_back({text, FieldInt(fcMechanism)});
  }
  query_.Close();
  // No later row follows the last function to trigger its writing, so it is written here; an empty
  // result leaves name empty and writes nothing.
  if (!name.empty()) writeFunction();
}

void TpFIBExtract::ExtractRoles() {
  if (!HasRolesTable) return;
  // Where roles carry a system flag, the server's own roles are kept out of the script.
  const std::string userRole = HasLegacyFlag ? "\r\nand ((rdb$system_flag is null) or (rdb$system_flag = 0))" : "";
  bool first = true;
  for (bool row = OpenQuery("Select rdb$role_name from rdb$roles\r\nwhere " +
                            BuildNameFilter(Roles, "rdb$role_name") + userRole + "\r\norder by rdb$role_name");
       row; row = query_.Next()) {
    // Written with the first row, so a result without roles leaves no heading behind. Roles go
    // through WriteScript in every mode.
    if (first) WriteScript(SectionHeading("Roles"));
    first = false;
    WriteScript("CREATE ROLE " + Quote(Trim(FieldText(0))) + ";" + CRLF);
  }
  query_.Close();
}

}  // namespace quaver
