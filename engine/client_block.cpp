/*
 * Keeps the installed maker in a function-local static, created at first use, so installing it
 * doesn't depend on initialization order.
 */
#include "engine/client_block.h"

namespace quaver {
namespace {

TClientBlockMaker& Maker() {
  static TClientBlockMaker maker;
  return maker;
}

}  // namespace

void SetClientBlockMaker(TClientBlockMaker maker) { Maker() = std::move(maker); }

std::unique_ptr<TClientBlock> MakeClientBlock() { return Maker() ? Maker()() : nullptr; }

}  // namespace quaver
