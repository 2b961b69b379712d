/*
 * Extends date dimensions of a cube by one predicted period. AddForecasts picks the dimensions,
 * AddForecast gathers a series for each combination and measure, and ForecastNext computes its
 * next value, which goes back into the cube as a new cell. Dimensions are handled in order, so a
 * later one also sees the cells an earlier one has added.
 */
#include "builtins/cube_forecast.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "builtins/pivot_cube.h"
#include "platform/rtl/date_time.h"

namespace quaver {
namespace {

constexpr double kAlpha = 0.5, kBeta = 0.5, kGamma = 0.5;
constexpr int kWindow = 3;
const char* const kForecastCaption = "Forecast";

// Looks at the last k figures, oldest first. For 9, 6, 12, 18 the plain mean is 12 and the
// weighted one (6 + 24 + 54) / 6 = 14. An empty series would divide by zero; ForecastNext returns
// before that.
double MovingAverage(const std::vector<double>& x, bool weighted) {
  const size_t k = std::min<size_t>(kWindow, x.size());
  double total = 0, weights = 0;
  for (size_t i = 0; i < k; ++i) {
    const double weight = weighted ? static_cast<double>(i + 1) : 1.0;
    total += weight * x[x.size() - k + i];
    weights += weight;
  }
  return total / weights;
}

double DoubleSmoothing(const std::vector<double>& x) {
  // One figure gives no difference to start a trend from, so it is its own forecast.
  if (x.size() == 1) return x[0];
  double level = x[0], trend = x[1] - x[0];
  for (size_t t = 1; t < x.size(); ++t) {
    const double previous = level;
    // The old level must be saved first, since the trend is smoothed from the change in level. For
    // 10, 12, 16 the level runs 10, 12, 15 and the trend 2, 2, 2.5, giving 17.5.
    level = kAlpha * x[t] + (1 - kAlpha) * (level + trend);
    trend = kBeta * (level - previous) + (1 - kBeta) * trend;
  }
  return level + trend;
}

size_t SeasonLength(uint8_t wrap) {
  switch (static_cast<TDateWrapType>(wrap)) {
    case wt_Quarter: return 4;
    case wt_Months: return 12;
    case wt_Week: return 52;
    case wt_Days: return 7;
    // A length of 1 makes TripleSmoothing fall back to the double method.
    default: return 1;
  }
}

double TripleSmoothing(const std::vector<double>& x, size_t season) {
  if (season < 2 || x.size() < 2 * season) return DoubleSmoothing(x);
  auto mean = [&](size_t from) { return std::accumulate(x.begin() + from, x.begin() + from + season, 0.0) / season; };
  double level = mean(0);
  // The two season means lie one season apart, so their difference is divided by its length:
  // quarterly means of 10 and 18 give a trend of 2 per quarter.
  double trend = (mean(season) - level) / static_cast<double>(season);
  std::vector<double> seasonal(x.size());
  for (size_t i = 0; i < season; ++i) seasonal[i] = x[i] - level;
  for (size_t t = season; t < x.size(); ++t) {
    const double s = seasonal[t - season], previous = level;
    level = kAlpha * (x[t] - s) + (1 - kAlpha) * (level + trend);
    trend = kBeta * (level - previous) + (1 - kBeta) * trend;
    seasonal[t] = kGamma * (x[t] - level) + (1 - kGamma) * s;
  }
  // The next period is x.size(), and its seasonal part is the one from a season earlier: with 8
  // quarters, index 4.
  return level + trend + seasonal[x.size() - season];
}

// Expects a number or a scaled value; AddForecast filters out empty ones.
double Numeric(const TCubeValue& value) {
  return value.Kind == TCubeValue::vkNumber ? value.Number
                                          : static_cast<double>(value.Unscaled) / std::pow(10.0, value.Scale);
}

void AddForecast(TPivotCube& cube, size_t d, const std::vector<bool>& times) {
  TCubeDimension& dimension = cube.Dimensions[d];
  // Taken before the new member is added, so it is both the end of the series and the index of the
  // forecast member.
  const int32_t periods = static_cast<int32_t>(dimension.Members.size());
  // The combinations of the other dimensions, the date dimension marked.
  std::set<TCellKey> others;
  for (const auto& [key, figures] : cube.Cells()) {
    if (key[d] == kTotal) continue;
    TCellKey other = key;
    // Blanking the date index folds all periods of a combination into one set entry. The set is
    // complete before any cell is added, so the loop above does not walk a container that is
    // changing.
    other[d] = kTotal;
    others.insert(other);
  }
  dimension.Members.push_back(kForecastCaption);
  dimension.HasForecastMember = true;
  // The key is copied because key[d] serves as the loop counter below.
  for (TCellKey key : others) {
    std::vector<TCubeValue> forecasts(cube.Measures.size());
    for (size_t m = 0; m < cube.Measures.size(); ++m) {
      std::vector<double> series;
      for (key[d] = 0; key[d] < periods; ++key[d])
        if (const TCubeValue& value = cube.Cell(key, m); value.Kind != TCubeValue::vkEmpty)
          series.push_back(times[m] ? DateTimeToInstant(Numeric(value)) : Numeric(value));
      if (const auto next = ForecastNext(dimension.ForecastMethod, dimension.WrapTo, series)) {
        forecasts[m].Kind = TCubeValue::vkNumber;
        forecasts[m].Number = times[m] ? InstantToDateTime(*next) : *next;
      }
    }
    key[d] = periods;
    // The cell is stored even if some measures got no forecast, which keeps one figure per
    // measure.
    cube.MutableCells()[key] = std::move(forecasts);
  }
}

}  // namespace

std::optional<double> ForecastNext(uint8_t method, uint8_t wrap, const std::vector<double>& series) {
  if (series.empty()) return std::nullopt;
  switch (method) {
    case dftMovingAverage: return MovingAverage(series, false);
    case dftWeightedMovingAverage: return MovingAverage(series, true);
    case dftDoubleExponentialSmoothing: return DoubleSmoothing(series);
    case dftTripleExponentialSmoothing: return TripleSmoothing(series, SeasonLength(wrap));
    default: return std::nullopt;
  }
}

void AddForecasts(TPivotCube& cube, const std::vector<bool>& times) {
  for (size_t d = 0; d < cube.Dimensions.size(); ++d) {
    const TCubeDimension& dimension = cube.Dimensions[d];
    if (dimension.Forecasting && dimension.ForecastMethod <= dftTripleExponentialSmoothing &&
        dimension.WrapTo != wt_None && !dimension.Members.empty())
      AddForecast(cube, d, times);
  }
}

}  // namespace quaver
