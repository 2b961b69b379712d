// The design-model built-ins: vlmc_dbd_GetObjectProp reads a property of a
// model object that the script producer hands to its blocks as a handle,
// vlmc_CreateModelScript writes the DDL script of a model file.
#include "CASE/case_editor.h"
#include "CASE/case_script_producer.h"
#include "CASE/case_table.h"
#include "CASE/db_objects.h"
#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "engine/handle_stream64.h"
#include "platform/os/paths.h"
#include "platform/rtl/handle_table.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Options of vlmc_CreateModelScript; other bits are dropped.
constexpr int32_t msoDontQuoteIdents = 1;
constexpr int32_t msoIncludeDescriptions = 2;

void vlmc_dbd_GetObjectProp(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = Variant::Null();
  const std::string name = UpperCase(VarToStr(PopValue(args)));
  const Variant object = PopValue(args);
  if (object.IsNull() || object.IsEmpty()) return;
  const int32_t id = object.AsInteger();
  const HandleTable& handles = HandleTable::Instance();
  if (auto item = handles.Lookup<TCCollectionItem>(id))
    result = item->GetPropValue(name);
  else if (auto table = handles.Lookup<TCaseTable>(id))
    result = table->GetPropValue(name);
}

// A missing model file is an empty model. One that cannot be read whole
// fails with the loader's message, before the script file is touched.
void CreateModelScript(const std::string& modelFile, const std::string& scriptFile, int32_t options) {
  TCaseEditor editor;
  const bool present = FileExists(modelFile) || DirectoryExists(modelFile);
  if (present && !editor.LoadFromFile(modelFile)) throw EReadError(editor.LastLoadError);
  TCaseScriptProducer producer;
  TFileStream64 stream(scriptFile, fmCreate);
  producer.Stream = &stream;
  producer.SetDocument(editor.Document.get());
  if (options & msoDontQuoteIdents) producer.Options |= csoUpperCaseNames;
  if (options & msoIncludeDescriptions) producer.Options |= csoDescriptions;
  producer.GenerateScript();
  stream.Close();
}

void vlmc_CreateModelScript(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = Variant(std::string());
  const int32_t options = PopValue(args).AsInteger();
  const std::string scriptFile = VarToStr(PopValue(args));
  const std::string modelFile = VarToStr(PopValue(args));
  CreateModelScript(modelFile, scriptFile, options);
}

}  // namespace

void RegisterDesignModelBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_CreateModelScript", 3, "\"ModelFile : string\", \"ScriptFile : string\", \"Options : cardinal\"",
       vlmc_CreateModelScript},
      {"vlmc_dbd_GetObjectProp", 2, "\"Object : variant\", \"PropName : string\"", vlmc_dbd_GetObjectProp},
  });
}

}  // namespace quaver
