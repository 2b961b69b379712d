// The calc types of a pivot cube's measures: what one cell shows of the
// non-NULL values that fall into it. The choices the cube makes once:
// - variance, deviation and the figures built on them are sample figures
//   (divided by n - 1);
// - quartiles are the inclusive rule: linear interpolation at position
//   (n - 1) * p of the sorted values (Excel's QUARTILE.INC, python's
//   statistics.quantiles with method "inclusive"); the median is the
//   middle value, or the mean of the two middle values;
// - the weighted average weighs each value by itself: sum of x^2 / sum of x;
// - the repeatable set counts the distinct values that occur more than once;
// - skewness and kurtosis are the adjusted sample figures (Excel's SKEW
//   and KURT);
// - the coefficient of quartile variation is (Q3 - Q1) / (Q3 + Q1).
// A figure undefined for its values (the variance of one value, a division
// by zero) is empty. Times are figured as points on one line of days.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quaver {

// The calc types, numbered as block code names them.
enum TCalcType : uint8_t {
  ctSumma, ctCount, ctAverage, ctMax, ctMin, ctWAverage, ctMedian, ctVariance, ctDeviation, ctCoeffDeviation,
  ct1stQuartile, ct3rdQuartile, ctInterQuartile, ctQuartileDeviation, ctCoeffQuartVariance, ctSkewness,
  ctKurtosis, ctMeanAbsDeviation, ctMeanStError, ctRepeatableSet
};
constexpr int kCalcTypeCount = 20;

// Whether the figure needs every value of the cell, not only running sums.
bool NeedsAllValues(TCalcType type);

// Whether the figure is a value of the measure's own kind (a point in time
// for times), not a count, a spread or a ratio.
bool IsValueFigure(TCalcType type);

// The figure over the values (in any order); empty when undefined.
std::optional<double> CalcFigure(TCalcType type, std::vector<double> values);

}  // namespace quaver
