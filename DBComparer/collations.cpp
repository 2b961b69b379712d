// User collations: their texts and the comparer's two collation steps.
// They are made before the domains that use them and dropped after
// whatever used them is gone; one that differs is dropped and made again
// where nothing of the target uses it, else said (the server can neither
// alter a collation nor drop one in use).
#include <map>

#include "DBComparer/comparer.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/step_group.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// The system collations FROM copies more from than their own name as the
// base and PAD SPACE, which it copies from every other one.
const struct {
  const char* Name;
  const char* Base;
  int32_t Attributes;
  const char* Specific;
} kSystemBases[] = {
    {"UNICODE_CI", "UNICODE", 3, ""},
    {"UNICODE_CI_AI", "UNICODE", 7, ""},
    {"ES_ES", "ES_ES", 1, "DISABLE-COMPRESSIONS=1;SPECIALS-FIRST=1"},
    {"ES_ES_CI_AI", "ES_ES_CI_AI", 7, "DISABLE-COMPRESSIONS=1;SPECIALS-FIRST=1"},
    {"FR_FR_CI_AI", "FR_FR", 7, "SPECIALS-FIRST=1"},
    {"FR_CA_CI_AI", "FR_CA", 7, "SPECIALS-FIRST=1"},
    {"PT_BR", "PT_BR", 7, ""},
    {"WIN_CZ", "WIN_CZ", 3, ""},
    {"WIN_CZ_CI_AI", "WIN_CZ_CI_AI", 7, ""},
    {"WIN_PTBR", "WIN_PTBR", 7, ""},
};

// An attribute string as the server keeps it: "NAME=value" items by name,
// separated by ";".
using TSpecific = std::map<std::string, std::string>;

TSpecific ParseSpecific(const std::string& text) {
  TSpecific items;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find(';', at), text.size());
    const std::string item = Trim(text.substr(at, end - at));
    const size_t equal = item.find('=');
    if (!item.empty())
      items[UpperCase(Trim(item.substr(0, equal)))] = equal == std::string::npos ? "" : Trim(item.substr(equal + 1));
    at = end + 1;
  }
  return items;
}

std::string SpecificText(const TSpecific& items) {
  std::string text;
  for (const auto& [name, value] : items) text += (text.empty() ? "" : ";") + name + "=" + value;
  return text;
}

// The attributes but the ICU version the server records with a collation
// of its own: a script written by hand names none.
TSpecific ComparedSpecific(const std::string& text) {
  TSpecific items = ParseSpecific(text);
  items.erase("COLL-VERSION");
  return items;
}

bool UsesCollation(const TFieldList& fields, const std::string& name) {
  for (const auto& field : fields)
    if (field->Collation == name) return true;
  return false;
}

// Whether a domain, column or parameter of the target names the collation.
bool UsedIn(TObjs& target, const std::string& name) {
  for (int i = 0; i < target.Domains.Count(); ++i)
    if (static_cast<TDmnData*>(target.Domains.Objects(i))->Field->Collation == name) return true;
  for (int i = 0; i < target.Tables.Count(); ++i)
    if (UsesCollation(static_cast<TTblData*>(target.Tables.Objects(i))->Columns, name)) return true;
  for (int i = 0; i < target.Procedures.Count(); ++i) {
    auto* procedure = static_cast<TPrcData*>(target.Procedures.Objects(i));
    if (UsesCollation(procedure->InputParams, name) || UsesCollation(procedure->OutputParams, name)) return true;
  }
  return false;
}

}  // namespace

void TColData::TakeBase(const std::string& name, const TColData* user) {
  if (user) {
    BaseCollation = user->BaseCollation;
    Attributes = user->Attributes;
    Specific = user->Specific;
    return;
  }
  BaseCollation = name;
  Attributes = 1;
  Specific.clear();
  for (const auto& system : kSystemBases)
    if (name == system.Name) {
      BaseCollation = system.Base;
      Attributes = system.Attributes;
      Specific = system.Specific;
    }
}

void TColData::AddSpecific(const std::string& text) {
  TSpecific items = ParseSpecific(Specific);
  for (const auto& [item, value] : ParseSpecific(text)) items[item] = value;
  Specific = SpecificText(items);
}

bool TColData::SameAs(const TColData& other) const {
  return CharSet == other.CharSet && BaseCollation == other.BaseCollation && Attributes == other.Attributes &&
         ComparedSpecific(Specific) == ComparedSpecific(other.Specific);
}

std::string TColData::GetCreateText() {
  std::string text = "CREATE COLLATION " + GetQuotedName() + " FOR " + CharSet + " FROM EXTERNAL (" +
                     QuoteStringLiteral(BaseCollation) + ")";
  if (Attributes & 1) text += " PAD SPACE";
  if (Attributes & 2) text += " CASE INSENSITIVE";
  if (Attributes & 4) text += " ACCENT INSENSITIVE";
  if (!Specific.empty()) text += " " + QuoteStringLiteral(Specific);
  return text;
}

std::string TColData::GetDropText() { return "DROP COLLATION " + GetQuotedName(); }

void TDBComparer::CreateCollations() {
  TCustomSQLExec& exec = *SQLExec();
  TStepGroup group(exec, "/* Create collation... */");
  TObjList& collations = MasterObjs()->Collations;
  for (int i = 0; i < collations.Count(); ++i) {
    TDbObj& collation = *collations.Objects(i);
    const bool describe = CompareObjects.Contains(coDescription);
    if (!collation.Peer) {
      group.Begin();
      exec.AddStatement(collation.ScriptText(collation.GetCreateText()), skStatement, collation.Name, 0, 1, "", "");
      if (describe && !collation.Description.empty()) exec.AddDescriptionStatement(&collation);
      continue;
    }
    auto& master = static_cast<TColData&>(collation);
    if (!master.SameAs(static_cast<TColData&>(*collation.Peer))) {
      group.Begin();
      if (UsedIn(*TargetObjs(), collation.Peer->Name)) {
        const std::string note = "Collation " + collation.GetQuotedName() + " differs: " + collation.GetCreateText();
        exec.AddComment(collation.MakeComment(note));
        Warnings.Add(note);
      } else {
        TDbObj& target = *collation.Peer;
        exec.AddStatement(target.ScriptText(target.GetDropText()), skStatement, target.Name, 0, 3, "", "");
        exec.AddStatement(collation.ScriptText(collation.GetCreateText()), skStatement, collation.Name, 0, 1, "", "");
        if (describe && !collation.Description.empty()) exec.AddDescriptionStatement(&collation);
        continue;
      }
    }
    if (describe && collation.DescriptionDiffers(*collation.Peer)) exec.AddDescriptionStatement(&collation);
  }
}

void TDBComparer::DropCollations() {
  TStepGroup group(*SQLExec(), "/* Drop collation... */");
  TObjList& collations = TargetObjs()->Collations;
  for (int i = 0; i < collations.Count(); ++i) {
    TDbObj& collation = *collations.Objects(i);
    if (collation.Peer) continue;
    group.Begin();
    SQLExec()->AddStatement(collation.ScriptText(collation.GetDropText()), skStatement, collation.Name, 0, 3, "", "");
  }
}

}  // namespace quaver
