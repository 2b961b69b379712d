#include "block/parse_entry.h"

#include "block/identifiers.h"
#include "block/parse_actions.h"
#include "block/parser_keywords.h"
#include "block/parser_messages.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"

namespace quaver {

int32_t LastParseDialect = 3;

namespace {

enum class TParseKind { Block, PSQL, ExecuteBlock };

constexpr int32_t kBlockKeyword = 470;

void BuildKeywords(TKeywordList& keywords, TParseKind kind, int32_t dialect, uint8_t serverVersion) {
  RegisterSQLKeywords(keywords, serverVersion, dialect);
  if (kind == TParseKind::Block) RegisterBlockKeywords(keywords);
  if (kind == TParseKind::ExecuteBlock) keywords.Add("BLOCK", kBlockKeyword);
}

// Cursor selects without their closing parenthesis, default values as written.
void CutTexts(TParseContext& ctx, const std::string& text) {
  auto cut = [&text](int32_t start, int32_t count) {
    if (start < 1 || count <= 0 || static_cast<size_t>(start - 1) >= text.size()) return std::string();
    return text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
  };
  for (int i = 0; i < ctx.Cursors.Count(); ++i) {
    TSQLCursor* cursor = ctx.Cursors.Items(i);
    cursor->SelectText = cut(cursor->TextStart, cursor->TextEnd - cursor->TextStart - 1);
  }
  for (int i = 0; i < ctx.Vars.Count(); ++i) {
    TVar* var = ctx.Vars.Items(i);
    bool has = var->DefaultStart > 0 && var->DefaultEnd > 0;
    var->DefaultText = has ? cut(var->DefaultStart, var->DefaultEnd - var->DefaultStart) : std::string();
  }
}

// Statements that got no kind and declarations cut short are dropped. A
// parse that stopped early leaves compounds open and without a kind: what
// refers to them refers to nothing once they are gone.
void RemoveLeftovers(TParseContext& ctx) {
  auto dropped = [](const TVLMProcStatement* stmt) { return stmt && stmt->Kind == skNone; };
  for (int i = 0; i < ctx.Statements.Count(); ++i) {
    TVLMProcStatement& stmt = *ctx.Statements.Items(i);
    for (TVLMProcStatement** link : {&stmt.Enclosing, &stmt.FirstOfBody, &stmt.FirstOfElse, &stmt.FirstOfFinally})
      if (dropped(*link)) *link = nullptr;
  }
  std::erase_if(ctx.OpenStatements, dropped);
  if (dropped(ctx.CurrentStatement)) ctx.CurrentStatement = nullptr;
  for (int i = ctx.Statements.Count() - 1; i >= 0; --i)
    if (ctx.Statements.Items(i)->Kind == skNone) ctx.Statements.Delete(i);
  for (int i = ctx.Vars.Count() - 1; i >= 0; --i)
    if (ctx.Vars.Items(i)->Name.empty()) ctx.Vars.Delete(i);
}

// At most one hint per variable: never used, assigned but never read, read
// but never assigned.
void AddUsageHints(TParseContext& ctx) {
  for (int i = 0; i < ctx.Vars.Count(); ++i) {
    const TVar& var = *ctx.Vars.Items(i);
    bool assigned = var.Flags & vfAssigned;
    bool read = var.Flags & vfRead;
    uint8_t kind;
    if (!assigned && !read) kind = pekNeverUsed;
    else if (assigned && !read && var.VarKind != vkOutput) kind = pekNeverRead;
    else if (read && !assigned && var.VarKind != vkInput) kind = pekNotInitialized;
    else continue;
    ctx.Errors.Add(kind, var.Name, var.NamePos, var.NameLength, true, var.VarKind);
  }
}

void RunParser(TParseState& state) {
  RunBlockParser(state);
  if (state.StackOverflow)
    throw Exception(Format("yyerror: %s, yystate=%d, yylineno=%d",
                           {"yyparse stack overflow", int64_t{state.OverflowState}, int64_t{state.Lexer.LineNo()}}));
}

std::unique_ptr<TParseContext> Parse(const std::string& text, int32_t dialect, uint8_t serverVersion,
                                     TParseKind kind) {
  auto ctx = std::make_unique<TParseContext>();
  ctx->Dialect = dialect;
  ctx->ServerVersion = serverVersion;
  ctx->TriggerActive = true;
  LastParseDialect = dialect;
  if (kind != TParseKind::Block) {
    ctx->SourceText = text;
    ExceptionMessageLimit = serverVersion == svFB20 ? 1021 : 78;
  }
  TKeywordList keywords;
  BuildKeywords(keywords, kind, dialect, serverVersion);
  FormatSettingsGuard separators;
  FormatSettings.DecimalSeparator = '.';
  TParseState state(*ctx, text, keywords);
  state.AsksStop = kind == TParseKind::Block;
  RunParser(state);
  ctx->Stopped = state.Stopped;
  CutTexts(*ctx, text);
  RemoveLeftovers(*ctx);
  if (kind != TParseKind::Block && ctx->Errors.ErrorCount() == 0) AddUsageHints(*ctx);
  return ctx;
}

}  // namespace

std::unique_ptr<TParseContext> ParseBlock(const std::string& text, int32_t dialect, uint8_t serverVersion) {
  return Parse(text, dialect, serverVersion, TParseKind::Block);
}

std::unique_ptr<TParseContext> ParsePSQL(const std::string& text, int32_t dialect, uint8_t serverVersion) {
  return Parse(text, dialect, serverVersion, TParseKind::PSQL);
}

std::unique_ptr<TParseContext> ParseExecuteBlock(const std::string& text, int32_t dialect, uint8_t serverVersion) {
  return Parse(text, dialect, serverVersion, TParseKind::ExecuteBlock);
}

}  // namespace quaver
