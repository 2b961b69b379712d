// Indices: their texts and the comparer's three index steps.
#include "DBComparer/comparer.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/stored_text.h"
#include "DBComparer/step_group.h"

namespace quaver {

// Only a descending column gets an object. Columns holds a plain pointer to it while
// columnObjects_ owns it; a null pointer means ascending.
void TIdxData::AddColumn(const std::string& name, bool descending) {
  TFldData* column = nullptr;
  if (descending) {
    columnObjects_.push_back(std::make_unique<TFldData>(Objs));
    column = columnObjects_.back().get();
    column->Name = name;
    column->SortOrder = 2;
  }
  Columns.AddObject(name, column);
}

void TIdxData::ClearColumns() {
  // The entries point into columnObjects_, so they go before the objects they point to.
  Columns.Clear();
  columnObjects_.clear();
}

std::string TIdxData::GetColumnList() const {
  std::string list;
  for (int i = 0; i < Columns.Count(); ++i) {
    if (i) list += ", ";
    list += QuoteName(Columns[i]);
    // The cast relies on AddColumn storing nothing but TFldData pointers or null. Columns A and B,
    // with B descending, give A, B DESC.
    auto* column = static_cast<const TFldData*>(Columns.Objects(i));
    if (column && column->SortOrder == 2) list += " DESC";
  }
  return list;
}

std::string TIdxData::GetCreateText() {
  std::string text = std::string("CREATE ") + (Unique ? "UNIQUE " : "") + (Descending ? "DESC " : "") + "INDEX " +
                     GetQuotedName() + " ON " + QuoteName(TableName);
  // Body follows COMPUTED BY directly, so it must bring its own parentheses.
  return Body.empty() ? text + "(" + GetColumnList() + ")" : text + " COMPUTED BY" + Body;
}

void TIdxData::DoBeforeDrop() {
  TDbObj::DoBeforeDrop();
  if (TCustomSQLExec* exec = GetSQLExec()) exec->AddConnect();
}

namespace {

// The cast is unchecked: the list must hold index objects only.
TIdxData& IndexAt(TObjList& list, int i) { return *static_cast<TIdxData*>(list.Objects(i)); }

void AddActiveStatement(TCustomSQLExec& exec, TIdxData& index, bool active) {
  exec.AddStatement(index.ScriptText("ALTER INDEX " + index.GetQuotedName() + (active ? " ACTIVE" : " INACTIVE")),
                    skStatement, index.Name, 6, 2, "", "");
}

}  // namespace

void TDBComparer::CompareIndicesDrop() {
  TStepGroup group(*SQLExec(), "/* Drop Index... */");
  TObjList& indices = TargetObjs()->Indices;
  for (int i = 0; i < indices.Count(); ++i) {
    TIdxData& index = IndexAt(indices, i);
    // An index with a peer also exists in the master and is left to the other two steps.
    if (index.Peer || !index.GetProcessed()) continue;
    group.Begin();
    index.AddDropStatements();
  }
}

void TDBComparer::CompareIndicesCreate() {
  TCustomSQLExec& exec = *SQLExec();
  TStepGroup group(exec, "/* Create index... */");
  TObjList& indices = MasterObjs()->Indices;
  for (int i = 0; i < indices.Count(); ++i) {
    TIdxData& index = IndexAt(indices, i);
    // An index with a peer is still created here when its processed flag is off.
    if (index.Peer && index.GetProcessed()) continue;
    group.Begin();
    index.AddCreateStatements();
    // CREATE INDEX cannot say that an index is inactive, so a separate ALTER INDEX has to follow
    // it.
    if (!index.Active) AddActiveStatement(exec, index, false);
    if (CompareObjects.Contains(coDescription) && !index.Description.empty()) exec.AddDescriptionStatement(&index);
  }
}

// A changed index is dropped and created again, inactive again when the
// master's is.
void TDBComparer::CompareIndicesAlter() {
  TCustomSQLExec& exec = *SQLExec();
  TStepGroup group(exec, "/* Alter index (Drop, Create)... */");
  TObjList& indices = MasterObjs()->Indices;
  for (int i = 0; i < indices.Count(); ++i) {
    TIdxData& index = IndexAt(indices, i);
    auto* peer = dynamic_cast<TIdxData*>(index.Peer);
    if (!peer) continue;
    // The create text does not show whether an index is active, so that difference is tested apart
    // and needs no new index.
    const bool recreated = !SameStoredText(index.GetCreateText(), peer->GetCreateText());
    if (recreated) {
      group.Begin();
      // The drop comes first because the new index may have the same name.
      peer->AddDropStatements();
      index.AddCreateStatements();
      if (!index.Active) AddActiveStatement(exec, index, false);
    } else if (index.Active != peer->Active) {
      group.Begin();
      AddActiveStatement(exec, index, index.Active);
      // Keeps the target's model in step with the statement just added.
      peer->Active = index.Active;
    }
    // A dropped index took its comment along.
    if (CompareObjects.Contains(coDescription) &&
        (recreated ? !index.Description.empty() : index.DescriptionDiffers(*peer)))
      exec.AddDescriptionStatement(&index);
  }
}

}  // namespace quaver
