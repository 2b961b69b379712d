// The handler of each statement kind. A kind without a handler of its own
// goes to the server as plain SQL.
#include "engine/script_engine.h"
#include "platform/rtl/strings.h"

namespace quaver {

// Picks one handler by stmt.Kind and calls it at the end, so a case only has to set the pointer.
// stmt is passed by reference, and the handler works on the caller's object.
void TpFIBScript::RunStatementHandler(TScriptStatement& stmt) {
  using THandler = void (TpFIBScript::*)(TScriptStatement&);
  // The starting value is what makes plain SQL the fallback: a new kind without a case reaches the
  // server unchanged. A command meant for the client therefore needs a case below.
  THandler handler = &TpFIBScript::ExecuteSQLStatement;
  switch (stmt.Kind) {
    case ssConnect: handler = &TpFIBScript::ExecuteConnect; break;
    case ssCreateDatabase: handler = &TpFIBScript::ExecuteCreateDatabase; break;
    case ssDropDatabase: handler = &TpFIBScript::ExecuteDropDatabase; break;
    case ssReconnect: handler = &TpFIBScript::ExecuteReconnect; break;
    case ssCommit: handler = &TpFIBScript::ExecuteCommit; break;
    case ssRollback: handler = &TpFIBScript::ExecuteRollback; break;
    case ssExit: handler = &TpFIBScript::ExecuteExit; break;
    case ssQuit: handler = &TpFIBScript::ExecuteQuit; break;
    case ssShutdown: handler = &TpFIBScript::ExecuteShutdown; break;
    case ssOnline: handler = &TpFIBScript::ExecuteOnline; break;

    // INSERTEX is not in this group; it has its own handler further down.
    case ssInsert:
    case ssUpdate:
    case ssMerge:
    case ssUpdateOrInsert:
      handler = &TpFIBScript::ExecuteDMLStatement;
      break;
    case ssReinsert: handler = &TpFIBScript::ExecuteReinsert; break;
    // DELETE runs through the same handler as EXECUTE PROCEDURE, not with the other data changes
    // above.
    case ssDelete:
    case ssExecuteProcedure:
      handler = &TpFIBScript::ExecuteProcedureStatement;
      break;
    // A statement that opens with WITH is run as a query.
    case ssSelect:
    case ssWith:
      handler = &TpFIBScript::ExecuteSelectStatement;
      break;
    case ssExecuteBlock: handler = &TpFIBScript::ExecuteBlockStatement; break;
    case ssSavepoint:
    case ssReleaseSavepoint:
    case ssRollbackToSavepoint:
      handler = &TpFIBScript::ExecuteSavepointStatement;
      break;

    case ssSetAutoDDL: handler = &TpFIBScript::ExecuteSetAutoDDL; break;
    case ssSetStopOnError: handler = &TpFIBScript::ExecuteSetStopOnError; break;
    case ssSetSQLDialect: handler = &TpFIBScript::ExecuteSetSQLDialect; break;
    case ssSetNames: handler = &TpFIBScript::ExecuteSetNames; break;
    case ssSetClientLib: handler = &TpFIBScript::ExecuteSetClientLib; break;
    case ssSetGarbageCollect: handler = &TpFIBScript::ExecuteSetGarbageCollect; break;
    case ssSetTrParams: handler = &TpFIBScript::ExecuteSetTrParams; break;
    case ssSetParamFile: handler = &TpFIBScript::ExecuteSetParamFile; break;
    case ssSetBlobFile: handler = &TpFIBScript::ExecuteSetBlobFile; break;
    // The one kind that calls no handler. ClassifySet gives it to SET words it does not list, such
    // as SET ECHO ON, which are passed over without an error.
    case ssSetOther: return;
    case ssInput: handler = &TpFIBScript::ExecuteInput; break;
    case ssOutput: handler = &TpFIBScript::ExecuteOutput; break;

    case ssDescribeDomain:
    case ssDescribeTable:
    case ssDescribeView:
    case ssDescribeProcedure:
    case ssDescribeTrigger:
    case ssDescribeFunction:
    case ssDescribeException:
    case ssDescribeGenerator:
    case ssDescribeRole:
      handler = &TpFIBScript::ExecuteDescribe;
      break;
    // DESCRIBE FIELD and DESCRIBE COLUMN both arrive as ssDescribeField.
    case ssDescribeField:
    case ssDescribeParameter:
      handler = &TpFIBScript::ExecuteDescribeField;
      break;
    case ssInsertEx: handler = &TpFIBScript::ExecuteInsertEx; break;
    case ssShell: handler = &TpFIBScript::ExecuteShell; break;
    case ssDisplay: handler = &TpFIBScript::ExecuteDisplay; break;
    case ssBatchStart: handler = &TpFIBScript::ExecuteBatchStart; break;
    case ssBatchExecute: handler = &TpFIBScript::ExecuteBatchExecute; break;

    case ssExecuteVLMBlock: handler = &TpFIBScript::ExecuteClientBlock; break;
    // Reached by ssGrant, ssCreateTable, ssSetGenerator and ssOtherStatement, among others; they
    // keep ExecuteSQLStatement.
    default:
      break;
  }
  (this->*handler)(stmt);
}

// Commands this build does not carry yet fail clearly instead of reaching the
// server as SQL it would misread.
void TpFIBScript::ExecuteUnsupported(TScriptStatement& stmt) {
  // Trimmed first so that the scan below starts on the first word and not on a blank.
  const std::string text = Trim(GetStatementText(true));
  size_t wordEnd = 0;
  while (wordEnd < text.size() && static_cast<unsigned char>(text[wordEnd]) > 32) ++wordEnd;
  // Only the first word goes into the message, in upper case: "shell dir" stops at index 5 and
  // reports SHELL. The full text is passed separately. The scan compares unsigned values, so bytes
  // above 127 belong to the word instead of ending it where char is signed.
  ReportError(&stmt, "Statement not supported: " + UpperCase(text.substr(0, wordEnd)), text);
}

}  // namespace quaver
