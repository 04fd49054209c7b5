#include "compare/parallel_floors.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "base/task_pool.h"
#include "platform/heap_policy.h"

namespace vpq {

namespace {

std::atomic<int> gThreadCount{kDefaultRunThreadCount};
// The cap the innermost TRunWorkScope set; 0: none.
std::atomic<int> gWorkCap{0};

int WorkCapOf(std::size_t elements) {
  const std::size_t threads = std::max<std::size_t>(1, elements / kElementsPerRunThread);
  return static_cast<int>(std::min<std::size_t>(threads, 1 << 16));
}

}  // namespace

TRunWorkScope::TRunWorkScope(std::size_t elements) : FPrevious(gWorkCap) {
  gWorkCap = WorkCapOf(elements);
}

TRunWorkScope::~TRunWorkScope() {
  gWorkCap = FPrevious;
}

void SetRunThreadCount(int count) {
  gThreadCount = std::max(0, count);
}

int RunThreadCount() {
  const int count = gThreadCount;
  if (count > 0) return count;
  const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  const int cap = gWorkCap;
  return cap > 0 ? std::min(cores, cap) : cores;
}

int RunThreadCountFor(std::size_t elements) {
  const int count = gThreadCount;
  return count > 0 ? count : std::min(RunThreadCount(), WorkCapOf(elements));
}

int SplitWorkThreadCount() {
  if (gThreadCount == 1) return 1;
  return std::thread::hardware_concurrency() > 1 ? 2 : 1;
}

namespace {
// A list of the one part (a list made from braces would keep a copy of it until the caller's
// statement ends, and free it there).
std::vector<std::shared_ptr<void>> OnePart(std::shared_ptr<void> owned) {
  std::vector<std::shared_ptr<void>> parts;
  parts.push_back(std::move(owned));
  return parts;
}
}  // namespace

TFreedBeside::TFreedBeside(std::shared_ptr<void> owned) : TFreedBeside(OnePart(std::move(owned))) {}

TFreedBeside::TFreedBeside(std::vector<std::shared_ptr<void>> parts) : FParts(std::move(parts)) {
  std::erase(FParts, nullptr);
  if (FParts.empty()) return;
  if (RunThreadCount() <= 1) {
    FParts.clear();
    return;
  }
  // A batch leaves a task to its own thread, and this one takes none before the destructor:
  // one task more than there are parts, freeing nothing, lets a lone part go to a helper too.
  const std::size_t helpers =
      std::min(FParts.size(), static_cast<std::size_t>(RunThreadCount() - 1));
  FFreeing = std::make_unique<base::TTaskBatch>(FParts.size() + 1, helpers, [this](std::size_t i) {
    if (i < FParts.size()) FParts[i].reset();
  });
}

TFreedBeside::~TFreedBeside() {
  if (!FFreeing) return;
  try {
    FFreeing->Finish();
  } catch (...) {
    // Freeing raises nothing; the batch's own failure has nowhere to go from here.
  }
}

namespace {

// The helpers beside the calling thread for count tasks on at most threadCount threads.
std::size_t HelpersFor(std::size_t count, int threadCount) {
  const auto threads =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(1, threadCount)), count);
  return threads > 1 ? threads - 1 : 0;
}

}  // namespace

TTasksAhead::TTasksAhead(std::size_t count, std::function<void(std::size_t)> work) {
  FBatch = std::make_unique<base::TTaskBatch>(count, HelpersFor(count, RunThreadCount()),
                                              [work = std::move(work)](std::size_t i) {
                                                base::ReserveThreadHeap();
                                                work(i);
                                              });
}

TTasksAhead::~TTasksAhead() = default;

void TTasksAhead::Finish() {
  FBatch->Finish();
}

void ForEachTask(std::size_t count, const std::function<void(std::size_t)>& work) {
  ForEachTask(count, RunThreadCount(), work);
}

void ForEachTask(std::size_t count, int threadCount, const std::function<void(std::size_t)>& work) {
  const std::size_t helpers = HelpersFor(count, threadCount);
  if (helpers == 0) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  // Tasks may each build hundreds of megabytes; the heap grows ahead in large steps instead
  // of a page per system call (a no-op while its free top is large enough).
  base::RunTasks(count, helpers, [&](std::size_t i) {
    base::ReserveThreadHeap();
    work(i);
  });
}

}  // namespace vpq
