#include "platform/fib/isc_date_time.h"

#include <algorithm>
#include <cmath>

namespace quaver {
namespace {

// Days from the client API's day 0 (1858-11-17) to TDateTime's (1899-12-30).
constexpr int kDateOffset = 15018;
constexpr double kTimeUnitsPerDay = 86400.0 * ISC_TIME_SECONDS_PRECISION;

// TDateTime keeps the time as the positive fraction also before day 0.
TDateTime Combine(double date, double time) { return date < 0 ? date - time : date + time; }

}  // namespace

TDateTime IscDateToDateTime(ISC_DATE date) { return static_cast<double>(date) - kDateOffset; }

TDateTime IscTimeToDateTime(ISC_TIME time) { return time / kTimeUnitsPerDay; }

TDateTime IscTimestampToDateTime(const ISC_TIMESTAMP& stamp) {
  return Combine(IscDateToDateTime(stamp.timestamp_date), IscTimeToDateTime(stamp.timestamp_time));
}

ISC_TIMESTAMP DateTimeToIscTimestamp(TDateTime value) {
  double date = std::trunc(value);
  double units = std::round(std::fabs(value - date) * kTimeUnitsPerDay);
  if (units >= kTimeUnitsPerDay) {
    units -= kTimeUnitsPerDay;
    date += 1;
  }
  ISC_TIMESTAMP stamp;
  // Days beyond the 32-bit range stay beyond the server's range of dates.
  stamp.timestamp_date = static_cast<ISC_DATE>(std::clamp(date + kDateOffset, -2147483648.0, 2147483647.0));
  stamp.timestamp_time = static_cast<ISC_TIME>(units);
  return stamp;
}

}  // namespace quaver
