// The kinds of Firebird 3 objects the extraction has no writer for, named
// once in the script and once to the caller, so that a user knows what the
// copy will lack.
#include "extract/fib_extract.h"

namespace quaver {

namespace {

// The grants that name a stored function or a package, as object or as
// grantee; a legacy external function's are written.
constexpr const char* LeftOutGrants =
    "exists (select 1 from rdb$user_privileges p where (p.rdb$user <> 'SYSDBA') and\r\n"
    "((p.rdb$object_type in (18, 19)) or (p.rdb$user_type in (15, 18, 19)) or ((p.rdb$object_type = 15)\r\n"
    "and not exists (select 1 from rdb$functions f where (f.rdb$function_name = p.rdb$relation_name)\r\n"
    "and (f.rdb$legacy_flag = 1) and (f.rdb$package_name is null)))))";

struct TLeftOutKind {
  const char* Name;
  const char* Condition;
  bool Grants;
};

constexpr TLeftOutKind LeftOutKinds[] = {
    {"stored functions",
     "exists (select 1 from rdb$functions where (rdb$legacy_flag = 0) and (rdb$package_name is null)\r\n"
     "and ((rdb$system_flag is null) or (rdb$system_flag = 0)))",
     false},
    {"packages", "exists (select 1 from rdb$packages where (rdb$system_flag is null) or (rdb$system_flag = 0))",
     false},
    {"grants on and to stored functions and packages", LeftOutGrants, true},
};

}  // namespace

void TpFIBExtract::ExtractLeftOutKinds() {
  if (!HasLegacyFlag || HasOption(eopSingleObject) || HasOption(eopBodyOnly)) return;
  std::string sql;
  for (const TLeftOutKind& kind : LeftOutKinds) {
    if (kind.Grants && !HasOption(eopExtractPrivileges)) continue;
    sql += std::string(sql.empty() ? "" : "\r\nunion all\r\n") + "select cast('" + kind.Name +
           "' as varchar(60)) from rdb$database where " + kind.Condition;
  }
  TStringList names;
  FillList(names, sql);
  if (names.Count() == 0) return;
  if (OnBeforeExtractObjects) OnBeforeExtractObjects(eoLeftOut, "");
  std::string text = "\r\n";
  for (const std::string& name : names) {
    BeforeObject(eoLeftOut, name);
    text += "/* Not extracted: " + name + " */\r\n";
    AfterObject(eoLeftOut, name);
  }
  WriteScript(text);
  if (OnAfterExtractObjects) OnAfterExtractObjects(eoLeftOut, "");
}

}  // namespace quaver
