// The container of one database structure: a sorted list per object kind,
// the options of every server kind, the statement list the objects write
// to, and the other container of a comparison. The structure component
// owns one container.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "DBComparer/component.h"
#include "DBComparer/options.h"
#include "platform/fib/character_sets.h"
#include "platform/rtl/string_list.h"

namespace quaver {

class TDbObj;
class TGntData;
class TCustomSQLExec;
class TCustomExtract;
class TCustomDBStructure;

// Objects by key, the key compared and sorted with its case. A later object
// with the key of a listed one takes over its entry.
class TObjList {
 public:
  TObjList();
  int Count() const;
  TDbObj* Objects(int index) const;
  const std::string& Keys(int index) const;
  TDbObj* Find(const std::string& key) const;
  void Put(const std::string& key, TDbObj* obj);
  // Takes obj out of the list (its owner keeps it).
  void Remove(const TDbObj* obj);
  void Clear();
  // Keys again from each object's GetKey, sorted again.
  void Resort();

 private:
  // Files the waiting objects in the list.
  void Settle() const;

  mutable TStringList list_;
  // New keys wait here in the order they came, each once, until the list is
  // read by position: one sort files many at once.
  mutable std::vector<std::pair<std::string, TDbObj*>> waiting_;
  mutable std::unordered_map<std::string, size_t> waitingByKey_;
};

// The built-in connection user and password a new container holds.
struct TObjsDefaults {
  static std::string UserName;  // "SYSDBA"
  static std::string Password;  // "plumtoast"
};

class TCustomObjs {
 public:
  TCustomObjs();
  virtual ~TCustomObjs();
  TCustomObjs(const TCustomObjs&) = delete;
  TCustomObjs& operator=(const TCustomObjs&) = delete;

  TCustomDBStructure* Structure = nullptr;
  class TObjs* PeerObjs = nullptr;
  std::string Terminator = ";";
  TCmpObjSetType CompareObjects;
  TDatabaseType DatabaseType = dbAbstract;
  uint8_t Role = 0;  // 0 none, 1 master, 2 target
  uint8_t SourceValue = 0;  // 0 none, 1 live database, 2 script
  // The statements of this side's scripts that could not be read, with
  // where they are: the comparison says them rather than act as if the
  // objects were not there.
  TStringList Unread;
  // The objects those statements create or alter, by the statement object
  // kind (1 table, 2 procedure, 3 trigger, ...) and name: the comparison
  // writes nothing that drops or changes them.
  struct TUnreadObject {
    int Kind;
    std::string Name;
    bool External = false;  // a function declared EXTERNAL
  };
  std::vector<TUnreadObject> UnreadObjects;
  TCustomSQLExec* SQLExec = nullptr;

  TConnectionOptions& ConnectionOptions() { return connectionOptions_; }
  TIBServerOptions& IBServerOptions() { return ibServerOptions_; }
  const TIBServerOptions& IBServerOptions() const { return ibServerOptions_; }
  TOtherServers& OtherServers() { return otherServers_; }

  TObjList Domains, Functions, Triggers, Procedures, Tables, Exceptions, Generators, Indices, Views, Roles,
      Grants, Constraints, Collations;
  // Every kind list, in the order the comparer pairs them.
  std::vector<TObjList*> KindLists();

  virtual void Clear();
  virtual void StoreCreateTexts() {}

  void SetDatabaseType(TDatabaseType type) { DatabaseType = type; }
  void SetRole(uint8_t role) { Role = role; }
  TObjs* GetMasterObjs();
  TObjs* GetTargetObjs();
  int GetTargetODSVersion() const;
  // Firebird3Forms for this side's version and the target's ODS.
  bool UsesFirebird3Forms() const;
  // The set this side's names and texts are held in: UTF-8, whatever set
  // they were read in, but where DBCharSet keeps its bytes (NONE, OCTETS).
  std::string TextCharSet() const;
  // The set of the script this side's texts are written into.
  void SetScriptCharSet(const std::string& charSet);
  // A text of this side in the script's set; raises EConvertError naming
  // what when that set cannot hold one of its characters, or gives one
  // back as another.
  std::string ScriptText(const std::string& text, const std::string& what) const;

  // Files obj under its key and owns it. An object of a kind no list takes
  // is reported and, with freeOnFailure, freed; otherwise handed back.
  std::unique_ptr<TDbObj> AddObject(std::unique_ptr<TDbObj> obj, bool freeOnFailure = true);
  // Files the grant (and answers it), or merges it into a held one and frees it.
  TGntData* AddGrant(std::unique_ptr<TGntData> grant);
  void ResortGrants() { Grants.Resort(); }
  // The listed objects in the order they were filed, as they were read.
  std::vector<TDbObj*> InReadingOrder(const TObjList& list) const;
  // Records that obj depends on other, once; a field name points either at
  // a column (see the comparer's ordering).
  void AddDepend(TDbObj* obj, TDbObj* other, const std::string& fieldName, int32_t column, int32_t line);
  void DoLogNextLine(const std::string& text);
  void ReportError(const std::string& text);
  // The list that files objects of obj's kind; none for another kind.
  TObjList* ListFor(const TDbObj& obj);

 protected:
  void LinkObjects(TDbObj* obj, TDbObj* other, int32_t column, int32_t line, const std::string& fieldName);

  // Every filed object, also those whose entry a later one took over, so
  // that links to them stay valid until Clear.
  std::vector<std::unique_ptr<TDbObj>> owned_;

 private:
  TConnectionOptions connectionOptions_;
  TIBServerOptions ibServerOptions_;
  TOtherServers otherServers_;
  TTextConversion toScript_, fromScript_;
};

class TObjs : public TCustomObjs {
 public:
  TObjs();
  ~TObjs() override;

  TScriptOptions ScriptOptions;

  void Clear() override;
  // Views, procedures and triggers keep their current CREATE text.
  void StoreCreateTexts() override;

  TDbObj* FindDomain(const std::string& name) const { return Domains.Find(name); }
  TDbObj* FindTable(const std::string& name) const { return Tables.Find(name); }
  TDbObj* FindView(const std::string& name) const { return Views.Find(name); }
  TDbObj* FindProcedure(const std::string& name) const { return Procedures.Find(name); }
  TDbObj* FindTrigger(const std::string& name) const { return Triggers.Find(name); }
  TDbObj* FindGenerator(const std::string& name) const { return Generators.Find(name); }
  TDbObj* FindException(const std::string& name) const { return Exceptions.Find(name); }
  TDbObj* FindIndex(const std::string& name) const { return Indices.Find(name); }
  TDbObj* FindFunction(const std::string& name) const { return Functions.Find(name); }
  TDbObj* FindCollation(const std::string& name) const { return Collations.Find(name); }
  TDbObj* FindTableField(const std::string& table, const std::string& column) const;
  TDbObj* FindViewField(const std::string& view, const std::string& column) const;
  TDbObj* FindProcedureParam(const std::string& procedure, const std::string& param) const;
  // Exact names: role type 0, login 1, user 2.
  TDbObj* FindRole(const std::string& name) const { return FindRoleOfType(name, 0); }
  TDbObj* FindLogin(const std::string& name) const { return FindRoleOfType(name, 1); }
  TDbObj* FindUser(const std::string& name) const { return FindRoleOfType(name, 2); }

 private:
  TDbObj* FindRoleOfType(const std::string& name, uint8_t type) const;
};

class TCustomDBStructure : public TComponent {
 public:
  TCustomDBStructure();
  ~TCustomDBStructure() override;
  const char* ClassName() const override { return "TCustomDBStructure"; }

  TObjs& Objs() { return *objs_; }
  TCustomExtract* Extractor = nullptr;

  virtual void Clear() { objs_->Clear(); }
  void SetDatabaseType(TDatabaseType type) { objs_->SetDatabaseType(type); }
  TDatabaseType GetDatabaseType() const { return objs_->DatabaseType; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  std::unique_ptr<TObjs> objs_;
};

class TDBStructure : public TCustomDBStructure {
 public:
  const char* ClassName() const override { return "TDBStructure"; }
};

}  // namespace quaver
