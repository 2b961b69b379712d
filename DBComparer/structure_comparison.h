// Two structures compared into an InterBase statement list as the compare
// built-in sets it up: descriptions written as DESCRIBE statements,
// character sets compared, one server version for both models and the
// comparer. A side is read from DDL script files, or from a live database
// through a connection adapter. The error handler hears the comparer, the
// statement list, every reader and adapter; the log handler hears the
// comparer, the statement list and the live readers.
#pragma once

#include <string>

#include "DBComparer/comparer.h"
#include "DBComparer/dbc_types.h"
#include "DBComparer/objs.h"
#include "DBComparer/sql_exec.h"

namespace quaver {

class TpFIBDatabase;

class TStructureComparison {
 public:
  explicit TStructureComparison(TIBSQLServerVersionType version = st_FireBird_15);
  TStructureComparison(const TStructureComparison&) = delete;
  TStructureComparison& operator=(const TStructureComparison&) = delete;

  // The version of both models and of the comparer.
  void SetServerVersion(TIBSQLServerVersionType version);
  // Each reads one side into structure; false when an error was reported.
  bool ReadScript(const std::string& fileNames, TDBStructure& structure);
  // The database object is used as it is: the reader attaches, reads and
  // detaches it; with keepAttachment it reads over the object's attachment
  // as it is, in a transaction of its own, and leaves it attached.
  bool ReadLive(TpFIBDatabase& database, TDBStructure& structure, bool keepAttachment = false);

  // A live read that fails raises its exception instead of reporting it.
  bool RaiseReadFailure = false;

  TErrorMessageEvent OnErrorMessage;
  TLogNextLineEvent OnLogNextLine;

  TDBStructure Master, Target;
  TIBSQLExec Exec;
  TDBComparer Comparer;

 private:
  void Error(TComponent* sender, const std::string& text);
  void Log(TComponent* sender, const std::string& text);
};

}  // namespace quaver
