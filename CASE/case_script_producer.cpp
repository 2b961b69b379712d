// The script producer: sections in order, boxes, the formatting block and
// the collected texts.
#include "CASE/case_script_producer.h"

#include "CASE/case_table.h"
#include "CASE/document.h"
#include "block/code_formatter.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "engine/generator_names.h"
#include "engine/script_text.h"
#include "engine/stream64.h"
#include "platform/os/shutdown_signals.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/handle_table.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

const std::string CRLF = "\r\n";
const std::string CRLF2 = "\r\n\r\n";

// Makes an SQL string literal by doubling each apostrophe: it's becomes 'it''s'.
std::string SqlString(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

// Whether a line comment is open at the end of text, so that anything
// appended on the same line would belong to it.
bool EndsInLineComment(const std::string& text) {
  // A marker is appended and the comments are stripped. In "A -- b" the marker disappears with the
  // comment and the result is true; after "A" it remains the last character and the result is
  // false.
  const std::string probe = StripComments(text + "^", true);
  return probe.empty() || probe.back() != '^';
}

// text with the terminator appended, on a new line after a line comment.
std::string Terminated(const std::string& text, const std::string& terminator) {
  return text + (EndsInLineComment(text) ? CRLF : "") + terminator;
}

// The SQL identifier a generator name stands for: quoted names exactly,
// others upper-cased.
std::string GeneratorKey(const std::string& name) {
  // So gen_x and GEN_X give one key, while "gen_x" in quotes stays a different generator.
  return !name.empty() && name[0] == '"' ? name : UpperCase(name);
}

// A line comment naming the entries of a cycle; a line break in a name would
// end the comment, so control characters become blanks.
std::string CycleComment(const TStringList& list, const TDependencyCycle& cycle) {
  std::string names;
  // First and Count refer to the list after reordering: First 4 with Count 3 names the entries 4,
  // 5 and 6.
  for (int i = cycle.First; i < cycle.First + cycle.Count; ++i) names += (names.empty() ? "" : ", ") + list[i];
  // Without the cast, bytes from 128 up could be negative where char is signed and would be
  // blanked too, which would damage non-ASCII names.
  for (char& c : names)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return "-- These read each other in a cycle, which no order of creation resolves: " + names;
}

}  // namespace

TCaseScriptProducer::TCaseScriptProducer() = default;
TCaseScriptProducer::~TCaseScriptProducer() = default;

// The box is 80 columns wide: 76 inside and two at each end. "Domains" has 7 characters, which
// leaves 69 blanks, 34 before and 35 after. A title of 76 or more gets no blanks and a longer one
// sticks out.
std::string TCaseScriptProducer::MakeBoxedComment(const std::string& title) {
  const std::string edge = "/*" + std::string(76, '*') + "*/";
  const int length = static_cast<int>(title.size());
  const int before = length < 76 ? (76 - length) / 2 : 0;
  const int after = length < 76 ? 76 - length - before : 0;
  return edge + CRLF + "/*" + std::string(before, ' ') + title + std::string(after, ' ') + "*/" + CRLF + edge;
}

// Output goes to the stream when one is set and is otherwise gathered in Text, never both. The
// size is passed as 32 bits, so a single piece must stay below 2 GiB.
void TCaseScriptProducer::WriteText(const std::string& text) {
  if (text.empty()) return;
  if (Stream)
    Stream->WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
  else
    Text += text;
}

void TCaseScriptProducer::Progress(const std::string& message) {
  if (OnProgress) OnProgress(*this, message);
}

// Only a signal that arrives after GenerateScript began stops the run. If one was pending at the
// start, this check does nothing for the whole run. The exception leaves what has been written so
// far in the output.
void TCaseScriptProducer::CheckStop() const {
  if (!stopPendingAtStart_ && ShutdownSignalPending()) throw Exception("Scripting the model was stopped by a signal");
}

void TCaseScriptProducer::Header(const std::string& title, bool leading) {
  WriteText((leading ? CRLF2 : "") + MakeBoxedComment(title) + CRLF2);
}

// Runs the document's formatting block with the statement as first input and takes its first
// output. The statement comes back unchanged without a block, without inputs or outputs, or when
// the output is null.
std::string TCaseScriptProducer::FormatStatement(const std::string& statement) {
  if (!FormatBlock || FormatBlock->InputVars().empty()) return statement;
  FormatBlock->Reset();
  // Fetched and tested again after Reset, so that no variable from before it is used.
  const std::vector<TVar*>& inputs = FormatBlock->InputVars();
  if (inputs.empty()) return statement;
  inputs[0]->SetValue(Variant(statement));
  FormatBlock->Execute();
  // A block that fails while running ends the whole script, unlike one that fails to prepare,
  // which is just left out.
  if (const TVLMBlockError* error = FormatBlock->LastError()) throw Exception(error->Message);
  const std::vector<TVar*>& outputs = FormatBlock->OutputVars();
  if (outputs.empty() || outputs[0]->Value().IsNull()) return statement;
  return outputs[0]->Value().AsString();
}

// Handler that WriteTablesAndViews gives each table, so that statements the table builds itself
// pass through the same formatting block.
void TCaseScriptProducer::DoFormatStatement(TCaseTable*, std::string& statement) {
  statement = FormatStatement(statement);
}

// Whatever goes wrong here ends with FormatBlock null, and FormatStatement then returns its input.
// A broken formatting block therefore costs the formatting but not the script.
void TCaseScriptProducer::PrepareFormatBlock() {
  FormatBlock.reset();
  if (Trim(Document->FormatBlockText).empty()) return;
  try {
    FormatBlock = std::make_unique<TVLMBlock>();
    FormatBlock->SetText(Document->FormatBlockText);
    FormatBlock->Prepare();
    // A text with parser errors prepares without raising but cannot run.
    if (!FormatBlock->IsPrepared()) FormatBlock.reset();
  } catch (const Exception&) {
    FormatBlock.reset();
  }
}

// Writes the sections in an order in which later statements can refer to earlier ones. Several
// sections are only collected on the way: tables fill the key, check and index texts, and
// descriptions gather from nearly every step. These texts are emptied first, so a second run does
// not repeat them.
void TCaseScriptProducer::GenerateScript() {
  stopPendingAtStart_ = ShutdownSignalPending();
  PrimaryKeysText.clear();
  ForeignKeysText.clear();
  UniqueKeysText.clear();
  ChecksText.clear();
  IndicesText.clear();
  DescriptionsText.clear();
  AutoIncGeneratorsText.clear();
  AutoIncTriggersText.clear();
  PrepareFormatBlock();
  if (!Document->PreScript.empty()) WriteText(Document->PreScript + CRLF2);
  Progress("Processing autoincrement fields...");
  // Must run before WriteGenerators and WriteTriggers, which write out the two texts it collects.
  RunAutoIncrementBlock();
  WriteDomains();
  WriteGenerators();
  WriteExceptions();
  // Creates the procedures with empty bodies, so that tables, views and triggers can name them.
  // The call with true fills in the bodies once everything they may use exists.
  WriteProcedures(false);
  WriteTablesAndViews();
  Progress("Processing primary keys...");
  // The text was collected by WriteTablesAndViews, so this and the following sections cannot move
  // ahead of it. Primary and unique keys come before the foreign keys that refer to them.
  WriteCollected("Primary keys", PrimaryKeysText);
  WriteCollected("Unique constraints", UniqueKeysText);
  Progress("Processing foreign keys...");
  WriteCollected("Foreign keys", ForeignKeysText);
  Progress("Processing check constraints...");
  WriteCollected("Check constraints", ChecksText);
  Progress("Processing indices...");
  WriteCollected("Indices", IndicesText);
  WriteTriggers();
  WriteProcedures(true);
  // Descriptions are collected whatever the options say; the option only decides whether they are
  // written.
  if (Options & csoDescriptions) {
    Progress("Processing object descriptions...");
    WriteCollected("Object descriptions", DescriptionsText);
  }
  if (!Document->PostScript.empty()) WriteText(CRLF2 + Document->PostScript);
}

void TCaseScriptProducer::WriteCollected(const std::string& title, const std::string& text) {
  // The header is written even when nothing was collected.
  Header(title, true);
  WriteText(text);
}

// Runs the block once for each generated autoincrement field of each generated table. The inputs
// are handles of the document, the table and the field, in that order; the first output is
// generator text and the second trigger text. Any Exception ends the step without stopping the
// script.
void TCaseScriptProducer::RunAutoIncrementBlock() {
  if (Trim(Document->AutoIncrementBlockText).empty()) return;
  HandleTable& handles = HandleTable::Instance();
  std::vector<int32_t> lent;
  // Emptying the list makes a second call harmless, so the call at the end of the method covers
  // just the handles still out when an exception cut a run short.
  auto releaseLent = [&] {
    for (int32_t id : lent) handles.Release(id);
    lent.clear();
  };
  try {
    TVLMBlock block;
    block.SetText(Document->AutoIncrementBlockText);
    block.Prepare();
    TStringList& tables = Document->GetTables();
    for (int t = 0; t < tables.Count(); ++t) {
      auto* table = static_cast<TCaseTable*>(tables.Objects(t));
      if (!table->Generate) continue;
      for (int f = 0; f < table->Fields.Count(); ++f) {
        TCField* field = table->Fields.Items(f);
        if (!field->Generate || !field->AutoIncrement) continue;
        block.Reset();
        if (!block.IsPrepared()) throw Exception("The autoincrement block cannot run");
        lent = {handles.RegisterReference(Document), handles.RegisterReference(table),
                handles.RegisterReference(field)};
        const std::vector<TVar*>& inputs = block.InputVars();
        // Inputs are filled by position: a block with one input gets only the document, and inputs
        // after the third stay unset.
        for (size_t i = 0; i < inputs.size() && i < lent.size(); ++i) inputs[i]->SetValue(Variant(lent[i]));
        block.Execute();
        // Released before the error check, so the handles are returned whether or not the block
        // reported an error.
        releaseLent();
        if (const TVLMBlockError* error = block.LastError()) throw Exception(error->Message);
        const std::vector<TVar*>& outputs = block.OutputVars();
        std::string* collected[] = {&AutoIncGeneratorsText, &AutoIncTriggersText};
        for (size_t i = 0; i < outputs.size() && i < 2; ++i) {
          const Variant& value = outputs[i]->Value();
          if (value.IsNull()) continue;
          const std::string text = value.AsString();
          if (!Trim(text).empty()) *collected[i] += text + CRLF;
        }
      }
    }
  } catch (const Exception&) {
    // The step ends; what was collected stays.
  }
  releaseLent();
}

template <class TList>
void TCaseScriptProducer::WriteCreateStatements(const TList& list, const std::string& kind) {
  for (int i = 0; i < list.Count(); ++i) {
    auto* item = list.Items(i);
    if (!item->Generate) continue;
    // Set before either text is requested, so that the statement and its description are made
    // under the same setting.
    item->UpperCaseNames = UpperNames();
    // The semicolon is added before formatting, so the block sees a complete statement.
    WriteText(FormatStatement(item->GetDDLText() + ";") + CRLF2);
    AddDescription(kind, item->GetFormattedName(), item->Description);
  }
}

void TCaseScriptProducer::WriteDomains() {
  Progress("Processing domains...");
  Header("Domains", false);
  WriteCreateStatements(Document->Domains, "DOMAIN");
}

void TCaseScriptProducer::WriteExceptions() {
  Progress("Processing exceptions...");
  Header("Exceptions", false);
  WriteCreateStatements(Document->Exceptions, "EXCEPTION");
}

// Writes the model's generators together with those that only trigger texts mention, each name
// once. The keys list holds the comparison form of every name in names.
void TCaseScriptProducer::WriteGenerators() {
  Progress("Processing generators...");
  TStringList names;
  TStringList keys;
  // Keys are compared exactly, since GeneratorKey has already folded the unquoted names. Ignoring
  // case here would merge quoted names that differ only in case.
  keys.SetCaseSensitive(true);
  for (int i = 0; i < Document->Generators.Count(); ++i) {
    TCGenerator* generator = Document->Generators.Items(i);
    const std::string name = FormatModelIdentifier(generator->Name, UpperNames());
    names.AddObject(name, generator);
    keys.Add(GeneratorKey(name));
  }
  TStringList& triggers = Document->GetAllTriggers();
  // Only triggers that will be scripted count, so a generator used solely by a switched-off
  // trigger is not added.
  for (int i = 0; i < triggers.Count(); ++i) {
    auto* trigger = static_cast<TCTrigger*>(triggers.Objects(i));
    if (!trigger->Generate) continue;
    trigger->UpperCaseNames = UpperNames();
    TStringList used;
    CollectGeneratorNames(trigger->GetDDLText(), used, false, true);
    for (const std::string& name : used) {
      if (keys.IndexOf(GeneratorKey(name)) >= 0) continue;
      // Added without an object, which is how the loop below knows that there is no stored value
      // to set.
      names.Add(name);
      keys.Add(GeneratorKey(name));
    }
  }
  if (names.Count() > 0) {
    names.SetCaseSensitive(false);
    // From here on names and keys no longer run in parallel; keys is not used again.
    names.Sort();
    Header("Generators", true);
    for (int i = 0; i < names.Count(); ++i) {
      std::string piece = FormatStatement("CREATE GENERATOR " + names[i] + ";") + CRLF;
      if (auto* generator = static_cast<TCGenerator*>(names.Objects(i)); generator && (Options & csoSetGenerators))
        piece += FormatStatement("SET GENERATOR " + names[i] + " TO " + std::to_string(generator->Value) + ";") +
                 CRLF2;
      WriteText(piece);
    }
  }
  // These come ready-made from the autoincrement block and are written as they are, apart from
  // trimming, without FormatStatement.
  if (!Trim(AutoIncGeneratorsText).empty())
    WriteText(CRLF2 + MakeBoxedComment("Generators for autoincrement fields") + CRLF2 + Trim(AutoIncGeneratorsText) +
              CRLF2);
}


// Called twice. Without bodies it writes CREATE PROCEDURE with the parameters, the results and a
// body of just EXIT; with bodies it writes ALTER PROCEDURE with the real declarations and code.
// Procedures can thus call each other whatever their order in the model.
void TCaseScriptProducer::WriteProcedures(bool bodies) {
  Progress("Processing procedures...");
  Header("Procedures", false);
  // Procedure bodies contain semicolons, so the script's terminator is switched to ^ for this
  // section.
  WriteText(FormatStatement("SET TERM ^ ;") + CRLF2);
  for (int i = 0; i < Document->Procedures.Count(); ++i) {
    TCProcedure* procedure = Document->Procedures.Items(i);
    if (!procedure->Generate) continue;
    procedure->UpperCaseNames = UpperNames();
    std::string params, returns, declarations, body;
    try {
      SplitProcedureText(procedure->Text, params, returns, declarations, body);
    } catch (const Exception&) {
      // A text that does not split (no BEGIN) goes out whole as the body,
      // for the server to report.
      params = returns = declarations = {};
      body = procedure->Text;
    }
    std::string statement = (bodies ? "ALTER PROCEDURE " : "CREATE PROCEDURE ") + procedure->GetFormattedName();
    if (!Trim(params).empty()) statement += Trim(params);
    if (!Trim(returns).empty()) statement += CRLF + "RETURNS " + Trim(returns);
    statement += CRLF + "AS";
    if (bodies) {
      if (!Trim(declarations).empty()) statement += CRLF + Trim(declarations);
      statement += CRLF + Trim(body);
    } else {
      statement += CRLF + "BEGIN" + CRLF + "  EXIT;" + CRLF + "END";
      // Added only in the creating pass, or each description would appear twice.
      AddDescription("PROCEDURE", procedure->GetFormattedName(), procedure->Description);
    }
    WriteText(FormatStatement(Terminated(statement, "^")) + CRLF2 + CRLF);
  }
  // Ends with ^ because that is still the terminator in force until this statement has run.
  WriteText(FormatStatement("SET TERM ; ^") + CRLF2);
}

void TCaseScriptProducer::WriteTablesAndViews() {
  Header("Tables and Views", true);
  Progress("Resolving dependencies of tables and views...");
  TStringList list;
  TStringList& tables = Document->GetTables();
  // The list stores untyped pointers that are later cast back to TLinkableObject, so exactly that
  // type must go in. The inner cast restores the type under which the document's list holds the
  // object.
  for (int i = 0; i < tables.Count(); ++i)
    list.AddObject(tables[i], static_cast<TLinkableObject*>(static_cast<TCaseTable*>(tables.Objects(i))));
  TStringList& views = Document->GetViews();
  for (int i = 0; i < views.Count(); ++i)
    list.AddObject(views[i], static_cast<TLinkableObject*>(static_cast<TCaseView*>(views.Objects(i))));
  // The order keeps, so one pass is all a second would give.
  const std::vector<TDependencyCycle> cycles = ResolveDependencies(list);
  // The cycles are recorded while the list is rebuilt, so they come in ascending order of First
  // and one iterator passing along with the loop is enough.
  auto cycle = cycles.begin();
  Progress("Processing tables and views...");
  for (int i = 0; i < list.Count(); ++i) {
    CheckStop();
    // Stands before the first entry of the cycle and names all its entries, including those not
    // generated.
    if (cycle != cycles.end() && cycle->First == i) WriteText(CycleComment(list, *cycle++) + CRLF2);
    auto* object = static_cast<TLinkableObject*>(list.Objects(i));
    if (auto* table = dynamic_cast<TCaseTable*>(object)) {
      table->OnFormatStatement = [this](TCaseTable* sender, std::string& statement) {
        DoFormatStatement(sender, statement);
      };
      // Removes the handler even when WriteTable throws. Otherwise the table would keep a function
      // holding a pointer to this producer, which may be gone by the time it is called.
      struct TDetach {
        ~TDetach() { table.OnFormatStatement = nullptr; }
        TCaseTable& table;
      } detach{*table};
      if (table->Generate) WriteTable(*table);
    } else if (auto* view = dynamic_cast<TCaseView*>(object); view && view->Generate) {
      std::string text = Trim(view->Text);
      if (text.empty() || text.back() != ';') text = Terminated(text, ";");
      WriteText(FormatStatement(text) + CRLF2);
      AddDescription("VIEW", view->GetFormattedName(), view->Description);
    }
  }
}

// Writes only the CREATE text, with the table's own scripts around it. Keys, checks and indices go
// into the collected texts, so that a foreign key is written after every table it could refer to.
void TCaseScriptProducer::WriteTable(TCaseTable& table) {
  table.SetUpperCaseNames(UpperNames());
  std::string piece;
  if (!table.PreScript.empty()) piece += table.PreScript + CRLF2;
  piece += FormatStatement(table.GetCreateText()) + CRLF2 + CRLF;
  if (!table.PostScript.empty()) piece += table.PostScript + CRLF2;
  WriteText(piece);
  AddDescription("TABLE", table.GetFormattedName(), table.Description);
  for (int i = 0; i < table.Fields.Count(); ++i) {
    const TCField* field = table.Fields.Items(i);
    if (!field->Generate) continue;  // not in the table: nothing to describe
    AddFieldDescription(table.GetFormattedName(), field->GetFormattedName(), field->Description);
  }
  const std::pair<std::string*, std::string> parts[] = {
      {&PrimaryKeysText, table.GetPrimaryKeyText()}, {&ForeignKeysText, table.GetForeignKeysText()},
      {&UniqueKeysText, table.GetUniqueKeysText()},  {&ChecksText, table.GetChecksText()},
      {&IndicesText, table.GetIndexesText()},
  };
  for (const auto& [collected, text] : parts)
    if (!text.empty()) *collected += CRLF + text;
}

void TCaseScriptProducer::WriteTriggers() {
  Progress("Processing triggers...");
  Header("Triggers", true);
  WriteText(FormatStatement("SET TERM ^ ;") + CRLF2);
  TStringList& triggers = Document->GetAllTriggers();
  for (int i = 0; i < triggers.Count(); ++i) {
    auto* trigger = static_cast<TCTrigger*>(triggers.Objects(i));
    if (!trigger->Generate) continue;
    trigger->UpperCaseNames = UpperNames();
    // The terminator gets its own line, so a line comment at the end of the trigger cannot swallow
    // it.
    WriteText(FormatStatement(trigger->GetDDLText() + CRLF + "^") + CRLF2);
    AddDescription("TRIGGER", trigger->GetFormattedName(), trigger->Description);
  }
  // Written while ^ is still the terminator, so the autoincrement block has to end its triggers
  // with ^ as well.
  if (!Trim(AutoIncTriggersText).empty())
    WriteText(CRLF2 + MakeBoxedComment("Triggers for autoincrement fields") + CRLF2 + Trim(AutoIncTriggersText) +
              CRLF2);
  WriteText(FormatStatement("SET TERM ; ^") + CRLF2);
}

// Adds a statement that stores an object's description, either as an UPDATE of the system table
// for its kind or as DESCRIBE. A blank description adds nothing; otherwise trailing blanks are cut
// and leading ones kept.
void TCaseScriptProducer::AddDescription(const std::string& kind, const std::string& formattedName,
                                         const std::string& description) {
  if (Trim(description).empty()) return;
  const std::string text = SqlString(TrimRight(description));
  std::string statement;
  if (Options & csoDescriptionsAsUpdate) {
    // Tables and views share RDB$RELATIONS. With the update option a kind passed to this method
    // needs a row here, as its statement is built from it.
    static const struct {
      const char* Kind;
      const char* Table;
      const char* Column;
    } systemTables[] = {
        {"DOMAIN", "RDB$FIELDS", "RDB$FIELD_NAME"},           {"EXCEPTION", "RDB$EXCEPTIONS", "RDB$EXCEPTION_NAME"},
        {"PROCEDURE", "RDB$PROCEDURES", "RDB$PROCEDURE_NAME"}, {"TABLE", "RDB$RELATIONS", "RDB$RELATION_NAME"},
        {"VIEW", "RDB$RELATIONS", "RDB$RELATION_NAME"},       {"TRIGGER", "RDB$TRIGGERS", "RDB$TRIGGER_NAME"},
    };
    // The system tables hold names without quotes, so "My Table" in double quotes is looked up as
    // 'My Table'.
    for (const auto& entry : systemTables)
      if (kind == entry.Kind)
        statement = std::string("UPDATE ") + entry.Table + CRLF + "SET RDB$DESCRIPTION = " + text + CRLF + "WHERE (" +
                    entry.Column + " = " + SqlString(DequoteString(formattedName, '"')) + ");";
  } else {
    statement = "DESCRIBE " + kind + " " + formattedName + " " + text + ";";
  }
  DescriptionsText += FormatStatement(statement) + CRLF2;
}

// Separate from AddDescription because a field is identified by two names, its table's and its
// own, in both forms of the statement.
void TCaseScriptProducer::AddFieldDescription(const std::string& tableName, const std::string& fieldName,
                                              const std::string& description) {
  if (Trim(description).empty()) return;
  const std::string text = SqlString(TrimRight(description));
  const std::string statement =
      (Options & csoDescriptionsAsUpdate)
          ? "UPDATE RDB$RELATION_FIELDS" + CRLF + "SET RDB$DESCRIPTION = " + text + CRLF +
                "WHERE (RDB$RELATION_NAME = " + SqlString(DequoteString(tableName, '"')) +
                ") AND (RDB$FIELD_NAME = " + SqlString(DequoteString(fieldName, '"')) + ");"
          : "DESCRIBE FIELD " + fieldName + " TABLE " + tableName + " " + text + ";";
  DescriptionsText += FormatStatement(statement) + CRLF2;
}

}  // namespace quaver
