/*
 * Keeps a diagram table in step with its record in the model file and turns it into DDL text.
 * SaveToStream and LoadFromStream share a set of tag numbers, and the fields, indexes, keys,
 * checks and triggers read and write their own nested records. The text getters build statements
 * from the entries marked Generate and pass nearly all of them through the OnFormatStatement hook,
 * which may rewrite them. They differ in whether the text ends with a line break, which matters to
 * whoever joins the parts.
 */
#include "CASE/case_table.h"

#include "CASE/document.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// Handed to the shared member helpers both when saving and when loading, so the two sides agree on
// the tags. A changed number would no longer match files already written.
const TMemberTags TableTags{50, 67, 69, 68, 59, 60, 54, 55, 74, 65, 58, 75, 72, 73, 64, 66};
const char* const CRLF = "\r\n";

void PutOnDefaultLayer(TGraphicalObject* object) {
  // An object that belongs to no document has no layer list to choose from and is left as it is.
  if (TDocument* document = object->GetDocument()) object->AddToLayer(document->Layers->GetDefaultLayer());
}

}  // namespace

TCaseTable::TCaseTable(TOwnedObject* owner, const std::string& name, const TDocRect& bounds)
    : TLinkableObject(owner, bounds), Color(RGBColor(255, 255, 255)) {
  TMemberChangeScope change(this, mcCreated);
  DefaultTableName(ObjectNumber, Name);
  // The default is set first even when a name is given, because the same call also supplies
  // ObjectNumber.
  if (!name.empty()) Name = name;
  PutOnDefaultLayer(this);
}

TCaseTable::TCaseTable(TOwnedObject* owner) : TLinkableObject(owner, TDocRect{}) {
  DefaultTableName(ObjectNumber, Name);
}

TCaseTable::~TCaseTable() {
  TMemberChangeScope change(this, mcDeleted);
  // Links are released here, while the table's own members still exist; they are destroyed only
  // after this body ends.
  FreeLinks();
}

void TCaseTable::SetUpperCaseNames(bool value) {
  // The lists keep their own setting, so assigning the public field directly would change the
  // table's name but not the names inside the lists.
  UpperCaseNames = value;
  Fields.SetUpperCaseNames(value);
  Indexes.SetUpperCaseNames(value);
  Keys.SetUpperCaseNames(value);
  Checks.SetUpperCaseNames(value);
  Triggers.SetUpperCaseNames(value);
}

Variant TCaseTable::GetPropValue(const std::string& propName) const {
  return ModelPropValue(propName, Name, UpperCaseNames, Generate, Description);
}

void TCaseTable::SaveToStream(TStream64& stream) {
  // The reader dispatches on tags, so a new sub-record needs a number unused here and in
  // TableTags, and a matching case in LoadFromStream.
  const int64_t length = BeginRecord(stream, 50);
  WriteHandleFields(stream, 67, 69, 68);
  WriteIntRecord(stream, 59, BorderWidth);
  WriteIntRecord(stream, 60, BorderColor);
  WriteStringRecord(stream, 51, Name);
  WriteBoolRecord(stream, 52, Shadow);
  WriteIntRecord(stream, 53, Color);
  WriteFontFields(stream, TableTags);
  WriteAreaFields(stream, TableTags);
  WriteLayerFields(stream, TableTags);
  WriteBoolRecord(stream, 72, Locked);
  WriteStringRecord(stream, 62, Description);
  WriteStringRecord(stream, 70, PreScript);
  WriteStringRecord(stream, 71, PostScript);
  WriteBoolRecord(stream, 63, Generate);
  WriteListPosition(stream, TableTags);
  Fields.SaveToStream(stream);
  Indexes.SaveToStream(stream);
  Keys.SaveToStream(stream);
  Checks.SaveToStream(stream);
  Triggers.SaveToStream(stream);
  EndRecord(stream, length);
}

void TCaseTable::LoadFromStream(TStream64& stream) {
  BeginMemberRecord();
  ReadRecords(stream, 50, [&](const TRecordHeader& h) {
    switch (h.Tag) {
      case 51: Name = ReadStringField(stream, h); break;
      case 52: Shadow = ReadBoolField(stream, h); break;
      case 53: Color = ReadIntField(stream, h); break;
      case 62: Description = ReadStringField(stream, h); break;
      case 70: PreScript = ReadStringField(stream, h); break;
      case 71: PostScript = ReadStringField(stream, h); break;
      case 63: Generate = ReadBoolField(stream, h); break;
      case 61: ObjectNumber = ReadIntField(stream, h); break;
      // Each list reads its nested record up to that record's own end, after which the outer loop
      // continues with the next sub-record of the table.
      case 250: Fields.LoadFromStream(stream); break;
      case 251: Indexes.LoadFromStream(stream); break;
      case 252: Keys.LoadFromStream(stream); break;
      case 253: Checks.LoadFromStream(stream); break;
      case 254: Triggers.LoadFromStream(stream); break;
      case 66:
        // Flags the document before the value itself is read, like any other member field, by
        // ReadMemberField.
        if (TDocument* document = GetDocument()) document->RenumberAfterLoad = true;
        return ReadMemberField(stream, h, TableTags);
      // Its answer goes back to ReadRecords, so a tag that the member code does not know either is
      // skipped by its length.
      default: return ReadMemberField(stream, h, TableTags);
    }
    return true;
  });
  EndMemberRecord();
}

std::string TCaseTable::Formatted(std::string statement) const {
  // The hook edits the by-value copy in place, and without a hook the statement comes back
  // unchanged. The cast is needed because the getters are const while the hook takes a mutable
  // sender.
  if (OnFormatStatement) OnFormatStatement(const_cast<TCaseTable*>(this), statement);
  return statement;
}

std::string TCaseTable::GetCreateText() const {
  // Returned as built, without the call to Formatted that the other statement getters make.
  return "CREATE TABLE " + GetFormattedName() + " (" + CRLF + Fields.GetColumnsText() + ");";
}

std::string TCaseTable::GetPrimaryKeyText() const {
  for (int i = 0; i < Keys.Count(); ++i) {
    const TCKey* key = Keys.Items(i);
    // The first primary key with Generate wins and later ones are ignored; one with Generate off
    // is passed over. Without a match the answer is empty.
    if (key->KeyType == ktPrimary && key->Generate)
      return Formatted("ALTER TABLE " + GetFormattedName() + " ADD " + key->GetConstraintText() + ";");
  }
  return {};
}

std::string TCaseTable::KeysText(uint8_t keyType) const {
  std::string text;
  for (int i = 0; i < Keys.Count(); ++i) {
    const TCKey* key = Keys.Items(i);
    if (key->KeyType != keyType || !key->Generate) continue;
    // The break goes between statements only, so two keys give "A;", CRLF, "B;" with nothing after
    // the last. GetChecksText instead ends every statement with CRLF.
    if (!text.empty()) text += CRLF;
    text += Formatted("ALTER TABLE " + GetFormattedName() + " ADD " + key->GetConstraintText() + ";");
  }
  return text;
}

std::string TCaseTable::GetForeignKeysText() const { return KeysText(ktForeign); }
std::string TCaseTable::GetUniqueKeysText() const { return KeysText(ktUnique); }

std::string TCaseTable::GetChecksText() const {
  std::string text;
  for (int i = 0; i < Checks.Count(); ++i)
    if (Checks.Items(i)->Generate)
      text += Formatted("ALTER TABLE " + GetFormattedName() + " ADD " + Checks.Items(i)->GetConstraintText() + ";") +
              CRLF;
  return text;
}

namespace {

// Whether the first "(" of text is closed by its last character.
bool EnclosedInParentheses(const std::string& text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    depth += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
    // The first return to depth 0 decides. "(a+b)" gets there at its last character and counts as
    // enclosed; "(a)+(b)" gets there at index 2 of 7 characters and does not, although it starts
    // and ends with parentheses.
    if (depth == 0) return i + 1 == text.size();
  }
  return false;
}

}  // namespace

std::string TCaseTable::GetIndexesText() const {
  std::string text;
  for (int i = 0; i < Indexes.Count(); ++i) {
    const TCIndex* index = Indexes.Items(i);
    if (!index->Generate) continue;
    std::string statement = std::string("CREATE ") + (index->Unique ? "UNIQUE " : "") +
                            (index->Descending ? "DESCENDING " : "") + "INDEX " +
                            FormatModelIdentifier(index->Name, false) + " ON " + GetFormattedName();
    const std::string& computed = index->ComputedBy;
    // An expression takes precedence over the column list. "a+b" is wrapped to give COMPUTED BY
    // (a+b), while "(a+b)" is used as it stands to avoid a doubled pair.
    statement += !computed.empty() ? " COMPUTED BY " + (EnclosedInParentheses(computed) ? computed : "(" + computed + ")") + ";"
                                            : " (" + index->GetColumnsText() + ");";
    if (!text.empty()) text += CRLF;
    text += Formatted(statement);
  }
  return text;
}

std::string TCaseTable::GetComputedFieldsText() const {
  std::string text;
  for (int i = 0; i < Fields.Count(); ++i) {
    const TCField* field = Fields.Items(i);
    // An expression of blanks alone counts as none, so such a field is not treated as computed.
    if (field->Generate && !Trim(field->ComputedBy).empty())
      text += Formatted("ALTER TABLE " + GetFormattedName() + " ADD " + field->GetDDLText() + ";") + CRLF;
  }
  // Removes the CRLF behind the last statement; the breaks between statements stay.
  return Trim(text);
}

}  // namespace quaver
