// Classification of a statement from its first words: the kind, the object
// name, and SET TERM, which changes the terminator while the script is read.
#include <utility>

#include "engine/script_engine.h"
#include "engine/script_text.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

using TWordKinds = std::initializer_list<std::pair<const char*, TScriptStatementKind>>;

// The kind the current token selects among the words, or ssOtherStatement.
TScriptStatementKind KindOfWord(const TScriptReader& reader, TWordKinds words) {
  // The first match wins and the reader does not move. Callers must treat ssOtherStatement as "no
  // match", and some of them replace it with a broader kind.
  for (const auto& [word, kind] : words)
    if (reader.TokenIs(word)) return kind;
  return ssOtherStatement;
}

// ClassifyCreate uses this for the optional sort order that may stand before INDEX.
bool IsOrderingWord(const TScriptReader& reader) {
  return reader.TokenIs("ASC") || reader.TokenIs("ASCENDING") || reader.TokenIs("DESC") ||
         reader.TokenIs("DESCENDING");
}

}  // namespace

// Never reads past the statement's terminator or the end of the script.
void TpFIBScript::ClassifierNext() {
  // A call on a finished statement leaves the token where it is, so the branches can ask for more
  // tokens without checking for the end. Reading on would take words from the next statement into
  // this one.
  if (Reader.TokenType != ttTerminator && Reader.TokenType != ttEnd) Reader.NextToken();
}

// Takes the current token as the object name if it is a string, a quoted name or a word. Anything
// else, the terminator included, empties the name, so a statement cut short does not keep an
// earlier one.
void TpFIBScript::NameByRuleN() {
  const TScriptTokenType type = Reader.TokenType;
  objectName_ = type == ttString || type == ttQuotedName || type == ttWord ? Reader.TokenText : "";
}

// Stricter than NameByRuleN: a string literal is no name here. DESCRIBE, COMMENT ON and EXECUTE
// use this rule.
void TpFIBScript::NameByRuleQ() {
  const TScriptTokenType type = Reader.TokenType;
  objectName_ = type == ttQuotedName || type == ttWord ? Reader.TokenText : "";
}

// Expects the reader on the last keyword before the name: for DROP TABLE T it is called on TABLE
// and reads T. The reader is left on the name, so a caller that needs more must move on itself.
void TpFIBScript::ClassifyNamedAfterNext(TScriptStatementKind kind) {
  kind_ = kind;
  ClassifierNext();
  NameByRuleN();
}

// Expects the reader on the statement's first token. The results of the previous statement are
// cleared first because many branches set only some of the fields. Classification reads just the
// opening words; the collector called at the end takes the rest.
void TpFIBScript::ClassifyStatement() {
  kind_ = ssOtherStatement;
  objectName_.clear();
  secondName_.clear();
  ClassifyFirstWord();
  // ClassifySetTerm has already read its statement to the end and reset the accumulator, so
  // collecting now would take in the statement that follows.
  if (kind_ == ssSetTerm) return;
  // Semicolons also separate the statements within a body, so body kinds need their own collector
  // while the terminator is ";". Once SET TERM has chosen another, such as "^", the ordinary
  // collector serves them too.
  if (IsBodyStatementKind(kind_) && Reader.Terminator == ";")
    CollectBodyStatement();
  else
    CollectStatement();
}

// The first word picks a branch; a branch reads the tokens it needs. A
// kind given here is the branch's starting point.
void TpFIBScript::ClassifyFirstWord() {
  struct TBranch {
    const char* Word;
    TScriptStatementKind Kind;
    void (TpFIBScript::*Classify)();
  };
  // A null Classify means the first word settles the kind and the name stays empty. A new word
  // needs an entry here, or its statement remains ssOtherStatement.
  static const TBranch branches[] = {
      {"SET", ssOtherStatement, &TpFIBScript::ClassifySet},
      {"CREATE", ssOtherStatement, &TpFIBScript::ClassifyCreate},
      {"RECREATE", ssOtherStatement, &TpFIBScript::ClassifyRecreate},
      {"CONNECT", ssConnect, &TpFIBScript::ClassifyConnect},
      {"COMMIT", ssCommit, nullptr},
      {"ROLLBACK", ssRollback, &TpFIBScript::ClassifyRollback},
      {"ALTER", ssOtherStatement, &TpFIBScript::ClassifyAlter},
      {"DROP", ssOtherStatement, &TpFIBScript::ClassifyDrop},
      {"INSERT", ssInsert, &TpFIBScript::ClassifyInsert},
      {"INSERTEX", ssInsertEx, &TpFIBScript::ClassifyInsert},
      {"UPDATE", ssUpdate, &TpFIBScript::ClassifyUpdate},
      {"DELETE", ssDelete, &TpFIBScript::ClassifyInsert},
      {"DECLARE", ssOtherStatement, &TpFIBScript::ClassifyDeclare},
      {"DESCRIBE", ssOtherStatement, &TpFIBScript::ClassifyDescribe},
      {"COMMENT", ssOtherStatement, &TpFIBScript::ClassifyComment},
      {"GRANT", ssGrant, nullptr},
      {"REVOKE", ssRevoke, nullptr},
      {"EXECUTE", ssOtherStatement, &TpFIBScript::ClassifyExecute},
      {"SELECT", ssSelect, nullptr},
      {"BATCH", ssOtherStatement, &TpFIBScript::ClassifyBatch},
      {"INPUT", ssInput, &TpFIBScript::ClassifyInput},
      {"EXIT", ssExit, nullptr},
      {"QUIT", ssQuit, nullptr},
      {"RECONNECT", ssReconnect, nullptr},
      {"REINSERT", ssReinsert, &TpFIBScript::ClassifyReinsert},
      {"MERGE", ssMerge, &TpFIBScript::ClassifyInsert},
      {"WITH", ssWith, nullptr},
      {"SHELL", ssShell, nullptr},
      {"OUTPUT", ssOutput, nullptr},
      {"DISPLAY", ssDisplay, nullptr},
      {"SHUTDOWN", ssShutdown, nullptr},
      {"ONLINE", ssOnline, nullptr},
      {"SAVEPOINT", ssSavepoint, &TpFIBScript::ClassifySavepoint},
      {"RELEASE", ssOtherStatement, &TpFIBScript::ClassifyRelease},
  };
  for (const TBranch& branch : branches) {
    if (!Reader.TokenIs(branch.Word)) continue;
    // Set before the branch runs: ClassifyInsert serves several words and learns from kind_ which
    // one it was called for, and ClassifyRollback keeps this kind unless it finds TO.
    kind_ = branch.Kind;
    if (branch.Classify) (this->*branch.Classify)();
    return;
  }
}

void TpFIBScript::ClassifyConnect() {
  ClassifierNext();
  if (Reader.TokenType == ttString || Reader.TokenType == ttQuotedName) objectName_ = Reader.TokenText;
  // Kept beyond this statement, since a later DROP DATABASE takes its name from here. A CONNECT
  // followed by neither a string nor a quoted name leaves it empty.
  DatabaseName = objectName_;
}

// INSERT, INSERTEX and MERGE (then INTO) and DELETE (then FROM): the name
// follows the second word.
void TpFIBScript::ClassifyInsert() {
  ClassifierNext();
  // Passing kind_ back keeps the kind from the branch table. In INSERT INTO T the call above
  // reached INTO, and this one reads T.
  ClassifyNamedAfterNext(kind_);
  // Remembered for REINSERT, which names no table itself. INSERTEX and DELETE leave the earlier
  // table in place.
  if (kind_ == ssInsert || kind_ == ssMerge) LastInsertTable = objectName_;
}

void TpFIBScript::ClassifyDeclare() {
  ClassifierNext();
  if (Reader.TokenIs("EXTERNAL")) {
    ClassifierNext();
    if (Reader.TokenIs("FUNCTION")) kind_ = ssDeclareExternalFunction;
  }
  // Runs on both paths. DECLARE EXTERNAL FUNCTION F has the reader on FUNCTION by now and reads F;
  // without EXTERNAL it takes the second word after DECLARE, and the kind stays ssOtherStatement.
  ClassifierNext();
  objectName_ = Reader.TokenType == ttWord ? Reader.TokenText : "";
}

// ROLLBACK [WORK] TO [SAVEPOINT] name undoes part of the transaction only;
// any other ROLLBACK ends it.
void TpFIBScript::ClassifyRollback() {
  // WORK and SAVEPOINT are optional, so each is stepped over only if present: ROLLBACK TO S1 and
  // ROLLBACK WORK TO SAVEPOINT S1 both give the name S1. Without TO the kind stays ssRollback.
  ClassifierNext();
  if (Reader.TokenIs("WORK")) ClassifierNext();
  if (!Reader.TokenIs("TO")) return;
  ClassifierNext();
  if (Reader.TokenIs("SAVEPOINT")) ClassifierNext();
  kind_ = ssRollbackToSavepoint;
  NameByRuleN();
}

void TpFIBScript::ClassifySavepoint() { ClassifyNamedAfterNext(ssSavepoint); }

void TpFIBScript::ClassifyRelease() {
  ClassifierNext();
  // RELEASE followed by another word stays ssOtherStatement, with that word as its name.
  if (!Reader.TokenIs("SAVEPOINT")) return NameByRuleN();
  ClassifyNamedAfterNext(ssReleaseSavepoint);
}

void TpFIBScript::ClassifyInput() {
  ClassifierNext();
  // Takes the token's text whatever its type, unlike the two name rules.
  objectName_ = Reader.TokenText;
}

// The table comes from the last INSERT or MERGE classified, so the order of statements in the
// script matters. Nothing is read here; the collector takes the rest.
void TpFIBScript::ClassifyReinsert() { objectName_ = LastInsertTable; }

void TpFIBScript::ClassifySet() {
  ClassifierNext();
  const bool word = Reader.TokenType == ttWord;
  if (word && Reader.TokenIs("TERM")) {
    ClassifySetTerm();
    return;
  }
  TScriptStatementKind kind = ssSetOther;
  if (word) {
    // These keywords count only as bare words; the second list below is tried for any type of
    // token.
    kind = KindOfWord(Reader, {{"DOCUMENTATION", ssSetDocumentation},
                               {"AUTODDL", ssSetAutoDDL},
                               {"AUTO", ssSetAutoDDL},
                               {"STOPONERROR", ssSetStopOnError},
                               {"SQL", ssSetSQLDialect}});
    // An unlisted SET must not stay ssOtherStatement, because that kind goes to the server while
    // RunStatementHandler drops ssSetOther.
    if (kind == ssOtherStatement) kind = ssSetOther;
  }
  if (kind == ssSetOther) {
    kind = KindOfWord(Reader, {{"GENERATOR", ssSetGenerator},
                               {"NAMES", ssSetNames},
                               {"STATISTICS", ssSetStatistics},
                               {"BLOBFILE", ssSetBlobFile},
                               {"PARAMFILE", ssSetParamFile},
                               {"CLIENTLIB", ssSetClientLib},
                               {"GARBAGE_COLLECT", ssSetGarbageCollect},
                               {"TRPARAMS", ssSetTrParams}});
    if (kind == ssOtherStatement) kind = ssSetOther;
  }
  // The token after the keyword becomes the name: SET GENERATOR G TO 5 gives G.
  ClassifyNamedAfterNext(kind);
}

// SET TERM: the new terminator is in force from the next character on, so
// the old terminator that ends this statement reads as a word.
void TpFIBScript::ClassifySetTerm() {
  ClassifierNext();
  // Without a word to use as terminator nothing changes: the old one stays in force and the
  // statement is collected as ssOtherStatement.
  if (Reader.TokenType != ttWord) {
    NameByRuleN();
    return;
  }
  // Saved before it is overwritten, for the check below. In SET TERM ^ ; with ";" in force,
  // Terminator becomes "^" and the next token must be ";".
  const std::string oldTerminator = Reader.Terminator;
  Reader.Terminator = Reader.TokenText;
  Reader.NextToken();
  // Reported only while executing. The new terminator is already in force by then, whatever the
  // check finds.
  if (ExecutionEnabled && Reader.TokenText != oldTerminator)
    ReportError(nullptr, "Incorrect SET TERM statement!", "");
  kind_ = ssSetTerm;
  // ClassifyStatement skips the collector for this kind, so the text gathered so far is dropped
  // here and the next statement is made to start at the reader's position.
  Reader.ClearAccumulator();
  statementStart_ = Reader.Position;
}

void TpFIBScript::ClassifyCreate() {
  ClassifierNext();
  const bool unique = Reader.TokenIs("UNIQUE");
  if (unique) ClassifierNext();
  if (IsOrderingWord(Reader)) {
    ClassifierNext();
    if (!Reader.TokenIs("INDEX")) return NameByRuleN();
  } else if (unique && !Reader.TokenIs("INDEX")) {
    return NameByRuleN();
  } else if (Reader.TokenIs("GLOBAL")) {
    ClassifierNext();
    if (!Reader.TokenIs("TEMPORARY")) return NameByRuleN();
    ClassifierNext();
    if (!Reader.TokenIs("TABLE")) return NameByRuleN();
  } else if (Reader.TokenIs("OR")) {
    ClassifierNext();
    if (!Reader.TokenIs("ALTER")) return NameByRuleN();
    ClassifierNext();
    const TScriptStatementKind kind =
        KindOfWord(Reader, {{"TRIGGER", ssCreateTrigger}, {"PROCEDURE", ssCreateProcedure}});
    // Only triggers and procedures have a kind for CREATE OR ALTER, the same one as for plain
    // CREATE.
    if (kind == ssOtherStatement) return NameByRuleN();
    return ClassifyNamedAfterNext(kind);
  }
  // Indexes with UNIQUE or a sort order and global temporary tables arrive here on INDEX or TABLE,
  // so they get the same kinds as the plain forms. SEQUENCE is a second word for GENERATOR.
  const TScriptStatementKind kind = KindOfWord(Reader, {{"DATABASE", ssCreateDatabase},
                                                        {"DOMAIN", ssCreateDomain},
                                                        {"TABLE", ssCreateTable},
                                                        {"VIEW", ssCreateView},
                                                        {"PROCEDURE", ssCreateProcedure},
                                                        {"TRIGGER", ssCreateTrigger},
                                                        {"EXCEPTION", ssCreateException},
                                                        {"GENERATOR", ssCreateGenerator},
                                                        {"SEQUENCE", ssCreateGenerator},
                                                        {"INDEX", ssCreateIndex},
                                                        {"ROLE", ssCreateRole},
                                                        {"SHADOW", ssCreateShadow}});
  if (kind == ssOtherStatement) return NameByRuleN();
  ClassifyNamedAfterNext(kind);
  // DROP DATABASE later reads its name from this field, as it does after CONNECT.
  if (kind == ssCreateDatabase) DatabaseName = objectName_;
  if (kind == ssCreateException) {
    ClassifierNext();
    const std::string& message = Reader.TokenText;
    // The message's first character is passed as the quote to strip, so the empty case must be
    // ruled out before message[0] is read.
    secondName_ = message.empty() ? "" : DequoteString(message, message[0]);
  }
}

void TpFIBScript::ClassifyRecreate() {
  ClassifierNext();
  const TScriptStatementKind kind = KindOfWord(Reader, {{"TABLE", ssRecreateTable},
                                                        {"VIEW", ssRecreateView},
                                                        {"PROCEDURE", ssRecreateProcedure},
                                                        {"TRIGGER", ssRecreateTrigger}});
  // An unlisted type leaves ssOtherStatement, and the type word itself becomes the name.
  // ClassifyAlter and ClassifyDrop end the same way.
  if (kind == ssOtherStatement) return NameByRuleN();
  ClassifyNamedAfterNext(kind);
}

void TpFIBScript::ClassifyAlter() {
  ClassifierNext();
  // SEQUENCE has a kind of its own here, while CREATE and DROP fold it into the generator kinds.
  const TScriptStatementKind kind = KindOfWord(Reader, {{"DATABASE", ssAlterDatabase},
                                                        {"DOMAIN", ssAlterDomain},
                                                        {"TABLE", ssAlterTable},
                                                        {"PROCEDURE", ssAlterProcedure},
                                                        {"TRIGGER", ssAlterTrigger},
                                                        {"EXCEPTION", ssAlterException},
                                                        {"SEQUENCE", ssAlterSequence},
                                                        {"INDEX", ssAlterIndex}});
  if (kind == ssOtherStatement) return NameByRuleN();
  ClassifyNamedAfterNext(kind);
}

void TpFIBScript::ClassifyDrop() {
  ClassifierNext();
  if (Reader.TokenIs("DATABASE")) {
    kind_ = ssDropDatabase;
    ClassifierNext();
    // The statement carries no name, so the one stored by ClassifyConnect or ClassifyCreate is
    // used.
    objectName_ = DatabaseName;
    return;
  }
  // The type takes two words here, so it is handled ahead of the one-word list: DROP EXTERNAL
  // FUNCTION F gives F.
  if (Reader.TokenIs("EXTERNAL")) {
    ClassifierNext();
    if (!Reader.TokenIs("FUNCTION")) return NameByRuleN();
    return ClassifyNamedAfterNext(ssDropExternalFunction);
  }
  const TScriptStatementKind kind = KindOfWord(Reader, {{"DOMAIN", ssDropDomain},
                                                        {"TABLE", ssDropTable},
                                                        {"VIEW", ssDropView},
                                                        {"PROCEDURE", ssDropProcedure},
                                                        {"TRIGGER", ssDropTrigger},
                                                        {"EXCEPTION", ssDropException},
                                                        {"GENERATOR", ssDropGenerator},
                                                        {"SEQUENCE", ssDropGenerator},
                                                        {"INDEX", ssDropIndex},
                                                        {"ROLE", ssDropRole}});
  if (kind == ssOtherStatement) return NameByRuleN();
  ClassifyNamedAfterNext(kind);
}

void TpFIBScript::ClassifyUpdate() {
  kind_ = ssUpdate;
  ClassifierNext();
  // In a plain UPDATE T the token already read is the table.
  if (!Reader.TokenIs("OR")) return NameByRuleN();
  ClassifierNext();
  if (!Reader.TokenIs("INSERT")) return;
  ClassifyNamedAfterNext(ssUpdateOrInsert);
}

void TpFIBScript::ClassifyDescribe() {
  ClassifierNext();
  // FIELD and COLUMN are two words for one kind.
  kind_ = KindOfWord(Reader, {{"DOMAIN", ssDescribeDomain},
                              {"TABLE", ssDescribeTable},
                              {"VIEW", ssDescribeView},
                              {"PROCEDURE", ssDescribeProcedure},
                              {"TRIGGER", ssDescribeTrigger},
                              {"FUNCTION", ssDescribeFunction},
                              {"EXCEPTION", ssDescribeException},
                              {"GENERATOR", ssDescribeGenerator},
                              {"ROLE", ssDescribeRole},
                              {"FIELD", ssDescribeField},
                              {"COLUMN", ssDescribeField},
                              {"PARAMETER", ssDescribeParameter}});
  if (kind_ == ssOtherStatement) return NameByRuleN();
  ClassifierNext();
  NameByRuleQ();
}

void TpFIBScript::ClassifyComment() {
  ClassifierNext();  // ON
  ClassifierNext();
  if (Reader.TokenIs("COLUMN") || Reader.TokenIs("PARAMETER")) {
    kind_ = Reader.TokenIs("COLUMN") ? ssCommentOnColumn : ssCommentOnParameter;
    std::string name;
    // A column or parameter name is three tokens, owner, dot and member, joined again: T, "." and
    // C become T.C.
    for (int i = 0; i < 3; ++i) {
      ClassifierNext();
      name += Reader.TokenText;
    }
    // Checks only the last of the three. If the statement ends early, ClassifierNext stays on the
    // terminator, which is no name, and the partly joined text is thrown away.
    const bool named = Reader.TokenType == ttQuotedName || Reader.TokenType == ttWord;
    objectName_ = named ? name : "";
    return;
  }
  kind_ = KindOfWord(Reader, {{"DATABASE", ssCommentOnDatabase},
                              {"DOMAIN", ssCommentOnDomain},
                              {"TABLE", ssCommentOnTable},
                              {"VIEW", ssCommentOnView},
                              {"PROCEDURE", ssCommentOnProcedure},
                              {"TRIGGER", ssCommentOnTrigger},
                              {"EXTERNAL", ssCommentOnExternalFunction},
                              {"EXCEPTION", ssCommentOnException},
                              {"GENERATOR", ssCommentOnGenerator},
                              {"ROLE", ssCommentOnRole}});
  if (kind_ == ssOtherStatement) kind_ = ssCommentOn;
  ClassifierNext();
  // EXTERNAL FUNCTION: the name follows the second word.
  if (kind_ == ssCommentOnExternalFunction && Reader.TokenIs("FUNCTION")) ClassifierNext();
  NameByRuleQ();
  // COMMENT ON DATABASE has no name; the token read in its place is the IS before the text, which
  // must not be kept.
  if (kind_ == ssCommentOnDatabase) objectName_.clear();
}

void TpFIBScript::ClassifyExecute() {
  ClassifierNext();
  kind_ = KindOfWord(Reader, {{"PROCEDURE", ssExecuteProcedure},
                              {"BLOCK", ssExecuteBlock},
                              {"VLMBLOCK", ssExecuteVLMBlock}});
  ClassifierNext();
  // A VLMBLOCK keeps the empty name set by ClassifyStatement, although the token after it has been
  // read.
  if (kind_ != ssExecuteVLMBlock) NameByRuleQ();
}

void TpFIBScript::ClassifyBatch() {
  ClassifierNext();
  // The type test limits the match to a bare word, so a quoted "START" is refused.
  if (Reader.TokenType == ttWord && Reader.TokenIs("START")) {
    kind_ = ssBatchStart;
  } else if (Reader.TokenType == ttWord && Reader.TokenIs("EXECUTE")) {
    kind_ = ssBatchExecute;
  } else {
    // The kind stays ssOtherStatement after the report. No TScriptStatement is passed to the
    // classifier, hence the null.
    ReportError(nullptr, "Invalid BATCH statement: must be BATCH START or BATCH EXECUTE.", "");
    NameByRuleN();
  }
}

}  // namespace quaver
