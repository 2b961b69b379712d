// Readers that fill a structure from DDL script files instead of a live
// database: the file handling and run of any dialect, and its
// InterBase/Firebird binding.
#pragma once

#include <memory>

#include "DBComparer/custom_parser.h"
#include "DBComparer/extract.h"
#include "DBComparer/statements.h"
#include "platform/rtl/string_list.h"

namespace quaver {


class TCustomScriptExtract : public TCustomExtract {
 public:
  TCustomScriptExtract() = default;
  ~TCustomScriptExtract() override;
  const char* ClassName() const override { return "TCustomScriptExtract"; }

  TLoadScriptEvent OnLoadScript;

  const std::string& ScriptFileName() const { return scriptFileName_; }
  // Stores the text and expands it into the file list.
  void SetScriptFileName(const std::string& value);
  const TStringList& FileList() const { return fileList_; }
  const TStringList& ScriptLines() const { return scriptLines_; }
  TCustomParser* Parser() const { return parser_.get(); }

  // A new parser for the new structure, with the handlers set now.
  void SetDBStructure(TCustomDBStructure* value) override;
  void SetOnErrorMessage(TErrorMessageEvent handler);
  TMsgManager& GetMessages() override;
  bool ExtractDatabase() override;

 protected:
  virtual std::unique_ptr<TCustomParser> CreateParser();
  virtual void PrepareParser() {}

 private:
  bool ReadFile(const std::string& fileName);

  std::string scriptFileName_;
  TStringList fileList_;
  TStringList scriptLines_;
  std::unique_ptr<TCustomParser> parser_;
};

class TIBScriptExtract : public TCustomScriptExtract {
 public:
  TIBScriptExtract() { DatabaseType = dbInterBase; }
  const char* ClassName() const override { return "TIBScriptExtract"; }
  bool ExtractDatabase() override;

 protected:
  std::unique_ptr<TCustomParser> CreateParser() override;
  // The caller's server version governs keywords and quoting.
  void PrepareParser() override;
};

// The files a file-name text denotes: a list of double-quoted names, or
// one name; each a pattern matched against the file system.
void ExpandScriptFileNames(const std::string& text, TStringList& files);

}  // namespace quaver
