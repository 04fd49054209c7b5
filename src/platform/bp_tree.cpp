// B+ tree node page (page type 2). M = 4064 div (key size + 8): 338 for 4-byte keys, 254 for
// 8-byte keys.
//
//   offset        size        field
//   0             16          page header; PrevPage/NextPage chain one level left to right
//   16            4           count: keys in use
//   20            4           kind: 1 leaf, 0 internal
//   24            M x keysize keys, ascending
//   24 + M x ks   8 each      leaf: value of key i; internal: page id of child i in the
//                             first 4 bytes (the other 4 zero), children 0..count
//
// Key i of an internal node is the largest key of child i's subtree when it was set; child i
// holds keys in (key i-1, key i]. Entries of one key may run on from a leaf into the next.
// Slots beyond count are kept zero.

#include "platform/bp_tree.h"

#include <algorithm>
#include <cstring>

namespace zeb {

using detail::GetI32;
using detail::PutI32;

namespace {

constexpr std::int32_t kCountOff = 16;
constexpr std::int32_t kKindOff = 20;
constexpr std::int32_t kKeysOff = 24;
constexpr int kMaxDepth = 48;
constexpr char kMsgBadKeySize[] = "键长度错误";

[[noreturn]] void FailTree(const char* message) {
  throw EBlockStoreException(message);
}

// Field access on one node page.
class TNodeView {
 public:
  TNodeView(TPageCacheFrame* frame, std::int32_t keySize, std::int32_t maxKeys)
      : FBuf(frame->Buffer()), FKeySize(keySize), FMaxKeys(maxKeys) {}

  std::int32_t Count() const { return GetI32(FBuf + kCountOff); }
  void SetCount(std::int32_t n) { PutI32(FBuf + kCountOff, n); }
  bool IsLeaf() const { return GetI32(FBuf + kKindOff) == 1; }
  std::int32_t Kind() const { return GetI32(FBuf + kKindOff); }
  void SetLeaf(bool leaf) { PutI32(FBuf + kKindOff, leaf ? 1 : 0); }
  std::uint8_t* Key(std::int32_t i) const { return FBuf + kKeysOff + i * FKeySize; }
  std::uint8_t* Slot(std::int32_t i) const { return FBuf + kKeysOff + FMaxKeys * FKeySize + 8 * i; }
  TBlockAddress Value(std::int32_t i) const { return {GetI32(Slot(i)), GetI32(Slot(i) + 4)}; }
  void SetValue(std::int32_t i, TBlockAddress a) {
    PutI32(Slot(i), a.PageId);
    PutI32(Slot(i) + 4, a.Offset);
  }
  std::int32_t Child(std::int32_t i) const { return GetI32(Slot(i)); }
  void SetChild(std::int32_t i, std::int32_t id) { SetValue(i, {id, 0}); }
  void SetKey(std::int32_t i, const void* key) { std::memcpy(Key(i), key, FKeySize); }

  void MoveKeys(std::int32_t to, std::int32_t from, std::int32_t n) {
    if (n > 0) std::memmove(Key(to), Key(from), static_cast<std::size_t>(n) * FKeySize);
  }
  void MoveSlots(std::int32_t to, std::int32_t from, std::int32_t n) {
    if (n > 0) std::memmove(Slot(to), Slot(from), static_cast<std::size_t>(n) * 8);
  }
  void ZeroKeys(std::int32_t from, std::int32_t n) {
    if (n > 0) std::memset(Key(from), 0, static_cast<std::size_t>(n) * FKeySize);
  }
  void ZeroSlots(std::int32_t from, std::int32_t n) {
    if (n > 0) std::memset(Slot(from), 0, static_cast<std::size_t>(n) * 8);
  }
  static void CopyKeys(TNodeView& to, std::int32_t at, const TNodeView& from, std::int32_t start,
                       std::int32_t n) {
    if (n > 0) {
      std::memcpy(to.Key(at), from.Key(start), static_cast<std::size_t>(n) * to.FKeySize);
    }
  }
  static void CopySlots(TNodeView& to, std::int32_t at, const TNodeView& from, std::int32_t start,
                        std::int32_t n) {
    if (n > 0) std::memcpy(to.Slot(at), from.Slot(start), static_cast<std::size_t>(n) * 8);
  }

  // Leaf: the entry goes in at pos.
  void InsertEntry(std::int32_t pos, const void* key, TBlockAddress value) {
    const std::int32_t count = Count();
    MoveKeys(pos + 1, pos, count - pos);
    MoveSlots(pos + 1, pos, count - pos);
    SetKey(pos, key);
    SetValue(pos, value);
    SetCount(count + 1);
  }
  void RemoveEntry(std::int32_t pos) {
    const std::int32_t count = Count();
    MoveKeys(pos, pos + 1, count - pos - 1);
    MoveSlots(pos, pos + 1, count - pos - 1);
    ZeroKeys(count - 1, 1);
    ZeroSlots(count - 1, 1);
    SetCount(count - 1);
  }
  // Internal: key at pos, its right-hand child at pos + 1.
  void InsertSeparator(std::int32_t pos, const void* key, std::int32_t child) {
    const std::int32_t count = Count();
    MoveKeys(pos + 1, pos, count - pos);
    MoveSlots(pos + 2, pos + 1, count - pos);
    SetKey(pos, key);
    SetChild(pos + 1, child);
    SetCount(count + 1);
  }

 private:
  std::uint8_t* FBuf;
  std::int32_t FKeySize;
  std::int32_t FMaxKeys;
};

}  // namespace

int TIntegerBPTreeNode::Compare(const void* a, const void* b) const {
  const std::int32_t x = GetI32(static_cast<const std::uint8_t*>(a));
  const std::int32_t y = GetI32(static_cast<const std::uint8_t*>(b));
  return x < y ? -1 : (x > y ? 1 : 0);
}

// ---- TIndexInfoList ----

TIndexInfo TIndexInfoList::GetItem(std::int32_t index) const {
  if (index < 0 || index >= GetCount()) FailTree(kMsgIndexOutOfRange);
  // Far enough ahead for the memory's answer to come before those entries' turn, near enough
  // for the lines to be there still. The hints go a batch at a time: each waits for the
  // processor to find its page (a walk of the page tables for nearly every block of a store
  // larger than they keep at hand), and one hint per entry made the walk to the block wait for
  // each of them in turn, where a batch's are found side by side.
  constexpr std::int32_t kReadAheadBatch = 16;
  if (FPages && index % kReadAheadBatch == 0 && FOpen->load(std::memory_order_relaxed)) {
    const std::int32_t from = index + kReadAheadBatch;
    const std::int32_t to = std::min(from + kReadAheadBatch, GetCount());
    TPageSpot spots[kReadAheadBatch];
    std::size_t n = 0;
    for (std::int32_t k = from; k < to; ++k) {
      const TBlockAddress ahead = FValues[static_cast<std::size_t>(k)];
      // Blocks stored in key order lie many to a page: the line asked for with the entry
      // before is near enough, and the lookup behind the hint is spared.
      const TBlockAddress before = FValues[static_cast<std::size_t>(k - 1)];
      if (before.PageId != ahead.PageId || ahead.Offset - before.Offset > 64 ||
          ahead.Offset < before.Offset) {
        spots[n++] = {ahead.PageId, ahead.Offset - 4};  // the slot's header, then its data
      }
    }
    // One call for the batch: the page manager's lookups are then made side by side.
    if (n > 0) FPages->Prefetch({spots, n});
  }
  return {FKeys.data() + static_cast<std::size_t>(index) * FKeySize, FValues[index]};
}

void TIndexInfoList::Add(const std::uint8_t* key, TBlockAddress value) {
  AddRun(key, &value, 1);
}

void TIndexInfoList::AddRun(const std::uint8_t* keys, const TBlockAddress* values, std::int32_t n) {
  if (n <= 0) return;
  FKeys.Append(keys, static_cast<std::size_t>(n) * FKeySize);
  try {
    FValues.Append(values, static_cast<std::size_t>(n));
  } catch (...) {
    // Keys and values stay in step: the keys just added go again.
    FKeys.Truncate(FKeys.size() - static_cast<std::size_t>(n) * FKeySize);
    throw;
  }
}

void TIndexInfoList::Clear() {
  FKeys.clear();
  FValues.clear();
}

// ---- TBPTree ----

struct TBPTree::TSplit {
  bool Split = false;
  bool Duplicate = false;
  std::int32_t Sibling = 0;
  std::vector<std::uint8_t> Separator;
};

TBPTree::TBPTree(TPageManager& pageManager, std::int32_t rootPage,
                 std::unique_ptr<TBPTreeNode> node)
    : FPageManager(pageManager), FNode(std::move(node)) {
  if (!FNode) FailTree(kMsgBadKeySize);
  FNode->Init();
  if (FNode->KeySize() <= 0 || FNode->MaxKeys() < 4) FailTree(kMsgBadKeySize);
  if (rootPage != 0) {
    FRootFrame = LoadNode(rootPage).Detach();
    FRootPage = rootPage;
  }
}

TBPTree::~TBPTree() {
  FOpen->store(false, std::memory_order_relaxed);
  if (FRootFrame) FPageManager.ReleasePage(FRootFrame);
}

// Locks a node page and checks that it looks like one.
TPageGuard TBPTree::LoadNode(std::int32_t pageId) {
  TPageGuard page(FPageManager, pageId);
  const TNodeView v(page.Frame(), FNode->KeySize(), FNode->MaxKeys());
  if (page->PageType() != static_cast<std::int32_t>(TPageType::BPTreeNode) || v.Count() < 0 ||
      v.Count() > FNode->MaxKeys() || (v.Kind() != 0 && v.Kind() != 1)) {
    FailTree(kMsgFileDamaged);
  }
  // The searches rely on ascending keys: a node read from the file with keys out of order
  // would let inserts slip in duplicates and searches miss entries. Checked once per read.
  if (!page->ContentChecked()) {
    for (std::int32_t i = 1; i < v.Count(); ++i)
      if (FNode->Compare(v.Key(i - 1), v.Key(i)) > 0) FailTree(kMsgFileDamaged);
    page->SetContentChecked();
  }
  return page;
}

void TBPTree::SetRoot(std::int32_t pageId) {
  FRootPage = pageId;
  if (OnRootChanged) OnRootChanged(*this, pageId);
}

namespace {

// First position whose key is not below key.
std::int32_t LowerBound(const TBPTreeNode& node, const TNodeView& v, const void* key) {
  std::int32_t lo = 0;
  std::int32_t hi = v.Count();
  while (lo < hi) {
    const std::int32_t mid = (lo + hi) / 2;
    if (node.Compare(v.Key(mid), key) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// First position whose key is above key.
std::int32_t UpperBound(const TBPTreeNode& node, const TNodeView& v, const void* key) {
  std::int32_t lo = 0;
  std::int32_t hi = v.Count();
  while (lo < hi) {
    const std::int32_t mid = (lo + hi) / 2;
    if (node.Compare(v.Key(mid), key) <= 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

}  // namespace

void TBPTree::Insert(const void* key, TBlockAddress value) {
  const std::int32_t ks = FNode->KeySize();
  const std::int32_t m = FNode->MaxKeys();
  TSplit split;
  {
    TStoreChange change(FPageManager);
    if (!FRootFrame) {
      const std::int32_t id = FPageManager.AllocPage(TPageType::BPTreeNode, 0, 0);
      TPageGuard root = LoadNode(id);
      TNodeView v(root.Frame(), ks, m);
      v.SetLeaf(true);
      v.InsertEntry(0, key, value);
      root->Modified(true);
      FRootFrame = root.Detach();
      SetRoot(id);
      return;
    }
    split = InsertInto(FRootFrame, key, value, 0);
    if (split.Split) {
      const std::int32_t oldRoot = FRootPage;
      const std::int32_t id = FPageManager.AllocPage(TPageType::BPTreeNode, 0, 0);
      TPageGuard root = LoadNode(id);
      TNodeView v(root.Frame(), ks, m);
      v.SetLeaf(false);
      v.SetKey(0, split.Separator.data());
      v.SetChild(0, oldRoot);
      v.SetChild(1, split.Sibling);
      v.SetCount(1);
      root->Modified(true);
      FPageManager.ReleasePage(FRootFrame);
      FRootFrame = root.Detach();
      SetRoot(id);
    }
  }
  // Nothing has changed when the key turns out to be there already.
  if (split.Duplicate) FailTree(kMsgDuplicateKey);
}

void TBPTree::Build(std::size_t n, const TEntryAt& at) {
  const std::int32_t ks = FNode->KeySize();
  if (FRootFrame || FRootPage != 0) FailTree(kMsgBuildRefused);
  {
    std::vector<std::uint8_t> before(static_cast<std::size_t>(ks)), key(before.size());
    for (std::size_t i = 0; i < n; ++i) {
      at(i, key.data());
      if (i > 0 && FNode->Compare(before.data(), key.data()) > 0) FailTree(kMsgBuildRefused);
      std::swap(before, key);
    }
  }
  if (n == 0) return;
  TStoreChange change(FPageManager);
  // On a failure the pages made so far go again and the tree stays empty.
  std::vector<std::int32_t> made;
  try {
    BuildLevels(n, at, made);
  } catch (...) {
    if (FRootFrame) FPageManager.ReleasePage(std::exchange(FRootFrame, nullptr));
    const bool rooted = FRootPage != 0;
    FRootPage = 0;
    try {
      FPageManager.FreePages(std::move(made));
      if (rooted) SetRoot(0);
    } catch (...) {
    }
    throw;
  }
}

void TBPTree::BuildLevels(std::size_t n, const TEntryAt& at, std::vector<std::int32_t>& made) {
  const std::int32_t ks = FNode->KeySize();
  const std::int32_t m = FNode->MaxKeys();
  // A level's nodes: the page and the largest key below it (its separator in the parent).
  struct TBuilt {
    std::int32_t Page;
    std::vector<std::uint8_t> LastKey;
  };
  // Items [0, count) cut evenly in nodes of at most capacity items: no node is left nearly
  // empty beside full ones (every node holds at least half of what fits, or all there is).
  const auto cut = [](std::size_t count, std::size_t capacity, auto&& make) {
    const std::size_t nodes = (count + capacity - 1) / capacity;
    for (std::size_t j = 0; j < nodes; ++j) make(count * j / nodes, count * (j + 1) / nodes);
  };
  std::vector<TBuilt> level;
  std::int32_t previous = 0;
  cut(n, static_cast<std::size_t>(m), [&](std::size_t begin, std::size_t end) {
    const std::int32_t id = FPageManager.AllocPage(TPageType::BPTreeNode, previous, 0);
    made.push_back(id);
    TPageGuard node(FPageManager, id);
    TNodeView v(node.Frame(), ks, m);
    v.SetLeaf(true);
    const auto count = static_cast<std::int32_t>(end - begin);
    for (std::int32_t i = 0; i < count; ++i) v.SetValue(i, at(begin + i, v.Key(i)));
    v.SetCount(count);
    node->Modified(true);
    level.push_back({id, std::vector<std::uint8_t>(v.Key(count - 1), v.Key(count - 1) + ks)});
    previous = id;
  });
  while (level.size() > 1) {
    std::vector<TBuilt> above;
    previous = 0;
    // An internal node of c children holds c - 1 keys: at most m keys, m + 1 children.
    cut(level.size(), static_cast<std::size_t>(m) + 1, [&](std::size_t begin, std::size_t end) {
      const std::int32_t id = FPageManager.AllocPage(TPageType::BPTreeNode, previous, 0);
      made.push_back(id);
      TPageGuard node(FPageManager, id);
      TNodeView v(node.Frame(), ks, m);
      v.SetLeaf(false);
      for (std::size_t c = begin; c < end; ++c) {
        const auto i = static_cast<std::int32_t>(c - begin);
        v.SetChild(i, level[c].Page);
        if (c + 1 < end) v.SetKey(i, level[c].LastKey.data());
      }
      v.SetCount(static_cast<std::int32_t>(end - begin) - 1);
      node->Modified(true);
      above.push_back({id, std::move(level[end - 1].LastKey)});
      previous = id;
    });
    level = std::move(above);
  }
  FRootFrame = LoadNode(level[0].Page).Detach();
  SetRoot(level[0].Page);
}

TBPTree::TSplit TBPTree::InsertInto(TPageCacheFrame* frame, const void* key, TBlockAddress value,
                                    int depth) {
  if (depth > kMaxDepth) FailTree(kMsgFileDamaged);
  TNodeView n(frame, FNode->KeySize(), FNode->MaxKeys());
  const std::int32_t count = n.Count();
  // A new duplicate goes in front of the equal keys already there.
  const std::int32_t pos = LowerBound(*FNode, n, key);
  const bool found = pos < count && FNode->Compare(n.Key(pos), key) == 0;
  if (n.IsLeaf()) {
    if (found && !AllowDuplicates) {
      TSplit duplicate;
      duplicate.Duplicate = true;
      return duplicate;
    }
    if (count < FNode->MaxKeys()) {
      n.InsertEntry(pos, key, value);
      frame->Modified(true);
      return {};
    }
    return SplitLeaf(frame, pos, key, value);
  }
  TSplit childSplit;
  {
    TPageGuard child = LoadNode(n.Child(pos));
    childSplit = InsertInto(child.Frame(), key, value, depth + 1);
  }
  if (!childSplit.Split) return childSplit;
  if (count < FNode->MaxKeys()) {
    n.InsertSeparator(pos, childSplit.Separator.data(), childSplit.Sibling);
    frame->Modified(true);
    return {};
  }
  return SplitInternal(frame, pos, childSplit.Separator.data(), childSplit.Sibling);
}

TBPTree::TSplit TBPTree::SplitLeaf(TPageCacheFrame* frame, std::int32_t pos, const void* key,
                                   TBlockAddress value) {
  const std::int32_t ks = FNode->KeySize();
  const std::int32_t m = FNode->MaxKeys();
  const std::int32_t siblingId =
      FPageManager.AllocPage(TPageType::BPTreeNode, frame->PageId(), frame->NextPage());
  TPageGuard sibling = LoadNode(siblingId);
  TNodeView n(frame, ks, m);
  TNodeView s(sibling.Frame(), ks, m);
  s.SetLeaf(true);
  const std::int32_t count = n.Count();
  std::int32_t mid = (count + 1) / 2;
  if (mid < pos) ++mid;
  const std::int32_t moved = count - mid - 1;
  TNodeView::CopyKeys(s, 0, n, mid + 1, moved);
  TNodeView::CopySlots(s, 0, n, mid + 1, moved);
  s.SetCount(moved);
  n.ZeroKeys(mid + 1, moved);
  n.ZeroSlots(mid + 1, moved);
  n.SetCount(mid + 1);
  if (mid < pos) {
    s.InsertEntry(pos - mid - 1, key, value);
  } else {
    n.InsertEntry(pos, key, value);
  }
  TSplit split;
  split.Split = true;
  split.Sibling = siblingId;
  const std::uint8_t* last = n.Key(n.Count() - 1);
  split.Separator.assign(last, last + ks);
  frame->Modified(true);
  sibling->Modified(true);
  return split;
}

TBPTree::TSplit TBPTree::SplitInternal(TPageCacheFrame* frame, std::int32_t pos,
                                       const std::uint8_t* separator, std::int32_t child) {
  const std::int32_t ks = FNode->KeySize();
  const std::int32_t m = FNode->MaxKeys();
  const std::int32_t siblingId =
      FPageManager.AllocPage(TPageType::BPTreeNode, frame->PageId(), frame->NextPage());
  TPageGuard sibling = LoadNode(siblingId);
  TNodeView n(frame, ks, m);
  TNodeView s(sibling.Frame(), ks, m);
  s.SetLeaf(false);
  const std::int32_t count = n.Count();
  std::int32_t mid = (count + 1) / 2;
  if (mid < pos) ++mid;
  // Keys after mid and children after mid go right; key mid goes up.
  TNodeView::CopyKeys(s, 0, n, mid + 1, count - mid - 1);
  TNodeView::CopySlots(s, 0, n, mid + 1, count - mid);
  s.SetCount(count - mid - 1);
  TSplit split;
  split.Split = true;
  split.Sibling = siblingId;
  split.Separator.assign(n.Key(mid), n.Key(mid) + ks);
  n.ZeroKeys(mid, count - mid);
  n.ZeroSlots(mid + 1, count - mid);
  n.SetCount(mid);
  if (mid < pos) {
    s.InsertSeparator(pos - mid - 1, separator, child);
  } else {
    n.InsertSeparator(pos, separator, child);
  }
  frame->Modified(true);
  sibling->Modified(true);
  return split;
}

void TBPTree::Delete(const void* key, TBlockAddress value) {
  if (!FRootFrame) return;
  TStoreChange change(FPageManager);
  TNodeView r(FRootFrame, FNode->KeySize(), FNode->MaxKeys());
  if (r.IsLeaf()) {
    for (std::int32_t i = LowerBound(*FNode, r, key);
         i < r.Count() && FNode->Compare(r.Key(i), key) == 0; ++i) {
      if (r.Value(i) == value) {
        r.RemoveEntry(i);
        FRootFrame->Modified(true);
        break;
      }
    }
    if (r.Count() == 0) {
      const std::int32_t id = FRootPage;
      FPageManager.ReleasePage(std::exchange(FRootFrame, nullptr));
      FRootPage = 0;
      FPageManager.FreePage(id);
      SetRoot(0);
    }
    return;
  }
  if (DeleteFrom(FRootFrame, key, value, 0) == TDeleteResult::Ended && r.Count() == 0) {
    // The root kept one child: that child becomes the root.
    const std::int32_t oldRoot = FRootPage;
    const std::int32_t child = r.Child(0);
    TPageGuard newRoot = LoadNode(child);
    FPageManager.ReleasePage(FRootFrame);
    FRootFrame = newRoot.Detach();
    SetRoot(child);
    FPageManager.FreePage(oldRoot);
  }
}

// Visits the children from the key's position on until one ends the search, and balances
// that child with a neighbour.
TBPTree::TDeleteResult TBPTree::DeleteFrom(TPageCacheFrame* frame, const void* key,
                                           TBlockAddress value, int depth) {
  if (depth > kMaxDepth) FailTree(kMsgFileDamaged);
  TNodeView n(frame, FNode->KeySize(), FNode->MaxKeys());
  const std::int32_t count = n.Count();
  for (std::int32_t c = LowerBound(*FNode, n, key); c <= count; ++c) {
    TDeleteResult result;
    {
      TPageGuard child = LoadNode(n.Child(c));
      const TNodeView cv(child.Frame(), FNode->KeySize(), FNode->MaxKeys());
      result = cv.IsLeaf() ? DeleteInLeaf(child.Frame(), key, value)
                           : DeleteFrom(child.Frame(), key, value, depth + 1);
    }
    if (result == TDeleteResult::Continue) continue;
    if (result == TDeleteResult::Ended) Balance(frame, c);
    return result;
  }
  return TDeleteResult::Continue;
}

// Ended when the scan over the key's entries stopped inside the leaf (an entry removed, or
// another key reached); Continue when it ran off the leaf's end. A leaf that lacks the key
// but holds a greater one means no later leaf can hold it: nothing to delete anywhere.
TBPTree::TDeleteResult TBPTree::DeleteInLeaf(TPageCacheFrame* frame, const void* key,
                                             TBlockAddress value) {
  TNodeView n(frame, FNode->KeySize(), FNode->MaxKeys());
  const std::int32_t count = n.Count();
  const std::int32_t pos = LowerBound(*FNode, n, key);
  if (pos == count) return TDeleteResult::Continue;
  if (FNode->Compare(n.Key(pos), key) != 0) return TDeleteResult::NotFound;
  for (std::int32_t i = pos; i < count; ++i) {
    if (FNode->Compare(n.Key(i), key) != 0) return TDeleteResult::Ended;
    if (n.Value(i) == value) {
      n.RemoveEntry(i);
      frame->Modified(true);
      return TDeleteResult::Ended;
    }
  }
  return TDeleteResult::Continue;
}

// Merges child c with a neighbour, or moves one entry over, as their counts ask.
void TBPTree::Balance(TPageCacheFrame* parentFrame, std::int32_t c) {
  const std::int32_t ks = FNode->KeySize();
  const std::int32_t m = FNode->MaxKeys();
  TNodeView p(parentFrame, ks, m);
  const std::int32_t pc = p.Count();
  if (pc == 0) return;
  const std::int32_t li = c < pc ? c : c - 1;
  TPageGuard left = LoadNode(p.Child(li));
  TPageGuard right = LoadNode(p.Child(li + 1));
  TNodeView l(left.Frame(), ks, m);
  TNodeView r(right.Frame(), ks, m);
  if (l.IsLeaf() != r.IsLeaf()) FailTree(kMsgFileDamaged);
  const bool leaf = l.IsLeaf();
  const std::int32_t e = l.Count();
  const std::int32_t f = r.Count();
  if (e + f < m) {
    if (leaf) {
      TNodeView::CopyKeys(l, e, r, 0, f);
      TNodeView::CopySlots(l, e, r, 0, f);
      l.SetCount(e + f);
    } else {
      l.SetKey(e, p.Key(li));
      TNodeView::CopyKeys(l, e + 1, r, 0, f);
      TNodeView::CopySlots(l, e + 1, r, 0, f + 1);
      l.SetCount(e + 1 + f);
    }
    p.MoveKeys(li, li + 1, pc - li - 1);
    p.MoveSlots(li + 1, li + 2, pc - li - 1);
    p.ZeroKeys(pc - 1, 1);
    p.ZeroSlots(pc, 1);
    p.SetCount(pc - 1);
    left->Modified(true);
    parentFrame->Modified(true);
    const std::int32_t rightId = right->PageId();
    right.Release();
    left.Release();
    FPageManager.FreePage(rightId);  // also takes it out of the level chain
    return;
  }
  if (e < m / 2) {
    // Borrow R's first entry.
    if (leaf) {
      l.SetKey(e, r.Key(0));
      l.SetValue(e, r.Value(0));
      p.SetKey(li, r.Key(0));
      r.MoveSlots(0, 1, f - 1);
    } else {
      l.SetKey(e, p.Key(li));
      l.SetChild(e + 1, r.Child(0));
      p.SetKey(li, r.Key(0));
      r.MoveSlots(0, 1, f);
    }
    l.SetCount(e + 1);
    r.MoveKeys(0, 1, f - 1);
    r.ZeroKeys(f - 1, 1);
    r.ZeroSlots(leaf ? f - 1 : f, 1);
    r.SetCount(f - 1);
  } else if (f < m / 2) {
    // Borrow L's last entry.
    r.MoveKeys(1, 0, f);
    if (leaf) {
      r.MoveSlots(1, 0, f);
      r.SetKey(0, l.Key(e - 1));
      r.SetValue(0, l.Value(e - 1));
      p.SetKey(li, l.Key(e - 2));
    } else {
      r.MoveSlots(1, 0, f + 1);
      r.SetKey(0, p.Key(li));
      r.SetChild(0, l.Child(e));
      p.SetKey(li, l.Key(e - 1));
    }
    r.SetCount(f + 1);
    l.ZeroKeys(e - 1, 1);
    l.ZeroSlots(leaf ? e - 1 : e, 1);
    l.SetCount(e - 1);
  } else {
    return;
  }
  left->Modified(true);
  right->Modified(true);
  parentFrame->Modified(true);
}

void TBPTree::Clear() {
  TStoreChange change(FPageManager);
  if (FRootFrame) {
    const std::int32_t id = FRootPage;
    FPageManager.ReleasePage(std::exchange(FRootFrame, nullptr));
    FRootPage = 0;
    std::vector<std::int32_t> pages;
    CollectSubtree(id, 0, pages);
    FPageManager.FreePages(std::move(pages));
  }
  SetRoot(0);
}

void TBPTree::CollectSubtree(std::int32_t pageId, int depth, std::vector<std::int32_t>& pages) {
  if (depth > kMaxDepth) FailTree(kMsgFileDamaged);
  pages.push_back(pageId);
  TPageGuard node = LoadNode(pageId);
  const TNodeView v(node.Frame(), FNode->KeySize(), FNode->MaxKeys());
  if (v.IsLeaf()) return;
  std::vector<std::int32_t> children;
  for (std::int32_t i = 0; i <= v.Count(); ++i) children.push_back(v.Child(i));
  node.Release();
  for (std::int32_t child : children) CollectSubtree(child, depth + 1, pages);
}

// The leaf where a search for key starts: through the first equal separator, or the last one
// with lastEqual set, or the insertion point.
TPageGuard TBPTree::DescendToLeaf(const void* key, bool lastEqual) {
  if (!FRootFrame) return {};
  TPageGuard node = LoadNode(FRootPage);
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth) FailTree(kMsgFileDamaged);
    const TNodeView v(node.Frame(), FNode->KeySize(), FNode->MaxKeys());
    if (v.IsLeaf()) return node;
    std::int32_t pos = LowerBound(*FNode, v, key);
    if (lastEqual) {
      const std::int32_t upper = UpperBound(*FNode, v, key);
      pos = upper > pos ? upper - 1 : pos;
    }
    node = LoadNode(v.Child(pos));
  }
}

// Walks the entries from pos of the leaf on, along the leaf chain, until scan says stop or
// take answers true.
void TBPTree::Collect(TPageGuard leaf, std::int32_t pos,
                      const std::function<TScan(const std::uint8_t* key)>& scan,
                      const std::function<bool(TPageCacheFrame* leaf, std::int32_t i)>& take) {
  const std::int32_t bound = FPageManager.PageCount();
  std::int32_t i = pos;
  for (std::int32_t visited = 0; leaf; ++visited) {
    if (visited > bound) FailTree(kMsgFileDamaged);
    const TNodeView v(leaf.Frame(), FNode->KeySize(), FNode->MaxKeys());
    if (!v.IsLeaf()) FailTree(kMsgFileDamaged);
    for (const std::int32_t count = v.Count(); i < count; ++i) {
      const TScan s = scan(v.Key(i));
      if (s == TScan::Stop) return;
      if (s == TScan::Take && take(leaf.Frame(), i)) return;
    }
    const std::int32_t next = leaf->NextPage();
    leaf.Release();
    if (next == 0) return;
    leaf = LoadNode(next);
    i = 0;
  }
}

std::unique_ptr<TIndexInfoList> TBPTree::FindEqual(const void* key) {
  auto list = std::make_unique<TIndexInfoList>(FNode->KeySize());
  TPageGuard leaf = DescendToLeaf(key, false);
  if (!leaf) return list;
  const std::int32_t pos =
      LowerBound(*FNode, TNodeView(leaf.Frame(), FNode->KeySize(), FNode->MaxKeys()), key);
  // A leaf whose keys all lie below the key hands over to the next leaf: after deletions the
  // key's entries may start there.
  Collect(
      std::move(leaf), pos,
      [&](const std::uint8_t* k) {
        return FNode->Compare(k, key) == 0 ? TScan::Take : TScan::Stop;
      },
      [&](TPageCacheFrame* f, std::int32_t i) {
        const TNodeView v(f, FNode->KeySize(), FNode->MaxKeys());
        list->Add(v.Key(i), v.Value(i));
        return false;
      });
  return list;
}

void TBPTree::ScanRange(const void* low, const void* high, bool lowInclusive, bool highInclusive,
                        const TRunVisitor& visit) {
  TPageGuard leaf = DescendToLeaf(low, !lowInclusive);
  // Leaf by leaf, the run between the bounds found by binary search and handed over whole: a
  // scan of the whole tree does no per-key work beyond copying. Keys below the low bound (or
  // equal to an exclusive one) can run on into the next leaf; they are skipped there too.
  const std::int32_t bound = FPageManager.PageCount();
  std::vector<TBlockAddress> values;
  for (std::int32_t visited = 0; leaf; ++visited) {
    if (visited > bound) FailTree(kMsgFileDamaged);
    const TNodeView v(leaf.Frame(), FNode->KeySize(), FNode->MaxKeys());
    if (!v.IsLeaf()) FailTree(kMsgFileDamaged);
    const std::int32_t count = v.Count();
    const std::int32_t first =
        lowInclusive ? LowerBound(*FNode, v, low) : UpperBound(*FNode, v, low);
    const std::int32_t end =
        highInclusive ? UpperBound(*FNode, v, high) : LowerBound(*FNode, v, high);
    if (end > first) {
      values.clear();
      for (std::int32_t i = first; i < end; ++i) values.push_back(v.Value(i));
      visit(v.Key(first), values.data(), end - first);
    }
    if (end < count) break;
    const std::int32_t next = leaf->NextPage();
    leaf.Release();
    if (next == 0) break;
    leaf = LoadNode(next);
  }
}

std::unique_ptr<TIndexInfoList> TBPTree::FindRange(const void* low, const void* high,
                                                   bool lowInclusive, bool highInclusive) {
  auto list = std::make_unique<TIndexInfoList>(FNode->KeySize());
  list->ReadAheadThrough(&FPageManager, FOpen);
  // A list this long is read block by block all over the file: the file's pages are read ahead
  // while the rest of the walk runs, rather than from the first block read on.
  constexpr std::int32_t kReadAsideEntries = 65536;
  bool asked = false;
  ScanRange(low, high, lowInclusive, highInclusive,
            [&](const std::uint8_t* keys, const TBlockAddress* values, std::int32_t n) {
              list->AddRun(keys, values, n);
              if (!asked && list->GetCount() >= kReadAsideEntries) {
                asked = true;
                FPageManager.ReadAsideAll();
              }
            });
  return list;
}

std::unique_ptr<TIndexInfoList> TBPTree::FindFrom(const void* key) {
  auto list = std::make_unique<TIndexInfoList>(FNode->KeySize());
  TPageGuard leaf = DescendToLeaf(key, false);
  if (!leaf) return list;
  const std::int32_t pos =
      LowerBound(*FNode, TNodeView(leaf.Frame(), FNode->KeySize(), FNode->MaxKeys()), key);
  Collect(
      std::move(leaf), pos, [](const std::uint8_t*) { return TScan::Take; },
      [&](TPageCacheFrame* f, std::int32_t i) {
        const TNodeView v(f, FNode->KeySize(), FNode->MaxKeys());
        list->Add(v.Key(i), v.Value(i));
        return false;
      });
  return list;
}

void TBPTree::ReplaceValue(const void* key, TBlockAddress oldValue, TBlockAddress newValue) {
  TPageGuard leaf = DescendToLeaf(key, false);
  if (!leaf) return;
  const std::int32_t pos =
      LowerBound(*FNode, TNodeView(leaf.Frame(), FNode->KeySize(), FNode->MaxKeys()), key);
  Collect(
      std::move(leaf), pos,
      [&](const std::uint8_t* k) {
        return FNode->Compare(k, key) == 0 ? TScan::Take : TScan::Stop;
      },
      [&](TPageCacheFrame* f, std::int32_t i) {
        TNodeView v(f, FNode->KeySize(), FNode->MaxKeys());
        if (!(v.Value(i) == oldValue)) return false;
        v.SetValue(i, newValue);
        f->Modified(true);
        return true;
      });
}

TIndexEntry TBPTree::GetItem(std::int32_t index) {
  if (index < 0) FailTree(kMsgIndexOutOfRange);
  const std::int32_t bound = FPageManager.PageCount();
  std::int32_t id = FirstLeaf();
  for (std::int32_t visited = 0; id != 0; ++visited) {
    if (visited > bound) FailTree(kMsgFileDamaged);
    TPageGuard leaf = LoadNode(id);
    const TNodeView v(leaf.Frame(), FNode->KeySize(), FNode->MaxKeys());
    if (index < v.Count()) {
      TIndexEntry entry;
      entry.Key.assign(v.Key(index), v.Key(index) + FNode->KeySize());
      entry.Value = v.Value(index);
      return entry;
    }
    index -= v.Count();
    id = leaf->NextPage();
  }
  FailTree(kMsgIndexOutOfRange);
}

std::int32_t TBPTree::Count() {
  const std::int32_t bound = FPageManager.PageCount();
  std::int32_t total = 0;
  std::int32_t id = FirstLeaf();
  for (std::int32_t visited = 0; id != 0; ++visited) {
    if (visited > bound) FailTree(kMsgFileDamaged);
    TPageGuard leaf = LoadNode(id);
    total += TNodeView(leaf.Frame(), FNode->KeySize(), FNode->MaxKeys()).Count();
    id = leaf->NextPage();
  }
  return total;
}

std::int32_t TBPTree::FirstLeaf() {
  if (!FRootFrame) return 0;
  std::int32_t id = FRootPage;
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth) FailTree(kMsgFileDamaged);
    TPageGuard node = LoadNode(id);
    const TNodeView v(node.Frame(), FNode->KeySize(), FNode->MaxKeys());
    if (v.IsLeaf()) return id;
    id = v.Child(0);
  }
}

}  // namespace zeb
