// Builds structure models in memory as a reader would: objects filed in
// their container with their columns and parameters.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DBComparer/comparer.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/sql_exec.h"

namespace quaver::test {

class ModelBuilder {
 public:
  explicit ModelBuilder(TCustomDBStructure& structure) : objs_(structure.Objs()) {
    structure.SetDatabaseType(dbInterBase);
  }

  TObjs& Objs() { return objs_; }

  // A new object of kind T named name, filed in its list.
  template <class T>
  T& Add(const std::string& name) {
    auto obj = std::make_unique<T>(&objs_);
    obj->Name = name;
    T& added = *obj;
    objs_.AddObject(std::move(obj));
    return added;
  }

  // A column of a table or view, or a parameter of a procedure.
  TFldData& Column(TTblData& table, const std::string& name) { return Field(table, table.Columns, name); }
  TFldData& Column(TViwData& view, const std::string& name) { return Field(view, view.Columns, name); }
  TFldData& Input(TPrcData& procedure, const std::string& name) {
    return Field(procedure, procedure.InputParams, name);
  }
  TFldData& Output(TPrcData& procedure, const std::string& name) {
    return Field(procedure, procedure.OutputParams, name);
  }

  // A constraint on a table, filed once it is complete (an unnamed one is
  // keyed by its text).
  TCtrData& Constraint(uint8_t type, const std::string& name, const std::string& table,
                       std::initializer_list<const char*> columns,
                       const std::function<void(TCtrData&)>& more = {}) {
    auto constraint = std::make_unique<TCtrData>(&objs_);
    constraint->Name = name;
    constraint->SetConstraintType(type);
    constraint->TableName = table;
    for (const char* column : columns) constraint->Columns.Add(column);
    if (more) more(*constraint);
    TCtrData& added = *constraint;
    objs_.AddObject(std::move(constraint));
    return added;
  }

  // A grant of privileges on an object to a grantee, filed or merged.
  TGntData* Grant(uint8_t privileges, const std::string& object, const std::string& grantee,
                  std::initializer_list<const char*> columns = {}, bool grantOption = false) {
    auto grant = std::make_unique<TGntData>(&objs_);
    grant->Privileges = privileges;
    grant->ObjectName = object;
    grant->GranteeName = grantee;
    grant->GrantOption = grantOption;
    for (const char* column : columns) grant->Columns.Add(column);
    // Stands in for the grant's text, the key it is filed under.
    grant->Name = std::to_string(privileges) + " (" + grant->Columns.CommaText() + ") ON " + object + " TO " +
                  grantee + (grantOption ? " WITH GRANT OPTION" : "");
    return objs_.AddGrant(std::move(grant));
  }

 private:
  TFldData& Field(TDbObj& owner, TFieldList& list, const std::string& name) {
    auto field = std::make_unique<TFldData>(&objs_);
    field->Name = name;
    field->Owner = &owner;
    field->RelationName = owner.Name;
    field->Sequence = list.Count();
    return list.Add(std::move(field));
  }

  TObjs& objs_;
};

// The statements of a list as "kind|first line" (a bare line break reads "7|").
inline std::vector<std::string> Listing(const TCustomSQLExec& exec) {
  std::vector<std::string> lines;
  for (int i = 0; i < exec.GetStatementCount(); ++i) {
    const TStatement& s = *exec.GetStatement(i);
    lines.push_back(std::to_string(s.StatementKind) + "|" + (s.Lines.Count() ? s.Lines[0] : ""));
  }
  return lines;
}

// "action|first line" of each statement, "c|first line" of a comment.
inline std::vector<std::string> Actions(const TCustomSQLExec& exec) {
  std::vector<std::string> lines;
  for (int i = 0; i < exec.GetStatementCount(); ++i) {
    const TStatement& s = *exec.GetStatement(i);
    const std::string first = s.Lines.Count() ? s.Lines[0] : "";
    lines.push_back((s.StatementKind == skComment ? "c" : std::to_string(s.Action)) + "|" + first);
  }
  return lines;
}

// A comparer of two InterBase/Firebird structures that writes into a
// statement list of its caller, as the compare built-in sets it up.
struct Comparison {
  Comparison() {
    Comparer.DatabaseType = dbInterBase;
    Comparer.SetDBStructureMaster(&Master);
    Comparer.SetDBStructureTarget(&Target);
    Comparer.SetSQLExec(&Exec);
  }
  TDBStructure Master, Target;
  ModelBuilder MasterModel{Master}, TargetModel{Target};
  TIBSQLExec Exec;
  TDBComparer Comparer;
};

// A comparison whose header is empty (dialect 1, COMMIT statements) and
// whose descriptions are DESCRIBE statements.
struct QuietComparison : Comparison {
  QuietComparison() {
    Target.Objs().IBServerOptions().SQLDialect = 1;
    Comparer.IBServerOptions().IBCompareOptions().GenerateCOMMIT = true;
    Comparer.IBServerOptions().IBCompareOptions().UpdateDescriptionMode = udDescribe;
  }
};

}  // namespace quaver::test
