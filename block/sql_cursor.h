// TSQLCursor: a cursor declared in a block or PSQL text (DECLARE name
// CURSOR FOR (select)) or opened by a built-in, with the query the
// interpreter opens for it; one a built-in opens carries user properties.
// TSQLCursors: a list of cursors that owns them.
#pragma once

#include <cstdint>
#include <string>

#include "block/block_object.h"
#include "block/late_owned.h"
#include "block/named_list.h"
#include "platform/rtl/string_list.h"

namespace quaver {

class TVLMBlockConnectionQuery;

class TSQLCursor : public TVLMBlockObject, public TNamedItem {
 public:
  TLateOwned<TVLMBlockConnectionQuery> Query = NoLateOwned<TVLMBlockConnectionQuery>();
  std::string SelectText;
  std::string DeclaredName;
  int32_t TextStart = 0;
  int32_t TextEnd = 0;
  TStringList TableNames;

  void SetName(const std::string& name, int32_t dialect);
  // Appends the normalised name unless the name as given is listed already.
  void AddName(const std::string& name, int32_t dialect);
};

using TSQLCursors = TNamedList<TSQLCursor>;

}  // namespace quaver
