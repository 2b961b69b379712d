/*
 * Keeps one atomic counter for the process, so threads can note and check changes without a lock.
 */
#include "platform/rtl/file_changes.h"

#include <atomic>

namespace quaver {
namespace {

std::atomic<uint64_t> changes{0};

}  // namespace

// A thread that sees a raised count also sees the memory writes made before that raise.
uint64_t FileChangeCount() { return changes.load(std::memory_order_acquire); }

void NoteFileChange() { changes.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace quaver
