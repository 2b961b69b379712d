// The XML form of the whole document.
#include "CASE/document.h"
#include "CASE/model_xml.h"

namespace quaver {

void TDocument::ExportToXML(TStream64& stream, int32_t flags) {
  WriteXMLLine(stream, 0, flags, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  WriteXMLStartTag(stream, 0, flags, "document");
  WriteXMLEmpty(stream, 1, flags, "size",
                XMLAttribute("width", XMLInt(DocumentWidth)) + XMLAttribute("height", XMLInt(DocumentHeight)));
  WriteXMLText(stream, 1, flags, "custom_colors", CustomColors);
  WriteXMLValue(stream, 1, flags, "first_free_handle", XMLInt(FirstFreeHandle()));
  Layers->ExportToXML(stream, 1, flags);
  Areas->ExportToXML(stream, 1, flags);
  Objects->ExportToXML(stream, 1, flags);
  WriteXMLEndTag(stream, 0, flags, "document");
}

void TDocument::ImportFromXML(const TSEPacketEntry& entry) {
  // Objects point into the layers and areas, so they go first.
  ClearUndo();
  Objects->Clear(true);
  Layers->Clear(true);
  Areas->Clear(true);
  CurrentArea = nullptr;
  try {
    ImportXMLEntries(entry);
  } catch (...) {
    FinishXMLImport();
    throw;
  }
  FinishXMLImport();
}

// What a load makes sure of: a main area that is the current one and a
// default layer, with an empty undo ring.
void TDocument::FinishXMLImport() {
  Areas->EnsureMainArea();
  CurrentArea = Areas->GetMainArea();
  if (Layers->IsEmpty()) AddDefaultLayer();
  ResetUndo();
}

void TDocument::ImportXMLEntries(const TSEPacketEntry& entry) {
  DocumentWidth = XMLChildInt(*this, entry, "size", "width");
  DocumentHeight = XMLChildInt(*this, entry, "size", "height");
  CustomColors = XMLTextValue(*this, entry, "custom_colors");
  FirstFreeHandle() = XMLIntValue(*this, entry, "first_free_handle");
  Layers->ImportFromXML(XMLChild(*this, entry, "layers"));
  Areas->ImportFromXML(XMLChild(*this, entry, "areas"));
  CurrentArea = Areas->GetMainArea();
  const TSEPacketEntry& objects = XMLChild(*this, entry, "objects");
  EnsureAreaForObjects();
  Objects->ImportFromXML(objects);
}

}  // namespace quaver
