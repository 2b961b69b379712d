// The calc types of cube measures over one set of values, against the
// figures python3's statistics module gives by the documented rules, and
// the figures that are undefined for too few values.
#include <gtest/gtest.h>

#include "builtins/cube_forecast.h"
#include "builtins/cube_statistics.h"
#include "builtins/pivot_cube.h"

namespace quaver {
namespace {

TEST(CubeStatisticsTest, EveryCalcTypeOverOneSet) {
  const std::vector<double> values{5, 2, 4, 9, 4, 4, 7, 5};
  const double expected[kCalcTypeCount] = {
      40, 8, 5, 9, 2, 5.8, 4.5, 4.571428571428571, 2.138089935299395, 0.427617987059879, 4.0, 5.5, 1.5, 0.75,
      0.15789473684210525, 0.8184875533567997, 0.9406249999999998, 1.5, 0.7559289460184544, 2};
  for (int type = 0; type < kCalcTypeCount; ++type) {
    const auto figure = CalcFigure(static_cast<TCalcType>(type), values);
    ASSERT_TRUE(figure) << type;
    EXPECT_NEAR(*figure, expected[type], 1e-12) << type;
  }
}

TEST(CubeStatisticsTest, FiguresUndefinedForTheirValuesAreEmpty) {
  const struct {
    TCalcType Type;
    std::vector<double> Values;
  } cases[] = {
      {ctVariance, {3}},         {ctDeviation, {3}},      {ctMeanStError, {3}},    {ctCoeffDeviation, {0, 0}},
      {ctSkewness, {1, 2}},      {ctSkewness, {4, 4, 4}}, {ctKurtosis, {1, 2, 3}}, {ctWAverage, {-1, 1}},
      {ctCoeffQuartVariance, {-1, 1}}, {ctSumma, {}},     {ctMedian, {}},
  };
  for (const auto& c : cases) EXPECT_FALSE(CalcFigure(c.Type, c.Values)) << c.Type;
  EXPECT_EQ(*CalcFigure(ctCount, {}), 0);
  EXPECT_EQ(*CalcFigure(ctMedian, {7}), 7);
  EXPECT_EQ(*CalcFigure(ctRepeatableSet, {1, 2, 3}), 0);
}

TEST(CubeStatisticsTest, ForecastMethods) {
  const std::vector<double> series{10, 12, 14, 13};
  EXPECT_DOUBLE_EQ(*ForecastNext(dftMovingAverage, wt_Months, series), 13);
  EXPECT_DOUBLE_EQ(*ForecastNext(dftWeightedMovingAverage, wt_Months, series), (12 + 2 * 14 + 3 * 13) / 6.0);
  // Level and trend: 10, 2 -> 12, 2 -> 14, 2 -> 14.5, 1.25.
  EXPECT_DOUBLE_EQ(*ForecastNext(dftDoubleExponentialSmoothing, wt_Months, series), 15.75);
  // Fewer than two seasons: the double method.
  EXPECT_DOUBLE_EQ(*ForecastNext(dftTripleExponentialSmoothing, wt_Months, series), 15.75);
  // Two seasons of a quarterly series that repeats exactly: the next season.
  const std::vector<double> seasonal{1, 5, 3, 7, 1, 5, 3, 7};
  EXPECT_NEAR(*ForecastNext(dftTripleExponentialSmoothing, wt_Quarter, seasonal), 1, 1e-9);
  EXPECT_FALSE(ForecastNext(ftShowDataMarginsOnly, wt_Months, series));
  EXPECT_FALSE(ForecastNext(dftMovingAverage, wt_Months, {}));
}

TEST(CubeStatisticsTest, ScaledFiguresReadExactly) {
  const struct {
    int64_t Unscaled;
    int8_t Scale;
    const char* Text;
  } cases[] = {{12345, 2, "123.45"}, {-5, 2, "-0.05"}, {0, 2, "0.00"}, {7, 0, "7"},
               {INT64_MIN, 4, "-922337203685477.5808"}, {100, 3, "0.100"}};
  for (const auto& c : cases) {
    TCubeValue value;
    value.Kind = TCubeValue::vkScaled;
    value.Unscaled = c.Unscaled;
    value.Scale = c.Scale;
    EXPECT_EQ(value.AsText(), c.Text);
  }
}

}  // namespace
}  // namespace quaver
