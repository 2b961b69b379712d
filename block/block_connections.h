// TVLMBlockConnection and TVLMBlockConnections: the database connections of
// a running block. The first entry, DEFAULT, is lent its database and
// transaction by whoever runs the block (the script engine, a built-in) for
// one run; the block never opens or closes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quaver {

class TpFIBDatabase;
class TFIBTransaction;

// Connection types, as block code names them.
enum TVLMConnectionType : int32_t { ctODBC = 0, ctInterBase = 1, ctFirebird = 2 };

inline constexpr const char* DefaultConnectionName = "DEFAULT";

class TVLMBlockConnection {
 public:
  TVLMBlockConnection(std::string name, int32_t connectionType);

  std::string Name;
  int32_t ConnectionType;
  // Lent: set before a run, set back to none afterwards.
  TpFIBDatabase* Database = nullptr;
  TFIBTransaction* Transaction = nullptr;
};

class TVLMBlockConnections {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TVLMBlockConnection* Items(int index) const;
  // Adds DEFAULT as the first entry and makes it current.
  TVLMBlockConnection* AddDefaultConnection();
  // The first entry when it is named DEFAULT, else none.
  TVLMBlockConnection* DefaultConnection() const;
  TVLMBlockConnection* CurrentConnection() const { return current_; }
  // The connection of that name, in any case; none when there is none.
  TVLMBlockConnection* FindByName(const std::string& name) const;
  void SetCurrent(TVLMBlockConnection* connection) { current_ = connection; }
  void Clear();

 private:
  std::vector<std::unique_ptr<TVLMBlockConnection>> items_;
  TVLMBlockConnection* current_ = nullptr;
};

}  // namespace quaver
