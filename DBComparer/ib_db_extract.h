// The live database reader: fills a structure from the system tables of an
// InterBase/Firebird database through a TDBCCustomConnection, kind by kind
// in sixteen steps, then parses the stored bodies for their dependencies.
#pragma once

#include <memory>
#include <exception>
#include <string>

#include "DBComparer/extract.h"
#include "platform/rtl/variant.h"

namespace quaver {

class TDBCCustomConnection;
class TDBCQuery;
class TFldData;
class TObjs;
class TCtrData;
class TGntData;
class TField;

class TIBDBExtract : public TCustomExtract {
 public:
  TIBDBExtract();
  ~TIBDBExtract() override;
  const char* ClassName() const override { return "TIBDBExtract"; }

  TDBCCustomConnection* DBCConnection() const { return connection_; }
  // Not owned: the reader forgets a connection that is freed.
  void SetDBCConnection(TDBCCustomConnection* value);

  // True when the structure was read without an error.
  bool ExtractDatabase() override;
  // A failure that ends the read leaves it as that exception rather than as
  // an error message: the structure holds only part of the database.
  bool RaiseReadFailure = false;

  // The shared decoders, public for their own tests.
  // Sets the column's precision, scale and exact-numeric type; a Null
  // precision counts as 0.
  void DecodeNumericType(int fieldType, int subType, bool precisionAvailable, TFldData& column, int scale,
                         const Variant& precision) const;
  // A stored default clause as its bare value.
  static std::string StripDefaultSource(const std::string& text);
  // What stands before that value: the word DEFAULT, "=", as stored.
  static std::string DefaultWord(const std::string& text);
  // The text without block comments outside quotes.
  static std::string RemoveBlockComments(const std::string& text);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // The server features the probe finds, by the probe's codes.
  struct TFeatures {
    bool FieldPrecision = false;          // 2
    bool RelationType = false;            // 6
    bool GeneratorDescription = false;    // 7
    bool RoleDescription = false;         // 8
    bool RoleSystemFlag = false;          // 9
    bool Roles = false;                   // 10
    bool UpdateRule = false;              // 11
    bool DeleteRule = false;              // 12
    bool ArgumentPrecision = false;       // 13
    bool ParameterMechanism = false;      // 14
    bool ParameterDefault = false;        // 15
    bool ParameterCollation = false;      // 16
    // Firebird 3's catalogue: packages, PSQL functions, identity columns,
    // 64-bit trigger types and system flags beyond 1.
    bool Firebird3 = false;               // 17
  };

  TObjs& Objs() const;
  bool Cancelled() const;
  void CopyConnectionOptions();
  // The message of a read's failure; one naming each name the database's
  // set cannot hold when such a name failed it.
  std::string FailureText(const std::exception& error) const;
  // Names the connection's set cannot hold, in the sentences FailureText
  // gives; "" where it holds them all. The catalogue is read over NONE,
  // where no name fails, but what is read is written in that set.
  std::string UnwritableNames() const;
  // The failure as the exception to raise, its message the failure text.
  std::exception_ptr FailureException(const std::exception& error) const;
  void ProbeServerFeatures();
  void ExtractAllKinds();
  void ParseBodies();
  void LogNextLine(const std::string& text);
  void FullLog(const std::string& text);
  // "(flag <> 1 or flag is null)", or on Firebird 3 "= 0": identity
  // generators and other system objects carry further values there.
  std::string UserObjects(const std::string& flagColumn) const;
  // The line that keeps constraints of system relations out (alias C).
  std::string OnUserRelations() const;
  // The VLM filter line when IgnoreVLMObjects is on.
  std::string VLMFilter(const std::string& line) const;
  // Runs a count query when step progress is listened to; 0 otherwise.
  int CountRows(const std::string& sql);
  void StepStart(int total, const std::string& caption);
  void StepDone(int total, int n, const std::string& name);
  void OpenMain(const std::string& sql);
  void SetParam(TDBCQuery& query, const std::string& name, const Variant& value);

  void ExtractFunctions();
  void ReadFunctionArguments(class TUdfData& function, int returnArgument, TDBCQuery& arguments);
  void ExtractDomains();
  void ExtractCollations();
  void ExtractTables();
  void ReadTableColumns(class TTblData& table, TDBCQuery& columns);
  void ReadFieldDimensions(TFldData& column, const std::string& fieldSource);
  void ExtractViews();
  void ExtractGenerators();
  void ExtractProcedures();
  void ReadProcedureParams(class TPrcData& procedure, TDBCQuery& params);
  void ExtractTriggers();
  void ExtractIndices();
  void ExtractExceptions();
  void ExtractUniques();
  void ExtractPrimaryKeys();
  void ExtractForeignKeys();
  void ExtractChecks();
  void ExtractRoles();
  void ExtractGrants();
  void StoreGrant(std::unique_ptr<TGntData> grant);
  // The system-name and index-name rules of the constraint steps.
  void SetConstraintNames(TCtrData& constraint, const std::string& name, const std::string& indexName,
                          const Variant& indexType) const;
  // The field's default and its word from a stored default clause.
  static void SetDefault(TFldData& field, const std::string& stored);
  // Typed by a domain: 94, the domain's name, no check; a default equal to
  // the domain's dropped unless it is the field's own. False when the
  // domain was not read.
  bool TypeByDomain(TFldData& field, const std::string& domainName, bool ownDefault) const;
  // Field type, model type and, for a blob, its sub-type name.
  void SetFieldType(TFldData& field, int fieldType) const;
  bool Precision() const { return features_.FieldPrecision; }
  // Type, lengths, sub type and precision of one row, with the names of
  // its columns.

  TDBCCustomConnection* connection_ = nullptr;
  std::unique_ptr<TDBCQuery> main_;
  TFeatures features_;
};

}  // namespace quaver
