// A property built-in that tests register for blocks which read the design
// model's objects through their handles: vlmc_test_GetObjectProp(Object,
// PropName) gives a table's or a field's property (Name, FormattedName,
// Generate, Description), NULL for any other handle or name.
#pragma once

namespace quaver::test {

// Does nothing the second time.
void RegisterObjectPropBuiltin();

}  // namespace quaver::test
