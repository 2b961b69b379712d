// Parameter lines reach the server: the monitoring tables show what the
// attachment and the transaction were given.
#include <gtest/gtest.h>

#include "platform/fib/fib_error.h"
#include "platform/fib/query.h"
#include "tests/support/fb_fixture.h"

namespace quaver {
namespace {

// Each test changes parameter lines, begins a new attachment or transaction with them, and then
// asks the server what it took.
class ParameterBlocksTest : public test::FbFixture {
 protected:
  // A column of the own attachment or transaction in the monitoring tables.
  std::string Own(const std::string& table, const std::string& column) {
    // The two tables have different keys. Any table name other than MON$ATTACHMENTS is looked up
    // by transaction.
    const std::string key = table == "MON$ATTACHMENTS" ? "MON$ATTACHMENT_ID = CURRENT_CONNECTION"
                                                       : "MON$TRANSACTION_ID = CURRENT_TRANSACTION";
    return QueryValue("SELECT " + column + " FROM " + table + " WHERE " + key);
  }

  // Attachment parameters count only at the moment of attaching, hence the close and reopen. The
  // new transaction is needed for the queries that Own runs next.
  void Reattach(std::initializer_list<const char*> extraLines) {
    Database.Close();
    test::SetTestParams(Database);
    for (const char* line : extraLines) Database.DBParams.Add(line);
    Database.Open();
    Transaction.StartTransaction();
  }
};

TEST_F(ParameterBlocksTest, GarbageCollectionFollowsTheBareLine) {
  EXPECT_EQ(Own("MON$ATTACHMENTS", "MON$GARBAGE_COLLECTION"), "1");
  Reattach({"no_garbage_collect"});
  EXPECT_EQ(Own("MON$ATTACHMENTS", "MON$GARBAGE_COLLECTION"), "0");
  // The same line with its API prefix must have the same effect as the bare one.
  Reattach({"isc_dpb_no_garbage_collect"});
  EXPECT_EQ(Own("MON$ATTACHMENTS", "MON$GARBAGE_COLLECTION"), "0");
}

TEST_F(ParameterBlocksTest, TransactionLinesSetIsolationWaitAndAccess) {
  // Isolation is 0 for consistency, 1 for concurrency, and 2 or 3 for read committed with or
  // without record versions. A lock timeout of -1 waits without limit, 0 does not wait, and other
  // values are seconds. The last case names no access mode and still gets read-write.
  const struct {
    std::vector<const char*> Lines;
    const char* Isolation;  // MON$ISOLATION_MODE
    const char* LockTimeout;
    const char* ReadOnly;
  } cases[] = {
      {{"write", "concurrency", "wait"}, "1", "-1", "0"},
      {{"isc_tpb_read", "isc_tpb_consistency", "nowait"}, "0", "0", "1"},
      {{"write", "read_committed", "rec_version", "nowait"}, "2", "0", "0"},
      {{"read_committed", "no_rec_version", "wait", "lock_timeout=7"}, "3", "7", "0"},
  };
  for (const auto& c : cases) {
    // A running transaction keeps the parameters it was started with, so it is ended before the
    // lines are changed.
    Transaction.Commit();
    Transaction.TRParams.Clear();
    for (const char* line : c.Lines) Transaction.TRParams.Add(line);
    Transaction.StartTransaction();
    SCOPED_TRACE(Transaction.TRParams.CommaText());
    EXPECT_EQ(Own("MON$TRANSACTIONS", "MON$ISOLATION_MODE"), c.Isolation);
    EXPECT_EQ(Own("MON$TRANSACTIONS", "MON$LOCK_TIMEOUT"), c.LockTimeout);
    EXPECT_EQ(Own("MON$TRANSACTIONS", "MON$READ_ONLY"), c.ReadOnly);
  }
}

TEST_F(ParameterBlocksTest, UnknownTransactionLineIsRefused) {
  Transaction.Commit();
  // Misspelt on purpose: the error must quote the line as it was written.
  Transaction.TRParams.Add("read_comitted");
  try {
    Transaction.StartTransaction();
    FAIL() << "no error";
  } catch (const EFIBError& e) {
    EXPECT_EQ(e.SQLCode(), fibeUnknownParameter);
    EXPECT_NE(e.Message().find("read_comitted"), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(Transaction.Active());
}

}  // namespace
}  // namespace quaver
