// Identifier normalisation of the block language: every name is stored and
// looked up in the form these routines give.
#pragma once

#include <cstdint>
#include <string>

namespace quaver {

// Dialect 1 upper-cases (ASCII letters); otherwise a name that begins with a
// double quote loses its first and last character and doubled quotes inside
// become one, and any other name is upper-cased.
std::string NormalizeIdent(const std::string& name, int32_t dialect);

// Type and target names: a double-quoted name without its quotes (doubled
// quotes undoubled), any other name upper-cased by the Windows-1252 rules.
std::string UnquoteOrUpper(const std::string& name);

}  // namespace quaver
