// A design model of N tables with N - 1 links in a chain, saved as XML,
// then read from that XML and written as XML, as a DDL script and as a
// picture (each from a fresh read), at two sizes (default 1,000 and 5,000
// tables; they can be given). Prints the best of three times of each step,
// freeing the read model apart, and the ratio of the sizes' times; a ratio
// near the ratio of the sizes is linear time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CASE/case_script_producer.h"
#include "CASE/case_table.h"
#include "CASE/designer/case_editor_window.h"
#include "CASE/link.h"

namespace {

using namespace quaver;
using Clock = std::chrono::steady_clock;

constexpr int kColumns = 50;
constexpr double kScale = 0.1;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void AddField(TCaseTable& table, const std::string& name) {
  TCField* field = table.Fields.Add();
  field->Name = name;
  field->FieldType = 8;
  field->Size = 4;
  field->NotNull = name == "ID";
}

// Table t at its grid cell, keyed by ID, reading table t - 1 by P_ID.
TCaseTable* AddTable(TBackdropCollection* objects, int t) {
  const double x = 20 + (t % kColumns) * 260.0, y = 20 + (t / kColumns) * 220.0;
  auto* table = new TCaseTable(objects, "T" + std::to_string(t), DocRect(x, y, x + 200, y + 160));
  objects->AddLast(table);
  table->Generate = true;
  AddField(*table, "ID");
  AddField(*table, "P_ID");
  TCKey* primary = table->Keys.Add();
  primary->Name = "PK_" + table->Name;
  primary->KeyType = ktPrimary;
  primary->Columns.Add("ID");
  return table;
}

void WriteModel(const std::string& fileName, int tables) {
  TCaseEditor editor;
  TDocument& document = *editor.Document;
  TBackdropCollection* objects = document.Objects.get();
  std::vector<TCaseTable*> made;
  for (int t = 0; t < tables; ++t) made.push_back(AddTable(objects, t));
  for (int t = 1; t < tables; ++t) {
    const TDocRect a = made[t - 1]->GetBounds(), b = made[t]->GetBounds();
    new TTableLink(objects, {{(a.Left + a.Right) / 2, (a.Top + a.Bottom) / 2}, {(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2}},
                   made[t], made[t - 1], objects);
  }
  document.SetSize(40 + kColumns * 260, 40 + ((tables + kColumns - 1) / kColumns) * 220);
  editor.SaveToXMLFile(fileName, 2);
}

struct Times {
  double Read = 1e9, Free = 1e9, Xml = 1e9, Ddl = 1e9, Picture = 1e9;
};

// Reads the model into a fresh window, times the step on it and the
// freeing; the best of each is kept.
void Step(const std::string& model, double& read, double& step, double& freed,
          const std::function<void(TCaseEditorWindow&)>& run) {
  auto window = std::make_unique<TCaseEditorWindow>();
  Clock::time_point start = Clock::now();
  if (!window->LoadFromXMLFile(model)) {
    std::fprintf(stderr, "%s\n", window->LastLoadError.c_str());
    std::exit(1);
  }
  read = std::min(read, Seconds(start));
  start = Clock::now();
  run(*window);
  step = std::min(step, Seconds(start));
  start = Clock::now();
  window.reset();
  freed = std::min(freed, Seconds(start));
}

Times Measure(const std::string& dir, int tables) {
  const std::string model = dir + "/chain.xml", out = dir + "/out";
  WriteModel(model, tables);
  Times times;
  for (int round = 0; round < 3; ++round) {
    Step(model, times.Read, times.Xml, times.Free, [&](TCaseEditorWindow& w) { w.SaveToXMLFile(out + ".xml", 2); });
    Step(model, times.Read, times.Ddl, times.Free, [&](TCaseEditorWindow& w) {
      TCaseScriptProducer producer;
      producer.SetDocument(w.Document.get());
      producer.GenerateScript();
      if (producer.Text.find("CREATE TABLE T" + std::to_string(tables - 1)) == std::string::npos) std::exit(1);
    });
    Step(model, times.Read, times.Picture, times.Free, [&](TCaseEditorWindow& w) {
      w.SetScale(kScale);
      w.UpdateScrollRanges();
      w.SetClientSize(static_cast<int>(w.Document->DocumentWidth * kScale),
                      static_cast<int>(w.Document->DocumentHeight * kScale));
      w.Update();
      w.WindowSurface().SavePng(out + ".png");
    });
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  const int small = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
  const int large = argc > 2 ? std::max(small, std::atoi(argv[2])) : 5 * small;
  char pattern[] = "/tmp/model_link_chain.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  const Times a = Measure(dir, small), b = Measure(dir, large);
  std::filesystem::remove_all(dir);
  const auto row = [&](const char* step, double first, double second) {
    std::printf("%-12s %d tables %.3f s, %d tables %.3f s, ratio %.2f\n", step, small, first, large, second,
                second / first);
  };
  row("read XML", a.Read, b.Read);
  row("free", a.Free, b.Free);
  row("write XML", a.Xml, b.Xml);
  row("write DDL", a.Ddl, b.Ddl);
  row("picture", a.Picture, b.Picture);
  return 0;
}
