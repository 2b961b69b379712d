/*
 * Writes the table part of a comparison as DDL: new tables, added and dropped columns, drops of
 * tables and the final column order. A master table and its target counterpart are joined through
 * Peer, and Processed steers the steps: on a master object it means the target already has it or a
 * statement creates it, on a target object that it is still there to be dropped. PrecompareTables
 * sets the master flags, so it has to come before the create steps. Changes to a table's columns
 * gather in PositionsChanged, which UpdateColumnPositions turns into statements, so that step
 * belongs after the others.
 */
#include "DBComparer/comparer.h"
#include "DBComparer/kinds.h"
#include "DBComparer/msg_manager.h"
#include "DBComparer/objs.h"
#include "DBComparer/statements.h"
#include "DBComparer/step_group.h"
#include "engine/sql_quoting.h"
#include "platform/rtl/strings.h"

namespace quaver {

void TTblData::SetPositionsChanged(bool value) {
  PositionsChanged = value;
  if (auto* peer = dynamic_cast<TTblData*>(Peer)) peer->PositionsChanged = true;
}

// SetRecreate marks both sides of a view, and AlterViews then drops and creates it even though its
// text is the same on both sides.
void TTblData::MarkViewsForRecreate() {
  for (const auto& link : UsedBy)
    if (auto* view = dynamic_cast<TViwData*>(link->Target)) view->SetRecreate(true);
}

// The text starts at TABLE or GLOBAL TEMPORARY TABLE, without a verb. While OmitComputed is set,
// computed columns are left out, so the text depends on when it is asked for.
std::string TTblData::GetTableText() const {
  std::string text = std::string(Temporary ? "GLOBAL TEMPORARY " : "") + "TABLE " + GetQuotedName();
  if (!ExternalFile.empty()) text += std::string(CRLF) + "EXTERNAL FILE " + StoredNameLiteral(ExternalFile) + CRLF;
  std::string columns;
  for (const auto& column : Columns)
    if (!(OmitComputed && column->IsComputed())) columns += column->GetCreateText() + "," + CRLF;
  // Each column ends in a comma and a two-character CRLF; cutting three characters removes the
  // last separator, so A and B give "(A," CRLF "B)". If no column was written, the parentheses are
  // left out too.
  if (!columns.empty()) text += "(" + columns.substr(0, columns.size() - 3) + ")";
  if (OnCommit == 1) text += std::string(CRLF) + " ON COMMIT DELETE ROWS";
  if (OnCommit == 2) text += std::string(CRLF) + " ON COMMIT PRESERVE ROWS";
  return text;
}

void TTblData::AddCreateStatements() {
  // On a table that already exists this call adds just the computed columns that are still open.
  // While OmitComputed is set it does nothing.
  if (GetProcessed()) {
    if (OmitComputed) return;
    // A column with pending dependencies stays unprocessed and is tried again by a later call,
    // such as the one a view makes after its creation for the computed columns that read it.
    for (const auto& column : Columns)
      if (column->IsComputed() && !column->GetProcessed() && !column->HasPendingDependencies()) {
        column->AddCreateStatements();
        SetPositionsChanged(true);
      }
    return;
  }
  DoBeforeCreate();
  // Preparing computed columns runs code of other objects, which may have led back to this table
  // and created it; without this second look CREATE TABLE could be written twice.
  if (GetProcessed()) return;
  AddStatement(GetUpdateCreateText(), skStatement, Name, 1, 1);
  if (TCustomSQLExec* exec = GetSQLExec()) exec->AddComment(CRLF);
  SetProcessed(true);
  DoAfterCreate();
}

void TTblData::DoBeforeCreate() {
  for (const auto& column : Columns) {
    // These columns are part of the CREATE TABLE text, so they are marked now and no later step
    // adds them again. Computed columns left out by OmitComputed stay open for the second call.
    if (!column->IsComputed() || !OmitComputed) column->SetProcessed(true);
    if (column->IsComputed() && !OmitComputed) column->DoBeforeCreate();
  }
}

// Clears away what hangs on the table before its own drop: triggers and indices of the target by
// table name, then constraints and computed columns that use it through UsedBy.
void TTblData::DoBeforeDrop() {
  if (TObjs* target = Objs ? Objs->GetTargetObjs() : nullptr) {
    for (int i = 0; i < target->Triggers.Count(); ++i) {
      auto* trigger = dynamic_cast<TTrgData*>(target->Triggers.Objects(i));
      if (trigger && trigger->RelationName == Name && trigger->GetProcessed()) trigger->AddDropStatements();
    }
    for (int i = 0; i < target->Indices.Count(); ++i) {
      auto* index = dynamic_cast<TIdxData*>(target->Indices.Objects(i));
      if (index && index->TableName == Name) index->AddDropStatements();
    }
  }
  for (const auto& link : UsedBy) {
    TDbObj* user = link->Target;
    // A table can be among its own users; that link is switched off without a statement.
    if (user == this) {
      link->Active = false;
    } else if (link->Active && dynamic_cast<TCtrData*>(user)) {
      user->AddDropStatements();
      link->Active = false;
    } else if (auto* column = dynamic_cast<TFldData*>(user); link->Active && column && column->IsComputed()) {
      column->AddDropStatements();
    }
  }
  // The table's own computed columns disappear with it, so they get their preparations for a drop
  // but no drop statement of their own.
  for (const auto& column : Columns)
    if (column->GetProcessed() && column->IsComputed()) column->DoBeforeDrop();
  TDbObj::DoBeforeDrop();
}

namespace {

// Every master table that has a counterpart, with it.
template <class Visit>
void ForEachTablePair(TObjs& master, Visit visit) {
  for (int i = 0; i < master.Tables.Count(); ++i) {
    auto* table = dynamic_cast<TTblData*>(master.Tables.Objects(i));
    auto* peer = table ? dynamic_cast<TTblData*>(table->Peer) : nullptr;
    if (peer) visit(*table, *peer);
  }
}

}  // namespace

void TDBComparer::PrecompareTables() {
  ForEachTablePair(*MasterObjs(), [](TTblData& table, TTblData& peer) {
    table.SetProcessed(true);
    // A master table with columns A, B and C against a target with A and C leaves just B
    // unprocessed, and AddMissingColumns picks up exactly that one.
    for (const auto& column : table.Columns)
      if (peer.Columns.Find(column->Name)) column->SetProcessed(true);
  });
}

void TDBComparer::CreateTables() {
  TCustomSQLExec* exec = SQLExec();
  TStepGroup group(*exec, "/* Create Table... */");
  TObjList& tables = MasterObjs()->Tables;
  for (int i = 0; i < tables.Count(); ++i) {
    auto* table = dynamic_cast<TTblData*>(tables.Objects(i));
    if (!table || table->GetProcessed()) continue;
    group.Begin();
    // The first call writes CREATE TABLE without computed columns and marks the table as
    // processed; the second, with the flag cleared, takes the other branch and adds those whose
    // dependencies are met. A table with A, B and a computed C is thus created with A and B, and C
    // follows on its own.
    table->SetOmitComputed(true);
    table->AddCreateStatements();
    table->SetOmitComputed(false);
    table->AddCreateStatements();
    if (!CompareObjects.Contains(coDescription)) continue;
    if (!table->Description.empty()) exec->AddDescriptionStatement(table);
    for (const auto& column : table->Columns)
      if (!column->Description.empty()) exec->AddDescriptionStatement(column.get());
  }
}

namespace {

void AddColumnsOf(TTblData& table) {
  for (const auto& column : table.Columns) {
    if (column->GetProcessed()) continue;
    // A column that fails is shown with its table and name, and the loop goes on with the next.
    // The position mark comes after the call, so a failed column doesn't set it.
    try {
      column->AddCreateStatements();
      table.SetPositionsChanged(true);
    } catch (const std::exception& e) {
      DbcShowMessage("Create field: " + table.Name + "/" + column->Name + ": " + e.what());
    }
  }
}

}  // namespace

// Works in two passes over the whole model. Paired tables go first with OmitComputed set; the flag
// is cleared table by table in the second pass, which also visits tables without a counterpart and
// takes up columns still open there.
void TDBComparer::AddMissingColumns() {
  ForEachTablePair(*MasterObjs(), [](TTblData& table, TTblData&) {
    table.SetOmitComputed(true);
    AddColumnsOf(table);
  });
  TObjList& tables = MasterObjs()->Tables;
  for (int i = 0; i < tables.Count(); ++i)
    if (auto* table = dynamic_cast<TTblData*>(tables.Objects(i))) {
      table->SetOmitComputed(false);
      AddColumnsOf(*table);
    }
}

void TDBComparer::AlterTables() {
  TCustomSQLExec* exec = SQLExec();
  const bool descriptions = CompareObjects.Contains(coDescription);
  ForEachTablePair(*MasterObjs(), [&](TTblData& table, TTblData& peer) {
    if (descriptions && table.DescriptionDiffers(peer)) exec->AddDescriptionStatement(&table);
    // A switch between a plain and a global temporary table is written as a drop and a new create.
    // The new table starts without column comments, so they are written again below.
    if (table.Temporary == peer.Temporary) return;
    exec->AddStatement(peer.ScriptText(peer.GetDropText()), skStatement, peer.Name, 1, 3, "", "");
    exec->AddStatement(table.ScriptText(table.GetCreateText()), skStatement, table.Name, 1, 1, "", "");
    if (descriptions)
      for (const auto& column : table.Columns)
        if (!column->Description.empty()) exec->AddDescriptionStatement(column.get());
  });
  AlterColumns();
  // Finds tables with the same columns in another order. Master A, B, C against target A, C, B has
  // B at different places, so the table is marked. A different count or a missing name leaves the
  // pair alone here, as adding and dropping columns set the mark themselves.
  ForEachTablePair(*MasterObjs(), [](TTblData& table, TTblData& peer) {
    if (table.Columns.Count() != peer.Columns.Count()) return;
    bool moved = false;
    for (const auto& column : table.Columns) {
      TFldData* other = peer.Columns.Find(column->Name);
      if (!other) return;
      moved = moved || other->Sequence != column->Sequence;
    }
    if (moved) table.SetPositionsChanged(true);
  });
}

void TDBComparer::AddMissingColumnsAndAlterTables() {
  AddMissingColumns();
  AlterTables();
}

void TDBComparer::DropColumnsAndTables() {
  TCustomSQLExec* exec = SQLExec();
  {
    TStepGroup group(*exec, "/* Drop table-fields... */");
    ForEachTablePair(*MasterObjs(), [&](TTblData& table, TTblData& peer) {
      for (const auto& column : peer.Columns) {
        // A computed column may already have been dropped along with something it read; it is then
        // no longer processed and must not be dropped twice.
        if (table.Columns.Find(column->Name) || !column->GetProcessed()) continue;
        group.Begin();
        column->AddDropStatements();
        table.SetPositionsChanged(true);
      }
    });
  }
  TStepGroup group(*exec, "/* Drop tables... */");
  TObjList& tables = TargetObjs()->Tables;
  for (int i = 0; i < tables.Count(); ++i) {
    TDbObj* table = tables.Objects(i);
    if (table->Peer || !table->GetProcessed()) continue;
    // Written once, ahead of the first table that is really dropped; when no table goes, no
    // connect is written.
    if (!group.Started()) exec->AddConnect();
    group.Begin();
    table->AddDropStatements();
  }
}

void TDBComparer::UpdateColumnPositions() {
  if (DatabaseType != dbInterBase || !IBServerOptions().IBCompareOptions().UpdateFieldPosition) return;
  const bool old = IBServerOptions().SQLServerVersion <= st_InterBase_5x;
  TObjList& tables = MasterObjs()->Tables;
  for (int i = 0; i < tables.Count(); ++i) {
    auto* table = dynamic_cast<TTblData*>(tables.Objects(i));
    if (!table || !table->PositionsChanged) continue;
    // One moved column is enough to number the whole table again in master order, counting from 1:
    // the third column gets position 3. Servers up to st_InterBase_5x get an update of the system
    // table, later ones ALTER COLUMN ... POSITION.
    for (int n = 0; n < table->Columns.Count(); ++n) {
      const std::string& column = table->Columns[n].Name;
      const std::string text =
          old ? "UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION = " + IntToStr(n + 1) + CRLF +
                    " WHERE RDB$RELATION_NAME = " + QuoteStringLiteral(table->Name) +
                    " AND RDB$FIELD_NAME = " + QuoteStringLiteral(column)
              : "ALTER TABLE " + QuoteIdentifier(table->Name) + " ALTER COLUMN " + QuoteIdentifier(column) +
                    " POSITION " + IntToStr(n + 1);
      SQLExec()->AddStatement(table->ScriptText(text), skStatement, column, 11, 2, table->Name, "");
    }
    table->SetPositionsChanged(false);
  }
}

}  // namespace quaver
