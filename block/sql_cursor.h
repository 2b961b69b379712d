// TSQLCursor: a cursor declared in a block or PSQL text (DECLARE name
// CURSOR FOR (select)) or opened by a built-in, with the query the
// interpreter opens for it. TSQLCursors: a list of cursors that owns them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "block/late_owned.h"
#include "platform/rtl/string_list.h"

namespace quaver {

class TParseContext;
class TVLMBlockConnectionQuery;

class TSQLCursor {
 public:
  TLateOwned<TVLMBlockConnectionQuery> Query = NoLateOwned<TVLMBlockConnectionQuery>();
  std::string Name;
  std::string SelectText;
  std::string DeclaredName;
  int32_t TextStart = 0;
  int32_t TextEnd = 0;
  TStringList TableNames;

  void SetName(const std::string& name, int32_t dialect);
  // Appends the normalised name unless the name as given is listed already.
  void AddName(const std::string& name, int32_t dialect);
};

class TSQLCursors {
 public:
  // Names are normalised by the context's dialect; without one by dialect 3.
  explicit TSQLCursors(const TParseContext* context = nullptr) : context_(context) {}

  int Count() const { return static_cast<int>(items_.size()); }
  // None outside the list.
  TSQLCursor* Items(int index) const;
  TSQLCursor* Add(std::unique_ptr<TSQLCursor> cursor);
  TSQLCursor* FindByName(const std::string& name, bool exact = false) const;
  int IndexOf(const TSQLCursor* cursor) const;
  void Delete(int index);
  void Clear() { items_.clear(); }
  int32_t Dialect() const;

 private:
  const TParseContext* context_;
  std::vector<std::unique_ptr<TSQLCursor>> items_;
};

}  // namespace quaver
