// HTML user forms: block code creates a form from an HTML text, shows it
// through the form host, reads and sets its elements' attributes, runs
// script code in it and follows its links, ending the show or running a
// handler block for every link. Forms are not owned by the block: they
// live until vlmc_uf_FreeForm.
#include <memory>

#include "block/block_connections.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "engine/my_string_list.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/handle_table.h"
#include "platform/rtl/strings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/wb_form.h"

namespace quaver {
namespace {

// The handler block: prepared at a show with the caller's DEFAULT
// database and transaction and progress handler; after every run it is
// reset and gets them back, and the form's handle too.
class TFormHandlerBlock : public TFormLinkHandler {
 public:
  void Prepare(TVLMBlock* caller, const std::string& text, int32_t formHandle) {
    block_.SetText(text);
    block_.Prepare();
    if (!block_.IsPrepared()) return;
    if (caller) {
      block_.OnProgress = caller->OnProgress;
      TVLMBlockConnection* theirs = caller->DefaultConnection();
      database_ = theirs ? theirs->Database : nullptr;
      transaction_ = theirs ? theirs->Transaction : nullptr;
    }
    formHandle_ = formHandle;
    Restore();
  }

  bool Prepared() const override { return block_.IsPrepared(); }

  void FollowLink(const std::string& address) override {
    Input(1).SetValue(address);
    block_.Execute();
    if (TVLMBlockConnection* mine = block_.DefaultConnection()) {
      database_ = mine->Database;
      transaction_ = mine->Transaction;
    }
    block_.Reset();
    Restore();
  }

 private:
  // The class library's list error for a parameter the block lacks.
  TVar& Input(size_t index) {
    const std::vector<TVar*>& inputs = block_.InputVars();
    if (index >= inputs.size()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *inputs[index];
  }

  void Restore() {
    if (TVLMBlockConnection* mine = block_.DefaultConnection()) {
      mine->Database = database_;
      mine->Transaction = transaction_;
    }
    Input(0).SetValue(formHandle_);
  }

  TVLMBlock block_;
  TpFIBDatabase* database_ = nullptr;
  TFIBTransaction* transaction_ = nullptr;
  int32_t formHandle_ = 0;
};

// The live form under the handle, kept alive for the call; none for a
// value that names no form. A value that is no number fails with the
// conversion error.
std::shared_ptr<TWBFrm> FormOf(const Variant& form) {
  return HandleTable::Instance().Lookup<TWBFrm>(form.AsInteger());
}

void vlmc_uf_CreateForm(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant data = PopValue(args);
  result = Variant::Null();
  try {
    auto form = std::make_shared<TWBFrm>();
    result = HandleTable::Instance().Register(form);
    form->SetHTML(data.AsString());
  } catch (const std::exception&) {
    // Creating swallows every error.
  }
}

void vlmc_uf_SetFormData(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string data = PopValue(args).AsString();
  result = Variant::Null();
  if (const auto form = FormOf(PopValue(args))) form->SetHTML(data);
}

void vlmc_uf_GetFormData(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = Variant::Null();
  if (const auto form = FormOf(PopValue(args))) result = form->FormData();
}

// Options applied; answers whether the form is to be shown modally.
bool ApplyShowOptions(TWBFrm& form, const std::string& options) {
  TMyStringList list;
  list.SetOptionText(options);
  form.Caption = list.Values("Caption");
  for (const auto& [name, field] : {std::pair{"Top", &form.Top}, std::pair{"Left", &form.Left},
                                    std::pair{"Width", &form.Width}, std::pair{"Height", &form.Height}})
    *field = StrToIntDef(list.Values(name), *field);
  form.BarTitle = list.Values("BarTitle");
  return list.IndexOf("ShowModal") >= 0 || list.Values("ShowModal") == "1";
}

void vlmc_uf_ShowForm(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant handler = PopValue(args);
  const Variant options = PopValue(args);
  const Variant handle = PopValue(args);
  const auto form = FormOf(handle);
  if (!form) return;
  const std::string text = options.AsString();
  bool modal = false;
  if (!text.empty()) {
    modal = ApplyShowOptions(*form, text);
    if (!handler.IsNull()) {
      auto handlerBlock = std::make_unique<TFormHandlerBlock>();
      form->Handler.reset();
      handlerBlock->Prepare(block, handler.AsString(), handle.AsInteger());
      form->Handler = std::move(handlerBlock);
    }
  }
  if (modal) {
    result = form->ShowModal();
  } else {
    form->Show();
    result = form->ClickedAddress;
  }
}

void vlmc_uf_CloseForm(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant modalResult = PopValue(args);
  result = modalResult;
  const auto form = FormOf(PopValue(args));
  if (!form) return;
  if (!modalResult.IsNull() && modalResult.AsInteger() >= 0 && form->IsModal())
    form->ModalResult = modalResult.AsInteger();
  else
    form->Close();
}

void vlmc_uf_FreeForm(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant handle = PopValue(args);
  result = Variant::Null();
  if (FormOf(handle)) HandleTable::Instance().Release(handle.AsInteger());
}

// Flags are taken as numbers but have no effect: names are compared
// without regard to case, values are texts.
void ReadAttribute(TVarItemList& args, Variant& result) {
  PopValue(args).AsInteger();
  const std::string name = UpperCase(PopValue(args).AsString());
  const std::string id = PopValue(args).AsString();
  const auto form = FormOf(PopValue(args));
  if (!form) return;
  const THtmlDocument& document = form->LiveDocument();
  for (int element : document.FindElements(id)) {
    const std::optional<std::string> value = document.GetAttribute(element, name);
    result = value ? Variant(*value) : Variant::Null();
  }
}

void vlmc_uf_GetElementAttribute(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = Variant::Null();
  ReadAttribute(args, result);
}

void vlmc_uf_GetElementAttributeDef(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = PopValue(args);
  ReadAttribute(args, result);
}

void vlmc_uf_SetElementAttribute(TVarItemList& args, TVLMBlock*, Variant& result) {
  PopValue(args).AsInteger();
  const std::string value = PopValue(args).AsString();
  const std::string name = UpperCase(PopValue(args).AsString());
  const std::string id = PopValue(args).AsString();
  result = Variant::Null();
  const auto form = FormOf(PopValue(args));
  if (!form) return;
  form->SetElementAttribute(id, name, value);
}

void vlmc_uf_ExecScript(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant language = PopValue(args);
  const std::string script = PopValue(args).AsString();
  result = Variant::Null();
  const auto form = FormOf(PopValue(args));
  if (!form) return;
  try {
    form->ExecScript(script, language.IsNull() ? std::string() : language.AsString());
  } catch (const std::exception&) {
    // Errors of the script are swallowed.
  }
}

}  // namespace

void RegisterUserFormBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_uf_CreateForm", 1, "", vlmc_uf_CreateForm},
      {"vlmc_uf_SetFormData", 2, "", vlmc_uf_SetFormData},
      {"vlmc_uf_GetFormData", 1, "", vlmc_uf_GetFormData},
      {"vlmc_uf_ShowForm", 3, "\"Form : variant\", \"Options : string\", \"HandlerBlock : variant\"", vlmc_uf_ShowForm},
      {"vlmc_uf_CloseForm", 2, "\"Form : variant\", \"ModalResult : integer\"", vlmc_uf_CloseForm},
      {"vlmc_uf_FreeForm", 1, "", vlmc_uf_FreeForm},
      {"vlmc_uf_GetElementAttribute", 4, "", vlmc_uf_GetElementAttribute},
      {"vlmc_uf_GetElementAttributeDef", 5, "", vlmc_uf_GetElementAttributeDef},
      {"vlmc_uf_SetElementAttribute", 5, "", vlmc_uf_SetElementAttribute},
      {"vlmc_uf_ExecScript", 3, "\"Form : variant\", \"Script : string\", \"ScriptLanguage : string\"", vlmc_uf_ExecScript},
  });
}

}  // namespace quaver
