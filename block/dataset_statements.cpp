// The statements that fill, drop and export datasets: SELECT and EXECUTE
// STATEMENT with AS DATASET, CLOSE DATASET and SELECT ... EXPORT.
#include "block/block_datasets.h"
#include "block/connection_query.h"
#include "block/export_dataset.h"
#include "block/parse_context.h"
#include "block/sql_text.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "platform/fib/fib_dataset.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {

// Every row from the query's current one on; the variable of the dataset's
// name refers to it from then on.
void TVLMBlock::FillDataset(TVLMProcStatement* stmt, TVLMBlockConnectionQuery& query) {
  TVLMBlockDataset* dataset = datasets_.AddFromQuery(stmt->DatasetName, query);
  if (TVar* var = context_->Vars.FindByName(stmt->DatasetName)) var->Dataset = dataset;
  for (; !query.Eof(); query.Next()) dataset->AppendRow(query);
  dataset->MemTable().First();
}

// No variable may keep a dataset that is gone; none forgets them all.
void TVLMBlock::ForgetDataset(const TVLMBlockDataset* dataset) {
  if (!context_) return;
  for (int i = 0; i < context_->Vars.Count(); ++i) {
    TVar* var = context_->Vars.Items(i);
    if (!dataset || var->Dataset == dataset) var->Dataset = nullptr;
  }
}

void TVLMBlock::ClearDatasets() {
  ForgetDataset(nullptr);
  datasets_.Clear();
}

void TVLMBlock::ExecuteStatementIntoDataset(TVLMProcStatement* stmt, TVLMBlockConnection& connection,
                                            const std::string& text) {
  LastStatementText = text;
  const auto query = connection.NewQuery(true);
  query->SetSQL(text);
  query->StartTransaction();
  query->Prepare();
  SetExecuteStatementParams(*stmt, *query);
  query->ExecQuery();
  FillDataset(stmt, *query);
  pc_ = NextStatement(stmt);
}

TVLMBlockDataset* TVLMBlock::BoundDataset(const TVar& var) const {
  return var.Dataset && datasets_.IndexOf(var.Dataset) >= 0 ? var.Dataset : nullptr;
}

void TVLMBlock::CloseDataset(const std::string& name) {
  ForgetDataset(datasets_.FindByName(name));
  datasets_.CloseDataset(name);
}

void TVLMBlock::ExecCloseDataset(TVLMProcStatement* stmt) {
  CloseDataset(stmt->DatasetName);
  pc_ = NextStatement(stmt);
}

// On an ODBC connection the select runs on a query of the connection, made
// bidirectional for XML, which reads its rows twice.
void TVLMBlock::ExportODBC(TVLMProcStatement* stmt, TVLMBlockConnection& connection, const std::string& fileName,
                           const std::string& format, const std::string& options) {
  const auto query = connection.NewQuery(true);
  if (format == "XML") query->ODBC()->UniDirectional = false;
  query->SetSQL(LastStatementText);
  SetStatementParams(*stmt, *query);
  query->ExecQuery();
  ExportDataset(*query->ODBC(), fileName, format, options, connection.CharacterSet(), [this] { RaiseIfStopped(); });
}

// The select runs on a dataset of its own, read once by the exporter; a
// stop ends the export between two rows.
void TVLMBlock::ExecExport(TVLMProcStatement* stmt) {
  TVLMBlockConnection& connection = ActiveConnection(stmt, CurrentConnection());
  LastStatementText = "SELECT " + BuildStatementSQL(*stmt, LiteralSetOf(connection));
  const std::string format = UpperCase(Trim(stmt->DatasetName));
  const std::string fileName = VarToStr(EvaluateStatementExpression(*stmt, this, &stmt->MainCode));
  const std::string options = VarToStr(EvaluateStatementExpression(*stmt, this, &stmt->ValueCode));
  if (connection.IsODBC()) {
    ExportODBC(stmt, connection, fileName, format, options);
    pc_ = NextStatement(stmt);
    return;
  }
  // The statement's text and values cross into the connection's set; the
  // rows go to the file as the connection gives them.
  const TTextConversion outgoing = connection.FromBlock();
  TpFIBDataSet dataset;
  dataset.SetDatabase(connection.Database);
  dataset.SetTransaction(connection.Transaction);
  dataset.SetSelectSQL(StatementInSet(outgoing, LastStatementText));
  connection.StartTransaction();
  try {
    dataset.Prepare();
    SetStatementParamsFIB(*stmt, dataset, outgoing);
  } catch (const Exception&) {
    const std::string inlined = InlineParamValues(*stmt, LastStatementText, LiteralSetOf(connection));
    dataset.SetSelectSQL(StatementInSet(outgoing, inlined));
  }
  dataset.Open();
  ExportDataset(dataset, fileName, format, options, connection.CharacterSet(), [this] { RaiseIfStopped(); });
  pc_ = NextStatement(stmt);
}

}  // namespace quaver
