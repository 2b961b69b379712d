#include "DBComparer/kinds.h"

#include "DBComparer/objs.h"
#include "DBComparer/statements.h"
#include "platform/rtl/strings.h"

namespace quaver {

TDmnData::TDmnData(TObjs* objs) : TDbObj(objs), Field(std::make_unique<TFldData>(objs)) {
  KindCode = kcDomain;
  Field->Owner = this;
}

void TPrcData::ClearParams() {
  InputParams.Clear();
  OutputParams.Clear();
}

std::string TPrcData::EmptyBodyText() const {
  return OutputParams.Count() > 0 ? " BEGIN SUSPEND; END" : " BEGIN EXIT; END";
}

void TPrcData::EmptyBodyStatement() {
  if (Body == EmptyBodyText()) return;
  Body = EmptyBodyText();
  AddStatement(GetAlterText(), 8, Name, 2, 4);
}

void TTrgData::SetRelationName(const std::string& name) {
  RelationName = name;
  Relation = nullptr;
  if (!Objs) return;
  Relation = Objs->FindTable(name);
  if (!Relation) Relation = Objs->FindView(name);
  Objs->AddDepend(this, Relation, "", 0, 0);
}

bool TGntData::Merge(const TGntData& other) {
  if (ObjectName != other.ObjectName || GranteeName != other.GranteeName || GrantOption != other.GrantOption)
    return false;
  if (Columns.Count() == 0 && other.Columns.Count() == 0) {
    Privileges |= other.Privileges;
    return true;
  }
  if (Privileges != other.Privileges || Columns.Count() == 0 || other.Columns.Count() == 0) return false;
  for (const std::string& column : other.Columns)
    if (Columns.IndexOf(column) < 0) Columns.Add(column);
  return true;
}

}  // namespace quaver
