/*
 * Reduces the values of one cell to a single figure. CalcFigure answers counts and empty input
 * itself, so the helpers can divide by the size or index the first value; types without a case of
 * their own go on to OrderFigure. Figures built on the deviation pass on its empty result when
 * there are fewer than two values.
 */
#include "builtins/cube_statistics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace quaver {
namespace {

using Figure = std::optional<double>;

double Sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }
double Mean(const std::vector<double>& v) { return Sum(v) / static_cast<double>(v.size()); }

// Sum of (x - mean)^power.
double CentralSum(const std::vector<double>& v, int power) {
  const double mean = Mean(v);
  double total = 0;
  for (double x : v) total += std::pow(x - mean, power);
  return total;
}

// For 2, 4, 6 the squared distances from 4 add up to 8, and 8 / 2 = 4; the deviation is then 2.
Figure Variance(const std::vector<double>& v) {
  if (v.size() < 2) return std::nullopt;
  return CentralSum(v, 2) / static_cast<double>(v.size() - 1);
}

Figure Deviation(const std::vector<double>& v) {
  const Figure variance = Variance(v);
  return variance ? Figure(std::sqrt(*variance)) : std::nullopt;
}

// Sorted values at position (n - 1) * p, interpolated.
double Quantile(const std::vector<double>& sorted, double p) {
  // Needs at least one value, or size() - 1 would wrap. For 10, 20, 30, 40 and p = 0.25 the
  // position is 0.75, giving 10 + 10 * 0.75 = 17.5.
  const double at = static_cast<double>(sorted.size() - 1) * p;
  const size_t below = static_cast<size_t>(std::floor(at));
  // Clamped because the position can be the last index, as it is with a single value.
  const size_t above = std::min(below + 1, sorted.size() - 1);
  return sorted[below] + (sorted[above] - sorted[below]) * (at - static_cast<double>(below));
}

Figure Ratio(double numerator, double denominator) {
  if (denominator == 0) return std::nullopt;
  return numerator / denominator;
}

Figure Skewness(const std::vector<double>& v) {
  const double n = static_cast<double>(v.size());
  const Figure s = Deviation(v);
  // Two values would make n - 2 zero, and equal values have a deviation of zero; both would divide
  // by zero.
  if (v.size() < 3 || !s || *s == 0) return std::nullopt;
  return n / ((n - 1) * (n - 2)) * CentralSum(v, 3) / std::pow(*s, 3);
}

Figure Kurtosis(const std::vector<double>& v) {
  const double n = static_cast<double>(v.size());
  const Figure s = Deviation(v);
  if (v.size() < 4 || !s || *s == 0) return std::nullopt;
  // The subtracted term brings a normal distribution to about 0. For 1, 2, 3, 4 this is 12.3 -
  // 13.5 = -1.2. The factor n - 3 is why four values are needed.
  return n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) * CentralSum(v, 4) / std::pow(*s, 4) -
         3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3));
}

Figure MeanAbsDeviation(const std::vector<double>& v) {
  const double mean = Mean(v);
  double total = 0;
  for (double x : v) total += std::fabs(x - mean);
  return total / static_cast<double>(v.size());
}

// Values match only when exactly equal as doubles. 1, 1, 2, 3, 3, 3 gives 2, as the single 2 does
// not count.
Figure RepeatableSet(const std::vector<double>& v) {
  std::map<double, int> counts;
  for (double x : v) ++counts[x];
  return static_cast<double>(std::count_if(counts.begin(), counts.end(), [](const auto& c) { return c.second > 1; }));
}

Figure OrderFigure(TCalcType type, std::vector<double>& v) {
  // Sorts the caller's vector in place, which CalcFigure can allow because it owns a copy. For 10,
  // 20, 30, 40 the quartiles are 17.5 and 32.5, so the range is 15, the quartile deviation 7.5 and
  // the coefficient 15 / 50 = 0.3.
  std::sort(v.begin(), v.end());
  const double q1 = Quantile(v, 0.25), q3 = Quantile(v, 0.75);
  switch (type) {
    case ctMedian: return Quantile(v, 0.5);
    case ct1stQuartile: return q1;
    case ct3rdQuartile: return q3;
    case ctInterQuartile: return q3 - q1;
    case ctQuartileDeviation: return (q3 - q1) / 2;
    case ctCoeffQuartVariance: return Ratio(q3 - q1, q3 + q1);
    default: return std::nullopt;
  }
}

}  // namespace

bool NeedsAllValues(TCalcType type) {
  // The five types named here can be kept as running figures; a type added to the enum counts as
  // needing all values until it is listed.
  return !(type == ctSumma || type == ctCount || type == ctAverage || type == ctMax || type == ctMin);
}

bool IsValueFigure(TCalcType type) {
  switch (type) {
    case ctSumma: case ctAverage: case ctMax: case ctMin: case ctWAverage: case ctMedian: case ct1stQuartile:
    case ct3rdQuartile: return true;
    default: return false;
  }
}

std::optional<double> CalcFigure(TCalcType type, std::vector<double> values) {
  // Comes before the empty test, so a cell without values counts 0 where the other types give no
  // figure.
  if (type == ctCount) return static_cast<double>(values.size());
  if (values.empty()) return std::nullopt;
  switch (type) {
    case ctSumma: return Sum(values);
    case ctAverage: return Mean(values);
    case ctMax: return *std::max_element(values.begin(), values.end());
    case ctMin: return *std::min_element(values.begin(), values.end());
    case ctWAverage: {
      double squares = 0;
      for (double x : values) squares += x * x;
      // For 1 and 3 this is 10 / 4 = 2.5. Values that cancel out to a sum of zero give an empty
      // figure.
      return Ratio(squares, Sum(values));
    }
    case ctVariance: return Variance(values);
    case ctDeviation: return Deviation(values);
    case ctCoeffDeviation: {
      const Figure s = Deviation(values);
      return s ? Ratio(*s, Mean(values)) : std::nullopt;
    }
    case ctSkewness: return Skewness(values);
    case ctKurtosis: return Kurtosis(values);
    case ctMeanAbsDeviation: return MeanAbsDeviation(values);
    case ctMeanStError: {
      const Figure s = Deviation(values);
      return s ? Figure(*s / std::sqrt(static_cast<double>(values.size()))) : std::nullopt;
    }
    case ctRepeatableSet: return RepeatableSet(values);
    default: return OrderFigure(type, values);
  }
}

}  // namespace quaver
