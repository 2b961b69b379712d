// Generators: their texts and the comparer's three generator steps. A
// generator present on both sides keeps its value: neither its current
// value nor its start (which Firebird 3's RESTART WITH also sets) is
// compared or written; its step is.
#include "DBComparer/comparer.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/step_group.h"
#include "platform/rtl/strings.h"

namespace quaver {

std::string TGnrData::GetCreateText() {
  std::string text = "CREATE GENERATOR " + GetQuotedName();
  if (!Objs || !Objs->UsesFirebird3Forms()) return text;
  if (StartWith) text += " START WITH " + IntToStr(StartWith);
  if (Increment != 1) text += " INCREMENT " + IntToStr(Increment);
  return text;
}

std::string TGnrData::GetSequenceAlterText() {
  auto* peer = dynamic_cast<TGnrData*>(Peer);
  if (!peer || !Objs || !Objs->UsesFirebird3Forms() || peer->Increment == Increment) return "";
  return "ALTER SEQUENCE " + GetQuotedName() + " INCREMENT BY " + IntToStr(Increment);
}

// Firebird 3 refuses deletes from its system tables, so its forms always
// use DROP GENERATOR.
std::string TGnrData::GetDropText() {
  const bool dropStatement =
      !Objs || Objs->IBServerOptions().SQLServerVersion >= st_FireBird_1x || Objs->UsesFirebird3Forms();
  if (dropStatement) return "DROP GENERATOR " + GetQuotedName();
  return MakeComment("Drop generator: " + GetQuotedName()) + CRLF +
         "DELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = " + QuoteStringLiteral(Name);
}

void TDBComparer::CreateGenerators() {
  TCustomSQLExec& exec = *SQLExec();
  TStepGroup group(exec, "/* Create generator... */");
  TObjList& generators = MasterObjs()->Generators;
  for (int i = 0; i < generators.Count(); ++i) {
    TDbObj& generator = *generators.Objects(i);
    if (generator.Peer || generator.GetProcessed()) continue;
    group.Begin();
    exec.AddStatement(generator.ScriptText(generator.GetUpdateCreateText()), skStatement, generator.Name, 9, 1, "", "");
    if (CompareObjects.Contains(coDescription) && !generator.Description.empty())
      exec.AddDescriptionStatement(&generator);
  }
}

// A step that differs is altered; the value the target has reached stays.
void TDBComparer::AlterGenerators() {
  TObjList& generators = MasterObjs()->Generators;
  for (int i = 0; i < generators.Count(); ++i) {
    auto& generator = static_cast<TGnrData&>(*generators.Objects(i));
    if (!generator.Peer) continue;
    if (const std::string alter = generator.GetSequenceAlterText(); !alter.empty())
      SQLExec()->AddStatement(generator.ScriptText(alter), skStatement, generator.Name, 9, 2, "", "");
    if (CompareObjects.Contains(coDescription) && generator.DescriptionDiffers(*generator.Peer))
      SQLExec()->AddDescriptionStatement(&generator);
  }
}

void TDBComparer::DropGenerators() {
  TStepGroup group(*SQLExec(), "/* Drop generator... */");
  TObjList& generators = TargetObjs()->Generators;
  for (int i = 0; i < generators.Count(); ++i) {
    TDbObj& generator = *generators.Objects(i);
    if (generator.Peer || !generator.GetProcessed()) continue;
    group.Begin();
    generator.AddDropStatements();
  }
}

void TDBComparer::AlterAndDropGenerators() {
  AlterGenerators();
  DropGenerators();
}

}  // namespace quaver
