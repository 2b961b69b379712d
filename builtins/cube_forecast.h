// Forecasting of a pivot cube: a dimension wrapped to dates, with one of the
// four smoothing methods, gets one more member, "Forecast", the period after
// its last. Its cells hold, for every combination of the other dimensions
// and every measure, the next value of the series of that combination's
// figures over the dimension's members (periods without a figure are left
// out of the series; figures that are times go in as their instants, and
// their forecast is the time at the next instant):
// - moving average: the mean of the last three figures (fewer when there
//   are fewer);
// - weighted moving average: the last three weighted 1, 2 and 3, the most
//   recent heaviest;
// - double exponential smoothing (Holt, alpha = beta = 0.5): level and
//   trend start from the first figure and the first difference; the
//   forecast is level + trend;
// - triple exponential smoothing (additive Holt-Winters, alpha = beta =
//   gamma = 0.5) with a season of 12 months, 4 quarters, 52 weeks or 7 days:
//   level, trend and season start from the first two seasons; with fewer
//   than two seasons of figures (and for years) it is the double method.
// The two display methods are kept as settings and compute nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quaver {

class TPivotCube;

// The next value of the series by the method (0 to 3) for the wrap.
std::optional<double> ForecastNext(uint8_t method, uint8_t wrap, const std::vector<double>& series);

// Times: for each measure, whether its figures are points in time.
void AddForecasts(TPivotCube& cube, const std::vector<bool>& times);

}  // namespace quaver
