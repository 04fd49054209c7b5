#pragma once

// How the process heap treats memory a closed model gives back.
//
// glibc hands the free top of the heap back to the system once it passes a threshold, and
// raises that threshold only after large blocks have come and gone; blocks above another
// threshold get their own mappings, unmapped on free. A process that opens and closes
// models in turn therefore gives a closed model's memory away and faults every page of the
// next model in again, which costs more than reading the model (page faults are slow on
// virtual machines above all). KeepFreedHeap fixes both thresholds so that freed memory up
// to the given size stays with the process for the next model, and blocks below the
// mapping size come from the heap. It is a choice for the whole program: its main calls it
// once at start, before any model is loaded. Elsewhere than on glibc it does nothing.

#include <chrono>
#include <cstddef>

namespace base {

inline constexpr std::size_t kKeptFreedHeap = std::size_t{256} << 20;
inline constexpr std::size_t kOwnMappingSize = std::size_t{32} << 20;

// The heaps threads allocate from. glibc gives threads heaps of their own, up to eight per
// core, and gives back the free top of no heap but the main one, not even when trimmed (see
// ReleaseFreedHeap): whatever top a comparison's threads left in their heaps stays resident,
// and as the next comparison's threads take heaps in another order, each heap in turn grows
// a top of its own. Ten comparisons of 10,000 elements a side in turn peaked 37-55% above the
// first; with the main heap and one other, 4% (with four, 9%). But threads sharing two heaps
// wait for each other's allocations: the 100,000-element run on eight threads took 30 s
// instead of 20. Speed wins until the comparison allocates less: every worker keeps a heap of
// its own (the count bounds nothing on machines of up to eight cores).
inline constexpr int kThreadHeaps = 64;

// False when the C library refused a setting (or has none).
bool KeepFreedHeap(std::size_t keep = kKeptFreedHeap, std::size_t ownMapping = kOwnMappingSize,
                   int heaps = kThreadHeaps);

// Threads other than the main one take their blocks from heaps that glibc grows by what each
// request needs: one mprotect call per new page, each taking the process-wide mapping lock
// that every page fault of every other thread needs too. A worker that allocates a few
// hundred megabytes pays hundreds of thousands of such calls and stalls the other workers.
// ReserveThreadHeap, called at the start of a worker thread, grows the heap the thread uses
// by `size` in one step; under KeepFreedHeap that room stays with the heap, so a later thread
// given the same heap finds it grown. It touches no page (memory is used only when written)
// and does nothing unless KeepFreedHeap took effect. It also takes the thread's heap a block of
// kHeapHandleSize, once per thread between two releases, by which ReleaseFreedHeap reaches that
// heap's free top. Threads given the heaps of ended ones take blocks of their own: beyond
// kMaxHeapHandles (well above the heaps a process has) the oldest block goes back. While a
// TLargeHeapSteps lives it takes the block alone and grows no heap (see there).
inline constexpr std::size_t kThreadHeapReserve = std::size_t{24} << 20;
inline constexpr std::size_t kHeapHandleSize = std::size_t{64} << 10;
inline constexpr std::size_t kMaxHeapHandles = 4 * kThreadHeaps;
void ReserveThreadHeap(std::size_t size = kThreadHeapReserve);

// Gives the free memory of every heap back to the system: the free blocks inside every heap,
// the main heap's free top, and the free top above kWalkedTop of every heap a thread reserved
// (ReserveThreadHeap) since the last release. glibc shrinks a thread heap's top only as blocks
// are freed into it (see TFreedHeapRelease): what a comparison's last frees and the heaps'
// merging of small freed blocks left there stayed resident after the close, 5-17 MB after
// each run of the 10,000-element comparison, on top of which the next one peaked. The tops of
// heaps no thread reserved stay. Nothing to do elsewhere than on glibc.
inline constexpr std::size_t kWalkedTop = std::size_t{256} << 10;
void ReleaseFreedHeap();

// ReleaseFreedHeap, done on a thread of its own: what the caller freed goes back to the system
// while it goes on, so that neither a close nor the next open waits for the walk of every heap
// (each page run given back is a system call, slow on virtual machines above all). The walk
// starts kAsideReleaseDelay later: a process that ends right after (a command-line run) gives
// its memory back by ending, and does not pay for the walk. A request made while a release is
// pending or walking is served by it, or by one more walk when the running walk may have passed
// the heaps the new request freed into. AwaitFreedHeapRelease starts a pending walk at once and
// returns once it is done: work that allocates much (an open) waits, rather than competing with
// the walk for the heaps' locks and faulting in pages the walk gives away. Nothing to do
// elsewhere than on glibc.
inline constexpr std::chrono::milliseconds kAsideReleaseDelay{250};
void ReleaseFreedHeapAside();
void AwaitFreedHeapRelease();

// What a closed comparison freed lies in the heaps of the threads that built it, much of it
// in their free tops. The next comparison's threads take heaps in another order, so tops kept
// for reuse would add up from one comparison to the next, each heap in turn growing a top of
// its own (ten comparisons in turn peaked 38% above the first). While a TFreedHeapRelease
// lives, every heap's free top above kReleasedTop goes back to the system as blocks are freed
// into it; when it ends, the kept-heap threshold is back and ReleaseFreedHeap gives back the
// free memory inside the heaps. A comparison's close runs inside one. Scopes may nest (the
// outermost one restores); without KeepFreedHeap in effect it only calls ReleaseFreedHeap at
// its end.
//
// Meanwhile small blocks are freed past glibc's fast bins (kept apart unmerged until a large
// free merges them all): the close of the 100,000-element comparison frees some millions, and
// merged where they are freed they took 10-20% less time than gathered and merged in passes.
// The fast bins' size is glibc's own (kDefaultMaxFast) again when the outermost scope ends.
inline constexpr std::size_t kReleasedTop = std::size_t{1} << 20;
inline constexpr std::size_t kDefaultMaxFast = 64 * sizeof(std::size_t) / 4;
class TFreedHeapRelease {
 public:
  TFreedHeapRelease();
  ~TFreedHeapRelease();
  TFreedHeapRelease(const TFreedHeapRelease&) = delete;
  TFreedHeapRelease& operator=(const TFreedHeapRelease&) = delete;
};

// The main heap grows by what a request needs plus a small pad (kDefaultTopPad, glibc's own),
// a thread's heap by what each request needs, one mprotect call per new page; either way a
// system call that takes the process-wide mapping lock every page fault of every other
// thread waits for. Two threads that each build a few hundred megabytes side by side (the two
// sides of a comparison opening) make tens of thousands of them and stall each other's
// faults. While a TLargeHeapSteps lives, the main heap grows kHeapStep at a time and a
// thread's heap made meanwhile is writable whole at once (up to glibc's size of a heap):
// address room only, no page is touched, so resident memory does not grow. Freed tops are
// kept or given back as before: the pad goes back to glibc's own when the outermost scope
// ends. Scopes may nest; without KeepFreedHeap in effect it does nothing.
//
// Each fresh page the heaps are filled with is a fault, about 15 us on a virtual machine: the
// two sides' opens of the 100,000-element comparison took some 200,000 of them. So while a
// TLargeHeapSteps lives, a thread of its own watches the heaps (the main heap's end every
// millisecond, the process's mappings every few) and advises huge pages, where the system gives
// them on advice, for what the main heap grows by and for every thread heap, those of ended
// threads included: one fault then fills 2 MB. Threads' stacks and the main heap below its end
// at the start stay in small pages. The advice ends with the outermost scope: the system's
// background merging of small pages into huge ones would fill in again, in advised ranges, what
// a release gives back, and the tables a comparison run builds last, which make its peak, grew
// 10-20 MB higher beside heaps grown in huge pages. A thread's reservation (ReserveThreadHeap)
// meanwhile grows no heap: the one page it touches, its block's far end, would be a huge page
// held whether or not the heap grows that far.
//
// The system also zeroes each fresh page as a heap's thread first writes it, a fifth of each side
// thread's time in the open of the 100,000-element comparison while six cores stood idle. So
// the watch also fills a heap that grows while the steps last ahead of its thread, in chunks of
// kHeapFillChunk: it faults them in itself (where the system does so on request, Linux 5.14
// on), leaving their contents as they are, and the thread finds them there. A heap is filled
// once it has grown kHeapFillAfter past what it held when the watch first saw it (a thread's
// next heap once it has grown a chunk), and never more than kHeapFilledAhead beyond the chunk
// its thread writes in; idle heaps, and heaps that grow little, are not filled. Only the heaps
// of threads inside a TFillHeapAhead are filled (see there).
// What is filled and not used when the steps end lies in the heaps' free tops: the release
// that follows gives it back, or the work after the open uses it.
//
// When the outermost scope ends, what was freed meanwhile goes back to the system aside
// (ReleaseFreedHeapAside): an open's passing blocks (unpacked members, read buffers, the work of
// threads that ended) lay kept in the heaps, some in huge pages, and the run that follows grew
// beside them rather than into them; ten comparisons in turn each peaked higher than the first
// by what the heaps had kept, in whichever heaps the next open's threads took.
//
// Or, made with TStepsEnd::Tops, only the free tops of the heaps threads reserved go back, at
// once (as ReleaseFreedHeap gives them back), and the free blocks inside the heaps stay. Where
// the blocks that live on lie in huge pages beside free ones, as after a comparison run's
// relations and evaluation, giving back the free pages splits each huge page, and on a virtual
// machine every small page of it then costs a fault again where it is next read, some 20 us:
// the save that followed took 2-4 s more CPU. A heap's top splits one huge page at most. Each
// fresh page is such a fault too: the run's relations, evaluation and element groups, which
// fill most of the pages the run adds, grow the heaps in large steps and huge pages, and end
// them this way.
inline constexpr std::size_t kHeapStep = std::size_t{64} << 20;
inline constexpr std::size_t kHeapFillChunk = std::size_t{2} << 20;
inline constexpr std::size_t kHeapFillAfter = 16 * kHeapFillChunk;
inline constexpr std::size_t kHeapFilledAhead = 5 * kHeapFillChunk;
inline constexpr std::size_t kDefaultTopPad = std::size_t{128} << 10;
enum class TStepsEnd {
  Freed,  // what was freed meanwhile goes back, aside
  Tops,   // the reserved heaps' free tops go back, at once
};
class TLargeHeapSteps {
 public:
  // The outermost scope's choice counts.
  explicit TLargeHeapSteps(TStepsEnd end = TStepsEnd::Freed);
  ~TLargeHeapSteps();
  TLargeHeapSteps(const TLargeHeapSteps&) = delete;
  TLargeHeapSteps& operator=(const TLargeHeapSteps&) = delete;
  // What the work inside turned out to be may call for another end than the one foreseen.
  void EndWith(TStepsEnd end) { FEnd = end; }

 private:
  TStepsEnd FEnd;
};

// The heap of the thread that makes a TFillHeapAhead, and the heaps its arena goes on to, are
// filled ahead (see TLargeHeapSteps) while the scope lives; no other heap is. Filling every
// heap that grew filled those of other threads too (the pool's workers grow theirs while the
// models are read, then stop): what lay filled and unused in them stayed resident through the
// run, as no release reaches the free top of a heap no thread reserved, and the
// 100,000-element comparison peaked some 20 MB higher. The threads that build a side's
// elements, whose heaps grow by hundreds of megabytes, ask. Up to kMaxFilledHeaps threads at a
// time; beyond, a scope does nothing, as it does outside large steps and where the system fills
// nothing on request.
inline constexpr int kMaxFilledHeaps = 8;
class TFillHeapAhead {
 public:
  TFillHeapAhead();
  ~TFillHeapAhead();
  TFillHeapAhead(const TFillHeapAhead&) = delete;
  TFillHeapAhead& operator=(const TFillHeapAhead&) = delete;

 private:
  int FSlot = -1;
};

}  // namespace base
