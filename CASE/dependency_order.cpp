/*
 * Sorts entries behind what they read in two steps: Components numbers the cycle groups, then
 * DependencyOrder releases each group once all the groups it reads are out. Each number in reads
 * must be a valid position in that list, as indexes are not checked.
 */
#include "CASE/dependency_order.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace quaver {

namespace {

// Tarjan's strongly connected components, without recursion so that a long
// chain cannot exhaust the stack. Answers each entry's component.
std::vector<int> Components(const std::vector<std::vector<int>>& reads, int& count) {
  const int n = static_cast<int>(reads.size());
  std::vector<int> order(n, -1), low(n, 0), component(n, -1), stack;
  std::vector<bool> onStack(n, false);
  std::vector<std::pair<int, size_t>> calls;  // entry, next reading to follow
  int visited = 0;
  count = 0;
  const auto enter = [&](int v) {
    order[v] = low[v] = visited++;
    stack.push_back(v);
    onStack[v] = true;
    calls.emplace_back(v, 0);
  };
  for (int root = 0; root < n; ++root) {
    if (order[root] >= 0) continue;
    enter(root);
    while (!calls.empty()) {
      const int v = calls.back().first;
      if (calls.back().second < reads[v].size()) {
        // Advances the saved position before entering w, so that v resumes with its next reading.
        const int w = reads[v][calls.back().second++];
        if (order[w] < 0)
          enter(w);
        else if (onStack[w])
          low[v] = std::min(low[v], order[w]);
        continue;
      }
      calls.pop_back();
      if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[v]);
      // Equality means v was the first visited entry of its component, which is then v and
      // everything above it on the stack.
      if (low[v] != order[v]) continue;
      int w;
      do {
        w = stack.back();
        stack.pop_back();
        onStack[w] = false;
        component[w] = count;
      } while (w != v);
      ++count;
    }
  }
  return component;
}

}  // namespace

std::vector<std::vector<int>> DependencyOrder(const std::vector<std::vector<int>>& reads) {
  int count = 0;
  const std::vector<int> component = Components(reads, count);
  std::vector<std::vector<int>> members(count), followers(count);
  std::vector<int> waiting(count, 0);
  // Ascending positions keep each group in given order and make front() its smallest position, the
  // heap key below.
  for (int i = 0; i < static_cast<int>(reads.size()); ++i) members[component[i]].push_back(i);
  for (int i = 0; i < static_cast<int>(reads.size()); ++i)
    for (int read : reads[i])
      if (component[read] != component[i]) {
        followers[component[read]].push_back(component[i]);
        // A repeated reading is counted here and listed in followers equally often, so the count
        // still reaches zero. With reads {{1}, {}}, entry 0 waits for entry 1 and the result is
        // {1}, {0}.
        ++waiting[component[i]];
      }
  // Free groups by the position of their first entry.
  using TFree = std::pair<int, int>;
  std::priority_queue<TFree, std::vector<TFree>, std::greater<>> free;
  for (int c = 0; c < count; ++c)
    if (waiting[c] == 0) free.emplace(members[c].front(), c);
  std::vector<std::vector<int>> groups;
  groups.reserve(count);
  while (!free.empty()) {
    const int c = free.top().second;
    free.pop();
    groups.push_back(std::move(members[c]));
    for (int follower : followers[c])
      if (--waiting[follower] == 0) free.emplace(members[follower].front(), follower);
  }
  return groups;
}

}  // namespace quaver
