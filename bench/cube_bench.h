// What the cube benchmarks share: vlmc_BuildCube run by a block on a
// database.
#pragma once

#include <string>

#include "bench/lent_block.h"

namespace bench {

// Builds the cube of the select into the file with the dimension texts in
// the block variable D and the measure texts in M, which the statements of
// settings fill; the wall time in seconds.
inline double BuildCubeInBlock(quaver::TpFIBDatabase& database, const std::string& file, const std::string& settings,
                               const std::string& select) {
  return ExecuteLentBlock(database,
                          "EXECUTE VLMBLOCK AS DECLARE VARIABLE D VARIANT; DECLARE VARIABLE M VARIANT; "
                          "DECLARE VARIABLE P VARIANT; BEGIN " +
                              settings + " vlmc_BuildCube('" + file + "', '" + select + "', D, M, P); END");
}

}  // namespace bench
