// Block page (page type 3): after the 16-byte page header, a gapless run of slots.
//
//   offset in slot  size  field
//   0               2     used flag (u16): 1 used, 0 free
//   2               2     n, the data size (u16)
//   4               n     data
//   4 + n           2     used flag again
//   6 + n           2     n again
//
// A new block page holds one free slot of 4072 data bytes (header at 16, data 20..4091,
// trailer at 4092). The slots of a page must tile offsets 16..4095 exactly; a page read from
// the file is walked once per load to check that, and its slot starts are marked in the
// cache frame, so that an address is accepted only where a slot of the chain begins. The
// format has no checksums: see the header for what that leaves undetected. A chained block is a run
// of type-3 pages linked by NextPage whose whole payload (offsets 16..4095, 4080 bytes) is data;
// its address carries offset 16.

#include "platform/block_manager.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/large_alloc.h"

namespace zeb {

using detail::GetU16;
using detail::PutU16;

namespace {

constexpr std::int32_t kFirstSlot = kPageHeaderSize;
constexpr std::int32_t kSlotOverhead = 8;
constexpr std::int32_t kChainOffset = kPageHeaderSize;
// Pages read ahead at once by FreeBlocks.
constexpr std::size_t kFreeAheadPages = 32;

[[noreturn]] void FailBlock(const char* message) {
  throw EBlockStoreException(message);
}

struct TSlot {
  std::int32_t Used = 0;
  std::int32_t Size = 0;
};

TSlot SlotAt(const std::uint8_t* page, std::int32_t pos) {
  return {GetU16(page + pos), GetU16(page + pos + 2)};
}

void PutSlot(std::uint8_t* page, std::int32_t pos, std::int32_t used, std::int32_t size) {
  PutU16(page + pos, static_cast<std::uint16_t>(used));
  PutU16(page + pos + 2, static_cast<std::uint16_t>(size));
  PutU16(page + pos + 4 + size, static_cast<std::uint16_t>(used));
  PutU16(page + pos + 6 + size, static_cast<std::uint16_t>(size));
}

// A slot whose header at pos fits the page and agrees with its trailer.
bool SlotIsSound(const std::uint8_t* page, std::int32_t pos) {
  if (pos < kFirstSlot || pos + kSlotOverhead > kPageSize) return false;
  const TSlot s = SlotAt(page, pos);
  if (s.Used > 1 || pos + s.Size + kSlotOverhead > kPageSize) return false;
  const TSlot t = SlotAt(page, pos + 4 + s.Size);
  return t.Used == s.Used && t.Size == s.Size;
}

// The tree's balancing cases come in mirror pairs; a side flag lets one path serve both.
template <class TNodeT>
TNodeT*& Child(TNodeT* n, bool right) {
  return right ? n->Right : n->Left;
}

// Moves x down to the given side; its child on the other side takes its place.
template <class TNodeT>
void Rotate(TNodeT*& root, TNodeT* x, bool downRight) {
  TNodeT* y = Child(x, !downRight);
  Child(x, !downRight) = Child(y, downRight);
  if (Child(y, downRight)) Child(y, downRight)->Parent = x;
  y->Parent = x->Parent;
  if (!x->Parent) {
    root = y;
  } else {
    Child(x->Parent, x == x->Parent->Right) = y;
  }
  Child(y, downRight) = x;
  x->Parent = y;
}

void CheckBlockPage(const TPageGuard& page) {
  if (page->PageType() != static_cast<std::int32_t>(TPageType::Block)) FailBlock(kMsgFileDamaged);
}

// Walks the slots of a page, marking where each starts: whether they tile it exactly.
bool SlotsTile(const std::uint8_t* b, std::uint64_t (&marks)[kPageSize / 64]) noexcept {
  // Each slot's place comes from the one before it, so the walk would wait for the page's
  // lines one after another: asked for all at once, they arrive side by side.
  for (std::int32_t line = 64; line < kPageSize; line += 64) __builtin_prefetch(b + line);
  for (std::int32_t pos = kFirstSlot; pos < kPageSize;) {
    // A sound slot ends inside the page, so the walk stops exactly at its end or fails.
    if (!SlotIsSound(b, pos)) return false;
    marks[pos >> 6] |= std::uint64_t{1} << (pos & 63);
    pos += SlotAt(b, pos).Size + kSlotOverhead;
  }
  return true;
}

// A page of slots: checked whole the first time it is locked after being read.
void CheckSlotPage(const TPageGuard& page) {
  CheckBlockPage(page);
  if (page->ContentChecked()) return;
  std::uint64_t marks[kPageSize / 64] = {};
  if (!SlotsTile(page.Buffer(), marks)) FailBlock(kMsgFileDamaged);
  page->SetMarks(marks);
  page->SetContentChecked();
}

// Whether a slot of the page's chain starts at pos (the page checked).
bool OnChain(const TPageGuard& page, std::int32_t pos) {
  return pos >= kFirstSlot && pos + kSlotOverhead <= kPageSize && page->Marked(pos) &&
         SlotIsSound(page.Buffer(), pos);
}

// The slot of a small block, checked: on its page's chain, used, whole.
TSlot UsedSlot(const TPageGuard& page, TBlockAddress address) {
  CheckSlotPage(page);
  const std::int32_t pos = address.Offset - 4;
  if (!OnChain(page, pos)) FailBlock(kMsgFileDamaged);
  const TSlot slot = SlotAt(page.Buffer(), pos);
  if (slot.Used != 1) FailBlock(kMsgFileDamaged);
  return slot;
}

}  // namespace

// ---- TUnusedTree ----

TUnusedTree::TNode* TUnusedTree::TAddressIndex::Find(std::uint64_t key) const noexcept {
  if (FCount == 0) return nullptr;
  const std::size_t mask = FEntries.size() - 1;
  for (std::size_t i = Home(key);; i = (i + 1) & mask) {
    const TEntry& e = FEntries[i];
    if (!e.Node) return nullptr;
    if (e.Key == key) return e.Node;
  }
}

void TUnusedTree::TAddressIndex::Set(std::uint64_t key, TNode* node) {
  if ((FCount + 1) * 2 > FEntries.size()) Grow();
  const std::size_t mask = FEntries.size() - 1;
  for (std::size_t i = Home(key);; i = (i + 1) & mask) {
    TEntry& e = FEntries[i];
    if (!e.Node) {
      e = {key, node};
      ++FCount;
      return;
    }
    if (e.Key == key) {
      e.Node = node;
      return;
    }
  }
}

void TUnusedTree::TAddressIndex::Erase(std::uint64_t key) noexcept {
  if (FCount == 0) return;
  const std::size_t mask = FEntries.size() - 1;
  std::size_t i = Home(key);
  for (;; i = (i + 1) & mask) {
    if (!FEntries[i].Node) return;
    if (FEntries[i].Key == key) break;
  }
  // Entries after the gap whose home lies at or before it move back into it.
  for (std::size_t j = (i + 1) & mask; FEntries[j].Node; j = (j + 1) & mask) {
    const std::size_t home = Home(FEntries[j].Key);
    if (((j - home) & mask) >= ((j - i) & mask)) {
      FEntries[i] = FEntries[j];
      i = j;
    }
  }
  FEntries[i] = TEntry{};
  --FCount;
}

void TUnusedTree::TAddressIndex::Clear() noexcept {
  FEntries.clear();
  FCount = 0;
  FShift = 64;
}

void TUnusedTree::TAddressIndex::Grow() {
  std::vector<TEntry> old = std::move(FEntries);
  const std::size_t size = old.empty() ? 64 : 2 * old.size();
  FEntries.assign(size, TEntry{});
  FShift = 64 - std::countr_zero(size);
  FCount = 0;
  for (const TEntry& e : old)
    if (e.Node) Set(e.Key, e.Node);
}

TUnusedTree::TNode* TUnusedTree::NewNode(const TNode& value) {
  TNode* node = FSpareNodes;
  if (!node) return new TNode(value);
  FSpareNodes = node->Left;
  *node = value;
  return node;
}

void TUnusedTree::FreeNode(TNode* node) noexcept {
  node->Left = FSpareNodes;
  FSpareNodes = node;
}

void TUnusedTree::Insert(std::int32_t size, TBlockAddress address) {
  if (!IsScanned(address.PageId)) return;
  const std::uint64_t key = KeyOf(address);
  if (TNode* same = FByAddress.Find(key)) {
    if (same->Size == size) return;
    DeleteNode(same);  // a stale hole at the same place
  }
  TNode* parent = nullptr;
  TNode* cur = FRoot;
  bool left = false;
  while (cur) {
    parent = cur;
    left = !(cur->Size < size);
    cur = left ? cur->Left : cur->Right;
  }
  TNode* z = NewNode(TNode{size, address, nullptr, nullptr, parent, false});
  if (!parent) {
    FRoot = z;
  } else if (left) {
    parent->Left = z;
  } else {
    parent->Right = z;
  }
  FByAddress.Set(key, z);
  InsertFixup(z);
}

bool TUnusedTree::TakeBestFit(std::int32_t size, TBlockAddress& address, std::int32_t& holeSize) {
  // The deepest larger node on the search path, unless an exact fit turns up first.
  TNode* best = nullptr;
  for (TNode* n = FRoot; n;) {
    if (n->Size == size) {
      best = n;
      break;
    }
    if (n->Size > size) {
      best = n;
      n = n->Left;
    } else {
      n = n->Right;
    }
  }
  if (!best) return false;
  address = best->Address;
  holeSize = best->Size;
  DeleteNode(best);
  return true;
}

void TUnusedTree::Remove(std::int32_t size, TBlockAddress address) {
  TNode* node = FByAddress.Find(KeyOf(address));
  if (node && node->Size == size) DeleteNode(node);
}

void TUnusedTree::AddScannedPage(std::int32_t pageId) {
  auto it = std::lower_bound(FScannedPages.begin(), FScannedPages.end(), pageId);
  if (it == FScannedPages.end() || *it != pageId) FScannedPages.insert(it, pageId);
}

void TUnusedTree::RemoveScannedPage(std::int32_t pageId) {
  auto it = std::lower_bound(FScannedPages.begin(), FScannedPages.end(), pageId);
  if (it != FScannedPages.end() && *it == pageId) FScannedPages.erase(it);
}

bool TUnusedTree::IsScanned(std::int32_t pageId) const {
  return std::binary_search(FScannedPages.begin(), FScannedPages.end(), pageId);
}

void TUnusedTree::Clear() {
  FByAddress.ForEach([](TNode* node) { delete node; });
  FByAddress.Clear();
  while (FSpareNodes) delete std::exchange(FSpareNodes, FSpareNodes->Left);
  FRoot = nullptr;
  FScannedPages.clear();
}

void TUnusedTree::RotateLeft(TNode* x) {
  Rotate(FRoot, x, false);
}

void TUnusedTree::RotateRight(TNode* x) {
  Rotate(FRoot, x, true);
}

void TUnusedTree::InsertFixup(TNode* z) {
  auto rotate = [this](TNode* n, bool downRight) { downRight ? RotateRight(n) : RotateLeft(n); };
  while (z->Parent && !z->Parent->Black) {
    TNode* p = z->Parent;
    TNode* g = p->Parent;
    const bool pRight = p != g->Left;
    TNode* u = Child(g, !pRight);
    if (u && !u->Black) {
      p->Black = true;
      u->Black = true;
      g->Black = false;
      z = g;
      continue;
    }
    if (z == Child(p, !pRight)) {
      z = p;
      rotate(z, pRight);
      p = z->Parent;
    }
    p->Black = true;
    g->Black = false;
    rotate(g, !pRight);
  }
  FRoot->Black = true;
}

// A node with a left subtree takes over its in-order predecessor's hole, and the
// predecessor is unlinked instead.
void TUnusedTree::DeleteNode(TNode* z) {
  FByAddress.Erase(KeyOf(z->Address));
  TNode* y = z;
  if (z->Left) {
    y = z->Left;
    while (y->Right) y = y->Right;
    z->Size = y->Size;
    z->Address = y->Address;
    FByAddress.Set(KeyOf(z->Address), z);
  }
  TNode* x = y->Left ? y->Left : y->Right;
  TNode* parent = y->Parent;
  if (x) x->Parent = parent;
  if (!parent) {
    FRoot = x;
  } else if (y == parent->Left) {
    parent->Left = x;
  } else {
    parent->Right = x;
  }
  if (y->Black) DeleteFixup(x, parent);
  FreeNode(y);
}

void TUnusedTree::DeleteFixup(TNode* x, TNode* parent) {
  auto black = [](const TNode* n) { return !n || n->Black; };
  auto rotate = [this](TNode* n, bool downRight) { downRight ? RotateRight(n) : RotateLeft(n); };
  while (x != FRoot && black(x)) {
    const bool xRight = x != parent->Left;
    TNode* w = Child(parent, !xRight);
    if (!w->Black) {
      w->Black = true;
      parent->Black = false;
      rotate(parent, xRight);
      w = Child(parent, !xRight);
    }
    if (black(w->Left) && black(w->Right)) {
      w->Black = false;
      x = parent;
      parent = x->Parent;
    } else {
      if (black(Child(w, !xRight))) {
        Child(w, xRight)->Black = true;
        w->Black = false;
        rotate(w, !xRight);
        w = Child(parent, !xRight);
      }
      w->Black = parent->Black;
      parent->Black = true;
      if (Child(w, !xRight)) Child(w, !xRight)->Black = true;
      rotate(parent, xRight);
      x = FRoot;
      parent = nullptr;
    }
  }
  if (x) x->Black = true;
}

// ---- TBlockManager ----

void TBlockManager::SetFirstPage(std::int32_t pageId) {
  // The owner keeps the first page on disk: if it cannot, list and file disagree.
  TStoreChange change(FPageManager);
  FFirstPage = pageId;
  if (OnFirstPageChanged) OnFirstPageChanged(*this, pageId);
}

TBlockAddress TBlockManager::AllocBlock(std::int32_t size) {
  // Each step below either changes nothing on failure or marks the session itself, so a
  // refused allocation (a full file) leaves the store usable.
  if (size < 0) FailBlock(kMsgOverflow);
  if (size > kMaxSmallBlock) return AllocChain(size);
  TPageGuard page;
  return UseHole(size, FindHole(size), nullptr, page);
}

TBlockAddress TBlockManager::AllocWriteBlock(const void* data, std::int32_t size,
                                             TPageGuard& held) {
  if (size < 0) FailBlock(kMsgOverflow);
  if (size > kMaxSmallBlock) {
    const TBlockAddress address = AllocChain(size);
    try {
      WriteBlock(address, 0, data, size);
    } catch (...) {
      held.Release();
      try {
        FreeBlock(address);
      } catch (...) {
      }
      throw;
    }
    return address;
  }
  return UseHole(size, FindHole(size), data, held);
}

TBlockManager::THole TBlockManager::FindHole(std::int32_t size) {
  THole hole;
  if (!FFreeTree.TakeBestFit(size, hole.Address, hole.Size)) {
    for (;;) {
      if (FScanPage == 0) {
        AppendPage();
        break;
      }
      if (ScanNextPage() >= size) break;
    }
    if (!FFreeTree.TakeBestFit(size, hole.Address, hole.Size)) FailBlock(kMsgFileDamaged);
  }
  return hole;
}

TBlockAddress TBlockManager::UseHole(std::int32_t size, THole found, const void* data,
                                     TPageGuard& page) {
  const TBlockAddress hole = found.Address;
  const std::int32_t holeSize = found.Size;
  // The page asked for may be locked already (the last one written to).
  if (!page || page->PageId() != hole.PageId) {
    page.Release();
    page = TPageGuard(FPageManager, hole.PageId);
  }
  CheckSlotPage(page);
  std::uint8_t* b = page.Buffer();
  const std::int32_t pos = hole.Offset - 4;
  if (!OnChain(page, pos) || SlotAt(b, pos).Used != 0 || SlotAt(b, pos).Size != holeSize) {
    FailBlock(kMsgFileDamaged);
  }
  if (size + kSlotOverhead < holeSize) {
    // Split: the block, then a free slot with the rest behind it.
    const std::int32_t rest = holeSize - size - kSlotOverhead;
    PutSlot(b, pos, 1, size);
    PutSlot(b, pos + size + kSlotOverhead, 0, rest);
    page->SetMark(pos + size + kSlotOverhead, true);
    FFreeTree.Insert(rest, {hole.PageId, hole.Offset + size + kSlotOverhead});
  } else {
    PutSlot(b, pos, 1, holeSize);
  }
  if (data) std::memcpy(b + hole.Offset, data, static_cast<std::size_t>(size));
  page->Modified(true);
  return hole;
}

TBlockAddress TBlockManager::AllocChain(std::int32_t size) {
  // Back to front: the page of the last part first, so each page knows its next one.
  std::vector<std::int32_t> pages;
  std::int32_t next = 0;
  try {
    for (std::int32_t left = size; left > 0; left -= kPagePayloadSize) {
      next = FPageManager.AllocPage(TPageType::Block, 0, next);
      pages.push_back(next);
    }
  } catch (...) {
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
      try {
        FPageManager.FreePage(*it);
      } catch (...) {
        FPageManager.MarkFailed();
      }
    }
    throw;
  }
  return {next, kChainOffset};
}

void TBlockManager::AppendPage() {
  const std::int32_t id = FPageManager.AllocPage(TPageType::Block, FLastPage, 0);
  FFreeTree.AddScannedPage(id);
  {
    TPageGuard page(FPageManager, id);
    PutSlot(page.Buffer(), kFirstSlot, 0, kMaxSmallBlock);
    page->Modified(true);
  }
  FFreeTree.Insert(kMaxSmallBlock, {id, kFirstSlot + 4});
  FLastPage = id;
  FScanPage = 0;
  if (FFirstPage == 0) SetFirstPage(id);
}

void TBlockManager::BeginAppends() {
  if (FFirstPage != 0) FailBlock(kMsgFileDamaged);
  FAppending = true;
  FAppendHole = {};
}

TBlockAddress TBlockManager::AppendBlock(const void* data, std::int32_t size, TPageGuard& held) {
  if (!FAppending) FailBlock(kMsgFileDamaged);
  if (size < 0) FailBlock(kMsgOverflow);
  if (size > kMaxSmallBlock) return AllocWriteBlock(data, size, held);
  if (FAppendHole.Address.PageId == 0 || FAppendHole.Size < size) {
    // A new page after the last, its whole payload one free slot; it is left out of the hole
    // tree and the scanned pages (see BeginAppends).
    held.Release();
    const std::int32_t id = FPageManager.AllocPage(TPageType::Block, FLastPage, 0);
    held = TPageGuard(FPageManager, id);
    PutSlot(held.Buffer(), kFirstSlot, 0, kMaxSmallBlock);
    held->Modified(true);
    FLastPage = id;
    FAppendHole = {{id, kFirstSlot + 4}, kMaxSmallBlock};
    if (FFirstPage == 0) SetFirstPage(id);
  }
  const THole hole = FAppendHole;
  // A page held from one append to the next is marked changed once: nobody writes a page
  // back while it is held, so it is still changed when it is let go.
  bool marked = false;
  if (!held || held->PageId() != hole.Address.PageId) {
    held.Release();
    held = TPageGuard(FPageManager, hole.Address.PageId);
  } else {
    marked = true;
  }
  // The same checks and the same slots as UseHole, the rest of a split kept here rather than
  // in the hole tree.
  CheckSlotPage(held);
  std::uint8_t* b = held.Buffer();
  const std::int32_t pos = hole.Address.Offset - 4;
  if (!OnChain(held, pos) || SlotAt(b, pos).Used != 0 || SlotAt(b, pos).Size != hole.Size)
    FailBlock(kMsgFileDamaged);
  if (size + kSlotOverhead < hole.Size) {
    const std::int32_t rest = hole.Size - size - kSlotOverhead;
    PutSlot(b, pos, 1, size);
    PutSlot(b, pos + size + kSlotOverhead, 0, rest);
    held->SetMark(pos + size + kSlotOverhead, true);
    FAppendHole = {{hole.Address.PageId, hole.Address.Offset + size + kSlotOverhead}, rest};
  } else {
    PutSlot(b, pos, 1, hole.Size);
    FAppendHole = {};
  }
  std::memcpy(b + hole.Address.Offset, data, static_cast<std::size_t>(size));
  if (!marked) held->Modified(true);
  return hole.Address;
}

void TBlockManager::EndAppends() noexcept {
  if (!FAppending) return;
  FAppending = false;
  // The last page is treated as scanned from now on, so its hole must be known: a later
  // AllocBlock fills it as it fills any page it appended itself.
  if (FAppendHole.Address.PageId != 0 && FAppendHole.Address.PageId == FLastPage) {
    try {
      FFreeTree.AddScannedPage(FLastPage);
      FFreeTree.Insert(FAppendHole.Size, FAppendHole.Address);
    } catch (...) {
      // Without memory for the node the hole stays unknown: room lost, nothing wrong.
      FFreeTree.RemoveScannedPage(FLastPage);
    }
  }
  FAppendHole = {};
}

// Learns the holes of the next unscanned page; answers the largest.
std::int32_t TBlockManager::ScanNextPage() {
  const std::int32_t id = FScanPage;
  if (FFreeTree.IsScanned(id)) FailBlock(kMsgFileDamaged);  // the list runs in a circle
  TPageGuard page(FPageManager, id);
  CheckSlotPage(page);
  const std::uint8_t* b = page.Buffer();
  FFreeTree.AddScannedPage(id);
  std::int32_t largest = 0;
  for (std::int32_t pos = kFirstSlot; pos < kPageSize;) {
    const TSlot s = SlotAt(b, pos);
    if (s.Used == 0) {
      FFreeTree.Insert(s.Size, {id, pos + 4});
      largest = std::max(largest, s.Size);
    }
    pos += s.Size + kSlotOverhead;
  }
  FLastPage = id;
  FScanPage = page->NextPage();
  return largest;
}

// The pages of a chain, first first; raises when it is longer than limitPages (0: no
// limit other than the file's page count).
std::vector<std::int32_t> TBlockManager::ChainPages(std::int32_t firstPage,
                                                    std::int32_t limitPages) {
  const std::int32_t bound = limitPages > 0 ? limitPages : FPageManager.PageCount();
  std::vector<std::int32_t> pages;
  for (std::int32_t id = firstPage; id != 0;) {
    if (static_cast<std::int32_t>(pages.size()) >= bound) {
      if (limitPages > 0) break;
      FailBlock(kMsgFileDamaged);
    }
    TPageGuard page(FPageManager, id);
    CheckBlockPage(page);
    pages.push_back(id);
    id = page->NextPage();
  }
  return pages;
}

void TBlockManager::FreeBlock(TBlockAddress address) {
  if (address.PageId == 0) return;
  if (address.Offset == kChainOffset) {
    const std::vector<std::int32_t> pages = ChainPages(address.PageId, 0);
    TStoreChange change(FPageManager);
    for (std::int32_t id : pages) FPageManager.FreePage(id);
    return;
  }
  const std::int32_t id = address.PageId;
  TPageGuard page(FPageManager, id);
  const TSlot slot = UsedSlot(page, address);
  std::uint8_t* b = page.Buffer();
  std::int32_t start = address.Offset - 4;
  std::int32_t size = slot.Size;
  // Merge with free neighbours; the trailer of the left one tells where it starts. The
  // page's chain was checked, so every step lands on a slot of it inside the page; the
  // checks only keep a frame changed behind the manager's back from misleading it. Nothing
  // changes before the merge is known to be sound.
  struct THole {
    std::int32_t Start;
    std::int32_t Size;
  };
  std::vector<std::int32_t> absorbed;  // slot starts inside the merged slot
  std::vector<THole> holes;            // the free neighbours
  while (start >= kFirstSlot + kSlotOverhead) {
    const TSlot left = SlotAt(b, start - 4);
    if (left.Used != 0) break;
    const std::int32_t leftStart = start - left.Size - kSlotOverhead;
    if (!OnChain(page, leftStart)) FailBlock(kMsgFileDamaged);
    absorbed.push_back(start);
    holes.push_back({leftStart, left.Size});
    start = leftStart;
    size += left.Size + kSlotOverhead;
  }
  while (start + size + 2 * kSlotOverhead <= kPageSize) {
    const std::int32_t rightStart = start + size + kSlotOverhead;
    if (!OnChain(page, rightStart)) FailBlock(kMsgFileDamaged);
    const TSlot right = SlotAt(b, rightStart);
    if (right.Used != 0) break;
    absorbed.push_back(rightStart);
    holes.push_back({rightStart, right.Size});
    size += right.Size + kSlotOverhead;
  }
  const std::int32_t end = start + size + kSlotOverhead;
  if (end != kPageSize && end + kSlotOverhead > kPageSize) FailBlock(kMsgFileDamaged);
  TStoreChange change(FPageManager);
  for (const THole& hole : holes) FFreeTree.Remove(hole.Size, {id, hole.Start + 4});
  for (std::int32_t pos : absorbed) page->SetMark(pos, false);
  if (size == kMaxSmallBlock) {
    // The page is empty: it leaves the list and the file.
    const std::int32_t prev = page->PrevPage();
    const std::int32_t next = page->NextPage();
    page.Release();
    if (id == FFirstPage) SetFirstPage(next);
    if (id == FLastPage) FLastPage = prev;
    if (id == FScanPage) FScanPage = next;
    FPageManager.FreePage(id);
    FFreeTree.RemoveScannedPage(id);
    return;
  }
  PutSlot(b, start, 0, size);
  std::memset(b + start + 4, 0, static_cast<std::size_t>(size));
  page->Modified(true);
  FFreeTree.Insert(size, {id, start + 4});
}

void TBlockManager::FreeBlocks(std::span<const TBlockAddress> addresses) {
  // The pages of the next stretch are read ahead together; the frees themselves are those
  // of FreeBlock, in the order given, so the file ends the same.
  std::vector<std::int32_t> ahead;
  std::size_t readAhead = 0;
  for (std::size_t k = 0; k < addresses.size(); ++k) {
    if (k == readAhead) {
      ahead.clear();
      for (; readAhead < addresses.size() && ahead.size() < kFreeAheadPages; ++readAhead) {
        const TBlockAddress next = addresses[readAhead];
        if (next.PageId == 0 || next.Offset == kChainOffset) continue;
        if (std::find(ahead.begin(), ahead.end(), next.PageId) == ahead.end())
          ahead.push_back(next.PageId);
      }
      FPageManager.ReadAhead(ahead);
    }
    FreeBlock(addresses[k]);
  }
}

void TBlockManager::FreeAll(std::span<const TBlockAddress> blocks) {
  // Every page is found before one goes: a damaged list or chain (a circle, a page of another
  // kind) is refused with nothing freed.
  std::vector<std::int32_t> pages = ChainPages(FFirstPage, 0);
  for (const TBlockAddress address : blocks)
    if (address.PageId != 0 && address.Offset == kChainOffset) {
      const std::vector<std::int32_t> chain = ChainPages(address.PageId, 0);
      pages.insert(pages.end(), chain.begin(), chain.end());
    }
  TStoreChange change(FPageManager);
  FFreeTree.Clear();
  FLastPage = 0;
  FAppending = false;
  FAppendHole = {};
  try {
    FPageManager.FreePages(std::move(pages));
  } catch (...) {
    // The holes known are gone with the pages freed: what is left is learnt from the file.
    FScanPage = FFirstPage;
    throw;
  }
  FScanPage = 0;
  if (FFirstPage != 0) SetFirstPage(0);
}

std::vector<std::uint8_t> TBlockManager::ReadBlock(TBlockAddress address) {
  std::vector<std::uint8_t> data;
  ReadBlock(address, data);
  return data;
}

void TBlockManager::ReadBlock(TBlockAddress address, std::vector<std::uint8_t>& data) {
  data.clear();
  if (address.PageId == 0) return;
  if (address.Offset == kChainOffset) {
    const std::vector<std::int32_t> pages = ChainPages(address.PageId, 0);
    data.resize(pages.size() * kPagePayloadSize);
    std::uint8_t* out = data.data();
    try {
      for (std::int32_t id : pages) {
        TPageGuard page(FPageManager, id);
        std::memcpy(out, page.Buffer() + kPageHeaderSize, kPagePayloadSize);
        out += kPagePayloadSize;
      }
    } catch (...) {
      data.clear();
      throw;
    }
    return;
  }
  // A page not cached is read from the file's view with the same checks, its walk kept
  // across reads: blocks read one by one in no order (keys in order, blocks where they were
  // made) would otherwise evict and read a page for nearly every block. Whatever is not as it
  // should be is left to the locked read below, which reports it.
  const bool looked = FPageManager.LookUncached(address.PageId, [&](TUncachedPage& page) {
    const std::uint8_t* b = page.Buffer();
    const std::int32_t pos = address.Offset - 4;
    if (pos < kFirstSlot || pos + kSlotOverhead > kPageSize) return false;
    bool onChain = false;
    if (page.Checked()) {
      onChain = page.Marked(pos);  // its type was checked with the marks
    } else {
      if (detail::GetI32(b) != static_cast<std::int32_t>(TPageType::Block)) return false;
      std::uint64_t marks[kPageSize / 64] = {};
      if (!SlotsTile(b, marks)) return false;
      page.KeepCheck(marks);
      onChain = (marks[pos >> 6] >> (pos & 63)) & 1u;
    }
    if (!onChain || !SlotIsSound(b, pos)) return false;
    const TSlot slot = SlotAt(b, pos);
    if (slot.Used != 1) return false;
    data.assign(b + address.Offset, b + address.Offset + slot.Size);
    return true;
  });
  if (looked) return;
  // A look that failed may have copied bytes before it did.
  data.clear();
  TPageGuard page(FPageManager, address.PageId);
  const TSlot slot = UsedSlot(page, address);
  data.assign(page.Buffer() + address.Offset, page.Buffer() + address.Offset + slot.Size);
}

namespace {

// Pages read ahead at once by ReadBlocks.
constexpr std::size_t kReadAheadPages = 64;

// The positions of addresses ordered by page id (stable): one counting pass where the page ids
// lie close together, else two 16-bit radix passes.

// A scan's arrays are large and fresh: mapped apart, in huge pages where possible.
using TOrder = std::vector<std::uint32_t, TLargeAllocator<std::uint32_t>>;

TOrder ByPage(std::span<const TBlockAddress> addresses) {
  const std::size_t n = addresses.size();
  if (n == 0) return {};
  // A few blocks (one owner's records): sorting them costs less than the counting arrays.
  if (n <= 64) {
    TOrder order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return addresses[a].PageId < addresses[b].PageId;
    });
    return order;
  }
  std::int32_t low = addresses[0].PageId, high = low;
  for (const TBlockAddress& a : addresses) {
    low = std::min(low, a.PageId);
    high = std::max(high, a.PageId);
  }
  // Page ids within 65,536 of each other: one pass straight into the order, no second array
  // (a scan's arrays are fresh memory, which is costly to touch).
  if (static_cast<std::int64_t>(high) - low < 65536) {
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(high - low) + 2, 0);
    for (const TBlockAddress& a : addresses) ++counts[static_cast<std::size_t>(a.PageId - low) + 1];
    for (std::size_t d = 1; d < counts.size(); ++d) counts[d] += counts[d - 1];
    TOrder order(n);
    for (std::size_t i = 0; i < n; ++i)
      order[counts[static_cast<std::size_t>(addresses[i].PageId - low)]++] =
          static_cast<std::uint32_t>(i);
    return order;
  }
  TOrder order(n), spare(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
  for (int shift = 0; shift < 32; shift += 16) {
    std::vector<std::uint32_t> counts(65537, 0);
    auto digit = [&](std::uint32_t i) {
      return (static_cast<std::uint32_t>(addresses[i].PageId) >> shift) & 0xFFFFu;
    };
    for (const std::uint32_t i : order) ++counts[digit(i) + 1];
    if (counts[digit(order[0]) + 1] == n) continue;  // one digit: already in order
    for (std::size_t d = 1; d < counts.size(); ++d) counts[d] += counts[d - 1];
    for (const std::uint32_t i : order) spare[counts[digit(i)]++] = i;
    order.swap(spare);
  }
  return order;
}

}  // namespace

void TBlockManager::ReadBlocks(std::span<const TBlockAddress> addresses,
                               const TBlockVisitor& visit) {
  const TOrder order = ByPage(addresses);
  TPageGuard page;
  std::int32_t pageId = 0;
  // The pages of the next stretch are read ahead together (neighbours in the file with one
  // read), before the first of them is needed.
  std::size_t readAhead = 0;
  std::vector<std::int32_t> ahead;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::uint32_t i = order[k];
    if (k == readAhead) {
      ahead.clear();
      for (; readAhead < order.size() && ahead.size() < kReadAheadPages; ++readAhead) {
        const TBlockAddress next = addresses[order[readAhead]];
        if (next.PageId == 0 || next.Offset == kChainOffset) continue;
        if (ahead.empty() || ahead.back() != next.PageId) ahead.push_back(next.PageId);
      }
      FPageManager.ReadAhead(ahead);
    }
    const TBlockAddress address = addresses[i];
    if (address.PageId == 0) {
      visit(i, nullptr, 0);
    } else if (address.Offset == kChainOffset) {
      const std::vector<std::uint8_t> data = ReadBlock(address);
      visit(i, data.data(), static_cast<std::int32_t>(data.size()));
    } else {
      if (pageId != address.PageId) {
        page.Release();  // one page locked at a time, whatever the cache's size
        page = TPageGuard(FPageManager, address.PageId);
        pageId = address.PageId;
      }
      const TSlot slot = UsedSlot(page, address);
      visit(i, page.Buffer() + address.Offset, slot.Size);
    }
  }
}

void TBlockManager::WriteBlock(TBlockAddress address, std::int32_t offset, const void* source,
                               std::int32_t count) {
  if (count <= 0) return;
  if (offset < 0 || address.PageId == 0) FailBlock(kMsgOverflow);
  const auto* in = static_cast<const std::uint8_t*>(source);
  if (address.Offset != kChainOffset) {
    TPageGuard page(FPageManager, address.PageId);
    const TSlot slot = UsedSlot(page, address);
    if (slot.Size - offset < count) FailBlock(kMsgOverflow);
    std::memcpy(page.Buffer() + address.Offset + offset, in, static_cast<std::size_t>(count));
    page->Modified(true);
    return;
  }
  // The chain is walked first, so a write that does not fit changes nothing.
  const std::int64_t end = std::int64_t{offset} + count;
  const auto needed = static_cast<std::int32_t>((end + kPagePayloadSize - 1) / kPagePayloadSize);
  const std::vector<std::int32_t> pages = ChainPages(address.PageId, needed);
  if (static_cast<std::int32_t>(pages.size()) < needed) FailBlock(kMsgOverflow);
  std::int64_t pos = offset;
  while (pos < end) {
    const auto index = static_cast<std::size_t>(pos / kPagePayloadSize);
    const auto inPage = static_cast<std::int32_t>(pos % kPagePayloadSize);
    const auto n =
        static_cast<std::int32_t>(std::min<std::int64_t>(end - pos, kPagePayloadSize - inPage));
    TPageGuard page(FPageManager, pages[index]);
    std::memcpy(page.Buffer() + kPageHeaderSize + inPage, in + (pos - offset),
                static_cast<std::size_t>(n));
    page->Modified(true);
    pos += n;
  }
}

}  // namespace zeb
