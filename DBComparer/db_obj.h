// The base of every object of a structure model: name, description, body,
// dependency links, the counterpart in the other structure of a comparison,
// and the operations through which the comparer drives every kind alike.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DBComparer/dbc_types.h"

namespace quaver {

class TObjs;
class TCustomSQLExec;
class TIBServerOptions;
class TDependObj;

// Kind codes.
enum : int32_t {
  kcDomain = 100, kcTable, kcField, kcView, kcIndex, kcProcedure, kcTrigger, kcGenerator, kcException,
  kcFunction, kcRole, kcGrant, kcDepend, kcPrimaryKey, kcForeignKey, kcUnique, kcCheck, kcRule, kcDefault,
  kcCtrDefault, kcPackage, kcConstraint, kcReference, kcCollation, kcPlain = 150, kc250 = 250
};

// The links of one object, in insertion order; the object owns them.
class TDependList {
 public:
  int Count() const { return static_cast<int>(links_.size()); }
  TDependObj& operator[](int index) const { return *links_.at(index); }
  TDependObj& Add(std::unique_ptr<TDependObj> link);
  // The first link to target, or none.
  TDependObj* FindTarget(const class TDbObj* target) const;
  void RemoveTarget(const TDbObj* target);
  void Clear() { links_.clear(); }

  std::vector<std::unique_ptr<TDependObj>>::const_iterator begin() const { return links_.begin(); }
  std::vector<std::unique_ptr<TDependObj>>::const_iterator end() const { return links_.end(); }

 private:
  std::vector<std::unique_ptr<TDependObj>> links_;
};

class TDbObj {
 public:
  explicit TDbObj(TObjs* objs);
  virtual ~TDbObj();
  TDbObj(const TDbObj&) = delete;
  TDbObj& operator=(const TDbObj&) = delete;
  virtual const char* ClassName() const { return "TDbObj"; }

  TDbObj* Peer = nullptr;
  TObjs* Objs;
  std::string Description;
  bool Processed = true;
  TDependList UsedBy;
  TDependList DependsOn;
  std::string SourceText;
  std::string CompareText;
  std::string Body;
  std::string Name;
  std::string Schema;
  int32_t Number = -1;
  std::string SecondName;
  int32_t KindCode = kcPlain;

  // The operations every kind may override, in the comparer's terms.
  virtual bool GetProcessed() const { return Processed; }
  // Sets the flag on this object and on its peer.
  virtual void SetProcessed(bool value);
  virtual std::string GetFullName();
  int32_t GetNumber() const { return Number; }
  virtual std::string GetCreateText() { return ""; }
  std::string GetCreateTextEx() { return GetCreateText(); }
  virtual void AddCreateStatements();
  virtual void AddDropStatements();
  virtual void DoBeforeDrop();
  virtual void ResetProcessed() { SetProcessed(false); }
  virtual void DoBeforeCreate();
  virtual void DoAfterCreate() { SetProcessed(true); }
  virtual std::string GetUpdateCreateText() { return GetCreateText(); }
  virtual std::string GetDropText();
  virtual std::string GetAlterText();
  virtual std::string GetSourceText();
  // "/* " + text + " */"; a "*/" inside is written "* /".
  std::string MakeComment(const std::string& text) const;
  std::string QuoteName(const std::string& text) const;
  // A text of this object's side in the update script's set; raises
  // EConvertError naming the object when that set cannot hold it.
  std::string ScriptText(const std::string& text);
  std::string GetDescriptionText();
  // The descriptions differ, not only in their line ends.
  bool DescriptionDiffers(const TDbObj& other) const;
  virtual std::string GetKey() const { return Name; }
  // The statement kind of the drop text.
  virtual int DropStatementKind() const { return 6; }

  const std::string& GetName() const { return Name; }
  void SetName(const std::string& value) { Name = value; }
  void SetSchema(const std::string& value) { Schema = value; }
  void SetDescription(const std::string& value) { Description = value; }
  void SetBody(const std::string& value) { Body = value; }
  void SetPeer(TDbObj* other) { Peer = other; }

  TDatabaseType GetDatabaseType() const;
  TCmpObjSetType GetCompareObjects() const;
  TCustomSQLExec* GetSQLExec() const;
  TIBServerOptions* GetIBServerOptions() const;
  std::string GetQuotedName() const { return QuoteName(Name); }
  bool HasPendingDependencies() const;
  TUpdateDescriptionType GetDescriptionMode() const;
  // Object kind of the statements that create or drop this object.
  int StatementObjectKind() const;

 protected:
  // Adds a statement to the owner's list (nothing without one).
  void AddStatement(const std::string& text, int statementKind, const std::string& objectName, int objectKind,
                    int action, const std::string& secondName = "");

 private:
  void CreateTableFirst(TDbObj* table);
  void ServeDependency(TDependObj& link);
  void ClearDependant(TDependObj& link);
  void AddDescriptionStatements();
};

// One dependency link: its name and kind code are those of the linked object.
class TDependObj : public TDbObj {
 public:
  TDependObj(TDbObj* target, int32_t column, int32_t line);
  const char* ClassName() const override { return "TDependObj"; }
  std::string GetFullName() override { return Target ? Target->GetFullName() : ""; }

  TDbObj* Target;
  bool Active = true;
  int32_t Column;
  int32_t Line;
};

}  // namespace quaver
