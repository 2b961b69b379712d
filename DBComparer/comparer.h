// The structure comparer: pairs a master and a target structure and appends
// to a statement list what turns the target into the master, in one fixed
// order of steps.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DBComparer/component.h"
#include "DBComparer/msg_manager.h"
#include "DBComparer/options.h"
#include "platform/rtl/string_list.h"

namespace quaver {

class TCustomDBStructure;
class TCustomExtract;
class TDmnData;
class TCustomSQLExec;
class TObjs;

class TCustomDBComparer : public TComponent {
 public:
  TCustomDBComparer() = default;
  ~TCustomDBComparer() override;
  const char* ClassName() const override { return "TCustomDBComparer"; }

  TLogNextLineEvent OnLogNextLine;
  TProgressUpdateEvent OnProgressUpdate;
  TErrorMessageEvent OnErrorMessage;
  TDatabaseType DatabaseType = dbAbstract;
  TCmpObjSetType CompareObjects;
  TStringList Warnings;
  TCustomExtract* ExtractorMaster = nullptr;
  TCustomExtract* ExtractorTarget = nullptr;

  TIBComparerOptions& IBServerOptions() { return ibServerOptions_; }
  const TIBComparerOptions& IBServerOptions() const { return ibServerOptions_; }
  void SetIBServerOptions(const TIBServerOptions& value) { ibServerOptions_.Assign(value); }
  TOtherServers& OtherServers() { return otherServers_; }
  TConnectionOptions& ConnectionOptions() { return connectionOptions_; }

  TCustomDBStructure* DBStructureMaster() const { return master_; }
  TCustomDBStructure* DBStructureTarget() const { return target_; }
  void SetDBStructureMaster(TCustomDBStructure* value);
  void SetDBStructureTarget(TCustomDBStructure* value);
  bool ShowFullLog() const { return showFullLog_; }
  void SetShowFullLog(bool value);
  // The assigned list, else the comparer's own.
  TCustomSQLExec* SQLExec() const;
  void SetSQLExec(TCustomSQLExec* value);

  TObjs* MasterObjs() const;
  TObjs* TargetObjs() const;
  // Firebird3Forms for this side's version and the target's ODS.
  bool UsesFirebird3Forms() const;
  std::string QuoteIdentifier(const std::string& name);
  void DoLogNextLine(const std::string& text);
  // The error event, or a message box.
  void DoErrorMessage(const std::string& text);

  virtual bool Extract() { return false; }
  virtual void Compare() {}
  virtual void ExtractAndCompare();

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  void LinkPair();

  std::unique_ptr<TCustomSQLExec> OwnSQLExec;

 private:
  void SetStructure(TCustomDBStructure*& slot, TCustomDBStructure* value, uint8_t role);

  TCustomDBStructure* master_ = nullptr;
  TCustomDBStructure* target_ = nullptr;
  TCustomSQLExec* sqlExec_ = nullptr;
  bool showFullLog_ = true;
  TConnectionOptions connectionOptions_;
  TIBComparerOptions ibServerOptions_;
  TOtherServers otherServers_;
};

class TDBComparer : public TCustomDBComparer {
 public:
  TDBComparer() = default;
  ~TDBComparer() override;
  const char* ClassName() const override { return "TDBComparer"; }

  TNotifyEvent OnBeforeCompare, OnAfterCompare;
  TNotifyEvent OnBeforeExtract, OnAfterExtract, OnBeforeExtractMaster, OnAfterExtractMaster,
      OnBeforeExtractTarget, OnAfterExtractTarget;
  TMsgManager& Messages() { return messages_; }

  void Compare() override;
  virtual void WriteScriptHeader();

  // One row of the order of steps: the members of CompareObjects that open
  // it (none: always), or the database type it belongs to.
  struct TCompareStep {
    int Number;
    const char* Name;
    uint32_t Gate;  // any of these members; 0: no gate
    TDatabaseType OnlyFor;  // dbAbstract: every type
    void (TDBComparer::*Run)();
    bool ReportsExceptions;  // an exception is reported and the comparison goes on
  };
  static const std::vector<TCompareStep>& CompareSteps();
  bool StepOpen(const TCompareStep& step) const;

 protected:
  void PrepareCompare();
  void PairObjects(TObjs& objs, TObjs& other);
  void SetProcessedFlags();
  void CompareDatabaseCharset();
  // The master's set when the comparison changes the database's set to it;
  // empty when it does not.
  std::string DatabaseCharsetChange() const;
  // The set the update script's statements are in after its header (empty:
  // none).
  std::string ScriptCharSet() const;
  // The set the script's header names (empty: none).
  std::string HeaderCharSet() const;
  // The domain steps.
  void CreateDomains();
  void CreateCollations();
  void DropCollations();
  void AlterDomains();
  void DropDomains();
  void CompareIBDomain(TDmnData& master, TDmnData& target);
  // The constraint steps; types is a mask of constraint types (bit N: type N).
  void CompareConstraintsDrop();
  void CompareConstraintsCreate(uint32_t types);
  void CreateAllButDefaultConstraints() { CompareConstraintsCreate(223); }
  // The second run of the procedures' step: default constraints.
  void AlterProceduresAndCreateDefaults();
  // The table steps.
  void PrecompareTables();
  void CreateTables();
  void AddMissingColumns();
  void AlterTables();
  void AddMissingColumnsAndAlterTables();
  void DropColumnsAndTables();
  void UpdateColumnPositions();
  // The column comparison of tables held on both sides.
  void AlterColumns();
  // The index steps.
  void CompareIndicesDrop();
  void CompareIndicesCreate();
  void CompareIndicesAlter();
  // The exception steps.
  void DropExceptions();
  void CreateExceptions();
  void AlterExceptions();
  // The generator steps.
  void CreateGenerators();
  void AlterGenerators();
  void DropGenerators();
  void AlterAndDropGenerators();
  // The role and grant steps.
  void CreateRoles();
  void UpdateRoleDescriptions();
  void CreateRolesAndDescriptions();
  void DropGrants();
  void AddGrants();
  void DropAndAddGrants();
  void DropUsersAndRoles();
  // The external-function steps.
  void DeclareFunctions();
  void AlterFunctions();
  void DropFunctions();
  void ClearFunctionUsers(class TUdfData& function);
  // The trigger steps.
  void EmptyViewTriggerBodies();
  void DropTriggers();
  void CreateTriggers();
  void AlterTriggers();
  bool TriggerChanged(class TTrgData& master);
  // The view steps; CreateViews runs twice.
  void DropViews();
  void CreateViews();
  void AlterViews();
  // The procedure steps; AlterProcedures runs twice, in four passes.
  void DropProcedures();
  void CreateProcedures();
  void AlterProcedures();
  void EmptyCallersOfChangedProcedures();
  void AlterParamListsEmpty();
  void AlterChangedProcedures();
  void EmptyAroundAlteredProcedure(class TPrcData& master, class TPrcData& target, class TStepGroup& group);
  void UpdateProcedureDescriptions();
  void RestoreProcedureBodies();
  void AddParamDescriptions(class TPrcData& procedure);
  // Kinds left out of CompareObjects: what another change dropped or
  // emptied is written again in the subscriber's own form.
  void KeepOwnBodies();
  void RestoreLeftOutKinds(int afterStep);
  void RestoreLeftOut(TCmpObjType kind);
  bool RestoreOwn(TObjs& target, class TDbObj& obj);
  void RestoreViewParts(TObjs& target, class TViwData& view);

 private:
  // The statement is about an object a side's script could not read (or a
  // column, key or index of such a table): it is left out.
  bool Withheld(const class TStatement& statement) const;
  void CollectWithheld();
  void RunSteps();
  void RunStep(const TCompareStep& step);
  void MatchCheckOptionCase();
  void MatchListlessViews();

  TMsgManager messages_;
  // Statement object kinds and names (upper-cased) left out.
  std::set<std::pair<int, std::string>> withheld_;
  std::set<std::string> withheldTables_;
  std::vector<std::string> keptDomains_;  // target domains withheld for a table that is
  std::map<const class TDbObj*, std::string> ownBodies_;  // triggers and procedures as read
  bool compareAllowed_ = true;
};

}  // namespace quaver
