// The InterBase/Firebird DDL reader: the statements of an isql script into
// the structure model, each statement also handed to the statement
// callback. Bodies go to ReadBody, which the body parser overrides.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "DBComparer/sql_parser.h"

namespace quaver {

class TTblData;
class TGntData;
class TCtrData;
class TDmnData;

// The keyword codes of the InterBase/Firebird word table.
enum : uint8_t {
  kwIntroducer = 44,
  kwACTION = 30, kwACTIVE = 31, kwADD = 32, kwADMIN = 33, kwAFTER = 34, kwALL = 35, kwALTER = 36, kwAND = 37,
  kwANY = 38, kwAS = 39, kwASC = 40, kwASCENDING = 40, kwAT = 41, kwAUTO = 42, kwAVG = 43, kwBEFORE = 45,
  kwBEGIN = 46, kwBETWEEN = 47, kwBIGINT = 48, kwBLOB = 49, kwBOOLEAN = 50, kwBY = 51, kwCACHE = 52, kwCASCADE = 53,
  kwCASE = 54, kwCAST = 55, kwCHAR = 56, kwCHARACTER = 56, kwCHECK = 57, kwCHECK_POINT_LENGTH = 58, kwCLOSE = 59,
  kwCOLLATE = 60, kwCOLUMN = 61, kwCOMMIT = 62, kwCOMPUTED = 63, kwCONDITIONAL = 64, kwCONSTRAINT = 65,
  kwCONTAINING = 66, kwCOUNT = 67, kwCREATE = 68, kwCROSS = 69, kwCSTRING = 70, kwCURRENT = 71, kwCURRENT_DATE = 72,
  kwCURRENT_TIME = 73, kwCURRENT_TIMESTAMP = 74, kwCURSOR = 75, kwDATABASE = 76, kwDATE = 77, kwDEC = 78,
  kwDECIMAL = 78, kwDECLARE = 79, kwDEFAULT = 80, kwDELETE = 81, kwDESC = 82, kwDESCENDING = 82, kwDESCRIBE = 83,
  kwDESCRIPTOR = 84, kwDISTINCT = 85, kwDO = 86, kwDOMAIN = 87, kwDOUBLE = 88, kwDROP = 89, kwELSE = 90, kwEND = 91,
  kwENTRY_POINT = 92, kwESCAPE = 93, kwEXCEPTION = 94, kwEXECUTE = 95, kwEXISTS = 96, kwEXIT = 97, kwEXTERNAL = 98,
  kwEXTRACT = 99, kwFETCH = 100, kwFILE = 101, kwFILTER = 102, kwFLOAT = 103, kwFOR = 104, kwFOREIGN = 105,
  kwFREE_IT = 106, kwFROM = 107, kwFULL = 108, kwFUNCTION = 109, kwGDSCODE = 110, kwGENERATOR = 111, kwGEN_ID = 112,
  kwGLOBAL = 113, kwGRANT = 114, kwGROUP = 115, kwHAVING = 116, kwIF = 117, kwIN = 118, kwINACTIVE = 119,
  kwINDEX = 120, kwINNER = 121, kwINSERT = 122, kwINT = 123, kwINTEGER = 123, kwINTO = 124, kwIS = 125, kwJOIN = 126,
  kwKEY = 127, kwLEFT = 128, kwLIKE = 129, kwMAX = 130, kwMERGE = 131, kwMIN = 132, kwMODULE_NAME = 133,
  kwNAMES = 134, kwNATIONAL = 135, kwNATURAL = 136, kwNCHAR = 137, kwNO = 138, kwNOT = 139, kwNULL = 140,
  kwNUMERIC = 141, kwOF = 142, kwON = 143, kwOPEN = 144, kwOPTION = 145, kwOR = 146, kwORDER = 147, kwOUTER = 148,
  kwPAGE_SIZE = 149, kwPARAMETER = 150, kwPASSWORD = 151, kwPERCENT = 152, kwPLAN = 153, kwPOSITION = 154,
  kwPOST_EVENT = 155, kwPRECISION = 156, kwPRESERVE = 157, kwPRIMARY = 158, kwPRIVILEGES = 159, kwPROCEDURE = 160,
  kwRDB_DB_KEY = 161, kwREAL = 162, kwRECREATE = 163, kwREFERENCES = 164, kwRELEASE = 165, kwRETURNING_VALUES = 166,
  kwRETURNS = 167, kwREVOKE = 168, kwRIGHT = 169, kwROLE = 170, kwROWS = 171, kwSAVEPOINT = 172, kwSEGMENT = 173,
  kwSELECT = 174, kwSET = 175, kwSINGULAR = 176, kwSIZE = 177, kwSMALLINT = 178, kwSOME = 179, kwSORT = 180,
  kwSQLCODE = 181, kwSTARTING = 182, kwSTARTS = 183, kwSTATISTICS = 184, kwSUB_TYPE = 185, kwSUM = 186,
  kwSUSPEND = 187, kwTABLE = 188, kwTEMPORARY = 189, kwTHEN = 190, kwTIES = 191, kwTIME = 192, kwTIMESTAMP = 193,
  kwTO = 194, kwTRIGGER = 195, kwTYPE = 196, kwUNION = 197, kwUNIQUE = 198, kwUPDATE = 199, kwUPPER = 200,
  kwUSER = 201, kwUSING = 202, kwVALUE = 203, kwVALUES = 204, kwVARCHAR = 205, kwVARIABLE = 206, kwVARYING = 207,
  kwVIEW = 208, kwWHEN = 209, kwWHERE = 210, kwWHILE = 211, kwWITH = 212, kwWORK = 213, kwYEAR = 214,
  kwYEARDAY = 215
};

class TIbParser : public TCustomSQLParser {
 public:
  explicit TIbParser(TObjs* objs);
  const char* ClassName() const override { return "TIbParser"; }

  TIBServerOptions& ServerOptions() { return serverOptions_; }
  bool AutoDDL() const { return autoDDL_; }
  // The dialect of a database the script makes: the one it sets, else the
  // server's default, 3.
  int DatabaseDialect() const { return dialectStated_ ? serverOptions_.SQLDialect : 3; }

  void ParseScript(const TStringList& lines, TObjs* objs) override;
  void FinishParse() override;
  // Whatever stands on an object left unread is left unread too.
  void LeaveDependantsUnread();
  std::string NameForText(const std::string& name) const override;
  std::string PositionText() const override;
  uint8_t LookupWord() override;
  void Error(const std::string& text) override;

  // The body of obj from start (0: after the current token).
  virtual void ReadBody(TDbObj* obj, size_t start = 0);
  // The source text of a default value; the token after it is read.
  virtual std::string ReadDefault(TFldData& field);
  // A data type and the attributes after it; domain when a domain's own type is read.
  void ParseDataType(TFldData& field, TDmnData* domain = nullptr);

 protected:
  void FillWordList() override;
  void ParseStatements() override;
  void ScanToken() override;
  void ReadHexNumber();
  void ReadBinaryString();
  TIBSQLServerVersionType Version() const { return serverOptions_.SQLServerVersion; }
  // A data type read inside a body (a variable, a CAST) is the type and its
  // simple attributes only: no computed source, no constraints.
  virtual bool ReadingBody() const { return false; }
  // The keyword, or the identifier spelled so (for words a version leaves free).
  bool IsKey(uint8_t code, const char* word) const { return token_ == code || IsWord(word); }
  // The name the current token gives: identifier text, string value, or a
  // keyword the server lets name objects.
  std::string TokenNameText() const;
  // An identifier, a quoted name, or a table word that Firebird 3 parses
  // as a keyword but lets name objects and columns.
  bool IsNameToken() const;
  std::string ReadName();
  void EndStatement() { ExpectAndNext(tkTerminator); }
  void ShowError(const std::string& text);
  // Errors of the statement being read; whether one was shown.
  int statementErrors_ = 0;
  bool statementErrorShown_ = false;
  void SkipStatement();
  // At the start of a statement that could not be read: the object it
  // creates or alters joins the side's unread objects.
  void NoteUnreadObject();
  // The upper-cased text of the next token; the current one stays.
  std::string PeekWord();
  // The script being read ends its lines in CR LF (as the system's own
  // extraction writes it).
  bool CrLfScript() const { return crLfScript_; }

 private:
  void ParseStatement();
  void ParseIdentifierStatement();
  void ParseConnect(uint8_t kind);
  void ParseSet();
  void ParseSetTerm();
  void ParseDescribe();
  void ParseComment();
  void ParseAlter();
  void ParseCreate();
  void ParseRecreate();
  void ParseReplacing(bool recreate);
  // The kind code of the object word at hand (TABLE, VIEW, SEQUENCE, ...); 0 for none.
  int ObjectKindWord() const;
  void ParseCreated();
  void ParseDrop();
  using ColumnPrivileges = std::vector<std::pair<uint8_t, TStringList>>;
  std::unique_ptr<TGntData> ReadGrantClause(uint8_t toWord, ColumnPrivileges& columnPrivileges);
  bool UnknownGrantKind();
  void ParseGrant();
  void ParseRevoke();
  // Takes what revoke names from the grants read so far.
  void Revoke(const TGntData& revoke, bool optionOnly);
  std::vector<std::unique_ptr<TGntData>> SplitColumnPrivileges(
      std::unique_ptr<TGntData> grant, const std::vector<std::pair<uint8_t, TStringList>>& columnPrivileges);
  void ParseDataManipulation(uint8_t kind, uint8_t action);
  void ParseException(bool alter);
  void ParseAlterDomain();
  void ParseDomainCheck(TFldData& field);
  // A domain's check condition with what stands between CHECK and it.
  std::string ReadCheckCondition();
  void ParseAlterSequence();
  void ParseGenerator();
  void ParseSequenceOptions(class TGnrData& generator);
  void ParseRole();
  void ParseCollation();
  void ParseDomain();
  void ParseTable(bool temporary);
  void ParseAlterTable();
  void ParseAddClause(const std::string& name, TTblData* table);
  void ParseAlterColumnClause(const std::string& name, TTblData* table);
  void ParseDropClause(const std::string& name, TTblData* table);
  void ParseAlterColumnName(TTblData* table, TFldData* field);
  void ParseAlterColumnPosition(TTblData* table, TFldData* field);
  // The object of that statement object kind (1 table, 2 procedure, ...).
  TDbObj* FindOfKind(int kind, const std::string& name) const;
  // A change the reader cannot make: the object stays as the other side has it.
  void LeaveUnread(int kind, const std::string& name, bool external = false);
  // DROP of the object, with its keys, indices, triggers and grants; left
  // unread when another object stands on it.
  bool RenameDomain(TDmnData& domain, const std::string& newName);
  // False when the server refuses: the object stays, left unread.
  bool DropObject(int kind, const std::string& name);
  void DropColumn(TTblData& table, const std::string& column);
  void DropConstraint(TTblData& table, const std::string& name);
  // A primary or unique key that a foreign key may reference.
  bool Referenced(const TCtrData& key) const;
  // Removes obj from the structure: its links go, its list forgets it.
  void Remove(TDbObj* obj);
  void ParseIndex();
  void ParseProcedure(bool alter);
  void ParseTrigger(bool alter);
  void ParseTriggerEvents(class TTrgData& trigger);
  void ParseDdlTriggerEvents(TTrgData& trigger, bool after);
  void ParseView();
  void ParseFunction();
  std::unique_ptr<TFldData> ParseColumn(TDbObj* owner, const std::string& relationName = "");
  void ParseColumnType(TFldData& field, TDmnData* domain);
  void ParseTypeName(TFldData& field);
  void ParseLength(TFldData& field);
  void ParseBlobClauses(TFldData& field);
  void ParseDimensions(TFldData& field);
  void ParseColumnAttributes(TFldData& field, TDmnData* domain);
  void ParseIdentity(TFldData& field);
  // DEFAULT or "=" and the value after it, the word as written.
  void ParseDefault(TFldData& field);
  void ParseColumnList(TStringList& list);
  void ParseParams(class TFieldList& list, TDbObj* owner);
  void ParseUsingIndex(TCtrData& ctr);
  void ParseReferences(TCtrData& ctr);
  // A table-level or column constraint; named when name is given.
  void ParseConstraint(std::unique_ptr<TCtrData> ctr, TFldData* column, const std::string& tableName,
                       TTblData* table);
  std::unique_ptr<TCtrData> NewConstraint(const std::string& name);
  void AddConstraint(std::unique_ptr<TCtrData> ctr);
  // A name the system keeps for itself: VLM$ as the server stores it.
  bool IgnoredName(const std::string& name) const;
  // Drops every link to and from obj: it leaves the structure.
  void Discard(TDbObj* obj);
  void RemoveIndicesOfConstraints();
  void NameReferencedKeys();
  // The primary key held on the table, the first as the constraints list
  // them; none without one.
  TCtrData* HeldPrimaryKey(const std::string& table);
  void NotePrimaryKey(TCtrData& key);
  void LinkDomainUsers();
  void SettleGrantKinds();

  TIBServerOptions serverOptions_;
  bool autoDDL_ = true;
  // SET SQL DIALECT was read: the dialect of the script's database too.
  bool dialectStated_ = false;
  bool crLfScript_ = false;
  std::string tableName_, columnName_;
  // Primary keys filed, by table name, with the key each is listed
  // under: the duplicate check asks these, not every constraint. Noted
  // from the list at the first check, then as they are filed.
  struct THeldKey {
    TCtrData* Key;
    std::string ListKey;
  };
  std::unordered_map<std::string, std::vector<THeldKey>> heldPrimaries_;
  bool primariesNoted_ = false;

 protected:
  // The table whose CREATE statement is being read: its checks and
  // computed columns resolve against it before it is filed.
  TTblData* tableInWork_ = nullptr;
};

// The word after option ("DEFAULT CHARACTER SET", "PAGE_SIZE") in the
// database comment of a script the engine's client wrote; "" when there is
// none.
std::string CommentedDatabaseOption(const std::string& text, const std::string& option);
// The set a script's text is written in: the set its SET NAMES names, else
// UTF-8, as the engine's client writes it (exception messages there are
// bytes of no set, kept as they are).
std::string ScriptTextSet(const std::string& text);
// The symbol codes a server version reserves.
const TSymbolSet& IBReservedCodes(TIBSQLServerVersionType version);

}  // namespace quaver
