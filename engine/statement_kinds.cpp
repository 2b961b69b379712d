/*
 * Two stateless lookups keyed by TScriptStatementKind. One tells whether a kind belongs to the
 * group of procedures, triggers and executable blocks, the other gives the words that announce a
 * statement while a script runs. Neither looks at the statement text, so the kind must be settled
 * before they are called. Both end in a default, so a new enumerator compiles without a case here
 * and quietly gets false and an empty text.
 */
#include "engine/statement_kinds.h"

namespace quaver {

bool IsBodyStatementKind(TScriptStatementKind kind) {
  switch (kind) {
    // Creating and altering count alike, dropping does not: ssAlterTrigger gives true,
    // ssDropTrigger false. ssCreateView gives false as well.
    case ssCreateProcedure:
    case ssAlterProcedure:
    case ssCreateTrigger:
    case ssAlterTrigger:
    case ssExecuteBlock:
    case ssExecuteVLMBlock:
      return true;
    default:
      return false;
  }
}

// Returns string literals, so the pointer stays valid for the whole run, is never null and must
// not be freed.
const char* ProgressActionText(TScriptStatementKind kind) {
  switch (kind) {
    case ssConnect: return "Connecting to:";
    case ssCreateDatabase: return "Creating database";
    case ssCreateDomain: return "Creating domain";
    case ssAlterDomain: return "Altering domain";
    case ssDropDomain: return "Dropping domain";
    case ssCreateTable: return "Creating table";
    case ssAlterTable: return "Altering table";
    case ssDropTable: return "Dropping table";
    case ssCreateView: return "Creating view";
    case ssDropView: return "Dropping view";
    case ssCreateProcedure: return "Creating procedure";
    case ssAlterProcedure: return "Altering procedure";
    case ssDropProcedure: return "Dropping procedure";
    case ssCreateTrigger: return "Creating trigger";
    case ssAlterTrigger: return "Altering trigger";
    case ssDropTrigger: return "Dropping trigger";
    case ssCreateException: return "Creating exception";
    case ssAlterException: return "Altering exception";
    case ssDropException: return "Dropping exception";
    case ssCreateGenerator: return "Creating generator";
    case ssSetGenerator: return "Setting generator";
    case ssDropGenerator: return "Dropping generator";
    case ssCreateIndex: return "Creating index";
    case ssAlterIndex: return "Altering index";
    case ssDropIndex: return "Dropping index";
    case ssCreateRole: return "Creating role";
    case ssDropRole: return "Dropping role";
    // Describe and comment-on kinds share one text whatever the object is, so a new kind of either
    // family belongs in this group.
    case ssDescribeDomain:
    case ssDescribeTable:
    case ssDescribeView:
    case ssDescribeProcedure:
    case ssDescribeTrigger:
    case ssDescribeFunction:
    case ssDescribeException:
    case ssDescribeField:
    case ssDescribeParameter:
    case ssCommentOnDatabase:
    case ssCommentOnDomain:
    case ssCommentOnTable:
    case ssCommentOnView:
    case ssCommentOnProcedure:
    case ssCommentOnTrigger:
    case ssCommentOnExternalFunction:
    case ssCommentOnException:
    case ssCommentOnGenerator:
    case ssCommentOnRole:
    case ssCommentOnColumn:
    case ssCommentOnParameter:
      return "Setting description for";
    case ssDeclareExternalFunction: return "Declaring UDF";
    case ssDropExternalFunction: return "Dropping UDF";
    case ssCommit: return "Commiting work...";
    case ssRollback: return "Rolling back...";
    case ssCreateShadow: return "Creating shadow";
    case ssSetDocumentation: return "Setting documentation";
    // Both kinds read the same in the progress text; the caller cannot tell them apart by it.
    case ssInsert:
    case ssReinsert:
      return "Inserting into";
    case ssUpdate: return "Updating";
    case ssDelete: return "Deleting from";
    case ssGrant: return "Granting privileges";
    case ssRevoke: return "Revoking privileges";
    case ssExecuteProcedure: return "Executing procedure";
    case ssExecuteVLMBlock: return "Executing VLMBlock";
    case ssSelect: return "Executing SELECT";
    case ssInsertEx: return "Importing data from external file";
    case ssSavepoint: return "Setting savepoint";
    case ssReleaseSavepoint: return "Releasing savepoint";
    case ssRollbackToSavepoint: return "Rolling back to savepoint";
    // An empty text means there is no wording for the kind. ssExecuteBlock ends here, although
    // IsBodyStatementKind accepts it.
    default: return "";
  }
}

}  // namespace quaver
