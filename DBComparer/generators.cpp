// Generators: their texts and the comparer's three generator steps. A
// generator's value is neither compared nor written.
#include "DBComparer/comparer.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/step_group.h"

namespace quaver {

std::string TGnrData::GetCreateText() { return "CREATE GENERATOR " + GetQuotedName(); }

// Firebird 3 refuses deletes from its system tables, so its forms always
// use DROP GENERATOR.
std::string TGnrData::GetDropText() {
  const bool dropStatement =
      !Objs || Objs->IBServerOptions().SQLServerVersion >= st_FireBird_1x || Objs->UsesFirebird3Forms();
  if (dropStatement) return "DROP GENERATOR " + GetQuotedName();
  return "/* Drop generator: " + GetQuotedName() + " */" + CRLF +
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
    exec.AddStatement(generator.GetUpdateCreateText(), skStatement, generator.Name, 9, 1, "", "");
    if (CompareObjects.Contains(coDescription) && !generator.Description.empty())
      exec.AddDescriptionStatement(&generator);
  }
}

void TDBComparer::AlterGenerators() {
  if (!CompareObjects.Contains(coDescription)) return;
  TObjList& generators = MasterObjs()->Generators;
  for (int i = 0; i < generators.Count(); ++i) {
    TDbObj& generator = *generators.Objects(i);
    if (generator.Peer && generator.Description != generator.Peer->Description)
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
