#include "platform/heap_policy.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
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
// Guarded by gReleaseLock: how many TLargeHeapSteps scopes are open; and whether the heaps grow
// in large steps (an open scope under the program's policy), read without the lock.
int gStepDepth = 0;
std::atomic<bool> gHeapsStepping{false};

// The heaps the open TFillHeapAhead scopes ask to be filled: kMainHeapAsked for the main
// thread's, else the address of a block the asking thread took (and gave back), which lies in a
// heap of that thread's arena; 0 for a free slot.
constexpr std::uintptr_t kMainHeapAsked = 1;
std::atomic<std::uintptr_t> gFillAsks[kMaxFilledHeaps] = {};

// One block taken from the heap of every thread that reserved its heap since the last release
// (see ReleaseFreedHeap), and the count of releases, which tells a thread whether its heap's
// block was handed back since it took it. Made once and never destroyed, as the aside release
// that walks them: its thread may wake while the process ends, after this library's statics
// went, and a list destroyed by then handed it freed memory to free.
struct THeapHandles {
  std::mutex Lock;
  std::vector<void*> Blocks;  // guarded by Lock
  std::uint64_t Round = 0;    // guarded by Lock
};
THeapHandles& HeapHandles() {
  static auto* const handles = new THeapHandles;
  return *handles;
}
thread_local std::uint64_t tHandleRound = 0;  // the round plus one in which this thread took one

void TakeHeapHandle() {
  THeapHandles& all = HeapHandles();
  {
    const std::lock_guard lock(all.Lock);
    if (tHandleRound == all.Round + 1) return;
  }
  // Taken outside the lock: the block must come from this thread's own heap.
  void* const handle = std::malloc(kHeapHandleSize);
  if (!handle) return;
  void* dropped = handle;
  {
    const std::lock_guard lock(all.Lock);
    try {
      all.Blocks.push_back(handle);
      tHandleRound = all.Round + 1;
      dropped = nullptr;
      // A thread given the heap of one that ended takes a block of its own: a program that runs
      // again and again without a release would pile them up. The oldest goes; its heap most
      // likely has a newer one.
      if (all.Blocks.size() > kMaxHeapHandles) {
        dropped = all.Blocks.front();
        all.Blocks.erase(all.Blocks.begin());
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

#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
// glibc's thread heaps are mappings of this size at addresses aligned to it; a heap grows
// inside its mapping and an arena takes a further one when it is full.
constexpr std::uintptr_t kThreadHeapSpan = std::uintptr_t{64} << 20;
constexpr std::uintptr_t kPage = 4096;
// How often the watch looks at the main heap's end, and every how many looks at the mappings.
constexpr std::chrono::microseconds kWatchPeriod{1000};
constexpr int kMapsEvery = 4;
constexpr std::size_t kMaxWatchedSpans = 4096;
// A writable mapping longer than this is no chain of heaps of this process (a sanitizer's
// shadow memory is): not walked span by span.
constexpr std::uintptr_t kLongestHeapChain = 64 * kThreadHeapSpan;

// What the watch fills ahead of a growing heap (see THugePageWatch::Fill): chunks of a huge
// page; the heap's thread finds kFillRunway chunks filled beyond each one it faults itself.
constexpr std::uintptr_t kFillChunk = kHeapFillChunk;
constexpr std::uintptr_t kFillAfter = kHeapFillAfter;
constexpr std::uintptr_t kFillRunway = 2;
static_assert(kHeapFilledAhead == (2 * kFillRunway + 1) * kFillChunk);
// Counts the releases' trims of the main heap's top.
std::atomic<unsigned> gMainHeapTrims{0};

// Cleared for good once the system refuses to fill (MADV_POPULATE_WRITE came with Linux 5.14).
#if defined(MADV_POPULATE_WRITE)
std::atomic<bool> gFillsAhead{true};
#else
std::atomic<bool> gFillsAhead{false};
#endif

bool Resident(std::uintptr_t page) {
  unsigned char in = 0;
  return ::mincore(reinterpret_cast<void*>(page), kPage, &in) == 0 && (in & 1) != 0;
}

// The end of the last resident page in [from, to), or from when none is.
std::uintptr_t ResidentEnd(std::uintptr_t from, std::uintptr_t to) {
  constexpr std::uintptr_t kPages = 4096;
  unsigned char in[kPages];
  while (to > from) {
    const std::uintptr_t start = to - from > kPages * kPage ? to - kPages * kPage : from;
    if (::mincore(reinterpret_cast<void*>(start), to - start, in) != 0) return to;
    for (std::uintptr_t n = (to - start) / kPage; n > 0; --n)
      if (in[n - 1] & 1) return start + n * kPage;
    to = start;
  }
  return from;
}

// Faults [from, to) in writable without writing to it: what it holds stays as it is (the
// pages fresh from the system are zero, as glibc takes them to be).
void Populate(std::uintptr_t from, std::uintptr_t to) {
#if defined(MADV_POPULATE_WRITE)
  if (from >= to || !gFillsAhead.load(std::memory_order_relaxed)) return;
  if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0 &&
      errno == EINVAL)
    gFillsAhead = false;
#else
  (void)from;
  (void)to;
#endif
}

// Reads the process's mappings and calls visit(start, end, writable) for each anonymous private
// one, in the order of their addresses. No allocation: the watch's thread must not take a heap
// of its own.
template <typename Visit>
bool VisitAnonymousMappings(Visit&& visit) {
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[16384];
  std::size_t held = 0;
  bool ok = true;
  for (bool atEnd = false; !atEnd;) {
    const ssize_t got = ::read(fd, buffer + held, sizeof buffer - held - 1);
    if (got < 0) {
      ok = false;
      break;
    }
    atEnd = got == 0;
    held += static_cast<std::size_t>(got);
    buffer[held] = '\n';  // the last line of the file ends at its end
    std::size_t from = 0;
    for (;;) {
      char* const line = buffer + from;
      char* const eol = static_cast<char*>(std::memchr(line, '\n', held - from + 1));
      if (eol == buffer + held && !atEnd) break;  // not all of the line read yet
      if (eol == line) break;
      *eol = '\0';
      // "start-end perms offset dev inode [name]": anonymous when the inode is 0 and no name
      // follows.
      unsigned long long start = 0, end = 0, inode = 1;
      char perms[5] = {};
      int nameAt = 0;
      if (std::sscanf(line, "%llx-%llx %4s %*s %*s %llu %n", &start, &end, perms, &inode,
                      &nameAt) == 4 &&
          inode == 0 && line[nameAt] == '\0' && perms[3] == 'p')
        visit(static_cast<std::uintptr_t>(start), static_cast<std::uintptr_t>(end),
              perms[0] == 'r' && perms[1] == 'w');
      from = static_cast<std::size_t>(eol - buffer) + 1;
      if (from > held) break;
    }
    from = std::min(from, held);
    std::memmove(buffer, buffer + from, held - from);
    held -= from;
    if (held == sizeof buffer - 1) held = 0;  // a line longer than the buffer: no mapping of ours
  }
  ::close(fd);
  return ok;
}

std::uintptr_t AlignDown(std::uintptr_t a) {
  return a & ~(kPage - 1);
}
void* Address(std::uintptr_t a) {
  return reinterpret_cast<void*>(a);
}
std::uintptr_t MainHeapEnd() {
  return AlignDown(reinterpret_cast<std::uintptr_t>(::sbrk(0)));
}

// Advises huge pages, while it lives, for what the main heap grows by beyond its end at the
// start and for every thread heap; takes the advice back at its end (see TLargeHeapSteps).
class THugePageWatch {
 public:
  THugePageWatch() : FMainStart(MainHeapEnd()), FMainEnd(FMainStart), FMainAdvised(FMainStart) {
    FThread = std::thread([this] { Watch(); });
    if (!gFillsAhead.load(std::memory_order_relaxed)) return;
    FMemory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    try {
      FFiller = std::thread([this] { FillAhead(); });
    } catch (const std::system_error&) {
      // No thread to be had: the heaps' threads fault their pages in themselves.
    }
  }

  ~THugePageWatch() {
    {
      const std::lock_guard lock(FLock);
      FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
    if (FFiller.joinable()) FFiller.join();
    if (FMemory >= 0) ::close(FMemory);
    Withdraw();
  }

  THugePageWatch(const THugePageWatch&) = delete;
  THugePageWatch& operator=(const THugePageWatch&) = delete;

  // Calls visit(span) for the span of each thread heap. A thread heap is one mapping of a
  // span's size at the span's start: a writable part followed by one the heap has not grown
  // into yet, though advice splits the parts further (and heaps next to each other may join).
  // Other anonymous mappings do not look like that: a thread's stack is a guard page and a
  // writable part, a large block a writable part alone.
  // visit also gets the end of the writable part.
  template <typename Visit>
  static void VisitThreadHeaps(Visit&& visit) {
    std::uintptr_t span = 0, covered = 0;  // a span that may be a heap, and how far it goes
    std::uintptr_t writableEnd = 0;
    bool grown = true;  // no part the heap has not grown into seen yet
    VisitAnonymousMappings([&](std::uintptr_t start, std::uintptr_t end, bool writable) {
      if (span != 0 && start == covered && !(writable && !grown)) {
        covered = end;
        grown = grown && writable;
        if (grown) writableEnd = std::min(end, span + kThreadHeapSpan);
        if (covered >= span + kThreadHeapSpan) {
          visit(span, writableEnd);
          span = 0;
        }
      } else {
        span = 0;
      }
      if (!writable || end - start > kLongestHeapChain) return;
      for (std::uintptr_t s = (start + kThreadHeapSpan - 1) & ~(kThreadHeapSpan - 1); s < end;
           s += kThreadHeapSpan) {
        if (end >= s + kThreadHeapSpan) {
          visit(s, s + kThreadHeapSpan);
        } else {  // the mappings that follow tell
          span = s;
          covered = end;
          writableEnd = end;
          grown = true;
        }
      }
    });
  }

 private:
  void Watch() {
    std::unique_lock lock(FLock);
    for (int n = 0; !FStop; ++n) {
      lock.unlock();
      Look(n % kMapsEvery == 0);
      lock.lock();
      FChanged.wait_for(lock, kWatchPeriod, [this] { return FStop; });
    }
  }

  void Look(bool maps) {
    // A trim the watch did not see the heap's end fall by (grown again since) left the room
    // grown since unadvised: the heap's end is advised again from the start.
    const unsigned trims = gMainHeapTrims.load(std::memory_order_acquire);
    if (trims != FMainTrims) {
      FMainTrims = trims;
      FMainEnd = FMainStart;
    }
    const std::uintptr_t mainEnd = MainHeapEnd();
    if (mainEnd < FMainEnd) FMainEnd = std::max(mainEnd, FMainStart);  // trimmed meanwhile
    if (mainEnd > FMainEnd && ::madvise(Address(FMainEnd), mainEnd - FMainEnd, MADV_HUGEPAGE) == 0)
      FMainEnd = mainEnd;
    FMainAdvised.store(FMainEnd, std::memory_order_release);
    if (maps) VisitThreadHeaps([this](std::uintptr_t span, std::uintptr_t) { Advise(span); });
  }

  // The filler's thread: fills what the watch advised (see Fill). A thread of its own, so that
  // the advice for a heap's growth never waits for a fill.
  void FillAhead() {
    std::unique_lock lock(FLock);
    for (int n = 0; !FStop; ++n) {
      lock.unlock();
      const bool maps = n % kMapsEvery == 0;
      const std::size_t spans = FSpansAdvised.load(std::memory_order_acquire);
      if (maps) {
        // Only heaps seen in this look are filled until the next: a span given back meanwhile
        // may hold another mapping now.
        for (std::size_t i = 0; i < spans; ++i) FFills[i].End = 0;
        VisitThreadHeaps([this, spans](std::uintptr_t span, std::uintptr_t writableEnd) {
          const std::size_t i =
              static_cast<std::size_t>(std::find(FSpans, FSpans + spans, span) - FSpans);
          if (i < spans) FFills[i].End = writableEnd;
        });
        FindAsked(spans);
      }
      if (FMainAsked)
        Fill(FMainFill, FMainStart, FMainAdvised.load(std::memory_order_acquire), false);
      // Heaps not growing yet are looked at with the mappings only.
      for (std::size_t i = 0; i < spans; ++i)
        if (FFills[i].End != 0 && FFills[i].Asked && (maps || FFills[i].Sentinel != 0))
          Fill(FFills[i], FSpans[i] + kPage, std::min(FFills[i].End, KnownEndOf(FSpans[i])), true);
      lock.lock();
      FChanged.wait_for(lock, kWatchPeriod, [this] { return FStop; });
    }
  }

  // The arena a thread heap belongs to, which glibc keeps in the first word of the heap (its
  // start is always written): the arena goes on to a new heap once one is full, and the asking
  // thread's work with it. Read through the process's memory file, so that a heap unmapped
  // since the look at the mappings reads as none rather than faulting. Where that file cannot
  // be read, a heap stands for itself: the asking thread's next heaps are then not filled.
  std::uintptr_t ArenaOf(std::uintptr_t span) const {
    std::uintptr_t arena = 0;
    if (FMemory < 0) return span;
    if (::pread(FMemory, &arena, sizeof arena, static_cast<off_t>(span)) !=
        static_cast<ssize_t>(sizeof arena))
      return 0;
    return arena;
  }

  // Where a thread heap ends as glibc sees it, from the size it keeps in the heap's third word:
  // a heap it shrank keeps its pages writable beyond that, and grows into them only as its
  // blocks need. Pages filled there would lie beyond what its next shrinking gives back: each
  // heap kept what the filler had put there after every release, and ten comparisons of
  // 10,000 elements in turn peaked up to a fifth higher than the first. The heap's start when
  // the size cannot be read.
  std::uintptr_t KnownEndOf(std::uintptr_t span) const {
    std::uintptr_t size = 0;
    if (FMemory < 0 ||
        ::pread(FMemory, &size, sizeof size,
                static_cast<off_t>(span + 2 * sizeof(std::uintptr_t))) !=
            static_cast<ssize_t>(sizeof size) ||
        size > kThreadHeapSpan)
      return span;
    return span + size;
  }

  // Marks the heaps the open TFillHeapAhead scopes ask for (see there) among the spans seen in
  // this look at the mappings: the main heap, and every heap of an asking thread's arena.
  void FindAsked(std::size_t spans) {
    FMainAsked = false;
    std::uintptr_t arenas[kMaxFilledHeaps] = {};
    std::size_t arenaCount = 0;
    for (const auto& ask : gFillAsks) {
      const std::uintptr_t at = ask.load(std::memory_order_acquire);
      if (at == kMainHeapAsked) FMainAsked = true;
      if (at <= kMainHeapAsked) continue;
      const std::uintptr_t span = at & ~(kThreadHeapSpan - 1);
      const std::size_t i =
          static_cast<std::size_t>(std::find(FSpans, FSpans + spans, span) - FSpans);
      // A heap not seen yet is found at a later look.
      if (i == spans || FFills[i].End == 0) continue;
      const std::uintptr_t arena = ArenaOf(span);
      if (arena != 0) arenas[arenaCount++] = arena;
    }
    for (std::size_t i = 0; i < spans; ++i)
      FFills[i].Asked =
          arenaCount > 0 && FFills[i].End != 0 &&
          std::find(arenas, arenas + arenaCount, ArenaOf(FSpans[i])) != arenas + arenaCount;
  }

  // Advises a thread heap's span whole, the part it has not grown into too, so that it grows
  // into huge pages; once. Heaps of ended threads are advised as well: their next threads fill
  // them. Returns the span's place among those advised, FSpanCount when it is not.
  std::size_t Advise(std::uintptr_t span) {
    const std::size_t at =
        static_cast<std::size_t>(std::find(FSpans, FSpans + FSpanCount, span) - FSpans);
    if (at < FSpanCount) return at;
    if (FSpanCount == kMaxWatchedSpans ||
        ::madvise(Address(span), kThreadHeapSpan, MADV_HUGEPAGE) != 0)
      return FSpanCount;
    FSpans[FSpanCount++] = span;
    FSpansAdvised.store(FSpanCount, std::memory_order_release);
    return FSpanCount - 1;
  }

  // How far the watch filled ahead of a heap's growth.
  struct TFill {
    std::uintptr_t Seen = 0;      // where the heap's resident memory ended when first seen
    std::uintptr_t Sentinel = 0;  // the chunk left to the heap's thread; 0 until it grows
    std::uintptr_t Filled = 0;    // where filling goes on
    std::uintptr_t End = 0;       // a thread heap's writable end at the last look at the maps
    bool Fresh = false;           // a thread heap that held a few chunks at most when first seen
    bool Full = false;            // a thread heap filled up to its end
    bool Asked = false;           // a thread heap of an asking thread's arena, at the last look
  };

  // Each fresh page a heap grows into is zeroed by the system as its thread first writes it
  // (most of the open's faults: one per huge page). The watch takes that off the heap's thread,
  // onto a core the open leaves idle: it faults the chunks ahead of the heap's growth in
  // itself, writable and unchanged (all a heap holds beyond its used part is free room, and its
  // fresh pages stay zero, as glibc's calloc takes them to be beyond what it has used).
  //
  // [from, to) is writable room of the heap, used from its start upwards (glibc's free top lies
  // above its last block). The watch cannot see where the heap's thread writes among resident
  // pages, so it leaves one chunk in every kFillRunway + 1 to the thread, the sentinel: when it
  // turns resident, the thread has got that far, and the next sentinel lies kFillRunway chunks
  // beyond, with the chunks up to it and as many past it filled. What a heap holds filled ahead
  // of its use thus lies within 2 * kFillRunway + 1 chunks past the one its thread writes in,
  // and only heaps of asking threads that grow while the large steps last get any: a heap is filled
  // once it has grown kFillAfter past what it held when the watch first saw it. A thread heap
  // filled up to its end is followed by a new one of its arena: the next heap that turns up holding
  // a few chunks at most (its thread may have got that far before the watch looks) is filled once
  // it has grown a chunk. What is filled and left unused when the steps end lies in the heaps' free
  // tops, which the release that follows the steps gives back, or the work after the open fills.
  //
  // Only the part of a thread heap that glibc counts as the heap is filled (writable, and no
  // further than its known end, see KnownEndOf). glibc grows a heap it made before the steps
  // by what each request needs; filling ahead of that would leave pages glibc knows nothing of,
  // which its shrinking would not give back. A heap made while the steps last is the heap's
  // whole span at once, and those are the heaps that grow most in an open.
  void Fill(TFill& fill, std::uintptr_t from, std::uintptr_t to, bool threadHeap) {
    if (!gFillsAhead.load(std::memory_order_relaxed)) return;
    if (to <= from || fill.Seen < from || fill.Seen > to || fill.Filled > to) {
      // First seen, or given back below what was filled: looked at afresh.
      fill = TFill{0, 0, 0, fill.End, false, false, fill.Asked};
      if (to <= from) return;
      fill.Seen = ResidentEnd(from, to);
      fill.Fresh = threadHeap && fill.Seen <= from + 4 * kFillChunk;
      return;
    }
    if (fill.Sentinel == 0) {
      const bool next = fill.Fresh && FFullHeaps > 0;
      const std::uintptr_t grown = fill.Seen + (next ? kFillChunk : kFillAfter);
      if (grown >= to || !Resident(grown)) return;
      if (next) --FFullHeaps;
      fill.Sentinel = grown & ~(kFillChunk - 1);
      fill.Filled = fill.Sentinel;
    }
    constexpr std::uintptr_t kStride = (kFillRunway + 1) * kFillChunk;
    while (fill.Sentinel < to && Resident(std::max(fill.Sentinel, from))) fill.Sentinel += kStride;
    const std::uintptr_t last = std::min(fill.Sentinel + kStride, to);
    if (fill.Filled >= last) return;
    const std::uintptr_t start = std::max(fill.Filled, from);
    Populate(start, std::min(std::max(start, fill.Sentinel), last));
    Populate(std::max(start, std::min(fill.Sentinel + kFillChunk, last)), last);
    fill.Filled = last;
    if (threadHeap && last == to && !fill.Full &&
        to - (from & ~(kThreadHeapSpan - 1)) == kThreadHeapSpan) {
      fill.Full = true;
      ++FFullHeaps;
    }
  }

  // Only spans that still hold a heap: another mapping may have taken the place of one
  // unmapped since.
  void Withdraw() {
    const std::uintptr_t mainEnd = std::min(FMainEnd, MainHeapEnd());
    if (mainEnd > FMainStart) ::madvise(Address(FMainStart), mainEnd - FMainStart, MADV_NOHUGEPAGE);
    if (FSpanCount == 0) return;
    VisitThreadHeaps([this](std::uintptr_t span, std::uintptr_t) {
      if (std::find(FSpans, FSpans + FSpanCount, span) != FSpans + FSpanCount)
        ::madvise(Address(span), kThreadHeapSpan, MADV_NOHUGEPAGE);
    });
  }

  // The main heap's advised range, and the thread heaps' spans advised. The watch's thread
  // alone changes them while it runs.
  const std::uintptr_t FMainStart;
  std::uintptr_t FMainEnd;
  unsigned FMainTrims = gMainHeapTrims.load();
  std::uintptr_t FSpans[kMaxWatchedSpans] = {};
  std::size_t FSpanCount = 0;
  // What of them the filler may fill: the spans before FSpansAdvised, the main heap up to
  // FMainAdvised.
  std::atomic<std::uintptr_t> FMainAdvised;
  std::atomic<std::size_t> FSpansAdvised{0};
  // What was filled ahead of the main heap and of each advised span, and the thread heaps
  // filled up to their ends whose arenas' next heaps have not turned up yet (see Fill). The
  // filler's thread alone uses them.
  TFill FMainFill;
  TFill FFills[kMaxWatchedSpans];
  std::size_t FFullHeaps = 0;
  // Whether a scope asks for the main heap, at the last look; the process's memory, read for the
  // heaps' arenas (-1 when it cannot be). The filler's thread alone uses them.
  bool FMainAsked = false;
  int FMemory = -1;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FStop = false;
  std::thread FThread;
  std::thread FFiller;
};

#else
class THugePageWatch {};
#endif

// Guarded by gReleaseLock: the watch of the outermost TLargeHeapSteps.
std::unique_ptr<THugePageWatch> gHugePageWatch;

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
  // Left out while large steps last: the block's far end, the one page the reservation touches,
  // lies where the huge-page watch advised, so it would hold a huge page whether or not the
  // heap ever grows that far (most heaps of a small comparison do not). Heaps made meanwhile
  // are writable whole anyway.
  if (gHeapsStepping.load(std::memory_order_relaxed)) return;
  // Freed at once: the block joins the free top of the heap, which the kept-heap threshold
  // keeps. volatile so that the pair is not optimised away.
  void* volatile block = std::malloc(size);
  std::free(block);
}

#if defined(__GLIBC__)
namespace {
// Gives back the free top of every heap a thread reserved since the last release.
void ReleaseReservedTops() {
  std::vector<void*> handles;
  {
    THeapHandles& all = HeapHandles();
    const std::lock_guard lock(all.Lock);
    handles.swap(all.Blocks);
    ++all.Round;
  }
  if (!handles.empty()) {
    // glibc shrinks a thread heap's free top only when a large enough block is freed into that
    // heap while the top passes the trim threshold; its trim walks free blocks but leaves those
    // tops be. Each handle is such a block of its own heap, wherever the freeing thread
    // allocates.
    const std::lock_guard lock(gReleaseLock);
    const std::size_t keep = gKeptHeap.load();
    if (keep > kWalkedTop) mallopt(M_TRIM_THRESHOLD, static_cast<int>(kWalkedTop));
    for (void* handle : handles) std::free(handle);
    if (keep > kWalkedTop)
      mallopt(M_TRIM_THRESHOLD,
              static_cast<int>(gReleaseDepth > 0 ? std::min(keep, kReleasedTop) : keep));
  }
}
}  // namespace
#endif

void ReleaseFreedHeap() {
#if defined(__GLIBC__)
  ReleaseReservedTops();
  malloc_trim(0);
#if defined(MADV_HUGEPAGE)
  ++gMainHeapTrims;
#endif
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
  if (gReleaseDepth++ == 0 && gKeptHeap.load() > kReleasedTop) {
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kReleasedTop));
    mallopt(M_MXFAST, 0);
  }
#endif
}

TFreedHeapRelease::~TFreedHeapRelease() {
#if defined(__GLIBC__)
  {
    const std::lock_guard lock(gReleaseLock);
    const std::size_t keep = gKeptHeap.load();
    if (--gReleaseDepth == 0 && keep > kReleasedTop) {
      mallopt(M_TRIM_THRESHOLD, static_cast<int>(keep));
      mallopt(M_MXFAST, static_cast<int>(kDefaultMaxFast));
    }
  }
#endif
  ReleaseFreedHeap();
}

TLargeHeapSteps::TLargeHeapSteps(TStepsEnd end) : FEnd(end) {
#if defined(__GLIBC__)
  const std::lock_guard lock(gReleaseLock);
  if (gStepDepth++ == 0 && gKeptHeap.load() > 0) {
    // The watch first, so that it finds the main heap's end before the first large step.
    try {
      gHugePageWatch = std::make_unique<THugePageWatch>();
    } catch (const std::exception&) {
      // No thread to be had: the heaps grow in small pages.
    }
    mallopt(M_TOP_PAD, static_cast<int>(kHeapStep));
    gHeapsStepping = true;
  }
#endif
}

TLargeHeapSteps::~TLargeHeapSteps() {
#if defined(__GLIBC__)
  bool ended = false;
  {
    const std::lock_guard lock(gReleaseLock);
    if (--gStepDepth == 0 && gKeptHeap.load() > 0) {
      gHeapsStepping = false;
      gHugePageWatch.reset();
      mallopt(M_TOP_PAD, static_cast<int>(kDefaultTopPad));
      ended = true;
    }
  }
  if (!ended) return;
  if (FEnd == TStepsEnd::Tops) {
    ReleaseReservedTops();
    return;
  }
  try {
    ReleaseFreedHeapAside();
  } catch (const std::exception&) {
    // No thread to be had: what the open freed stays kept until the next release.
  }
#endif
}

TFillHeapAhead::TFillHeapAhead() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  if (!gHeapsStepping.load(std::memory_order_relaxed) ||
      !gFillsAhead.load(std::memory_order_relaxed))
    return;
  // The main thread allocates from the main heap; any other from the heaps of its arena, which
  // a block it takes lies in.
  std::uintptr_t ask = kMainHeapAsked;
  if (::gettid() != ::getpid()) {
    void* const block = std::malloc(1);
    ask = reinterpret_cast<std::uintptr_t>(block);
    std::free(block);
    if (ask <= kMainHeapAsked) return;
  }
  for (int slot = 0; slot < kMaxFilledHeaps; ++slot) {
    std::uintptr_t free = 0;
    if (gFillAsks[slot].compare_exchange_strong(free, ask, std::memory_order_acq_rel)) {
      FSlot = slot;
      return;
    }
  }
#endif
}

TFillHeapAhead::~TFillHeapAhead() {
  if (FSlot >= 0) gFillAsks[FSlot].store(0, std::memory_order_release);
}

}  // namespace base
