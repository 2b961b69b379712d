// TDocument: the database-design model. Its layers, subject areas and
// drawable objects, its domains, exceptions, generators and procedures, the
// texts around the generated script, the diagram settings, and the ring of
// undo snapshots every member change is recorded in.
#pragma once

#include <memory>
#include <vector>

#include "CASE/backdrop_collection.h"
#include "CASE/db_objects.h"
#include "CASE/doc_geometry.h"
#include "CASE/layers_areas.h"

namespace quaver {

class TCaseEditor;
class TGraphicalObject;

// Each takes the next name number as the object's number and names it
// after its kind.
void DefaultTableName(int32_t& number, std::string& name);
void DefaultNoteName(int32_t& number, std::string& name);
void DefaultViewName(int32_t& number, std::string& name);

class TDocument : public TOwnedObject {
 public:
  explicit TDocument(TCaseEditor* editor);
  ~TDocument() override;
  std::string GetTypeName() const override { return "TDocument"; }
  void SaveToStream(TStream64& stream) override;
  // Starts after the document record's tag and length.
  void LoadFromStream(TStream64& stream) override;
  // The whole document as an XML file's text: the prolog, then the element
  // "document" with size, custom_colors, first_free_handle, layers, areas
  // and objects. The settings, scripts and model-wide objects stay out.
  void ExportToXML(TStream64& stream, int32_t flags);
  // Empties the document, then reads the "document" element's children.
  // What was read before a failure stays, made whole as after a load.
  void ImportFromXML(const TSEPacketEntry& entry) override;

  void GetSize(int32_t& width, int32_t& height) const;
  void SetSize(int32_t width, int32_t height);
  void SetShortView(bool value);
  void SetTableDrawMode(int32_t value);
  void SetMaximalDescriptionLength(int32_t value);
  // Width and height of the visible objects on the current area, and their
  // top left corner.
  void GetObjectsExtent(TDocPoint& origin, int32_t& width, int32_t& height, bool excludeLinks);
  // Names with their objects, sorted by name case-insensitively.
  TStringList& GetTables();
  TStringList& GetViews();
  TStringList& GetAllTriggers();
  void RenumberHandles();

  // Hooks into the editor.
  void UpdateResizers(TGraphicalObject* object);
  void DeselectObject(TGraphicalObject* object);
  void DropInvisibleFromSelection();

  // The undo ring.
  void ClearUndo();
  void ResetUndo();
  // Opens a snapshot, or joins the open one (then false); stream is nullptr
  // while the ring is off.
  bool BeginChange(TStateStream*& stream);
  void EndChange();
  TStateStream* CurrentStateStream();
  // The snapshots from the oldest, for inspection.
  std::vector<TStateStream*> UndoSnapshots() const;

  TCaseEditor* Editor;
  int32_t DocumentWidth = 7200, DocumentHeight = 7200;
  std::unique_ptr<TBackdropCollection> Objects;
  std::unique_ptr<TLayersCollection> Layers;
  std::unique_ptr<TAreasCollection> Areas;
  TArea* CurrentArea = nullptr;
  double Setting16 = 20.0;
  bool ShortView = false;
  int32_t TableDrawMode = 0;
  int32_t MaximalDescriptionLength = 50;
  uint8_t HeaderContents = 1;  // bit 0 object name, bit 1 description
  uint8_t RowContents = 5;     // bits 0-6: name, description, type, not null, FK, PK, domain
  int32_t Setting26[2] = {10, 10};
  bool AutoRouteLinks = false;
  bool ShowLinkNames = false;
  uint8_t Setting34 = 0;
  bool MarkClippedTables = true;
  int32_t FontCharset = 0;
  int32_t UndoCapacity = 10;
  int32_t UndoHead = 0, UndoTail = 0, CurrentState = -1;
  bool UndoDisabled = false;
  bool SavedModified = false, SavedShowLinkNames = false;
  std::string CustomColors;
  bool RenumberAfterLoad = false;
  std::string PreScript, PostScript, FormatBlockText, AutoIncrementBlockText;
  TCDomains Domains;
  TCProcedures Procedures;
  TCExceptions Exceptions;
  TCGenerators Generators;
  int32_t Setting14 = 0;
  TStringList TableList, TriggerList, ViewList;

 private:
  void FireDocStatesChanged();
  void PushSnapshot();
  void WriteAfterImages(TStateStream& stream);
  bool ReadSetting(TStream64& stream, const TRecordHeader& h);
  void WriteRecords(TStream64& stream);
  void ReadObjects(TStream64& stream);
  // A new main area, current, when the objects arrive and there is none.
  void EnsureAreaForObjects();
  void AddDefaultLayer();
  void ImportXMLEntries(const TSEPacketEntry& entry);
  void FinishXMLImport();

  std::vector<std::unique_ptr<TStateStream>> undoStates_;
};

}  // namespace quaver
