// User collations: their texts and the comparer's two collation steps.
// They are made before the domains that use them and dropped after
// whatever used them is gone; one that differs is said, not altered (the
// server cannot alter a collation).
#include "DBComparer/comparer.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/step_group.h"

namespace quaver {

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
    if (collation.GetCreateText() != collation.Peer->GetCreateText()) {
      const std::string note = "Collation " + collation.GetQuotedName() + " differs: " + collation.GetCreateText();
      exec.AddComment(collation.MakeComment(note));
      Warnings.Add(note);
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
