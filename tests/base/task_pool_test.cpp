#include "base/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace base {
namespace {

// Every task of a batch runs once, whatever the number of tasks beside the helpers asked
// for (none, one, fewer than the helpers, many), and the pool never grows past the most
// helpers one batch asked for.
TEST(TaskPool, RunsEveryTaskOnceAndKeepsTheThreadsAskedFor) {
  struct TCase {
    std::size_t Count, Helpers;
  };
  for (const TCase c : {TCase{0, 3}, {1, 3}, {2, 7}, {5, 7}, {1000, 3}, {100, 0}}) {
    SCOPED_TRACE(std::to_string(c.Count) + " tasks, " + std::to_string(c.Helpers) + " helpers");
    std::vector<std::atomic<int>> runs(c.Count);
    RunTasks(c.Count, c.Helpers, [&](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < c.Count; ++i) ASSERT_EQ(runs[i].load(), 1) << i;
    EXPECT_LE(PoolThreadCount(), 7u);
  }
}

// A failing task stops none of the others; the first failure in task order is raised, also
// when a later task fails first in time.
TEST(TaskPool, RunsTheRestAndRaisesTheFirstFailureInTaskOrder) {
  for (const std::size_t helpers : {0u, 3u}) {
    SCOPED_TRACE(helpers);
    std::vector<std::atomic<int>> runs(64);
    std::atomic<bool> laterFailed{false};
    try {
      RunTasks(64, helpers, [&](std::size_t i) {
        ++runs[i];
        if (i == 40) {
          laterFailed = true;
          throw std::runtime_error("40");
        }
        if (i == 9) {
          // Fails after task 40 where a helper runs it, yet is the one raised.
          for (int spin = 0; helpers > 0 && !laterFailed && spin < 2000; ++spin)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
          throw std::runtime_error("9");
        }
      });
      ADD_FAILURE() << "no failure raised";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "9");
    }
    for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << i;
  }
}

// Batches started inside tasks of another finish although the outer batch holds every
// helper: their callers work on them, and helpers join as the outer tasks end.
TEST(TaskPool, BatchesInsideTasksFinishWithoutMoreThreads) {
  std::atomic<int> inner{0};
  RunTasks(8, 3, [&](std::size_t) {
    RunTasks(50, 3, [&](std::size_t) { ++inner; });
  });
  EXPECT_EQ(inner.load(), 8 * 50);
  EXPECT_LE(PoolThreadCount(), 7u);
}

// The caller works meanwhile; a batch dropped without Finish runs none of its tasks after
// its end (those running are waited for); idle helpers end after a while.
TEST(TaskPool, BatchRunsBesideItsCallerAndStopsWhenDropped) {
  std::atomic<int> ran{0};
  {
    TTaskBatch batch(200, 3, [&](std::size_t) { ++ran; });
    const int meanwhile = ran.load();  // the caller's own work while helpers take tasks
    EXPECT_LE(meanwhile, 200);
    batch.Finish();
    EXPECT_EQ(ran.load(), 200);
  }
  std::atomic<int> started{0};
  {
    // Far more tasks than the helpers could run before the drop, however busy the machine.
    TTaskBatch dropped(1000000, 3, [&](std::size_t) {
      ++started;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    });
    while (started.load() == 0) std::this_thread::yield();
  }
  const int atEnd = started.load();
  EXPECT_LT(atEnd, 1000000);
  std::this_thread::sleep_for(2 * kPoolIdleExit);
  EXPECT_EQ(started.load(), atEnd);
  // Idle helpers end: polled, the machine may be busy.
  for (int i = 0; i < 200 && PoolThreadCount() > 0; ++i) std::this_thread::sleep_for(kPoolIdleExit);
  EXPECT_EQ(PoolThreadCount(), 0u);
}

}  // namespace
}  // namespace base
