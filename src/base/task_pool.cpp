#include "base/task_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace base {

struct TTaskBatch::TJob {
  TJob(std::size_t count, std::size_t helpers, std::function<void(std::size_t)> work)
      : Count(count), Work(std::move(work)), Wanted(helpers), Failures(count) {}

  // Takes tasks until none is left.
  void Take() {
    for (std::size_t i; (i = Next.fetch_add(1)) < Count;) {
      try {
        Work(i);
      } catch (...) {
        Failures[i] = std::current_exception();
      }
    }
  }
  bool Exhausted() const { return Next.load() >= Count; }

  const std::size_t Count;
  const std::function<void(std::size_t)> Work;
  std::atomic<std::size_t> Next{0};
  // Under the pool's lock: helpers the batch may still take, and those working on it.
  std::size_t Wanted;
  std::size_t Active = 0;
  std::vector<std::exception_ptr> Failures;
};

namespace {

using TJob = TTaskBatch::TJob;

struct TPool {
  std::mutex Lock;
  std::condition_variable Wake;   // a batch wants helpers
  std::condition_variable Ended;  // a batch's last helper left it
  // Batches that still want helpers, oldest first.
  std::vector<std::shared_ptr<TJob>> Open;
  // Threads on no batch (those starting included), and all of them.
  std::size_t Idle = 0;
  std::size_t Live = 0;
  // The most helpers one batch asked for: the pool grows no larger. A batch started inside
  // another's task gets the helpers that are idle, and more as the outer batch's helpers
  // come free, rather than threads beyond the cores the outer batch already keeps busy.
  std::size_t Cap = 0;
};

// Never destroyed: idle helpers may still wait on it while the process ends.
TPool& Pool() {
  static TPool* pool = new TPool;
  return *pool;
}

// The oldest open batch with tasks left, joined; batches that need no more helpers leave
// the open list. Called under the lock.
std::shared_ptr<TJob> JoinOpen(TPool& pool) {
  std::shared_ptr<TJob> joined;
  auto it = pool.Open.begin();
  while (it != pool.Open.end() && !joined) {
    TJob& job = **it;
    if (!job.Exhausted() && job.Wanted > 0) {
      --job.Wanted;
      ++job.Active;
      joined = *it;
    }
    if (job.Exhausted() || job.Wanted == 0)
      it = pool.Open.erase(it);
    else
      ++it;
  }
  return joined;
}

void Helper(TPool& pool) {
  std::unique_lock lock(pool.Lock);
  for (;;) {
    std::shared_ptr<TJob> job = JoinOpen(pool);
    if (!job) {
      if (pool.Wake.wait_for(lock, kPoolIdleExit, [&] { return !pool.Open.empty(); })) continue;
      --pool.Idle;
      --pool.Live;
      return;
    }
    --pool.Idle;
    lock.unlock();
    job->Take();
    lock.lock();
    ++pool.Idle;
    if (--job->Active == 0) pool.Ended.notify_all();
  }
}

void Publish(TPool& pool, const std::shared_ptr<TJob>& job) {
  const std::lock_guard lock(pool.Lock);
  pool.Open.push_back(job);
  pool.Cap = std::max(pool.Cap, job->Wanted);
  std::size_t wanted = 0;
  for (const auto& open : pool.Open) wanted += open->Wanted;
  std::size_t start = wanted > pool.Idle ? wanted - pool.Idle : 0;
  start = std::min(start, pool.Cap > pool.Live ? pool.Cap - pool.Live : 0);
  for (; start > 0; --start) {
    try {
      std::thread(Helper, std::ref(pool)).detach();
    } catch (...) {
      break;  // no more threads to be had: those there and the caller do the work
    }
    ++pool.Idle;
    ++pool.Live;
  }
  pool.Wake.notify_all();
}

// Keeps further helpers off the batch and waits for those on it.
void Withdraw(TPool& pool, const std::shared_ptr<TJob>& job) {
  std::unique_lock lock(pool.Lock);
  std::erase(pool.Open, job);
  pool.Ended.wait(lock, [&] { return job->Active == 0; });
}

}  // namespace

TTaskBatch::TTaskBatch(std::size_t count, std::size_t helpers,
                       std::function<void(std::size_t)> work)
    : FJob(std::make_shared<TJob>(count, std::min(helpers, count > 0 ? count - 1 : 0),
                                  std::move(work))) {
  if (FJob->Wanted == 0) return;
  Publish(Pool(), FJob);
  FPublished = true;
}

TTaskBatch::~TTaskBatch() {
  if (FFinished) return;
  FJob->Next.store(FJob->Count);
  if (FPublished) Withdraw(Pool(), FJob);
}

void TTaskBatch::Finish() {
  if (FFinished) return;
  FJob->Take();
  if (FPublished) Withdraw(Pool(), FJob);
  FFinished = true;
  for (const auto& failure : FJob->Failures)
    if (failure) std::rethrow_exception(failure);
}

void RunTasks(std::size_t count, std::size_t helpers,
              const std::function<void(std::size_t)>& work) {
  if (helpers == 0 || count <= 1) {
    std::exception_ptr first;
    for (std::size_t i = 0; i < count; ++i) {
      try {
        work(i);
      } catch (...) {
        if (!first) first = std::current_exception();
      }
    }
    if (first) std::rethrow_exception(first);
    return;
  }
  TTaskBatch batch(count, helpers, work);
  batch.Finish();
}

std::size_t PoolThreadCount() {
  TPool& pool = Pool();
  const std::lock_guard lock(pool.Lock);
  return pool.Live;
}

}  // namespace base
