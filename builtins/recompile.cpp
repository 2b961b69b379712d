// vlmc_RecompileProcedure and vlmc_RecompileTrigger: stored procedures and
// triggers altered with the source texts the database keeps, one named
// object or all of them, going on after a failure; the failures come back
// as a report.
#include <optional>

#include "block/block_connections.h"
#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "engine/ib_types.h"
#include "engine/script_text.h"
#include "engine/sql_quoting.h"
#include "extract/extract_text.h"
#include "platform/fib/character_sets.h"
#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/set_attachment.h"
#include "platform/fib/transaction.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

const std::string CRLF = "\r\n";

std::string ReportEntry(const char* kind, const std::string& name, const std::string& message) {
  return CRLF + CRLF + std::string(78, '=') + CRLF + kind + name + CRLF + "Error message: " + CRLF + message;
}

// The Firebird connection the argument names: DEFAULT for NULL and 0;
// none for anything else that is no Firebird connection of the block.
TVLMBlockConnection* FirebirdConnection(TVLMBlock& block, const Variant& handle) {
  const bool isDefault = handle.IsNull() || handle.IsEmpty() || handle.AsInt64() == 0;
  TVLMBlockConnection* connection = isDefault ? block.DefaultConnection() : block.Connections().FindByHandle(handle);
  return connection && connection->IsFirebird() && connection->Database ? connection : nullptr;
}

// The attachments a recompile works over. The server hands the text it
// keeps in UNICODE_FSS (sources, descriptions, defaults) over any set but
// NONE through 16-bit units, cutting every character past U+FFFF: over
// NONE it hands the bytes it keeps. The ALTERs go over UTF8, which carries
// them back as they are; NONE or a single-byte set would take '?' for
// every character it cannot hold. Where the connection is not of the set
// needed, an attachment of its own with the connection's parameters is.
class TRecompileDatabases {
 public:
  TRecompileDatabases(TVLMBlockConnection& connection, TVLMBlock* block)
      : reading_(*connection.Database, "NONE"),
        altering_(*connection.Database, "UTF8"),
        toBlock_("UTF8", BlockCharacterSet(block)),
        fromBlock_(BlockCharacterSet(block), "UTF8") {}
  // Attach an own database first; raise when it cannot.
  TpFIBDatabase& Reading() { return reading_.Database(); }
  TpFIBDatabase& Altering() { return altering_.Database(); }
  // A name the block passed, and a report for the block.
  std::string FromBlock(const std::string& text) const { return Converted(fromBlock_, text); }
  std::string ToBlock(const std::string& text) const { return Converted(toBlock_, text); }

 private:
  static std::string Converted(const TTextConversion& conversion, const std::string& text) {
    std::string out;
    return conversion.Converts() && conversion.TryConvert(text, out) ? out : text;
  }

  TSetAttachment reading_, altering_;
  TTextConversion toBlock_, fromBlock_;
};

class TWork {
 public:
  // A query on one of the work's own transactions.
  std::unique_ptr<TFIBQuery> NewQuery(TFIBTransaction& transaction, const std::string& sql, bool paramCheck) {
    auto query = std::make_unique<TFIBQuery>();
    query->SetTransaction(&transaction);
    query->ParamCheck = paramCheck;
    query->SetSQL(sql);
    return query;
  }
  TFIBTransaction& NewTransaction(TpFIBDatabase& database) {
    transactions_.push_back(std::make_unique<TFIBTransaction>());
    transactions_.back()->SetDefaultDatabase(&database);
    return *transactions_.back();
  }
  static void Start(TFIBTransaction& transaction) {
    if (!transaction.Active()) transaction.StartTransaction();
  }
  // Runs a statement in the transaction and commits it.
  void Run(TFIBTransaction& transaction, TFIBQuery& statement) {
    Start(transaction);
    statement.ExecQuery();
    transaction.Commit();
  }
  ~TWork() {
    for (auto& transaction : transactions_) try {
        if (transaction->Active()) transaction->Commit();
      } catch (const Exception&) {
      }
  }

 private:
  std::vector<std::unique_ptr<TFIBTransaction>> transactions_;
};

// Whether the server keeps how each parameter was declared (Firebird 2.5
// and later), and whether it has packages (Firebird 3).
struct TParameterColumns {
  bool Declarations = false;
  bool Packages = false;
};

bool HasColumn(TWork& work, TFIBTransaction& transaction, const std::string& relation, const std::string& field) {
  auto query = work.NewQuery(transaction,
                             "select 1 from rdb$relation_fields where rdb$relation_name = :r and rdb$field_name = :f",
                             true);
  TWork::Start(transaction);
  query->Prepare();
  query->ParamByName("r").SetString(relation);
  query->ParamByName("f").SetString(field);
  query->ExecQuery();
  return !query->Eof();
}

std::string ParameterQuery(bool precision, const TParameterColumns& columns) {
  std::string sql =
      "select pp.rdb$parameter_name,\npp.rdb$parameter_type,\nfs.rdb$field_name,\nfs.rdb$field_type,\n"
      "fs.rdb$field_length,\nfs.rdb$field_scale,\nfs.rdb$field_sub_type,\nfs.rdb$segment_length,\n"
      "fs.rdb$dimensions,\ncr.rdb$character_set_name,\nco.rdb$collation_name,\npp.rdb$parameter_number,\n"
      "fs.rdb$character_length,\npp.rdb$description,\nfs.rdb$default_source\n";
  sql += precision ? ",fs.rdb$field_precision\n" : ",0\n";
  sql += columns.Declarations ? ",pp.rdb$null_flag, pp.rdb$default_source, pp.rdb$parameter_mechanism,\n"
                                "pp.rdb$relation_name, pp.rdb$field_name, pp.rdb$collation_id,\n"
                                "coalesce(pp.rdb$collation_id, fs.rdb$collation_id)\n"
                              : ",null, null, null, null, null, null, null\n";
  sql += "from rdb$procedure_parameters pp\n"
         "left join rdb$fields fs on fs.rdb$field_name = pp.rdb$field_source\n"
         "left join rdb$character_sets cr on fs.rdb$character_set_id = cr.rdb$character_set_id\n";
  sql += columns.Declarations
             ? "left join rdb$collations co on ((coalesce(pp.rdb$collation_id, fs.rdb$collation_id) = "
               "co.rdb$collation_id) and\n"
             : "left join rdb$collations co on ((fs.rdb$collation_id = co.rdb$collation_id) and\n";
  sql += "(fs.rdb$character_set_id = co.rdb$character_set_id))\nwhere pp.rdb$procedure_name = :procname\n";
  if (columns.Packages) sql += "and pp.rdb$package_name is null\n";
  return sql + "order by pp.rdb$parameter_type, pp.rdb$parameter_number";
}

enum ParameterColumn {
  pcName, pcType, pcFieldSource, pcFieldType, pcLength, pcScale, pcSubType, pcSegment, pcDimensions, pcCharset,
  pcCollation, pcNumber, pcCharLength, pcDescription, pcSourceDefault, pcPrecision, pcNullFlag, pcDefault,
  pcMechanism, pcRelation, pcColumn, pcOwnCollation, pcCollationId
};

class TParameterWriter {
 public:
  TParameterWriter(const TFIBQuery& row, int dialect) : row_(row), dialect_(dialect) {}

  // The parameter as the procedure declares it: its type, domain or
  // column, then NOT NULL, collation and default as they were written.
  std::string Declaration() const {
    std::string text = Identifier(Text(pcName)) + " " + TypeSource();
    if (Int(pcNullFlag) == 1) text += " NOT NULL";
    // A type's collation unless it is the character set's default; a
    // domain's only where the parameter changes it.
    const bool collates = ByType() ? Int(pcCollationId) != 0 : !Null(pcOwnCollation);
    if (collates && !Text(pcCollation).empty()) text += " COLLATE " + Identifier(Text(pcCollation));
    const std::string value = Text(pcDefault);
    if (Int(pcType) == 0 && !value.empty())
      text += StartsStr("=", value) || SameText(value.substr(0, 7), "DEFAULT") ? " " + value : " = " + value;
    // A default ending in a -- comment would take the "," or ")" after it.
    return CloseLineComment(text, CRLF);
  }

 private:
  std::string TypeSource() const {
    const std::string source = Text(pcFieldSource);
    if (Int(pcMechanism) == 1 && !Null(pcRelation))
      return "TYPE OF COLUMN " + Identifier(Text(pcRelation)) + "." + Identifier(Text(pcColumn));
    if (Int(pcMechanism) == 1) return "TYPE OF " + Identifier(source);
    if (!ByType()) return Identifier(source);
    const int32_t type = Int(pcFieldType);
    std::string text = IBTypeToStr(type, Int(pcSubType), Int(pcLength), Int(pcScale), Int(pcSegment),
                                   Int(pcCharLength), Int(pcPrecision), dialect_, true);
    const bool textual = type == 14 || type == 37 || (type == 261 && Int(pcSubType) == 1);
    if (textual && !Text(pcCharset).empty()) text += " CHARACTER SET " + Text(pcCharset);
    return text;
  }
  // Declared by a type of its own, not by a domain or a column.
  bool ByType() const {
    return Null(pcMechanism) || (Int(pcMechanism) == 0 && !NamesDomain(Text(pcFieldSource)));
  }
  std::string Identifier(const std::string& name) const { return FormatIdentifier(name, dialect_, nullptr); }
  bool Null(int column) const { return row_.Fields(column).IsNull(); }
  std::string Text(int column) const { return Trim(row_.Fields(column).AsString()); }
  int32_t Int(int column) const { return Null(column) ? 0 : row_.Fields(column).AsInteger(); }

  const TFIBQuery& row_;
  int dialect_;
};

struct TProcedureParameters {
  std::string Inputs, Outputs;
  // Trimmed name and description of each described parameter.
  std::vector<std::pair<std::string, std::string>> Descriptions;
};

TProcedureParameters ReadParameters(TFIBQuery& parameters, const std::string& procedure, int dialect) {
  TProcedureParameters read;
  parameters.ParamByName("procname").SetString(procedure);
  parameters.ExecQuery();
  for (; !parameters.Eof(); parameters.Next()) {
    const std::string declaration = TParameterWriter(parameters, dialect).Declaration();
    std::string& list = parameters.Fields(pcType).AsInteger() == 0 ? read.Inputs : read.Outputs;
    list += (list.empty() ? "" : ", ") + declaration;
    if (!parameters.Fields(pcDescription).IsNull())
      read.Descriptions.emplace_back(Trim(parameters.Fields(pcName).AsString()),
                                     parameters.Fields(pcDescription).AsString());
  }
  parameters.Close();
  return read;
}

std::string AlterProcedureText(const std::string& name, const TProcedureParameters& parameters,
                               const std::string& source, int dialect) {
  std::string text = "ALTER PROCEDURE " + FormatIdentifier(name, dialect, nullptr);
  if (!parameters.Inputs.empty()) text += " (" + parameters.Inputs + ")";
  if (!parameters.Outputs.empty()) text += CRLF + "RETURNS (" + parameters.Outputs + ")";
  return text + CRLF + "AS" + CRLF + Trim(source);
}

// Firebird 3 refuses DML on system tables: there the description goes back
// with COMMENT ON.
void WriteDescriptions(TWork& work, TFIBTransaction& transaction, const std::string& procedure,
                       const TProcedureParameters& parameters, bool commentOn, int dialect) {
  for (const auto& [parameter, description] : parameters.Descriptions) {
    const std::string sql =
        commentOn ? "COMMENT ON PROCEDURE PARAMETER " + FormatIdentifier(procedure, dialect, nullptr) + "." +
                        FormatIdentifier(parameter, dialect, nullptr) + " IS " + QuoteStringValue(description, false, false)
                  : "update rdb$procedure_parameters set rdb$description = :desc\nwhere (rdb$procedure_name = " +
                        QuoteStringValue(procedure, false, false) + ") and\n(rdb$parameter_name = " +
                        QuoteStringValue(parameter, false, false) + ")";
    auto statement = work.NewQuery(transaction, sql, !commentOn);
    if (!commentOn) {
      TWork::Start(transaction);
      statement->Prepare();
      statement->ParamByName("desc").SetBlobData(description);
    }
    work.Run(transaction, *statement);
  }
}

std::string RecompileProcedures(TVLMBlockConnection& connection, TRecompileDatabases& databases,
                                const std::string& name) {
  TWork work;
  TFIBTransaction& reading = work.NewTransaction(databases.Reading());
  TFIBTransaction& altering = work.NewTransaction(databases.Altering());
  try {
    if (connection.PrecisionColumn == pcUnknown) connection.DetectPrecisionColumn();
  } catch (const Exception&) {
  }
  const int dialect = databases.Altering().DBSQLDialect();
  TParameterColumns columns;
  columns.Declarations = HasColumn(work, reading, "RDB$PROCEDURE_PARAMETERS", "RDB$RELATION_NAME");
  columns.Packages = HasColumn(work, reading, "RDB$PROCEDURES", "RDB$PACKAGE_NAME");
  auto parameters = work.NewQuery(reading, ParameterQuery(connection.PrecisionColumn == pcPresent, columns), true);
  parameters->Prepare();
  // Packaged procedures are altered with their package, external ones have
  // no source to alter them with.
  const std::string own = columns.Packages ? "(rdb$package_name is null) and (rdb$procedure_source is not null)" : "";
  const bool named = !Trim(name).empty();
  std::string sql = "select rdb$procedure_name, rdb$procedure_source from rdb$procedures\n";
  if (named)
    sql += "where rdb$procedure_name = :name" + (own.empty() ? "" : " and " + own);
  else
    sql += (own.empty() ? "" : "where " + own + "\n") + "order by rdb$procedure_name";
  auto procedures = work.NewQuery(reading, sql, true);
  std::string report;
  std::string procedure;
  try {
    TWork::Start(reading);
    procedures->Prepare();
    if (named) procedures->ParamByName("name").SetString(name);
    for (procedures->ExecQuery(); !procedures->Eof(); procedures->Next()) {
      procedure = Trim(procedures->Fields(0).AsString());
      const auto fail = [&](const Exception& e) {
        report += named ? e.Message() : ReportEntry("Procedure: ", procedure, e.Message());
      };
      try {
        const TProcedureParameters read = ReadParameters(*parameters, procedure, dialect);
        auto alter = work.NewQuery(altering, AlterProcedureText(procedure, read, procedures->Fields(1).AsString(), dialect),
                                   false);
        try {
          work.Run(altering, *alter);
        } catch (const Exception& e) {
          fail(e);
          continue;
        }
        // Descriptions that cannot be written back are reported, not lost
        // silently.
        try {
          WriteDescriptions(work, altering, procedure, read, columns.Packages, dialect);
        } catch (const Exception& e) {
          fail(e);
        }
      } catch (const Exception& e) {
        // Not recompiled: reported as a failed ALTER is.
        fail(e);
      }
      procedure.clear();
    }
  } catch (const Exception& e) {
    // What ends the loop is reported, with the procedure it stopped at.
    report += named ? e.Message() : ReportEntry("Procedure: ", procedure, e.Message());
  }
  return Trim(report);
}

std::string RecompileTriggers(TVLMBlockConnection&, TRecompileDatabases& databases, const std::string& name) {
  TWork work;
  TFIBTransaction& reading = work.NewTransaction(databases.Reading());
  TFIBTransaction& transaction = work.NewTransaction(databases.Altering());
  const int dialect = databases.Altering().DBSQLDialect();
  const bool named = !Trim(name).empty();
  const std::string sql =
      named ? "select rdb$trigger_name, rdb$trigger_source from rdb$triggers where rdb$trigger_name = :name"
            : "select T.RDB$TRIGGER_NAME, T.RDB$TRIGGER_SOURCE\nfrom RDB$TRIGGERS T\n"
              "left join RDB$CHECK_CONSTRAINTS C ON C.RDB$TRIGGER_NAME = T.RDB$TRIGGER_NAME\n"
              "where ((T.RDB$SYSTEM_FLAG = 0) or (T.RDB$SYSTEM_FLAG is null)) and (c.rdb$trigger_name is null)\n"
              "order by T.RDB$TRIGGER_NAME";
  std::string report;
  std::string trigger;
  try {
    std::vector<std::pair<std::string, std::string>> triggers;
    auto query = work.NewQuery(reading, sql, true);
    TWork::Start(reading);
    query->Prepare();
    if (named) query->ParamByName("name").SetString(name);
    for (query->ExecQuery(); !query->Eof(); query->Next())
      triggers.emplace_back(Trim(query->Fields(0).AsString()), Trim(query->Fields(1).AsString()));
    query->Close();
    reading.Commit();
    for (const auto& [each, source] : triggers) {
      trigger = each;
      auto alter = work.NewQuery(transaction, "ALTER TRIGGER " + FormatIdentifier(trigger, dialect, nullptr) + CRLF + source,
                                 false);
      TWork::Start(transaction);
      try {
        alter->ExecQuery();
      } catch (const Exception& e) {
        report += ReportEntry("Trigger: ", trigger, e.Message());
      }
      transaction.Commit();
      trigger.clear();
    }
  } catch (const Exception& e) {
    // What ends the loop is reported, with the trigger it stopped at.
    report += ReportEntry("Trigger: ", trigger, e.Message());
  }
  return Trim(report);
}

using TRecompile = std::string (*)(TVLMBlockConnection&, TRecompileDatabases&, const std::string&);

void Recompile(TVarItemList& args, TVLMBlock* block, Variant& result, TRecompile recompile, const char* kind) {
  const std::string name = VarToStr(PopValue(args));
  const Variant handle = PopValue(args);
  TVLMBlockConnection* connection = block ? FirebirdConnection(*block, handle) : nullptr;
  if (!connection) {
    result = Variant(std::string());
    return;
  }
  TRecompileDatabases databases(*connection, block);
  std::string report;
  try {
    report = recompile(*connection, databases, databases.FromBlock(name));
  } catch (const Exception& e) {
    // No attachment to recompile over: nothing is changed.
    report = Trim(ReportEntry(kind, Trim(name), e.Message()));
  }
  result = Variant(databases.ToBlock(report));
}

void vlmc_RecompileProcedure(TVarItemList& args, TVLMBlock* block, Variant& result) {
  Recompile(args, block, result, RecompileProcedures, "Procedure: ");
}

void vlmc_RecompileTrigger(TVarItemList& args, TVLMBlock* block, Variant& result) {
  Recompile(args, block, result, RecompileTriggers, "Trigger: ");
}

}  // namespace

void RegisterRecompileBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_RecompileTrigger", 2, "\"Connection : variant\", \"TriggerName : string\"", vlmc_RecompileTrigger},
      {"vlmc_RecompileProcedure", 2, "\"Connection : variant\", \"ProcedureName : string\"",
       vlmc_RecompileProcedure},
  });
}

}  // namespace quaver
