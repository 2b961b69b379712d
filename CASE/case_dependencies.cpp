// The order of tables and views in a script: each behind what it reads,
// found by parsing view queries and computed fields as block code, each
// text once.
#include <unordered_map>
#include <utility>
#include <vector>

#include "CASE/case_script_producer.h"
#include "CASE/case_table.h"
#include "CASE/dependency_order.h"
#include "block/parse_context.h"
#include "block/parse_entry.h"
#include "block/statement.h"
#include "engine/script_text.h"
#include "platform/regex/regexpr.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

bool StartsWithWord(const std::string& text, const std::string& word) {
  return text.size() > word.size() && StartsText(word, text) && static_cast<unsigned char>(text[word.size()]) >= 1 &&
         static_cast<unsigned char>(text[word.size()]) <= 32;
}

// The query of a view as a block; empty for a view without AS SELECT or
// AS WITH (common table expressions ahead of the SELECT).
std::string ViewQueryBlock(const TCaseView& view) {
  TRegExpr match("[\\x01-\\x20]+AS[\\x01-\\x20]+(SELECT|WITH)(?![A-Za-z0-9_$])");
  match.SetModifierI(true);
  const std::string text = StripComments(view.Text, true);
  if (!match.Exec(text)) return {};
  std::string query = Trim(text.substr(static_cast<size_t>(match.MatchPos(0) - 1 + match.MatchLen(0))));
  if (!query.empty() && query.back() == ';') query.pop_back();
  return "EXECUTE VLMBLOCK AS BEGIN " + UpperCase(match.Match(1)) + " " + query + " INTO :MYVAL; END";
}

std::vector<std::string> ComputedFieldBlocks(const TCaseTable& table) {
  std::vector<std::string> blocks;
  for (int i = 0; i < table.Fields.Count(); ++i) {
    const TCField* field = table.Fields.Items(i);
    if (!field->Generate || field->ComputedBy.empty()) continue;
    std::string expression = Trim(field->ComputedBy);
    if (expression.size() >= 2 && expression.front() == '(' && expression.back() == ')')
      expression = Trim(expression.substr(1, expression.size() - 2));
    if (StartsWithWord(expression, "SELECT"))
      blocks.push_back("EXECUTE VLMBLOCK AS BEGIN " + expression + " INTO :MYVAL; END");
    else if (StartsWithWord(expression, "CASE"))
      blocks.push_back("EXECUTE VLMBLOCK AS BEGIN SELECT " + expression + " FROM RDB$DATABASE INTO :MYVAL; END");
  }
  return blocks;
}

std::vector<std::string> ReadingBlocks(void* object) {
  auto* linkable = static_cast<TLinkableObject*>(object);
  if (auto* view = dynamic_cast<TCaseView*>(linkable)) {
    std::string block = ViewQueryBlock(*view);
    return block.empty() ? std::vector<std::string>{} : std::vector<std::string>{block};
  }
  if (auto* table = dynamic_cast<TCaseTable*>(linkable)) return ComputedFieldBlocks(*table);
  return {};
}

int IndexOfName(const TStringList& list, const std::string& name) {
  for (int i = 0; i < list.Count(); ++i)
    if (SameText(list[i], name)) return i;
  return -1;
}

// A name a WITH statement gives one of its common table expressions reads
// no table or view.
bool IsCommonTable(const TVLMProcStatement& statement, const std::string& name) {
  return statement.Kind == skWith && IndexOfName(statement.Parameters, name) >= 0;
}

using TPositions = std::unordered_map<std::string, int>;

// The positions of the list's entries by upper-cased name; the first of
// equal names.
TPositions PositionsByName(const TStringList& list) {
  TPositions positions;
  for (int i = 0; i < list.Count(); ++i) positions.emplace(UpperCase(list[i]), i);
  return positions;
}

// The positions of the entries that an entry reads.
std::vector<int> ReadEntries(void* object, const TPositions& positions) {
  std::vector<int> read;
  for (const std::string& text : ReadingBlocks(object)) {
    std::unique_ptr<TParseContext> parsed = ParseBlock(text, 3, svUnknown);
    for (int s = 0; s < parsed->Statements.Count(); ++s)
      for (const TNamedValue& used : parsed->Statements.Items(s)->UsedTables) {
        if (IsCommonTable(*parsed->Statements.Items(s), used.Name)) continue;
        if (auto it = positions.find(UpperCase(used.Name)); it != positions.end()) read.push_back(it->second);
      }
  }
  return read;
}

}  // namespace

std::vector<TDependencyCycle> TCaseScriptProducer::ResolveDependencies(TStringList& list) {
  const TPositions positions = PositionsByName(list);
  std::vector<std::vector<int>> reads(list.Count());
  for (int i = 0; i < list.Count(); ++i) {
    CheckStop();
    reads[i] = ReadEntries(list.Objects(i), positions);
  }
  std::vector<std::pair<std::string, void*>> entries;
  for (int i = 0; i < list.Count(); ++i) entries.emplace_back(list[i], list.Objects(i));
  list.Clear();
  std::vector<TDependencyCycle> cycles;
  for (const std::vector<int>& group : DependencyOrder(reads)) {
    if (group.size() > 1) cycles.push_back({list.Count(), static_cast<int>(group.size())});
    for (int i : group) list.AddObject(entries[i].first, entries[i].second);
  }
  return cycles;
}

}  // namespace quaver
