#pragma once

// The comparison run's worker threads: floor pairs that share no floor are independent, so
// their element work runs side by side. The thread count is one setting for the process;
// 1 runs everything on the calling thread (the reference every parallel run must equal).

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace base {
class TTaskBatch;
}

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
// Drawn elements of both sides from which the heaps' large steps of an open end by giving
// back only the free tops, and the run's relations and evaluation grow in large steps and huge
// pages too (see base::TLargeHeapSteps): with 10,000 elements a side the run peaked some 10 MB
// (4%) higher in huge pages, which the faults they save there do not pay for.
inline constexpr std::size_t kLargeStepsRunElements = 100000;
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
// Calls each(i) for every i in [0, count), chunk indices in a row to a task of ForEachTask on
// at most the given number of threads: for passes over many elements, each a small piece of
// work.
template <class TEach>
void ForEachInChunks(std::size_t count, std::size_t chunk, int threads, const TEach& each) {
  ForEachTask(count / chunk + 1, threads, [&](std::size_t task) {
    const std::size_t end = std::min(count, (task + 1) * chunk);
    for (std::size_t i = task * chunk; i < end; ++i) each(i);
  });
}
template <class TEach>
void ForEachInChunks(std::size_t count, std::size_t chunk, const TEach& each) {
  ForEachInChunks(count, chunk, RunThreadCount(), each);
}

// The tasks of ForEachTask started at once on the run's helpers, while the calling thread
// goes on with other work: Finish has the calling thread take the tasks left and returns
// when every task has ended, raising the first failure (in task order). On one thread the
// tasks all run in Finish. Destroyed unfinished, it drops the tasks no one has taken and
// waits for those running. What work refers to must stay valid until then.
class TTasksAhead {
 public:
  TTasksAhead(std::size_t count, std::function<void(std::size_t)> work);
  ~TTasksAhead();
  TTasksAhead(const TTasksAhead&) = delete;
  TTasksAhead& operator=(const TTasksAhead&) = delete;

  void Finish();

 private:
  std::unique_ptr<base::TTaskBatch> FBatch;
};

// Frees what a step of the run leaves behind and nothing reads any more on helpers of the
// task pool, while the run goes on: the hundreds of thousands of small blocks of a large
// run's compare results cost one thread tens of milliseconds to free. Given in parts, the
// parts are freed side by side, each by one task. When the run uses one thread it is freed at
// once, on the calling thread. The destructor waits until all is freed (freeing there what no
// helper has taken yet).
class TFreedBeside {
 public:
  explicit TFreedBeside(std::shared_ptr<void> owned);
  explicit TFreedBeside(std::vector<std::shared_ptr<void>> parts);
  ~TFreedBeside();
  TFreedBeside(const TFreedBeside&) = delete;
  TFreedBeside& operator=(const TFreedBeside&) = delete;

 private:
  std::vector<std::shared_ptr<void>> FParts;
  std::unique_ptr<base::TTaskBatch> FFreeing;
};

// Sorts as std::stable_sort does, on the run's threads when the list is long: pieces in a row
// are sorted side by side, then neighbouring pieces merge in pairs (a merge takes the earlier
// piece's element first among equals). A merge of two long pieces is itself cut in parts that
// merge side by side, so that the last merges, of a few long pieces, keep every thread busy
// too. For an ordering that is a strict weak order the outcome is the one std::stable_sort
// gives, whatever the thread count.
inline constexpr std::size_t kSortPieceItems = 8192;
template <class T, class TLess>
void StableSortOnThreads(std::vector<T>& items, const TLess& less) {
  const std::size_t count = items.size();
  const auto threads = static_cast<std::size_t>(RunThreadCount());
  const std::size_t pieces = std::min<std::size_t>(threads, count / kSortPieceItems);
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
    const std::size_t pairs = (runs + 1) / 2;
    // Each pair's merge in parts, about as many parts in all as there are threads. Part p of
    // a pair writes the merged elements k(p) .. k(p + 1) - 1, split[p] of those before them
    // coming from the earlier run. The splits are found before any part moves an element.
    const std::size_t parts = std::max<std::size_t>(1, threads / pairs);
    std::vector<std::size_t> split(pairs * (parts + 1));
    auto cut = [&](std::size_t pair, std::size_t part) {
      const std::size_t begin = bounds[2 * pair];
      const std::size_t end = 2 * pair + 2 < bounds.size() ? bounds[2 * pair + 2] : count;
      return (end - begin) * part / parts;
    };
    for (std::size_t pair = 0; pair < pairs; ++pair) {
      if (2 * pair + 1 == runs) continue;  // an odd run out goes on as it is
      const std::size_t begin = bounds[2 * pair], middle = bounds[2 * pair + 1];
      const std::size_t n1 = middle - begin, n2 = bounds[2 * pair + 2] - middle;
      for (std::size_t part = 0; part <= parts; ++part) {
        // Of the first k merged, those of the earlier run: its element goes before an equal
        // one of the later run, as in the whole merge.
        const std::size_t k = cut(pair, part);
        std::size_t low = k > n2 ? k - n2 : 0, high = std::min(k, n1);
        while (low < high) {
          const std::size_t i = low + (high - low) / 2, j = k - i;
          if (j > 0 && !less(items[middle + j - 1], items[begin + i]))
            low = i + 1;
          else
            high = i;
        }
        split[pair * (parts + 1) + part] = low;
      }
    }
    ForEachTask(pairs * parts, [&](std::size_t task) {
      const std::size_t pair = task / parts, part = task % parts;
      const std::size_t begin = bounds[2 * pair];
      const std::size_t k0 = cut(pair, part), k1 = cut(pair, part + 1);
      if (2 * pair + 1 == runs) {
        std::move(at(items, begin + k0), at(items, begin + k1), at(merged, begin + k0));
        return;
      }
      const std::size_t middle = bounds[2 * pair + 1];
      const std::size_t i0 = split[pair * (parts + 1) + part];
      const std::size_t i1 = split[pair * (parts + 1) + part + 1];
      std::merge(std::make_move_iterator(at(items, begin + i0)),
                 std::make_move_iterator(at(items, begin + i1)),
                 std::make_move_iterator(at(items, middle + (k0 - i0))),
                 std::make_move_iterator(at(items, middle + (k1 - i1))), at(merged, begin + k0),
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
