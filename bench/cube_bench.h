// What the cube benchmarks share: vlmc_BuildCube run by a block on a
// database.
#pragma once

#include <cstdio>
#include <string>

#include "bench/fb_bench.h"
#include "block/vlm_block.h"
#include "platform/fib/database.h"
#include "platform/fib/transaction.h"
#include "platform/rtl/exceptions.h"

namespace bench {

// Builds the cube of the select into the file with the dimension texts in
// the block variable D and the measure texts in M, which the statements of
// settings fill; the wall time in seconds.
inline double BuildCubeInBlock(quaver::TpFIBDatabase& database, const std::string& file, const std::string& settings,
                               const std::string& select) {
  quaver::TFIBTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  transaction.StartTransaction();
  quaver::TVLMBlock block;
  block.OnError = [](quaver::TVLMBlock&, quaver::TVLMProcStatement*, const quaver::Exception& e, bool) {
    std::fprintf(stderr, "block failed: %s\n", e.Message().c_str());
  };
  block.SetText("EXECUTE VLMBLOCK AS DECLARE VARIABLE D VARIANT; DECLARE VARIABLE M VARIANT; "
                "DECLARE VARIABLE P VARIANT; BEGIN " + settings + " vlmc_BuildCube('" + file + "', '" + select +
                "', D, M, P); END");
  block.Prepare();
  // The block's default connection is lent the database.
  block.DefaultConnection()->Database = &database;
  block.DefaultConnection()->Transaction = &transaction;
  const auto start = Clock::now();
  block.Execute();
  const double seconds = Seconds(start);
  transaction.Commit();
  return seconds;
}

}  // namespace bench
