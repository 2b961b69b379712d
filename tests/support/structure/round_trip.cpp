/*
 * Reads two structures, each from a live database or a DDL script, compares them and offers three
 * views of the resulting statement list. Run fills Target and Master before it calls the comparer;
 * Statements, Changes and BeyondHeader then read Exec. The callbacks set in the constructor gather
 * errors and log lines in the object, and success is judged by whether Errors grew.
 */
#include "tests/support/structure/round_trip.h"

#include "platform/fib/database.h"

namespace quaver::test {

StructureComparison::StructureComparison(const CompareSettings& settings) : TStructureComparison(settings.Version) {
  TIBCompareOptions& options = Comparer.IBServerOptions().IBCompareOptions();
  options.UpdateDescriptionMode = settings.DescriptionMode;
  options.GenerateCOMMIT = settings.GenerateCOMMIT;
  // The lambdas hold this, so a copy of the object would still report into the original's lists.
  OnErrorMessage = [this](TComponent*, const std::string& text) { Errors.push_back(text); };
  OnLogNextLine = [this](TComponent*, const std::string& text) { Logged(text); };
}

bool StructureComparison::Read(const StructureSource& source, TDBStructure& structure) {
  // Errors keeps growing over the object's life, so only growth in this call counts: with 2 errors
  // from before, a read that reports none ends at 2 and can still succeed.
  const size_t errorsBefore = Errors.size();
  bool ok = false;
  if (source.IsScript) {
    ok = ReadScript(source.Path, structure);
  } else {
    TpFIBDatabase database;
    database.DBName = source.Path;
    database.DBParams.Add("user_name=SYSDBA");
    if (!source.Password.empty()) database.DBParams.Add("password=" + source.Password);
    database.DBParams.Add("lc_ctype=UTF8");
    ok = ReadLive(database, structure);
  }
  return ok && Errors.size() == errorsBefore;
}

bool StructureComparison::Run(const StructureSource& master, const StructureSource& target) {
  bool ok = Read(target, Target);
  // Read stands to the left of && so that the master is read, and its errors gathered, even when
  // the target failed.
  ok = Read(master, Master) && ok;
  const size_t errorsBefore = Errors.size();
  Comparer.Compare();
  return ok && Errors.size() == errorsBefore;
}

void StructureComparison::Logged(const std::string& text) {
  LogLines.push_back(text);
  if (OnLog) OnLog(text);
}

// A comment is dropped only as the first statement of the list; a later one stays in the result
// and counts as a difference.
std::vector<std::string> StructureComparison::BeyondHeader() const {
  std::vector<std::string> lines = Statements();
  // stoi stops at the bar, so a line "12|text" yields kind 12.
  std::erase_if(lines, [](const std::string& line) { return IsHeaderStatement(std::stoi(line)); });
  // The database options comment opens the header when there is one.
  if (!lines.empty() && Exec.GetStatementCount() && Exec.GetStatement(0)->StatementKind == skComment &&
      lines.front() == "7|" + Exec.GetStatement(0)->Lines.Text())
    lines.erase(lines.begin());
  return lines;
}

bool IsHeaderStatement(int kind) {
  return kind == skConnect || kind == skReConnect || kind == skSet || kind == skSetNames || kind == skSqlDialect;
}

std::vector<std::string> StructureComparison::Statements() const {
  std::vector<std::string> lines;
  for (int i = 0; i < Exec.GetStatementCount(); ++i) {
    const TStatement& s = *Exec.GetStatement(i);
    // An empty comment and one made only of line breaks both give npos here and are skipped.
    if (s.StatementKind == skComment && s.Lines.Text().find_first_not_of("\r\n") == std::string::npos) continue;
    lines.push_back(std::to_string(s.StatementKind) + "|" + s.Lines.Text());
  }
  return lines;
}

std::vector<std::string> StructureComparison::Changes() const {
  std::vector<std::string> lines;
  for (int i = 0; i < Exec.GetStatementCount(); ++i) {
    const TStatement& s = *Exec.GetStatement(i);
    if (IsHeaderStatement(s.StatementKind) || s.StatementKind == skComment) continue;
    lines.push_back(s.Lines.Text());
  }
  return lines;
}

}  // namespace quaver::test
