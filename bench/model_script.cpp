// The design model's DDL script against isql-fb -x: a generated model of
// 2,000 tables (30 fields, a primary key, two foreign keys and an index
// each), 500 views and 3,000 links is saved as a model file, loaded and
// scripted; the peer extracts the database that script builds (the sizes
// can be given as arguments in that order). Prints the load apart, the
// script's wall time, the peer's and their ratio; the goal is at most 1.0.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CASE/case_editor.h"
#include "CASE/case_script_producer.h"
#include "CASE/case_table.h"
#include "CASE/document.h"
#include "CASE/link.h"
#include "engine/handle_stream64.h"
#include "bench/fb_bench.h"
#include "platform/os/process.h"

namespace {

using namespace quaver;
using bench::Clock;
using bench::Seconds;

std::string TableName(int t) { return "T" + std::to_string(t); }

void AddField(TCaseTable& table, const std::string& name, int32_t type, int32_t size, bool notNull = false) {
  TCField* field = table.Fields.Add();
  field->Name = name;
  field->FieldType = type;
  field->Size = size;
  field->NotNull = notNull;
}

void AddForeignKey(TCaseTable& table, const std::string& column, const std::string& refTable) {
  TCKey* key = table.Keys.Add();
  key->Name = "FK_" + table.Name + "_" + column;
  key->KeyType = ktForeign;
  key->Columns.Add(column);
  key->RefTable = refTable;
  key->RefColumns.Add("ID");
}

TCaseTable* AddTable(TDocument& doc, int t, int tables) {
  auto* table = new TCaseTable(doc.Objects.get(), TableName(t), DocRect(t * 10, 0, t * 10 + 8, 8));
  doc.Objects->AddLast(table);
  table->Generate = true;
  AddField(*table, "ID", 2, 4, true);
  AddField(*table, "P_ID", 2, 4);
  AddField(*table, "Q_ID", 2, 4);
  for (int f = 3; f < 30; ++f) AddField(*table, "F" + std::to_string(f), f % 3 ? 9 : 2, f % 3 ? 40 : 4);
  TCKey* primary = table->Keys.Add();
  primary->Name = "PK_" + table->Name;
  primary->KeyType = ktPrimary;
  primary->Columns.Add("ID");
  AddForeignKey(*table, "P_ID", TableName((t + tables - 1) % tables));
  AddForeignKey(*table, "Q_ID", TableName((t + tables - 2) % tables));
  TCIndex* index = table->Indexes.Add();
  index->Name = "IX_" + table->Name + "_F4";
  index->Columns.Add("F4");
  return table;
}

// Saves the generated model as a model file.
void WriteModel(const std::string& fileName, int tables, int views, int links) {
  TCaseEditor editor;
  TDocument& doc = *editor.Document;
  std::vector<TCaseTable*> made;
  for (int t = 0; t < tables; ++t) made.push_back(AddTable(doc, t, tables));
  for (int v = 0; v < views; ++v) {
    const std::string name = "V" + std::to_string(v);
    auto* view = new TCaseView(doc.Objects.get(),
                               "CREATE VIEW " + name + " AS SELECT ID, F4 FROM " + TableName(v % tables), name,
                               DocRect(v * 10, 20, v * 10 + 8, 28));
    doc.Objects->AddLast(view);
    view->Generate = true;
  }
  for (int l = 0; l < links; ++l) {
    TCaseTable* from = made[l % tables];
    TCaseTable* to = made[(l + 1 + l / tables) % tables];
    new TTableLink(doc.Objects.get(), {TDocPoint{from->GetBounds().Left, 4}, TDocPoint{to->GetBounds().Left, 4}},
                   from, to, doc.Objects.get());
  }
  TFileStream64 file(fileName, fmCreate);
  doc.SaveToStream(file);
}

// A program's run; its output is dropped.
void Run(const std::string& command) {
  ProcessOptions options;
  options.CommandLine = command;
  options.UseInterpreter = false;
  options.CaptureLimit = 1;
  RunProcess(options);
}

}  // namespace

int main(int argc, char** argv) {
  const int tables = argc > 1 ? std::max(3, std::atoi(argv[1])) : 2000;
  const int views = argc > 2 ? std::atoi(argv[2]) : 500;
  const int links = argc > 3 ? std::atoi(argv[3]) : 3000;
  bench::BenchDir dir(QUAVER_BENCH_FBROOT);
  const std::string model = dir.File("model.dm"), script = dir.File("model.sql"), database = dir.File("bench.fdb");
  try {
    WriteModel(model, tables, views, links);

    const Clock::time_point loadStart = Clock::now();
    TCaseEditor editor;
    if (!editor.LoadFromFile(model)) throw std::runtime_error(editor.LastLoadError);
    const double loadSeconds = Seconds(loadStart);

    const Clock::time_point scriptStart = Clock::now();
    {
      TCaseScriptProducer producer;
      producer.SetDocument(editor.Document.get());
      TFileStream64 out(script, fmCreate);
      producer.Stream = &out;
      producer.GenerateScript();
    }
    const double scriptSeconds = Seconds(scriptStart);

    bench::CreateDatabase(database);
    // Asynchronous writes: a commit per statement makes the build slow.
    Run("gfix -user SYSDBA -write async " + database);
    bench::Isql("-i " + script + " " + database);

    const Clock::time_point isqlStart = Clock::now();
    bench::Isql("-x -o " + dir.File("isql.sql") + " " + database);
    const double isqlSeconds = Seconds(isqlStart);

    std::printf("%d tables, %d views, %d links\nload: %.2f s\nscript: %.2f s\nisql-fb -x: %.2f s\nratio: %.2f\n",
                tables, views, links, loadSeconds, scriptSeconds, isqlSeconds, scriptSeconds / isqlSeconds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
