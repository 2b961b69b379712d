// Reading a script text into a structure with the body parser, for tests.
#pragma once

#include <string>
#include <vector>

#include "DBComparer/ib_ex_parser.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"

namespace quaver::test {

// Parses a script text while it is being constructed, so a test declares one object and then
// inspects the structure and the messages. The server version, script name and handlers are set
// before ParseScript runs; FinishParse follows unless finish is false, which leaves the structure
// as the statements alone made it.
struct ReadScript {
  explicit ReadScript(const std::string& text, TIBSQLServerVersionType version = st_FireBird_3x,
                      bool finish = true)
      : Parser(&Structure.Objs()) {
    Parser.ServerOptions().SQLServerVersion = version;
    Parser.ScriptName = "test.sql";
    Parser.OnError = [this](TCustomParser*, const std::string& t) { Shown.push_back(t); };
    Parser.OnLogLine = [](TCustomParser*, const std::string&) {};
    TStringList lines;
    lines.SetText(text);
    Parser.ParseScript(lines, &Structure.Objs());
    if (finish) Parser.FinishParse();
  }
  TObjs& Objs() { return Structure.Objs(); }
  template <class T>
  T* Find(TObjList& list, const std::string& name) {
    // Null when the object found is not a T, so check the result before using it.
    return dynamic_cast<T*>(list.Find(name));
  }
  // Every message, one a line.
  std::string MessageTexts() {
    std::string text;
    for (int i = 0; i < Parser.Messages().Count(); ++i) text += Parser.Messages().Items(i).Text + "\n";
    return text;
  }
  // The names obj depends on, sorted, a column as OWNER.COLUMN.
  static std::string Links(const TDbObj* obj) {
    std::vector<std::string> names;
    for (const auto& link : obj->DependsOn) {
      const TDbObj* target = link->Target;
      auto* field = dynamic_cast<const TFldData*>(target);
      // Column ID of table T becomes T.ID, while the table itself is just T.
      names.push_back(field ? field->RelationName + "." + target->Name : target->Name);
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
  }

  // Must stay declared before Parser, whose initializer takes the address of this structure's
  // Objs.
  TDBStructure Structure;
  TIbExParser Parser;
  std::vector<std::string> Shown;
};

}  // namespace quaver::test
