// Emptying an in-memory table row by row: from its first row, and walking
// it and deleting every other row, at two sizes (default 10,000 and 100,000
// rows; the smaller can be given, the larger is ten times it). Prints the
// best of two times of each and their ratio; a ratio near 10 is constant
// time per delete (near 100 is quadratic).
//
// Run from the build directory: bench/dataset_delete [SMALL].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/rtl/memory_dataset.h"

namespace {

using namespace quaver;
using Clock = std::chrono::steady_clock;

void Fill(TMemoryDataSet& table, int rows) {
  table.FieldDefs().Add("ID", ftInteger);
  table.FieldDefs().Add("NAME", ftString, 20);
  table.Open();
  for (int r = 0; r < rows; ++r) {
    table.Append();
    table.FieldByName("ID").SetAsInteger(r);
    table.FieldByName("NAME").SetAsString("row " + std::to_string(r));
    table.Post();
  }
}

void DeleteFromFirst(TMemoryDataSet& table) {
  for (table.First(); !table.Eof();) table.Delete();
}

// The rows of odd ID go; those of even ID stay.
void DeleteEveryOther(TMemoryDataSet& table) {
  for (table.First(); !table.Eof();) {
    if (table.FieldByName("ID").AsInteger() % 2 == 1)
      table.Delete();
    else
      table.Next();
  }
}

double BestOfTwo(int rows, const std::function<void(TMemoryDataSet&)>& empty, int left) {
  double best = 1e9;
  for (int round = 0; round < 2; ++round) {
    TMemoryDataSet table;
    Fill(table, rows);
    const Clock::time_point start = Clock::now();
    empty(table);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    if (table.RecordCount() != left) {
      std::fprintf(stderr, "%d rows left where %d were expected\n", table.RecordCount(), left);
      std::exit(1);
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int small = argc > 1 ? std::max(10, std::atoi(argv[1])) : 10000;
  const auto row = [&](const char* what, const std::function<void(TMemoryDataSet&)>& empty, bool half) {
    const int large = 10 * small;
    const double first = BestOfTwo(small, empty, half ? small / 2 : 0);
    const double second = BestOfTwo(large, empty, half ? large / 2 : 0);
    std::printf("%-20s %7d rows %.3f s, %7d rows %.3f s, ratio %.2f\n", what, small, first, large, second,
                second / first);
  };
  row("delete from first", DeleteFromFirst, false);
  row("delete every other", DeleteEveryOther, true);
  return 0;
}
