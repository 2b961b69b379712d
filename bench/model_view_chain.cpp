// Scripting a design model whose views read one another: a chain listed
// against its order (each view reads the one after it by name) and a ring
// (the last reads the first too), each at two sizes, the second twice the
// first. Prints the best of three times and their ratio; a ratio of about
// 2 is linear time. The smaller size can be given (default 2,000 views).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CASE/case_editor.h"
#include "CASE/case_script_producer.h"
#include "CASE/case_table.h"
#include "CASE/document.h"

namespace {

using namespace quaver;
using Clock = std::chrono::steady_clock;

std::string ViewName(int v) {
  char name[16];
  std::snprintf(name, sizeof name, "V%06d", v);
  return name;
}

// Seconds to script views 0 to count - 1, view v reading view v + 1 (and
// the last the first, for a ring).
double ScriptSeconds(int count, bool ring) {
  TCaseEditor editor;
  TDocument& doc = *editor.Document;
  for (int v = 0; v < count; ++v) {
    const std::string read = v + 1 < count ? ViewName(v + 1) : ring ? ViewName(0) : "RDB$DATABASE";
    auto* view = new TCaseView(doc.Objects.get(), "CREATE VIEW " + ViewName(v) + " AS SELECT * FROM " + read,
                               ViewName(v), DocRect(v * 10, 0, v * 10 + 8, 8));
    doc.Objects->AddLast(view);
    view->Generate = true;
  }
  const Clock::time_point start = Clock::now();
  TCaseScriptProducer producer;
  producer.SetDocument(&doc);
  producer.GenerateScript();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (producer.Text.find("CREATE VIEW " + ViewName(count - 1)) == std::string::npos) std::exit(1);
  return seconds;
}

double BestOfThree(int count, bool ring) {
  return std::min({ScriptSeconds(count, ring), ScriptSeconds(count, ring), ScriptSeconds(count, ring)});
}

}  // namespace

int main(int argc, char** argv) {
  const int small = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
  for (const bool ring : {false, true}) {
    const double first = BestOfThree(small, ring), second = BestOfThree(2 * small, ring);
    std::printf("%s: %d views %.3f s, %d views %.3f s, ratio %.2f\n", ring ? "ring" : "reversed chain", small, first,
                2 * small, second, second / first);
  }
  return 0;
}
