/*
 * Walks the object lists kind by kind in a fixed order and appends to one string: a heading for
 * the object, its description and body, the lines particular to its class and its sorted
 * dependencies. The Item helpers leave out empty and zero values, so an item missing from the dump
 * stands for such a value. Descriptions, bodies and the sources of defaults, checks and computed
 * columns pass through Escaped, which keeps each on one line and lets dumps be compared line by
 * line.
 */
#include "tests/support/structure/structure_dump.h"

#include <algorithm>
#include <vector>

#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "platform/rtl/strings.h"

namespace quaver::test {
namespace {

// Line breaks shown, so that a body stays on its line.
std::string Escaped(const std::string& text) {
  // Carriage returns are dropped, so a text with CR LF breaks and the same text with LF breaks
  // come out equal.
  std::string out;
  for (char c : text) {
    if (c == '\r') continue;
    out += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return out;
}

// The leading space belongs to the item, so calls can be chained on a line and a skipped item
// leaves no gap.
void Item(std::string& out, const std::string& name, const std::string& value) {
  if (!value.empty()) out += " " + name + "=" + value;
}

// A value whose zero must show has to be written without this helper, as TypeItems does with the
// type code.
void Item(std::string& out, const std::string& name, int64_t value) {
  if (value != 0) out += " " + name + "=" + IntToStr(value);
}

// A type as both readers know it: no type of a computed column, no
// sub-type of a non-blob.
std::string TypeItems(const TFldData& f) {
  std::string line;
  // A field over a domain is told by the domain's name alone; a difference in its own copy of the
  // type does not show in the dump.
  if (f.DataType == dtDomain) {
    Item(line, "domain", f.DomainName);
    return line;
  }
  if (f.IsComputed()) return line;
  line += " type=" + IntToStr(f.DataType);
  if (IsStringType(f.DataType)) Item(line, "chars", f.Size);
  Item(line, "bytes", f.Length);
  Item(line, "storage", f.StorageType);
  Item(line, "precision", f.Precision);
  Item(line, "scale", f.Scale);
  if (f.DataType == dtBlob) Item(line, "subtype", f.SubType);
  Item(line, "charset", f.CharSet);
  // Both bounds are written even when zero: the pairs 1,4 and 0,2 give " [1:4] [0:2]".
  for (const auto& [low, high] : f.Dimensions) line += " [" + IntToStr(low) + ":" + IntToStr(high) + "]";
  return line;
}

std::string FieldLine(const TFldData& f) {
  std::string line = "    " + f.Name + TypeItems(f);
  // The segment length is added here and not in TypeItems, because ArgumentLine uses that function
  // too and must leave segments out.
  if (f.DataType == dtBlob && !f.IsComputed()) Item(line, "segment", f.SegmentLength);
  Item(line, "collate", f.Collation);
  Item(line, "default", Escaped(f.GetDefaultSource()));
  if (!f.Nullable) line += " not-null";
  if (f.TypeOf) line += " type-of";
  Item(line, "computed", Escaped(f.Body));
  Item(line, "check", Escaped(f.CheckSource));
  // The start value is written without Item, so that a start of 0 still shows.
  if (f.Identity) line += " identity start=" + IntToStr(f.IdentityStart);
  Item(line, "description", Escaped(f.Description));
  return line + "\n";
}

// An argument or result: its name and segment are the reader's own.
std::string ArgumentLine(const TFldData& f) {
  // A non-zero parameter number takes the place of the type: with 2 the line holds
  // returns-parameter=2 and no type items.
  std::string line = "   " + (f.ParameterNumber ? std::string() : TypeItems(f));
  if (f.ByValue) line += " by-value";
  if (f.ByDescriptor) line += " by-descriptor";
  Item(line, "returns-parameter", f.ParameterNumber);
  return line + "\n";
}

// An empty list writes no heading either, so a procedure without results has no output line at
// all.
void Fields(std::string& out, const std::string& heading, const TFieldList& fields) {
  if (fields.Count() == 0) return;
  out += "  " + heading + "\n";
  for (const auto& field : fields) out += FieldLine(*field);
}

// The list's own order is kept, so a key over A,B differs from one over B,A; an empty list gives
// an empty text.
std::string Joined(const TStringList& list) {
  std::string text;
  for (int i = 0; i < list.Count(); ++i) text += (i ? "," : "") + list[i];
  return text;
}

// The casts are tried in turn and the first match writes its lines; an object that matches none
// adds nothing beyond its heading, description, body and dependencies. If one of these classes
// were derived from another, the derived one would have to be tried first.
void KindLines(std::string& out, TDbObj& obj) {
  if (auto* d = dynamic_cast<TDmnData*>(&obj)) {
    out += FieldLine(*d->Field);
  } else if (auto* u = dynamic_cast<TUdfData*>(&obj)) {
    out += "  entry=" + u->EntryPoint + " module=" + u->ModuleName + (u->FreeIt ? " free-it" : "") + "\n";
    out += "  returns\n" + ArgumentLine(*u->Returns);
    for (const auto& argument : u->Arguments) out += ArgumentLine(*argument);
  } else if (auto* e = dynamic_cast<TExcData*>(&obj)) {
    out += "  message=" + e->Message + "\n";
  } else if (auto* r = dynamic_cast<TRolData*>(&obj)) {
    out += "  role-type=" + IntToStr(r->RoleType) + "\n";
  } else if (auto* t = dynamic_cast<TTblData*>(&obj)) {
    std::string line = " ";
    Item(line, "external", t->ExternalFile);
    // The on-commit code is written only for a temporary table, and then even when it is 0.
    if (t->Temporary) line += " temporary on-commit=" + IntToStr(t->OnCommit);
    // The line starts as a single space, so a greater length means that an item was added; a table
    // neither external nor temporary gets no line here.
    if (line.size() > 1) out += " " + line + "\n";
    Fields(out, "columns", t->Columns);
  } else if (auto* v = dynamic_cast<TViwData*>(&obj)) {
    Fields(out, "columns", v->Columns);
  } else if (auto* p = dynamic_cast<TPrcData*>(&obj)) {
    Fields(out, "input", p->InputParams);
    Fields(out, "output", p->OutputParams);
  } else if (auto* g = dynamic_cast<TTrgData*>(&obj)) {
    // Events are written only for trigger types 1 to 6; for other types a difference in that field
    // does not show. Active and inactive are both spelled out, while an index below is marked only
    // when inactive.
    out += "  on=" + g->RelationName + (g->Active ? " active" : " inactive") + " type=" + IntToStr(g->TriggerType) +
           " timing=" + IntToStr(g->Timing) + (g->TriggerType >= 1 && g->TriggerType <= 6 ? " events=" + IntToStr(g->Events) : "") + " position=" +
           IntToStr(g->Position) + (g->DatabaseEvent.empty() ? "" : " event=" + g->DatabaseEvent) + "\n";
  } else if (auto* i = dynamic_cast<TIdxData*>(&obj)) {
    out += "  on=" + i->TableName + "(" + Joined(i->Columns) + ")" + (i->Unique ? " unique" : "") +
           (i->Descending ? " descending" : "") + (i->Active ? "" : " inactive") + "\n";
  } else if (auto* c = dynamic_cast<TCtrData*>(&obj)) {
    std::string line = "  constraint-type=" + IntToStr(c->ConstraintType) + " on=" + c->TableName + "(" +
                       Joined(c->Columns) + ")";
    // The name of the referenced table decides whether the reference is written; without one, the
    // referenced columns are left out as well.
    if (!c->RefTableName.empty()) line += " references=" + c->RefTableName + "(" + Joined(c->RefColumns) + ")";
    Item(line, "on-update", c->UpdateRule);
    Item(line, "on-delete", c->DeleteRule);
    Item(line, "using", c->IndexName);
    if (c->DescendingIndex) line += " descending";
    out += line + "\n";
  } else if (auto* n = dynamic_cast<TGntData*>(&obj)) {
    // The four codes and the columns label appear even when zero or empty, so a grant without
    // columns ends in "columns=".
    out += "  grant-kind=" + IntToStr(n->GrantKind) + " object-type=" + IntToStr(n->ObjectType) +
           " grantee-type=" + IntToStr(n->GranteeType) + " privileges=" + IntToStr(n->Privileges) +
           (n->GrantOption ? " with-grant-option" : "") + " columns=" + Joined(n->Columns) + "\n";
  }
}

// Each target once, sorted: the order links are made in is the reader's.
void Dependencies(std::string& out, const TDbObj& obj) {
  std::vector<std::string> targets;
  for (const auto& link : obj.DependsOn) {
    // A link without a target has nothing to name and is passed over, so it does not show in the
    // dump.
    if (!link->Target) continue;
    std::string target = IntToStr(link->Target->KindCode) + " " + link->Target->GetFullName();
    // A column is named by its relation, as in T.ID, in place of the kind code and full name.
    if (auto* field = dynamic_cast<TFldData*>(link->Target)) target = field->RelationName + "." + field->Name;
    targets.push_back(target);
  }
  std::sort(targets.begin(), targets.end());
  // unique removes only equal neighbours, so the sort must come first: B, A, B becomes A, B, B and
  // then A, B.
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  for (const std::string& target : targets) out += "  uses " + target + "\n";
}

}  // namespace

std::string StructureDump(TObjs& objs) {
  // The order of this table is the order of the dump; moving an entry changes the text for the
  // same structure.
  const struct {
    const char* Kind;
    TObjList* List;
  } kinds[] = {{"DOMAIN", &objs.Domains},       {"FUNCTION", &objs.Functions}, {"GENERATOR", &objs.Generators},
               {"EXCEPTION", &objs.Exceptions}, {"ROLE", &objs.Roles},         {"TABLE", &objs.Tables},
               {"VIEW", &objs.Views},           {"PROCEDURE", &objs.Procedures}, {"TRIGGER", &objs.Triggers},
               {"INDEX", &objs.Indices},        {"CONSTRAINT", &objs.Constraints}, {"GRANT", &objs.Grants}};
  std::string out;
  for (const auto& kind : kinds) {
    // Objects come in the order of their list and are not sorted here, so two dumps agree only
    // when both lists are ordered alike.
    for (int i = 0; i < kind.List->Count(); ++i) {
      TDbObj& obj = *kind.List->Objects(i);
      out += std::string(kind.Kind) + " " + kind.List->Keys(i) + "\n";
      if (!obj.Description.empty()) out += "  description=" + Escaped(obj.Description) + "\n";
      if (!obj.Body.empty()) out += "  body=" + Escaped(obj.Body) + "\n";
      KindLines(out, obj);
      Dependencies(out, obj);
    }
  }
  return out;
}

}  // namespace quaver::test
