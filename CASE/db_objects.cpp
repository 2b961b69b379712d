/*
 * Saves and loads the model's database objects as nested tagged records, and keeps the lists that
 * own them. A list writes one record holding an item record for each object, which in turn holds
 * one record per field. Loading starts after an object's own header has been read: ReadRecords
 * hands each inner header to a callback, which reads the field or answers false. Fields are found
 * by tag, so their order matters only for repeated ones such as column lines. The tags form the
 * stored format, and each saver and its loader must agree on them.
 */
#include "CASE/db_objects.h"

#include <algorithm>
#include <charconv>

#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// The record of one database object: its tag, the sub-records, the end.
template <class Body>
void WriteItemRecord(TStream64& stream, TCaseStreamTag tag, Body body) {
  // The value BeginRecord returns must reach EndRecord unchanged, after the body has written all
  // its sub-records.
  const int64_t length = BeginRecord(stream, tag);
  body();
  EndRecord(stream, length);
}

// Each line becomes a record with the same tag, so columns A and B of an index give two 453
// records, and an empty list gives none. The loader rebuilds the list by adding them in stream
// order.
void WriteLines(TStream64& stream, TCaseStreamTag tag, const TStringList& lines) {
  for (const std::string& line : lines) WriteStringRecord(stream, tag, line);
}

// The whole trimmed text must be one decimal number that fits 64 bits, otherwise the answer is 0.
// "-7" gives -7, while "12x" gives 0 because parsing stops before the end; an empty text, a
// leading plus and an overflow give 0 too.
int64_t ParseGeneratorValue(const std::string& text) {
  const std::string trimmed = Trim(text);
  int64_t value = 0;
  const char* end = trimmed.data() + trimmed.size();
  const auto [ptr, ec] = std::from_chars(trimmed.data(), end, value);
  return ec == std::errc() && ptr == end ? value : 0;
}

}  // namespace

// UpperCaseNames is left alone, because it follows the list that holds the item and not the
// source. A type with more to copy extends this, as TCKey does.
void TCCollectionItem::Assign(const TCCollectionItem& source) {
  Generate = source.Generate;
  Description = source.Description;
  Name = source.Name;
}

Variant ModelPropValue(const std::string& propName, const std::string& name, bool upperCaseNames, bool generate,
                       const std::string& description) {
  if (SameText(propName, "Name")) return name;
  // Worked out on each call and never stored, so a changed name or flag shows at once.
  if (SameText(propName, "FormattedName")) return FormatModelIdentifier(name, upperCaseNames);
  if (SameText(propName, "Generate")) return generate;
  if (SameText(propName, "Description")) return description;
  return Variant::Null();
}

Variant TCCollectionItem::GetPropValue(const std::string& propName) const {
  return ModelPropValue(propName, Name, UpperCaseNames, Generate, Description);
}

// The tags are parameters because each object type has its own number range. The loader must pass
// the same tags in the same order to ReadCommonField: swapping name and description would still
// compile, but would exchange the two texts.
void TCCollectionItem::WriteCommonFields(TStream64& stream, TCaseStreamTag name, TCaseStreamTag description,
                                         TCaseStreamTag generate) const {
  WriteStringRecord(stream, name, Name);
  WriteStringRecord(stream, description, Description);
  WriteBoolRecord(stream, generate, Generate);
}

// True means that the record's value has been read. False tells the caller that the tag is none of
// the three and that nothing was consumed, so no reading may happen before that answer.
bool TCCollectionItem::ReadCommonField(TStream64& stream, const TRecordHeader& h, TCaseStreamTag name,
                                       TCaseStreamTag description, TCaseStreamTag generate) {
  if (h.Tag == name)
    Name = ReadStringField(stream, h);
  else if (h.Tag == description)
    Description = ReadStringField(stream, h);
  else if (h.Tag == generate)
    Generate = ReadBoolField(stream, h);
  else
    return false;
  return true;
}

// The name, description and Generate flag are written among the other fields instead of through
// WriteCommonFields; the loader goes by tag, so this makes no difference to it.
void TCDomain::SaveToStream(TStream64& stream) const {
  WriteItemRecord(stream, 550, [&] {
    WriteIntRecord(stream, 551, FieldType);
    WriteBoolRecord(stream, 552, NotNull);
    WriteIntRecord(stream, 553, SubType);
    WriteIntRecord(stream, 554, Size);
    WriteIntRecord(stream, 555, Scale);
    WriteIntRecord(stream, 560, Precision);
    WriteStringRecord(stream, 556, Collate);
    WriteStringRecord(stream, 557, DefaultValue);
    WriteStringRecord(stream, 558, CharacterSet);
    WriteStringRecord(stream, 559, Name);
    WriteBoolRecord(stream, 561, Generate);
    WriteStringRecord(stream, 562, Check);
    WriteStringRecord(stream, 563, Description);
  });
}

void TCDomain::LoadFromStream(TStream64& stream) {
  ReadRecords(stream, 550, [&](const TRecordHeader& h) {
    switch (h.Tag) {
      case 551: FieldType = ReadIntField(stream, h); break;
      case 552: NotNull = ReadBoolField(stream, h); break;
      case 553: SubType = ReadIntField(stream, h); break;
      case 554: Size = ReadIntField(stream, h); break;
      case 555: Scale = ReadIntField(stream, h); break;
      case 560: Precision = ReadIntField(stream, h); break;
      case 556: Collate = ReadStringField(stream, h); break;
      case 557: DefaultValue = ReadStringField(stream, h); break;
      case 558: CharacterSet = ReadStringField(stream, h); break;
      case 562: Check = ReadStringField(stream, h); break;
      // The arguments stand for name, description and Generate, which is why the numbers are not
      // ascending.
      default: return ReadCommonField(stream, h, 559, 563, 561);
    }
    return true;
  });
}

void TCField::SaveToStream(TStream64& stream) const {
  WriteItemRecord(stream, 300, [&] {
    WriteCommonFields(stream, 311, 312, 313);
    WriteIntRecord(stream, 301, FieldType);
    WriteBoolRecord(stream, 302, NotNull);
    WriteIntRecord(stream, 303, SubType);
    WriteIntRecord(stream, 304, Size);
    WriteIntRecord(stream, 305, Scale);
    WriteIntRecord(stream, 314, Precision);
    WriteStringRecord(stream, 306, ComputedBy);
    WriteStringRecord(stream, 307, Collate);
    WriteStringRecord(stream, 308, DefaultValue);
    WriteStringRecord(stream, 309, CharacterSet);
    WriteStringRecord(stream, 310, Domain);
    WriteStringRecord(stream, 315, Check);
    WriteBoolRecord(stream, 316, AutoIncrement);
  });
}

// A field without a record in the stream keeps its present value. In a new object that is the
// class default, so without a 316 record AutoIncrement stays false.
void TCField::LoadFromStream(TStream64& stream) {
  ReadRecords(stream, 300, [&](const TRecordHeader& h) {
    switch (h.Tag) {
      case 301: FieldType = ReadIntField(stream, h); break;
      case 302: NotNull = ReadBoolField(stream, h); break;
      case 303: SubType = ReadIntField(stream, h); break;
      case 304: Size = ReadIntField(stream, h); break;
      case 305: Scale = ReadIntField(stream, h); break;
      case 314: Precision = ReadIntField(stream, h); break;
      case 306: ComputedBy = ReadStringField(stream, h); break;
      case 307: Collate = ReadStringField(stream, h); break;
      case 308: DefaultValue = ReadStringField(stream, h); break;
      case 309: CharacterSet = ReadStringField(stream, h); break;
      case 310: Domain = ReadStringField(stream, h); break;
      case 315: Check = ReadStringField(stream, h); break;
      case 316: AutoIncrement = ReadBoolField(stream, h); break;
      default: return ReadCommonField(stream, h, 311, 312, 313);
    }
    return true;
  });
}

void TCIndex::SaveToStream(TStream64& stream) const {
  WriteItemRecord(stream, 450, [&] {
    WriteCommonFields(stream, 454, 455, 456);
    WriteBoolRecord(stream, 451, Descending);
    WriteBoolRecord(stream, 452, Unique);
    WriteStringRecord(stream, 457, ComputedBy);
    WriteLines(stream, 453, Columns);
  });
}

void TCIndex::LoadFromStream(TStream64& stream) {
  ReadRecords(stream, 450, [&](const TRecordHeader& h) {
    switch (h.Tag) {
      case 451: Descending = ReadBoolField(stream, h); break;
      case 452: Unique = ReadBoolField(stream, h); break;
      case 457: ComputedBy = ReadStringField(stream, h); break;
      // Adds to the list without clearing it, so the index must start with no columns.
      // TCCollection ensures this by loading into a new item.
      case 453: Columns.Add(ReadStringField(stream, h)); break;
      default: return ReadCommonField(stream, h, 454, 455, 456);
    }
    return true;
  });
}

void TCKey::Assign(const TCCollectionItem& source) {
  TCCollectionItem::Assign(source);
  // A source of another type passes on just the base fields, and this key's columns, rules and
  // table stay as they were.
  if (auto* key = dynamic_cast<const TCKey*>(&source)) {
    Columns.Assign(key->Columns);
    RefColumns.Assign(key->RefColumns);
    RefTable = key->RefTable;
    KeyType = key->KeyType;
    DeleteRule = key->DeleteRule;
    UpdateRule = key->UpdateRule;
  }
}

void TCKey::SaveToStream(TStream64& stream) const {
  WriteItemRecord(stream, 350, [&] {
    WriteCommonFields(stream, 357, 358, 359);
    WriteStringRecord(stream, 353, RefTable);
    WriteIntRecord(stream, 354, KeyType);
    WriteIntRecord(stream, 355, DeleteRule);
    WriteIntRecord(stream, 356, UpdateRule);
    WriteLines(stream, 351, Columns);
    WriteLines(stream, 352, RefColumns);
  });
}

void TCKey::LoadFromStream(TStream64& stream) {
  ReadRecords(stream, 350, [&](const TRecordHeader& h) {
    switch (h.Tag) {
      case 353: RefTable = ReadStringField(stream, h); break;
      // The number is stored as an integer but held in one byte, so the cast keeps the low eight
      // bits. TCKeys compares it with the TCKeyType values, whose numbers are therefore part of
      // the stored format.
      case 354: KeyType = static_cast<uint8_t>(ReadIntField(stream, h)); break;
      case 355: DeleteRule = static_cast<uint8_t>(ReadIntField(stream, h)); break;
      case 356: UpdateRule = static_cast<uint8_t>(ReadIntField(stream, h)); break;
      case 351: Columns.Add(ReadStringField(stream, h)); break;
      case 352: RefColumns.Add(ReadStringField(stream, h)); break;
      default: return ReadCommonField(stream, h, 357, 358, 359);
    }
    return true;
  });
}

void TCCheck::SaveToStream(TStream64& stream) const {
  WriteItemRecord(stream, 500, [&] {
    WriteCommonFields(stream, 502, 503, 504);
    WriteStringRecord(stream, 501, Condition);
  });
}

void TCCheck::LoadFromStream(TStream64& stream) {
  ReadRecords(stream, 500, [&](const TRecordHeader& h) {
    // Any tag but the condition's goes to the common reader, whose answer is passed on to
    // ReadRecords.
    if (h.Tag != 501) return ReadCommonField(stream, h, 502, 503, 504);
    Condition = ReadStringField(stream, h);
    return true;
  });
}

void TCTrigger::SaveToStream(TStream64& stream) const {
  WriteItemRecord(stream, 400, [&] {
    WriteCommonFields(stream, 406, 407, 408);
    WriteBoolRecord(stream, 401, Active);
    WriteIntRecord(stream, 402, Position);
    WriteStringRecord(stream, 403, Body);
    WriteStringRecord(stream, 404, TableName);
    WriteIntRecord(stream, 405, TriggerType);
  });
}

void TCTrigger::LoadFromStream(TStream64& stream) {
  ReadRecords(stream, 400, [&](const TRecordHeader& h) {
    switch (h.Tag) {
      case 401: Active = ReadBoolField(stream, h); break;
      case 402: Position = ReadIntField(stream, h); break;
      case 403: Body = ReadStringField(stream, h); break;
      case 404: TableName = ReadStringField(stream, h); break;
      case 405: TriggerType = ReadIntField(stream, h); break;
      default: return ReadCommonField(stream, h, 406, 407, 408);
    }
    return true;
  });
}

void TCProcedure::SaveToStream(TStream64& stream) const {
  WriteItemRecord(stream, 800, [&] {
    WriteStringRecord(stream, 801, Name);
    WriteStringRecord(stream, 802, Text);
    WriteStringRecord(stream, 803, Description);
    WriteBoolRecord(stream, 804, Generate);
  });
}

void TCProcedure::LoadFromStream(TStream64& stream) {
  ReadRecords(stream, 800, [&](const TRecordHeader& h) {
    // Text has tag 802, between name and description, so the common tags are not consecutive.
    if (h.Tag != 802) return ReadCommonField(stream, h, 801, 803, 804);
    Text = ReadStringField(stream, h);
    return true;
  });
}

void TCException::SaveToStream(TStream64& stream) const {
  WriteItemRecord(stream, 1000, [&] {
    WriteStringRecord(stream, 1001, Name);
    WriteStringRecord(stream, 1002, Message);
    WriteStringRecord(stream, 1003, Description);
    WriteBoolRecord(stream, 1004, Generate);
  });
}

void TCException::LoadFromStream(TStream64& stream) {
  ReadRecords(stream, 1000, [&](const TRecordHeader& h) {
    if (h.Tag != 1002) return ReadCommonField(stream, h, 1001, 1003, 1004);
    Message = ReadStringField(stream, h);
    return true;
  });
}

void TCGenerator::SaveToStream(TStream64& stream) const {
  // The Generate flag shares the exception's tag 1004.
  WriteItemRecord(stream, 1100, [&] {
    WriteStringRecord(stream, 1101, Name);
    // Decimal text carries the full 64-bit range; ParseGeneratorValue turns it back into a number.
    WriteStringRecord(stream, 1103, std::to_string(Value));
    WriteStringRecord(stream, 1102, Description);
    WriteBoolRecord(stream, 1004, Generate);
  });
}

void TCGenerator::LoadFromStream(TStream64& stream) {
  ReadRecords(stream, 1100, [&](const TRecordHeader& h) {
    // Tag 1004 must be passed here as it is written above. It is looked at only inside a 1100
    // record, so it does not clash with an exception's flag.
    if (h.Tag != 1103) return ReadCommonField(stream, h, 1101, 1102, 1004);
    Value = ParseGeneratorValue(ReadStringField(stream, h));
    return true;
  });
}

// Updates the items already held; Append passes the flag to later ones, so list and items agree.
void TCCollection::SetUpperCaseNames(bool value) {
  UpperCaseNames = value;
  for (auto& item : items_) item->UpperCaseNames = value;
}

// An empty list still writes its record, with no items inside.
void TCCollection::SaveToStream(TStream64& stream) const {
  const int64_t length = BeginRecord(stream, listTag_);
  for (const auto& item : items_) item->SaveToStream(stream);
  EndRecord(stream, length);
}

void TCCollection::LoadFromStream(TStream64& stream) {
  ReadRecords(stream, listTag_, [&](const TRecordHeader& h) {
    if (h.Tag != itemTag_) return false;
    std::unique_ptr<TCCollectionItem> item = NewItem();
    // ReadRecords has already taken the item's header, which is where the item's loader expects to
    // start. The item is appended only when fully read, so an exception leaves no partial object
    // in the list.
    item->LoadFromStream(stream);
    Append(std::move(item));
    return true;
  });
}

// The list takes ownership. The returned pointer stays valid while the list grows, since only the
// owning pointers move, and ends with the item, for instance on Clear.
TCCollectionItem* TCCollection::Append(std::unique_ptr<TCCollectionItem> item) {
  item->UpperCaseNames = UpperCaseNames;
  items_.push_back(std::move(item));
  return items_.back().get();
}

void TCDomains::LoadFromStream(TStream64& stream) {
  TCCollection::LoadFromStream(stream);
  // Sorts the whole list, including domains held before the load. Names that differ only in case
  // keep their order: b, A, a becomes A, a, b.
  std::stable_sort(items_.begin(), items_.end(),
                   [](const auto& a, const auto& b) { return CompareText(a->Name, b->Name) < 0; });
}

// The first match in list order wins. ktPrimary is 0, the initial KeyType of a TCKey, so a newly
// added key counts as primary until its type is set.
TCKey* TCKeys::GetPrimaryKey() const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->KeyType == ktPrimary) return Items(i);
  return nullptr;
}

// Looks at the key's own columns, not at RefColumns, and ignores case.
bool TCKeys::IsForeignKeyColumn(const std::string& columnName) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->KeyType == ktForeign)
      for (const std::string& column : Items(i)->Columns)
        if (SameText(column, columnName)) return true;
  return false;
}

}  // namespace quaver
