// A block run on a database lent to its default connection, in a
// transaction of its own that it commits; what the benchmarks that time a
// block's statement share.
#pragma once

#include <cstdio>
#include <string>

#include "bench/fb_bench.h"
#include "block/vlm_block.h"
#include "platform/fib/database.h"
#include "platform/fib/transaction.h"
#include "platform/rtl/exceptions.h"

namespace bench {

// The wall time of the block's execution in seconds; a failure is printed.
inline double ExecuteLentBlock(quaver::TpFIBDatabase& database, const std::string& text) {
  quaver::TFIBTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  transaction.StartTransaction();
  quaver::TVLMBlock block;
  block.OnError = [](quaver::TVLMBlock&, quaver::TVLMProcStatement*, const quaver::Exception& e, bool) {
    std::fprintf(stderr, "block failed: %s\n", e.Message().c_str());
  };
  block.SetText(text);
  block.Prepare();
  block.DefaultConnection()->Database = &database;
  block.DefaultConnection()->Transaction = &transaction;
  const auto start = Clock::now();
  block.Execute();
  const double seconds = Seconds(start);
  transaction.Commit();
  return seconds;
}

}  // namespace bench
