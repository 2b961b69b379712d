// The client API's dates (days since 1858-11-17) and times (1/10000 s since
// midnight) to and from TDateTime, keeping fractions of a second.
#pragma once

#include <ibase.h>

#include "platform/rtl/date_time.h"

namespace quaver {

TDateTime IscDateToDateTime(ISC_DATE date);
TDateTime IscTimeToDateTime(ISC_TIME time);
TDateTime IscTimestampToDateTime(const ISC_TIMESTAMP& stamp);
ISC_TIMESTAMP DateTimeToIscTimestamp(TDateTime value);

}  // namespace quaver
