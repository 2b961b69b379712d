/*
 * Builds ellipses and rectangles and moves them to and from the model's record stream. Both run
 * the same base code: each subclass hands its constructor a table of member tags, and saving and
 * loading look every tag up in that table. Creation and deletion each open a member change scope,
 * so both are announced as changes of the object.
 */
#include "CASE/shapes.h"

#include "CASE/document.h"

namespace quaver {

namespace {

// Shapes keep a reference to their table and not a copy, so a table has to outlive them; namespace
// scope gives it that.
const TMemberTags EllipseTags{100, 107, 109, 108, 101, 102, 0, 0, 112, 104, 103, 113, 110, 111, 105, 106};
const TMemberTags RectangleTags{150, 157, 159, 158, 151, 152, 0, 0, 162, 154, 153, 163, 160, 161, 155, 156};

}  // namespace

TBackdropShape::TBackdropShape(TOwnedObject* owner, const TMemberTags& tags)
    : TBackdropShape(owner, TDocRect{}, tags) {}

TBackdropShape::TBackdropShape(TOwnedObject* owner, const TDocRect& bounds, const TMemberTags& tags)
    : TTunableObject(owner, bounds), tags_(tags) {
  // Opened before the layer is chosen, so that joining the default layer falls within the creation
  // change. A shape without a document joins no layer here.
  TMemberChangeScope change(this, mcCreated);
  if (TDocument* document = GetDocument()) AddToLayer(document->Layers->GetDefaultLayer());
}

TBackdropShape::~TBackdropShape() { TMemberChangeScope change(this, mcDeleted); }

void TBackdropShape::SaveToStream(TStream64& stream) {
  // EndRecord needs this value back once the last field is written.
  const int64_t length = BeginRecord(stream, tags_.Record);
  WriteHandleFields(stream, tags_.Handle, tags_.ChangeKind, tags_.UndoPosition);
  WriteIntRecord(stream, tags_.BorderWidth, BorderWidth);
  WriteIntRecord(stream, tags_.BorderColor, BorderColor);
  WriteAreaFields(stream, tags_);
  WriteLayerFields(stream, tags_);
  WriteBoolRecord(stream, tags_.Locked, Locked);
  WriteListPosition(stream, tags_);
  EndRecord(stream, length);
}

void TBackdropShape::LoadFromStream(TStream64& stream) {
  BeginMemberRecord();
  ReadRecords(stream, tags_.Record, [&](const TRecordHeader& h) { return ReadMemberField(stream, h, tags_); });
  EndMemberRecord();
}

TEllipse::TEllipse(TOwnedObject* owner) : TBackdropShape(owner, EllipseTags) {}
TEllipse::TEllipse(TOwnedObject* owner, const TDocRect& bounds) : TBackdropShape(owner, bounds, EllipseTags) {}
TRectangle::TRectangle(TOwnedObject* owner) : TBackdropShape(owner, RectangleTags) {}
TRectangle::TRectangle(TOwnedObject* owner, const TDocRect& bounds) : TBackdropShape(owner, bounds, RectangleTags) {}

}  // namespace quaver
