// The history of created views, procedures and triggers: their bodies go
// into VLM$VERSION_HISTORY, when the database has that table, after the
// next commit.
#include "engine/script_engine.h"
#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

const char* const VersionHistoryTable = "VLM$VERSION_HISTORY";

// The body without its leading blank lines, each line ended by CR LF.
std::string VersionHistoryBody(const std::string& body) {
  TStringList lines;
  lines.SetText(body);
  while (lines.Count() > 0 && Trim(lines[0]).empty()) lines.Delete(0);
  if (lines.Count() == 0) throw Exception("Empty body");
  return lines.Text();
}

// A query on a transaction of its own, for reading and writing the history
// beside the script's transaction.
struct TTemporaryQuery {
  explicit TTemporaryQuery(TpFIBDatabase* database) {
    Transaction.SetDefaultDatabase(database);
    Query.SetTransaction(&Transaction);
    Query.ParamCheck = false;
    Query.GoToFirstRecordOnExecute = true;
  }
  // Starts the transaction and runs a select; its first row is current.
  void Open(const std::string& sql) {
    Query.SetSQL(sql);
    if (!Transaction.Active()) Transaction.StartTransaction();
    Query.ExecQuery();
  }

  TFIBTransaction Transaction;
  TFIBQuery Query;
};

}  // namespace

void TpFIBScript::AfterCommitWork() {
  FlushVersionHistory();
  if (AfterCommit) AfterCommit(*this);
}

void TpFIBScript::CheckVersionHistoryTable() {
  VersionHistoryExists = false;
  if (!database_ || !database_->Connected()) return;
  TTemporaryQuery temporary(database_);
  temporary.Open(std::string("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ") +
                 QuotedStr(VersionHistoryTable));
  VersionHistoryExists = temporary.Query.Fields(0).AsInteger() > 0;
  temporary.Query.Close();
  temporary.Transaction.Commit();
}

void TpFIBScript::FlushVersionHistory() {
  if (!VersionHistoryExists) return;
  for (const TVersionHistoryItem& item : VersionHistoryQueue) {
    try {
      WriteVersionHistoryItem(item.ObjectType, item.ObjectName, item.Body);
    } catch (const std::exception&) {
      // The history is a record on the side: a row that cannot be written is
      // dropped and never stops the script.
    }
  }
  VersionHistoryQueue.clear();
}

void TpFIBScript::WriteVersionHistoryItem(int objectType, const std::string& objectName, const std::string& body) {
  if (!VersionHistoryExists || !database_ || !database_->Connected()) return;
  TTemporaryQuery temporary(database_);
  TFIBQuery& query = temporary.Query;
  temporary.Open("SELECT GEN_ID(VLM$VERSION_HISTORY_ID_GEN,1), USER FROM RDB$DATABASE");
  const int64_t id = query.Fields(0).AsInt64();
  const std::string userName = Trim(query.Fields(1).AsString());
  query.Close();
  const std::string lines = VersionHistoryBody(body);
  query.ParamCheck = true;
  query.SetSQL(
      "INSERT INTO VLM$VERSION_HISTORY\r\n"
      "(VLM$VH_ID, VLM$VH_OBJECT_TYPE, VLM$VH_OBJECT_NAME, VLM$VH_BODY, VLM$VH_USER_NAME, VLM$VH_MODIFY_DATE)\r\n"
      "VALUES (:ID, :OT, :ON, :OB, :UN, :MD)\r\n");
  query.Prepare();
  query.Params(0).SetInt64(id);
  query.Params(1).SetInt64(objectType);
  query.Params(2).SetString(objectName);
  query.Params(3).SetString(lines);
  query.Params(4).SetString(userName);
  query.Params(5).SetDateTime(Now());
  query.ExecQuery();
  query.Close();
  temporary.Transaction.Commit();
}

}  // namespace quaver
