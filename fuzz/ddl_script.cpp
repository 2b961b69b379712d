// A DDL script read into a structure model by the script reader, as files
// are (every statement, then the final links), and the same text parsed as
// a procedure body and a view's select, as the live reader parses bodies.
#include "DBComparer/ib_ex_parser.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/script_extract.h"
#include "fuzz/fuzz_input.h"

namespace {

using namespace quaver;

TIBSQLServerVersionType VersionFor(size_t size) {
  static const TIBSQLServerVersionType versions[] = {st_FireBird_3x, st_FireBird_15, st_InterBase_5x,
                                                      st_Yaffil_1x, st_FireBird_2x};
  return versions[size % 5];
}

void ReadAsScript(const std::string& text, TIBSQLServerVersionType version) {
  TDBStructure structure;
  structure.Objs().IBServerOptions().SQLServerVersion = version;
  TIBScriptExtract extract;
  extract.OnErrorMessage = [](TComponent*, const std::string&) {};
  extract.SetDBStructure(&structure);
  extract.OnLoadScript = [&](TComponent*, const std::string&, TStringList& lines, bool& loaded) {
    lines.SetText(text);
    loaded = true;
  };
  extract.SetScriptFileName(fuzz::WriteInputFile(text));
  extract.ExtractDatabase();
  // The final links also after errors: the live reader makes them anyway.
  extract.Parser()->FinishParse();
}

void ReadAsBodies(const std::string& text, TIBSQLServerVersionType version) {
  TDBStructure structure;
  TObjs& objs = structure.Objs();
  TIbExParser parser(&objs);
  parser.ServerOptions().SQLServerVersion = version;
  parser.OnError = [](TCustomParser*, const std::string&) {};
  parser.ProgressEnabled = false;
  TPrcData procedure(&objs);
  procedure.Name = "P";
  procedure.Body = text;
  parser.ParseBody(&procedure);
  TViwData view(&objs);
  view.Name = "V";
  view.Body = text;
  parser.ParseBody(&view);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = quaver::fuzz::InputText(data, size);
  ReadAsScript(text, VersionFor(size));
  ReadAsBodies(text, VersionFor(size));
  return 0;
}
