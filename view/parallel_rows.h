#pragma once

#include <functional>

// Runs work(first, end, slot) over the rows 0 .. count - 1 in pieces of `piece` rows, on the calling
// thread and on helpers of Qt's global thread pool, and returns once every piece is done. `slot` is
// 0 on the calling thread and 1 .. Slots() - 1 on the helpers, so a caller can keep scratch storage
// per slot; one slot never runs two pieces at once. When no helper is free the calling thread does
// every piece itself, so nothing waits on a busy pool.
void ParallelRows(int count, int piece, const std::function<void(int first, int end, int slot)>& work);

// The number of slots ParallelRows may use: the cores of the machine, at least 1.
int ParallelRowSlots();
