#pragma once

// Variable-size byte blocks in the pages of a paged file. Blocks up to 4072 bytes share
// block pages as slots; larger ones get a chain of whole pages. Free slots are found through
// an in-memory best-fit tree that learns a block page's holes only when the page is scanned,
// one page at a time as allocations need room.
//
// Damage. A page of slots is walked once each time it is read from the file: its slots must
// tile the page exactly, each with a trailer that repeats its header. An address is taken
// only where a slot of that chain begins, so bytes inside a block's data that happen to look
// like a slot are never read, written or freed as one. The format has no checksums, so some
// damage cannot be seen: changed data bytes of a block; an address swapped for another
// block's address; a chained address that names a page of slots, the middle of a chain or a
// page whose data form a sound slot chain (both are pages of type 3); a chain cut short or
// lengthened by a link to another block's pages (only its length against the file is
// checked); and a slot's used flag flipped with both copies agreeing.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/page_manager.h"

namespace zeb {

inline constexpr char kMsgOverflow[] = "溢出";

inline constexpr std::int32_t kMaxSmallBlock = 4072;

// Where a block lives: a small block's first data byte in its page (20 or more), or offset 16
// and the first page of a chain. Page id 0 is no block.
struct TBlockAddress {
  std::int32_t PageId = 0;
  std::int32_t Offset = 0;
  bool operator==(const TBlockAddress&) const = default;
};

// Red-black tree of free slots ordered by size (larger to the right, equal or smaller to the
// left), plus the sorted list of block pages whose holes it knows.
class TUnusedTree {
 public:
  TUnusedTree() = default;
  ~TUnusedTree() { Clear(); }
  TUnusedTree(const TUnusedTree&) = delete;
  TUnusedTree& operator=(const TUnusedTree&) = delete;

  // Ignored unless the page has been scanned, or when the same hole is there already.
  void Insert(std::int32_t size, TBlockAddress address);
  // Takes out the smallest hole of at least size bytes (an exact fit is taken at once).
  bool TakeBestFit(std::int32_t size, TBlockAddress& address, std::int32_t& holeSize);
  void Remove(std::int32_t size, TBlockAddress address);
  void AddScannedPage(std::int32_t pageId);
  void RemoveScannedPage(std::int32_t pageId);
  bool IsScanned(std::int32_t pageId) const;
  void Clear();
  std::size_t Count() const noexcept { return FByAddress.Count(); }

 private:
  struct TNode {
    std::int32_t Size = 0;
    TBlockAddress Address;
    TNode* Left = nullptr;
    TNode* Right = nullptr;
    TNode* Parent = nullptr;
    bool Black = false;
  };
  static std::uint64_t KeyOf(TBlockAddress a) {
    return (std::uint64_t{static_cast<std::uint32_t>(a.PageId)} << 32) |
           static_cast<std::uint32_t>(a.Offset);
  }
  void RotateLeft(TNode* x);
  void RotateRight(TNode* x);
  void InsertFixup(TNode* z);
  void DeleteNode(TNode* z);
  void DeleteFixup(TNode* x, TNode* parent);

  // Nodes by address: open addressing with linear probing, a removal moving later entries
  // of its run back (no tombstones). A store of a hundred thousand pages keeps a hole of
  // nearly every page here; a node-based map made each allocation chase several pointers.
  class TAddressIndex {
   public:
    TNode* Find(std::uint64_t key) const noexcept;
    // Adds or replaces.
    void Set(std::uint64_t key, TNode* node);
    void Erase(std::uint64_t key) noexcept;
    void Clear() noexcept;
    std::size_t Count() const noexcept { return FCount; }
    template <class TVisit>
    void ForEach(TVisit visit) const {
      for (const TEntry& e : FEntries)
        if (e.Node) visit(e.Node);
    }

   private:
    struct TEntry {
      std::uint64_t Key = 0;
      TNode* Node = nullptr;
    };
    std::size_t Home(std::uint64_t key) const noexcept {
      return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> FShift);
    }
    void Grow();
    std::vector<TEntry> FEntries;
    std::size_t FCount = 0;
    int FShift = 64;
  };

  TNode* NewNode(const TNode& value);
  void FreeNode(TNode* node) noexcept;

  TNode* FRoot = nullptr;
  std::vector<std::int32_t> FScannedPages;
  // Holes have distinct addresses; this finds a node without walking equal sizes.
  TAddressIndex FByAddress;
  // Freed nodes, linked through Left, for the next holes.
  TNode* FSpareNodes = nullptr;
};

class TBlockManager {
 public:
  // Over the block page list that starts at firstPage (0 for none). The page manager must
  // outlive the block manager.
  TBlockManager(TPageManager& pageManager, std::int32_t firstPage)
      : FPageManager(pageManager), FFirstPage(firstPage), FScanPage(firstPage) {}

  TBlockAddress AllocBlock(std::int32_t size);
  // AllocBlock and WriteBlock of the whole block at once: the same bytes in the same place.
  // held is a page the caller keeps locked from one call to the next (the page of the last
  // small block written); it must be released before anything frees pages.
  TBlockAddress AllocWriteBlock(const void* data, std::int32_t size, TPageGuard& held);
  // Filling an empty list in one go: between BeginAppends and EndAppends, AppendBlock puts
  // each small block right behind the one before it, in the last page of the list or a new
  // page after it, and never looks for room elsewhere: a page left with a hole too small for
  // the next block keeps it unknown to the hole tree until the list is scanned again (a later
  // session, or never for a table cleared whole). No hole tree is kept up to date per block.
  // Large blocks take their chain as AllocWriteBlock gives it. BeginAppends raises when the
  // list holds pages; EndAppends makes the last page's hole known and is safe to call twice.
  void BeginAppends();
  TBlockAddress AppendBlock(const void* data, std::int32_t size, TPageGuard& held);
  void EndAppends() noexcept;
  void FreeBlock(TBlockAddress address);
  // FreeBlock for each, in order, with the pages read from the file ahead of their turn.
  void FreeBlocks(std::span<const TBlockAddress> addresses);
  // Frees every block at once: the chains among blocks (the other addresses are ignored) and
  // every page of the slot page list, whole; the list is empty afterwards. blocks must name
  // every chained block the manager holds (a table's whole key range), or their pages stay
  // behind unreachable. Freeing a large table block by block merged each slot with its
  // neighbours and kept the hole tree up to date only for the page to go in the end.
  void FreeAll(std::span<const TBlockAddress> blocks);
  // The whole block: a small block's slot (up to 8 bytes more than asked for), or every
  // page of a chain. No block gives an empty buffer.
  std::vector<std::uint8_t> ReadBlock(TBlockAddress address);
  // ReadBlock into the caller's buffer, which keeps its capacity from one read to the next:
  // a walk reading block after block then allocates only when a block is larger than any
  // before it. The buffer holds the block's bytes afterwards (none for no block); when the
  // read raises, it holds nothing.
  void ReadBlock(TBlockAddress address, std::vector<std::uint8_t>& into);
  void WriteBlock(TBlockAddress address, std::int32_t offset, const void* source,
                  std::int32_t count);
  // ReadBlock for many blocks, in page order rather than the order given: a page of slots is
  // locked (and read from the file) once for all its blocks, so a scan of blocks stored in
  // random order reads each page once instead of once per block. visit gets the block's
  // position in addresses and its bytes, valid during the call only (no block: nullptr, 0).
  using TBlockVisitor =
      std::function<void(std::size_t index, const std::uint8_t* data, std::int32_t size)>;
  void ReadBlocks(std::span<const TBlockAddress> addresses, const TBlockVisitor& visit);

  std::int32_t FirstPage() const noexcept { return FFirstPage; }
  // Called with the new first block page whenever it changes; the owner keeps it.
  std::function<void(TBlockManager& sender, std::int32_t firstPage)> OnFirstPageChanged;

 private:
  struct THole {
    TBlockAddress Address;
    std::int32_t Size = 0;
  };
  TBlockAddress AllocChain(std::int32_t size);
  // The best-fitting hole, scanning or appending pages until one fits.
  THole FindHole(std::int32_t size);
  // Makes the block in the hole, writing data into it unless null; page is locked on the
  // hole's page and left so.
  TBlockAddress UseHole(std::int32_t size, THole hole, const void* data, TPageGuard& page);
  void AppendPage();
  std::int32_t ScanNextPage();
  std::vector<std::int32_t> ChainPages(std::int32_t firstPage, std::int32_t limitPages);
  void SetFirstPage(std::int32_t pageId);

  TPageManager& FPageManager;
  // While appending: where the last page's free slot lies (page 0: none yet).
  bool FAppending = false;
  THole FAppendHole;
  std::int32_t FFirstPage;
  std::int32_t FLastPage = 0;
  std::int32_t FScanPage;
  TUnusedTree FFreeTree;
};

}  // namespace zeb
