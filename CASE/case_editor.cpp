/*
 * Owns the editor's document, replaces it on loading and passes its events to the handlers. A
 * model file goes from LoadFromFile through LoadModel, which checks the leading tag, to
 * LoadFromStream, which clears the document and fills a new one; both XML loaders share ImportXML.
 * Failures end up in LastLoadError, and its being empty is what these loaders return as success.
 * LoadFromStream itself catches nothing and leaves LastLoadError alone.
 */
#include "CASE/case_editor.h"

#include "CASE/link.h"
#include "CASE/model_xml.h"
#include "engine/handle_stream64.h"
#include "platform/xml/entry_reader.h"

namespace quaver {

TCaseEditor::TCaseEditor() {
  // In the body: the document fires the editor's events as it is made.
  Document = std::make_unique<TDocument>(this);
  UpdateScrollRanges();
}

// Members are destroyed in reverse order, so without this the event handlers would be gone before
// the document, which is made with a pointer to this editor.
TCaseEditor::~TCaseEditor() { Document.reset(); }

bool TCaseEditor::LoadFailed(const std::string& reason) {
  LastLoadError = reason;
  return false;
}

bool TCaseEditor::LoadFromFile(const std::string& fileName) {
  LastLoadError.clear();
  try {
    TMemoryStream64 memory;
    {
      TFileStream64 file(fileName, fmOpenRead | fmShareCompat);
      if (file.Size() > 0) memory.CopyFrom(file, 0);
    }
    memory.SetPosition(0);
    // The compared text must stay the same as the one LoadModel sets, or the message loses the
    // file name.
    if (!LoadModel(memory) && LastLoadError == "Not a model file")
      LastLoadError = fileName + " is not a model file";
    return LastLoadError.empty();
  } catch (const std::exception& e) {
    return LoadFailed(e.what());
  } catch (...) {
    return LoadFailed("Unknown error while loading " + fileName);
  }
}

bool TCaseEditor::LoadModel(TStream64& stream) {
  LastLoadError.clear();
  TLoadProblems problems;
  try {
    TCaseStreamTag tag;
    try {
      tag = ReadTag(stream);
      if (tag == 10) ReadInt(stream);
    } catch (const EReadError&) {
      // A stream too short for the first tag and length is reported as a read error at its end,
      // not as a foreign file.
      throw EModelReadError(stream.Size(), 0);
    }
    // Returns before anything is cleared, so a foreign file leaves the open document in place.
    if (tag != 10) return LoadFailed("Not a model file");
    LoadFromStream(stream);
  } catch (const std::exception& e) {
    LastLoadError = e.what();
  }
  // Problems noted during the read are added one per line, so a load that ran to its end but
  // dropped a link still returns false.
  for (const std::string& message : problems.Messages())
    LastLoadError += (LastLoadError.empty() ? "" : "\n") + message;
  return LastLoadError.empty();
}

bool TCaseEditor::LoadFromXMLFile(const std::string& fileName) {
  return ImportXML([&fileName] { return ReadEntryTreeFile(fileName); });
}

bool TCaseEditor::LoadFromXML(const std::string& text) {
  return ImportXML([&text] { return ReadEntryTree(text); });
}

bool TCaseEditor::ImportXML(const std::function<std::unique_ptr<TSEPacketEntry>()>& read) {
  LastLoadError.clear();
  try {
    const std::unique_ptr<TSEPacketEntry> root = read();
    // The tree is read completely before this, so a failing read leaves the old document. A wrong
    // root element is found only afterwards and leaves a new, empty one.
    Clear();
    if (root->Name != "document") RaiseXMLImportError(*Document, ": entry 'document' expected.");
    Document->ImportFromXML(*root);
  } catch (const std::exception& e) {
    LastLoadError = e.what();
  } catch (...) {
    LastLoadError = "Unknown error while reading XML";
  }
  Invalidate();
  return LastLoadError.empty();
}

void TCaseEditor::SaveToXMLFile(const std::string& fileName, int32_t flags) {
  // The export goes to memory first, so one that throws does not truncate an existing file.
  TMemoryStream64 text;
  Document->ExportToXML(text, flags);
  TFileStream64 file(fileName, fmCreate);
  if (text.Size() > 0) file.CopyFrom(text, 0);
  file.Close();
}

void TCaseEditor::LoadFromStream(TStream64& stream) {
  Clear();
  Document->LoadFromStream(stream);
  Invalidate();
}

void TCaseEditor::Clear() {
  // The old document is gone before the new one is made. In between Document is null, which code
  // called from either step has to expect.
  Document.reset();
  Document = std::make_unique<TDocument>(this);
  if (DefaultDocumentWidth > 0 && DefaultDocumentHeight > 0)
    Document->SetSize(DefaultDocumentWidth, DefaultDocumentHeight);
  FireEvent(eeAfterRecreateDocument, Document.get());
  Invalidate();
}

int32_t TCaseEditor::GetTriangleWidth() const { return TriangleWidth(); }
void TCaseEditor::SetTriangleWidth(int32_t value) { TriangleWidth() = value; }
int32_t TCaseEditor::GetTriangleHalfHeight() const { return TriangleHalfHeight(); }
void TCaseEditor::SetTriangleHalfHeight(int32_t value) { TriangleHalfHeight() = value; }

void TCaseEditor::SetDocumentWidth(int32_t value) {
  Document->SetSize(value, Document->DocumentHeight);
  UpdateScrollRanges();
  Invalidate();
}

void TCaseEditor::SetDocumentHeight(int32_t value) {
  Document->SetSize(Document->DocumentWidth, value);
  UpdateScrollRanges();
  Invalidate();
}

bool TCaseEditor::BeginTrace() {
  // A trace that is already open is not opened again, so of nested scopes only the outermost gets
  // true and ends it.
  if (!Document || !Document->AutoRouteLinks || tracing_) return false;
  tracing_ = true;
  FireEvent(eeBeginTrace, Document.get());
  return true;
}

void TCaseEditor::EndTrace() {
  if (!tracing_) return;
  tracing_ = false;
  FireEvent(eeEndTrace, Document.get());
}

// The editor_ member is declared before opened_ and so is set first; the second initializer relies
// on that.
TTraceScope::TTraceScope(TDocument* document)
    : editor_(document ? document->Editor : nullptr), opened_(editor_ && editor_->BeginTrace()) {}

TTraceScope::~TTraceScope() {
  if (opened_) editor_->EndTrace();
}

void TCaseEditor::FireEvent(TEditorEvent event, TOwnedObject* sender) {
  // Indexed by the event's value, so the order here must match TEditorEvent.
  const TNotifyEvent* handlers[] = {&OnBeforeDeleteObject, &OnAfterAddObject, &OnDocStatesChanged,
                                    &OnBeforeDeleteLayer,  &OnAfterDeleteLayer, &OnBeforeDeleteArea,
                                    &OnAfterDeleteArea,    &AfterRecreateDocument, &OnBeginTrace, &OnEndTrace};
  if (event == eeBeforeDeleteObject) ObjectRemoving(sender);
  const TNotifyEvent& handler = *handlers[event];
  if (handler) handler(sender);
}

}  // namespace quaver
