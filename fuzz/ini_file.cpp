// An INI file as TIniFile reads it: every section, every key and the typed
// reads of each value; then a write, which rewrites the file, read back.
#include "fuzz/fuzz_input.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/string_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quaver;
  TIniFile ini(fuzz::WriteInputFile(fuzz::InputText(data, size)));
  TStringList sections;
  ini.ReadSections(sections);
  for (int s = 0; s < sections.Count() && s < 32; ++s) {
    const std::string& section = sections[s];
    TStringList keys;
    ini.ReadSection(section, keys);
    for (int k = 0; k < keys.Count() && k < 32; ++k) {
      ini.ReadString(section, keys[k], "");
      ini.ReadInteger(section, keys[k], 0);
      ini.ReadBool(section, keys[k], false);
      ini.ReadFloat(section, keys[k], 0);
    }
    TStringList values;
    ini.ReadSectionValues(section, values);
  }
  const std::string section = sections.Count() > 0 ? sections[0] : "S";
  ini.WriteString(section, "fuzz", "value");
  ini.ReadString(section, "fuzz", "");
  ini.DeleteKey(section, "fuzz");
  ini.ReadSections(sections);
  return 0;
}
