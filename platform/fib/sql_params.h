// Named parameters in SQL text: ":NAME", "?NAME", ":"quoted name"" and the
// bare "?" are found outside string literals, quoted names and comments,
// and outside the body of EXECUTE BLOCK after its AS; each becomes a "?" in
// the text the server receives. DDL statements take no parameters.
#pragma once

#include <string>
#include <vector>

namespace quaver {

struct TSQLParamMark {
  std::string Name;  // empty for a bare "?"
  bool Quoted = false;
};

struct TParsedSQL {
  std::string SQL;                     // the text with every mark replaced by "?"
  std::vector<TSQLParamMark> Marks;    // one per "?" of SQL, in order
};

TParsedSQL ParseSQLParams(const std::string& sql);

}  // namespace quaver
