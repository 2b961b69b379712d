// What the script engine needs of a client block (EXECUTE VLMBLOCK). The
// block language lives above the engine, so it installs a maker of such
// blocks when the library starts; without one the engine reports client
// blocks as not supported.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/variant.h"

namespace quaver {

class Exception;
class TpFIBDatabase;
class TFIBTransaction;

// One output parameter of a block: a column of the rows SUSPEND hands out.
struct TBlockColumn {
  std::string Name;
  int32_t TypeCode = 0;  // the block language's type codes (7 SMALLINT, 37 VARCHAR, 261 BLOB, ...)
  int32_t Scale = 0;     // 0 or negative: digits after the decimal point
  int32_t Length = 0;    // CHAR and VARCHAR: the declared length
  Variant Value;
};

class TClientBlock {
 public:
  virtual ~TClientBlock() = default;

  // An error of the block: its exception, the kind text of the failing
  // statement, and whether an EXCEPT part of the block takes it.
  std::function<void(const Exception& e, const std::string& statementText, bool dontRaise)> OnError;
  std::function<void()> OnSuspend;
  std::function<void(const std::string& message)> OnProgress;
  // The engine's limit for waiting on child processes, in milliseconds.
  int ShellTimeout = 3600 * 1000;

  virtual void SetText(const std::string& text) = 0;
  virtual const std::string& Text() const = 0;
  virtual void Prepare() = 0;
  // The message of the first parser error; empty when the text parsed.
  virtual std::string FirstParserError() const = 0;
  virtual bool IsPrepared() const = 0;
  // Lends the DEFAULT connection a database and transaction (none to end
  // the loan).
  virtual void LendDefaultConnection(TpFIBDatabase* database, TFIBTransaction* transaction) = 0;
  virtual void Execute() = 0;
  virtual std::vector<TBlockColumn> OutputColumns() = 0;
};

using TClientBlockMaker = std::function<std::unique_ptr<TClientBlock>()>;

void SetClientBlockMaker(TClientBlockMaker maker);
// None when no maker is installed.
std::unique_ptr<TClientBlock> MakeClientBlock();

}  // namespace quaver
