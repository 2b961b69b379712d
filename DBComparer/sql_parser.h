// The SQL layer of the parser base: comments, the "||" operator, a
// changeable statement terminator, the connection a script names, and the
// links made once every script of a run has been read.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "DBComparer/custom_parser.h"
#include "DBComparer/options.h"

namespace quaver {

class TCtrData;

class TCustomSQLParser : public TCustomParser {
 public:
  explicit TCustomSQLParser(TObjs* objs) : TCustomParser(objs) {}
  const char* ClassName() const override { return "TCustomSQLParser"; }

  TConnectionOptions& ConnectionOptions() { return connectionOptions_; }
  const std::string& LastComment() const { return comment_; }

  void ParseScript(const TStringList& lines, TObjs* objs) override;
  void FinishParse() override;
  // Reads tokens until one of the set (every caller includes 0).
  void SkipTo(const TSymbolSet& codes);
  // The trimmed source from start up to the current token; with keepLead,
  // only its end is trimmed.
  std::string SourceFrom(size_t start, bool keepLead = false) const;
  virtual std::string NameForText(const std::string& name) const { return name; }

 protected:
  void ScanToken() override;
  bool SkipSeparators() override;
  void ReadComment();
  // The held constraints of the given types (a bit per constraint type) by
  // their table's name, each table's in list order.
  using TConstraintsByTable = std::unordered_map<std::string, std::vector<TCtrData*>>;
  TConstraintsByTable ConstraintsByTable(uint32_t types) const;

 private:
  void LinkIndices();
  void LinkConstraints();
  void LinkForeignKeysToKeys();
  void LinkGrants();
  void LinkUsers();
  TConnectionOptions connectionOptions_;
  std::string comment_;
};

}  // namespace quaver
