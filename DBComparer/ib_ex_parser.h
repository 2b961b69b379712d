// The body parser: procedure and trigger bodies, view selects, checks,
// computed columns and index expressions parsed for what they depend on.
#pragma once

#include <unordered_set>
#include <vector>

#include "DBComparer/ib_parser.h"

namespace quaver {

class TViwData;

// One SELECT, INSERT, UPDATE, DELETE or expression body being parsed.
struct TSelectContext {
  std::vector<std::string> Tables;
  std::vector<std::string> Aliases;
  bool SecondPass = false;
};

class TIbExParser : public TIbParser {
 public:
  explicit TIbExParser(TObjs* objs);
  ~TIbExParser() override;
  const char* ClassName() const override { return "TIbExParser"; }

  // Parses the stored body of an object of the container for its links.
  void ParseBody(TDbObj* obj);
  void ReadBody(TDbObj* obj, size_t start = 0) override;
  std::string ReadDefault(TFldData& field) override;
  void Error(const std::string& text) override;
  bool ReadingBody() const override { return bodyObj_ != nullptr; }

  // Parentheses, blocks and selects nest at most this deep.
  static constexpr int MaxNesting = 200;

 protected:
  void ParseObjectBody(TDbObj* obj);

 private:
  // Counts one level of nesting; past the limit the body parse stops with
  // one error instead of running out of stack.
  class NestingGuard {
   public:
    explicit NestingGuard(TIbExParser& parser) : parser_(parser) {
      if (++parser_.depth_ > MaxNesting && !parser_.tooDeep_) {
        parser_.Error("Nesting too deep.");
        parser_.tooDeep_ = true;
      }
    }
    ~NestingGuard() { --parser_.depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

   private:
    TIbExParser& parser_;
  };
  bool Stopped() const { return tooDeep_ || token_ == tkEOF; }
  bool InFirstPass() const { return !contexts_.empty() && !contexts_.back().SecondPass; }
  void PushContext(bool secondPass);
  void PopContext() { contexts_.pop_back(); }
  // Skips tokens up to the ")" that closes the current level.
  void SkipToClose();
  void ExpectStatementEnd();
  // After the nesting error: on to the end of the statement.
  void FinishTooDeep(bool semicolonEnds);

  // Blocks and statements.
  void ParseDeclarations();
  void ParseSubRoutine();
  void ParseParameters();
  void SkipStatementOptions();
  void ParseBlock();
  void ParseStatement();
  void ParseIdentifierStatement();
  void ParseAssignment();
  void ParseExecute();
  void ParseFor();
  void ParseWhen();
  void ParseInto();
  void ParseExpressionList();

  // Queries.
  void ParseSelect();
  void ParseSelectHead();
  void ParseSelectList(bool orderBy);
  // The name a select item gives its column when it is only a column,
  // perhaps qualified; "" for anything else. The item starts at item.
  std::string ItemColumnName(const LexerState& item);
  void ParseFromList();
  void ParseFromItem();
  void ParseSelectTail();
  void ParseSubquery();
  void ParseWith();
  void ParseInsert();
  void ParseUpdate();
  void ParseDelete();
  void ParseChangeTail();
  void ParseReturning();
  void ParseMerge();
  void ParseTargetTable(std::string& table);
  void ParsePlan();
  void ParsePlanItem();
  void ParseRows();

  // Expressions.
  void ParseCondition();
  void ParseComparison();
  void ParseOperand();
  void ParseTerm();
  void ParseFactor();
  void ParseIdentifierFactor();
  void ParseCastType();
  void ParseFunction(const std::string& name);
  void ParseArguments();
  void ParseWindow();
  void ParseContextColumn();
  void ResolveColumn(const std::string& qualifier, const std::string& column);
  TDbObj* FindRelation(const std::string& name) const;
  std::string ObjectPrefix() const;

  std::unordered_set<std::string> variables_;
  std::vector<TSelectContext> contexts_;
  TDbObj* bodyObj_ = nullptr;
  // The view whose outermost select names its columns.
  TViwData* namedView_ = nullptr;
  int depth_ = 0;
  bool tooDeep_ = false;
};

}  // namespace quaver
