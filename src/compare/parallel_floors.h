#pragma once

// The comparison run's worker threads: floor pairs that share no floor are independent, so
// their element work runs side by side. The thread count is one setting for the process;
// 1 runs everything on the calling thread (the reference every parallel run must equal).

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

namespace vpq {

// 0 (the default): one thread per core, fewer for a small run (TRunWorkScope); 1: everything
// on the calling thread; any other count is used as it is. The passes that
// run side by side (floor pairs, the two sides' report quantities) are checked with the
// thread sanitizer and against a run on one thread, byte for byte: a race there would give a
// plausible wrong comparison, not a failure.
inline constexpr int kDefaultRunThreadCount = 0;
void SetRunThreadCount(int count);
// The threads a run uses (at least 1).
int RunThreadCount();

// Threads pay for themselves only with work enough to share: starting them and giving each
// a heap of its own costs more than a comparison of a few hundred elements takes on one
// thread. While a TRunWorkScope lives, the default count gives at most one thread for every
// kElementsPerRunThread drawn elements of both sides together (at least one); a count set
// with SetRunThreadCount is kept. Scopes nest.
inline constexpr std::size_t kElementsPerRunThread = 2000;
class TRunWorkScope {
 public:
  explicit TRunWorkScope(std::size_t elements);
  ~TRunWorkScope();
  TRunWorkScope(const TRunWorkScope&) = delete;
  TRunWorkScope& operator=(const TRunWorkScope&) = delete;

 private:
  int FPrevious;
};
// The threads a run over that many drawn elements would use.
int RunThreadCountFor(std::size_t elements);
// The threads for one piece of heavy work split in two parts that share nothing (a solid of
// each side): 2, whatever the run's size, unless the thread count is set to 1 or the machine
// has one core.
int SplitWorkThreadCount();

// Calls work(i) for every i in [0, count): on the calling thread when the run uses one thread
// or there is one task, else on the calling thread and up to RunThreadCount() - 1 helpers of
// the process's task pool (base/task_pool.h), taking the next task as they come free. Every
// task runs even when another fails; the first failure (in task order) is raised again on the
// calling thread once all have ended.
void ForEachTask(std::size_t count, const std::function<void(std::size_t)>& work);
// As above on at most the given number of threads (for work inside a task that already runs
// beside others).
void ForEachTask(std::size_t count, int threads, const std::function<void(std::size_t)>& work);

// Sorts as std::stable_sort does, on the run's threads when the list is long: pieces in a row
// are sorted side by side, then neighbouring pieces merge in pairs (a merge takes the earlier
// piece's element first among equals). For an ordering that is a strict weak order the
// outcome is the one std::stable_sort gives, whatever the thread count.
inline constexpr std::size_t kSortPieceItems = 8192;
template <class T, class TLess>
void StableSortOnThreads(std::vector<T>& items, const TLess& less) {
  const std::size_t count = items.size();
  const std::size_t pieces =
      std::min<std::size_t>(static_cast<std::size_t>(RunThreadCount()), count / kSortPieceItems);
  if (pieces <= 1) {
    std::stable_sort(items.begin(), items.end(), less);
    return;
  }
  auto at = [](std::vector<T>& list, std::size_t i) {
    return list.begin() + static_cast<std::ptrdiff_t>(i);
  };
  std::vector<std::size_t> bounds;
  for (std::size_t i = 0; i <= pieces; ++i) bounds.push_back(count * i / pieces);
  ForEachTask(pieces, [&](std::size_t i) {
    std::stable_sort(at(items, bounds[i]), at(items, bounds[i + 1]), less);
  });
  std::vector<T> merged(count);
  while (bounds.size() > 2) {
    const std::size_t runs = bounds.size() - 1;
    ForEachTask((runs + 1) / 2, [&](std::size_t pair) {
      const std::size_t first = 2 * pair;
      if (first + 1 == runs) {  // an odd run out goes on as it is
        std::move(at(items, bounds[first]), at(items, bounds[first + 1]),
                  at(merged, bounds[first]));
        return;
      }
      std::merge(std::make_move_iterator(at(items, bounds[first])),
                 std::make_move_iterator(at(items, bounds[first + 1])),
                 std::make_move_iterator(at(items, bounds[first + 1])),
                 std::make_move_iterator(at(items, bounds[first + 2])), at(merged, bounds[first]),
                 less);
    });
    std::vector<std::size_t> next;
    for (std::size_t b = 0; b < bounds.size(); b += 2) next.push_back(bounds[b]);
    if (next.back() != count) next.push_back(count);
    bounds = std::move(next);
    items.swap(merged);
  }
}

}  // namespace vpq
