/*
 * Ties a domain to the field object that holds its definition, and joins or splits grants. Merge
 * widens a grant when one statement can express both, and changes nothing when it returns false.
 * Part goes the other way, making a separate grant for chosen privileges.
 */
#include "DBComparer/kinds.h"

#include "DBComparer/objs.h"
#include "DBComparer/statements.h"
#include "platform/rtl/strings.h"

namespace quaver {

TDmnData::TDmnData(TObjs* objs) : TDbObj(objs), Field(std::make_unique<TFldData>(objs)) {
  KindCode = kcDomain;
  Field->Owner = this;
}

bool TGntData::Merge(const TGntData& other) {
  if (ObjectName != other.ObjectName || GranteeName != other.GranteeName || GrantOption != other.GrantOption)
    return false;
  if (Columns.Count() == 0 && other.Columns.Count() == 0) {
    // Insert (2) joined with select (16) gives 18.
    Privileges |= other.Privileges;
    return true;
  }
  // A column list applies to all privileges of its grant, so unequal privileges cannot share one.
  if (Privileges != other.Privileges || Columns.Count() == 0 || other.Columns.Count() == 0) return false;
  for (const std::string& column : other.Columns)
    if (Columns.IndexOf(column) < 0) Columns.Add(column);
  return true;
}

std::unique_ptr<TGntData> TGntData::Part(uint8_t privileges, bool grantOption) const {
  auto part = std::make_unique<TGntData>(Objs);
  part->ScriptLine = ScriptLine;
  part->GrantKind = GrantKind;
  part->ObjectName = ObjectName;
  part->ObjectType = ObjectType;
  part->GranteeName = GranteeName;
  part->GranteeType = GranteeType;
  part->GrantOption = grantOption;
  part->Privileges = privileges;
  return part;
}

}  // namespace quaver
