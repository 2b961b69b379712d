// TCaseScriptProducer: the DDL script of a design document. Domains,
// generators, exceptions, procedure stubs, tables and views in dependency
// order, keys, checks, indices, triggers, procedure bodies and descriptions,
// each section under a boxed title, between the document's pre- and
// post-script. The document's formatting block may rewrite every statement;
// its autoincrement block adds generators and triggers per field.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quaver {

class TCaseTable;
class TDocument;
class TStream64;
class TStringList;
class TVLMBlock;

enum TCaseScriptOption : uint32_t {
  csoUpperCaseNames = 1,
  csoDescriptions = 2,
  csoDescriptionsAsUpdate = 4,
  csoSetGenerators = 8,
};
using TCaseScriptOptions = uint32_t;

// Entries of an ordered list of tables and views that read each other in a
// cycle, which no order of creation resolves: Count entries from First.
struct TDependencyCycle {
  int First = 0;
  int Count = 0;
};

class TCaseScriptProducer {
 public:
  TCaseScriptProducer();
  ~TCaseScriptProducer();
  TCaseScriptProducer(const TCaseScriptProducer&) = delete;
  TCaseScriptProducer& operator=(const TCaseScriptProducer&) = delete;

  void SetDocument(TDocument* document) { Document = document; }
  // Writes the whole script to Stream, or appends it to Text without one.
  // Errors of the formatting block, of the dependency parse and of the
  // stream pass out, and so does a stop signal that comes meanwhile; what
  // was written stays.
  void GenerateScript();
  // The statement as the formatting block rewrites it; unchanged without a
  // block, without an output variable or when the first output is NULL.
  std::string FormatStatement(const std::string& statement);
  void DoFormatStatement(TCaseTable* sender, std::string& statement);
  void WriteText(const std::string& text);
  static std::string MakeBoxedComment(const std::string& title);
  // Moves every table and view of the list (names with their
  // TLinkableObject) behind the tables and views it reads, keeping the given
  // order where nothing needs a change. Entries in a cycle keep their given
  // order after everything they can follow; answers where they stand.
  std::vector<TDependencyCycle> ResolveDependencies(TStringList& list);

  std::string PrimaryKeysText, ForeignKeysText, UniqueKeysText, ChecksText, IndicesText;
  std::string DescriptionsText;
  TCaseScriptOptions Options = 0;
  TDocument* Document = nullptr;
  TStream64* Stream = nullptr;
  std::string Text;
  std::string AutoIncGeneratorsText, AutoIncTriggersText;
  std::unique_ptr<TVLMBlock> FormatBlock;
  std::function<void(TCaseScriptProducer& sender, const std::string& message)> OnProgress;

 private:
  bool UpperNames() const { return (Options & csoUpperCaseNames) != 0; }
  // Raises once a stop signal has come since GenerateScript began.
  void CheckStop() const;
  void Progress(const std::string& message);
  void Header(const std::string& title, bool leading);
  void PrepareFormatBlock();
  void RunAutoIncrementBlock();
  // The CREATE statement of every domain or exception with Generate.
  template <class TList>
  void WriteCreateStatements(const TList& list, const std::string& kind);
  void WriteDomains();
  void WriteGenerators();
  void WriteExceptions();
  void WriteProcedures(bool bodies);
  void WriteTablesAndViews();
  void WriteTable(TCaseTable& table);
  void WriteCollected(const std::string& title, const std::string& text);
  void WriteTriggers();
  // kind: DOMAIN, EXCEPTION, PROCEDURE, TABLE, VIEW or TRIGGER.
  void AddDescription(const std::string& kind, const std::string& formattedName, const std::string& description);
  void AddFieldDescription(const std::string& tableName, const std::string& fieldName,
                           const std::string& description);

  // A stop signal pending when the script began: the host chose to go on.
  bool stopPendingAtStart_ = false;
};

}  // namespace quaver
