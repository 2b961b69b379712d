// The object kinds of a structure model as the containers file them: each
// kind's own texts and comparison steps build on these.
#pragma once

#include "DBComparer/fld_data.h"
#include "platform/rtl/string_list.h"

namespace quaver {

class TDmnData : public TDbObj {
 public:
  explicit TDmnData(TObjs* objs);
  const char* ClassName() const override { return "TDmnData"; }
  std::unique_ptr<TFldData> Field;  // the domain's type, default, nullability and check

  std::string GetFullName() override { return Name; }
  // "CREATE DOMAIN name AS <definition>".
  std::string GetCreateText() override;
  // Domains it is based on first.
  void DoBeforeCreate() override;
  // Domains and views on it are dropped, its columns cleared.
  void DoBeforeDrop() override;
};

class TTblData : public TDbObj {
 public:
  explicit TTblData(TObjs* objs) : TDbObj(objs) { KindCode = kcTable; }
  const char* ClassName() const override { return "TTblData"; }
  TFieldList Columns;
  std::string ExternalFile;
  bool Temporary = false;
  uint8_t OnCommit = 0;  // 1 delete rows, 2 preserve rows
  // The CREATE text leaves the computed columns out (a computed column
  // that needs its table created first).
  bool OmitComputed = false;
  // The column order must be written again.
  bool PositionsChanged = false;
  void SetOmitComputed(bool value) { OmitComputed = value; }
  // Also marks the peer: a change on either side of a pair counts.
  void SetPositionsChanged(bool value);
  // Views on the table are dropped and created again.
  void MarkViewsForRecreate();

  // "[GLOBAL TEMPORARY ]TABLE name[ EXTERNAL FILE 'f'](columns)[ ON COMMIT ...]".
  std::string GetTableText() const;
  std::string GetCreateText() override { return "CREATE " + GetTableText(); }
  std::string GetUpdateCreateText() override { return GetCreateText(); }
  // Created once; a second call adds the computed columns now possible.
  void AddCreateStatements() override;
  void DoBeforeCreate() override;
  // Its triggers, indices, constraints and computed columns first.
  void DoBeforeDrop() override;
};

class TViwData : public TDbObj {
 public:
  explicit TViwData(TObjs* objs) : TDbObj(objs) { KindCode = kcView; }
  const char* ClassName() const override { return "TViwData"; }
  TFieldList Columns;
  // The names its SELECT gives the columns, for a view written without a
  // list: each item's alias or the column it names, as the server keeps
  // them; none where an item has neither (*, an unnamed expression) or
  // the body starts with WITH.
  std::vector<std::string> SelectNames;
  // Dropped and created again even when its text did not change.
  bool Recreate = false;
  bool GetRecreate() const { return Recreate; }
  // Also marks the peer.
  void SetRecreate(bool value);
  // "(" and the quoted column names one a line, ")"; empty without columns.
  std::string GetColumnList() const;

  std::string GetCreateText() override;
  std::string GetDropText() override { return "DROP VIEW " + GetQuotedName(); }
  // The views it reads first, then itself with its comments, then its own
  // triggers with empty bodies.
  void AddCreateStatements() override;
  void DoBeforeCreate() override;
  void DoAfterCreate() override;
  // Triggers and procedures using it emptied, constraints dropped first.
  void DoBeforeDrop() override;
  // The master's grants on it are granted again.
  void ResetProcessed() override;
};

// Before reader is created: a view it reads that is still missing is
// created, and one that differs between the two sides is dropped and
// created again. readerKind is "view" or "procedure".
void CreateReadView(TDbObj& reader, TDbObj& view, const std::string& readerKind);

class TPrcData : public TDbObj {
 public:
  explicit TPrcData(TObjs* objs) : TDbObj(objs) { KindCode = kcProcedure; }
  const char* ClassName() const override { return "TPrcData"; }
  TFieldList InputParams;
  TFieldList OutputParams;
  // The body was replaced by the empty body, or it was created empty: it
  // must be written again.
  bool Emptied = false;
  void ClearParams();
  // Also marks the peer.
  void SetEmptied(bool value);
  // " BEGIN SUSPEND; END" with output parameters, else " BEGIN EXIT; END".
  std::string EmptyBodyText() const;
  // "(inputs)" and " RETURNS(outputs)", a line each; empty without parameters.
  std::string GetParamText() const;
  // "PROCEDURE name<parameters> AS" CR LF and the body.
  std::string GetIBText(const std::string& body) const;
  std::string GetCreateText() override { return "CREATE " + GetIBText(Body); }
  std::string GetAlterText() override { return "ALTER " + GetIBText(Body); }
  std::string GetDropText() override { return "DROP PROCEDURE " + GetQuotedName(); }
  // The CREATE (ALTER) text with the empty body.
  virtual std::string GetCreateEmptyText() { return "CREATE " + GetIBText(EmptyBodyText()); }
  std::string GetAlterEmptyText() { return "ALTER " + GetIBText(EmptyBodyText()); }
  // On a target procedure that is still there: the empty body in place of
  // its own, the master's marked for restoring, and with withStatement
  // the ALTER statement.
  void EmptyBody(bool withStatement);
  // Views it reads are created, or dropped and created when they changed.
  void DoBeforeCreate() override;
  // Computed columns that call it go first.
  void DoBeforeDrop() override;
};

class TTrgData : public TDbObj {
 public:
  explicit TTrgData(TObjs* objs) : TDbObj(objs) { KindCode = kcTrigger; }
  const char* ClassName() const override { return "TTrgData"; }
  static std::string GetEmptyBody() { return " AS Declare variable I integer;\r\nBEGIN I = 0; END"; }
  std::string RelationName;
  TDbObj* Relation = nullptr;
  // The body was replaced by the empty body: it must be written again.
  bool Emptied = false;
  std::string SourceBody;
  bool Active = true;
  uint8_t Timing = 1;  // 1 before, 2 after
  // The server's code; DDL triggers of Firebird 3 need 64 bits.
  int64_t TriggerType = 0;
  uint8_t Events = 0;  // 2 insert, 4 update, 8 delete
  int32_t Position = 0;
  std::string DatabaseEvent;
  std::string CreatedBody;  // the body as the script created it
  // Stores the relation's name and links the trigger to that table, else view.
  void SetRelationName(const std::string& name);
  // Also marks the peer.
  void SetEmptied(bool value);
  bool IsDatabaseTrigger() const { return RelationName == "DATABASE"; }

  std::string GetCreateText() override { return GetHeader() + Body; }
  std::string GetCreateTextEmptyBody() const { return GetHeader() + GetEmptyBody(); }
  std::string GetAlterText() override { return "ALTER TRIGGER " + GetQuotedName() + CRLF + Body; }
  std::string GetDropText() override { return "DROP TRIGGER " + GetQuotedName(); }
  std::string GetSourceText() override;
  // On a target trigger that is still there: the empty body in place of its
  // own with an ALTER statement, the master's marked for restoring.
  void EmptyBody();
  // The other triggers of its view are emptied first.
  void DoBeforeDrop() override;

 private:
  // Everything before the body.
  std::string GetHeader() const;
  std::string GetTypeText() const;
};

class TIdxData : public TDbObj {
 public:
  explicit TIdxData(TObjs* objs) : TDbObj(objs) {
    KindCode = kcIndex;
    Columns.SetCaseSensitive(true);  // column names keep their case
  }
  const char* ClassName() const override { return "TIdxData"; }
  bool Unique = false;
  bool Descending = false;
  bool Active = true;
  std::string TableName;
  int32_t SegmentCount = 0;
  // Column names in index order; an entry may carry a column whose sort
  // order is read (2: descending).
  TStringList Columns;

  // Adds a column, with a column object when it sorts descending on its own.
  void AddColumn(const std::string& name, bool descending = false);
  void ClearColumns();
  // The quoted columns joined by ", ", " DESC" after a descending one.
  std::string GetColumnList() const;
  // "CREATE [UNIQUE ][DESC ]INDEX name ON table(columns)" or " COMPUTED BY(...)".
  std::string GetCreateText() override;
  // The base, then the list's connect statement.
  void DoBeforeDrop() override;

 private:
  std::vector<std::unique_ptr<TFldData>> columnObjects_;
};

class TCtrData : public TDbObj {
 public:
  enum TConstraintType : uint8_t { ctPrimaryKey, ctUnique, ctForeignKey, ctCheck, ctDefault, ctReference };
  explicit TCtrData(TObjs* objs) : TDbObj(objs) {
    KindCode = kcConstraint;
    Columns.SetCaseSensitive(true);  // column names keep their case
    RefColumns.SetCaseSensitive(true);
  }
  const char* ClassName() const override { return "TCtrData"; }
  uint8_t ConstraintType = ctForeignKey;
  std::string TableName;
  std::string RefTableName;
  TStringList Columns;
  TStringList RefColumns;
  // 0 none (the server's default, RESTRICT), 1 RESTRICT, 2 CASCADE, 3 SET
  // DEFAULT, 4 SET NULL, 5 NO ACTION: stored apart from the default.
  static constexpr uint8_t RuleNoAction = 5;
  uint8_t UpdateRule = 0;
  uint8_t DeleteRule = 0;
  std::string IndexName;
  bool DescendingIndex = false;
  std::string CheckWord = "CHECK";  // the keyword before a check, as written
  // Stores the type and the matching kind code.
  void SetConstraintType(uint8_t type);
  // Object kind of the constraint's statements (15 to 18, 20).
  int ObjectKind() const;

  void SetTableName(const std::string& name) { TableName = name; }
  void SetRefTableName(const std::string& name) { RefTableName = name; }
  std::string GetColumnList() const;
  std::string GetRefColumnList() const;
  std::string GetConstraintText() const;
  // The create text with the keyword of a check as the server compares it.
  std::string GetComparedText() const;
  std::string GetUsingIndexText() const;
  std::string GetAlterTablePrefix() const { return "ALTER TABLE " + QuoteName(TableName); }
  std::string GetDropConstraintClause() const;

  std::string GetFullName() override;
  std::string GetCreateText() override;
  // The name; an unnamed constraint's key is its dialect-1 text.
  std::string GetKey() const override;
  std::string GetDropText() override;
  int DropStatementKind() const override;
  void AddDropStatements() override;
  void DoBeforeCreate() override;
  void DoBeforeDrop() override;

 private:
  // A constraint the server named and the model holds no name of, on
  // Firebird 3: dropped by a block that finds its stored name.
  bool DropsByBlock() const;
  std::string GetDropBlockText() const;
  std::string ConstraintText(const std::string& checkWord) const;
};

class TExcData : public TDbObj {
 public:
  explicit TExcData(TObjs* objs) : TDbObj(objs) { KindCode = kcException; }
  const char* ClassName() const override { return "TExcData"; }
  // The bytes as stored: the column has the character set NONE.
  std::string Message;

  // "CREATE EXCEPTION name 'message'" with the message a literal of its own
  // database's set.
  std::string GetCreateText() override;
  std::string GetAlterText() override;
  // verb + " EXCEPTION name " + the message as a literal of a script in
  // charSet (empty: none).
  std::string StatementText(const std::string& verb, const std::string& charSet) const;
  // The same with the name as given.
  std::string StatementText(const std::string& verb, const std::string& charSet, const std::string& name) const;
};

// A user collation: a character set's collation made from a base one.
class TColData : public TDbObj {
 public:
  explicit TColData(TObjs* objs) : TDbObj(objs) { KindCode = kcCollation; }
  const char* ClassName() const override { return "TColData"; }
  std::string CharSet;
  std::string BaseCollation;
  int32_t Attributes = 0;  // 1 pad space, 2 case insensitive, 4 accent insensitive
  std::string Specific;    // the attribute string, as the server keeps it

  // CREATE COLLATION name FOR set FROM EXTERNAL ('base') and the attributes.
  std::string GetCreateText() override;
  std::string GetDropText() override;
  // FROM name: the base, attributes and attribute string the server copies
  // from that collation, a user's (user) or else the system's of the name.
  void TakeBase(const std::string& name, const TColData* user);
  // An attribute string given in the statement, merged over the base's.
  void AddSpecific(const std::string& text);
  // Whether the server compares and sorts alike by both: the same base and
  // attributes, the version of the library it records aside.
  bool SameAs(const TColData& other) const;
};

class TGnrData : public TDbObj {
 public:
  explicit TGnrData(TObjs* objs) : TDbObj(objs) { KindCode = kcGenerator; }
  const char* ClassName() const override { return "TGnrData"; }
  int64_t Value = 0;
  // Firebird 3 keeps what the sequence starts with and its step.
  int64_t StartWith = 0;
  int64_t Increment = 1;

  // CREATE GENERATOR, with START WITH and INCREMENT where they are not the defaults.
  std::string GetCreateText() override;
  // The ALTER SEQUENCE that gives the peer this step, or "".
  std::string GetSequenceAlterText();
  // DROP GENERATOR, or on InterBase 4 to 6 a delete from the system table.
  std::string GetDropText() override;
};

class TRolData : public TDbObj {
 public:
  explicit TRolData(TObjs* objs) : TDbObj(objs) { KindCode = kcRole; }
  const char* ClassName() const override { return "TRolData"; }
  uint8_t RoleType = 0;  // 0 role, 1 login, 2 user
  std::string OwnerName;
  std::string LoginName;

  // "Role: ", "Login: " or "User: " and the name: a role never pairs with a user.
  std::string GetKey() const override;
  // The owner as a comment line, then CREATE ROLE.
  std::string GetCreateText() override;
  std::string GetDropText() override;
};

class TGntData : public TDbObj {
 public:
  // Privileges.
  enum : uint8_t {
    prAll = 1, prInsert = 2, prUpdate = 4, prDelete = 8, prSelect = 16, prExecute = 32, prReferences = 64
  };
  explicit TGntData(TObjs* objs) : TDbObj(objs) {
    KindCode = kcGrant;
    Columns.SetCaseSensitive(true);  // column names keep their case
  }
  const char* ClassName() const override { return "TGntData"; }
  uint8_t Privileges = 0;
  int32_t ObjectType = -1;  // 0 table, 1 view, 2 trigger, 5 procedure, 13 role
  std::string ObjectName;
  int32_t GranteeType = 0;  // 1 view, 2 trigger, 5 procedure, 8 user, 13 role
  std::string GranteeName;
  uint8_t GrantKind = coGrant;
  bool GrantOption = false;
  TStringList Columns;
  int32_t ScriptLine = 0;
  // A grant given literally, written as it is while the object type is -1.
  std::string GrantText;
  // Takes other in when it grants the same object to the same grantee with
  // the same option: privileges joined without columns, columns joined when
  // the privileges are equal.
  bool Merge(const TGntData& other);
  // A grant of the same object to the same grantee, of these privileges.
  std::unique_ptr<TGntData> Part(uint8_t privileges, bool grantOption) const;
  // Whether the compare mask lets this grant take part.
  bool InCompare(const TCmpObjSetType& compare) const;

  // The GRANT text with names unquoted: grants pair by it.
  std::string GetKey() const override { return GrantStatement(false); }
  std::string GetCreateText() override { return GrantStatement(true); }
  // The REVOKE text; a column privilege is revoked on its columns only.
  std::string GetDropText() override;

 private:
  std::string GrantStatement(bool quoted) const;
  std::string Quoted(const std::string& name, bool quoted) const { return quoted ? QuoteName(name) : name; }
  std::string GranteeText(bool quoted) const;
  std::string ColumnText(bool quoted) const;
};

class TUdfData : public TDbObj {
 public:
  explicit TUdfData(TObjs* objs);
  const char* ClassName() const override { return "TUdfData"; }
  TFieldList Arguments;
  std::unique_ptr<TFldData> Returns;
  bool FreeIt = false;
  std::string EntryPoint;
  std::string ModuleName;

  // DECLARE EXTERNAL FUNCTION with its arguments, result, entry point and module.
  std::string GetCreateText() override;
  // Views and computed columns that call it go first.
  void DoBeforeDrop() override;
  // What its drop removed comes back from the master at once.
  void ResetProcessed() override;
};

}  // namespace quaver
