// The steps of the run whose kinds this extractor does not write yet:
// descriptions, privileges and table data. Each step runs in its place in
// the order and writes nothing.
#include "extract/fib_extract.h"

namespace quaver {

void TpFIBExtract::ExtractDescriptions(TExtractObject /*kind*/) {}

void TpFIBExtract::ExtractPrivileges() {}

void TpFIBExtract::ExtractData() {}

}  // namespace quaver
