// Catalogue names that a connection's character set cannot hold. Read over
// that connection, such a name fails the whole read with the server's
// "Cannot transliterate character between character sets", which names no
// object; this finds them after such a failure.
#pragma once

#include <string>

namespace quaver {

class TpFIBDatabase;

// "Character set WIN1252 cannot hold the name of exception "ЖУК"." with one
// such sentence a name (names as the catalogue keeps them, in UTF-8); empty
// when there is none or the catalogue cannot be read. Reads on a
// transaction of its own.
std::string UnwritableNamesMessage(TpFIBDatabase& database, const std::string& charSet);

}  // namespace quaver
