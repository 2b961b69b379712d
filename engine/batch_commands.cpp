// BATCH START and BATCH EXECUTE: the statements between them go to the
// server in one call, where the client library offers that call. Without it
// (Firebird 3's client has none) BATCH START changes nothing, the
// statements run one by one as they come and BATCH EXECUTE does nothing.
#include "engine/script_engine.h"
#include "platform/fib/database.h"
#include "platform/fib/query.h"

namespace quaver {
namespace {

bool ClientOffersBatch(TpFIBDatabase* database) {
  try {
    return database && database->BatchSupported();
  } catch (const std::exception&) {
    return false;  // a client library that cannot be loaded offers nothing
  }
}

}  // namespace

void TpFIBScript::ExecuteBatchStart(TScriptStatement&) {
  BatchSupported = ClientOffersBatch(Database());
  BatchMode = BatchSupported;
  if (BatchSupported) BatchList.Clear();
}

void TpFIBScript::ExecuteBatchExecute(TScriptStatement& stmt) {
  BatchMode = false;
  if (!BatchSupported) return;
  if (BatchList.Count() == 0) {
    ReportError(&stmt, "BATCH EXECUTE: There are no statements to execute", "");
    return;
  }
  try {
    EnsureTransaction();
    const std::vector<std::string> statements(BatchList.begin(), BatchList.end());
    query_->CheckedDatabase().BatchExecuteImmediate(*query_->Transaction(), statements);
    query_->FreeHandle();
  } catch (const std::exception& e) {
    ReportError(&stmt, ErrorMessage(e), "BATCH EXECUTE");
  }
}

}  // namespace quaver
