// The step of the run that this extractor does not write yet: table data.
// It runs in its place in the order and writes nothing.
#include "extract/fib_extract.h"

namespace quaver {

void TpFIBExtract::ExtractData() {}

}  // namespace quaver
