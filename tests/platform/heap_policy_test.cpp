#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/file_utils.h"
#include "platform/heap_policy.h"

#if defined(__GLIBC__)
// Memory freed in small pieces stays with the process: the heap does not shrink back.
TEST(HeapPolicy, FreedMemoryStaysForTheNextModel) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators take no malloc settings";
#endif
  EXPECT_FALSE(base::KeepFreedHeap(std::size_t{1} << 40));
  EXPECT_FALSE(base::KeepFreedHeap(base::kKeptFreedHeap, base::kOwnMappingSize, 0));
  ASSERT_TRUE(base::KeepFreedHeap());
  constexpr std::size_t kPiece = 1000, kTotal = std::size_t{64} << 20;
  {
    std::vector<std::unique_ptr<char[]>> pieces;
    for (std::size_t n = 0; n < kTotal; n += kPiece) {
      pieces.emplace_back(new char[kPiece]);
      pieces.back()[0] = 1;
    }
  }
  EXPECT_GE(mallinfo2().arena, kTotal);
}

// A worker that reserved its heap ahead works inside it: its allocations grow no heap (each
// growth is a system call taking the process-wide mapping lock).
TEST(HeapPolicy, AThreadsReservedHeapHoldsItsWork) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators take no malloc settings";
#endif
  ASSERT_TRUE(base::KeepFreedHeap());
  std::size_t before = 0, reserved = 0, worked = 0;
  std::thread worker([&] {
    before = mallinfo2().arena;
    base::ReserveThreadHeap();
    reserved = mallinfo2().arena;
    constexpr std::size_t kPiece = 1000, kTotal = base::kThreadHeapReserve * 3 / 4;
    std::vector<std::unique_ptr<char[]>> pieces;
    pieces.reserve(kTotal / kPiece);
    for (std::size_t n = 0; n < kTotal; n += kPiece) {
      pieces.emplace_back(new char[kPiece]);
      pieces.back()[0] = 1;
    }
    worked = mallinfo2().arena;
  });
  worker.join();
  EXPECT_GE(reserved, before);
  EXPECT_EQ(worked, reserved);
}
#endif

#if defined(__GLIBC__)
// Blocks a worker thread allocated and the main thread freed: the worker's heap keeps the freed
// memory as its free top unless a TFreedHeapRelease is open while they are freed (the heap
// sizes mallinfo2 sums shrink only when a top goes back to the system).
TEST(HeapPolicy, AReleaseGivesBackTheFreeTopsOfThreadHeaps) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators take no malloc settings";
#endif
  ASSERT_TRUE(base::KeepFreedHeap());
  constexpr std::size_t kPiece = 1000, kCount = 16000, kTotal = kPiece * kCount;
  const auto freedHeap = [&](bool release) {
    std::vector<std::unique_ptr<char[]>> pieces;
    std::thread worker([&] {
      // Reserved exactly: a list grown past the last piece would lie between the pieces and
      // the top and keep them from it.
      pieces.reserve(kCount);
      for (std::size_t n = 0; n < kCount; ++n) {
        pieces.emplace_back(new char[kPiece]);
        pieces.back()[0] = 1;
      }
    });
    worker.join();
    // What earlier work left in the main heap goes first: only the worker's heap is measured.
    base::ReleaseFreedHeap();
    const std::size_t before = mallinfo2().arena;
    if (release) {
      const base::TFreedHeapRelease scope;
      pieces.clear();
    } else {
      pieces.clear();
      base::ReleaseFreedHeap();
    }
    const std::size_t after = mallinfo2().arena;
    return before > after ? before - after : 0;
  };
  EXPECT_LT(freedHeap(false), kTotal / 2);
  EXPECT_GT(freedHeap(true), kTotal / 4 * 3);
}
#endif

#if defined(__GLIBC__)
// Small blocks freed while a TFreedHeapRelease lives merge at once, none waits in a fast bin;
// once it ends the fast bins take them again.
TEST(HeapPolicy, AReleaseFreesSmallBlocksPastTheFastBinsWhileItLasts) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators take no malloc settings";
#endif
  ASSERT_TRUE(base::KeepFreedHeap());
  // Bytes the freed small blocks added to the fast bins (more than the thread's cache holds).
  const auto fastBinGrowth = [] {
    std::vector<void*> blocks(4000);
    for (auto& block : blocks) block = std::malloc(24);
    const std::size_t before = mallinfo2().fsmblks;
    for (void* block : blocks) std::free(block);
    const std::size_t after = mallinfo2().fsmblks;
    return after > before ? after - before : 0;
  };
  {
    const base::TFreedHeapRelease outer;
    {
      const base::TFreedHeapRelease inner;
      EXPECT_EQ(fastBinGrowth(), 0u);
    }
    EXPECT_EQ(fastBinGrowth(), 0u);
  }
  EXPECT_GT(fastBinGrowth(), 24u * 1000);
}
#endif

#if defined(__GLIBC__)
// A worker that reserved its heap and freed its work itself leaves it as the heap's free top,
// which the heap keeps under the kept-heap policy; a release gives it back, also in a second
// round on the same thread (each release hands back the heap's way in, the next reservation
// takes a new one).
TEST(HeapPolicy, AReleaseGivesBackTheFreeTopOfAReservedThreadHeap) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators take no malloc settings";
#endif
  ASSERT_TRUE(base::KeepFreedHeap());
  constexpr std::size_t kPiece = 1000, kCount = 16000, kTotal = kPiece * kCount;
  std::size_t kept[2] = {}, released[2] = {};
  std::thread worker([&] {
    std::vector<std::unique_ptr<char[]>> pieces;
    pieces.reserve(kCount);
    for (int round = 0; round < 2; ++round) {
      base::ReserveThreadHeap();
      const std::size_t start = mallinfo2().arena;
      for (std::size_t n = 0; n < kCount; ++n) {
        pieces.emplace_back(new char[kPiece]);
        pieces.back()[0] = 1;
      }
      pieces.clear();
      // The main heap's top and the free blocks inside the heaps go first: only the top of the
      // worker's heap is measured.
      malloc_trim(0);
      const std::size_t before = mallinfo2().arena;
      base::ReleaseFreedHeap();
      const std::size_t after = mallinfo2().arena;
      kept[round] = before > start ? before - start : 0;
      released[round] = before > after ? before - after : 0;
    }
  });
  worker.join();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_LT(kept[round], kTotal / 4);  // the work fitted in the reserved heap
    EXPECT_GT(released[round], kTotal / 4 * 3);
  }
}
#endif

#if defined(__GLIBC__)
// Threads that reserve their heaps one after another, with no release between them, each take
// a block to reach their heap by; the blocks kept stay bounded however many threads come.
TEST(HeapPolicy, ReservationsWithoutAReleaseKeepBoundedBlocks) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators take no malloc settings";
#endif
  ASSERT_TRUE(base::KeepFreedHeap());
  base::ReleaseFreedHeap();
  const std::size_t before = mallinfo2().uordblks;
  constexpr std::size_t kThreads = 3 * base::kMaxHeapHandles;
  for (std::size_t n = 0; n < kThreads; ++n) std::thread([] { base::ReserveThreadHeap(); }).join();
  const std::size_t held = mallinfo2().uordblks - std::min(before, mallinfo2().uordblks);
  EXPECT_GE(held, base::kMaxHeapHandles * base::kHeapHandleSize);
  EXPECT_LT(held, (base::kMaxHeapHandles + 8) * base::kHeapHandleSize);
  base::ReleaseFreedHeap();
  EXPECT_LT(mallinfo2().uordblks, before + 8 * base::kHeapHandleSize);
}
#endif

#if defined(__GLIBC__)
namespace {
std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}
}  // namespace

// Memory freed in small pieces stays resident under the kept-heap policy until a release made
// aside walks the heaps; once it is awaited, the memory is back with the system, also when a
// second request came while the first was pending.
TEST(HeapPolicy, AReleaseMadeAsideIsDoneOnceAwaited) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators take no malloc settings";
#endif
  ASSERT_TRUE(base::KeepFreedHeap());
  base::AwaitFreedHeapRelease();  // nothing pending: returns at once
  constexpr std::size_t kPiece = 1000, kCount = 48000, kTotal = kPiece * kCount;
  std::vector<std::unique_ptr<char[]>> pieces;
  pieces.reserve(2 * kCount);
  for (std::size_t n = 0; n < 2 * kCount; ++n) {
    pieces.emplace_back(new char[kPiece]);
    std::memset(pieces.back().get(), 1, kPiece);
  }
  // Held to the end: the freed pieces lie below it, inside the heap rather than at its top.
  const std::unique_ptr<char[]> last(new char[kPiece]);
  last[0] = 1;
  const std::size_t before = ResidentBytes();
  for (std::size_t n = 0; n < kCount; ++n) pieces[n].reset();
  base::ReleaseFreedHeapAside();
  for (std::size_t n = kCount; n < 2 * kCount; ++n) pieces[n].reset();
  base::ReleaseFreedHeapAside();
  base::AwaitFreedHeapRelease();
  const std::size_t after = ResidentBytes();
  EXPECT_GT(before > after ? before - after : 0, kTotal * 3 / 2);
}

// A command-line run ends while the release it started aside still waits out its delay; under
// load the end can take longer than the delay, and the release then wakes after the library's
// statics went. The probe holds its end back until the release has run: it must end cleanly
// (it crashed in the release, freeing what a destroyed list of heap blocks still pointed at).
TEST(HeapPolicy, AReleaseAsideThatWakesWhileTheProcessEndsEndsCleanly) {
  const std::string probe = base::GetExePath() + "heap_exit_probe";
  const int status = std::system(probe.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << probe << ": " << status;
}
#endif

#if defined(__GLIBC__)
namespace {
// How far the main heap's end moves when it must grow for blocks of `block` bytes: blocks are
// taken (untouched) until it moves, then freed.
std::size_t MainHeapGrowth(std::size_t block) {
  std::vector<void*> blocks;
  const auto* start = static_cast<const char*>(sbrk(0));
  const char* end = start;
  for (int n = 0; n < 64 && end == start; ++n) {
    blocks.push_back(std::malloc(block));
    end = static_cast<const char*>(sbrk(0));
  }
  for (void* b : blocks) std::free(b);
  return static_cast<std::size_t>(end - start);
}
}  // namespace

// Inside the scope the main heap grows a large step at a time (address room only); once the
// scope ends it grows by what is asked again, so that a closed comparison's tops are given back
// as before.
TEST(HeapPolicy, LargeHeapStepsLastAsLongAsTheirScope) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators take no malloc settings";
#endif
  ASSERT_TRUE(base::KeepFreedHeap());
  constexpr std::size_t kBlock = std::size_t{8} << 20;
  {
    const base::TLargeHeapSteps outer;
    {
      const base::TLargeHeapSteps inner;
    }
    EXPECT_GE(MainHeapGrowth(kBlock), base::kHeapStep);  // the inner scope's end kept the outer's
  }
  EXPECT_LT(MainHeapGrowth(kBlock), base::kHeapStep);
}
#endif

#if defined(__GLIBC__)
namespace {
bool HugePagesOnAdvice() {
  std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(enabled, modes);
  return modes.find("[always]") != std::string::npos ||
         modes.find("[madvise]") != std::string::npos;
}

struct TMapping {
  bool Found = false;
  bool Advised = false;  // huge pages asked for
  std::size_t Huge = 0;  // bytes the process's huge pages grew by while it was filled
  std::uintptr_t End = 0;
};

// The mapping of /proc/self/smaps that holds `address`.
TMapping MappingOf(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  TMapping mapping;
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long long start = 0, end = 0;
    char dash = 0;
    std::istringstream head(line);
    if (line.find(':') > line.find(' ') && head >> std::hex >> start >> dash >> end &&
        dash == '-') {
      if (inside) break;
      inside = start <= at && at < end;
      mapping.Found = inside;
      mapping.End = static_cast<std::uintptr_t>(end);
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      mapping.Advised = (line + " ").find(" hg ") != std::string::npos;
    }
  }
  return mapping;
}

// The process's memory in huge pages.
std::size_t HugeBytes() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  for (std::string line; std::getline(rollup, line);)
    if (line.rfind("AnonHugePages:", 0) == 0) return std::stoull(line.substr(14)) * 1024;
  return 0;
}

// Pieces of kPiece bytes, written, up to `total` of them at or above `from`: pieces below it
// fill the room the heap had before.
std::vector<std::unique_ptr<char[]>> Filled(std::size_t total, const char* from = nullptr) {
  constexpr std::size_t kPiece = 1000;
  std::vector<std::unique_ptr<char[]>> pieces;
  pieces.reserve(total / kPiece);
  for (std::size_t n = 0; n < total;) {
    pieces.emplace_back(new char[kPiece]);
    std::memset(pieces.back().get(), 1, kPiece);
    if (pieces.back().get() >= from) n += kPiece;
  }
  return pieces;
}
}  // namespace

// While the large steps last, what the main heap grows by and the heaps of threads are backed
// by huge pages: each fault fills 2 MB instead of 4 KB. The advice ends with the scope, and a
// release gives the memory back as before.
TEST(HeapPolicy, LargeHeapStepsFillHeapsWithHugePagesWhileTheyLast) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators take no malloc settings";
#endif
  if (!HugePagesOnAdvice()) GTEST_SKIP() << "the system gives no huge pages on advice";
  ASSERT_TRUE(base::KeepFreedHeap());
  base::ReleaseFreedHeap();
  constexpr std::size_t kTotal = std::size_t{48} << 20;
  // The watch looks every millisecond or so: a heap's first pages may come before it does.
  constexpr auto kWatched = std::chrono::milliseconds(100);
  std::vector<std::unique_ptr<char[]>> mainPieces, threadPieces;
  const std::unique_ptr<char[]> before(new char[1000]);
  TMapping mainHeap, threadHeap, threadStack;
  {
    const auto* const mainEnd = static_cast<const char*>(sbrk(0));
    const base::TLargeHeapSteps steps;
    mainPieces = Filled(1000, mainEnd);  // the main heap grows a step
    std::this_thread::sleep_for(kWatched);
    std::size_t huge = HugeBytes();
    for (auto& piece : Filled(kTotal, mainEnd)) mainPieces.push_back(std::move(piece));
    mainHeap = MappingOf(mainPieces.back().get());
    mainHeap.Huge = HugeBytes() - std::min(huge, HugeBytes());
    std::thread([&] {
      base::ReserveThreadHeap();  // the thread's heap is made, or one of an ended thread taken
      std::this_thread::sleep_for(kWatched);
      huge = HugeBytes();
      threadPieces = Filled(kTotal);
      threadHeap = MappingOf(threadPieces.back().get());
      threadHeap.Huge = HugeBytes() - std::min(huge, HugeBytes());
      const char onStack = 1;
      threadStack = MappingOf(&onStack);
    }).join();
  }
  for (const TMapping* heap : {&mainHeap, &threadHeap}) {
    SCOPED_TRACE(heap == &mainHeap ? "main heap" : "thread heap");
    ASSERT_TRUE(heap->Found);
    EXPECT_TRUE(heap->Advised);
    // Room a heap taken from an ended thread had left in small pages is filled first.
    EXPECT_GT(heap->Huge, kTotal / 4);
  }
  // What the main heap held before is left as it was, and so are threads' stacks.
  EXPECT_FALSE(MappingOf(before.get()).Advised);
  EXPECT_TRUE(threadStack.Found);
  EXPECT_FALSE(threadStack.Advised);
  EXPECT_FALSE(MappingOf(mainPieces.back().get()).Advised);
  EXPECT_FALSE(MappingOf(threadPieces.back().get()).Advised);

  // Held to the end so that the freed pieces lie inside the heap, where only the release's walk
  // reaches them.
  const std::unique_ptr<char[]> last(new char[1000]);
  const std::size_t held = ResidentBytes();
  mainPieces.clear();
  threadPieces.clear();
  base::ReleaseFreedHeap();
  const std::size_t released = held > ResidentBytes() ? held - ResidentBytes() : 0;
  EXPECT_GT(released, 2 * kTotal * 3 / 4);
}
#endif

#if defined(__GLIBC__)
// A worker that reserves its heap while the large steps last, the heap advised by then, is held
// to the memory it uses: the reservation holds no huge page far ahead of it, and the heap is
// still reached by a release.
TEST(HeapPolicy, AReservationWhileLargeStepsLastHoldsNoHugePageAhead) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators take no malloc settings";
#endif
  if (!HugePagesOnAdvice()) GTEST_SKIP() << "the system gives no huge pages on advice";
  ASSERT_TRUE(base::KeepFreedHeap());
  base::ReleaseFreedHeap();
  constexpr std::size_t kPiece = 1000, kCount = 16000;
  std::size_t held = 0;
  std::vector<std::unique_ptr<char[]>> pieces;
  {
    const base::TLargeHeapSteps steps;
    std::thread([&] {
      pieces.emplace_back(new char[kPiece]);  // the thread's heap, new or of an ended thread
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // seen by the watch
      const std::size_t huge = HugeBytes();
      base::ReserveThreadHeap();
      held = HugeBytes() - std::min(huge, HugeBytes());
      pieces.reserve(kCount);
      for (std::size_t n = 1; n < kCount; ++n) {
        pieces.emplace_back(new char[kPiece]);
        pieces.back()[0] = 1;
      }
    }).join();
  }
  EXPECT_EQ(held, 0u);
  const std::size_t before = mallinfo2().arena;
  {
    const base::TFreedHeapRelease scope;
    pieces.clear();
    pieces.shrink_to_fit();
  }
  const std::size_t after = mallinfo2().arena;
  EXPECT_GT(before > after ? before - after : 0, kPiece * kCount / 4 * 3);
}
#endif

#if defined(__GLIBC__)
// What was freed while the large steps lasted, in the main heap and in the heap of a worker that
// ended, goes back to the system once the steps end, on a thread of its own: kept, the next
// work grew beside it.
TEST(HeapPolicy, TheEndOfLargeStepsGivesWhatWasFreedBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators take no malloc settings";
#endif
  ASSERT_TRUE(base::KeepFreedHeap());
  base::AwaitFreedHeapRelease();
  base::ReleaseFreedHeap();
  constexpr std::size_t kTotal = std::size_t{32} << 20;
  std::unique_ptr<char[]> last;
  std::size_t before = 0;
  {
    const base::TLargeHeapSteps steps;
    std::vector<std::unique_ptr<char[]>> pieces = Filled(kTotal);
    // Held on: the freed pieces lie inside the main heap, not at its top.
    last.reset(new char[1000]);
    last[0] = 1;
    std::thread([] {
      base::ReserveThreadHeap();
      auto work = Filled(kTotal);
    }).join();
    pieces.clear();
    before = ResidentBytes();
  }
  base::AwaitFreedHeapRelease();
  const std::size_t after = ResidentBytes();
  EXPECT_GT(before > after ? before - after : 0, 2 * kTotal * 3 / 4);
}
#endif

#if defined(__GLIBC__)
// Large steps that end with the heaps' tops give back the free top of a heap a worker reserved,
// at once, and keep the free blocks inside the heaps resident: giving those back would split the
// huge pages of the blocks that live on beside them.
TEST(HeapPolicy, LargeHeapStepsEndingWithTheTopsKeepTheFreeBlocksInside) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators take no malloc settings";
#endif
  ASSERT_TRUE(base::KeepFreedHeap());
  base::AwaitFreedHeapRelease();
  base::ReleaseFreedHeap();
  constexpr std::size_t kBlock = std::size_t{16} << 20;
  const auto resident = [](const char* from, std::size_t size) {
    std::size_t bytes = 0;
    const auto start = reinterpret_cast<std::uintptr_t>(from);
    for (std::uintptr_t page = (start + 4095) & ~std::uintptr_t{4095}; page + 4096 <= start + size;
         page += 4096) {
      unsigned char in = 0;
      if (mincore(reinterpret_cast<void*>(page), 4096, &in) == 0 && (in & 1) != 0) bytes += 4096;
    }
    return bytes;
  };
  const char *inside = nullptr, *top = nullptr;
  std::unique_ptr<char[]> held;
  {
    const base::TLargeHeapSteps steps(base::TStepsEnd::Tops);
    std::thread([&] {
      base::ReserveThreadHeap();
      std::unique_ptr<char[]> below(new char[kBlock]);
      held.reset(new char[kBlock / 16]);
      std::unique_ptr<char[]> above(new char[kBlock]);
      std::memset(below.get(), 1, kBlock);
      std::memset(held.get(), 1, kBlock / 16);
      std::memset(above.get(), 1, kBlock);
      inside = below.get();
      top = above.get();
    }).join();
  }
  ASSERT_LT(inside, held.get());
  ASSERT_LT(held.get(), top);
  EXPECT_GT(resident(inside, kBlock), kBlock / 4 * 3);
  EXPECT_LT(resident(top, kBlock), kBlock / 4);
  held.reset();
  base::ReleaseFreedHeap();
}
#endif

#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
namespace {
constexpr std::size_t kPageBytes = 4096;

// False on systems that fault no range in on request.
bool FillsOnRequest() {
  void* const probe =
      mmap(nullptr, kPageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return false;
  const bool filled = madvise(probe, kPageBytes, MADV_POPULATE_WRITE) == 0;
  munmap(probe, kPageBytes);
  return filled;
}

// Bytes of [from, to) in resident pages; pages not mapped count as not resident.
std::size_t ResidentIn(std::uintptr_t from, std::uintptr_t to) {
  std::size_t resident = 0;
  for (std::uintptr_t page = from & ~(kPageBytes - 1); page < to; page += kPageBytes) {
    unsigned char in = 0;
    if (mincore(reinterpret_cast<void*>(page), kPageBytes, &in) == 0 && (in & 1) != 0)
      resident += kPageBytes;
  }
  return resident;
}

std::size_t ThreadFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<std::size_t>(usage.ru_minflt);
}

struct TGrowth {
  std::vector<std::unique_ptr<char[]>> Pieces;
  std::uintptr_t Front = 0;  // the end of the highest piece
  std::size_t Faults = 0;    // the thread's faults while the heap grew past `from` + `lead`
  std::size_t Chunks = 0;    // chunks entered past `from` + `lead`
  std::size_t FoundIn = 0;   // of those, the ones in memory before the thread wrote to them
};

// Grows the heap of the calling thread by `total` above `from` in written pieces, pausing at every
// chunk as a thread that does work between its allocations would. When filled is expected, the
// pause lasts until the chunk after the one entered is in (at most 250 ms): on a loaded machine
// the filler may be slower than a fixed pause, which is timing, not the filling under test.
TGrowth GrowHeap(std::uintptr_t from, std::size_t lead, std::size_t total, bool filled = false) {
  constexpr std::size_t kPiece = 64 << 10;
  TGrowth growth;
  growth.Pieces.reserve(2 * total / kPiece);
  std::size_t faultsFrom = 0;
  bool counting = false;
  while (growth.Front < from + total) {
    growth.Pieces.emplace_back(new char[kPiece]);
    char* const piece = growth.Pieces.back().get();
    std::memset(piece, static_cast<int>(growth.Pieces.size() & 0x7f) | 1, kPiece);
    const auto at = reinterpret_cast<std::uintptr_t>(piece);
    growth.Front = std::max(growth.Front, at + kPiece);
    if (!counting && growth.Front >= from + lead) {
      counting = true;
      faultsFrom = ThreadFaults();
    }
    if (at / base::kHeapFillChunk != (at + kPiece) / base::kHeapFillChunk) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const std::uintptr_t next = ((at + kPiece) / base::kHeapFillChunk + 1) * base::kHeapFillChunk;
      for (int waited = 20; filled && waited < 250 && ResidentIn(next, next + kPageBytes) == 0;
           ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (counting && next < from + total) {
        ++growth.Chunks;
        if (ResidentIn(next, next + kPageBytes) != 0) ++growth.FoundIn;
      }
    }
  }
  growth.Faults = ThreadFaults() - faultsFrom;
  return growth;
}

bool PiecesIntact(const TGrowth& growth) {
  for (std::size_t n = 0; n < growth.Pieces.size(); ++n) {
    const char* const piece = growth.Pieces[n].get();
    const char expected = static_cast<char>(((n + 1) & 0x7f) | 1);
    if (piece[0] != expected || piece[(64 << 10) - 1] != expected) return false;
  }
  return true;
}
}  // namespace

// While the large steps last, the heap of a thread that asks finds the pages it grows into
// faulted in already, no further ahead than the bound, the blocks it wrote unchanged and fresh
// blocks zero; a release gives back what was filled and not used. A heap whose thread did not
// ask, and any heap outside the steps, is not filled.
TEST(HeapPolicy, LargeHeapStepsFillAGrowingHeapAheadOfAThreadThatAsks) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators take no malloc settings";
#endif
  if (!FillsOnRequest()) GTEST_SKIP() << "the system faults in no range on request";
  ASSERT_TRUE(base::KeepFreedHeap());
  base::AwaitFreedHeapRelease();
  base::ReleaseFreedHeap();
  constexpr std::size_t kLead = base::kHeapFillAfter + 2 * base::kHeapFillChunk;
  constexpr std::size_t kTotal = kLead + (std::size_t{32} << 20);
  constexpr auto kCaughtUp = std::chrono::milliseconds(50);
  const std::size_t pageFaultsPerChunk =
      HugePagesOnAdvice() ? 1 : base::kHeapFillChunk / kPageBytes;
  const std::size_t unfilledFaults = (kTotal - kLead) / base::kHeapFillChunk * pageFaultsPerChunk;

  {
    SCOPED_TRACE("the main thread asks");
    std::uintptr_t filledFrom = 0;
    {
      const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));  // fresh room above
      const base::TLargeHeapSteps steps;
      const base::TFillHeapAhead asked;
      const TGrowth growth = GrowHeap(start, kLead, kTotal, true);
      // Without the filling the thread would find no chunk above the lead in memory; with it,
      // two in three (the third it faults itself, which tells the filler how far it got). How
      // many faults that saves depends on the huge pages a loaded machine has to give.
      EXPECT_GE(growth.FoundIn, growth.Chunks / 3);
      EXPECT_GT(growth.Chunks, 8u);
      std::this_thread::sleep_for(kCaughtUp);
      filledFrom = (growth.Front + base::kHeapFillChunk - 1) & ~(base::kHeapFillChunk - 1);
      const auto heapEnd = reinterpret_cast<std::uintptr_t>(sbrk(0));
      EXPECT_GE(ResidentIn(filledFrom, filledFrom + base::kHeapFilledAhead), base::kHeapFillChunk);
      EXPECT_EQ(ResidentIn(filledFrom + base::kHeapFilledAhead, heapEnd), 0u);
      EXPECT_TRUE(PiecesIntact(growth));
      // Blocks cut from the filled room are zero, as calloc takes fresh room to be.
      std::vector<std::unique_ptr<void, decltype(&std::free)>> zeroed;
      bool allZero = true;
      for (int n = 0; n < 8; ++n) {
        zeroed.emplace_back(std::calloc(1, 1 << 20), &std::free);
        const auto* bytes = static_cast<const unsigned char*>(zeroed.back().get());
        allZero = allZero && bytes &&
                  std::all_of(bytes, bytes + (1 << 20), [](unsigned char b) { return b == 0; });
      }
      EXPECT_TRUE(allZero);
    }
    // The release that follows the steps gives the room filled ahead back. The trimmed heap's
    // top keeps its header and the pad above what is in use, which may lie in that room: a few
    // pages, never a chunk filled ahead.
    base::AwaitFreedHeapRelease();
    EXPECT_LT(ResidentIn(filledFrom + base::kHeapFillChunk, filledFrom + base::kHeapFilledAhead),
              base::kHeapFillChunk / 2);
  }

  // The main heap grows as above with no scope asking for it, inside the steps (another thread
  // asks for its own heap meanwhile) and outside them: its thread faults its pages itself and
  // finds nothing ahead.
  for (const bool stepping : {true, false}) {
    SCOPED_TRACE(stepping ? "not asked, inside the steps" : "outside the steps");
    base::ReleaseFreedHeap();
    const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
    std::optional<base::TLargeHeapSteps> steps;
    if (stepping) steps.emplace();
    std::atomic<bool> done{false};
    std::thread other([&done] {
      const base::TFillHeapAhead asked;
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const TGrowth growth = GrowHeap(start, kLead, kTotal);
    std::this_thread::sleep_for(kCaughtUp);
    done = true;
    other.join();
    // The huge page the thread last faulted may reach past its front.
    const std::uintptr_t front =
        (growth.Front + base::kHeapFillChunk - 1) & ~(base::kHeapFillChunk - 1);
    EXPECT_EQ(ResidentIn(front, reinterpret_cast<std::uintptr_t>(sbrk(0))), 0u);
    EXPECT_GE(growth.Faults, unfilledFaults / 2);
    EXPECT_TRUE(PiecesIntact(growth));
  }
}

// A thread other than the main one that asks has the heap of its arena filled ahead: it faults
// few of the pages it grows into itself. Only a heap writable whole is filled (one made while
// the steps last); a thread given the heap of one that ended before may grow a page at a time.
TEST(HeapPolicy, LargeHeapStepsFillTheHeapOfAnAskingThread) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators take no malloc settings";
#endif
  if (!FillsOnRequest()) GTEST_SKIP() << "the system faults in no range on request";
  ASSERT_TRUE(base::KeepFreedHeap());
  base::AwaitFreedHeapRelease();
  base::ReleaseFreedHeap();
  constexpr std::size_t kLead = base::kHeapFillAfter + 2 * base::kHeapFillChunk;
  // As far as one heap holds: the thread leaves one chunk in three to fault itself.
  constexpr std::size_t kTotal = kLead + (std::size_t{24} << 20);
  constexpr std::uintptr_t kHeapSpan = std::uintptr_t{64} << 20;
  TGrowth growth;
  bool writableWhole = false;
  {
    const base::TLargeHeapSteps steps;
    // Threads that hold the heaps of ended ones meanwhile, so that the measured one is given a
    // heap made now.
    std::atomic<bool> done{false};
    std::vector<std::thread> holders;
    for (int n = 0; n < 24; ++n)
      holders.emplace_back([&done] {
        void* volatile held = std::malloc(64);
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::free(held);
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::thread([&] {
      const base::TFillHeapAhead asked;
      const std::unique_ptr<char[]> probe(new char[64]);  // where the thread's heap is used up to
      growth = GrowHeap(reinterpret_cast<std::uintptr_t>(probe.get()), kLead, kTotal, true);
      const auto last = reinterpret_cast<std::uintptr_t>(growth.Pieces.back().get());
      writableWhole =
          MappingOf(growth.Pieces.back().get()).End >= (last & ~(kHeapSpan - 1)) + kHeapSpan;
    }).join();
    done = true;
    for (auto& holder : holders) holder.join();
  }
  if (!writableWhole) GTEST_SKIP() << "the thread was given a heap that grows a page at a time";
  EXPECT_GE(growth.FoundIn, growth.Chunks / 3);
  EXPECT_GT(growth.Chunks, 4u);
  EXPECT_TRUE(PiecesIntact(growth));
}
#endif

#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
// A heap that a release shrank keeps its room writable beyond the size glibc knows of, and glibc
// grows into it only as its blocks need: the filler fills no further than that size, so that
// the release after the steps gives back all it filled. Pages filled beyond stayed with the
// heap through every later release.
TEST(HeapPolicy, LargeHeapStepsLeaveNothingFilledBeyondAShrunkHeapsEnd) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators take no malloc settings";
#endif
  if (!FillsOnRequest()) GTEST_SKIP() << "the system faults in no range on request";
  ASSERT_TRUE(base::KeepFreedHeap());
  base::AwaitFreedHeapRelease();
  base::ReleaseFreedHeap();
  constexpr std::size_t kTotal = base::kHeapFillAfter + 4 * base::kHeapFillChunk;
  std::uintptr_t front = 0, writableEnd = 0;
  TGrowth growth;
  std::thread worker([&] {
    {
      // Grown writable beyond what the steps grow it by, then shrunk by a release.
      base::ReserveThreadHeap();  // the heap's way in for the release
      constexpr std::size_t kPiece = 64 << 10;
      std::vector<std::unique_ptr<char[]>> room;
      for (std::size_t n = 0; n < (kTotal + 8 * base::kHeapFillChunk) / kPiece; ++n)
        room.emplace_back(new char[kPiece]);
    }
    base::ReleaseFreedHeap();
    const std::unique_ptr<char[]> probe(new char[64]);
    writableEnd = MappingOf(probe.get()).End;
    {
      const base::TLargeHeapSteps steps;
      const base::TFillHeapAhead asked;
      base::ReserveThreadHeap();  // the heap's way in for the release after the steps
      growth = GrowHeap(reinterpret_cast<std::uintptr_t>(probe.get()), 0, kTotal);
    }
    base::AwaitFreedHeapRelease();
    front = (growth.Front + base::kHeapFillChunk - 1) & ~(base::kHeapFillChunk - 1);
  });
  worker.join();
  if (writableEnd < front + 2 * base::kHeapFillChunk)
    GTEST_SKIP() << "the thread's heap was not writable beyond its growth";
  EXPECT_LT(ResidentIn(front, writableEnd), base::kHeapFillChunk);
  EXPECT_TRUE(PiecesIntact(growth));
}
#endif
