// The parse entry points of the block language: a client block, a
// procedure, trigger or view definition, and an EXECUTE BLOCK text each
// parse into a new parse context that the caller owns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "block/parse_context.h"

namespace quaver {

// The dialect of the most recent parse; names are normalised by it outside
// a parse.
extern int32_t LastParseDialect;

// Findings in the text are entries of the context's Errors. Only the
// parser's stack limit and the scanner's limits raise exceptions. A client
// block's parse ends early, Stopped, once the work it is part of is to stop.
std::unique_ptr<TParseContext> ParseBlock(const std::string& text, int32_t dialect, uint8_t serverVersion);
std::unique_ptr<TParseContext> ParsePSQL(const std::string& text, int32_t dialect, uint8_t serverVersion);
std::unique_ptr<TParseContext> ParseExecuteBlock(const std::string& text, int32_t dialect, uint8_t serverVersion);

}  // namespace quaver
