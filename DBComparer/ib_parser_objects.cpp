// The CREATE, ALTER and DECLARE statements of the DDL reader: data types,
// columns, tables and their constraints, indices, procedures, triggers,
// views, external functions, domains, exceptions, generators and roles.
#include "DBComparer/ib_parser.h"

#include <algorithm>

#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/statements.h"
#include "DBComparer/stored_type.h"
#include "extract/fib_extract.h"
#include "platform/fib/character_sets.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// isql-fb -x first gives a computed column a stand-in source and names the
// column's own collation there alone: (CAST(NULL AS type) COLLATE name).
std::string StandInCollation(const std::string& body) {
  // Matching is done on the upper-case copy, but the name is cut from body at the same offsets, so
  // that a quoted name keeps its case. The lead ") COLLATE " is 10 characters long; the length
  // subtracts 11 to leave out the closing parenthesis too. From (CAST(NULL AS CHAR(5)) COLLATE
  // PXW_CYRL) this cuts PXW_CYRL.
  const std::string upper = UpperCase(body);
  const size_t collate = upper.rfind(") COLLATE ");
  if (!upper.starts_with("(CAST(NULL AS ") || collate == std::string::npos || !upper.ends_with(")")) return "";
  const std::string name = Trim(body.substr(collate + 10, body.size() - collate - 11));
  // An unquoted name folds to upper case, as identifiers do in SQL. A quoted one loses its outer
  // quotes, and each doubled quote inside becomes a single one: "a""b" is the name a"b.
  if (name.size() < 2 || name.front() != '"') return UpperCase(name);
  return StringReplace(name.substr(1, name.size() - 2), "\"\"", "\"", {.ReplaceAll = true});
}

// isql-fb -x, as an update script, names a role's owner in the comment
// just before its statement, which starts at start (0-based):
// /* Role: name, Owner: owner */. "" when there is none.
std::string CommentedRoleOwner(const std::string& source, size_t start, const std::string& name) {
  // A statement at the very start has no comment before it, and start - 1 below would wrap around.
  if (start == 0 || start > source.size()) return "";
  const size_t last = source.find_last_not_of(" \t\r\n", start - 1);
  // Here last is the index of the last non-blank character before the statement, which has to be
  // the slash of a closing comment mark. The shortest comment has four characters, so its slash is
  // at index 3 or later.
  if (last == std::string::npos || last < 3 || source.compare(last - 1, 2, "*/") != 0) return "";
  // The search starts at last - 3, so that the opening mark cannot share its star with the closing
  // one.
  const size_t open = source.rfind("/*", last - 3);
  if (open == std::string::npos) return "";
  const std::string comment = Trim(source.substr(open + 2, last - 1 - (open + 2)));
  // The role name has to match exactly, case included. A comment about another role, or one of
  // ordinary text, gives "".
  const std::string lead = "Role: " + name + ", Owner: ";
  return comment.starts_with(lead) ? Trim(comment.substr(lead.size())) : "";
}

}  // namespace

// Reads one ALTER statement from the word after ALTER. Each known kind but INDEX has its own
// method, which starts on the kind word and steps over it itself; that is why the branches call it
// without NextToken. ALTER INDEX is short enough to be read here.
void TIbParser::ParseAlter() {
  NextToken();
  if (token_ == kwDOMAIN) {
    ParseAlterDomain();
  } else if (IsWord("SEQUENCE") || token_ == kwGENERATOR) {
    ParseAlterSequence();
  } else if (token_ == kwEXCEPTION) {
    ParseException(true);
  } else if (token_ == kwINDEX) {
    NextToken();
    const std::string name = ReadName();
    // The index may be unknown, because no structure is collected or none of that name was read.
    // The statement is then still parsed and reported, and only the change is left out.
    auto* index = objs_ ? dynamic_cast<TIdxData*>(objs_->FindIndex(name)) : nullptr;
    if (token_ == kwACTIVE || token_ == kwINACTIVE) {
      // The state is taken before NextToken, while token_ still holds ACTIVE or INACTIVE.
      if (index) index->Active = token_ == kwACTIVE;
      NextToken();
    } else {
      Error("Must be: ACTIVE/INACTIVE (ALTER INDEX... declaration)");
    }
    if (index) LogLine("Alter index: " + index->GetCreateText());
    DoStatement(skStatement, name, 6, 2);
    EndStatement();
  } else if (token_ == kwPROCEDURE) {
    ParseProcedure(true);
  } else if (token_ == kwTABLE) {
    ParseAlterTable();
  } else if (token_ == kwTRIGGER) {
    ParseTrigger(true);
  } else {
    Error(token_ == tkIdent ? "Unknown ALTER-statement." : "Unknown ALTER statement.");
    NextToken();
  }
}

// Reads one CREATE statement. Only ParseProcedure and ParseTrigger can alter an object in place
// and create it when it is missing, so CREATE OR ALTER sends those two there with alter set. The
// other kinds go through ParseReplacing, which handles the old object before the text is read as a
// plain CREATE.
void TIbParser::ParseCreate() {
  NextToken();
  if (token_ == kwOR) {  // CREATE OR ALTER reads as ALTER
    NextToken();
    ExpectAndNext(kwALTER);
    if (token_ == kwPROCEDURE)
      ParseProcedure(true);
    else if (token_ == kwTRIGGER)
      ParseTrigger(true);
    else if (token_ == kwVIEW || token_ == kwEXCEPTION || token_ == kwGENERATOR || IsWord("SEQUENCE"))
      ParseReplacing(false);
    else
      Error("Unknown CREATE-statement");
    return;
  }
  ParseCreated();
}

// Steps to the kind word, where ParseReplacing has to start.
void TIbParser::ParseRecreate() {
  NextToken();
  ParseReplacing(true);
}

// RECREATE drops the object read before as DROP does, its parts and grants
// with it, or is refused as DROP is; CREATE OR ALTER keeps its comment. The
// statement then reads as CREATE.
void TIbParser::ParseReplacing(bool recreate) {
  // This is 0 when the word names no known kind. Nothing is looked up then, and ParseCreated reads
  // the statement or reports it.
  const int kind = ObjectKindWord();
  std::string name, description;
  if (kind && objs_) {
    // The name is only looked at ahead of time. The lexer goes back to the kind word afterwards,
    // because ParseCreated chooses its method by that word.
    const LexerState state = SaveLexer();
    NextToken();
    // GLOBAL TEMPORARY TABLE has two more words before the name; after a plain TABLE the current
    // token is already the name and neither test applies.
    if (IsKey(kwTEMPORARY, "TEMPORARY")) NextToken();
    if (token_ == kwTABLE) NextToken();
    name = TokenNameText();
    RestoreLexer(state);
  }
  if (TDbObj* old = kind && objs_ ? FindOfKind(kind, name) : nullptr) {
    // CREATE OR ALTER of a known sequence must not replace the object, since options the statement
    // leaves out keep their values. ParseAlterSequence starts from the same token.
    if (kind == 9 && !recreate) return ParseAlterSequence();
    // Copied now, because the old object is gone by the time the new one exists.
    description = old->Description;
    if (!recreate) {
      // Unlike DropObject, this does not ask what stands on the object and does not take its
      // triggers, keys, indices or grants along: CREATE OR ALTER leaves those in place.
      Remove(old);
    } else if (!DropObject(kind, name)) {
      // A refused drop keeps the old object, which DropObject has already put on the unread list.
      // The new text is passed over so that no second object of that name is made, but the
      // statement is still reported.
      SkipStatement();
      DoStatement(skStatement, name, kind, 1);
      return EndStatement();
    }
  }
  ParseCreated();
  // The new object has to be found by name, since ParseCreated hands nothing back. RECREATE is
  // left out here: its object starts without the old comment.
  if (TDbObj* made = !recreate && kind && objs_ ? FindOfKind(kind, name) : nullptr)
    if (made->Description.empty()) made->SetDescription(description);
}

// Chooses the method for a CREATE by its kind word, for plain CREATE as well as for
// ParseReplacing. SEQUENCE, ROLE and COLLATION can arrive as plain identifiers, so they are tested
// first; the tkIdent branch after them refuses any identifier left but GLOBAL. A new kind whose
// word is no token of the lexer has to be tested before that branch.
void TIbParser::ParseCreated() {
  if (IsWord("SEQUENCE") || token_ == kwGENERATOR) return ParseGenerator();
  if (IsKey(kwROLE, "ROLE")) return ParseRole();
  if (IsWord("COLLATION")) return ParseCollation();
  if (token_ == tkIdent && !IsKey(kwGLOBAL, "GLOBAL")) {
    Error("Unknown CREATE statement.");
    SkipStatement();
    EndStatement();
    return;
  }
  switch (token_) {
    // ParseIndex reads UNIQUE, ASC and DESC itself, so it starts on whichever of these words comes
    // first.
    case kwUNIQUE: case kwASC: case kwDESC: case kwINDEX: return ParseIndex();
    case kwDATABASE:
      NextToken();
      return ParseConnect(skCreateDb);
    case kwDOMAIN: return ParseDomain();
    case kwEXCEPTION: return ParseException(false);
    case kwPROCEDURE: return ParseProcedure(false);
    case kwTRIGGER: return ParseTrigger(false);
    case kwVIEW: return ParseView();
    case kwTABLE: return ParseTable(false);
    default:
      if (IsKey(kwGLOBAL, "GLOBAL")) {
        NextToken();
        if (!IsKey(kwTEMPORARY, "TEMPORARY")) Error("Must be: TEMPORARY");
        NextToken();
        // TABLE is only checked and not passed, because ParseTable begins by stepping over it.
        Expect(kwTABLE);
        return ParseTable(true);
      }
      Error("Unknown CREATE-statement");
      NextToken();
  }
}

// ALTER DOMAIN name and its clauses: TO name, SET DEFAULT value, DROP
// DEFAULT, SET / DROP NOT NULL, ADD [CONSTRAINT] CHECK (...) (as the
// engine's own client writes a domain's check), DROP CONSTRAINT, TYPE type.
void TIbParser::ParseAlterDomain() {
  NextToken();
  const std::string name = ReadName();
  auto* domain = objs_ ? dynamic_cast<TDmnData*>(objs_->FindDomain(name)) : nullptr;
  // Takes the clauses when the domain is unknown, so that they are parsed and checked in the same
  // way and then dropped with this local object.
  TDmnData ignored(objs_);
  TFldData& field = *(domain ? domain : &ignored)->Field;
  // The loop also ends on an error, because the branches that report an unknown clause do not move
  // past its token.
  while (token_ != tkTerminator && token_ != tkEOF && !statementErrors_) {
    const bool set = token_ == kwSET;
    if (token_ == kwADD) {
      ParseDomainCheck(field);
    } else if (token_ == kwTO) {
      NextToken();
      const std::string newName = ReadName();
      // When something other than table and view columns names the domain, RenameDomain changes
      // nothing, and the domain is marked unread under its old name.
      if (domain && !RenameDomain(*domain, newName)) LeaveUnread(7, name);
    } else if (IsKey(kwTYPE, "TYPE")) {
      NextToken();
      // Only the type is read here, not the attributes after it, so that whatever follows comes
      // back to this loop as the next clause.
      ParseColumnType(field, domain ? domain : &ignored);
    } else if (set || token_ == kwDROP) {
      NextToken();
      if (token_ == kwDEFAULT && set) {
        ParseDefault(field);
      } else if (token_ == kwDEFAULT) {
        NextToken();
        field.DefaultSource.clear();
        field.DefaultWord.clear();
      } else if (token_ == kwNOT) {
        NextToken();
        ExpectAndNext(kwNULL);
        // SET NOT NULL makes the domain not nullable and DROP NOT NULL makes it nullable again,
        // hence the negated flag.
        field.Nullable = !set;
      } else if (token_ == kwCONSTRAINT && !set) {
        NextToken();
        field.CheckSource.clear();
      } else {
        Error("Unknown ALTER DOMAIN clause (" + tokenName_ + ")");
      }
    } else {
      Error("Unknown ALTER DOMAIN clause (" + tokenName_ + ")");
    }
  }
  DoStatement(skStatement, name, 7, 2);
  EndStatement();
}

// Reads ADD [CONSTRAINT] CHECK (...) from the word ADD on. The word CHECK is kept as it was
// written, and the condition is kept as source text rather than as tokens.
void TIbParser::ParseDomainCheck(TFldData& field) {
  NextToken();
  if (token_ == kwCONSTRAINT) NextToken();
  Expect(kwCHECK);
  field.CheckWord = tokenText_;
  // ReadCheckCondition works on characters, starting at the one behind the current token. It must
  // therefore be called while CHECK is still the current token; a NextToken before it would
  // swallow the opening parenthesis.
  field.CheckSource = ReadCheckCondition();
  NextToken();
}

// Returns the condition with its parentheses, and with the blanks between CHECK and the
// parenthesis in front, so that the text matches the source character for character.
std::string TIbParser::ReadCheckCondition() {
  std::string lead;
  for (; IsBlank(ch_); NextChar()) lead += ch_;
  return lead + ReadParenthesized();
}

void TIbParser::ParseException(bool alter) {
  NextToken();
  const std::string name = ReadName();
  // An exception read before is changed in place, so that pointers to it stay good. When none is
  // found, an ALTER makes a new object just as a CREATE does, and only such a new object is filed
  // at the end.
  TExcData* found = alter && objs_ ? dynamic_cast<TExcData*>(objs_->FindException(name)) : nullptr;
  auto created = found ? nullptr : std::make_unique<TExcData>(objs_);
  TExcData& exception = found ? *found : *created;
  exception.Name = name;
  Expect(tkString);
  exception.Message = stringValue_;
  NextToken();
  LogLine("Exception: " + name);
  DoStatement(skStatement, name, 5, 1);
  EndStatement();
  if (created) AddDbObject(std::move(created));
}

// ALTER SEQUENCE, and CREATE OR ALTER SEQUENCE of one read before: what
// is not named stays as it is.
void TIbParser::ParseAlterSequence() {
  NextToken();
  const std::string name = ReadName();
  auto* generator = objs_ ? dynamic_cast<TGnrData*>(objs_->FindGenerator(name)) : nullptr;
  // Read into a scratch object: a statement not read whole changes nothing.
  TGnrData read(objs_);
  if (generator) {
    // The scratch object starts from the present values, because all three are copied back below.
    // ALTER SEQUENCE s INCREMENT BY 5 thus changes Increment and writes StartWith and Value back
    // as they were.
    read.StartWith = generator->StartWith;
    read.Value = generator->Value;
    read.Increment = generator->Increment;
  }
  ParseSequenceOptions(read);
  if (token_ != tkTerminator) Error("Unknown ALTER SEQUENCE clause (" + tokenName_ + ")");
  SkipStatement();
  DoStatement(skStatement, name, 9, 2);
  if (token_ == tkTerminator) NextToken();
  if (generator && !statementErrors_) {
    generator->StartWith = read.StartWith;
    generator->Value = read.Value;
    generator->Increment = read.Increment;
  }
}

void TIbParser::ParseGenerator() {
  NextToken();
  auto generator = std::make_unique<TGnrData>(objs_);
  generator->Name = ReadName();
  ParseSequenceOptions(*generator);
  LogLine("Generator: " + generator->Name);
  DoStatement(skStatement, generator->Name, 9, 1);
  EndStatement();
  AddDbObject(std::move(generator));
}

// [RESTART] [START] WITH n, INCREMENT [BY] n: CREATE GENERATOR as the
// engine's client writes it, CREATE and ALTER SEQUENCE.
void TIbParser::ParseSequenceOptions(TGnrData& generator) {
  // Reads an integer with an optional minus sign and steps past it. The value is taken before
  // NextToken, while the number is still the current token.
  auto number = [&]() {
    const bool negative = token_ == tkMinus;
    if (negative) NextToken();
    Expect(tkInteger);
    const int64_t value = SignedIntValue(negative);
    NextToken();
    return value;
  };
  for (;;) {
    if (IsWord("RESTART")) {
      NextToken();
      // RESTART may be followed by something other than WITH, such as INCREMENT, so the loop looks
      // at the next token afresh.
      if (token_ != kwWITH) continue;
    }
    if (IsWord("START")) NextToken();
    if (token_ == kwWITH) {
      NextToken();
      // The start value is also the current value: START WITH 10 INCREMENT BY 5 gives StartWith
      // 10, Value 10 and Increment 5.
      generator.StartWith = generator.Value = number();
    } else if (IsWord("INCREMENT")) {
      NextToken();
      if (token_ == kwBY) NextToken();
      generator.Increment = number();
    } else {
      // The first token that is no option is left for the caller, so a statement without options
      // changes nothing. ParseAlterSequence reports such a token unless it is the terminator.
      return;
    }
  }
}

// CREATE COLLATION c FOR set FROM [EXTERNAL ('base') | base] [NO PAD |
// PAD SPACE] [CASE [IN]SENSITIVE] [ACCENT [IN]SENSITIVE] ['attributes'].
void TIbParser::ParseCollation() {
  NextToken();
  auto collation = std::make_unique<TColData>(objs_);
  collation->Name = ReadName();
  ExpectAndNext(kwFOR);
  collation->CharSet = UpperCase(ReadName());
  ExpectAndNext(kwFROM);
  if (token_ == kwEXTERNAL) {
    NextAndExpect(tkOpen);
    NextAndExpect(tkString);
    collation->BaseCollation = stringValue_;
    NextAndExpect(tkClose);
    NextToken();
  } else {
    const std::string base = ReadName();
    // The base may be a collation the script created earlier; if so, that object is passed along
    // with the name, otherwise null is.
    collation->TakeBase(base, objs_ ? dynamic_cast<TColData*>(objs_->FindCollation(base)) : nullptr);
  }
  // The options may come in any order and the last word on each counts. Attributes holds one bit
  // each: 1 for PAD SPACE, 2 for CASE INSENSITIVE, 4 for ACCENT INSENSITIVE. PAD SPACE CASE
  // INSENSITIVE therefore sets 1 and 2, making 3, and a later NO PAD would leave 2.
  for (;;) {
    if (token_ == kwNO) {
      NextToken();
      ExpectWord("PAD");
      collation->Attributes &= ~1;
    } else if (IsWord("PAD")) {
      NextToken();
      ExpectWord("SPACE");
      collation->Attributes |= 1;
    } else if (token_ == kwCASE || IsWord("ACCENT")) {
      const int32_t bit = token_ == kwCASE ? 2 : 4;
      NextToken();
      if (IsWord("INSENSITIVE"))
        collation->Attributes |= bit;
      else if (IsWord("SENSITIVE"))
        collation->Attributes &= ~bit;
      else
        Error("Must be: SENSITIVE / INSENSITIVE");
    } else if (token_ == tkString) {
      collation->AddSpecific(stringValue_);
    } else {
      break;
    }
    // Each branch stops on the last word of its option, and this one step passes it for all of
    // them.
    NextToken();
  }
  LogLine("Collation: " + collation->Name);
  DoStatement(skStatement, collation->Name, 0, 1);
  EndStatement();
  AddDbObject(std::move(collation));
}

void TIbParser::ParseRole() {
  NextToken();
  auto role = std::make_unique<TRolData>(objs_);
  role->Name = ReadName();
  // CommentedRoleOwner counts from 0 while statementStart_ counts from 1, hence the subtraction.
  role->OwnerName = CommentedRoleOwner(source_, statementStart_ - 1, role->Name);
  DoStatement(skStatement, role->Name, 21, 1);
  EndStatement();
  AddDbObject(std::move(role));
}

void TIbParser::ParseDomain() {
  NextToken();
  auto domain = std::make_unique<TDmnData>(objs_);
  domain->Name = ReadName();
  // The owner is set before the type is read, because ParseColumnAttributes looks at it. A domain
  // is no table, so no table is found there.
  domain->Field->Owner = domain.get();
  if (token_ == kwAS) NextToken();
  // An exception thrown while the type is read becomes an error of this statement. The domain is
  // still reported and filed, and reading goes on with the next statement.
  try {
    ParseDataType(*domain->Field, domain.get());
  } catch (const std::exception& e) {
    Error(e.what());
  }
  LogLine("Domain: " + domain->Name);
  DoStatement(skStatement, domain->Name, 7, 1);
  EndStatement();
  AddDbObject(std::move(domain));
}

// Data types.

void TIbParser::ParseDataType(TFldData& field, TDmnData* domain) {
  // The two halves are separate because ALTER DOMAIN needs the type alone. The type has to come
  // first: the attributes add to the field it has filled in.
  ParseColumnType(field, domain);
  ParseColumnAttributes(field, domain);
}

void TIbParser::ParseColumnType(TFldData& field, TDmnData* domain) {
  // For this server version the type words can arrive as plain identifiers. They are turned into
  // their tokens here, since ParseTypeName would otherwise take INTEGER for the name of a domain.
  if (Version() == st_Yaffil_1x && token_ == tkIdent) {
    static const char* const words[] = {"BIGINT", "REAL", "FLOAT", "NUMERIC", "DECIMAL", "DEC", "BLOB", "CHAR",
                                        "CHARACTER", "INT", "INTEGER", "SMALLINT", "CSTRING", "TIME", "DATE",
                                        "TIMESTAMP", "NCHAR"};
    for (const char* word : words)
      if (IsWord(word)) token_ = words_.Find(word);
    if (IsWord("NUM")) token_ = kwNUMERIC;
  }
  ParseTypeName(field);
  if (token_ == tkOpenBracket) ParseDimensions(field);
  if (token_ == kwCHAR) {
    NextToken();
    ExpectAndNext(kwSET);
    const std::string charset = TokenNameText();
    NextToken();
    // An empty CharSet means the character set of the database. Naming that set explicitly is
    // stored as empty too, so that both spellings compare as equal.
    field.CharSet = SameText(charset, serverOptions_.DBCharSet()) ? "" : charset;
  }
  // The size depends on how many bytes a character takes, so an empty set is first resolved to
  // that of the database. This must come after the CHARACTER SET clause has been read.
  StoreWrittenType(field, DatabaseDialect(),
                   CharacterSetBytes(field.CharSet.empty() ? serverOptions_.DBCharSet() : field.CharSet));
  (void)domain;
}

void TIbParser::ParseTypeName(TFldData& field) {
  auto simple = [&](uint8_t type) {
    field.DataType = type;
    NextToken();
  };
  // BOOLEAN that comes as an identifier is the built-in type only as long as no domain of that
  // name has been read; such a domain takes precedence.
  const bool booleanWord = token_ == tkIdent && IsWord("BOOLEAN") && !(objs_ && objs_->FindDomain("BOOLEAN"));
  // Any other identifier or string token is a domain name and is settled before the switch. TYPE
  // is left out because it may begin TYPE OF, which the default branch reads.
  if ((token_ == tkIdent || token_ == tkString) && !IsWord("TYPE") && !booleanWord) {
    field.DataType = dtDomain;
    field.DomainName = TokenNameText();
    NextToken();
    return;
  }
  switch (token_) {
    case kwSMALLINT: return simple(dtSmallint);
    case kwINTEGER: return simple(dtInteger);
    case kwBIGINT: return simple(dtBigint);
    case kwFLOAT: return simple(dtFloat);
    case kwREAL: return simple(dtReal);
    case kwDATE: return simple(dtDate);
    case kwTIME: return simple(dtTime);
    case kwTIMESTAMP: return simple(dtTimestamp);
    case kwBOOLEAN: return simple(dtBoolean);
    case kwDOUBLE:
      NextToken();
      if (token_ == kwPRECISION) NextToken(); else Error("Missing: PRECISION");
      field.DataType = dtDoublePrecision;
      return;
    case kwNUMERIC: case kwDECIMAL:
      field.DataType = token_ == kwNUMERIC ? dtNumeric : dtDecimal;
      ReadPrecisionScale(field);
      return;
    case kwCHAR: case kwNCHAR: case kwVARCHAR: case kwCSTRING: {
      // The first word is remembered, since the token moves on to see whether VARYING follows.
      // CHARACTER VARYING(20) becomes dtVarchar just like VARCHAR(20), while CSTRING stays
      // dtCString.
      const uint8_t which = token_;
      NextToken();
      const bool varying = token_ == kwVARYING;
      if (varying) NextToken();
      field.DataType = which == kwVARCHAR ? dtVarchar : which == kwCSTRING ? dtCString : varying ? dtVarchar : dtChar;
      // The national type implies this set. A CHARACTER SET clause after the type is read later,
      // in ParseColumnType, and replaces it.
      if (which == kwNCHAR) field.CharSet = "ISO8859_1";
      ParseLength(field);
      return;
    }
    case kwBLOB:
      field.DataType = dtBlob;
      // The length for a blob that names none; ParseBlobClauses overwrites it when the statement
      // gives one.
      field.SegmentLength = 80;
      NextToken();
      ParseBlobClauses(field);
      return;
    case kwCOMPUTED: {
      // Inside a body COMPUTED does not begin a type, so this falls to the missing-type error
      // below.
      if (ReadingBody()) break;
      NextToken();
      if (token_ == kwBY) NextToken();
      Expect(tkOpen);
      // The opening parenthesis has already been read as a token. Passing its position makes the
      // stored source begin with it.
      ReadBody(&field, tokenStart_);
      return;
    }
    default:
      if (booleanWord) return simple(dtBoolean);
      if (IsKey(kwTYPE, "TYPE")) {
        NextToken();
        ExpectAndNext(kwOF);
        field.TypeOf = true;
        if (IsKey(kwCOLUMN, "COLUMN")) {  // TYPE OF COLUMN table.column
          NextToken();
          const std::string table = ReadName();
          ExpectAndNext(tkDot);
          const std::string column = ReadName();
          if (auto* source = objs_ ? dynamic_cast<TFldData*>(objs_->FindTableField(table, column)) : nullptr) {
            // Assign copies the whole source column, so the field's own name is kept aside and
            // TypeOf is set again after it.
            const std::string name = field.Name;
            field.Assign(*source);
            field.Name = name;
            field.TypeOf = true;
            // The column's type only: NOT NULL, a default and a comment are
            // the parameter's own, and an identity stays the column's.
            field.Nullable = true;
            field.DefaultSource.clear();
            field.DefaultWord.clear();
            field.Description.clear();
            field.Identity = false;
            field.IdentityStart = 0;
          }
          // Recorded whether or not the column was found, so that the reference survives even when
          // its table has not been read.
          field.TypeOfRelation = table;
          field.TypeOfField = column;
          return;
        }
        field.DataType = dtDomain;
        field.DomainName = TokenNameText();
        NextToken();
        return;
      }
      break;
  }
  Error("Missing: data type (" + tokenName_ + ")");
  NextToken();
}

void TIbParser::ParseLength(TFldData& field) {
  // A type without a length has length 1, as CHAR means CHAR(1). Without an opening parenthesis no
  // token is consumed.
  field.Length = field.Size = 1;
  if (token_ != tkOpen) return;
  NextAndExpect(tkInteger);
  field.Length = field.Size = static_cast<int32_t>(intValue_);
  NextToken();
  ExpectAndNext(tkClose);
}

void TIbParser::ParseBlobClauses(TFldData& field) {
  if (token_ == kwSUB_TYPE) {
    NextToken();
    // The sign is noted before it is passed; a plus is accepted and has no effect. SUB_TYPE -5
    // gives SubType -5, and the words BINARY, TEXT and BLR stand for 0, 1 and 2.
    const bool negative = token_ == tkMinus;
    if (token_ == tkMinus || token_ == tkPlus) NextToken();
    if (IsWord("BINARY"))
      field.SubType = 0;
    else if (IsWord("TEXT"))
      field.SubType = 1;
    else if (IsWord("BLR"))
      field.SubType = 2;
    else if (token_ == tkInteger)
      field.SubType = static_cast<int32_t>(negative ? -intValue_ : intValue_);
    else
      Error("Unknown blob-subtype.");
    NextToken();
  }
  if (token_ == kwSEGMENT) {
    NextToken();
    ExpectAndNext(kwSIZE);
    Expect(tkInteger);
    field.SegmentLength = static_cast<int32_t>(intValue_);
    NextToken();
  }
  // The short form puts the segment length first and the subtype second: BLOB(100, 1) is a text
  // blob with segments of 100.
  if (token_ == tkOpen) {
    NextAndExpect(tkInteger);
    field.SegmentLength = static_cast<int32_t>(intValue_);
    NextToken();
    if (token_ == tkComma) {
      NextAndExpect(tkInteger);
      field.SubType = static_cast<int32_t>(intValue_);
      NextToken();
    }
    ExpectAndNext(tkClose);
  }
}

void TIbParser::ParseDimensions(TFldData& field) {
  NextToken();
  // The end of the statement or of the text also stops the loop, so that a missing bracket does
  // not draw in what follows.
  while (token_ != tkCloseBracket && token_ != tkEOF && token_ != tkTerminator) {
    auto number = [&]() {
      const bool negative = token_ == tkMinus;
      if (negative) NextToken();
      Expect(tkInteger);
      const auto value = static_cast<int32_t>(negative ? -intValue_ : intValue_);
      NextToken();
      return value;
    };
    // A single bound is the upper one; the lower is then 1, as the server has it.
    int32_t lower = 1, upper = number();
    // A colon shows that the number just read was the lower bound. [0:3, 5] gives the pairs (0, 3)
    // and (1, 5).
    if (token_ == tkColon) {
      NextToken();
      lower = upper;
      upper = number();
    }
    field.Dimensions.emplace_back(lower, upper);
    if (token_ != tkComma) break;
    NextToken();
  }
  ExpectAndNext(tkCloseBracket);
}

void TIbParser::ParseIdentity(TFldData& field) {
  // GENERATED BY DEFAULT AS IDENTITY [(START WITH n)]
  NextToken();
  ExpectAndNext(kwBY);
  ExpectAndNext(kwDEFAULT);
  ExpectAndNext(kwAS);
  ExpectWord("IDENTITY");
  NextToken();
  // The server keeps an identity column NOT NULL, said or not.
  field.Identity = true;
  field.Nullable = false;
  // The start value is optional; without it IdentityStart is left as it was.
  if (token_ != tkOpen) return;
  NextToken();
  ExpectWord("START");
  NextToken();
  ExpectAndNext(kwWITH);
  const bool negative = token_ == tkMinus;
  if (negative) NextToken();
  Expect(tkInteger);
  field.IdentityStart = SignedIntValue(negative);
  NextToken();
  ExpectAndNext(tkClose);
}

// Reads the attributes after a type in whatever order they come, until a token that is none of
// them, which is left for the caller: a comma, a closing parenthesis or the next clause. Keys and
// checks of a column are filed as constraints of their own, while a domain's check stays in its
// field. Inside a body the constraint words and COMPUTED end the attributes, since declarations
// there have none.
void TIbParser::ParseColumnAttributes(TFldData& field, TDmnData* domain) {
  // Null when the field belongs to a domain, procedure or function, or has no owner.
  // ParseConstraint then goes by the field's RelationName.
  auto* table = dynamic_cast<TTblData*>(field.Owner);
  for (;;) {
    switch (token_) {
      // Parameters may give a default with an equals sign in place of the word DEFAULT;
      // ParseDefault keeps whichever was written.
      case kwDEFAULT: case tkEqual:
        ParseDefault(field);
        continue;
      case kwNOT:
        NextToken();
        ExpectAndNext(kwNULL);
        field.Nullable = false;
        continue;
      case kwNULL: NextToken(); continue;
      case kwCOLLATE:
        NextToken();
        field.Collation = ReadName();
        continue;
      case kwBY:
        NextToken();
        if (IsKey(kwDESCRIPTOR, "DESCRIPTOR"))
          field.ByDescriptor = true;
        else if (token_ == kwVALUE)
          field.ByValue = true;
        else
          Error("Must be: BY DESCRIPTOR / BY VALUE");
        NextToken();
        continue;
      case kwCHECK:
        if (ReadingBody()) return;
        if (domain) {
          field.CheckWord = tokenText_;
          field.CheckSource = ReadCheckCondition();
          NextToken();
        } else {
          ParseConstraint(NewConstraint(""), &field, field.RelationName, table);
        }
        continue;
      case kwCONSTRAINT: {
        if (ReadingBody()) return;
        NextToken();
        const std::string name = ReadName();
        if (domain) {
          Expect(kwCHECK);
          // The name of a domain's constraint is not kept. The next round of the loop meets CHECK
          // and reads the condition in the case above.
          continue;
        }
        ParseConstraint(NewConstraint(name), &field, field.RelationName, table);
        continue;
      }
      case kwCOMPUTED:  // a type followed by its computed source
        if (ReadingBody()) return;
        NextToken();
        if (token_ == kwBY) NextToken();
        Expect(tkOpen);
        ReadBody(&field, tokenStart_);
        if (const std::string collation = StandInCollation(field.Body); !collation.empty()) field.Collation = collation;
        continue;
      case kwFOREIGN: case kwPRIMARY: case kwUNIQUE: case kwREFERENCES:
        if (domain || ReadingBody()) return;
        ParseConstraint(NewConstraint(""), &field, field.RelationName, table);
        continue;
      default:
        if (IsWord("GENERATED")) {
          ParseIdentity(field);
          continue;
        }
        return;
    }
  }
}

// The server stores a default from its word on.
void TIbParser::ParseDefault(TFldData& field) {
  // Start is at the word DEFAULT or the equals sign, and after NextToken tokenStart_ is at the
  // value. DefaultWord gets everything between, blanks included: DEFAULT 0 is split into "DEFAULT
  // " and "0".
  const size_t start = tokenStart_;
  NextToken();
  field.DefaultWord = ReadSource(start, tokenStart_ - start);
  field.DefaultSource = ReadDefault(field);
}

std::string TIbParser::ReadDefault(TFldData&) {
  const size_t start = tokenStart_;
  switch (token_) {
    case tkIdent: case tkInteger: case tkFloat: case tkString: case kwCURRENT_DATE: case kwNULL: case kwUSER:
      NextToken();
      break;
    // A sign or a character set introducer belongs to the token behind it, as in -1 or _UTF8 'x',
    // so two tokens are passed.
    case tkMinus: case tkPlus: case kwIntroducer:
      NextToken();
      NextToken();
      break;
    // These two may carry a precision in parentheses, as in CURRENT_TIMESTAMP(3), which is part of
    // the default's text.
    case kwCURRENT_TIME: case kwCURRENT_TIMESTAMP:
      NextToken();
      if (token_ == tkOpen) {
        NextToken();
        NextToken();
        ExpectAndNext(tkClose);
      }
      break;
    default:
      Error("DEFAUT <value> error...");
      NextToken();
      return "";
  }
  // The value is returned as source text from its first token on, so a string keeps its quotes and
  // a number its spelling.
  return SourceFrom(start);
}

// Reads a name, a type and its attributes, for table columns and for procedure parameters. The
// owner may be null, when ALTER TABLE names a table that was not read; relationName then says
// where the column belongs. The caller adds the field to its list.
std::unique_ptr<TFldData> TIbParser::ParseColumn(TDbObj* owner, const std::string& relationName) {
  auto field = std::make_unique<TFldData>(objs_);
  if (!IsNameToken()) Expect(tkIdent);
  field->Name = TokenNameText();
  // Owner and RelationName have to be set before ParseDataType, because a key or check written
  // with the column takes its table from them.
  field->Owner = owner;
  field->RelationName = owner ? owner->Name : relationName;
  columnName_ = field->Name;
  NextToken();
  ParseDataType(*field);
  return field;
}

// Tables and constraints.

void TIbParser::ParseTable(bool temporary) {
  NextToken();
  auto table = std::make_unique<TTblData>(objs_);
  table->Name = ReadName();
  table->Temporary = temporary;
  // While tableName_ is set, ParseConstraint does not report the constraints as statements of
  // their own. It has to be cleared when the table is done, or a later ALTER TABLE ... ADD
  // CONSTRAINT would go unreported.
  tableName_ = table->Name;
  LogLine("Table: " + table->Name);
  if (token_ == kwEXTERNAL) {
    NextToken();
    if (token_ == kwFILE) NextToken();
    Expect(tkString);
    table->ExternalFile = stringValue_;
    NextToken();
  }
  ExpectAndNext(tkOpen);
  tableInWork_ = table.get();
  for (;;) {
    if (token_ == kwPRIMARY || token_ == kwUNIQUE || token_ == kwCONSTRAINT || token_ == kwFOREIGN ||
        token_ == kwCHECK) {
      std::string name;
      if (token_ == kwCONSTRAINT) {
        NextToken();
        name = ReadName();
      }
      // Constraints are filed as they are read, before the table itself is. FindTable cannot give
      // the new table yet, so the object is passed along.
      ParseConstraint(NewConstraint(name), nullptr, table->Name, table.get());
    } else if (IsNameToken()) {
      auto column = ParseColumn(table.get());
      // The count before the column is added is its position, counted from 0.
      column->Sequence = table->Columns.Count();
      TFldData& added = table->Columns.Add(std::move(column));
      // The link is made from the column as the list holds it. The domain is looked up among those
      // read so far.
      if (added.DataType == dtDomain && objs_) AddDependency(&added, objs_->FindDomain(added.DomainName));
    } else {
      break;
    }
    if (token_ != tkComma) break;
    NextToken();
  }
  columnName_.clear();
  // The pointer is only good while this method owns the table, so it is cleared before the table
  // is handed over or freed.
  tableInWork_ = nullptr;
  ExpectAndNext(tkClose);
  if (token_ == kwON) {
    NextToken();
    ExpectAndNext(kwCOMMIT);
    // OnCommit is 1 for DELETE ROWS and 2 for PRESERVE ROWS; without an ON COMMIT clause it keeps
    // its initial value.
    if (token_ == kwDELETE)
      table->OnCommit = 1;
    else if (IsKey(kwPRESERVE, "PRESERVE"))
      table->OnCommit = 2;
    else
      Error("Must be: DELETE ROWS / PRESERVE ROWS.");
    NextToken();
    if (!IsKey(kwROWS, "ROWS")) Error("Must be: DELETE ROWS / PRESERVE ROWS.");
    NextToken();
  }
  // Reported before the table is filed, because table is empty once it has been moved into
  // AddDbObject.
  DoStatement(skStatement, table->Name, 1, 1);
  if (IgnoredName(table->Name))
    Discard(table.get());
  else
    AddDbObject(std::move(table));
  EndStatement();
  tableName_.clear();
}

std::unique_ptr<TCtrData> TIbParser::NewConstraint(const std::string& name) {
  auto ctr = std::make_unique<TCtrData>(objs_);
  ctr->Name = name;
  return ctr;
}

// Reads a parenthesised list of names and adds them to what the list already holds; a caller that
// wants only the new names clears it first. The end of the statement stops the loop when the
// closing parenthesis is missing.
void TIbParser::ParseColumnList(TStringList& list) {
  ExpectAndNext(tkOpen);
  while (token_ != tkClose && token_ != tkEOF && token_ != tkTerminator) {
    list.Add(ReadName());
    if (token_ != tkComma) break;
    NextToken();
  }
  ExpectAndNext(tkClose);
}

void TIbParser::ParseUsingIndex(TCtrData& ctr) {
  // The clause is optional, and without it no token is consumed. USING DESC INDEX i sets both the
  // direction and the index name.
  if (!IsKey(kwUSING, "USING")) return;
  NextToken();
  if (token_ == kwASC || token_ == kwDESC) {
    ctr.DescendingIndex = token_ == kwDESC;
    NextToken();
  }
  ExpectAndNext(kwINDEX);
  ctr.IndexName = ReadName();
}

void TIbParser::ParseReferences(TCtrData& ctr) {
  ExpectAndNext(kwREFERENCES);
  ctr.RefTableName = ReadName();
  // RefColumns stays empty when no columns are written. Referenced relies on that and takes such a
  // key to mean the primary key of the other table.
  if (token_ == tkOpen) ParseColumnList(ctr.RefColumns);
  while (token_ == kwON) {
    NextToken();
    // Points at the rule the next words set. After a wrong word it is null, and the action is
    // still read but stored nowhere.
    uint8_t* rule = token_ == kwUPDATE ? &ctr.UpdateRule : token_ == kwDELETE ? &ctr.DeleteRule : nullptr;
    if (!rule) Error("Missing: UPDATE/DELETE");
    NextToken();
    if (token_ == kwNO) {
      NextToken();
      if (!IsKey(kwACTION, "ACTION")) Error("Must be: ACTION");
      if (rule) *rule = TCtrData::RuleNoAction;
    } else if (token_ == kwCASCADE || IsWord("CASCADE")) {
      // The rule codes are 2 for CASCADE, 3 for SET DEFAULT and 4 for SET NULL, so ON DELETE SET
      // NULL puts 4 into DeleteRule.
      if (rule) *rule = 2;
    } else if (token_ == kwSET) {
      NextToken();
      if (token_ == kwDEFAULT) {
        if (rule) *rule = 3;
      } else if (token_ == kwNULL) {
        if (rule) *rule = 4;
      } else {
        Error("Missing: DEFAULT/NULL");
      }
    } else {
      Error("Unknown action into UPDATE/DELETE rule.");
    }
    // Passes the last word of the action, on which each of the branches above stops.
    NextToken();
  }
  ParseUsingIndex(ctr);
}

void TIbParser::ParseConstraint(std::unique_ptr<TCtrData> ctr, TFldData* column, const std::string& tableName,
                                TTblData* table) {
  // Constraints inside CREATE TABLE or an added column are part of that
  // statement: they report none of their own.
  const bool report = !column && tableName_.empty();
  // The table object is the best source of the name, then the name passed in, then the one the
  // column carries.
  ctr->TableName = table ? table->Name : !tableName.empty() ? tableName : column ? column->RelationName : "";
  // A constraint written with a column covers that column. The forms that bring their own list
  // clear this entry before they read it.
  if (column) ctr->Columns.Add(column->Name);
  TDbObj* tableObj = table ? table : objs_ ? objs_->FindTable(ctr->TableName) : nullptr;
  TDbObj* refTable = nullptr;
  switch (token_) {
    case kwCHECK:
      ctr->SetConstraintType(TCtrData::ctCheck);
      ctr->CheckWord = tokenText_;
      ReadBody(ctr.get());
      LogLine("Check: " + ctr->GetCreateText());
      if (report) DoStatement(skStatement, ctr->Name, 18, 1);
      break;
    case kwFOREIGN: case kwREFERENCES: {
      ctr->SetConstraintType(TCtrData::ctForeignKey);
      if (token_ == kwFOREIGN) {
        NextToken();
        ExpectAndNext(kwKEY);
        ctr->Columns.Clear();
        ParseColumnList(ctr->Columns);
      }
      ParseReferences(*ctr);
      // A foreign key stands on two tables, its own and the one it references, and is linked to
      // both.
      AddDependency(ctr.get(), tableObj);
      refTable = objs_ ? objs_->FindTable(ctr->RefTableName) : nullptr;
      AddDependency(ctr.get(), refTable);
      LogLine("Foreign key 1: " + ctr->GetCreateText());
      // A key of the same identity already in the list is only warned about; reading carries on to
      // AddConstraint as usual.
      if (objs_ && objs_->Constraints.Find(ctr->GetKey())) {
        AddWarning("Duplicate Foreign Key:");
        AddWarning(ctr->GetCreateText());
        AddWarning("");
      }
      LogLine("Foreign key 2: " + ctr->GetCreateText());
      if (report) DoStatement(skStatement, ctr->Name, 16, 1);
      break;
    }
    case kwPRIMARY: {
      ctr->SetConstraintType(TCtrData::ctPrimaryKey);
      NextToken();
      ExpectAndNext(kwKEY);
      if (token_ == tkOpen) {
        ctr->Columns.Clear();
        ParseColumnList(ctr->Columns);
      }
      ParseUsingIndex(*ctr);
      AddDependency(ctr.get(), tableObj);
      LogLine("Primary key: " + ctr->GetCreateText());
      if (report) DoStatement(skStatement, ctr->Name, 15, 1);
      // Asked before the new key is filed, so what comes back is a key read earlier for the same
      // table.
      if (TCtrData* held = objs_ ? HeldPrimaryKey(ctr->TableName) : nullptr) {
        AddWarning("Duplicate Primary Key, Table: " + NameForText(ctr->TableName) + " (convert to Unique)");
        AddWarning(held->GetCreateText());
        AddWarning(ctr->GetCreateText());
        ctr->SetConstraintType(TCtrData::ctUnique);
        AddWarning(ctr->GetCreateText());
        AddWarning("");
        // The links AddDependency made above have to be undone before the return frees the
        // constraint, or the table would keep a link to a dead object.
        Discard(ctr.get());
        return;
      }
      break;
    }
    case kwUNIQUE:
      ctr->SetConstraintType(TCtrData::ctUnique);
      NextToken();
      if (token_ == tkOpen) {
        ctr->Columns.Clear();
        ParseColumnList(ctr->Columns);
      }
      ParseUsingIndex(*ctr);
      AddDependency(ctr.get(), tableObj);
      LogLine("Unique: " + ctr->GetCreateText());
      if (report) DoStatement(skStatement, ctr->Name, 17, 1);
      break;
    default:
      Error("Missing: PRIMARY... or UNIQUE...");
      return;
  }
  AddConstraint(std::move(ctr));
}

// Files a constraint that has been read, or drops it. One whose own name or table is on the
// ignored side is discarded together with its links, and a nameless check without a condition is
// not filed.
void TIbParser::AddConstraint(std::unique_ptr<TCtrData> ctr) {
  if (IgnoredName(ctr->Name) || IgnoredName(ctr->TableName)) {
    Discard(ctr.get());
    return;
  }
  if (!objs_) return;
  if (ctr->Name.empty() && ctr->ConstraintType == TCtrData::ctCheck && ctr->Body.empty()) return;
  // The pointer is moved away in the next line, so the object is remembered through a reference.
  TCtrData& filed = *ctr;
  AddDbObject(std::move(ctr));
  // Noted only after filing, because the note refers to the entry under which the list holds the
  // key.
  if (filed.ConstraintType == TCtrData::ctPrimaryKey) NotePrimaryKey(filed);
}

// Gives the primary key the structure now holds for a table, or null. The keys are gathered by
// table in one walk on the first call, and NotePrimaryKey adds later ones, so the whole list need
// not be searched for each new key. Removing a key does not update the notes; stale ones are
// weeded out here when their table is asked for.
TCtrData* TIbParser::HeldPrimaryKey(const std::string& table) {
  if (!primariesNoted_) {
    heldPrimaries_.clear();
    for (int i = 0; i < objs_->Constraints.Count(); ++i) {
      auto* key = static_cast<TCtrData*>(objs_->Constraints.Objects(i));
      if (key->ConstraintType == TCtrData::ctPrimaryKey)
        heldPrimaries_[key->TableName].push_back({key, objs_->Constraints.Keys(i)});
    }
    primariesNoted_ = true;
  }
  const auto found = heldPrimaries_.find(table);
  if (found == heldPrimaries_.end()) return nullptr;
  // A key dropped, or whose entry a later constraint took over, is held no more.
  std::erase_if(found->second, [&](const THeldKey& held) {
    // The order of these tests matters. A removed key may already be freed, so held.Key may be
    // read only after the list has shown that it still holds this very pointer under the noted
    // entry.
    return objs_->Constraints.Find(held.ListKey) != held.Key || held.Key->ConstraintType != TCtrData::ctPrimaryKey ||
           held.Key->TableName != table;
  });
  if (found->second.empty()) return nullptr;
  if (found->second.size() == 1) return found->second.front().Key;
  // Two held at once: the first the list holds.
  for (int i = 0; i < objs_->Constraints.Count(); ++i)
    for (const THeldKey& held : found->second)
      if (objs_->Constraints.Objects(i) == held.Key) return held.Key;
  return nullptr;
}

void TIbParser::NotePrimaryKey(TCtrData& key) {
  // Before the first walk there is nothing to add to: that walk will find this key in the list.
  if (primariesNoted_) heldPrimaries_[key.TableName].push_back({&key, key.GetKey()});
}

// Every clause of ALTER TABLE is read; one the reader does not know is an
// error and ends the statement.
void TIbParser::ParseAlterTable() {
  NextToken();
  const std::string name = ReadName();
  auto* table = objs_ ? dynamic_cast<TTblData*>(objs_->FindTable(name)) : nullptr;
  while (token_ != tkTerminator && token_ != tkEOF) {
    if (token_ == kwADD)
      ParseAddClause(name, table);
    else if (token_ == kwALTER)
      ParseAlterColumnClause(name, table);
    else if (token_ == kwDROP)
      ParseDropClause(name, table);
    else
      Error("Unknown ALTER TABLE clause (" + tokenName_ + ")");
    // Both names are reset after every clause. In ALTER TABLE t ADD a INTEGER, ADD CHECK (a > 0) a
    // table name left over from the first clause would keep ParseConstraint from reporting the
    // second.
    tableName_.clear();
    columnName_.clear();
    if (token_ == tkComma) {
      NextToken();
    } else if (token_ != tkTerminator && token_ != tkEOF) {
      Error("Unknown ALTER TABLE clause (" + tokenName_ + ")");
      SkipStatement();
    }
  }
  if (token_ == tkTerminator) NextToken();
}

void TIbParser::ParseAddClause(const std::string& name, TTblData* table) {
  NextToken();
  if (token_ == kwCHECK || token_ == kwFOREIGN || token_ == kwPRIMARY || token_ == kwUNIQUE) {
    // tableName_ is still empty here, and that is what makes ParseConstraint report this
    // constraint as a statement of its own.
    ParseConstraint(NewConstraint(""), nullptr, name, table);
    return;
  }
  if (token_ == kwCONSTRAINT) {
    NextToken();
    ParseConstraint(NewConstraint(ReadName()), nullptr, name, table);
    return;
  }
  // Set for a new column only, so that constraints written with it count as part of the ADD and
  // are not reported separately.
  tableName_ = name;
  auto column = ParseColumn(table, name);
  DoStatement(skStatement, column->Name, 11, 1, name);
  if (!table) {
    Discard(column.get());  // no table to hold it: its body's links go with it
    return;
  }
  // The new column goes last. The count is taken before Add, which makes it the position counted
  // from 0.
  column->Sequence = table->Columns.Count();
  TFldData& added = table->Columns.Add(std::move(column));
  if (added.DataType == dtDomain) AddDependency(&added, objs_->FindDomain(added.DomainName));
}

// ALTER [COLUMN] c TYPE t [COMPUTED BY (...)] (how the engine's client
// gives computed sources), SET/DROP DEFAULT, SET/DROP NOT NULL, POSITION n.
void TIbParser::ParseAlterColumnClause(const std::string& name, TTblData* table) {
  NextToken();
  if (IsKey(kwCOLUMN, "COLUMN")) NextToken();  // Firebird leaves COLUMN out
  const std::string column = ReadName();
  TFldData* field = table ? table->Columns.Find(column) : nullptr;
  // Only a known table can be said to lack the column. With an unknown table the clause is read
  // into the scratch field below and no error is raised.
  if (table && !field) Error("Unknown column: " + name + "." + column);
  TFldData ignored(objs_);
  TFldData& target = field ? *field : ignored;
  tableName_ = name;
  columnName_ = column;
  if (IsKey(kwTYPE, "TYPE")) {
    NextToken();
    // A text column keeps its set; another one turned into text takes NONE
    // unless the statement names a set.
    const TDmnData* domain = target.DataType == dtDomain ? target.GetDomain() : nullptr;
    // Settled before ParseDataType overwrites the old type. For a column of a domain, the domain's
    // type decides.
    const bool wasText = IsStringType(domain ? domain->Field->DataType : target.DataType);
    // Set ahead of the type so that a CHARACTER SET in the statement can still replace it. In a
    // UTF8 database, INTEGER changed to VARCHAR(10) gets "NONE"; if the new type is BIGINT, the
    // line after the type clears it again. In a database whose own set is NONE the empty value
    // already says so.
    if (!wasText) target.CharSet = SameText(serverOptions_.DBCharSet(), "NONE") ? "" : "NONE";
    // The attributes are read along with the type, because a COMPUTED BY source may follow it in
    // this clause.
    ParseDataType(target);
    if (!wasText && !IsStringType(target.DataType)) target.CharSet.clear();
  } else if (token_ == kwPOSITION) {
    ParseAlterColumnPosition(table, field);
  } else if (token_ == kwTO) {
    ParseAlterColumnName(table, field);
  } else if (token_ == kwSET || token_ == kwDROP) {
    const bool set = token_ == kwSET;
    NextToken();
    if (token_ == kwDEFAULT && set) {
      ParseDefault(target);
    } else if (token_ == kwDEFAULT) {
      NextToken();
      target.DefaultSource.clear();
      target.DefaultWord.clear();
    } else if (token_ == kwNOT) {
      NextToken();
      ExpectAndNext(kwNULL);
      target.Nullable = !set;
    } else {
      Error("Unknown ALTER TABLE clause (" + tokenName_ + ")");
    }
  } else {
    Error("Unknown ALTER TABLE clause (" + tokenName_ + ")");
  }
  DoStatement(skStatement, column, 11, 2, name);
}

// POSITION n: the column moves to the n-th place (from 1), or the last one
// past the end; the others keep their order.
void TIbParser::ParseAlterColumnPosition(TTblData* table, TFldData* field) {
  // The number is read before table and field are checked, so that the tokens are consumed even
  // for an unknown table.
  NextAndExpect(tkInteger);
  const int64_t position = intValue_;
  NextToken();
  if (!table || !field) return;
  // No such place exists, so the order of the columns is no longer certain and the table is left
  // unread.
  if (position < 1) return LeaveUnread(1, table->Name);
  const int last = table->Columns.Count() - 1;
  // Positions count from 1 and indexes from 0. With four columns POSITION 2 moves to index 1, and
  // POSITION 99 is held to index 3. The smaller value is taken in 64 bits, before the cast, so a
  // huge number cannot overflow int.
  table->Columns.Move(table->Columns.IndexOf(field->Name), static_cast<int>(std::min<int64_t>(position - 1, last)));
}

// TO name: keys and indices of the table follow the new name. A column
// another object names keeps it: its table is left unread.
void TIbParser::ParseAlterColumnName(TTblData* table, TFldData* field) {
  NextToken();
  const std::string name = ReadName();
  if (!table || !field) return;
  // A new name that the table already uses is treated the same way, since two columns cannot share
  // one.
  if (field->UsedBy.Count() > 0 || table->Columns.Find(name)) return LeaveUnread(1, table->Name);
  // Puts the new name in the place of the old one, because the order of columns in a key or index
  // matters.
  auto rename = [&](TStringList& columns) {
    const int at = columns.IndexOf(field->Name);
    if (at < 0) return;
    columns.Delete(at);
    columns.Insert(at, name);
  };
  for (int i = 0; i < objs_->Constraints.Count(); ++i) {
    auto& key = static_cast<TCtrData&>(*objs_->Constraints.Objects(i));
    if (key.TableName == table->Name) rename(key.Columns);
    // Foreign keys of other tables may reference the column, so this test stands apart from the
    // one above. A key that references its own table passes both.
    if (key.RefTableName == table->Name) rename(key.RefColumns);
  }
  for (int i = 0; i < objs_->Indices.Count(); ++i) {
    auto& index = static_cast<TIdxData&>(*objs_->Indices.Objects(i));
    if (index.TableName == table->Name) rename(index.Columns);
  }
  // Renamed last, because the rename steps above look for the old name through field->Name.
  field->Name = name;
}

// Indices, procedures, triggers, views, external functions.

void TIbParser::ParseIndex() {
  // Starts on UNIQUE, ASC, DESC or INDEX, whichever comes first. An index has either a list of
  // columns or a computed expression, never both.
  auto index = std::make_unique<TIdxData>(objs_);
  if (token_ == kwUNIQUE) {
    index->Unique = true;
    NextToken();
  }
  if (token_ == kwASC || token_ == kwDESC) {
    index->Descending = token_ == kwDESC;
    NextToken();
  }
  ExpectAndNext(kwINDEX);
  index->Name = ReadName();
  ExpectAndNext(kwON);
  index->TableName = ReadName();
  if (token_ == kwCOMPUTED) {
    // The expression is parsed for the columns it reads, as a computed column's.
    NextToken();
    if (token_ == kwBY) NextToken();
    Expect(tkOpen);
    ReadBody(index.get(), tokenStart_);
  } else {
    TStringList columns;
    ParseColumnList(columns);
    for (const std::string& column : columns) index->AddColumn(column);
  }
  LogLine("Index: " + index->GetCreateText());
  DoStatement(skStatement, index->Name, 6, 1);
  EndStatement();
  AddDbObject(std::move(index));
}

// Reads a parameter list from its opening parenthesis to past the closing one. An empty list is
// accepted. Each parameter is read like a column and has the procedure as its owner.
void TIbParser::ParseParams(TFieldList& list, TDbObj* owner) {
  NextToken();
  while (IsNameToken()) {
    list.Add(ParseColumn(owner));
    if (token_ != tkComma) break;
    NextToken();
  }
  columnName_.clear();
  ExpectAndNext(tkClose);
}

void TIbParser::ParseProcedure(bool alter) {
  NextToken();
  const std::string name = ReadName();
  // A procedure read before is changed in place, so what points to it stays good. An alteration
  // that finds none creates it, which also serves CREATE OR ALTER.
  TPrcData* found = alter && objs_ ? dynamic_cast<TPrcData*>(objs_->FindProcedure(name)) : nullptr;
  auto created = found ? nullptr : std::make_unique<TPrcData>(objs_);
  TPrcData& procedure = found ? *found : *created;
  procedure.Name = name;
  procedure.Body.clear();
  LogLine("Procedure: " + name);
  // The server keeps the comments of parameters an alteration names again.
  std::vector<std::pair<std::string, std::string>> comments[2];
  for (int out = 0; out < 2; ++out)
    for (const auto& param : out ? procedure.OutputParams : procedure.InputParams)
      if (!param->Description.empty()) comments[out].emplace_back(param->Name, param->Description);
  // This destroys the old parameters, so their comments had to be gathered first. They are given
  // back by name below, separately for input and output; a parameter that is gone loses its
  // comment.
  procedure.ClearParams();
  if (token_ == tkOpen) ParseParams(procedure.InputParams, &procedure);
  if (token_ == kwRETURNS) {
    NextAndExpect(tkOpen);
    ParseParams(procedure.OutputParams, &procedure);
  }
  for (int out = 0; out < 2; ++out)
    for (const auto& [param, comment] : comments[out])
      if (TFldData* field = (out ? procedure.OutputParams : procedure.InputParams).Find(param))
        field->SetDescription(comment);
  Expect(kwAS);
  // Without a start position the body begins right behind AS, which is still the current token
  // here.
  ReadBody(&procedure);
  DoStatement(skStatement, name, 2, alter ? 2 : 1);
  EndStatement();
  if (created) AddDbObject(std::move(created));
}

void TIbParser::ParseTrigger(bool alter) {
  NextToken();
  const std::string name = ReadName();
  TTrgData* found = alter && objs_ ? dynamic_cast<TTrgData*>(objs_->FindTrigger(name)) : nullptr;
  auto created = found ? nullptr : std::make_unique<TTrgData>(objs_);
  TTrgData& trigger = found ? *found : *created;
  trigger.Name = name;
  // CREATE OR ALTER of a trigger already read names its table again.
  if (token_ == kwFOR) {
    NextToken();
    const std::string relation = ReadName();
    // Only a new trigger takes the table from the statement; one read before keeps the relation it
    // has.
    if (created) trigger.SetRelationName(relation);
  } else if (created) {
    // A preliminary value. If the table is named after the events, as read further down, it
    // replaces this one.
    trigger.RelationName = "DATABASE";
  }
  if (token_ == kwACTIVE || token_ == kwINACTIVE) {
    trigger.Active = token_ == kwACTIVE;
    NextToken();
  }
  if (token_ == kwON) {
    NextToken();
    // An ON this early names a database event, whereas an ON after the events names a table.
    // Transaction events consist of two words, joined here by one blank.
    std::string event = UpperCase(tokenText_);
    if (IsWord("TRANSACTION")) {
      NextToken();
      event += " " + UpperCase(tokenText_);
    }
    if (event == "CONNECT" || event == "DISCONNECT" || event == "TRANSACTION START" ||
        event == "TRANSACTION COMMIT" || event == "TRANSACTION ROLLBACK") {
      trigger.DatabaseEvent = event;
      // The order of this table is the code: the type is 8192 plus the index, so TRANSACTION
      // COMMIT at index 3 gives 8195.
      static const char* const codes[] = {"CONNECT", "DISCONNECT", "TRANSACTION START", "TRANSACTION COMMIT",
                                          "TRANSACTION ROLLBACK"};
      for (int i = 0; i < 5; ++i)
        if (event == codes[i]) trigger.TriggerType = 8192 + i;
    } else {
      Error("Unknown event for database trigger");
    }
    NextToken();
  } else if (created || token_ == kwBEFORE || token_ == kwAFTER) {
    ParseTriggerEvents(trigger);
  }
  if (token_ == kwPOSITION) {
    NextAndExpect(tkInteger);
    trigger.Position = static_cast<int32_t>(intValue_);
    NextToken();
  }
  // The SQL-standard form names the table after the events.
  if (token_ == kwON && trigger.Events != 0) {
    NextToken();
    const std::string relation = ReadName();
    if (created) trigger.SetRelationName(relation);
  }
  LogLine("Trigger: " + name);
  // The body starts with the word AS itself, unlike a procedure's. An alteration without AS, such
  // as ALTER TRIGGER t INACTIVE, keeps the body read before.
  if (token_ == kwAS) ReadBody(&trigger, tokenStart_);
  DoStatement(skStatement, name, 3, found ? 2 : 1);
  EndStatement();
  if (created) AddDbObject(std::move(created));
}

void TIbParser::ParseTriggerEvents(TTrgData& trigger) {
  if (token_ != kwBEFORE && token_ != kwAFTER) {
    Error("Must be: BEFORE / AFTER");
    return;
  }
  const bool after = token_ == kwAFTER;
  trigger.Timing = after ? 2 : 1;
  NextToken();
  // Anything but the three table events after BEFORE or AFTER is read as a DDL trigger.
  if (token_ != kwINSERT && token_ != kwUPDATE && token_ != kwDELETE) return ParseDdlTriggerEvents(trigger, after);
  int64_t type = after ? 1 : 0;
  trigger.Events = 0;
  // Each event takes two bits of the type, at shifts 1, 3 and 5, in the order written. AFTER
  // INSERT OR UPDATE adds 1 for AFTER, 1 << 1 = 2 and 2 << 3 = 16, making 19, and the final
  // subtraction gives 18. Events is a plain set that ignores the order: 2 for INSERT, 4 for
  // UPDATE, 8 for DELETE, here 6.
  for (int shift = 1; shift <= 5; shift += 2) {
    const int event = token_ == kwINSERT ? 1 : token_ == kwUPDATE ? 2 : token_ == kwDELETE ? 3 : 0;
    if (!event) {
      Error("Must be: INSERT / UPDATE / DELETE");
      break;
    }
    trigger.Events |= static_cast<uint8_t>(2 << (event - 1));
    type += int64_t{event} << shift;
    NextToken();
    if (token_ != kwOR) break;
    NextToken();
  }
  trigger.TriggerType = type - 1;
}

void TIbParser::ParseDdlTriggerEvents(TTrgData& trigger, bool after) {
  // Firebird 3: ANY DDL STATEMENT, or DDL events joined by OR.
  trigger.RelationName = "DATABASE";
  if (token_ == kwANY) {
    NextToken();
    ExpectWord("DDL");
    NextToken();
    ExpectWord("STATEMENT");
    NextToken();
    trigger.TriggerType = DdlAnyStatement | (after ? 1 : 0);
    trigger.DatabaseEvent = "ANY DDL STATEMENT";
    return;
  }
  int64_t type = DdlTriggerClass | (after ? 1 : 0);
  std::string events;
  for (;;) {
    // Keywords may come without a text of their own, in which case the token's name serves. An
    // event is normally two words, such as CREATE TABLE.
    std::string event = UpperCase(tokenText_.empty() ? tokenName_ : tokenText_);
    NextToken();
    event += " " + UpperCase(tokenText_.empty() ? tokenName_ : tokenText_);
    NextToken();
    // Two events have a third word, which must be joined on before the lookup: CREATE PACKAGE
    // BODY, told from CREATE PACKAGE by the next word, and ALTER CHARACTER SET.
    if (event == "CREATE PACKAGE" && IsWord("BODY")) {
      event += " BODY";
      NextToken();
    } else if (event == "ALTER CHARACTER") {
      event += " SET";
      NextToken();
    }
    // Each event sets its own bit in the type, so CREATE TABLE OR DROP TABLE sets two. An unknown
    // event gives a negative number, which must not be used as a shift.
    const int bit = DdlEventBit(event);
    if (bit < 0)
      Error("Unknown DDL event: " + event);
    else
      type |= int64_t{1} << bit;
    events += (events.empty() ? "" : " OR ") + event;
    if (token_ != kwOR) break;
    NextToken();
  }
  trigger.TriggerType = type;
  trigger.DatabaseEvent = events;
}

void TIbParser::ParseView() {
  NextToken();
  auto view = std::make_unique<TViwData>(objs_);
  view->Name = ReadName();
  if (token_ == tkOpen) {
    TStringList columns;
    ParseColumnList(columns);
    // Columns are made only from a list written in the statement, and they carry names without
    // types. A view without a list has no columns after this method.
    for (const std::string& column : columns) {
      auto field = std::make_unique<TFldData>(objs_);
      field->Name = column;
      field->Owner = view.get();
      field->RelationName = view->Name;
      field->Sequence = view->Columns.Count();
      view->Columns.Add(std::move(field));
    }
  }
  LogLine("View: " + view->Name);
  Expect(kwAS);
  ReadBody(view.get());
  DoStatement(skStatement, view->Name, 8, 1);
  EndStatement();
  AddDbObject(std::move(view));
}

void TIbParser::ParseFunction() {
  auto function = std::make_unique<TUdfData>(objs_);
  // The current token is already the function's name; the words before it have been passed by the
  // caller.
  function->Name = ReadName();
  static const TSymbolSet argumentStarts =
      Symbols({kwBLOB, kwCHAR, kwCSTRING, kwDATE, kwDECIMAL, kwDOUBLE, kwFLOAT, kwINTEGER, kwNUMERIC, kwREAL,
               kwSMALLINT, kwTIME, kwTIMESTAMP, kwVARCHAR, kwNCHAR, kwBIGINT, kwBOOLEAN});
  // An argument is recognised by its type word, some of which may come as plain identifiers. A
  // function without arguments goes straight on to RETURNS.
  while (argumentStarts.test(token_) || IsWord("BOOLEAN") || IsWord("BIGINT") || IsWord("TIME") ||
         IsWord("TIMESTAMP")) {
    auto argument = std::make_unique<TFldData>(objs_);
    argument->Owner = function.get();
    ParseDataType(*argument);
    argument->Sequence = function->Arguments.Count();
    function->Arguments.Add(std::move(argument));
    if (token_ != tkComma) break;
    NextToken();
  }
  ExpectAndNext(kwRETURNS);
  function->Returns->Owner = function.get();
  if (token_ == kwPARAMETER) {
    NextAndExpect(tkInteger);
    // RETURNS PARAMETER n hands the result back through the n-th argument, so no type of its own
    // is read.
    function->Returns->ParameterNumber = static_cast<int32_t>(intValue_);
    NextToken();
  } else {
    ParseDataType(*function->Returns);
  }
  if (IsKey(kwFREE_IT, "FREE_IT")) {
    function->FreeIt = true;
    NextToken();
  }
  ExpectAndNext(kwENTRY_POINT);
  Expect(tkString);
  function->EntryPoint = stringValue_;
  NextToken();
  ExpectAndNext(kwMODULE_NAME);
  Expect(tkString);
  function->ModuleName = stringValue_;
  NextToken();
  LogLine("External function: " + function->Name);
  DoStatement(skStatement, function->Name, 4, 1);
  EndStatement();
  AddDbObject(std::move(function));
}

// Takes the source text of a body as it stands, reading characters instead of tokens, and leaves
// the terminator as the current token. Comments and quoted text are passed as units, so a
// terminator inside them does not end the body.
void TIbParser::ReadBody(TDbObj* obj, size_t start) {
  // The text up to the terminator outside comments and literals.
  if (!start) start = pos_ - 1;
  // The character ch_ is at index pos_ - 2 of source_ counted from 0, which is position pos_ - 1
  // counted from 1, as ReadSource takes it. Its first character is tested alone before the whole
  // terminator, which may be longer than one character, is compared.
  while (!AtEnd() && !(ch_ == terminator_[0] && source_.compare(pos_ - 2, terminator_.size(), terminator_) == 0)) {
    if ((ch_ == '-' && PeekChar() == '-') || (ch_ == '/' && PeekChar() == '*')) {
      ReadComment();
    } else if (ch_ == '\'' || ch_ == '"') {
      ReadQuoted();
    } else {
      NextChar();
    }
  }
  obj->SetBody(Trim(ReadSource(start, pos_ - 1 - start)));
  NextToken();
}

}  // namespace quaver
