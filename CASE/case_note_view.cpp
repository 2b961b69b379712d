/*
 * Creates, saves and loads the notes and views of a document. Each has one constructor for new
 * objects, which names them and puts them on the default layer, and one for loading, which leaves
 * the rest to the record. Saving writes a record of tagged fields; loading handles the kind's own
 * tags in a switch and passes the others to ReadMemberField with the kind's tag table. A tag
 * therefore has to agree between the save method, the switch and the table.
 */
#include "CASE/case_table.h"
#include "CASE/document.h"

namespace quaver {

namespace {

// Both tables list corresponding tags in the same places: first the record's tag, then the three
// given to WriteHandleFields, then border width and colour. A tag moved to another place would be
// read into a different field.
const TMemberTags NoteTags{700, 712, 714, 713, 706, 707, 704, 705, 717, 710, 0, 718, 715, 716, 709, 711};
const TMemberTags ViewTags{850, 865, 867, 866, 857, 858, 855, 856, 870, 861, 0, 871, 868, 869, 860, 862};

void PutOnDefaultLayer(TGraphicalObject* object) {
  // An object without a document gets no layer here.
  if (TDocument* document = object->GetDocument()) object->AddToLayer(document->Layers->GetDefaultLayer());
}

}  // namespace

TCaseNote::TCaseNote(TOwnedObject* owner, const std::string& text, const TDocRect& bounds)
    : TLinkableObject(owner, bounds), Color(RGBColor(255, 255, 225)) {
  // Open until the constructor returns, so the text and the layer are set within the same change.
  TMemberChangeScope change(this, mcCreated);
  std::string name;
  DefaultNoteName(ObjectNumber, name);
  // A note has no separate name; the default name serves as its text when none is given.
  Text = text.empty() ? name : text;
  PutOnDefaultLayer(this);
}

// For loading: opens no change scope and sets no layer. The default name is discarded, and Text
// stays empty until the record supplies it.
TCaseNote::TCaseNote(TOwnedObject* owner) : TLinkableObject(owner, TDocRect{}) {
  std::string name;
  DefaultNoteName(ObjectNumber, name);
}

TCaseNote::~TCaseNote() {
  // Declared ahead of FreeLinks, so the links are freed while the change is still open.
  TMemberChangeScope change(this, mcDeleted);
  FreeLinks();
}

void TCaseNote::SaveToStream(TStream64& stream) {
  const int64_t length = BeginRecord(stream, 700);
  WriteHandleFields(stream, 712, 714, 713);
  WriteIntRecord(stream, 706, BorderWidth);
  WriteIntRecord(stream, 707, BorderColor);
  WriteStringRecord(stream, 701, Text);
  WriteBoolRecord(stream, 702, Shadow);
  WriteIntRecord(stream, 703, Color);
  WriteFontFields(stream, NoteTags);
  WriteAreaFields(stream, NoteTags);
  WriteIntRecord(stream, 708, ObjectNumber);
  WriteLayerFields(stream, NoteTags);
  WriteBoolRecord(stream, 715, Locked);
  WriteListPosition(stream, NoteTags);
  EndRecord(stream, length);
}

void TCaseNote::LoadFromStream(TStream64& stream) {
  BeginMemberRecord();
  // Fields are found by tag, so their order within the record does not matter. The result tells
  // ReadRecords whether the tag was known.
  ReadRecords(stream, 700, [&](const TRecordHeader& h) {
    switch (h.Tag) {
      case 701: Text = ReadStringField(stream, h); break;
      case 702: Shadow = ReadBoolField(stream, h); break;
      case 703: Color = ReadIntField(stream, h); break;
      case 708: ObjectNumber = ReadIntField(stream, h); break;
      default: return ReadMemberField(stream, h, NoteTags);
    }
    return true;
  });
  EndMemberRecord();
}

TCaseView::TCaseView(TOwnedObject* owner, const std::string& text, const std::string& name, const TDocRect& bounds)
    : TLinkableObject(owner, bounds), Text(text), Color(RGBColor(207, 230, 250)) {
  TMemberChangeScope change(this, mcCreated);
  // The default name is formed in any case; a given name then replaces it.
  DefaultViewName(ObjectNumber, Name);
  if (!name.empty()) Name = name;
  PutOnDefaultLayer(this);
}

TCaseView::TCaseView(TOwnedObject* owner) : TLinkableObject(owner, TDocRect{}) { DefaultViewName(ObjectNumber, Name); }

TCaseView::~TCaseView() {
  TMemberChangeScope change(this, mcDeleted);
  FreeLinks();
}

void TCaseView::SaveToStream(TStream64& stream) {
  const int64_t length = BeginRecord(stream, 850);
  WriteHandleFields(stream, 865, 867, 866);
  WriteIntRecord(stream, 857, BorderWidth);
  WriteIntRecord(stream, 858, BorderColor);
  WriteStringRecord(stream, 851, Name);
  WriteStringRecord(stream, 852, Text);
  WriteBoolRecord(stream, 853, Shadow);
  WriteIntRecord(stream, 854, Color);
  WriteFontFields(stream, ViewTags);
  WriteAreaFields(stream, ViewTags);
  WriteIntRecord(stream, 859, ObjectNumber);
  WriteLayerFields(stream, ViewTags);
  WriteBoolRecord(stream, 868, Locked);
  WriteStringRecord(stream, 863, Description);
  WriteBoolRecord(stream, 864, Generate);
  WriteListPosition(stream, ViewTags);
  // The triggers form a nested record inside the view's record, and LoadFromStream meets it as tag
  // 254.
  Triggers.SaveToStream(stream);
  EndRecord(stream, length);
}

void TCaseView::LoadFromStream(TStream64& stream) {
  BeginMemberRecord();
  ReadRecords(stream, 850, [&](const TRecordHeader& h) {
    switch (h.Tag) {
      case 851: Name = ReadStringField(stream, h); break;
      case 852: Text = ReadStringField(stream, h); break;
      case 853: Shadow = ReadBoolField(stream, h); break;
      case 854: Color = ReadIntField(stream, h); break;
      case 859: ObjectNumber = ReadIntField(stream, h); break;
      case 863: Description = ReadStringField(stream, h); break;
      case 864: Generate = ReadBoolField(stream, h); break;
      // The header of the nested record has been read by now, so the collection goes on with its
      // contents.
      case 254: Triggers.LoadFromStream(stream); break;
      default: return ReadMemberField(stream, h, ViewTags);
    }
    return true;
  });
  EndMemberRecord();
}

}  // namespace quaver
