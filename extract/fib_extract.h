// TpFIBExtract: reads the system tables of a connected Firebird database and
// writes a script that recreates it: DDL in dependency order, then data,
// constraints, triggers, descriptions and privileges. One file, one file
// split into numbered parts at a size limit, one file per object, or start
// and finish files around per-table data files, with an index script and a
// batch file that run the parts in one go.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "extract/extract_options.h"
#include "extract/extract_text.h"
#include "extract/unique_file_names.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/regex/regexpr.h"
#include "platform/rtl/dataset.h"
#include "platform/rtl/string_list.h"

namespace quaver {

class TpFIBDatabase;
class TFileStream64;
class TSetAttachment;
struct TPrivilegeRows;

// The record a run hangs on an entry of Tables, Views or Procedures.
struct TObjectSource {
  bool Ready = false;
  std::string Header;  // procedures: from "PROCEDURE " to "AS"
  // Procedures: the header of the stub, which runs before the tables exist.
  std::string StubHeader;
  std::string Text;    // tables and views: the statement; procedures: the body
  bool HasReturns = false;
};

// How a data column's values are written.
enum TDataValueKind : uint8_t {
  dvPlain = 0,
  dvFloat = 1,
  dvString = 2,
  dvDate = 3,
  dvTime = 4,
  dvTimestamp = 5,
  dvScaled = 6,
  dvBlob = 7,
  dvBoolean = 8,
};

struct TDataField {
  std::string Name;
  TDataValueKind Kind = dvPlain;
  int32_t Scale = 0;
};

// "BEFORE INSERT", "ON CONNECT", "AFTER CREATE TABLE OR ALTER PROCEDURE",
// "BEFORE ANY DDL STATEMENT": the event clause of a trigger type.
std::string TriggerTypeText(int64_t type);

// Firebird 3's DDL triggers: a class bit, one bit per event, bit 0 for AFTER.
inline constexpr int64_t DdlTriggerClass = 0x4000;
inline constexpr int64_t DdlAnyStatement = 0x7FFFFFFFFFFFDFFE;
// The bit of a DDL event ("CREATE TABLE"), or -1.
int DdlEventBit(const std::string& event);

// The class library's string list, nothing added.
using TStringListEx = TStringList;

class TpFIBExtract {
 public:
  TpFIBExtract();
  ~TpFIBExtract();
  TpFIBExtract(const TpFIBExtract&) = delete;
  TpFIBExtract& operator=(const TpFIBExtract&) = delete;

  // Table name "=" condition appended to that table's data select.
  TStringList WhereClauses;
  // Table name "=" the columns whose data is extracted.
  TStringList DataTableFields;
  // Names that FormatIdentifier always quotes (sorted).
  TStringList KeyWords;
  TStringListEx Domains, Tables, Views, Procedures, Triggers, Generators, Exceptions, UDFs, Roles, DataTables;

  const std::string& FileName() const { return fileName_; }
  // Also sets BlobFileName: the name with ".lob" for its extension.
  void SetFileName(const std::string& name);
  const std::string& BlobFileName() const { return blobFileName_; }

  TpFIBDatabase* Database() const { return database_; }
  // Binds the component's own transaction and query to the database.
  void SetDatabase(TpFIBDatabase* database);

  int32_t CommitAfter = 500;
  TExtractOptions Options = DefaultExtractOptions;
  bool HasOption(TExtractOption option) const { return (Options & ExtractOptionBit(option)) != 0; }
  bool ReplaceTabs = true;
  int32_t TabWidth = 2;
  bool ExtractBlobs = true;
  const std::string& DateFormat() const { return dateFormat_; }
  void SetDateFormat(const std::string& format);
  const std::string& DateTimeFormat() const { return dateTimeFormat_; }
  // Timestamps written by a picture that ends in the seconds ("ss") keep
  // their ten-thousandths of a second after it.
  void SetDateTimeFormat(const std::string& format);
  // Kept for the caller; the header names the library of Database.
  std::string ClientLibName;

  TExtractNotifyEvent OnBeforeExtractObjects, OnAfterExtractObjects;
  // OnAfterExtractMetaObject fires before an object's text is built,
  // OnBeforeExtractMetaObject after it is written.
  TExtractNotifyEvent OnBeforeExtractMetaObject, OnAfterExtractMetaObject;
  TExtractNotifyEvent OnBeforeExtractRecord, OnAfterExtractRecord;
  TExtractNotifyEvent OnBeforeExtractData, OnAfterExtractData;
  TExtractErrorEvent OnError;

  // Per-object mode: one file per object in OutputDirectory.
  bool VCSFiles = false;
  // Split mode: a start file, one data file per table and a finish file.
  bool SeparateFiles = false;
  const std::string& OutputDirectory() const { return outputDirectory_; }
  // Trimmed; a separator is appended unless it ends in one.
  void SetOutputDirectory(const std::string& path);
  // Limit of a script part and a blob side file in millions of bytes; 0: none.
  uint32_t MaxFileSize = 0;
  bool DDLOnly = false;
  bool DecodeDomains = false;
  bool ExcludeTMP = false;
  bool ExcludeVLM = false;
  bool AlterProceduresOnly = false;
  bool AlterTriggersOnly = false;
  bool UseCreateOrAlter = false;
  bool TypedDateLiterals = false;
  std::array<bool, ExtractListKinds> ExtractAll{};

  // Kinds 0 to 9; other kinds are ignored.
  void SetExtractAll(int kind, bool value);
  void AddObjectName(int kind, const std::string& name);
  void ClearObjectNames(int kind);

  // The whole extraction; database and file failures propagate, with the
  // output written so far left on disk and every file closed.
  void Extract();

  // The script files opened by the run, in order (emptied once the
  // companions are written).
  const TStringList& ScriptFiles() const { return scriptFiles_; }

  // From this many names on, some writers read every object and keep the
  // listed ones instead of filtering by name.
  static constexpr int LargeListCount = 50;

  // The file that takes the texts of the main script in per-object mode.
  static constexpr const char* ObjectModeScriptName = "_vlm$main_.sql";

 private:
  // The list of kinds 0 to 9; none for the others.
  TStringList* ListOf(int kind);

  // The run (extract_run.cpp).
  void ExtractObjects(int mode);
  void ExtractKind(TExtractObject kind);
  void RunWriter(TExtractObject kind);
  void FillAllLists();
  void FillList(TStringList& list, const std::string& sql);
  std::string AllObjectsQuery(TExtractObject kind) const;
  void ProbeServer();
  void ProbeRelationType();
  void ProbeRoles();
  void WriteComputedFieldLines();
  // Names the kinds of objects and grants no writer takes (left_out_writer.cpp).
  void ExtractLeftOutKinds();
  void SortTablesByDependencies();
  void SortViewsByDependencies();
  // Each pair is a dependent name and the name it needs first.
  using TNamePairs = std::vector<std::pair<std::string, std::string>>;
  TNamePairs ReadPairs(const std::string& sql);
  void AttachObjectSources(TStringList& list);
  void FreeObjectSources(TStringList& list);

  // Reading (extract_run.cpp).
  void StartReading();
  void EndReading();
  bool OpenQuery(const std::string& sql);
  // Closes the files and ends the run's reads.
  void EndRunAfterFailure() noexcept;
  std::string FieldText(int index) const;
  // Reading a blob costs several calls into the server, and each blob id
  // fetched is kept by the server until the transaction ends. On Firebird 3
  // a text blob column is selected as LongText, a blob only when its text is
  // long, and ShortText, the text as a string when it is short, further on.
  std::string LongText(const std::string& column) const;
  std::string ShortText(const std::string& column) const;
  bool SourceIsNull(int index, int shortIndex) const;
  std::string SourceText(int index, int shortIndex) const;
  bool FieldIsNull(int index) const;
  int32_t FieldInt(int index) const;

  // Shared text forms (object_writers.cpp).
  std::string Quote(const std::string& name) const;
  std::string TypeText(int typeColumn, int subTypeColumn, int lengthColumn, int scaleColumn, int segmentColumn,
                       int charLengthColumn, int precisionColumn) const;
  std::string ArrayBounds(const std::string& fieldSource);
  std::string SectionHeading(const std::string& title) const;
  // The name filter of a list of fewer than LargeListCount names; for a
  // longer one a condition every row meets, and the writer keeps the listed
  // names itself (the filter's cost grows with the list times the rows).
  std::string ListFilter(const TStringList& list, const std::string& column) const;
  // The names that keep the rows of a query with ListFilter.
  TNameIndex ListedNames(const TStringList& list) const;
  bool ShowsCharacterSet(const std::string& characterSet) const;
  int SqlDialect();
  int64_t GetGeneratorValue(const std::string& name);
  // The statements that set a generator to value, for the database's dialect.
  std::string GeneratorValueText(const std::string& quoted, int64_t value, bool sequences);
  void BeforeObject(TExtractObject kind, const std::string& name);
  void AfterObject(TExtractObject kind, const std::string& name);

  // The writers of this part (object_writers.cpp, table_writers.cpp).
  // The user collations, when domains, tables or procedures are written.
  void ExtractCollations();
  void ExtractCollationDescriptions();
  void ExtractDomains();
  void ExtractExceptions();
  void ExtractGenerators();
  void ExtractUDFs();
  void ExtractRoles();
  void ExtractTables();
  void ExtractViews();

  // The writers of procedures, triggers, constraints, indices, descriptions,
  // privileges and data (their own files).
  void ExtractProcedureHeaders();
  // Adds the parameter of the current row to the lists of both passes.
  void AddProcedureParameter(std::string& inputs, std::string& stubInputs, std::string& outputs,
                             std::string& stubOutputs);
  void ExtractProcedureBodies();
  // The triggers of tables and views.
  void ExtractTriggers();
  void ExtractDatabaseTriggers();
  std::string TriggerQuery(const std::string& condition) const;
  void WriteTriggerPhase(const std::string& condition, const std::string& title);
  void WriteTrigger(const std::string& text, const std::string& name);
  bool WritesSetTermAroundTriggers() const;
  // The text of the trigger of the current row.
  std::string TriggerText(const std::string& prefix, const std::string& source, bool alterForm) const;
  bool UsesSetTerm(bool alterOnly) const;
  std::string BodyTerminator() const;
  // The source with tabs expanded when ReplaceTabs is on.
  std::string CodeSource(const std::string& source) const;
  void ExtractConstraints(TExtractObject kind);
  void ExtractKeys(TExtractObject kind, const std::string& type, const std::string& title, const std::string& order);
  void ExtractForeignKeys();
  void ExtractChecks();
  void ExtractIndices();
  // Names the server gives constraints (INTEG_n): left out, it names them again.
  bool IsSystemConstraintName(const std::string& name);
  std::string IndexClause(const std::string& constraint, const std::string& index, bool descending,
                          bool foreignKey) const;
  // A constraint or index statement: to the script, or appended to its
  // table's file in per-object mode.
  // The heading goes in front of the first statement of the script only.
  void WriteTableStatement(std::string& heading, const std::string& text, const std::string& table, bool trimmed);
  void ExtractDescriptions(TExtractObject kind);
  void ExtractObjectDescriptions(TExtractObject kind, const TStringList& list);
  void ExtractMemberDescriptions(TExtractObject kind, const TStringList& list);
  bool DescribesWithComment() const;
  std::string ObjectDescription(TExtractObject kind, const std::string& name, const std::string& description) const;
  // A column's (owner a table or view) or a parameter's description.
  std::string MemberDescription(TExtractObject kind, const std::string& owner, const std::string& member,
                                const std::string& description) const;
  bool HasColumn(const std::string& relation, const std::string& field);
  void ExtractPrivileges();
  bool PrivilegeGranteeListed(int32_t userType, const std::string& grantee) const;
  bool PrivilegeObjectListed(int32_t objectType, const std::string& object) const;
  bool PrivilegeLeftOut(int32_t userType, int32_t objectType, const std::string& object) const;
  bool AcceptsPrivilege(int32_t userType, const std::string& grantee, int32_t objectType,
                        const std::string& object) const;
  // The group a grantee's statements are filed under; -1: dropped.
  int PrivilegeGroup(int32_t userType, const std::string& grantee, const TStringList& objectTypes) const;
  std::string GrantStatement(const TPrivilegeRows& rows) const;
  // Table data (data_writer.cpp).
  void ExtractData();
  void SortDataTablesByReferences();
  void ExtractTableData(const std::string& table);
  bool PrepareDataFields(const std::string& table);
  std::string GetWhereClause(const std::string& table) const;
  std::string GetDataTableFields(const std::string& table) const;
  // The values of the current row, joined by ", ".
  std::string RowValues();
  std::string DataValue(const TDataField& field, const TFIBXSQLVAR& value);
  std::string DateTimeValue(TFieldType type, const TFIBXSQLVAR& value, const std::string& format,
                            const char* typedWord) const;
  // Reads the rows of the open data select into the script; false when a
  // fetch failed (reported or raised as the select's failure).
  bool WriteTableRows(const std::string& table, const std::string& fullHead);
  // A failed data select or fetch: OnError, or raised without it.
  void DataFailure(const std::string& table, const std::string& message);
  void OpenBlobFile();
  std::string WriteBlobReference(const TFIBXSQLVAR& value);
  // Copies the value to the end of the open blob side file; its reference.
  std::string AppendBlob(const TFIBXSQLVAR& value);
  void CloseBlobFile();

  // Output (extract_output.cpp).
  void ResetRun();
  // Both files closed, the script's pending text written first.
  void CloseStreams();
  void CloseScript();
  void FlushScript();
  void OpenScriptFile(const std::string& name);
  void OpenObjectModeScript();
  // 0600 for the run's first script when its header holds the password.
  mode_t ScriptRights();
  void WriteScript(const std::string& text);
  void WriteObjectFile(const std::string& text, const std::string& name, bool append, const std::string& prefix);
  std::string NextScriptPartName() const;
  void WriteHeader();
  void WriteCreateDatabase();
  void WriteConnect();
  std::string ConnectionParam(const std::string& pattern, const std::string& prefixPattern);
  std::string ConnectionUser();
  std::string ConnectionPassword();
  void WriteCompanions();

  std::string fileName_;
  std::string blobFileName_;
  std::string dateFormat_;
  std::string dateTimeFormat_;
  std::string outputDirectory_;
  TpFIBDatabase* database_ = nullptr;
  // The catalogue is read by query_ over catalogue_, the table data by
  // dataQuery_ over the database (see StartReading).
  std::unique_ptr<TSetAttachment> catalogue_;
  TFIBTransaction transaction_;
  TFIBQuery query_;
  TFIBTransaction dataTransaction_;
  TFIBQuery dataQuery_;
  TRegExpr regExpr_;

  TStringList scriptFiles_;
  // The files of objects and tables in the output directory.
  TUniqueFileNames fileNames_;
  std::string currentScriptFile_;
  TStringList computedFieldLines_;
  std::vector<TDataField> dataFields_;
  // The collations written in this run, each with its description.
  std::vector<std::pair<std::string, std::string>> collations_;
  // The blob side file being written: the name the script gives it and
  // its path on disk.
  std::string blobName_;
  std::string blobPath_;
  // The table whose rows are being written.
  std::string dataTable_;
  std::unique_ptr<TFileStream64> scriptStream_;
  // Text not yet in the script file, and the file's size with it.
  std::string scriptBuffer_;
  int64_t scriptSize_ = 0;
  std::unique_ptr<TFileStream64> blobStream_;
  // Per-object mode: whether the main-script file was made in this run.
  bool objectModeScriptMade_ = false;
  // Owners of the records hung on the entries of a list during its writers.
  std::map<const TStringList*, std::vector<std::unique_ptr<TObjectSource>>> objectSources_;

  // Learned from the server at the start of a run.
  std::string DatabaseCharset;
  // The character set the script's text is in: the connection's, NONE
  // when it names none.
  std::string ScriptCharset;
  bool HasFieldPrecision = false;
  bool HasRelationType = false;
  bool HasRolesTable = false;
  bool HasParameterMechanism = false;
  bool HasUdfArgumentPrecision = false;
  // Firebird 3 and later: system flags on domains and roles, identity
  // columns, stored functions and packages beside the legacy objects.
  bool HasLegacyFlag = false;
};

}  // namespace quaver
