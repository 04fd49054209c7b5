#pragma once

// Worker threads kept for the next piece of work. Work split into tasks runs on the calling
// thread and on helpers taken from the pool; a helper stays for further work until it has
// waited kPoolIdleExit without any, then ends. Starting a thread and freeing its stack cost
// system calls that stall every other thread of the process, and a fresh thread allocates
// with an empty cache of freed blocks: work handed out in many small batches (a run's
// stretches, each with its reading ahead) pays that once, not per batch.
//
// A helper's wait is short on purpose. A thread alive holds the heap glibc gave it, so any
// thread started meanwhile elsewhere (a save's compressors) takes a heap of its own: helpers
// kept for a second after the run raised the peak of the 10,000-element comparison by a tenth.
//
// The calling thread always works on its own batch, so a batch finishes even when no helper
// comes free (a task that starts a batch of its own never waits for a helper another task
// holds). A batch asking for more helpers than are idle starts new ones: work nested inside
// tasks gets the threads it would have got from threads of its own.

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace base {

inline constexpr std::chrono::milliseconds kPoolIdleExit{50};

// One batch of tasks: work(i) for every i in [0, count), on the calling thread and at most
// `helpers` pool threads, each task once, in no fixed order. Helpers start taking tasks at
// once; Finish has the calling thread take the rest and returns when every task has ended.
// Every task runs even when another fails; Finish raises the first failure (in task order).
// work must stay valid until Finish has returned (or the batch is destroyed).
class TTaskBatch {
 public:
  TTaskBatch(std::size_t count, std::size_t helpers, std::function<void(std::size_t)> work);
  // Without Finish: the tasks no one has taken are dropped, those running are waited for.
  ~TTaskBatch();
  TTaskBatch(const TTaskBatch&) = delete;
  TTaskBatch& operator=(const TTaskBatch&) = delete;

  void Finish();

  struct TJob;

 private:
  std::shared_ptr<TJob> FJob;
  bool FPublished = false;  // helpers may take its tasks
  bool FFinished = false;
};

// TTaskBatch made and finished at once.
void RunTasks(std::size_t count, std::size_t helpers,
              const std::function<void(std::size_t)>& work);

// The pool's threads alive now, idle or working (for tests).
std::size_t PoolThreadCount();

}  // namespace base
