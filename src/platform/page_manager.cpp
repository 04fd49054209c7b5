// Paged file layout. Integers are 32-bit little-endian, signed unless said otherwise; G is
// the global data size fixed at creation.
//
//   offset          size  field
//   0               8     magic "HQB00001" ("HQB~0001" while a session has written to it)
//   8               4     G
//   12              4     end offset: where the next page goes (20 + G + 8192 when new)
//   16              4     reserved size: multiple of 1 MiB, >= end offset; file size at close
//   20              G     global data area
//   20 + G          4096  index page 0
//   20 + G + 4096   4096  index page 1
//   20 + G + 8192   4096  pages, packed up to the end offset
//
// Index page (no page header):
//   0     4     map pages in use (0..409)
//   4     818   order: 409 u16 slot numbers, slots in use first (most used first), then free
//   822   2     padding (zero)
//   824   3272  409 slots of 8 bytes: used entries of the map page (0..680), its file offset
//
// Page header (every page but the index pages):
//   0   4   page type: 2 B+ tree node, 3 block page, 5 map page
//   4   4   the page's own id
//   8   4   previous page in its chain (0 none)
//   12  4   next page in its chain (0 none)
//
// Map page payload:
//   16    1360  free-entry stack: 680 u16 entry numbers (0..679 when new)
//   1376  2720  680 file offsets, by entry number (0 = free)
//
// Page id = 2^23 + (i0 << 19) + (slot << 10) + entry: i0 the index page (0, 1), slot 0..408,
// entry 0..679, or 1023 for the map page itself.

#include "platform/page_manager.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>
#include <type_traits>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "base/memory_image.h"
#include "base/stream.h"
#include "platform/heap_policy.h"
#include "platform/large_alloc.h"

namespace zeb {

using detail::GetI32;
using detail::GetU16;
using detail::PutI32;
using detail::PutU16;

namespace {

constexpr char kMagic[8] = {'H', 'Q', 'B', '0', '0', '0', '0', '1'};
constexpr char kOpenMagic[8] = {'H', 'Q', 'B', '~', '0', '0', '0', '1'};
constexpr std::int32_t kFileHeaderSize = 20;
constexpr std::int64_t kReserveStep = 1048576;
// Most pages one read-ahead read takes at once.
constexpr std::size_t kReadAheadRun = 32;
// Frames of pages read ahead and used once: two of the block manager's read-ahead batches.
constexpr std::int32_t kAheadRing = 128;
// Pages at the end of the file read at once when freeing a page moves one of them.
constexpr std::size_t kTailAhead = 32;
// Most dirty frames an eviction writes at once (see WriteAheadOfEvictionLocked).
constexpr std::size_t kEvictionWriteFrames = 64;
// Pages read ahead at once by FreePages.
constexpr std::size_t kFreeAheadPages = 128;
// Offsets are signed 32-bit: the largest whole-MiB size they can describe.
constexpr std::int64_t kMaxFileSize = 2147483648LL - kReserveStep;
constexpr std::int32_t kPageIdBase = 1 << 23;
constexpr std::int32_t kIndexSlots = 409;
constexpr std::int32_t kMapEntries = 680;
constexpr std::int32_t kMapPageEntry = 1023;

constexpr std::int32_t kIndexCountOff = 0;
constexpr std::int32_t kIndexOrderOff = 4;
constexpr std::int32_t kIndexSlotsOff = 824;
constexpr std::int32_t kMapStackOff = 16;
constexpr std::int32_t kMapEntriesOff = 1376;

struct TPageIdParts {
  std::int32_t I0 = 0;
  std::int32_t Slot = 0;
  std::int32_t Entry = 0;
};

bool DecodePageId(std::int32_t pageId, TPageIdParts& parts) {
  if (pageId < kPageIdBase) return false;
  const auto x = static_cast<std::uint32_t>(pageId - kPageIdBase);
  parts.I0 = static_cast<std::int32_t>(x >> 19);
  parts.Slot = static_cast<std::int32_t>((x >> 10) & 0x1FF);
  parts.Entry = static_cast<std::int32_t>(x & 0x3FF);
  return parts.I0 <= 1 && parts.Slot < kIndexSlots &&
         (parts.Entry < kMapEntries || parts.Entry == kMapPageEntry);
}

std::int32_t MakePageId(std::int32_t i0, std::int32_t slot, std::int32_t entry) {
  return kPageIdBase + (i0 << 19) + (slot << 10) + entry;
}

// Index page fields.
std::int32_t IndexCount(const std::uint8_t* b) {
  return GetI32(b + kIndexCountOff);
}
void SetIndexCount(std::uint8_t* b, std::int32_t v) {
  PutI32(b + kIndexCountOff, v);
}
std::int32_t OrderAt(const std::uint8_t* b, std::int32_t p) {
  return GetU16(b + kIndexOrderOff + 2 * p);
}
void SetOrderAt(std::uint8_t* b, std::int32_t p, std::int32_t s) {
  PutU16(b + kIndexOrderOff + 2 * p, static_cast<std::uint16_t>(s));
}
std::int32_t SlotUsed(const std::uint8_t* b, std::int32_t s) {
  return GetI32(b + kIndexSlotsOff + 8 * s);
}
void SetSlotUsed(std::uint8_t* b, std::int32_t s, std::int32_t v) {
  PutI32(b + kIndexSlotsOff + 8 * s, v);
}
std::int32_t SlotOffset(const std::uint8_t* b, std::int32_t s) {
  return GetI32(b + kIndexSlotsOff + 8 * s + 4);
}
void SetSlotOffset(std::uint8_t* b, std::int32_t s, std::int32_t v) {
  PutI32(b + kIndexSlotsOff + 8 * s + 4, v);
}
void SwapOrder(std::uint8_t* b, std::int32_t p, std::int32_t q) {
  const std::int32_t a = OrderAt(b, p);
  SetOrderAt(b, p, OrderAt(b, q));
  SetOrderAt(b, q, a);
}

// Map page fields.
std::int32_t StackAt(const std::uint8_t* b, std::int32_t p) {
  return GetU16(b + kMapStackOff + 2 * p);
}
void SetStackAt(std::uint8_t* b, std::int32_t p, std::int32_t e) {
  PutU16(b + kMapStackOff + 2 * p, static_cast<std::uint16_t>(e));
}
std::int32_t EntryOffset(const std::uint8_t* b, std::int32_t e) {
  return GetI32(b + kMapEntriesOff + 4 * e);
}
void SetEntryOffset(std::uint8_t* b, std::int32_t e, std::int32_t v) {
  PutI32(b + kMapEntriesOff + 4 * e, v);
}

[[noreturn]] void FailPage(const char* message) {
  throw EBlockStoreException(message);
}

struct THeader {
  char Magic[8] = {};
  std::int32_t GlobalSize = 0;
  std::int32_t EndOffset = 0;
  std::int32_t ReservedSize = 0;
};

void EncodeHeader(std::uint8_t* out, const char* magic, std::int32_t g, std::int64_t end,
                  std::int64_t reserved) {
  std::memcpy(out, magic, 8);
  PutI32(out + 8, g);
  PutI32(out + 12, static_cast<std::int32_t>(end));
  PutI32(out + 16, static_cast<std::int32_t>(reserved));
}

// Reads the header and refuses what is not a closed paged file.
THeader ReadFileHeader(IPagedFile& file) {
  if (file.Size() < kFileHeaderSize) FailPage(kMsgBadFileVersion);
  std::uint8_t raw[kFileHeaderSize];
  file.ReadAt(0, raw, kFileHeaderSize);
  THeader h;
  std::memcpy(h.Magic, raw, 8);
  if (std::memcmp(h.Magic, kOpenMagic, 8) == 0) FailPage(kMsgFileNotClosed);
  if (std::memcmp(h.Magic, kMagic, 8) != 0) FailPage(kMsgBadFileVersion);
  h.GlobalSize = GetI32(raw + 8);
  h.EndOffset = GetI32(raw + 12);
  h.ReservedSize = GetI32(raw + 16);
  return h;
}

std::int64_t RoundUpToReserve(std::int64_t size) {
  return (size + kReserveStep - 1) / kReserveStep * kReserveStep;
}

// The parts of a view a file layer copies into private memory (CopyIntoView): huge pages.
constexpr std::size_t kCopyChunk = std::size_t{2} << 20;

// The copies of all open files together take at most an eighth of the machine's memory: unlike
// the file's pages, which the system drops when memory runs short, a copy stays until its file
// is closed. Beyond that the view shows the file itself.
std::atomic<std::size_t> gCopiedBytes{0};

std::size_t CopyBudget() noexcept {
  static const std::size_t budget = [] {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0
               ? static_cast<std::size_t>(pages) / 8 * static_cast<std::size_t>(size)
               : std::size_t{0};
  }();
  return budget;
}

bool TakeFromCopyBudget() noexcept {
  std::size_t now = gCopiedBytes.load(std::memory_order_relaxed);
  do {
    if (now + kCopyChunk > CopyBudget()) return false;
  } while (!gCopiedBytes.compare_exchange_weak(now, now + kCopyChunk, std::memory_order_relaxed));
  return true;
}

// Maps the bytes of a view (a mapping, so starting on a page of the system) from offset on,
// reading in those the system does not hold. The system takes only ranges that start on one
// of its pages, and ours start 20 + G + 8192 bytes into the file, rarely on one: the range is
// widened back to the page it starts in. Only a hint: a system without it, or a part it
// cannot map, is read on demand as before.
void MapForReading(const std::uint8_t* view, std::int64_t offset, std::size_t length) noexcept {
  static const std::int64_t systemPage = ::sysconf(_SC_PAGESIZE);
  if (systemPage <= 0 || offset < 0) return;
  const std::int64_t start = offset / systemPage * systemPage;
  ::madvise(const_cast<std::uint8_t*>(view) + start,
            length + static_cast<std::size_t>(offset - start), MADV_POPULATE_READ);
}

}  // namespace

// ---- TStreamPagedFile ----

void TStreamPagedFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) {
  FStream.SetPosition(offset);
  FStream.ReadBuffer(buffer, count, "page");
}

void TStreamPagedFile::WriteAt(std::int64_t offset, const void* buffer, std::size_t count) {
  FStream.SetPosition(offset);
  FStream.WriteBuffer(buffer, count);
  if (FCopying.load()) PatchCopies(offset, buffer, count);
}

std::int64_t TStreamPagedFile::Size() {
  return FStream.Size();
}

void TStreamPagedFile::SetSize(std::int64_t size) {
  const bool copies = FCopying.load();
  const std::int64_t before = copies ? FStream.Size() : 0;
  FStream.SetSize(size);
  if (!copies || size >= before) return;
  // What the file lost reads as zeros when it grows again; in the copies too. Past the old end
  // they hold zeros already.
  std::lock_guard<std::mutex> lock(FCopyLock);
  for (std::size_t c = static_cast<std::size_t>(size) / kCopyChunk; c < FCopied.size(); ++c) {
    if (!FCopied[c]) continue;
    const std::size_t from = std::max(c * kCopyChunk, static_cast<std::size_t>(size));
    const std::size_t to = std::min((c + 1) * kCopyChunk, static_cast<std::size_t>(before));
    if (from < to) std::memset(FView + from, 0, to - from);
  }
}

void TStreamPagedFile::Sync() {
  if (auto* file = dynamic_cast<base::TFileStream*>(&FStream)) file->Sync();
}

const std::uint8_t* TStreamPagedFile::ViewFile(std::size_t length) {
  auto* file = dynamic_cast<base::TFileStream*>(&FStream);
  if (!file || length == 0 || FView || length > static_cast<std::size_t>(-1) - kCopyChunk)
    return nullptr;
  FCopied.assign((length + kCopyChunk - 1) / kCopyChunk, false);
  // Placed on a huge-page boundary, so that the parts copied into it can be huge pages.
  void* room = ::mmap(nullptr, length + kCopyChunk, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(room);
  const std::uintptr_t aligned = (start + kCopyChunk - 1) / kCopyChunk * kCopyChunk;
  // Shared, so that the view shows the writes made through the descriptor at once.
  void* view = ::mmap(reinterpret_cast<void*>(aligned), length, PROT_READ, MAP_SHARED | MAP_FIXED,
                      file->Handle(), 0);
  if (view == MAP_FAILED) {
    ::munmap(room, length + kCopyChunk);
    return nullptr;
  }
  if (aligned > start) ::munmap(room, aligned - start);
  if (start + kCopyChunk > aligned)
    ::munmap(reinterpret_cast<void*>(aligned + length), start + kCopyChunk - aligned);
  FView = static_cast<std::uint8_t*>(view);
  FViewLength = length;
  return FView;
}

void TStreamPagedFile::ReleaseView(const std::uint8_t* view, std::size_t length) noexcept {
  if (!view) return;
  // The copies in the view go with it.
  ::munmap(const_cast<std::uint8_t*>(view), length);
  if (view == FView) {
    std::lock_guard<std::mutex> lock(FCopyLock);
    gCopiedBytes.fetch_sub(
        static_cast<std::size_t>(std::count(FCopied.begin(), FCopied.end(), true)) * kCopyChunk,
        std::memory_order_relaxed);
    FView = nullptr;
    FViewLength = 0;
    FCopied.clear();
    FCopying = false;
  }
}

// On a virtual machine the first read of each small page of a mapping traps to the host, even
// where the system holds the page (1.5-2 microseconds a page here; a store of 50 MB read in no
// order paid 25 ms for it). A copy in huge pages costs a read of the file and one trap per
// 2 MiB. Small pages of private memory cost more than the file's own, so a copy is only made
// where the system gives a huge page.
bool TStreamPagedFile::CopyIntoView(const std::uint8_t* view, std::int64_t offset,
                                    std::size_t length) noexcept {
  auto* file = dynamic_cast<base::TFileStream*>(&FStream);
  if (!file || !view || view != FView || FNoCopies || offset < 0 || length == 0) return false;
  const auto from = static_cast<std::size_t>(offset) / kCopyChunk;
  if (static_cast<std::size_t>(offset) >= FViewLength) return false;
  const std::size_t end = std::min(static_cast<std::size_t>(offset) + length, FViewLength);
  const std::size_t to = (end + kCopyChunk - 1) / kCopyChunk;
  for (std::size_t c = from; c < to; ++c)
    if (!CopyChunk(file->Handle(), c)) return false;
  return true;
}

bool TStreamPagedFile::CopyChunk(int handle, std::size_t chunk) noexcept {
  // A part reaching past the view would take the place of whatever lies after it.
  if ((chunk + 1) * kCopyChunk > FViewLength) return false;
  {
    std::lock_guard<std::mutex> lock(FCopyLock);
    if (FCopied[chunk]) return true;
  }
  if (!TakeFromCopyBudget()) return false;
  // Given back unless the copy takes its place in the view.
  struct TTaken {
    bool Kept = false;
    ~TTaken() {
      if (!Kept) gCopiedBytes.fetch_sub(kCopyChunk, std::memory_order_relaxed);
    }
  } taken;
  auto* copy = static_cast<std::uint8_t*>(detail::MapLarge(kCopyChunk));
  if (!copy) return false;
  // Whether the system gave a huge page: after a write to its first byte, every small page of
  // the chunk is in memory.
  *reinterpret_cast<volatile std::uint8_t*>(copy) = 0;
  unsigned char in[kCopyChunk / 4096];
  static const long systemPage = ::sysconf(_SC_PAGESIZE);
  if (systemPage != 4096 || ::mincore(copy, kCopyChunk, in) != 0 ||
      (in[std::size(in) - 1] & 1) == 0) {
    detail::UnmapLarge(copy, kCopyChunk);
    FNoCopies = true;
    return false;
  }
  std::lock_guard<std::mutex> lock(FCopyLock);
  FCopying = true;
  const std::size_t at = chunk * kCopyChunk;
  std::size_t done = 0;
  while (done < kCopyChunk) {
    const ssize_t n = ::pread(handle, copy + done, kCopyChunk - done,
                              static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      detail::UnmapLarge(copy, kCopyChunk);
      return false;
    }
    if (n == 0) break;  // the rest lies past the end: zeros, as the file's would read
    done += static_cast<std::size_t>(n);
  }
  // Moved over the view's pages at once: a reader sees the file's bytes either way.
  void* placed = ::mremap(copy, kCopyChunk, kCopyChunk, MREMAP_MAYMOVE | MREMAP_FIXED, FView + at);
  if (placed == MAP_FAILED) {
    detail::UnmapLarge(copy, kCopyChunk);
    // The system may have let the view's part go before it failed (out of mappings): the file
    // is mapped there again, joining its neighbours, so that no reader finds a hole.
    ::mmap(FView + at, kCopyChunk, PROT_READ, MAP_SHARED | MAP_FIXED, handle,
           static_cast<off_t>(at));
    return false;
  }
  FCopied[chunk] = true;
  taken.Kept = true;
  return true;
}

void TStreamPagedFile::PatchCopies(std::int64_t offset, const void* buffer,
                                   std::size_t count) noexcept {
  if (offset < 0 || count == 0) return;
  std::lock_guard<std::mutex> lock(FCopyLock);
  const auto first = static_cast<std::size_t>(offset);
  if (first >= FViewLength) return;
  const std::size_t end = std::min(first + count, FViewLength);
  for (std::size_t c = first / kCopyChunk; c * kCopyChunk < end; ++c) {
    if (!FCopied[c]) continue;
    const std::size_t from = std::max(c * kCopyChunk, first);
    const std::size_t to = std::min((c + 1) * kCopyChunk, end);
    std::memcpy(FView + from, static_cast<const std::uint8_t*>(buffer) + (from - first),
                to - from);
  }
}

void TStreamPagedFile::WillRead(const std::uint8_t* view, std::int64_t offset,
                                std::size_t length) noexcept {
  MapForReading(view, offset, length);
}

// ---- TImagePagedFile ----

TImagePagedFile::TImagePagedFile(std::shared_ptr<base::TMemoryImage> image)
    : FImage(std::move(image)), FSize(static_cast<std::int64_t>(FImage->Size())) {}

TImagePagedFile::~TImagePagedFile() = default;

void TImagePagedFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) {
  // As a file stream refuses a read past its end.
  // Read as a file is, not through the view: pages only read into the cache do not stay
  // with the process.
  if (offset < 0 || offset > FSize || count > static_cast<std::uint64_t>(FSize - offset) ||
      !FImage->Read(static_cast<std::size_t>(offset), buffer, count))
    throw base::EReadError("Stream read error (page)");
}

void TImagePagedFile::WriteAt(std::int64_t offset, const void* buffer, std::size_t count) {
  const auto capacity = static_cast<std::int64_t>(FImage->Size());
  if (offset < 0 || offset > capacity || count > static_cast<std::uint64_t>(capacity - offset))
    throw EBlockStoreException(kMsgFileFull);
  if (count == 0) return;
  FImage->Write(static_cast<std::size_t>(offset), buffer, count);
  FSize = std::max<std::int64_t>(FSize, offset + static_cast<std::int64_t>(count));
}

void TImagePagedFile::SetSize(std::int64_t size) {
  if (size < 0 || static_cast<std::uint64_t>(size) > FImage->Size())
    throw EBlockStoreException(kMsgFileFull);
  // What a shrink cut off reads as zeros when the file grows again, as a file's would.
  if (size < FSize) {
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(FSize - size), 0);
    FImage->Write(static_cast<std::size_t>(size), zeros.data(), zeros.size());
  }
  FSize = size;
}

const std::uint8_t* TImagePagedFile::ViewFile(std::size_t /*length*/) {
  // Bytes past the end are never read through the view (see IPagedFile::ViewFile).
  if (FImage->Size() == 0) return nullptr;
  try {
    return FImage->Data();
  } catch (const std::bad_alloc&) {
    return nullptr;  // pages are then read into the cache
  }
}

void TImagePagedFile::WillRead(const std::uint8_t* view, std::int64_t offset,
                               std::size_t length) noexcept {
  MapForReading(view, offset, length);
}

// ---- IPagedFile ----

void IPagedFile::WillRead(const std::uint8_t*, std::int64_t, std::size_t) noexcept {}

const std::uint8_t* IPagedFile::ViewFile(std::size_t) {
  return nullptr;
}

void IPagedFile::ReleaseView(const std::uint8_t*, std::size_t) noexcept {}

bool IPagedFile::CopyIntoView(const std::uint8_t*, std::int64_t, std::size_t) noexcept {
  return false;
}

// ---- TPageCache ----

// The frames of one open file: a hash table by file offset, the idle list (frames nobody
// holds, oldest first) and the dirty list (oldest change first), plus the writer thread
// that drains the dirty list one page per millisecond. FTableLock guards the table, the
// idle list, reference counts, the header fields and every file access; FDirtyLock guards
// the dirty list. FTableLock is always taken first.
// The memory of a cache's frames, in slabs that grow with the cache (the first ones small, so
// that a store that touches a few pages stays small). Each frame used to be a heap block of
// its own: a cache filling tens of thousands of them made the allocator search ever longer
// free lists for the aligned blocks and fault in every page apart, which made the first scan
// with a large cache several times slower than with a small one. Large slabs are mapped in
// huge pages where the system offers them.
class TFramePool {
 public:
  TFramePool() = default;
  TFramePool(const TFramePool&) = delete;
  TFramePool& operator=(const TFramePool&) = delete;
  ~TFramePool() {
    for (const TSlab& slab : FSlabs) Free(slab);
  }

  // A frame as `new TPageCacheFrame` gives it (buffer left as it is).
  TPageCacheFrame* New() {
    if (FUsed == FSlabFrames) {
      const std::size_t frames =
          FSlabs.empty() ? kFirstSlabFrames : std::min(2 * FSlabFrames, kLargestSlabFrames);
      FSlabs.reserve(FSlabs.size() + 1);
      FSlabs.push_back(Allocate(frames));
      FSlabFrames = frames;
      FUsed = 0;
    }
    void* at = static_cast<std::byte*>(FSlabs.back().Memory) + FUsed++ * sizeof(TPageCacheFrame);
    return new (at) TPageCacheFrame;
  }

  // Gives back every slab that holds none of the live frames, and takes the frames of those
  // slabs out of spare. When the slab frames were being taken from goes, the next frame comes
  // from a new slab.
  void Shrink(const std::vector<TPageCacheFrame*>& live, std::vector<TPageCacheFrame*>& spare) {
    std::vector<bool> kept(FSlabs.size(), false);
    for (const TPageCacheFrame* f : live) kept[SlabOf(f)] = true;
    std::erase_if(spare, [&](const TPageCacheFrame* f) { return !kept[SlabOf(f)]; });
    const bool lastGoes = !FSlabs.empty() && !kept.back();
    std::size_t next = 0;
    for (std::size_t i = 0; i < FSlabs.size(); ++i) {
      if (kept[i])
        FSlabs[next++] = FSlabs[i];
      else
        Free(FSlabs[i]);
    }
    FSlabs.resize(next);
    if (lastGoes) {
      FSlabFrames = FSlabs.empty() ? 0 : FSlabs.back().Bytes / sizeof(TPageCacheFrame);
      FUsed = FSlabFrames;
    }
  }

 private:
  static_assert(std::is_trivially_destructible_v<TPageCacheFrame>,
                "frames are released with their slab, never destroyed one by one");
  static constexpr std::size_t kFirstSlabFrames = 16;
  // Slabs of at most 4 MiB: whole huge pages.
  static constexpr std::size_t kLargestSlabFrames =
      (std::size_t{4} << 20) / sizeof(TPageCacheFrame);

  struct TSlab {
    void* Memory = nullptr;
    std::size_t Bytes = 0;
  };

  static TSlab Allocate(std::size_t frames) {
    const std::size_t bytes = frames * sizeof(TPageCacheFrame);
    void* memory =
        bytes >= detail::kLargeBlock
            ? detail::MapLarge(bytes)
            : ::operator new (bytes, std::align_val_t{alignof(TPageCacheFrame)}, std::nothrow);
    if (!memory) throw std::bad_alloc();
    return {memory, bytes};
  }

  static void Free(const TSlab& slab) noexcept {
    if (slab.Bytes >= detail::kLargeBlock) {
      detail::UnmapLarge(slab.Memory, slab.Bytes);
    } else {
      ::operator delete (slab.Memory, std::align_val_t{alignof(TPageCacheFrame)});
    }
  }

  std::size_t SlabOf(const TPageCacheFrame* f) const noexcept {
    const auto* at = reinterpret_cast<const std::byte*>(f);
    for (std::size_t i = 0;; ++i) {
      const auto* memory = static_cast<const std::byte*>(FSlabs[i].Memory);
      if (at >= memory && at < memory + FSlabs[i].Bytes) return i;
    }
  }

  std::vector<TSlab> FSlabs;
  std::size_t FSlabFrames = 0;
  std::size_t FUsed = 0;
};

namespace {
std::atomic<std::int64_t> gPagesReadAside{0};
}  // namespace

namespace detail {
std::int64_t PagesReadAside() noexcept {
  return gPagesReadAside.load(std::memory_order_relaxed);
}

std::size_t BytesCopiedIntoViews() noexcept {
  return gCopiedBytes.load(std::memory_order_relaxed);
}
}  // namespace detail

class TPageCache {
 public:
  // A stretch of the file for the helper that reads pages ahead; Map: map it first.
  struct TAsideRange {
    std::int64_t Start = 0;
    std::int64_t End = 0;
    bool Map = false;
  };

  TPageCache(IPagedFile& file, std::int32_t capacity, std::int32_t minIdle)
      : FFile(file),
        FCapacity(std::max(capacity, 1)),
        FMinIdle(std::max(minIdle, 0)),
        FBuckets(static_cast<std::size_t>(2 * FCapacity + 1)) {}

  // Frames live in the pool's slabs and need no destructor: the slabs go with the pool.
  ~TPageCache() {
    StopReadAside();
    StopWriter();
    CloseViewLocked();
  }

  void ReadHeader() {
    const THeader h = ReadFileHeader(FFile);
    std::memcpy(FDiskHeader, h.Magic, 8);
    PutI32(FDiskHeader + 8, h.GlobalSize);
    PutI32(FDiskHeader + 12, h.EndOffset);
    PutI32(FDiskHeader + 16, h.ReservedSize);
    FGlobalSize = h.GlobalSize;
    FEndOffset = h.EndOffset;
    FReservedSize = h.ReservedSize;
  }

  // Header checks beyond the magic, once the global data size is known to be right.
  void CheckHeader() {
    const std::int64_t first = FirstPageOffset();
    if (FGlobalSize < 0 || first > kMaxFileSize) FailPage(kMsgFileDamaged);
    if (FEndOffset < first || (FEndOffset - first) % kPageSize != 0) FailPage(kMsgFileDamaged);
    if (FReservedSize % kReserveStep != 0 || FReservedSize < FEndOffset) FailPage(kMsgFileDamaged);
    if (FFile.Size() < FEndOffset) FailPage(kMsgFileDamaged);
  }

  std::int64_t FirstPageOffset() const {
    return kFileHeaderSize + std::int64_t{FGlobalSize} + 2 * kPageSize;
  }

  void StartWriter() {
    FWriter = std::thread([this] {
      base::ReserveThreadHeap();
      WriterLoop();
    });
  }

  // Under FTableLock, the lock a starting writer is started under: once stopped, no page
  // released later starts another.
  void StopWriter() {
    std::thread writer;
    {
      std::lock_guard<std::mutex> table(FTableLock);
      std::lock_guard<std::mutex> lock(FWakeLock);
      FStop = true;
      writer = std::move(FWriter);
    }
    FWakeSignal.notify_all();
    if (writer.joinable()) writer.join();
  }

  // --- frames; the Locked variants expect FTableLock held ---

  TPageCacheFrame* FindLocked(std::int64_t offset) {
    for (TPageCacheFrame* f = BucketOf(offset).Head; f; f = f->FHashLinks.Next) {
      if (f->FOffset == offset) return f;
    }
    return nullptr;
  }

  TPageCacheFrame* AcquireLocked(std::int64_t offset, bool fresh) {
    TPageCacheFrame* f = FindLocked(offset);
    if (f) {
      if (f->FRefCount == 0) UnlinkIdle(f);
      if (f->FAhead != 0) f->FAhead = f->FAhead == 1 ? 2 : 0;
      ++f->FRefCount;
      if (fresh) {
        std::memset(f->FBuffer, 0, kPageSize);
        f->ClearCheck();
      }
      if (f->FDirty.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> dirty(FDirtyLock);
        if (f->FInDirtyList) {
          Unlink(FDirtyList, f, &TPageCacheFrame::FDirtyLinks);
          Append(FDirtyList, f, &TPageCacheFrame::FDirtyLinks);
        }
      }
      return f;
    }
    f = NewFrame();
    f->ClearCheck();
    if (fresh) {
      std::memset(f->FBuffer, 0, kPageSize);
    } else {
      try {
        FFile.ReadAt(offset, f->FBuffer, kPageSize);
      } catch (...) {
        FSpare.push_back(f);
        throw;
      }
    }
    f->FOffset = offset;
    f->FRefCount = 1;
    LinkLocked(f);
    ++FFrameCount;
    return f;
  }

  void ReleaseLocked(TPageCacheFrame* f) noexcept {
    if (--f->FRefCount > 0) return;
    if (FFrameCount > FCapacity && IdleCount() >= FMinIdle && IdleCount() > 0) EvictOldestLocked();
    Append(f->FAhead != 0 ? FAheadIdle : FIdle, f, &TPageCacheFrame::FIdleLinks);
    if (f->FDirty.load(std::memory_order_relaxed)) WakeWriter();
  }

  // Takes a frame nobody holds out of the cache without writing it.
  void DropLocked(TPageCacheFrame* f) {
    UnlinkIdle(f);
    UnlinkLocked(f);
    {
      std::lock_guard<std::mutex> dirty(FDirtyLock);
      if (f->FInDirtyList) Unlink(FDirtyList, f, &TPageCacheFrame::FDirtyLinks);
      f->FInDirtyList = false;
      f->FDirty = false;
    }
    --FFrameCount;
    Recycle(f);
  }

  // Takes every frame nobody holds and nobody changed out of the cache, and gives back the
  // memory of the slabs left without a frame in the cache.
  void DropIdleFrames() {
    std::lock_guard<std::mutex> table(FTableLock);
    for (TFrameList* list : {&FIdle, &FAheadIdle}) {
      for (TPageCacheFrame* f = list->Head; f;) {
        TPageCacheFrame* next = f->FIdleLinks.Next;
        if (!f->FDirty.load(std::memory_order_relaxed)) DropLocked(f);
        f = next;
      }
    }
    std::vector<TPageCacheFrame*> live;
    live.reserve(static_cast<std::size_t>(FFrameCount));
    for (const TFrameList& bucket : FBuckets)
      for (TPageCacheFrame* f = bucket.Head; f; f = f->FHashLinks.Next) live.push_back(f);
    FPool.Shrink(live, FSpare);
  }

  // Rehashes a frame under a new file offset (a page moved in the file).
  void MoveLocked(TPageCacheFrame* f, std::int64_t offset) {
    UnlinkLocked(f);
    f->FOffset = offset;
    LinkLocked(f);
  }

  TPageCacheFrame* LockFrame(std::int64_t offset, bool fresh = false) {
    std::lock_guard<std::mutex> table(FTableLock);
    return AcquireLocked(offset, fresh);
  }

  void ReleaseFrame(TPageCacheFrame* f) noexcept {
    std::lock_guard<std::mutex> table(FTableLock);
    ReleaseLocked(f);
  }

  // Reads pages that are not cached yet ahead of their use: runs of pages lying next to each
  // other in the file with one read each. offsets ascending. A failed read only ends the
  // read-ahead: locking the page later reads it again and reports what is wrong.
  // The pages go into a ring of at most kAheadRing frames, oldest out first, unless used
  // twice: a bulk read of a whole store neither pushes the pages others use out of the cache
  // nor fills a large cache with pages used once. Filling it cost more than the read
  // (fresh memory faulted in frame by frame: the first scan with a 128 MiB cache was 3-6
  // times slower than with 4 MiB).
  void ReadAhead(const std::vector<std::int64_t>& offsets) {
    std::lock_guard<std::mutex> table(FTableLock);
    ReadAheadLocked(offsets);
  }

  // ReadAhead with FTableLock held.
  void ReadAheadLocked(const std::vector<std::int64_t>& offsets) {
    // Never more than half the cache, so the pages read ahead stay until they are used.
    const std::size_t count = std::min(offsets.size(), static_cast<std::size_t>(FCapacity / 2));
    for (std::size_t i = 0; i < count;) {
      if (FindLocked(offsets[i])) {
        ++i;
        continue;
      }
      std::size_t end = i + 1;
      while (end < count && end - i < kReadAheadRun &&
             offsets[end] == offsets[end - 1] + kPageSize && !FindLocked(offsets[end])) {
        ++end;
      }
      const std::size_t pages = end - i;
      FReadAheadBuffer.resize(pages * kPageSize);
      try {
        FFile.ReadAt(offsets[i], FReadAheadBuffer.data(), pages * kPageSize);
      } catch (...) {
        return;
      }
      for (std::size_t k = 0; k < pages; ++k) {
        if (FAheadIdle.Count >= kAheadRing) EvictOldestLocked();
        TPageCacheFrame* f = NewFrame();
        f->ClearCheck();
        std::memcpy(f->FBuffer, FReadAheadBuffer.data() + k * kPageSize, kPageSize);
        f->FOffset = offsets[i + k];
        f->FAhead = 1;
        LinkLocked(f);
        ++FFrameCount;
        if (FFrameCount > FCapacity && IdleCount() >= FMinIdle && IdleCount() > 0)
          EvictOldestLocked();
        Append(FAheadIdle, f, &TPageCacheFrame::FIdleLinks);
      }
      i = end;
    }
  }

  // Looks the entry up in a map page and locks the page it names, under one table lock.
  // Null when the entry is free.
  TPageCacheFrame* LockMapped(std::int64_t mapOffset, std::int32_t entry) {
    std::lock_guard<std::mutex> table(FTableLock);
    TPageCacheFrame* map = AcquireLocked(mapOffset, false);
    const std::int64_t offset = EntryOffset(map->FBuffer, entry);
    ReleaseLocked(map);
    if (offset == 0) return nullptr;
    if (!IsPageOffset(offset)) FailPage(kMsgFileDamaged);
    return AcquireLocked(offset, false);
  }

  std::int32_t RefCount(TPageCacheFrame* f) {
    std::lock_guard<std::mutex> table(FTableLock);
    return f->FRefCount;
  }

  void SetModified(TPageCacheFrame* f, bool dirty) {
    std::lock_guard<std::mutex> lock(FDirtyLock);
    if (dirty) {
      if (f->FInDirtyList) Unlink(FDirtyList, f, &TPageCacheFrame::FDirtyLinks);
      Append(FDirtyList, f, &TPageCacheFrame::FDirtyLinks);
      f->FInDirtyList = true;
      f->FDirty.store(true, std::memory_order_relaxed);
    } else {
      if (f->FInDirtyList) Unlink(FDirtyList, f, &TPageCacheFrame::FDirtyLinks);
      f->FInDirtyList = false;
      f->FDirty.store(false, std::memory_order_relaxed);
    }
  }

  bool IsPageOffset(std::int64_t offset) const {
    const std::int64_t first = FirstPageOffset();
    return offset >= first && offset < FEndOffset && (offset - first) % kPageSize == 0;
  }

  // --- writing ---

  // Before the first write of a session the magic on disk becomes the open marker, and it
  // reaches the disk before any page does.
  void EnsureMarkedOpenLocked() {
    if (FMarkedOpen) return;
    if (FFailed) FailPage(kMsgSessionFailed);
    try {
      FFile.WriteAt(0, kOpenMagic, sizeof kOpenMagic);
      FFile.Sync();
    } catch (...) {
      FFailed = true;
      throw;
    }
    FMarkedOpen = true;
  }

  // Expects FTableLock and FDirtyLock held.
  void WriteFrameLocked(TPageCacheFrame* f) {
    EnsureMarkedOpenLocked();
    ForgetCheckLocked(f->FOffset);
    try {
      FFile.WriteAt(f->FOffset, f->FBuffer, kPageSize);
    } catch (...) {
      FFailed = true;
      throw;
    }
    ExtendViewLocked(f->FOffset + kPageSize);
    if (f->FInDirtyList) Unlink(FDirtyList, f, &TPageCacheFrame::FDirtyLinks);
    f->FInDirtyList = false;
    f->FDirty.store(false, std::memory_order_relaxed);
  }

  // Writes the victim together with the dirty frames idle after it, the next to be evicted,
  // runs of neighbours in the file with one write each: a cache filled by a large write
  // evicts a page for every page it takes, and one write a page made that cost more than
  // everything else. The frames stay cached, clean. Expects FTableLock and FDirtyLock held;
  // a failed write raises, leaving the frames not yet written dirty.
  void WriteAheadOfEvictionLocked(TPageCacheFrame* victim) {
    FWriteBatch.clear();
    for (TPageCacheFrame* f = victim; f && FWriteBatch.size() < kEvictionWriteFrames;
         f = f->FIdleLinks.Next) {
      if (f->FDirty.load(std::memory_order_relaxed)) FWriteBatch.push_back(f);
    }
    if (FWriteBatch.size() == 1) {
      WriteFrameLocked(victim);
      return;
    }
    std::sort(
        FWriteBatch.begin(), FWriteBatch.end(),
        [](const TPageCacheFrame* a, const TPageCacheFrame* b) { return a->FOffset < b->FOffset; });
    WriteInRunsLocked(FWriteBatch);
  }

  // Writes the dirty frames (in ascending offsets) with one write for each run of up to
  // kEvictionWriteFrames neighbours in the file. Expects FTableLock and FDirtyLock held; a
  // failed write raises, leaving the frames not yet written dirty.
  void WriteInRunsLocked(const std::vector<TPageCacheFrame*>& frames) {
    EnsureMarkedOpenLocked();
    for (std::size_t i = 0; i < frames.size();) {
      std::size_t end = i + 1;
      while (end < frames.size() && end - i < kEvictionWriteFrames &&
             frames[end]->FOffset == frames[end - 1]->FOffset + kPageSize)
        ++end;
      if (end - i == 1) {
        WriteFrameLocked(frames[i]);
      } else {
        FWriteBuffer.resize((end - i) * kPageSize);
        for (std::size_t k = i; k < end; ++k) {
          std::memcpy(FWriteBuffer.data() + (k - i) * kPageSize, frames[k]->FBuffer, kPageSize);
          ForgetCheckLocked(frames[k]->FOffset);
        }
        try {
          FFile.WriteAt(frames[i]->FOffset, FWriteBuffer.data(), FWriteBuffer.size());
        } catch (...) {
          FFailed = true;
          throw;
        }
        ExtendViewLocked(frames[i]->FOffset + static_cast<std::int64_t>(FWriteBuffer.size()));
        for (std::size_t k = i; k < end; ++k) {
          TPageCacheFrame* f = frames[k];
          if (f->FInDirtyList) Unlink(FDirtyList, f, &TPageCacheFrame::FDirtyLinks);
          f->FInDirtyList = false;
          f->FDirty.store(false, std::memory_order_relaxed);
        }
      }
      i = end;
    }
  }

  void WriteGlobal(std::int64_t offset, const void* buffer, std::size_t count) {
    std::lock_guard<std::mutex> table(FTableLock);
    EnsureMarkedOpenLocked();
    try {
      FFile.WriteAt(offset, buffer, count);
    } catch (...) {
      FFailed = true;
      throw;
    }
  }

  void ReadGlobal(std::int64_t offset, void* buffer, std::size_t count) {
    std::lock_guard<std::mutex> table(FTableLock);
    FFile.ReadAt(offset, buffer, count);
  }

  // The session's changes can no longer be trusted: the file stays marked as not closed.
  void MarkFailed() noexcept {
    std::lock_guard<std::mutex> table(FTableLock);
    FFailed = true;
  }

  void Close() {
    StopReadAside();
    StopWriter();
    std::lock_guard<std::mutex> table(FTableLock);
    std::lock_guard<std::mutex> dirty(FDirtyLock);
    if (FFailed) FailPage(kMsgSessionFailed);
    std::uint8_t header[kFileHeaderSize];
    EncodeHeader(header, kMagic, FGlobalSize, FEndOffset, FReservedSize);
    const bool unchanged = !FMarkedOpen && FDirtyList.Count == 0 &&
                           std::memcmp(header, FDiskHeader, kFileHeaderSize) == 0 &&
                           FFile.Size() == FReservedSize;
    CloseViewLocked();
    if (unchanged) return;
    try {
      EnsureMarkedOpenLocked();
      std::vector<TPageCacheFrame*> dirtyFrames;
      for (TPageCacheFrame* f = FDirtyList.Head; f; f = f->FDirtyLinks.Next)
        dirtyFrames.push_back(f);
      std::sort(dirtyFrames.begin(), dirtyFrames.end(),
                [](const TPageCacheFrame* a, const TPageCacheFrame* b) {
                  return a->FOffset < b->FOffset;
                });
      // Runs of neighbours with one write each: a store closed after a large write (a save's
      // fill) holds a cache full of dirty pages, most of them in a row at the file's end.
      WriteInRunsLocked(dirtyFrames);
      FFile.SetSize(FReservedSize);
      FFile.Sync();
      FFile.WriteAt(0, header, kFileHeaderSize);
      FFile.Sync();
    } catch (...) {
      FFailed = true;
      throw;
    }
    FMarkedOpen = false;
    std::memcpy(FDiskHeader, header, kFileHeaderSize);
  }

  // --- the file's view, read without the table lock (TPageManager::LookUncached) ---

  // What a reader taking no lock needs to know of the pages of a stretch of the file, by
  // page index: whether a frame holds the page (its bytes there may be newer than the file's)
  // and whether the marks of a check of its bytes in the file are kept. Marks take a bit per
  // byte of a page, an eighth of the stretch, mapped apart (in huge pages where possible) when
  // the stretch keeps its first; they stay until the page's bytes in the file are written.
  static constexpr std::uint8_t kFramed = 1;
  static constexpr std::uint8_t kKept = 2;
  // With kKept: the page's marks off its run are kept in the stretch's marks.
  static constexpr std::uint8_t kMarksApart = 4;
  static constexpr std::size_t kStretchPages = 4096;
  static constexpr std::size_t kMarkWords = kPageSize / 64;
  struct TStretch {
    std::atomic<std::uint8_t> Flags[kStretchPages] = {};
    // Per page with kept marks: where its run of marks a fixed step apart starts, and
    // step << 16 | count (see TUncachedPage::Marked).
    std::atomic<std::uint16_t> RunStarts[kStretchPages] = {};
    std::atomic<std::uint32_t> Runs[kStretchPages] = {};
    std::atomic<std::uint64_t*> Marks{nullptr};
    // Whether the view of the stretch was asked for whole (WillRead) on its first read.
    std::atomic<bool> Asked{false};
  };
  struct TPageState {
    const TStretch* Stretch = nullptr;
    std::size_t Index = 0;
    std::uint8_t Flags() const noexcept {
      return Stretch ? Stretch->Flags[Index].load(std::memory_order_acquire) : 0;
    }
    const std::uint64_t* Marks() const noexcept {
      return Stretch->Marks.load(std::memory_order_relaxed) + Index * kMarkWords;
    }
    std::uint32_t Run() const noexcept {
      return Stretch->Runs[Index].load(std::memory_order_relaxed);
    }
    std::int32_t RunStart() const noexcept {
      return Stretch->RunStarts[Index].load(std::memory_order_relaxed);
    }
  };

  // Maps the file once, as far as it can ever reach: the view never moves while readers
  // that take no lock may use it.
  void OpenView() {
    FViewSize.store(FFile.Size(), std::memory_order_relaxed);
    FView.store(FFile.ViewFile(static_cast<std::size_t>(kMaxFileSize)), std::memory_order_release);
  }

  const std::uint8_t* View() const noexcept {
    return FViewOff.load(std::memory_order_relaxed) ? nullptr
                                                    : FView.load(std::memory_order_acquire);
  }

  // A page offset whose page the file holds whole.
  bool InView(std::int64_t offset) const noexcept {
    const std::int64_t first = FirstPageOffset();
    return offset >= first && (offset - first) % kPageSize == 0 &&
           offset + kPageSize <= FViewSize.load(std::memory_order_acquire);
  }

  TPageState StateOf(std::int64_t offset) const noexcept {
    const std::int64_t first = FirstPageOffset();
    if (offset < first) return {};
    const auto index = static_cast<std::size_t>((offset - first) / kPageSize);
    if (index / kStretchPages >= kStretches) return {};
    return {FStretches[index / kStretchPages].load(std::memory_order_acquire),
            index % kStretchPages};
  }

  // The run of marks a fixed step apart from the lowest mark on: its start and
  // step << 16 | count (a single mark is a run of one; no marks, no run), and whether the
  // run holds every mark of the page.
  struct TRun {
    std::int32_t Start = 0;
    std::uint32_t Run = 0;
    bool All = false;
  };
  static TRun RunOf(const std::uint64_t (&marks)[kMarkWords]) noexcept {
    // Word by word: a page of small slots has hundreds of marks, and this runs once for
    // every page a first scan reads.
    auto next = [&](std::int32_t from) -> std::int32_t {
      if (from >= kPageSize) return -1;
      auto word = static_cast<std::size_t>(from >> 6);
      std::uint64_t bits = marks[word] & (~std::uint64_t{0} << (from & 63));
      while (bits == 0) {
        if (++word == kMarkWords) return -1;
        bits = marks[word];
      }
      return static_cast<std::int32_t>(word * 64 +
                                       static_cast<std::size_t>(std::countr_zero(bits)));
    };
    const std::int32_t first = next(0);
    if (first < 0) return {0, 0, true};
    const std::int32_t second = next(first + 1);
    if (second < 0) return {first, std::uint32_t{1} << 16 | 1u, true};
    const std::int32_t step = second - first;
    std::uint32_t count = 2;
    std::int32_t last = second;
    std::int32_t after = next(last + 1);
    for (; after == last + step; after = next(last + 1)) {
      last += step;
      ++count;
    }
    return {first, static_cast<std::uint32_t>(step) << 16 | count, after < 0};
  }

  // The first read from the view in a stretch asks for the whole stretch as far as the file
  // reaches. False when the stretch could not be made.
  // With mapAside the stretch is mapped on the helper too where it can take it (AskAll).
  bool AskStretch(std::int64_t offset, bool mapAside = false) noexcept {
    TStretch* stretch = nullptr;
    {
      std::lock_guard<std::mutex> table(FTableLock);
      stretch = const_cast<TStretch*>(MakeStateLocked(offset).Stretch);
    }
    if (!stretch) return false;
    if (stretch->Asked.exchange(true)) return true;
    const std::int64_t first = FirstPageOffset();
    const std::int64_t bytes = static_cast<std::int64_t>(kStretchPages) * kPageSize;
    const std::int64_t start = first + (offset - first) / bytes * bytes;
    const std::int64_t end = std::min(start + bytes, FViewSize.load(std::memory_order_acquire));
    const std::uint8_t* view = View();
    if (!view || end <= start) return true;
    if (mapAside && QueueAside(view, {start, end, true})) return true;
    BringIn(view, start, end);
    return true;
  }

  // The pages of a stretch asked for are mapped at once, and then, where the stretch is large
  // and the machine has another processor, each read once on a helper thread. On a virtual
  // machine the first read of each page costs a trap to the host even once the system mapped
  // the page (about 1.5 microseconds here, 25 ms for a store of 50 MB read in no order); read
  // ahead on another processor, those traps leave the reader, who finds the pages ready as it
  // goes. Elsewhere the helper's reads cost a line each. Where the file layer can, the helper
  // puts a copy in huge pages in the view's place instead, which costs one trap per 2 MiB
  // (ReadAside).
  void BringIn(const std::uint8_t* view, std::int64_t start, std::int64_t end) noexcept {
    FFile.WillRead(view, start, static_cast<std::size_t>(end - start));
    QueueAside(view, {start, end, false});
  }

  // Every stretch of the file not asked for yet is mapped and read ahead on the helper: a
  // reader is about to read blocks all over the file, and the helper goes ahead while it
  // still walks its keys. Stretches the helper cannot take are mapped here.
  void AskAll() noexcept {
    if (!View()) return;
    const std::int64_t bytes = static_cast<std::int64_t>(kStretchPages) * kPageSize;
    const std::int64_t size = FViewSize.load(std::memory_order_acquire);
    for (std::int64_t start = FirstPageOffset(); start < size; start += bytes)
      if (!AskStretch(start, true)) return;
  }

  // Hands the range to the helper, started when none runs; false where it is small, the
  // machine has one processor, the file is closing or no thread can be had.
  bool QueueAside(const std::uint8_t* view, const TAsideRange& range) noexcept {
    static const bool helpers = std::thread::hardware_concurrency() > 1;
    if (range.End - range.Start < kReadAsideBytes || !helpers) return false;
    std::thread finished;
    bool queued = false;
    {
      std::lock_guard<std::mutex> lock(FAsideLock);
      if (FAsideStop) return false;  // closing: nobody reads any more
      try {
        FAsideQueue.push_back(range);
        queued = true;
        if (!FAsideRunning) {
          // A helper that ran out of work ended; its thread object is joined below.
          finished = std::move(FAsideThread);
          FAsideThread = std::thread([this, view] { ReadAside(view); });
          FAsideRunning = true;
        }
      } catch (...) {
        // No thread or no memory for the queue: the pages are read where they are needed.
        if (!FAsideRunning) {
          FAsideQueue.clear();
          queued = false;
        }
      }
    }
    if (finished.joinable()) finished.join();
    return queued;
  }

  // Stops the helper reading pages ahead, before the view goes.
  void StopReadAside() noexcept {
    std::thread helper;
    {
      std::lock_guard<std::mutex> lock(FAsideLock);
      FAsideStop = true;
      FAsideQueue.clear();
      helper = std::move(FAsideThread);
    }
    if (helper.joinable()) helper.join();
  }

  void KeepCheck(std::int64_t offset, const std::uint64_t (&marks)[kMarkWords]) noexcept {
    std::lock_guard<std::mutex> table(FTableLock);
    const TPageState state = MakeStateLocked(offset);
    if (!state.Stretch) return;
    auto* stretch = const_cast<TStretch*>(state.Stretch);
    // A page cached meanwhile may change in its frame: its marks are the frame's business.
    const std::uint8_t flags = stretch->Flags[state.Index].load(std::memory_order_relaxed);
    if (flags & (kFramed | kKept)) return;
    const TRun run = RunOf(marks);
    std::uint8_t kept = kKept;
    if (!run.All) {
      // Only pages whose marks the run does not describe keep their marks: most pages hold
      // slots of one size, and copying theirs filled fresh memory for nothing.
      std::uint64_t* all = stretch->Marks.load(std::memory_order_relaxed);
      if (!all) {
        all = static_cast<std::uint64_t*>(detail::MapLarge(kMarkBytes));
        if (!all) return;
        stretch->Marks.store(all, std::memory_order_release);
      }
      std::memcpy(all + state.Index * kMarkWords, marks, sizeof marks);
      kept |= kMarksApart;
    }
    stretch->RunStarts[state.Index].store(static_cast<std::uint16_t>(run.Start),
                                          std::memory_order_relaxed);
    stretch->Runs[state.Index].store(run.Run, std::memory_order_relaxed);
    stretch->Flags[state.Index].store(
        static_cast<std::uint8_t>((flags & ~kMarksApart) | kept), std::memory_order_release);
  }

  IPagedFile& FFile;
  std::int32_t FGlobalSize = 0;
  std::int64_t FEndOffset = 0;
  std::int64_t FReservedSize = 0;
  std::mutex FTableLock;

 private:
  struct TFrameList {
    TPageCacheFrame* Head = nullptr;
    TPageCacheFrame* Tail = nullptr;
    std::int32_t Count = 0;
  };
  using TLinkMember = TPageCacheFrame::TLinks TPageCacheFrame::*;

  static void Append(TFrameList& list, TPageCacheFrame* f, TLinkMember links) {
    (f->*links).Prev = list.Tail;
    (f->*links).Next = nullptr;
    if (list.Tail) {
      (list.Tail->*links).Next = f;
    } else {
      list.Head = f;
    }
    list.Tail = f;
    ++list.Count;
  }

  static void Unlink(TFrameList& list, TPageCacheFrame* f, TLinkMember links) {
    auto& l = f->*links;
    if (l.Prev) {
      (l.Prev->*links).Next = l.Next;
    } else {
      list.Head = l.Next;
    }
    if (l.Next) {
      (l.Next->*links).Prev = l.Prev;
    } else {
      list.Tail = l.Prev;
    }
    l.Prev = l.Next = nullptr;
    --list.Count;
  }

  TFrameList& BucketOf(std::int64_t offset) {
    return FBuckets[static_cast<std::size_t>(offset % static_cast<std::int64_t>(FBuckets.size()))];
  }

  TPageCacheFrame* NewFrame() {
    TPageCacheFrame* f;
    if (!FSpare.empty()) {
      f = FSpare.back();
      FSpare.pop_back();
    } else {
      f = FPool.New();
      f->FCache = this;
    }
    f->FRefCount = 0;
    f->FDirty = false;
    f->FInDirtyList = false;
    f->FAhead = 0;
    return f;
  }

  // A frame out of the cache waits for the next page: never more frames exist than the cache
  // held at its fullest.
  void Recycle(TPageCacheFrame* f) { FSpare.push_back(f); }

  std::int32_t IdleCount() const noexcept { return FIdle.Count + FAheadIdle.Count; }

  void UnlinkIdle(TPageCacheFrame* f) noexcept {
    Unlink(f->FAhead != 0 ? FAheadIdle : FIdle, f, &TPageCacheFrame::FIdleLinks);
  }

  // The page's state, its stretch made when missing; none (and the view off for good) when
  // there is no memory for it, since a frame readers could not see would let them read an
  // old page.
  TPageState MakeStateLocked(std::int64_t offset) noexcept {
    const std::int64_t first = FirstPageOffset();
    if (offset < first) return {};
    const auto index = static_cast<std::size_t>((offset - first) / kPageSize);
    const std::size_t c = index / kStretchPages;
    if (c >= kStretches) return {};
    if (!FStretchStore[c]) {
      FStretchStore[c].reset(new (std::nothrow) TStretch);
      if (!FStretchStore[c]) {
        FViewOff.store(true, std::memory_order_relaxed);
        return {};
      }
      FStretches[c].store(FStretchStore[c].get(), std::memory_order_release);
    }
    return {FStretchStore[c].get(), index % kStretchPages};
  }

  void SetFlagLocked(std::int64_t offset, std::uint8_t flag, bool on) noexcept {
    const TPageState state = on ? MakeStateLocked(offset) : StateOf(offset);
    if (!state.Stretch) return;
    auto& flags = const_cast<TStretch*>(state.Stretch)->Flags[state.Index];
    const std::uint8_t old = flags.load(std::memory_order_relaxed);
    flags.store(on ? old | flag : old & ~flag, std::memory_order_release);
  }

  // A frame enters or leaves the table under its offset.
  void LinkLocked(TPageCacheFrame* f) noexcept {
    Append(BucketOf(f->FOffset), f, &TPageCacheFrame::FHashLinks);
    SetFlagLocked(f->FOffset, kFramed, true);
  }
  void UnlinkLocked(TPageCacheFrame* f) noexcept {
    Unlink(BucketOf(f->FOffset), f, &TPageCacheFrame::FHashLinks);
    SetFlagLocked(f->FOffset, kFramed, false);
  }

  // The bytes of the page at offset in the file change: a check kept for them no longer holds.
  void ForgetCheckLocked(std::int64_t offset) noexcept { SetFlagLocked(offset, kKept, false); }

  // A write through the layer reached end: bytes up to there may be read from the view.
  void ExtendViewLocked(std::int64_t end) noexcept {
    if (end > FViewSize.load(std::memory_order_relaxed))
      FViewSize.store(end, std::memory_order_release);
  }

  void CloseViewLocked() noexcept {
    if (const std::uint8_t* view = FView.exchange(nullptr))
      FFile.ReleaseView(view, static_cast<std::size_t>(kMaxFileSize));
  }

  // Writes (when dirty) and frees the frame idle the longest, read-ahead ones first. A failed
  // write keeps it. Expects an idle frame.
  void EvictOldestLocked() noexcept {
    TPageCacheFrame* victim = FAheadIdle.Head ? FAheadIdle.Head : FIdle.Head;
    if (victim->FDirty.load(std::memory_order_relaxed)) {
      if (FFailed) return;
      std::lock_guard<std::mutex> dirty(FDirtyLock);
      try {
        WriteAheadOfEvictionLocked(victim);
      } catch (...) {
        return;
      }
    }
    UnlinkIdle(victim);
    UnlinkLocked(victim);
    --FFrameCount;
    Recycle(victim);
  }

  // The writer thread starts with the first page released dirty: a store that is only read
  // (a side opened for comparison) never needs one. Called with FTableLock held, so one
  // caller starts it.
  void WakeWriter() {
    if (!FWriter.joinable()) {
      {
        std::lock_guard<std::mutex> lock(FWakeLock);
        if (FStop) return;
      }
      StartWriter();
      return;
    }
    if (!FWriterWaiting.load()) return;
    {
      std::lock_guard<std::mutex> lock(FWakeLock);
      FWake = true;
    }
    FWakeSignal.notify_one();
  }

  // One page per pass, the one dirty the longest that nobody holds (a held page may be
  // changing under its holder), then a millisecond's pause. With nothing to write the
  // thread sleeps until a page turns dirty or is released dirty.
  void WriterLoop() {
    using namespace std::chrono_literals;
    for (;;) {
      FWriterWaiting = true;
      bool wrote = false;
      {
        std::lock_guard<std::mutex> table(FTableLock);
        std::lock_guard<std::mutex> dirty(FDirtyLock);
        if (!FFailed) {
          for (TPageCacheFrame* f = FDirtyList.Head; f; f = f->FDirtyLinks.Next) {
            if (f->FRefCount != 0) continue;
            try {
              WriteFrameLocked(f);
              wrote = true;
            } catch (...) {
            }
            break;
          }
        }
      }
      std::unique_lock<std::mutex> lock(FWakeLock);
      if (wrote) {
        FWriterWaiting = false;
        FWakeSignal.wait_for(lock, 1ms, [this] { return FStop; });
      } else {
        FWakeSignal.wait(lock, [this] { return FStop || FWake; });
        FWriterWaiting = false;
      }
      FWake = false;
      if (FStop) return;
    }
  }

  std::int32_t FCapacity;
  std::int32_t FMinIdle;
  std::vector<TFrameList> FBuckets;
  std::int32_t FFrameCount = 0;
  TFrameList FIdle;
  TFrameList FAheadIdle;
  TFrameList FDirtyList;
  std::mutex FDirtyLock;
  TFramePool FPool;
  std::vector<TPageCacheFrame*> FSpare;
  std::vector<std::uint8_t> FReadAheadBuffer;
  std::vector<TPageCacheFrame*> FWriteBatch;
  std::vector<std::uint8_t> FWriteBuffer;
  std::uint8_t FDiskHeader[kFileHeaderSize] = {};
  // The file's view (null: none), how far the file reaches, and FViewOff once a page's state
  // could not be made.
  std::atomic<const std::uint8_t*> FView{nullptr};
  std::atomic<std::int64_t> FViewSize{0};
  std::atomic<bool> FViewOff{false};
  // Stretches made on demand and kept to the end, so that a reader holding no lock never
  // sees one go.
  static constexpr std::size_t kStretches =
      static_cast<std::size_t>(kMaxFileSize / kPageSize) / kStretchPages + 1;
  static constexpr std::size_t kMarkBytes = kStretchPages * kMarkWords * sizeof(std::uint64_t);
  struct TStretchDelete {
    void operator()(TStretch* stretch) const noexcept {
      if (std::uint64_t* marks = stretch->Marks.load(std::memory_order_relaxed))
        detail::UnmapLarge(marks, kMarkBytes);
      delete stretch;
    }
  };
  std::atomic<TStretch*> FStretches[kStretches] = {};
  std::unique_ptr<TStretch, TStretchDelete> FStretchStore[kStretches];
  bool FMarkedOpen = false;
  bool FFailed = false;

  void ReadAside(const std::uint8_t* view) noexcept {
    for (;;) {
      TAsideRange range;
      {
        std::lock_guard<std::mutex> lock(FAsideLock);
        if (FAsideStop || FAsideQueue.empty()) {
          FAsideRunning = false;
          return;
        }
        range = FAsideQueue.front();
        FAsideQueue.erase(FAsideQueue.begin());
      }
      // Copied into huge pages where the file layer can (TStreamPagedFile::CopyIntoView), a
      // piece at a time so that a closing file waits for one piece at most.
      std::int64_t at = range.Start;
      while (at < range.End && !FAsideStop.load(std::memory_order_relaxed) &&
             FFile.CopyIntoView(view, at, static_cast<std::size_t>(std::min(
                                              range.End - at, kCopyPieceBytes)))) {
        at = std::min(range.End, at + kCopyPieceBytes);
      }
      if (at >= range.End) {
        gPagesReadAside.fetch_add((range.End - range.Start) / kPageSize, std::memory_order_relaxed);
        continue;
      }
      if (range.Map)
        FFile.WillRead(view, range.Start, static_cast<std::size_t>(range.End - range.Start));
      // Elsewhere one byte of each page, its value unused; read as an atomic, since a writer of
      // the file may change the byte meanwhile.
      at = range.Start;
      for (; at < range.End; at += kPageSize) {
        if ((at & (64 * kPageSize - 1)) == 0 && FAsideStop.load(std::memory_order_relaxed)) break;
        static_cast<void>(__atomic_load_n(view + at, __ATOMIC_RELAXED));
      }
      gPagesReadAside.fetch_add((at - range.Start) / kPageSize, std::memory_order_relaxed);
    }
  }

  // Stretches at least this large are read ahead on a helper thread (BringIn).
  static constexpr std::int64_t kReadAsideBytes = std::int64_t{4} << 20;
  static constexpr std::int64_t kCopyPieceBytes = std::int64_t{2} << 20;
  std::mutex FAsideLock;
  std::vector<TAsideRange> FAsideQueue;
  std::thread FAsideThread;
  bool FAsideRunning = false;
  std::atomic<bool> FAsideStop{false};

  std::thread FWriter;
  std::mutex FWakeLock;
  std::condition_variable FWakeSignal;
  bool FStop = false;
  bool FWake = false;
  std::atomic<bool> FWriterWaiting{false};
};

void TPageCacheFrame::Modified(bool dirty) {
  FCache->SetModified(this, dirty);
}

void TUncachedPage::KeepCheck(const std::uint64_t (&marks)[kPageSize / 64]) {
  FCache->KeepCheck(FOffset, marks);
}

// ---- TPageManager ----

TPageManager::TPageManager(IPagedFile& file, std::int32_t globalDataSize, bool format,
                           std::int32_t frameCapacity, std::int32_t minIdleFrames)
    : FFile(&file) {
  Open(globalDataSize, format, frameCapacity, minIdleFrames);
}

TPageManager::TPageManager(base::TStream& stream, std::int32_t globalDataSize, bool format,
                           std::int32_t frameCapacity, std::int32_t minIdleFrames)
    : FOwnedFile(std::make_unique<TStreamPagedFile>(stream)), FFile(FOwnedFile.get()) {
  Open(globalDataSize, format, frameCapacity, minIdleFrames);
}

void TPageManager::Open(std::int32_t globalDataSize, bool format, std::int32_t frameCapacity,
                        std::int32_t minIdleFrames) {
  if (format) Format(*FFile, globalDataSize);
  auto cache = std::make_unique<TPageCache>(*FFile, frameCapacity, minIdleFrames);
  cache->ReadHeader();
  if (cache->FGlobalSize != globalDataSize) FailPage(kMsgBadGlobalDataSize);
  cache->CheckHeader();
  FGlobalDataSize = globalDataSize;
  FCache = std::move(cache);
  try {
    FMapCopy = std::make_unique<std::atomic<std::atomic<std::int32_t>*>[]>(2 * kIndexSlots);
    for (std::int32_t i = 0; i < 2 * kIndexSlots; ++i)
      FMapCopy[static_cast<std::size_t>(i)].store(nullptr, std::memory_order_relaxed);
    const std::int64_t indexOffset = kFileHeaderSize + std::int64_t{globalDataSize};
    FIndexFrames[0] = FCache->LockFrame(indexOffset);
    FIndexFrames[1] = FCache->LockFrame(indexOffset + kPageSize);
    ValidateMap();
    FCache->OpenView();
  } catch (...) {
    FCache.reset();  // frees the frames, writes nothing
    FClosed = true;
    throw;
  }
}

// Checks the index pages and every map page: counts, order, the free-entry stacks, and
// that every page of the file is named exactly once.
void TPageManager::ValidateMap() {
  const std::int64_t first = FCache->FirstPageOffset();
  const auto pageCount = static_cast<std::size_t>((FCache->FEndOffset - first) / kPageSize);
  std::vector<bool> seen(pageCount, false);
  std::size_t named = 0;
  auto claim = [&](std::int64_t offset) {
    if (!FCache->IsPageOffset(offset)) FailPage(kMsgFileDamaged);
    const auto i = static_cast<std::size_t>((offset - first) / kPageSize);
    if (seen[i]) FailPage(kMsgFileDamaged);
    seen[i] = true;
    ++named;
  };
  for (std::int32_t i0 = 0; i0 < 2; ++i0) {
    const std::uint8_t* index = FIndexFrames[i0]->Buffer();
    const std::int32_t inUse = IndexCount(index);
    if (inUse < 0 || inUse > kIndexSlots) FailPage(kMsgFileDamaged);
    std::vector<bool> slotSeen(kIndexSlots, false);
    for (std::int32_t p = 0; p < kIndexSlots; ++p) {
      const std::int32_t s = OrderAt(index, p);
      if (s >= kIndexSlots || slotSeen[s]) FailPage(kMsgFileDamaged);
      slotSeen[s] = true;
      const std::int32_t used = SlotUsed(index, s);
      const std::int32_t offset = SlotOffset(index, s);
      if (p >= inUse) {
        if (used != 0 || offset != 0) FailPage(kMsgFileDamaged);
        continue;
      }
      if (used < 1 || used > kMapEntries) FailPage(kMsgFileDamaged);
      if (p > 0 && used > SlotUsed(index, OrderAt(index, p - 1))) FailPage(kMsgFileDamaged);
      claim(offset);
      TPageGuard map(*this, FCache->LockFrame(offset));
      const std::uint8_t* b = map.Buffer();
      if (map->PageType() != static_cast<std::int32_t>(TPageType::Map) ||
          map->PageId() != MakePageId(i0, s, kMapPageEntry)) {
        FailPage(kMsgFileDamaged);
      }
      std::int32_t usedEntries = 0;
      for (std::int32_t e = 0; e < kMapEntries; ++e) {
        const std::int32_t pageOffset = EntryOffset(b, e);
        if (pageOffset == 0) continue;
        claim(pageOffset);
        CopyMapEntry(i0, s, e, pageOffset);
        ++usedEntries;
      }
      if (usedEntries != used) FailPage(kMsgFileDamaged);
      std::vector<bool> stacked(kMapEntries, false);
      for (std::int32_t q = 0; q < kMapEntries - used; ++q) {
        const std::int32_t e = StackAt(b, q);
        if (e >= kMapEntries || stacked[e] || EntryOffset(b, e) != 0) FailPage(kMsgFileDamaged);
        stacked[e] = true;
      }
    }
  }
  if (named != pageCount) FailPage(kMsgFileDamaged);
}

TPageManager::~TPageManager() {
  try {
    Close();
  } catch (...) {
    // The file stays marked as not closed and is refused when opened again.
  }
}

void TPageManager::Close() {
  if (FClosed) return;
  FClosed = true;
  for (TPageCacheFrame*& f : FIndexFrames) {
    if (f) FCache->ReleaseFrame(std::exchange(f, nullptr));
  }
  FCache->Close();
}

void TPageManager::Format(IPagedFile& file, std::int32_t globalDataSize) {
  if (globalDataSize < 0 ||
      kFileHeaderSize + std::int64_t{globalDataSize} + 2 * kPageSize > kMaxFileSize) {
    FailPage(kMsgBadGlobalDataSize);
  }
  const std::int64_t end = kFileHeaderSize + std::int64_t{globalDataSize} + 2 * kPageSize;
  std::vector<std::uint8_t> body(static_cast<std::size_t>(globalDataSize) + 2 * kPageSize, 0);
  for (std::int32_t i0 = 0; i0 < 2; ++i0) {
    std::uint8_t* index = body.data() + globalDataSize + i0 * kPageSize;
    for (std::int32_t p = 0; p < kIndexSlots; ++p) SetOrderAt(index, p, p);
  }
  // The header goes last, so a format cut short never carries the magic.
  file.SetSize(0);
  file.WriteAt(kFileHeaderSize, body.data(), body.size());
  std::uint8_t header[kFileHeaderSize];
  EncodeHeader(header, kMagic, globalDataSize, end, RoundUpToReserve(end));
  file.WriteAt(0, header, kFileHeaderSize);
}

void TPageManager::Format(base::TStream& stream, std::int32_t globalDataSize) {
  TStreamPagedFile file(stream);
  Format(file, globalDataSize);
}

std::int32_t TPageManager::ReadGlobalDataSize(IPagedFile& file) {
  return ReadFileHeader(file).GlobalSize;
}

std::int32_t TPageManager::ReadGlobalDataSize(base::TStream& stream) {
  TStreamPagedFile file(stream);
  return ReadGlobalDataSize(file);
}

void TPageManager::ReadGlobalData(std::int32_t offset, void* buffer, std::int32_t length) {
  TReadLock lock(FGlobalLock);
  if (offset < 0 || length < 0 || std::int64_t{offset} + length > FGlobalDataSize) {
    FailPage(kMsgGlobalDataOutOfRange);
  }
  if (length == 0) return;
  FCache->ReadGlobal(kFileHeaderSize + std::int64_t{offset}, buffer,
                     static_cast<std::size_t>(length));
}

void TPageManager::WriteGlobalData(std::int32_t offset, const void* buffer, std::int32_t length) {
  TWriteLock lock(FGlobalLock);
  if (offset < 0 || length < 0 || std::int64_t{offset} + length > FGlobalDataSize) {
    FailPage(kMsgGlobalDataOutOfRange);
  }
  if (length == 0) return;
  FCache->WriteGlobal(kFileHeaderSize + std::int64_t{offset}, buffer,
                      static_cast<std::size_t>(length));
}

void TPageManager::MarkFailed() noexcept {
  if (FCache) FCache->MarkFailed();
}

std::int32_t TPageManager::PageCount() {
  std::lock_guard<std::mutex> table(FCache->FTableLock);
  return static_cast<std::int32_t>((FCache->FEndOffset - FCache->FirstPageOffset()) / kPageSize);
}

// The file offset of an ordinary page, 0 when there is none. FPageLock must be held.
std::int64_t TPageManager::ResolveLocked(std::int32_t pageId) {
  TPageIdParts parts;
  if (!DecodePageId(pageId, parts) || parts.Entry == kMapPageEntry) return 0;
  const std::int64_t mapOffset = SlotOffset(FIndexFrames[parts.I0]->Buffer(), parts.Slot);
  if (mapOffset == 0) return 0;
  TPageGuard map(*this, FCache->LockFrame(mapOffset));
  return EntryOffset(map.Buffer(), parts.Entry);
}

// Locks an ordinary page and checks that it is the page asked for. FPageLock must be held.
TPageCacheFrame* TPageManager::LockResolvedLocked(std::int32_t pageId) {
  TPageIdParts parts;
  if (!DecodePageId(pageId, parts) || parts.Entry == kMapPageEntry) FailPage(kMsgPageNotFound);
  const std::int64_t mapOffset = SlotOffset(FIndexFrames[parts.I0]->Buffer(), parts.Slot);
  if (mapOffset == 0) FailPage(kMsgPageNotFound);
  if (!FCache->IsPageOffset(mapOffset)) FailPage(kMsgFileDamaged);
  TPageCacheFrame* frame = FCache->LockMapped(mapOffset, parts.Entry);
  if (!frame) FailPage(kMsgPageNotFound);
  if (frame->PageId() != pageId) {
    FCache->ReleaseFrame(frame);
    FailPage(kMsgFileDamaged);
  }
  return frame;
}

std::int64_t TPageManager::PageOffset(std::int32_t pageId) {
  TReadLock lock(FPageLock);
  return ResolveLocked(pageId);
}

void TPageManager::DropCachedPages() {
  FCache->DropIdleFrames();
}

void TPageManager::ReadAhead(const std::vector<std::int32_t>& pageIds) {
  TReadLock lock(FPageLock);
  std::vector<std::int64_t> offsets;
  offsets.reserve(pageIds.size());
  for (const std::int32_t id : pageIds) {
    std::int64_t offset = 0;
    try {
      offset = ResolveLocked(id);
    } catch (const std::exception&) {
      continue;  // reported when the page is locked
    }
    if (offset != 0 && FCache->IsPageOffset(offset)) offsets.push_back(offset);
  }
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  FCache->ReadAhead(offsets);
}

// Brackets a change of which page lies where, for readers that take no lock.
class TPageManager::TLayoutChange {
 public:
  explicit TLayoutChange(std::atomic<std::uint32_t>& seq) : FSeq(seq) {
    FSeq.store(FSeq.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
  }
  ~TLayoutChange() {
    FSeq.store(FSeq.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
  TLayoutChange(const TLayoutChange&) = delete;
  TLayoutChange& operator=(const TLayoutChange&) = delete;

 private:
  std::atomic<std::uint32_t>& FSeq;
};

void TPageManager::CopyMapEntry(std::int32_t i0, std::int32_t slot, std::int32_t entry,
                                std::int32_t offset) {
  auto& published = FMapCopy[static_cast<std::size_t>(i0 * kIndexSlots + slot)];
  std::atomic<std::int32_t>* copy = published.load(std::memory_order_relaxed);
  if (!copy) {
    // Made once per map page, zeroed: an entry not copied yet reads as no page.
    auto made = std::make_unique<std::atomic<std::int32_t>[]>(kMapEntries);
    for (std::int32_t e = 0; e < kMapEntries; ++e) made[e].store(0, std::memory_order_relaxed);
    FMapCopyStore.push_back(std::move(made));
    copy = FMapCopyStore.back().get();
    published.store(copy, std::memory_order_release);
  }
  copy[entry].store(offset, std::memory_order_relaxed);
}

void TPageManager::Prefetch(std::span<const TPageSpot> spots) const noexcept {
  const std::uint8_t* view = FCache ? FCache->View() : nullptr;
  if (!view) return;
  for (const TPageSpot& spot : spots) {
    TPageIdParts parts;
    if (!DecodePageId(spot.PageId, parts) || parts.Entry == kMapPageEntry) continue;
    const std::atomic<std::int32_t>* copy =
        FMapCopy[static_cast<std::size_t>(parts.I0 * kIndexSlots + parts.Slot)].load(
            std::memory_order_acquire);
    if (!copy) continue;
    const std::int64_t page = copy[parts.Entry].load(std::memory_order_relaxed);
    // A page with a frame is read from the frame, so the line is asked for in vain; telling
    // costs more than the line.
    if (page == 0 || !FCache->InView(page)) continue;
    const std::int32_t at = std::clamp(spot.Offset, 0, kPageSize - 1);
    __builtin_prefetch(view + page + at);
    // A small block's trailer, checked with its header, lies in the next line more often
    // than not.
    if (at + 64 < kPageSize) __builtin_prefetch(view + page + at + 64);
  }
}

bool TPageManager::FindUncached(std::int32_t pageId, TUncachedPage& page, std::uint32_t& seq) {
  const std::uint8_t* view = FCache ? FCache->View() : nullptr;
  if (!view) return false;
  seq = FLayoutSeq.load(std::memory_order_acquire);
  if (seq & 1u) return false;
  TPageIdParts parts;
  if (!DecodePageId(pageId, parts) || parts.Entry == kMapPageEntry) return false;
  const std::atomic<std::int32_t>* copy =
      FMapCopy[static_cast<std::size_t>(parts.I0 * kIndexSlots + parts.Slot)].load(
          std::memory_order_acquire);
  if (!copy) return false;
  const std::int64_t offset = copy[parts.Entry].load(std::memory_order_relaxed);
  if (offset == 0 || !FCache->InView(offset)) return false;
  TPageCache::TPageState state = FCache->StateOf(offset);
  if (!state.Stretch || !state.Stretch->Asked.load(std::memory_order_relaxed)) {
    if (!FCache->AskStretch(offset)) return false;
    state = FCache->StateOf(offset);
  }
  const std::uint8_t flags = state.Flags();
  if (flags & TPageCache::kFramed) return false;
  page.FBytes = view + offset;
  page.FCache = FCache.get();
  page.FOffset = offset;
  if (flags & TPageCache::kKept) {
    // Kept marks tell that this page, under this id, passed its checks with these very bytes:
    // no other id names the offset, so its header need not be read again.
    page.FChecked = true;
    page.FMarks = (flags & TPageCache::kMarksApart) ? state.Marks() : nullptr;
    page.FRun = state.Run();
    page.FRunStart = state.RunStart();
  } else if (GetI32(page.FBytes + 4) != pageId) {
    return false;
  }
  return true;
}

void TPageManager::ReadAsideAll() noexcept {
  if (FCache) FCache->AskAll();
}

TPageCacheFrame* TPageManager::LockPage(std::int32_t pageId) {
  TReadLock lock(FPageLock);
  return LockResolvedLocked(pageId);
}

void TPageManager::ReleasePage(TPageCacheFrame* frame) noexcept {
  if (FClosed || !frame) return;
  FCache->ReleaseFrame(frame);
}

// A new page at the end of the file. The frame comes back locked and marked modified.
TPageCacheFrame* TPageManager::AllocFilePage(TPageType type, std::int32_t pageId,
                                             std::int32_t prevPage, std::int32_t nextPage) {
  TPageCacheFrame* frame;
  {
    std::lock_guard<std::mutex> table(FCache->FTableLock);
    const std::int64_t offset = FCache->FEndOffset;
    FCache->FEndOffset += kPageSize;
    while (FCache->FReservedSize < FCache->FEndOffset) FCache->FReservedSize += kReserveStep;
    frame = FCache->AcquireLocked(offset, true);
  }
  frame->SetPageType(static_cast<std::int32_t>(type));
  frame->SetPageId(pageId);
  frame->SetPrevPage(prevPage);
  frame->SetNextPage(nextPage);
  if (type == TPageType::Map) {
    for (std::int32_t e = 0; e < kMapEntries; ++e) SetStackAt(frame->Buffer(), e, e);
  }
  frame->Modified(true);
  return frame;
}

// Where the next page id comes from: the least used map page with a free entry, else a
// free slot for a new map page. Raises when the file has no room; nothing is changed then.
TPageManager::TSlotRef TPageManager::ChooseSlot() {
  TSlotRef ref;
  for (std::int32_t i = 0; i < 2 && ref.I0 < 0; ++i) {
    const std::uint8_t* index = FIndexFrames[i]->Buffer();
    const std::int32_t inUse = IndexCount(index);
    if (inUse > 0) {
      const std::int32_t s = OrderAt(index, inUse - 1);
      if (SlotUsed(index, s) < kMapEntries) {
        ref.I0 = i;
        ref.Slot = s;
      }
    }
  }
  for (std::int32_t i = 0; i < 2 && ref.I0 < 0; ++i) {
    const std::uint8_t* index = FIndexFrames[i]->Buffer();
    const std::int32_t inUse = IndexCount(index);
    if (inUse < kIndexSlots) {
      ref.I0 = i;
      ref.Slot = OrderAt(index, inUse);
      ref.NewMap = true;
    }
  }
  if (ref.I0 < 0) FailPage(kMsgFileFull);
  std::lock_guard<std::mutex> table(FCache->FTableLock);
  if (FCache->FEndOffset + (ref.NewMap ? 2 : 1) * kPageSize > kMaxFileSize) FailPage(kMsgFileFull);
  return ref;
}

// Takes the page id from the chosen slot (adding its map page when needed) and gives it a
// new file page at the end of the file.
std::int32_t TPageManager::AllocPageId(TPageType type, const TSlotRef& ref) {
  const std::int32_t i0 = ref.I0;
  const std::int32_t slot = ref.Slot;
  const bool newMap = ref.NewMap;
  std::uint8_t* index = FIndexFrames[i0]->Buffer();
  TPageGuard map;
  if (newMap) {
    SetIndexCount(index, IndexCount(index) + 1);
    map =
        TPageGuard(*this, AllocFilePage(TPageType::Map, MakePageId(i0, slot, kMapPageEntry), 0, 0));
    SetSlotOffset(index, slot, static_cast<std::int32_t>(map->FOffset));
    SetSlotUsed(index, slot, 0);
  } else {
    map = TPageGuard(*this, FCache->LockFrame(SlotOffset(index, slot)));
  }
  std::int32_t used = SlotUsed(index, slot);
  const std::int32_t entry = StackAt(map.Buffer(), kMapEntries - 1 - used);
  if (entry >= kMapEntries || EntryOffset(map.Buffer(), entry) != 0) FailPage(kMsgFileDamaged);
  const std::int32_t pageId = MakePageId(i0, slot, entry);
  TPageGuard page(*this, AllocFilePage(type, pageId, 0, 0));
  SetEntryOffset(map.Buffer(), entry, static_cast<std::int32_t>(page->FOffset));
  CopyMapEntry(i0, slot, entry, static_cast<std::int32_t>(page->FOffset));
  map->Modified(true);
  SetSlotUsed(index, slot, ++used);
  // The slot sits last among the slots in use; it moves forward past less used ones.
  for (std::int32_t p = IndexCount(index) - 1;
       p > 0 && SlotUsed(index, OrderAt(index, p)) > SlotUsed(index, OrderAt(index, p - 1)); --p) {
    SwapOrder(index, p, p - 1);
  }
  FIndexFrames[i0]->Modified(true);
  return pageId;
}

std::int32_t TPageManager::AllocPage(TPageType type, std::int32_t prevPage, std::int32_t nextPage) {
  if (type == TPageType::Map) FailPage(kMsgBadPageType);
  TWriteLock lock(FPageLock);
  TLayoutChange layout(FLayoutSeq);
  // Neighbours are locked first, so a missing one changes nothing.
  TPageGuard prev;
  TPageGuard next;
  if (prevPage != 0) prev = TPageGuard(*this, LockResolvedLocked(prevPage));
  if (nextPage != 0) next = TPageGuard(*this, LockResolvedLocked(nextPage));
  const TSlotRef slot = ChooseSlot();
  TStoreChange change(*this);
  const std::int32_t pageId = AllocPageId(type, slot);
  TPageGuard page(*this, LockResolvedLocked(pageId));
  page->SetPrevPage(prevPage);
  page->SetNextPage(nextPage);
  page->Modified(true);
  if (prev) {
    prev->SetNextPage(pageId);
    prev->Modified(true);
  }
  if (next) {
    next->SetPrevPage(pageId);
    next->Modified(true);
  }
  return pageId;
}

void TPageManager::FreePage(std::int32_t pageId) {
  TWriteLock lock(FPageLock);
  TLayoutChange layout(FLayoutSeq);
  std::int32_t prevPage;
  std::int32_t nextPage;
  std::int64_t offset;
  TPageGuard prev;
  TPageGuard next;
  {
    TPageGuard page(*this, LockResolvedLocked(pageId));
    if (FCache->RefCount(page.Frame()) != 1) FailPage(kMsgPageInUse);
    offset = page->FOffset;
    prevPage = page->PrevPage();
    nextPage = page->NextPage();
    if (prevPage == pageId || nextPage == pageId) FailPage(kMsgFileDamaged);
    if (prevPage != 0) prev = TPageGuard(*this, LockResolvedLocked(prevPage));
    if (nextPage != 0) next = TPageGuard(*this, LockResolvedLocked(nextPage));
  }
  TStoreChange change(*this);
  if (next) {
    next->SetPrevPage(prevPage);
    next->Modified(true);
  }
  if (prev) {
    prev->SetNextPage(nextPage);
    prev->Modified(true);
  }
  next.Release();
  prev.Release();
  FreePageId(pageId, offset);
}

void TPageManager::FreePages(std::vector<std::int32_t> pageIds) {
  std::vector<std::pair<std::int64_t, std::int32_t>> byOffset;
  byOffset.reserve(pageIds.size());
  for (const std::int32_t id : pageIds) byOffset.emplace_back(PageOffset(id), id);
  std::sort(byOffset.begin(), byOffset.end(), std::greater<>());
  TStoreChange change(*this);
  // Read together, a stretch at a time: each page is read to unlink it from its neighbours.
  std::vector<std::int32_t> ahead;
  for (std::size_t i = 0; i < byOffset.size(); ++i) {
    if (i % kFreeAheadPages == 0) {
      ahead.clear();
      for (std::size_t k = i; k < byOffset.size() && ahead.size() < kFreeAheadPages; ++k)
        ahead.push_back(byOffset[k].second);
      ReadAhead(ahead);
    }
    FreePage(byOffset[i].second);
  }
}

void TPageManager::FreePageId(std::int32_t pageId, std::int64_t offset) {
  TPageIdParts parts;
  DecodePageId(pageId, parts);
  std::uint8_t* index = FIndexFrames[parts.I0]->Buffer();
  const std::int32_t slot = parts.Slot;
  std::int32_t used = SlotUsed(index, slot);
  {
    TPageGuard map(*this, FCache->LockFrame(SlotOffset(index, slot)));
    FreeFilePage(offset);
    SetEntryOffset(map.Buffer(), parts.Entry, 0);
    CopyMapEntry(parts.I0, slot, parts.Entry, 0);
    SetStackAt(map.Buffer(), kMapEntries - used, parts.Entry);
    map->Modified(true);
  }
  // Find the slot in the order: binary search for its count (the order is descending),
  // back to the first slot with that count, then along to the slot itself.
  const std::int32_t inUse = IndexCount(index);
  std::int32_t lo = 0;
  std::int32_t hi = inUse;
  while (lo < hi) {
    const std::int32_t mid = (lo + hi) / 2;
    if (SlotUsed(index, OrderAt(index, mid)) > used) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  std::int32_t p = lo;
  while (p < inUse && OrderAt(index, p) != slot) ++p;
  if (p >= inUse) FailPage(kMsgFileDamaged);
  SetSlotUsed(index, slot, --used);
  for (;
       p + 1 < inUse && SlotUsed(index, OrderAt(index, p)) < SlotUsed(index, OrderAt(index, p + 1));
       ++p) {
    SwapOrder(index, p, p + 1);
  }
  if (used == 0) {
    // The map page may itself have moved while the page was freed: read its offset again.
    FreeFilePage(SlotOffset(index, slot));
    SetSlotOffset(index, slot, 0);
    SetIndexCount(index, inUse - 1);
  }
  FIndexFrames[parts.I0]->Modified(true);
}

// Frees the file page at offset: the file's last page moves into its place (same frame,
// new offset) and its map entry or index slot follows it; the end offset drops a page.
void TPageManager::FreeFilePage(std::int64_t offset) {
  std::lock_guard<std::mutex> table(FCache->FTableLock);
  const std::int64_t last = FCache->FEndOffset - kPageSize;
  if (TPageCacheFrame* freed = FCache->FindLocked(offset)) {
    if (freed->FRefCount != 0) FailPage(kMsgFileDamaged);
  }
  if (offset != last) {
    // Frees in a row move the pages at the end of the file one after another, from the last
    // backwards: those not cached are read together.
    if (!FCache->FindLocked(last)) {
      std::vector<std::int64_t> tail;
      for (std::int64_t at = last; at >= FCache->FirstPageOffset() && tail.size() < kTailAhead;
           at -= kPageSize)
        tail.push_back(at);
      std::reverse(tail.begin(), tail.end());
      FCache->ReadAheadLocked(tail);
    }
    TPageCacheFrame* moved = FCache->AcquireLocked(last, false);
    TPageIdParts parts;
    const std::int32_t movedId = moved->PageId();
    bool valid = DecodePageId(movedId, parts);
    std::uint8_t* index = valid ? FIndexFrames[parts.I0]->Buffer() : nullptr;
    TPageCacheFrame* map = nullptr;
    if (valid && parts.Entry == kMapPageEntry) {
      valid = SlotOffset(index, parts.Slot) == last;
    } else if (valid) {
      const std::int64_t mapOffset = SlotOffset(index, parts.Slot);
      valid = FCache->IsPageOffset(mapOffset);
      if (valid) {
        map = FCache->AcquireLocked(mapOffset, false);
        valid = EntryOffset(map->Buffer(), parts.Entry) == last;
      }
    }
    if (!valid) {
      if (map) FCache->ReleaseLocked(map);
      FCache->ReleaseLocked(moved);
      FailPage(kMsgFileDamaged);
    }
    if (TPageCacheFrame* freed = FCache->FindLocked(offset)) FCache->DropLocked(freed);
    FCache->MoveLocked(moved, offset);
    FCache->SetModified(moved, true);
    if (map) {
      SetEntryOffset(map->Buffer(), parts.Entry, static_cast<std::int32_t>(offset));
      CopyMapEntry(parts.I0, parts.Slot, parts.Entry, static_cast<std::int32_t>(offset));
      FCache->SetModified(map, true);
      FCache->ReleaseLocked(map);
    } else {
      SetSlotOffset(index, parts.Slot, static_cast<std::int32_t>(offset));
      FCache->SetModified(FIndexFrames[parts.I0], true);
    }
    FCache->ReleaseLocked(moved);
  } else if (TPageCacheFrame* freed = FCache->FindLocked(offset)) {
    FCache->DropLocked(freed);
  }
  FCache->FEndOffset -= kPageSize;
  while (FCache->FEndOffset < FCache->FReservedSize - kReserveStep) {
    FCache->FReservedSize -= kReserveStep;
  }
}

}  // namespace zeb
