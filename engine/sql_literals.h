// Date and time literals in the form the server reads whatever the locale:
// "5-JAN-2009", "09:05:03.007".
#pragma once

#include <string>

#include "platform/rtl/date_time.h"

namespace quaver {

std::string DateToSQLLiteral(TDateTime value);
std::string TimeToSQLLiteral(TDateTime value, bool withMilliseconds);
// The date, a blank and the time.
std::string DateTimeToSQLLiteral(TDateTime value, bool withMilliseconds);

}  // namespace quaver
