// quaver-model: small jobs on a design model file, one command a run.
//   quaver-model xml MODEL OUT.xml [FLAGS]    the model's XML form (flags as
//                                              ExportToXML's, default 2)
//   quaver-model from-xml IN.xml OUT.model    an XML form back to a model file
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "CASE/case_editor.h"
#include "engine/handle_stream64.h"
#include "platform/rtl/strings.h"

namespace {

using quaver::TCaseEditor;
using Args = std::vector<std::string>;

int Fail(const std::string& message) {
  std::fprintf(stderr, "quaver-model: %s\n", message.c_str());
  return 1;
}

int ToXml(const Args& args) {
  if (args.size() < 2 || args.size() > 3) return Fail("usage: xml MODEL OUT.xml [FLAGS]");
  int32_t flags = 2;
  if (args.size() == 3 && !quaver::TryStrToInt(args[2], flags)) return Fail("FLAGS is no number: " + args[2]);
  TCaseEditor editor;
  if (!editor.LoadFromFile(args[0])) return Fail(editor.LastLoadError);
  editor.SaveToXMLFile(args[1], flags);
  return 0;
}

int FromXml(const Args& args) {
  if (args.size() != 2) return Fail("usage: from-xml IN.xml OUT.model");
  TCaseEditor editor;
  if (!editor.LoadFromXMLFile(args[0])) return Fail(editor.LastLoadError);
  quaver::TFileStream64 out(args[1], quaver::fmCreate);
  editor.Document->SaveToStream(out);
  return 0;
}

struct Command {
  const char* Name;
  const char* Usage;
  std::function<int(const Args&)> Run;
};

const Command kCommands[] = {
    {"xml", "xml MODEL OUT.xml [FLAGS]", ToXml},
    {"from-xml", "from-xml IN.xml OUT.model", FromXml},
};

int Usage() {
  std::string text = "usage:";
  for (const Command& command : kCommands) text += std::string("\n  quaver-model ") + command.Usage;
  return Fail(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string name = argv[1];
  const Args args(argv + 2, argv + argc);
  for (const Command& command : kCommands) {
    if (name != command.Name) continue;
    try {
      return command.Run(args);
    } catch (const std::exception& e) {
      return Fail(e.what());
    }
  }
  return Usage();
}
