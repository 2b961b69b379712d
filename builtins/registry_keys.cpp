// The registry: keys and typed values of a root key, through a handle that
// block code keeps until it closes it. Access is always full.
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "platform/os/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/handle_table.h"

namespace quaver {
namespace {

// Gives block code access to the registry through integer handles. Open puts a TRegistry into the
// shared HandleTable and answers its handle; the other builtins resolve that handle here and act
// on the object, whose open key is the state carried from one call to the next. OpenKey therefore
// normally comes before the reads and writes, and Close ends the handle's life. Arguments come off
// the list last first, so functions that take a handle pop it after their other arguments. The
// returned reference rests on the table's own share of the object and must not be kept past
// Release.
TRegistry& RegistryOf(const Variant& handle) {
  std::shared_ptr<TRegistry> registry = HandleTable::Instance().Lookup<TRegistry>(handle.AsInteger());
  if (!registry) throw Exception("Invalid registry handle " + handle.AsString());
  return *registry;
}

std::string PopText(TVarItemList& args) { return PopValue(args).AsString(); }

void vlmc_reg_Open(TVarItemList& args, TVLMBlock*, Variant& result) {
  PopValue(args).AsInteger();  // the access asked for: always full
  // The cast keeps the low 32 bits, so a predefined root that arrives as a negative integer
  // regains its unsigned form: -2147483646 becomes 0x80000002, the value of HKEY_LOCAL_MACHINE.
  const auto root = static_cast<uint32_t>(PopValue(args).AsInteger());
  // Set before the object is built, so a failure further on leaves 0, which vlmc_reg_Close accepts
  // as no object.
  result = 0;
  // The unique_ptr owns the object until Register takes it over; if setting the root throws, the
  // object is freed and no handle exists.
  auto registry = std::make_unique<TRegistry>();
  registry->RootKey = root;
  result = HandleTable::Instance().Register(std::move(registry));
}

// NULL and 0 name no object.
void vlmc_reg_Close(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant handle = PopValue(args);
  result = 0;
  // IsNull is tested first, so a NULL is not asked for its integer value. Any other number without
  // a registry behind it raises in RegistryOf.
  if (handle.IsNull() || handle.AsInteger() == 0) return;
  // The lookup raises on an unknown handle before Release is reached, and the key is closed while
  // the table still holds the object.
  RegistryOf(handle).CloseKey();
  HandleTable::Instance().Release(handle.AsInteger());
}

// The result becomes False only after the handle is resolved: a bad handle leaves it untouched,
// while an OpenKey that throws leaves False.
void vlmc_reg_OpenKey(TVarItemList& args, TVLMBlock*, Variant& result) {
  const bool canCreate = PopValue(args).AsBoolean();
  const std::string key = PopText(args);
  TRegistry& registry = RegistryOf(PopValue(args));
  result = false;
  result = registry.OpenKey(key, canCreate);
}

// Closes the open key but keeps the object in the table, so the same handle can open another key
// afterwards.
void vlmc_reg_CloseKey(TVarItemList& args, TVLMBlock*, Variant& result) {
  TRegistry& registry = RegistryOf(PopValue(args));
  result = 0;
  registry.CloseKey();
}

void vlmc_reg_CreateKey(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string key = PopText(args);
  TRegistry& registry = RegistryOf(PopValue(args));
  // NULL remains as the result if CreateKey throws; otherwise its return value replaces it.
  result = Variant::Null();
  result = registry.CreateKey(key);
}

void vlmc_reg_DeleteKey(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string key = PopText(args);
  TRegistry& registry = RegistryOf(PopValue(args));
  result = Variant::Null();
  result = registry.DeleteKey(key);
}

// The writes: the value, then the name and the registry, popped; True once written.
template <class Write>
void WriteTo(TVarItemList& args, Variant& result, Write write) {
  // The value stays a Variant here because its target type depends on the caller; the write
  // callback converts it.
  const Variant value = PopValue(args);
  const std::string name = PopText(args);
  TRegistry& registry = RegistryOf(PopValue(args));
  // The conversion runs inside write, after this line, so a value that cannot be converted leaves
  // False just as a failed registry write does.
  result = false;
  write(registry, name, value);
  result = true;
}

void vlmc_reg_WriteString(TVarItemList& args, TVLMBlock*, Variant& result) {
  WriteTo(args, result, [](TRegistry& r, const std::string& name, const Variant& v) { r.WriteString(name, v.AsString()); });
}

void vlmc_reg_WriteInteger(TVarItemList& args, TVLMBlock*, Variant& result) {
  WriteTo(args, result, [](TRegistry& r, const std::string& name, const Variant& v) { r.WriteInteger(name, v.AsInteger()); });
}

void vlmc_reg_WriteBool(TVarItemList& args, TVLMBlock*, Variant& result) {
  WriteTo(args, result, [](TRegistry& r, const std::string& name, const Variant& v) { r.WriteBool(name, v.AsBoolean()); });
}

// Floats, dates, times and date-times are all 8-byte doubles.
void vlmc_reg_WriteFloat(TVarItemList& args, TVLMBlock*, Variant& result) {
  WriteTo(args, result, [](TRegistry& r, const std::string& name, const Variant& v) { r.WriteFloat(name, v.AsDouble()); });
}

// The reads: the name and the registry, popped; the result starts empty.
template <class Read>
void ReadFrom(TVarItemList& args, Variant& result, Read read) {
  const std::string name = PopText(args);
  TRegistry& registry = RegistryOf(PopValue(args));
  // An empty string, not a typed zero, remains when read throws, so a failed integer read does not
  // look like a stored 0.
  result = std::string();
  result = read(registry, name);
}

void vlmc_reg_ReadString(TVarItemList& args, TVLMBlock*, Variant& result) {
  ReadFrom(args, result, [](TRegistry& r, const std::string& name) { return Variant(r.ReadString(name)); });
}

void vlmc_reg_ReadInteger(TVarItemList& args, TVLMBlock*, Variant& result) {
  ReadFrom(args, result, [](TRegistry& r, const std::string& name) { return Variant(r.ReadInteger(name)); });
}

void vlmc_reg_ReadBool(TVarItemList& args, TVLMBlock*, Variant& result) {
  ReadFrom(args, result, [](TRegistry& r, const std::string& name) { return Variant(r.ReadBool(name)); });
}

void vlmc_reg_ReadFloat(TVarItemList& args, TVLMBlock*, Variant& result) {
  ReadFrom(args, result, [](TRegistry& r, const std::string& name) { return Variant(r.ReadFloat(name)); });
}

// Takes the same double as vlmc_reg_ReadFloat but wraps it as a date-time, so a stored 1.5 comes
// back as a date-time and not as the number 1.5.
void vlmc_reg_ReadDateTime(TVarItemList& args, TVLMBlock*, Variant& result) {
  ReadFrom(args, result, [](TRegistry& r, const std::string& name) { return Variant::FromDateTime(r.ReadFloat(name)); });
}

}  // namespace

// The number in a row is the count of arguments its handler pops, and the two must change
// together: the 3 of vlmc_reg_WriteString is value, name and handle. The date, time and timestamp
// rows share one writer and one reader, so only the declared type of the value tells them apart.
void RegisterRegistryBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_reg_Open", 2, "\"RootKey : HKEY\", \"Access : LongWord\"", vlmc_reg_Open},
      {"vlmc_reg_Close", 1, "\"Registry : variant\"", vlmc_reg_Close},
      {"vlmc_reg_OpenKey", 3, "\"Registry : variant\", \"Key: String\", \"CanCreate: Boolean\"", vlmc_reg_OpenKey},
      {"vlmc_reg_CloseKey", 1, "\"Registry : variant\"", vlmc_reg_CloseKey},
      {"vlmc_reg_WriteString", 3, "\"Registry : variant\", \"Name: String\", \"Value: string\"", vlmc_reg_WriteString},
      {"vlmc_reg_ReadString", 2, "\"Registry : variant\", \"Key: String\"", vlmc_reg_ReadString},
      {"vlmc_reg_WriteBool", 3, "\"Registry : variant\", \"Name: String\", \"Value: boolean\"", vlmc_reg_WriteBool},
      {"vlmc_reg_ReadBool", 2, "\"Registry : variant\", \"Key: String\"", vlmc_reg_ReadBool},
      {"vlmc_reg_WriteDate", 3, "\"Registry : variant\", \"Name: String\", \"Value: date\"", vlmc_reg_WriteFloat},
      {"vlmc_reg_ReadDate", 2, "\"Registry : variant\", \"Key: String\"", vlmc_reg_ReadDateTime},
      {"vlmc_reg_WriteDateTime", 3, "\"Registry : variant\", \"Name: String\", \"Value: timestamp\"", vlmc_reg_WriteFloat},
      {"vlmc_reg_ReadDateTime", 2, "\"Registry : variant\", \"Key: String\"", vlmc_reg_ReadDateTime},
      {"vlmc_reg_WriteTime", 3, "\"Registry : variant\", \"Name: String\", \"Value: time\"", vlmc_reg_WriteFloat},
      {"vlmc_reg_ReadTime", 2, "\"Registry : variant\", \"Key: String\"", vlmc_reg_ReadDateTime},
      {"vlmc_reg_WriteInteger", 3, "\"Registry : variant\", \"Name: String\", \"Value: integer\"", vlmc_reg_WriteInteger},
      {"vlmc_reg_ReadInteger", 2, "\"Registry : variant\", \"Key: String\"", vlmc_reg_ReadInteger},
      {"vlmc_reg_WriteFloat", 3, "\"Registry : variant\", \"Name: String\", \"Value: double precision\"", vlmc_reg_WriteFloat},
      {"vlmc_reg_ReadFloat", 2, "\"Registry : variant\", \"Key: String\"", vlmc_reg_ReadFloat},
      {"vlmc_reg_DeleteKey", 2, "\"Registry : variant\", \"Key: String\"", vlmc_reg_DeleteKey},
      {"vlmc_reg_CreateKey", 2, "\"Registry : variant\", \"Key: String\"", vlmc_reg_CreateKey},
  });
}

}  // namespace quaver
