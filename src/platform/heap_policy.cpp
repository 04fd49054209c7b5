#include "platform/heap_policy.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace base {

namespace {

// The largest reserve that still stays in the heap (freeing it must not give it back) and
// is not served by a mapping of its own; zero while the policy is not in effect.
std::atomic<std::size_t> gReserveLimit{0};

// The kept-heap threshold KeepFreedHeap set (zero while the policy is not in effect), and
// guarded by gReleaseLock, how many TFreedHeapRelease scopes are open.
std::atomic<std::size_t> gKeptHeap{0};
std::mutex gReleaseLock;
int gReleaseDepth = 0;
// Guarded by gReleaseLock: how many TLargeHeapSteps scopes are open.
int gStepDepth = 0;

// One block taken from the heap of every thread that reserved its heap since the last release
// (see ReleaseFreedHeap), and the count of releases, which tells a thread whether its heap's
// block was handed back since it took it. Guarded by gHandleLock.
std::mutex gHandleLock;
std::vector<void*> gHeapHandles;
std::uint64_t gHandleRound = 0;
thread_local std::uint64_t tHandleRound = 0;  // the round plus one in which this thread took one

void TakeHeapHandle() {
  {
    const std::lock_guard lock(gHandleLock);
    if (tHandleRound == gHandleRound + 1) return;
  }
  // Taken outside the lock: the block must come from this thread's own heap.
  void* const handle = std::malloc(kHeapHandleSize);
  if (!handle) return;
  void* dropped = handle;
  {
    const std::lock_guard lock(gHandleLock);
    try {
      gHeapHandles.push_back(handle);
      tHandleRound = gHandleRound + 1;
      dropped = nullptr;
      // A thread given the heap of one that ended takes a block of its own: a program that runs
      // again and again without a release would pile them up. The oldest goes; its heap most
      // likely has a newer one.
      if (gHeapHandles.size() > kMaxHeapHandles) {
        dropped = gHeapHandles.front();
        gHeapHandles.erase(gHeapHandles.begin());
      }
    } catch (const std::bad_alloc&) {
    }
  }
  std::free(dropped);
}

// The release ReleaseFreedHeapAside started. Made once and never destroyed: its thread may
// still wait or walk while the process ends and its statics go.
struct TAsideRelease {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Running = false;
  bool Requested = false;  // asked for again while a walk ran: one more walk follows
  bool Awaited = false;    // someone waits for it: no more delay
};

TAsideRelease& AsideRelease() {
  static auto* const release = new TAsideRelease;
  return *release;
}

// Runs on the release's own thread.
void WalkAside(TAsideRelease& release) {
  std::unique_lock lock(release.Lock);
  release.Changed.wait_for(lock, kAsideReleaseDelay, [&release] { return release.Awaited; });
  do {
    release.Requested = false;
    lock.unlock();
    ReleaseFreedHeap();
    lock.lock();
  } while (release.Requested);
  release.Running = false;
  release.Awaited = false;
  release.Changed.notify_all();
}

}  // namespace

bool KeepFreedHeap(std::size_t keep, std::size_t ownMapping, int heaps) {
#if defined(__GLIBC__)
  if (keep > static_cast<std::size_t>(INT_MAX) || ownMapping > static_cast<std::size_t>(INT_MAX) ||
      heaps < 1)
    return false;
  // Either threshold also stops glibc from moving the thresholds by itself. The heap count
  // only bounds heaps made from now on: the program sets it before it starts any thread.
  const bool kept = mallopt(M_TRIM_THRESHOLD, static_cast<int>(keep)) == 1 &&
                    mallopt(M_MMAP_THRESHOLD, static_cast<int>(ownMapping)) == 1 &&
                    mallopt(M_ARENA_MAX, heaps) == 1;
  gReserveLimit = kept ? std::min(keep, ownMapping / 4 * 3) : 0;
  gKeptHeap = kept ? keep : 0;
  return kept;
#else
  (void)keep;
  (void)ownMapping;
  (void)heaps;
  return false;
#endif
}

void ReserveThreadHeap(std::size_t size) {
  if (gReserveLimit.load(std::memory_order_relaxed) == 0) return;
  TakeHeapHandle();
  if (size == 0 || size > gReserveLimit.load(std::memory_order_relaxed)) return;
  // Freed at once: the block joins the free top of the heap, which the kept-heap threshold
  // keeps. volatile so that the pair is not optimised away.
  void* volatile block = std::malloc(size);
  std::free(block);
}

void ReleaseFreedHeap() {
#if defined(__GLIBC__)
  std::vector<void*> handles;
  {
    const std::lock_guard lock(gHandleLock);
    handles.swap(gHeapHandles);
    ++gHandleRound;
  }
  if (!handles.empty()) {
    // glibc shrinks a thread heap's free top only when a large enough block is freed into that
    // heap while the top passes the trim threshold; the trim below walks free blocks but leaves
    // those tops be. Each handle is such a block of its own heap, wherever the freeing thread
    // allocates.
    const std::lock_guard lock(gReleaseLock);
    const std::size_t keep = gKeptHeap.load();
    if (keep > kWalkedTop) mallopt(M_TRIM_THRESHOLD, static_cast<int>(kWalkedTop));
    for (void* handle : handles) std::free(handle);
    if (keep > kWalkedTop)
      mallopt(M_TRIM_THRESHOLD,
              static_cast<int>(gReleaseDepth > 0 ? std::min(keep, kReleasedTop) : keep));
  }
  malloc_trim(0);
#endif
}

void ReleaseFreedHeapAside() {
#if defined(__GLIBC__)
  TAsideRelease& release = AsideRelease();
  {
    const std::lock_guard lock(release.Lock);
    if (release.Running) {
      release.Requested = true;
      return;
    }
    release.Running = true;
  }
  try {
    std::thread(WalkAside, std::ref(release)).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the caller walks the heaps itself, at once.
    {
      const std::lock_guard lock(release.Lock);
      release.Awaited = true;
    }
    WalkAside(release);
  }
#endif
}

void AwaitFreedHeapRelease() {
#if defined(__GLIBC__)
  TAsideRelease& release = AsideRelease();
  std::unique_lock lock(release.Lock);
  if (!release.Running) return;
  release.Awaited = true;
  release.Changed.notify_all();
  release.Changed.wait(lock, [&release] { return !release.Running; });
#endif
}

TFreedHeapRelease::TFreedHeapRelease() {
#if defined(__GLIBC__)
  const std::lock_guard lock(gReleaseLock);
  // Lowered only under the program's policy: setting a threshold where glibc moves its own
  // would stop it moving them.
  if (gReleaseDepth++ == 0 && gKeptHeap.load() > kReleasedTop)
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kReleasedTop));
#endif
}

TFreedHeapRelease::~TFreedHeapRelease() {
#if defined(__GLIBC__)
  {
    const std::lock_guard lock(gReleaseLock);
    const std::size_t keep = gKeptHeap.load();
    if (--gReleaseDepth == 0 && keep > kReleasedTop)
      mallopt(M_TRIM_THRESHOLD, static_cast<int>(keep));
  }
#endif
  ReleaseFreedHeap();
}

TLargeHeapSteps::TLargeHeapSteps() {
#if defined(__GLIBC__)
  const std::lock_guard lock(gReleaseLock);
  if (gStepDepth++ == 0 && gKeptHeap.load() > 0) mallopt(M_TOP_PAD, static_cast<int>(kHeapStep));
#endif
}

TLargeHeapSteps::~TLargeHeapSteps() {
#if defined(__GLIBC__)
  const std::lock_guard lock(gReleaseLock);
  if (--gStepDepth == 0 && gKeptHeap.load() > 0)
    mallopt(M_TOP_PAD, static_cast<int>(kDefaultTopPad));
#endif
}

}  // namespace base
