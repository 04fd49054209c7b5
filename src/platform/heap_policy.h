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

#include <cstddef>

namespace base {

inline constexpr std::size_t kKeptFreedHeap = std::size_t{256} << 20;
inline constexpr std::size_t kOwnMappingSize = std::size_t{32} << 20;

// False when the C library refused a setting (or has none).
bool KeepFreedHeap(std::size_t keep = kKeptFreedHeap, std::size_t ownMapping = kOwnMappingSize);

// Threads other than the main one take their blocks from heaps that glibc grows by what each
// request needs: one mprotect call per new page, each taking the process-wide mapping lock
// that every page fault of every other thread needs too. A worker that allocates a few
// hundred megabytes pays hundreds of thousands of such calls and stalls the other workers.
// ReserveThreadHeap, called at the start of a worker thread, grows the heap the thread uses
// by `size` in one step; under KeepFreedHeap that room stays with the heap, so a later thread
// given the same heap finds it grown. It touches no page (memory is used only when written)
// and does nothing unless KeepFreedHeap took effect.
inline constexpr std::size_t kThreadHeapReserve = std::size_t{24} << 20;
void ReserveThreadHeap(std::size_t size = kThreadHeapReserve);

// Gives the free memory of every heap back to the system. What a closed comparison freed
// lies in the heaps of the threads that built it; the next comparison's threads may take
// other heaps, so memory kept for reuse would add up from one comparison to the next.
// Called once a comparison is closed; nothing to do elsewhere than on glibc.
void ReleaseFreedHeap();

}  // namespace base
