#include "view/parallel_rows.h"

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// What the calling thread and its helpers share. A helper that starts after every piece was taken
// finds nothing to claim and leaves without touching the work, which may be gone by then.
struct Pieces {
  int count = 0;
  int piece = 1;
  const std::function<void(int, int, int)>* work = nullptr;
  std::atomic<int> next{0};
  std::atomic<int> nextSlot{1};
  std::mutex mutex;
  std::condition_variable finished;
  int done = 0;  // rows finished, under mutex

  void Run(int slot) {
    for (;;) {
      const int first = next.fetch_add(piece);
      if (first >= count) return;
      const int end = std::min(count, first + piece);
      (*work)(first, end, slot);
      std::lock_guard lock(mutex);
      done += end - first;
      if (done == count) finished.notify_all();
    }
  }
};

}  // namespace

int ParallelRowSlots() {
  return std::max(1, std::min(QThreadPool::globalInstance()->maxThreadCount(),
                              static_cast<int>(std::thread::hardware_concurrency())));
}

void ParallelRows(int count, int piece, const std::function<void(int, int, int)>& work) {
  if (count <= 0) return;
  piece = std::max(piece, 1);
  const int pieces = (count + piece - 1) / piece;
  const int helpers = std::min(ParallelRowSlots() - 1, pieces - 1);
  if (helpers <= 0) {
    work(0, count, 0);
    return;
  }
  auto shared = std::make_shared<Pieces>();
  shared->count = count;
  shared->piece = piece;
  shared->work = &work;
  for (int k = 0; k < helpers; ++k)
    QThreadPool::globalInstance()->start([shared] {
      if (shared->next.load() >= shared->count) return;  // late: nothing left, and `work` may be gone
      shared->Run(shared->nextSlot.fetch_add(1));
    });
  shared->Run(0);
  std::unique_lock lock(shared->mutex);
  shared->finished.wait(lock, [&] { return shared->done == shared->count; });
}
