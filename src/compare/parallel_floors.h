#pragma once

// The comparison run's worker threads: floor pairs that share no floor are independent, so
// their element work runs side by side. The thread count is one setting for the process;
// 1 runs everything on the calling thread (the reference every parallel run must equal).

#include <cstddef>
#include <functional>

namespace vpq {

// 0 (the default): one thread per core; 1: everything on the calling thread. The passes that
// run side by side (floor pairs, the two sides' report quantities) are checked with the
// thread sanitizer and against a run on one thread, byte for byte: a race there would give a
// plausible wrong comparison, not a failure.
inline constexpr int kDefaultRunThreadCount = 0;
void SetRunThreadCount(int count);
// The threads a run uses (at least 1).
int RunThreadCount();

// Calls work(i) for every i in [0, count): on the calling thread when the run uses one thread
// or there is one task, else on up to RunThreadCount() threads taking the next task as they
// come free. Every task runs even when another fails; the first failure (in task order) is
// raised again on the calling thread once all have ended.
void ForEachTask(std::size_t count, const std::function<void(std::size_t)>& work);
// As above on at most the given number of threads (for work inside a task that already runs
// beside others).
void ForEachTask(std::size_t count, int threads, const std::function<void(std::size_t)>& work);

}  // namespace vpq
