#pragma once

// The paged file under the block store: stable page ids mapped to packed 4 KiB pages, a
// page cache with a background writer per open file, a small global data area, and the
// reader/writer lock that the stores share.
//
// Crash safety. The format has no journal, so a file is only promised to be whole after a
// clean close. While a session has written anything, the file's magic on disk is replaced
// by an "open" marker (synced before the first page write) and the real magic comes back
// only after every page is written and synced at close. A file left by a crash, or by a
// session whose writes failed, is therefore refused on open instead of being read as good
// data. Opening also checks the header and the whole page map, and every page lock checks
// the page's own id, so a truncated or damaged file is refused too.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/exception.h"
#include "platform/detail_bytes.h"

namespace base {
class TMemoryImage;
class TStream;
}  // namespace base

namespace zeb {

// Failures of the block store (page manager, block manager, B+ tree). The message is the
// system's own text; there is no error number.
class EBlockStoreException : public base::Exception {
 public:
  using base::Exception::Exception;
};

// Messages of the block store.
inline constexpr char kMsgBadFileVersion[] = "数据库文件版本错误";
inline constexpr char kMsgBadGlobalDataSize[] = "全局数据大小错误";
inline constexpr char kMsgPageNotFound[] = "页不存在";
inline constexpr char kMsgGlobalDataOutOfRange[] = "访问全局数据时发生越界";
// A file whose last session did not close it cleanly (crash or failed write).
inline constexpr char kMsgFileNotClosed[] = "数据库文件未正常关闭，数据可能不完整";
// A header or page map that cannot be right, or a page that is not what it should be.
inline constexpr char kMsgFileDamaged[] = "数据库文件已损坏";
// Every page id is in use, or the file reached the largest size its offsets can address.
inline constexpr char kMsgFileFull[] = "数据库文件已满，无法分配新页";
// A write of this session failed or a change stopped half-way; the file is left marked as
// not closed.
inline constexpr char kMsgSessionFailed[] = "数据库文件操作失败，文件未正常关闭";
// A page is freed while someone still holds it locked.
inline constexpr char kMsgPageInUse[] = "页正在使用，不能释放";
// Map pages belong to the page manager; nobody else allocates one.
inline constexpr char kMsgBadPageType[] = "页类型错误";

inline constexpr std::int32_t kPageSize = 4096;
inline constexpr std::int32_t kPageHeaderSize = 16;
inline constexpr std::int32_t kPagePayloadSize = kPageSize - kPageHeaderSize;
inline constexpr std::int32_t kDefaultFrameCapacity = 1024;
inline constexpr std::int32_t kDefaultMinIdleFrames = 8;

enum class TPageType : std::int32_t { BPTreeNode = 2, Block = 3, Map = 5 };

// The file layer under the page manager: positioned reads and writes, size and sync.
// Every failure raises. Tests put a layer here that fails the Nth write or sync.
class IPagedFile {
 public:
  virtual ~IPagedFile() = default;
  // Reads exactly count bytes; a short read raises.
  virtual void ReadAt(std::int64_t offset, void* buffer, std::size_t count) = 0;
  virtual void WriteAt(std::int64_t offset, const void* buffer, std::size_t count) = 0;
  virtual std::int64_t Size() = 0;
  virtual void SetSize(std::int64_t size) = 0;
  // Forces written bytes to the disk.
  virtual void Sync() = 0;
  // A read-only view reaching length bytes into the file (more than it holds: bytes past its
  // end are never read) that shows every write made through this layer at once, or null where
  // the layer has none (pages are then always read into the cache). The file must not shrink
  // until the view is released.
  virtual const std::uint8_t* ViewFile(std::size_t length);
  virtual void ReleaseView(const std::uint8_t* view, std::size_t length) noexcept;
  // A hint that the view's bytes from offset on will be read soon, all of them or in no order.
  virtual void WillRead(const std::uint8_t* view, std::int64_t offset, std::size_t length) noexcept;
  // Puts a private copy of the file's bytes from offset on in the view's place, in huge pages,
  // and keeps it up to date with every write through this layer: reading it then costs no
  // trap per page. False where the layer or the system cannot; the view then still shows the
  // file wherever it was not copied. One caller at a time.
  virtual bool CopyIntoView(const std::uint8_t* view, std::int64_t offset,
                            std::size_t length) noexcept;
};

// The file layer over one of our streams; Sync reaches the disk for a file stream and
// does nothing for a memory stream.
class TStreamPagedFile : public IPagedFile {
 public:
  explicit TStreamPagedFile(base::TStream& stream) : FStream(stream) {}
  void ReadAt(std::int64_t offset, void* buffer, std::size_t count) override;
  void WriteAt(std::int64_t offset, const void* buffer, std::size_t count) override;
  std::int64_t Size() override;
  void SetSize(std::int64_t size) override;
  void Sync() override;
  // A shared read-only mapping for a file stream; none for other streams.
  const std::uint8_t* ViewFile(std::size_t length) override;
  void ReleaseView(const std::uint8_t* view, std::size_t length) noexcept override;
  // Maps the stretch's pages the system holds at once, reading in those it does not: cheaper
  // than a fault every few pages.
  void WillRead(const std::uint8_t* view, std::int64_t offset,
                std::size_t length) noexcept override;
  // For a file stream where the system gives huge pages.
  bool CopyIntoView(const std::uint8_t* view, std::int64_t offset,
                    std::size_t length) noexcept override;

 private:
  bool CopyChunk(int handle, std::size_t chunk) noexcept;
  void PatchCopies(std::int64_t offset, const void* buffer, std::size_t count) noexcept;

  base::TStream& FStream;
  // The view and, by huge page of it, the parts held as private copies. Set under FCopyLock,
  // which a copy holds from reading the file to putting the copy in place, and a write holds
  // while it brings the copies up to date. FCopying is set before the first copy reads the
  // file: a write that finds it unset wrote before any copy read.
  std::uint8_t* FView = nullptr;
  std::size_t FViewLength = 0;
  std::mutex FCopyLock;
  std::vector<bool> FCopied;
  std::atomic<bool> FCopying{false};
  bool FNoCopies = false;
};

// The file layer over a memory image: an unpacked container member held in memory, which
// is the session's working copy as a file of the work folder would be. Its view is the
// image's; writes land in it, and it cannot grow past the image's size.
class TImagePagedFile : public IPagedFile {
 public:
  explicit TImagePagedFile(std::shared_ptr<base::TMemoryImage> image);
  ~TImagePagedFile() override;
  void ReadAt(std::int64_t offset, void* buffer, std::size_t count) override;
  void WriteAt(std::int64_t offset, const void* buffer, std::size_t count) override;
  std::int64_t Size() override { return FSize; }
  void SetSize(std::int64_t size) override;
  void Sync() override {}
  const std::uint8_t* ViewFile(std::size_t length) override;
  // As for a file: the stretch's pages mapped at once rather than a fault every few pages.
  void WillRead(const std::uint8_t* view, std::int64_t offset,
                std::size_t length) noexcept override;

 private:
  std::shared_ptr<base::TMemoryImage> FImage;
  std::int64_t FSize;
};

namespace detail {
// Pages read ahead on helper threads since the process started (the first single reads of a
// large stretch of a file: TPageManager::LookUncached), for tests.
std::int64_t PagesReadAside() noexcept;
// The bytes the file layers of this process hold as private copies in their views
// (IPagedFile::CopyIntoView), for tests.
std::size_t BytesCopiedIntoViews() noexcept;
}  // namespace detail

// Reader/writer lock of the stores: many readers or one writer, not reentrant, no writer
// priority.
class TReadWriteLocker {
 public:
  void BeginRead() { FMutex.lock_shared(); }
  void EndRead() { FMutex.unlock_shared(); }
  void BeginWrite() { FMutex.lock(); }
  void EndWrite() { FMutex.unlock(); }

 private:
  std::shared_mutex FMutex;
};

class TReadLock {
 public:
  explicit TReadLock(TReadWriteLocker& locker) : FLocker(locker) { FLocker.BeginRead(); }
  ~TReadLock() { FLocker.EndRead(); }
  TReadLock(const TReadLock&) = delete;
  TReadLock& operator=(const TReadLock&) = delete;

 private:
  TReadWriteLocker& FLocker;
};

class TWriteLock {
 public:
  explicit TWriteLock(TReadWriteLocker& locker) : FLocker(locker) { FLocker.BeginWrite(); }
  ~TWriteLock() { FLocker.EndWrite(); }
  TWriteLock(const TWriteLock&) = delete;
  TWriteLock& operator=(const TWriteLock&) = delete;

 private:
  TReadWriteLocker& FLocker;
};

class TPageCache;

// One cached page. The buffer holds the whole page, header included; whoever changes it
// calls Modified so that the cache writes it back.
class TPageCacheFrame {
 public:
  std::uint8_t* Buffer() noexcept { return FBuffer; }
  const std::uint8_t* Buffer() const noexcept { return FBuffer; }
  void Modified(bool dirty = true);

  std::int32_t PageType() const noexcept { return detail::GetI32(FBuffer); }
  std::int32_t PageId() const noexcept { return detail::GetI32(FBuffer + 4); }
  std::int32_t PrevPage() const noexcept { return detail::GetI32(FBuffer + 8); }
  std::int32_t NextPage() const noexcept { return detail::GetI32(FBuffer + 12); }
  void SetPageType(std::int32_t v) noexcept { detail::PutI32(FBuffer, v); }
  void SetPageId(std::int32_t v) noexcept { detail::PutI32(FBuffer + 4, v); }
  void SetPrevPage(std::int32_t v) noexcept { detail::PutI32(FBuffer + 8, v); }
  void SetNextPage(std::int32_t v) noexcept { detail::PutI32(FBuffer + 12, v); }
  // Set by the page's reader once the content read from the file passed the checks too
  // costly to repeat on every lock; a frame filled from the file or zeroed starts unchecked.
  // Readers under a shared lock may check one page side by side: they compute the same
  // result, and what they record with SetMark before SetContentChecked is seen by whoever
  // sees the page as checked.
  bool ContentChecked() const noexcept { return FContentChecked.load(std::memory_order_acquire); }
  void SetContentChecked() noexcept { FContentChecked.store(true, std::memory_order_release); }
  // A bit per byte offset of the page, for its reader to remember positions that passed
  // the check (the block manager marks where its slots start). Cleared with the check.
  bool Marked(std::int32_t offset) const noexcept {
    return (FMarks[offset >> 6].load(std::memory_order_relaxed) >> (offset & 63)) & 1u;
  }
  void SetMark(std::int32_t offset, bool on) noexcept {
    auto& word = FMarks[offset >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (offset & 63);
    const std::uint64_t old = word.load(std::memory_order_relaxed);
    word.store(on ? old | bit : old & ~bit, std::memory_order_relaxed);
  }
  // Replaces all marks at once (a checker that computed them aside).
  void SetMarks(const std::uint64_t (&marks)[kPageSize / 64]) noexcept {
    for (int i = 0; i < kPageSize / 64; ++i) FMarks[i].store(marks[i], std::memory_order_relaxed);
  }

 private:
  friend class TPageCache;
  friend class TPageManager;
  struct TLinks {
    TPageCacheFrame* Prev = nullptr;
    TPageCacheFrame* Next = nullptr;
  };

  void ClearCheck() noexcept {
    FContentChecked.store(false, std::memory_order_relaxed);
    for (auto& word : FMarks) word.store(0, std::memory_order_relaxed);
  }

  alignas(64) std::uint8_t FBuffer[kPageSize];
  std::atomic<std::uint64_t> FMarks[kPageSize / 64] = {};
  std::int64_t FOffset = 0;
  TPageCache* FCache = nullptr;
  std::atomic<bool> FDirty{false};
  std::atomic<bool> FContentChecked{false};
  std::int32_t FRefCount = 0;
  bool FInDirtyList = false;
  // Pages a bulk read brought in wait in the cache's ring of read-ahead frames: 1 while not
  // used yet, 2 once used; used again, the page joins the ordinary pages (0).
  std::uint8_t FAhead = 0;
  TLinks FHashLinks;
  TLinks FIdleLinks;
  TLinks FDirtyLinks;
};

// A place in a page: a page id and a byte offset in the page.
struct TPageSpot {
  std::int32_t PageId = 0;
  std::int32_t Offset = 0;
};

// A page that is not cached, read straight from the file's view (TPageManager::LookUncached).
class TUncachedPage {
 public:
  // The whole page as the file holds it, header included.
  const std::uint8_t* Buffer() const noexcept { return FBytes; }
  // Whether a check of these very bytes passed before and kept its marks (KeepCheck); the
  // marks are those of TPageCacheFrame::Marked.
  bool Checked() const noexcept { return FChecked; }
  bool Marked(std::int32_t offset) const noexcept {
    // Most pages begin with a run of marks a fixed step apart (slots of one size): answered
    // from the run, the marks themselves stay out of the processor's caches.
    const std::int32_t step = static_cast<std::int32_t>(FRun >> 16);
    const std::int32_t fromFirst = offset - FRunStart;
    if (step > 0 && fromFirst >= 0 && fromFirst % step == 0 &&
        fromFirst / step < static_cast<std::int32_t>(FRun & 0xFFFF)) {
      return true;
    }
    // Marks outside the run are kept apart; a page whose marks all lie on the run keeps none.
    return FMarks != nullptr && ((FMarks[offset >> 6] >> (offset & 63)) & 1u);
  }
  // Keeps the marks of a check that passed until the page's bytes in the file change.
  void KeepCheck(const std::uint64_t (&marks)[kPageSize / 64]);

 private:
  friend class TPageManager;
  const std::uint8_t* FBytes = nullptr;
  bool FChecked = false;
  const std::uint64_t* FMarks = nullptr;
  // The run of marks a fixed step apart that starts at the lowest mark: step << 16 | count.
  std::uint32_t FRun = 0;
  std::int32_t FRunStart = 0;
  TPageCache* FCache = nullptr;
  std::int64_t FOffset = 0;
};

class TPageManager {
 public:
  // Opens the paged file on the file layer, or with format set first writes an empty one
  // with a zeroed global data area of globalDataSize bytes. The file layer stays the
  // caller's and must outlive the manager.
  TPageManager(IPagedFile& file, std::int32_t globalDataSize, bool format,
               std::int32_t frameCapacity = kDefaultFrameCapacity,
               std::int32_t minIdleFrames = kDefaultMinIdleFrames);
  // The same over a stream of the caller's (a file stream for a store on disk).
  TPageManager(base::TStream& stream, std::int32_t globalDataSize, bool format,
               std::int32_t frameCapacity = kDefaultFrameCapacity,
               std::int32_t minIdleFrames = kDefaultMinIdleFrames);
  // Closes; a failure there is swallowed and leaves the file marked as not closed. Trees
  // and block managers over this manager must be gone by then.
  ~TPageManager();
  TPageManager(const TPageManager&) = delete;
  TPageManager& operator=(const TPageManager&) = delete;

  // Stops the writer, writes every dirty page, sets the file to its reserved size and
  // marks it cleanly closed. Raises when any write of the session failed.
  void Close();

  static void Format(IPagedFile& file, std::int32_t globalDataSize);
  static void Format(base::TStream& stream, std::int32_t globalDataSize);
  // The global data size stored in an existing file's header.
  static std::int32_t ReadGlobalDataSize(IPagedFile& file);
  static std::int32_t ReadGlobalDataSize(base::TStream& stream);

  void ReadGlobalData(std::int32_t offset, void* buffer, std::int32_t length);
  void WriteGlobalData(std::int32_t offset, const void* buffer, std::int32_t length);

  // A new page of that type, linked between prevPage and nextPage (0 for none).
  std::int32_t AllocPage(TPageType type, std::int32_t prevPage, std::int32_t nextPage);
  // Unlinks the page from its neighbours and frees it; the file's last page moves into
  // its place. The page must not be locked.
  void FreePage(std::int32_t pageId);
  // FreePage for each, those furthest into the file first: a page at the file's end goes
  // without moving another, so freeing a run of pages that fills the end (a whole table of a
  // store) moves none, where freeing them front first moved one for nearly every page.
  void FreePages(std::vector<std::int32_t> pageIds);
  // The file offset of the page, 0 when it does not exist.
  std::int64_t PageOffset(std::int32_t pageId);
  // Reads the pages into the cache ahead of their use (those not cached yet, as many as half
  // the cache holds), pages next to each other in the file with one read. Only a hint: pages
  // that do not exist or cannot be read are left to LockPage.
  void ReadAhead(const std::vector<std::int32_t>& pageIds);
  // Frees the cache's frames of pages that nobody holds and that hold no change, and the
  // memory they took: for a store whose reading is done for now. Pages read later come back
  // into the cache as before.
  void DropCachedPages();
  // Locks the page's frame in the cache; give it back with ReleasePage.
  TPageCacheFrame* LockPage(std::int32_t pageId);
  void ReleasePage(TPageCacheFrame* frame) noexcept;
  // A hint that the bytes at each spot will soon be read through LookUncached: where the
  // page is not cached, their line and the next are asked from memory ahead, so that reads in
  // no order overlap their waits. Reads nothing it could fault on. Spots come in batches, one
  // call for each: a walk over a range hints every block it will read.
  void Prefetch(std::span<const TPageSpot> spots) const noexcept;
  // A hint that blocks all over the file will soon be read through LookUncached: a large file's
  // pages are mapped and read once ahead on a helper thread, as a first read of each stretch
  // would have them, from now on instead.
  void ReadAsideAll() noexcept;
  // Reads a page that is not cached straight from the file's view, taking neither a frame
  // nor a lock: reads in no order over a store larger than the cache then neither evict a
  // page nor read one from the file each. look(TUncachedPage&) answers whether the page was
  // all it should be, rather than raise (a page moving meanwhile looks damaged); what it did
  // counts only when this answers true. False when the page is cached, the file has no view
  // of it, a change of the file's layout ran alongside, or look found something wrong: lock
  // the page then, which reports what is wrong. The caller must not change the page
  // meanwhile, as with a locked page.
  template <class TLook>
  bool LookUncached(std::int32_t pageId, TLook&& look) {
    // The look runs here rather than behind a call: a scan makes one per block.
    TUncachedPage page;
    std::uint32_t seq = 0;
    if (!FindUncached(pageId, page, seq)) return false;
    const bool sound = look(page);
    // What was read counts only if no page moved meanwhile.
    std::atomic_thread_fence(std::memory_order_acquire);
    return sound && FLayoutSeq.load(std::memory_order_relaxed) == seq;
  }

  // The session's changes can no longer be trusted (an operation stopped half-way): the
  // file stays marked as not closed. Callers use TStoreChange rather than this.
  void MarkFailed() noexcept;

  std::int32_t GlobalDataSize() const noexcept { return FGlobalDataSize; }
  // Pages in the file (map pages included): a bound for walks over page chains.
  std::int32_t PageCount();

 private:
  struct TSlotRef {
    std::int32_t I0 = -1;
    std::int32_t Slot = -1;
    bool NewMap = false;
  };
  // The page of LookUncached and the layout's sequence number it was found under; false where
  // LookUncached answers false without a look.
  bool FindUncached(std::int32_t pageId, TUncachedPage& page, std::uint32_t& seq);
  // The map pages' entries as the file layout has them, for reads that take no lock.
  void CopyMapEntry(std::int32_t i0, std::int32_t slot, std::int32_t entry, std::int32_t offset);
  class TLayoutChange;
  void Open(std::int32_t globalDataSize, bool format, std::int32_t frameCapacity,
            std::int32_t minIdleFrames);
  void ValidateMap();
  std::int64_t ResolveLocked(std::int32_t pageId);
  TPageCacheFrame* LockResolvedLocked(std::int32_t pageId);
  TPageCacheFrame* AllocFilePage(TPageType type, std::int32_t pageId, std::int32_t prevPage,
                                 std::int32_t nextPage);
  void FreeFilePage(std::int64_t offset);
  TSlotRef ChooseSlot();
  std::int32_t AllocPageId(TPageType type, const TSlotRef& slot);
  void FreePageId(std::int32_t pageId, std::int64_t offset);

  std::unique_ptr<IPagedFile> FOwnedFile;
  IPagedFile* FFile = nullptr;
  std::unique_ptr<TPageCache> FCache;
  TReadWriteLocker FPageLock;
  TReadWriteLocker FGlobalLock;
  TPageCacheFrame* FIndexFrames[2] = {nullptr, nullptr};
  std::int32_t FGlobalDataSize = 0;
  bool FClosed = false;
  // Odd while pages are allocated or freed (under FPageLock held exclusively): a read that
  // took no lock counts only when it saw the same even value before and after.
  std::atomic<std::uint32_t> FLayoutSeq{0};
  // Per index slot (index page * slots + slot): the file offsets of its map page's entries,
  // made when the map page is first seen and kept to the end.
  std::unique_ptr<std::atomic<std::atomic<std::int32_t>*>[]> FMapCopy;
  std::vector<std::unique_ptr<std::atomic<std::int32_t>[]>> FMapCopyStore;
};

// Brackets a change to the store's pages: when an exception leaves the bracket, the change
// may be half done and the session is marked failed.
class TStoreChange {
 public:
  explicit TStoreChange(TPageManager& manager)
      : FManager(manager), FExceptions(std::uncaught_exceptions()) {}
  ~TStoreChange() {
    if (std::uncaught_exceptions() > FExceptions) FManager.MarkFailed();
  }
  TStoreChange(const TStoreChange&) = delete;
  TStoreChange& operator=(const TStoreChange&) = delete;

 private:
  TPageManager& FManager;
  int FExceptions;
};

// Holds one page locked for the length of a scope.
class TPageGuard {
 public:
  TPageGuard() = default;
  TPageGuard(TPageManager& manager, std::int32_t pageId)
      : FManager(&manager), FFrame(manager.LockPage(pageId)) {}
  TPageGuard(TPageManager& manager, TPageCacheFrame* lockedFrame)
      : FManager(&manager), FFrame(lockedFrame) {}
  ~TPageGuard() { Release(); }
  TPageGuard(TPageGuard&& other) noexcept
      : FManager(other.FManager), FFrame(std::exchange(other.FFrame, nullptr)) {}
  TPageGuard& operator=(TPageGuard&& other) noexcept {
    if (this != &other) {
      Release();
      FManager = other.FManager;
      FFrame = std::exchange(other.FFrame, nullptr);
    }
    return *this;
  }
  TPageGuard(const TPageGuard&) = delete;
  TPageGuard& operator=(const TPageGuard&) = delete;

  TPageCacheFrame* Frame() const noexcept { return FFrame; }
  TPageCacheFrame* operator->() const noexcept { return FFrame; }
  std::uint8_t* Buffer() const noexcept { return FFrame->Buffer(); }
  explicit operator bool() const noexcept { return FFrame != nullptr; }
  void Release() noexcept {
    if (FFrame) FManager->ReleasePage(std::exchange(FFrame, nullptr));
  }
  // Hands the lock to the caller, who releases it with ReleasePage.
  TPageCacheFrame* Detach() noexcept { return std::exchange(FFrame, nullptr); }

 private:
  TPageManager* FManager = nullptr;
  TPageCacheFrame* FFrame = nullptr;
};

}  // namespace zeb
