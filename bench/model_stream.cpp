// The binary model file: a model of N tables and N - 1 links made table,
// link, table, ... (so the file lists them apart and the read puts them
// back in order) written to a file and read again, at two sizes (default
// 10,000 and 100,000 tables; they can be given). Prints the best of two
// times of each step and their ratio; a ratio near the ratio of the sizes
// is linear time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "CASE/case_editor.h"
#include "CASE/case_table.h"
#include "CASE/document.h"
#include "CASE/link.h"
#include "engine/handle_stream64.h"

namespace {

using namespace quaver;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TCaseTable* AddTable(TBackdropCollection* objects, int t) {
  const double x = (t % 100) * 260.0, y = (t / 100) * 220.0;
  auto* table = new TCaseTable(objects, "T" + std::to_string(t), DocRect(x, y, x + 200, y + 160));
  objects->AddLast(table);
  TCField* field = table->Fields.Add();
  field->Name = "ID";
  field->FieldType = 8;
  field->Size = 4;
  return table;
}

// Each table after the first comes with its link to the one before. Built
// without undo states, as a load builds: what the steps cost is timed apart.
void BuildModel(TDocument& document, int tables) {
  document.ClearUndo();
  TBackdropCollection* objects = document.Objects.get();
  TCaseTable* previous = AddTable(objects, 0);
  for (int t = 1; t < tables; ++t) {
    TCaseTable* table = AddTable(objects, t);
    new TTableLink(objects, {TDocPoint{table->GetBounds().Left, 4}, TDocPoint{previous->GetBounds().Left, 4}}, table,
                   previous, objects);
    previous = table;
  }
}

struct Times {
  double Write = 1e9, Read = 1e9;
};

Times Measure(const std::string& file, int tables) {
  Times times;
  for (int round = 0; round < 2; ++round) {
    {
      TCaseEditor editor;
      BuildModel(*editor.Document, tables);
      const Clock::time_point start = Clock::now();
      TFileStream64 stream(file, fmCreate);
      editor.Document->SaveToStream(stream);
      stream.Close();
      times.Write = std::min(times.Write, Seconds(start));
    }
    TCaseEditor editor;
    const Clock::time_point start = Clock::now();
    if (!editor.LoadFromFile(file) || editor.Document->Objects->Count() != 2 * tables - 1) {
      std::fprintf(stderr, "read failed: %s\n", editor.LastLoadError.c_str());
      std::exit(1);
    }
    times.Read = std::min(times.Read, Seconds(start));
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  const int small = argc > 1 ? std::max(10, std::atoi(argv[1])) : 10000;
  const int large = argc > 2 ? std::max(small, std::atoi(argv[2])) : 10 * small;
  char pattern[] = "/tmp/model_stream.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  const Times a = Measure(dir + "/model.dm", small), b = Measure(dir + "/model.dm", large);
  std::filesystem::remove_all(dir);
  const auto row = [&](const char* step, double first, double second) {
    std::printf("%-6s %d tables %.3f s, %d tables %.3f s, ratio %.2f\n", step, small, first, large, second,
                second / first);
  };
  row("write", a.Write, b.Write);
  row("read", a.Read, b.Read);
  return 0;
}
