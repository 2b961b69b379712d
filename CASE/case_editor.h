// TCaseEditor without a window: it owns one document, loads model files
// into it and fires the document's events. Painting, scrolling and editing
// are hooks here, which a diagram editor on a form overrides.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "CASE/document.h"

namespace quaver {

class TGraphicalObject;

using TNotifyEvent = std::function<void(TOwnedObject* sender)>;

class TCaseEditor {
 public:
  TCaseEditor();
  virtual ~TCaseEditor();
  TCaseEditor(const TCaseEditor&) = delete;
  TCaseEditor& operator=(const TCaseEditor&) = delete;

  // Never raises. True when the whole file loaded; otherwise LastLoadError
  // says why (missing file, not a model file, read error at byte N in
  // record T, dropped link) and the document keeps what was read.
  bool LoadFromFile(const std::string& fileName);
  // Clear, then the document reads its records; the stream stands after the
  // document record's tag and length. Read errors pass through.
  void LoadFromStream(TStream64& stream);
  // The file loader's work on a stream that starts with the document record.
  bool LoadModel(TStream64& stream);
  // Never raise. The XML form of a document (a file, or its text) read into
  // a new document: true when all of it was read; otherwise LastLoadError
  // says why (unreadable file, malformed XML with its line and column, the
  // import's message) and the document keeps what was read. Malformed XML
  // leaves the document as it was.
  bool LoadFromXMLFile(const std::string& fileName);
  bool LoadFromXML(const std::string& text);
  // The document's XML form written to the file, with ExportToXML's flags.
  void SaveToXMLFile(const std::string& fileName, int32_t flags);
  virtual void Clear();

  int32_t GetTriangleWidth() const;
  void SetTriangleWidth(int32_t value);
  int32_t GetTriangleHalfHeight() const;
  void SetTriangleHalfHeight(int32_t value);
  void SetDocumentWidth(int32_t value);
  void SetDocumentHeight(int32_t value);

  // Hooks of the windowed editor.
  virtual void Invalidate() {}
  virtual void UpdateScrollRanges() {}
  virtual void UpdateResizers(TGraphicalObject* /*object*/) {}
  virtual void DeselectObject(TGraphicalObject* /*object*/) {}
  virtual void DropInvisibleFromSelection() {}
  // An object is about to leave the document's object list.
  virtual void ObjectRemoving(TOwnedObject* /*object*/) {}
  // A trace is open only while the document routes links automatically.
  bool BeginTrace();
  void EndTrace();

  void FireEvent(TEditorEvent event, TOwnedObject* sender);

  std::unique_ptr<TDocument> Document;
  std::string LastLoadError;
  int32_t DefaultDocumentWidth = 0;
  int32_t DefaultDocumentHeight = 0;
  TNotifyEvent OnBeforeDeleteObject, OnAfterAddObject, OnDocStatesChanged, OnBeforeDeleteLayer, OnAfterDeleteLayer,
      OnBeforeDeleteArea, OnAfterDeleteArea, AfterRecreateDocument, OnBeginTrace, OnEndTrace;

 private:
  bool LoadFailed(const std::string& reason);
  bool ImportXML(const std::function<std::unique_ptr<TSEPacketEntry>()>& read);
  bool tracing_ = false;
};

// BeginTrace on a document's editor, and EndTrace when it opened the trace.
class TTraceScope {
 public:
  explicit TTraceScope(TDocument* document);
  ~TTraceScope();
  TTraceScope(const TTraceScope&) = delete;
  TTraceScope& operator=(const TTraceScope&) = delete;

 private:
  TCaseEditor* editor_;
  bool opened_;
};

}  // namespace quaver
