/*
 * Lets the script engine run a block through the TClientBlock interface while a TVLMBlock does the
 * work. Calls go down to the wrapped block, and its error, suspend and progress events come back
 * up through the handlers set on the wrapper. InstallClientBlocks hands the engine the maker of
 * these wrappers.
 */
#include "block/script_block.h"

#include "block/parse_context.h"
#include "block/parser_messages.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "engine/client_block.h"

namespace quaver {
namespace {

class TScriptBlock : public TClientBlock {
 public:
  TScriptBlock() {
    // The lambdas capture this, so the object must stay at one address. OnError is looked up when
    // an error comes, so it may be set after construction.
    block_.OnError = [this](TVLMBlock& block, TVLMProcStatement* stmt, const Exception& e, bool dontRaise) {
      if (OnError) OnError(e, block.ErrorStatementText(stmt), dontRaise);
    };
    block_.OnSuspend = [this](TVLMBlock&) {
      if (OnSuspend) OnSuspend();
    };
    block_.OnProgress = [this](TVLMBlock&, const std::string& message) {
      if (OnProgress) OnProgress(message);
    };
  }

  void SetText(const std::string& text) override { block_.SetText(text); }
  const std::string& Text() const override { return block_.Text(); }
  void Prepare() override { block_.Prepare(); }

  std::string FirstParserError() const override {
    const TParseContext* context = block_.ParseResult();
    if (!context) return {};
    // Warnings are passed over: a block with nothing but warnings gives an empty text, like one
    // with no parse result.
    for (int i = 0; i < context->Errors.Count(); ++i)
      if (!context->Errors.Items(i).IsWarning) return ParserErrorText(context->Errors.Items(i));
    return {};
  }

  bool IsPrepared() const override { return block_.IsPrepared(); }

  void LendDefaultConnection(TpFIBDatabase* database, TFIBTransaction* transaction) override {
    if (TVLMBlockConnection* connection = block_.DefaultConnection()) {
      connection->Database = database;
      connection->Transaction = transaction;
    }
  }

  void Execute() override {
    // Copied at each run, so a timeout changed after Prepare still counts.
    block_.ShellTimeout = ShellTimeout;
    block_.Execute();
  }

  std::vector<TBlockColumn> OutputColumns() override {
    std::vector<TBlockColumn> columns;
    for (const TVar* var : block_.OutputVars())
      columns.push_back({var->Name, var->TypeCode, var->Scale, var->Length, var->Value()});
    return columns;
  }

 private:
  TVLMBlock block_;
};

}  // namespace

void InstallClientBlocks() {
  SetClientBlockMaker([] { return std::make_unique<TScriptBlock>(); });
}

}  // namespace quaver
