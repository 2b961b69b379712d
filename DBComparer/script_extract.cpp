/*
 * Turns a text naming script files into a file list, reads each file whole and has a parser fill
 * the database structure from it. SetDBStructure must come first, because it makes the parser that
 * ExtractDatabase works with, and SetScriptFileName must have filled the list. ExtractDatabase
 * then clears the structure, prepares the parser, feeds it file after file through ReadFile and
 * finishes the parse once all were read. The InterBase binding supplies its own parser, sets its
 * server options before the run and takes the SQL dialect back from it afterwards.
 */
#include "DBComparer/script_extract.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DBComparer/ib_ex_parser.h"
#include "DBComparer/objs.h"
#include "platform/os/paths.h"

namespace quaver {
namespace {

// Text between the quote pairs is ignored: "a.sql" "b.sql" gives a.sql and b.sql. An empty pair is
// passed over, and a quote that is never closed ends the search with the names found so far.
std::vector<std::string> QuotedNames(const std::string& text) {
  std::vector<std::string> names;
  size_t at = 0;
  while ((at = text.find('"', at)) != std::string::npos) {
    const size_t end = text.find('"', at + 1);
    if (end == std::string::npos) break;
    if (end > at + 1) names.push_back(text.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return names;
}

// Matches of one pattern, sorted by name so that a run reads them in the
// same order on every machine.
void AddMatches(const std::string& pattern, TStringList& files) {
  const std::string name = NormalizePathDelimiters(pattern);
  const std::string dir = ExtractFilePath(name);
  const std::string mask = ExtractFileName(name);
  // Only * and ? make a pattern; other names are looked up as they stand. A plain name that does
  // not exist is left out without a message, so the list may end up empty, which ExtractDatabase
  // reports.
  if (mask.find_first_of("*?") == std::string::npos) {
    std::error_code error;
    if (!mask.empty() && std::filesystem::exists(name, error)) files.Add(name);
    return;
  }
  std::vector<std::string> found;
  std::error_code error;
  // With the error code given, a directory that cannot be opened yields no entries instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? "." : dir, error)) {
    const std::string file = entry.path().filename().string();
    // FNM_PERIOD keeps names with a leading dot out unless the mask spells the dot: *.sql does not
    // match .old.sql.
    if (fnmatch(mask.c_str(), file.c_str(), FNM_PERIOD) == 0) found.push_back(file);
  }
  std::sort(found.begin(), found.end());
  for (const std::string& file : found) files.Add(dir + file);
}

}  // namespace

void ExpandScriptFileNames(const std::string& text, TStringList& files) {
  files.Clear();
  std::vector<std::string> names;
  // A leading quote and a blank somewhere select the list form, which also covers a single quoted
  // name with a blank in it. An unquoted text is one name, blanks included.
  if (!text.empty() && text.front() == '"' && text.find(' ') != std::string::npos)
    names = QuotedNames(text);
  else if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    names.push_back(text.substr(1, text.size() - 2));
  else if (!text.empty())
    names.push_back(text);
  for (const std::string& name : names) AddMatches(name, files);
}

// The parser's handlers hold a pointer to this object, so it is released while all members still
// exist.
TCustomScriptExtract::~TCustomScriptExtract() { parser_.reset(); }

void TCustomScriptExtract::SetScriptFileName(const std::string& value) {
  scriptFileName_ = value;
  ExpandScriptFileNames(value, fileList_);
}

// The parser is given the address of the structure's objects, so it must not outlive that
// structure.
std::unique_ptr<TCustomParser> TCustomScriptExtract::CreateParser() {
  if (!DBStructure()) return nullptr;
  return std::make_unique<TCustomParser>(&DBStructure()->Objs());
}

// The old parser goes before the structure it points into is exchanged, and the base setter runs
// before CreateParser, which reads DBStructure(). Only handlers already set are passed on: a log,
// debug or progress handler first set later reaches the parser at the next call.
void TCustomScriptExtract::SetDBStructure(TCustomDBStructure* value) {
  parser_.reset();
  TCustomExtract::SetDBStructure(value);
  if (!value) return;
  parser_ = CreateParser();
  if (!parser_) return;
  if (OnErrorMessage) parser_->OnError = [this](TCustomParser*, const std::string& text) { OnErrorMessage(this, text); };
  if (OnLogNextLine) parser_->OnLogLine = [this](TCustomParser*, const std::string& text) { OnLogNextLine(this, text); };
  if (OnDebugMessage) parser_->OnDebug = [this](TCustomParser*, const std::string& text) { OnDebugMessage(this, text); };
  if (OnProgressUpdate)
    parser_->OnProgress = [this](TCustomParser*, int value, int maxValue) { OnProgressUpdate(this, value, maxValue); };
}

void TCustomScriptExtract::SetOnErrorMessage(TErrorMessageEvent handler) {
  OnErrorMessage = std::move(handler);
  if (!parser_) return;
  // Cleared first, so that an empty handler leaves the parser with none.
  parser_->OnError = nullptr;
  if (OnErrorMessage) parser_->OnError = [this](TCustomParser*, const std::string& text) { OnErrorMessage(this, text); };
}

TMsgManager& TCustomScriptExtract::GetMessages() {
  return parser_ ? parser_->Messages() : TCustomExtract::GetMessages();
}

// Needs the parser and the structure, which ExtractDatabase has checked. True means the text was
// read and handed to the parser; statements the parser could not read show up in its messages
// instead.
bool TCustomScriptExtract::ReadFile(const std::string& fileName) {
  bool loaded = false;
  if (OnLoadScript) {
    // The handler replaces the file access altogether, so fileName need not exist on disk. Unless
    // it sets loaded, the file counts as not read.
    OnLoadScript(this, fileName, scriptLines_, loaded);
  } else {
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error)) {
      DoErrorMessage("File not found: " + fileName);
      return false;
    }
    // One item, not split into lines: stored sources keep their line ends.
    std::ifstream file(fileName, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    scriptLines_.Clear();
    if (!bytes.str().empty()) scriptLines_.Add(bytes.str());
    loaded = !file.bad();
  }
  if (!loaded) {
    DoErrorMessage("Script not load: " + fileName);
    return false;
  }
  parser_->ScriptName = fileName;
  parser_->ParseScript(scriptLines_, &DBStructure()->Objs());
  return true;
}

bool TCustomScriptExtract::ExtractDatabase() {
  TCustomExtract::ExtractDatabase();
  if (!DBStructure() || !parser_) {
    DoErrorMessage(std::string("DBStructure not assigned. (") + ClassName() + ") " + Name);
    return false;
  }
  TObjs& objs = DBStructure()->Objs();
  DBStructure()->Clear();
  objs.SourceValue = 2;
  scriptLines_.Clear();
  parser_->Messages().Clear();
  objs.SetDatabaseType(DatabaseType);
  PrepareParser();
  // The structure is already cleared at this point, so a run without files leaves it empty.
  if (fileList_.Count() == 0) {
    DoErrorMessage(std::string("ScriptFileName(s) is empty. (") + ClassName() + ") " + Name);
    return false;
  }
  // Two flags, because they have different effects: a parse error only makes the answer false,
  // while an unread file also prevents FinishParse. Neither stops the loop, so the messages cover
  // all files.
  bool result = true, filesRead = true;
  for (const std::string& fileName : fileList_) {
    if (!ReadFile(fileName)) filesRead = false;
    if (parser_->Messages().HasErrors()) result = false;
  }
  // A statement not read was skipped whole: the rest is finished as a
  // script without it.
  if (filesRead) parser_->FinishParse();
  return filesRead && result;
}

bool TIBScriptExtract::ExtractDatabase() {
  const bool result = TCustomScriptExtract::ExtractDatabase();
  if (auto* parser = dynamic_cast<TIbParser*>(Parser()); parser && DBStructure()) {
    // Taken over even after a failed run, from whatever the parser has seen.
    DBStructure()->Objs().IBServerOptions().DatabaseOptions().SQLDialect = parser->DatabaseDialect();
    // A script with statements not read is not finished: what stands on
    // their objects is left as it is all the same.
    if (!result) parser->LeaveDependantsUnread();
  }
  return result;
}

std::unique_ptr<TCustomParser> TIBScriptExtract::CreateParser() {
  if (!DBStructure()) return nullptr;
  return std::make_unique<TIbExParser>(&DBStructure()->Objs());
}

void TIBScriptExtract::PrepareParser() {
  auto* parser = dynamic_cast<TIbParser*>(Parser());
  if (!parser) return;
  TObjs& objs = DBStructure()->Objs();
  // A script names no on-disk structure: it stands for a database of the
  // server here, Firebird 3, as a live side does.
  objs.IBServerOptions().DatabaseOptions().ODSMajorVersion = kFirebird3ODS;
  // This copy must follow the ODS assignment above, or the parser would work with the former
  // value. The version raised below is set on the parser's options only; the structure keeps the
  // caller's.
  parser->ServerOptions().Assign(objs.IBServerOptions());
  // A script for a Firebird 3 database (by the target's ODS) may use its words.
  if (objs.UsesFirebird3Forms()) parser->ServerOptions().SQLServerVersion = st_FireBird_3x;
}

}  // namespace quaver
