// INI files: a memory copy of the file behind a handle that block code
// keeps until it closes it; only vlmc_ini_UpdateFile writes the file.
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/handle_table.h"
#include "platform/rtl/mem_ini_file.h"

namespace quaver {
namespace {

// Gives block code INI files held in memory under integer handles. vlmc_ini_Open registers a
// TMemIniFile in HandleTable, and the other functions pass the handle they pop through IniOf,
// which raises when the table has no such file. Arguments come off the list last first, so the
// handle, being the first parameter, is popped after the texts. Changes stay in the memory copy
// until vlmc_ini_UpdateFile is called, and vlmc_ini_Close gives the handle up without writing.
TMemIniFile& IniOf(const Variant& handle) {
  std::shared_ptr<TMemIniFile> ini = HandleTable::Instance().Lookup<TMemIniFile>(handle.AsInteger());
  if (!ini) throw Exception("Invalid INI file handle " + handle.AsString());
  return *ini;
}

std::string PopText(TVarItemList& args) { return PopValue(args).AsString(); }

void vlmc_ini_Open(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string fileName = NormalizePathDelimiters(PopText(args));
  // Stays the result if the constructor or the registration raises; 0 names no object, so
  // vlmc_ini_Close accepts it.
  result = 0;
  result = HandleTable::Instance().Register(std::make_unique<TMemIniFile>(fileName));
}

// NULL and 0 name no object.
void vlmc_ini_Close(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant handle = PopValue(args);
  result = Variant::Null();
  if (handle.IsNull() || handle.AsInteger() == 0) return;
  // Called only for its check: a handle that names no INI file raises here, before Release is
  // reached.
  IniOf(handle);
  HandleTable::Instance().Release(handle.AsInteger());
}

void vlmc_ini_ReadString(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string defaultValue = PopText(args);
  const std::string ident = PopText(args);
  const std::string section = PopText(args);
  TMemIniFile& ini = IniOf(PopValue(args));
  // Set after the handle has been resolved: a bad handle leaves the result as it came in, while a
  // failing read leaves NULL.
  result = Variant::Null();
  result = ini.ReadString(section, ident, defaultValue);
}

void vlmc_ini_WriteString(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string value = PopText(args);
  const std::string ident = PopText(args);
  const std::string section = PopText(args);
  // The handle is resolved before anything changes, so a bad one raises with no value written.
  TMemIniFile& ini = IniOf(PopValue(args));
  result = Variant::Null();
  ini.WriteString(section, ident, value);
}

void vlmc_ini_Clear(TVarItemList& args, TVLMBlock*, Variant& result) {
  TMemIniFile& ini = IniOf(PopValue(args));
  result = Variant::Null();
  ini.Clear();
}

void vlmc_ini_EraseSection(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string section = PopText(args);
  TMemIniFile& ini = IniOf(PopValue(args));
  result = Variant::Null();
  ini.EraseSection(section);
}

void vlmc_ini_UpdateFile(TVarItemList& args, TVLMBlock*, Variant& result) {
  TMemIniFile& ini = IniOf(PopValue(args));
  result = Variant::Null();
  // Runs on the memory copy as it stands, with the effect of every write, clear and erase made
  // through this handle so far.
  ini.UpdateFile();
}

void vlmc_ini_SetStrings(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string text = PopText(args);
  TMemIniFile& ini = IniOf(PopValue(args));
  result = Variant::Null();
  // One text carries a whole file: SetText splits it into lines, and SetStrings hands them over as
  // the new content.
  TStringList list;
  list.SetText(text);
  ini.SetStrings(list);
}

void vlmc_ini_GetStrings(TVarItemList& args, TVLMBlock*, Variant& result) {
  TMemIniFile& ini = IniOf(PopValue(args));
  result = Variant::Null();
  TStringList list;
  ini.GetStrings(list);
  // The reverse of vlmc_ini_SetStrings: the lines are joined into one text, replacing the NULL set
  // above.
  result = list.Text();
}

}  // namespace

void RegisterIniFileBuiltins(TVLMBlockFunctions& functions) {
  // The number in each row equals the values its function pops; keep the two in step when a
  // parameter is added.
  RegisterRows(functions, {
      {"vlmc_ini_Open", 1, "\"FileName : string\"", vlmc_ini_Open},
      {"vlmc_ini_Close", 1, "\"IniFile : variant\"", vlmc_ini_Close},
      {"vlmc_ini_ReadString", 4, "\"IniFile : variant\", \"Section : string\", \"Ident : string\", \"Default : string\"",
       vlmc_ini_ReadString},
      {"vlmc_ini_WriteString", 4, "\"IniFile : variant\", \"Section : string\", \"Ident : string\", \"Value : string\"",
       vlmc_ini_WriteString},
      {"vlmc_ini_Clear", 1, "\"IniFile : variant\"", vlmc_ini_Clear},
      {"vlmc_ini_EraseSection", 2, "\"IniFile : variant\", \"Section : string\"", vlmc_ini_EraseSection},
      {"vlmc_ini_UpdateFile", 1, "\"IniFile : variant\"", vlmc_ini_UpdateFile},
      {"vlmc_ini_SetStrings", 2, "\"IniFile : variant\", \"Value : string\"", vlmc_ini_SetStrings},
      {"vlmc_ini_GetStrings", 1, "\"IniFile : variant\"", vlmc_ini_GetStrings},
  });
}

}  // namespace quaver
