/*
 * Writes a CASE document as text, one line for each element, so that two documents can be compared
 * by comparing strings. Dump walks layers, areas and objects in their stored order and hands
 * tables, links and triggers to their own writers, which append to the same stream. One flag runs
 * through all of it: the full form also writes the document settings, table contents, view
 * triggers, domains, exceptions, generators and procedures, while the XML form leaves these out
 * and describes fonts in a different way. Small helpers turn numbers, strings, rectangles and
 * fonts into text.
 */
#include "tests/support/model/model_dump.h"

#include <cstdio>
#include <sstream>

#include "CASE/case_table.h"
#include "CASE/document.h"
#include "CASE/link.h"
#include "CASE/model_xml.h"
#include "CASE/shapes.h"

namespace quaver::test {

namespace {

// Seventeen significant digits tell any two different doubles apart, so even a last-bit change
// shows: 0.1 comes out as 0.10000000000000001.
std::string Num(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// Line breaks become the two-character forms \r and \n, so a multi-line body stays on its
// element's line and CRLF differs visibly from LF. Other bytes pass unchanged.
std::string Text(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += static_cast<char>(c);
  }
  return out + "\"";
}

// Face name, height and a digest of all 60 bytes.
std::string FontText(const TLogFont& font) {
  // 32-bit FNV-1a: xor with the byte, then multiply, wrapping modulo 2^32. A change in any font
  // byte, even one not printed by itself, thus shows in the digest.
  uint32_t hash = 2166136261u;
  for (uint8_t b : font.Bytes) hash = (hash ^ b) * 16777619u;
  int32_t height = 0;
  // Reads the first four bytes as a little-endian signed number whatever the machine's byte order:
  // F4 FF FF FF gives -12. The shift is done unsigned because the value may be negative.
  for (int i = 3; i >= 0; --i) height = static_cast<int32_t>((static_cast<uint32_t>(height) << 8) | font.Bytes[i]);
  std::string face;
  // The name starts at byte 28 and ends at the first zero byte, or at the end of the array when
  // there is none.
  for (size_t i = 28; i < font.Bytes.size() && font.Bytes[i]; ++i) face += static_cast<char>(font.Bytes[i]);
  char digest[16];
  std::snprintf(digest, sizeof digest, "%08x", hash);
  return face + "/" + std::to_string(height) + "#" + digest;
}

// As the XML form carries it.
std::string XmlFontText(const TLogFont& font) {
  return LogFontFaceName(font) + "/" + std::to_string(LogFontCharset(font)) + "/" + std::to_string(LogFontSize(font)) +
         "pt/" + std::to_string(LogFontStyle(font));
}

std::string RectText(const TDocRect& r) {
  return "(" + Num(r.Left) + "," + Num(r.Top) + "," + Num(r.Right) + "," + Num(r.Bottom) + ")";
}

// The part that tables, notes, views, links and shapes have in common. It starts with a space so
// that it can follow the element's name directly.
std::string Tunable(TTunableObject& o, bool xmlForm) {
  std::string s = " handle=" + std::to_string(o.Handle) + " border=" + std::to_string(o.BorderWidth) + "/" +
                  std::to_string(o.BorderColor) + " font=" + (xmlForm ? XmlFontText(o.Font) : FontText(o.Font)) + " fontcolor=" + std::to_string(o.FontColor) +
                  " locked=" + std::to_string(o.Locked) + " areas=[";
  // Area i is paired with the bounds at index i, as in areas=[3(0,0,100,50) 4(10,10,110,60)]; the
  // same object may have other bounds in each area.
  for (size_t i = 0; i < o.Areas.size(); ++i)
    s += (i ? " " : "") + std::to_string(o.Areas[i]->Handle) + RectText(o.GetBoundsAt(static_cast<int>(i)));
  s += "] layers=[";
  for (size_t i = 0; i < o.Layers.size(); ++i) s += (i ? " " : "") + std::to_string(o.Layers[i]->Handle);
  return s + "]";
}

std::string Item(const TCCollectionItem& item) {
  return Text(item.Name) + " desc=" + Text(item.Description) + " gen=" + std::to_string(item.Generate);
}

std::string Lines(const TStringList& list) {
  std::string s;
  // Entries are joined in list order, so ID and NAME give [ID,NAME] and a changed column order
  // shows.
  for (const std::string& line : list) s += (s.empty() ? "" : ",") + line;
  return "[" + s + "]";
}

void Triggers(std::ostream& out, const TCTriggers& triggers) {
  // Serves tables and views alike; the indent places the lines under their owner, which must have
  // been written just before.
  for (int i = 0; i < triggers.Count(); ++i) {
    const TCTrigger& t = *triggers.Items(i);
    out << "  Trigger " << Item(t) << " active=" << t.Active << " pos=" << t.Position << " type=" << t.TriggerType
        << " table=" << Text(t.TableName) << " body=" << Text(t.Body) << "\n";
  }
}

void Table(std::ostream& out, TCaseTable& t, bool xmlForm) {
  out << "Table " << Text(t.Name) << Tunable(t, xmlForm) << " shadow=" << t.Shadow
      << " color=" << t.Color << " gen=" << t.Generate << " desc=" << Text(t.Description)
      << " pre=" << Text(t.PreScript) << " post=" << Text(t.PostScript) << "\n";
  // The XML form ends with the table's own line, so a difference in fields, indexes, keys, checks
  // or triggers does not show there.
  if (xmlForm) return;
  for (int i = 0; i < t.Fields.Count(); ++i) {
    const TCField& f = *t.Fields.Items(i);
    out << "  Field " << Item(f) << " type=" << f.FieldType << " notnull=" << f.NotNull << " sub=" << f.SubType
        << " size=" << f.Size << " scale=" << f.Scale << " prec=" << f.Precision << " computed=" << Text(f.ComputedBy)
        << " collate=" << Text(f.Collate) << " default=" << Text(f.DefaultValue) << " charset=" << Text(f.CharacterSet)
        << " domain=" << Text(f.Domain) << " check=" << Text(f.Check) << " autoinc=" << f.AutoIncrement << "\n";
  }
  for (int i = 0; i < t.Indexes.Count(); ++i) {
    const TCIndex& x = *t.Indexes.Items(i);
    out << "  Index " << Item(x) << " desc=" << x.Descending << " unique=" << x.Unique
        << " computed=" << Text(x.ComputedBy) << " columns=" << Lines(x.Columns) << "\n";
  }
  for (int i = 0; i < t.Keys.Count(); ++i) {
    const TCKey& k = *t.Keys.Items(i);
    // Key type and rules are written as their numeric values, so renumbering those enumerations
    // changes the dump.
    out << "  Key " << Item(k) << " type=" << int(k.KeyType) << " ref=" << Text(k.RefTable) << " rules="
        << int(k.DeleteRule) << "/" << int(k.UpdateRule) << " columns=" << Lines(k.Columns)
        << " refcolumns=" << Lines(k.RefColumns) << "\n";
  }
  for (int i = 0; i < t.Checks.Count(); ++i)
    out << "  Check " << Item(*t.Checks.Items(i)) << " condition=" << Text(t.Checks.Items(i)->Condition) << "\n";
  Triggers(out, t.Triggers);
}

void Link(std::ostream& out, TLink& l, bool xmlForm) {
  // Any link that is not a TGeneralLink is labelled TableLink. Both ends are dereferenced, so a
  // link must have its source and destination set before it is dumped.
  out << (dynamic_cast<TGeneralLink*>(&l) ? "GeneralLink" : "TableLink") << " from=" << l.Source->Handle
      << " to=" << l.Destination->Handle << Tunable(l, xmlForm) << " name=" << Text(l.Name) << " show=" << l.ShowName
      << " line=" << int(l.LineStyle) << " ends=" << int(l.SourceEndStyle) << "/" << int(l.DestinationEndStyle) << "\n";
  // Paths and Areas run in parallel, path i belonging to area i; Areas must have at least as many
  // entries as Paths.
  for (size_t i = 0; i < l.Paths.size(); ++i) {
    const TLinkPath& p = l.Paths[i];
    out << "  Path " << l.Areas[i]->Handle << " polyline=" << p.Polyline << " points=";
    for (const TDocPoint& point : p.Points) out << "(" << Num(point.X) << "," << Num(point.Y) << ")";
    // Curve points are only counted: moving one without adding or removing any leaves the dump the
    // same.
    out << " curve=" << p.CurvePoints.size() << "\n";
  }
}

std::string Dump(TDocument& d, bool xmlForm) {
  std::ostringstream out;
  // The XML form's header has just the size and the custom colors; the full form spreads the
  // settings over the next two lines.
  if (xmlForm) out << "Document size=" << d.DocumentWidth << "x" << d.DocumentHeight << " colors=" << Text(d.CustomColors) << "\n";
  if (!xmlForm) out << "Document size=" << d.DocumentWidth << "x" << d.DocumentHeight << " s14=" << d.Setting14
      << " s16=" << Num(d.Setting16) << " short=" << d.ShortView << " drawmode=" << d.TableDrawMode
      << " maxdesc=" << d.MaximalDescriptionLength << " linknames=" << d.ShowLinkNames
      << " header=" << int(d.HeaderContents) << " row=" << int(d.RowContents) << " s26=" << d.Setting26[0] << ","
      << d.Setting26[1] << " markclipped=" << d.MarkClippedTables << " charset=" << d.FontCharset
      << " s34=" << int(d.Setting34) << " autoroute=" << d.AutoRouteLinks << "\n";
  if (!xmlForm) out << "Texts pre=" << Text(d.PreScript) << " post=" << Text(d.PostScript) << " format=" << Text(d.FormatBlockText)
      << " autoinc=" << Text(d.AutoIncrementBlockText) << " colors=" << Text(d.CustomColors) << "\n";
  for (TDocumentMember* m : d.Layers->Members()) {
    // The cast is unchecked and relies on this list holding nothing but layers; the area loop
    // below relies on the same for areas.
    auto* layer = static_cast<TLayer*>(m);
    out << "Layer " << layer->Handle << " " << Text(layer->Name) << " visible=" << layer->Visible
        << " default=" << layer->IsDefault << "\n";
  }
  for (TDocumentMember* m : d.Areas->Members()) {
    auto* area = static_cast<TArea*>(m);
    // Compared by pointer, so at most the one area that the document has as current gets the mark.
    out << "Area " << area->Handle << " " << Text(area->Name) << " main=" << area->IsMain
        << (area == d.CurrentArea ? " current" : "") << "\n";
  }
  // Each object goes to the first type that matches, and one that matches none writes nothing. A
  // new object class needs a branch here, or its changes stay unseen.
  for (TDocumentMember* m : d.Objects->Members()) {
    if (auto* table = dynamic_cast<TCaseTable*>(m)) {
      Table(out, *table, xmlForm);
    } else if (auto* note = dynamic_cast<TCaseNote*>(m)) {
      // Object numbers are left out of the XML form, here and for views.
      out << "Note " << Text(note->Text) << (xmlForm ? "" : " number=" + std::to_string(note->ObjectNumber))
          << Tunable(*note, xmlForm) << " shadow=" << note->Shadow << " color=" << note->Color << "\n";
    } else if (auto* view = dynamic_cast<TCaseView*>(m)) {
      out << "View " << Text(view->Name) << (xmlForm ? "" : " number=" + std::to_string(view->ObjectNumber))
          << Tunable(*view, xmlForm) << " shadow=" << view->Shadow << " color=" << view->Color
          << " gen=" << view->Generate << " desc=" << Text(view->Description) << " text=" << Text(view->Text) << "\n";
      if (!xmlForm) Triggers(out, view->Triggers);
    } else if (auto* link = dynamic_cast<TLink*>(m)) {
      Link(out, *link, xmlForm);
    } else if (auto* shape = dynamic_cast<TBackdropShape*>(m)) {
      // A backdrop shape that is not an ellipse is written as a rectangle.
      out << (dynamic_cast<TEllipse*>(shape) ? "Ellipse" : "Rectangle") << Tunable(*shape, xmlForm) << "\n";
    }
  }
  // What follows belongs to the full form alone.
  if (xmlForm) return out.str();
  // These collections are written in index order, not sorted by name, so the same items in another
  // order give a different dump.
  for (int i = 0; i < d.Domains.Count(); ++i) {
    const TCDomain& x = *d.Domains.Items(i);
    out << "Domain " << Item(x) << " type=" << x.FieldType << " notnull=" << x.NotNull << " sub=" << x.SubType
        << " size=" << x.Size << " scale=" << x.Scale << " prec=" << x.Precision << " collate=" << Text(x.Collate)
        << " default=" << Text(x.DefaultValue) << " charset=" << Text(x.CharacterSet) << " check=" << Text(x.Check)
        << "\n";
  }
  for (int i = 0; i < d.Exceptions.Count(); ++i)
    out << "Exception " << Item(*d.Exceptions.Items(i)) << " message=" << Text(d.Exceptions.Items(i)->Message) << "\n";
  for (int i = 0; i < d.Generators.Count(); ++i)
    out << "Generator " << Item(*d.Generators.Items(i)) << " value=" << d.Generators.Items(i)->Value << "\n";
  for (int i = 0; i < d.Procedures.Count(); ++i)
    out << "Procedure " << Item(*d.Procedures.Items(i)) << " text=" << Text(d.Procedures.Items(i)->Text) << "\n";
  return out.str();
}

}  // namespace

// Compare only dumps of the same form. The full one writes a font as face, height and digest, the
// other as face, charset, size and style, so even one document gives two different texts.
std::string ModelDump(TDocument& document) { return Dump(document, false); }
std::string ModelDumpOfXmlForm(TDocument& document) { return Dump(document, true); }

}  // namespace quaver::test
