// The order of a list of entries that read one another: each behind what it
// reads, in time about linear in the entries and their readings (a heap
// picks the next free entry).
#pragma once

#include <vector>

namespace quaver {

// reads[i] holds the positions of the entries that entry i reads. Answers
// the entries as groups in an order where every group follows the groups it
// reads. Entries that read each other in a cycle form one group, in their
// given order; every other group is one entry. Of the groups free to go,
// the one given first goes first, so an order that needs no change keeps.
std::vector<std::vector<int>> DependencyOrder(const std::vector<std::vector<int>>& reads);

}  // namespace quaver
