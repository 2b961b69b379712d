/*
 * Adds the SQL cases to the base scanner and turns names in the read objects into dependencies.
 * ScanToken and SkipSeparators try their own cases first and hand the rest to TCustomParser. The
 * objects collect in objs_, where FinishParse looks names up and records each match with
 * AddDependency. A name can be used before its object is defined, so linking has to wait until the
 * objects are there.
 */
#include "DBComparer/sql_parser.h"

#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "platform/rtl/strings.h"

namespace quaver {

void TCustomSQLParser::ScanToken() {
  // Set before the terminator test, so that SourceFrom ends ahead of the current token whichever
  // branch makes it.
  tokenStart_ = pos_ - 1;
  // The terminator can change, so it is tested before the operators; one that began with a bar
  // would otherwise be cut up as an operator.
  if (CheckTerminator()) return;
  if (ch_ == '|' && PeekChar() == '|') {
    NextChar();
    NextChar();
    token_ = tkConcat;
    return;
  }
  TCustomParser::ScanToken();
}

bool TCustomSQLParser::SkipSeparators() {
  if ((ch_ == '-' && PeekChar() == '-') || (ch_ == '/' && PeekChar() == '*')) {
    ReadComment();
    return true;
  }
  return TCustomParser::SkipSeparators();
}

void TCustomSQLParser::ReadComment() {
  comment_.clear();
  // Kept now because the two NextChar calls move ch_ past the opening mark.
  const bool block = ch_ == '/';
  NextChar();
  NextChar();
  if (block) {
    // An unclosed block comment ends with the text instead of looping on.
    while (!AtEnd() && !(ch_ == '*' && PeekChar() == '/')) {
      comment_ += ch_;
      NextChar();
    }
    NextChar();
    NextChar();
  } else {
    // Stops in front of the line end, which stays in the input. A lone CR does not end the comment
    // and becomes part of its text.
    while (!AtEnd() && !(ch_ == '\r' && PeekChar() == '\n') && ch_ != '\n') {
      comment_ += ch_;
      NextChar();
    }
  }
  if (TraceFlags & 2) LogLine("Comment: " + comment_);
}

// Tests the current token first, so nothing is read when it is already in the set.
void TCustomSQLParser::SkipTo(const TSymbolSet& codes) {
  while (!codes.test(token_)) NextToken();
}

std::string TCustomSQLParser::SourceFrom(size_t start, bool keepLead) const {
  // Positions are unsigned, so without this test a start behind the token would wrap to a huge
  // length. With start 10 and the token at 25, 15 characters are read.
  if (tokenStart_ <= start) return "";
  const std::string source = ReadSource(start, tokenStart_ - start);
  return keepLead ? TrimRight(source) : Trim(source);
}

void TCustomSQLParser::ParseScript(const TStringList& lines, TObjs* objs) {
  TCustomParser::ParseScript(lines, objs);
  if (objs_) objs_->ConnectionOptions().Assign(connectionOptions_);
}

// The link methods use objs_ without a test of their own and rely on the one here.
void TCustomSQLParser::FinishParse() {
  if (!objs_) return;
  objs_->ResortGrants();
  LinkIndices();
  LinkConstraints();
  LinkForeignKeysToKeys();
  LinkGrants();
  LinkUsers();
}

namespace {

// Gives the name in the form used to look up a constraint's tables. With Schema HR and table EMP,
// Oracle gives HR.EMP; a type not listed here gives plain EMP.
std::string QualifiedTable(TDatabaseType type, const TDbObj& obj, const std::string& table) {
  if (type == dbOracle || type == dbMSSQL || type == dbPostgreSQL) return obj.Schema + "." + table;
  if (type == dbSybaseASA) return obj.SecondName + "." + table;
  return table;
}

}  // namespace

void TCustomSQLParser::LinkIndices() {
  for (int i = 0; i < objs_->Indices.Count(); ++i) {
    auto* index = static_cast<TIdxData*>(objs_->Indices.Objects(i));
    auto* table = dynamic_cast<TTblData*>(objs_->FindTable(index->TableName));
    if (!table) continue;
    AddDependency(index, table);
    for (const std::string& column : index->Columns) AddDependency(index, table->Columns.Find(column));
  }
}

void TCustomSQLParser::LinkConstraints() {
  for (int i = 0; i < objs_->Constraints.Count(); ++i) {
    auto* ctr = static_cast<TCtrData*>(objs_->Constraints.Objects(i));
    auto link = [&](const std::string& tableName, const TStringList& columns) {
      auto* table = dynamic_cast<TTblData*>(objs_->FindTable(QualifiedTable(databaseType_, *ctr, tableName)));
      if (!table) return;
      AddDependency(ctr, table);
      for (const std::string& column : columns) AddDependency(ctr, table->Columns.Find(column));
    };
    link(ctr->TableName, ctr->Columns);
    // These kinds also depend on the table and columns they refer to, so link runs a second time
    // for them.
    if (ctr->ConstraintType == TCtrData::ctForeignKey || ctr->ConstraintType == 7)
      link(ctr->RefTableName, ctr->RefColumns);
  }
}

// Bit n of types stands for constraint type n, so one call can gather several kinds. The pointers
// still belong to objs_.
TCustomSQLParser::TConstraintsByTable TCustomSQLParser::ConstraintsByTable(uint32_t types) const {
  TConstraintsByTable byTable;
  for (int i = 0; i < objs_->Constraints.Count(); ++i) {
    auto* ctr = static_cast<TCtrData*>(objs_->Constraints.Objects(i));
    if (types & (1u << ctr->ConstraintType)) byTable[ctr->TableName].push_back(ctr);
  }
  return byTable;
}

// Each key's column text is made once, each foreign key's once.
void TCustomSQLParser::LinkForeignKeysToKeys() {
  std::unordered_map<const TCtrData*, std::string> keyColumns;
  const TConstraintsByTable keys = ConstraintsByTable(1u << TCtrData::ctPrimaryKey | 1u << TCtrData::ctUnique);
  for (const auto& [table, tableKeys] : keys)
    for (const TCtrData* key : tableKeys) keyColumns.emplace(key, key->GetColumnList());
  for (int i = 0; i < objs_->Constraints.Count(); ++i) {
    auto* fk = static_cast<TCtrData*>(objs_->Constraints.Objects(i));
    if (fk->ConstraintType != TCtrData::ctForeignKey) continue;
    // Only keys of the referenced table are candidates, which spares comparing each foreign key
    // with all keys.
    const auto found = keys.find(fk->RefTableName);
    if (found == keys.end()) continue;
    const std::string columns = fk->GetRefColumnList();
    // The column texts must be equal as a whole, so a key on A alone does not match a reference to
    // A and B. The loop goes on after a match, so that each equal key is linked. The at call finds
    // its entry because keyColumns was filled from the same map.
    for (TCtrData* key : found->second)
      if (keyColumns.at(key) == columns) AddDependency(fk, key);
  }
}

void TCustomSQLParser::LinkGrants() {
  // Object and grantee types share one numbering, so one lookup serves both ends of a grant. A
  // type without a case gives no object.
  auto find = [&](int type, const std::string& name) -> TDbObj* {
    switch (type) {
      case 0: return objs_->FindTable(name);
      case 1: return objs_->FindView(name);
      case 2: return objs_->FindTrigger(name);
      case 5: return objs_->FindProcedure(name);
      case 8: return objs_->FindUser(name);
      case 13: return objs_->FindRole(name);
      default: return nullptr;
    }
  };
  for (int i = 0; i < objs_->Grants.Count(); ++i) {
    auto* grant = static_cast<TGntData*>(objs_->Grants.Objects(i));
    AddDependency(grant, find(grant->ObjectType, grant->ObjectName));
    // Type 0 would send find to the tables, so a grantee of that type is passed over.
    if (grant->GranteeType != 0) AddDependency(grant, find(grant->GranteeType, grant->GranteeName));
  }
}

void TCustomSQLParser::LinkUsers() {
  for (int i = 0; i < objs_->Roles.Count(); ++i) {
    auto* user = static_cast<TRolData*>(objs_->Roles.Objects(i));
    if (user->RoleType == 2) AddDependency(user, objs_->FindLogin(user->LoginName));
  }
}

}  // namespace quaver
