// The structure round trip as the compare built-in runs it, through the
// library's structure comparison: each side read from a database file or
// from a DDL script, the target first, then compared into an InterBase
// statement list. Every error and log line is kept.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "DBComparer/options.h"
#include "DBComparer/structure_comparison.h"

namespace quaver::test {

// A side of a comparison: a database file, or a DDL script file.
struct StructureSource {
  static StructureSource Live(const std::string& path, const std::string& password = "") {
    return {path, false, password};
  }
  static StructureSource Script(const std::string& path) { return {path, true, ""}; }
  std::string Path;
  bool IsScript = false;
  std::string Password;
};

// The built-in's settings: DESCRIBE statements, character sets compared,
// and its default version word FB15; the rest are the options tests vary.
struct CompareSettings {
  TUpdateDescriptionType DescriptionMode = udDescribe;
  bool GenerateCOMMIT = false;
  TIBSQLServerVersionType Version = st_FireBird_15;
};

class StructureComparison : public TStructureComparison {
 public:
  explicit StructureComparison(const CompareSettings& settings = {});

  // Reads the target, then the master, and compares; false when a reader
  // or the comparer reported an error.
  bool Run(const StructureSource& master, const StructureSource& target);

  // Reads one side into a structure; false on an error.
  bool Read(const StructureSource& source, TDBStructure& structure);

  // The statements as "kind|text" lines, comments and line breaks left out:
  // what a second comparison must find empty but for the header.
  std::vector<std::string> Statements() const;
  // Only the statements that change the database (no header, no comments).
  std::vector<std::string> Changes() const;
  // What a comparison of equal structures must not hold: every statement
  // but the header and the database's own comment before it.
  std::vector<std::string> BeyondHeader() const;

  std::vector<std::string> Errors;
  std::vector<std::string> LogLines;
  // Called with every log line of the readers and the comparer.
  std::function<void(const std::string&)> OnLog;

 private:
  void Logged(const std::string& text);
};

// Statement texts with a header kind (connect, set, dialect, names).
bool IsHeaderStatement(int kind);

}  // namespace quaver::test
