#pragma once

// The ordered index of the block store: a B+ tree of fixed-size keys and 8-byte values
// (block addresses) whose nodes are pages of a paged file. A node strategy gives the key
// size and the comparison. The owner keeps the root page id and hears of every change.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/block_manager.h"
#include "platform/large_alloc.h"
#include "platform/page_manager.h"

namespace zeb {

inline constexpr char kMsgDuplicateKey[] = "键值重复";
inline constexpr char kMsgIndexOutOfRange[] = "访问越界";
// A tree built at once must be empty and its keys given in order.
inline constexpr char kMsgBuildRefused[] = "索引不能批量建立";

// Key strategy: the key size and the order of keys. A node page holds
// 4064 / (key size + 8) keys.
class TBPTreeNode {
 public:
  virtual ~TBPTreeNode() = default;
  std::int32_t KeySize() const noexcept { return FKeySize; }
  std::int32_t MaxKeys() const noexcept { return FMaxKeys; }
  // Called once by the tree that takes the strategy: InitKeySize, then MaxKeys.
  void Init() {
    InitKeySize();
    FMaxKeys = FKeySize > 0 ? 4064 / (FKeySize + 8) : 0;
  }
  // -1, 0 or 1 as key a sorts before, with or after key b.
  virtual int Compare(const void* a, const void* b) const = 0;

 protected:
  // Sets FKeySize.
  virtual void InitKeySize() = 0;
  std::int32_t FKeySize = 0;

 private:
  std::int32_t FMaxKeys = 0;
};

// Signed 32-bit keys, stored little-endian.
class TIntegerBPTreeNode : public TBPTreeNode {
 public:
  int Compare(const void* a, const void* b) const override;

 protected:
  void InitKeySize() override { FKeySize = 4; }
};

// One search result; the key points into the list that holds it.
struct TIndexInfo {
  const std::uint8_t* Key = nullptr;
  TBlockAddress Value;
};

// An entry handed out on its own: the key is a copy that belongs to the caller.
struct TIndexEntry {
  std::vector<std::uint8_t> Key;
  TBlockAddress Value;
};

// The entries of a search, in key order, with copies of their keys.
class TIndexInfoList {
 public:
  explicit TIndexInfoList(std::int32_t keySize) : FKeySize(keySize) {}
  std::int32_t GetCount() const noexcept { return static_cast<std::int32_t>(FValues.size()); }
  // Handing out an entry hints to pages that the block of an entry a little further on will
  // be read soon: a walk over the list reading each entry's block finds it on its way. Only
  // while open says the tree that made the list (so its pages too) is still there.
  TIndexInfo GetItem(std::int32_t index) const;
  void ReadAheadThrough(const TPageManager* pages,
                        std::shared_ptr<const std::atomic<bool>> open) noexcept {
    FPages = pages;
    FOpen = std::move(open);
  }
  void Add(const std::uint8_t* key, TBlockAddress value);
  // n entries whose keys lie one after another in memory.
  void AddRun(const std::uint8_t* keys, const TBlockAddress* values, std::int32_t n);
  void Clear();

 private:
  std::int32_t FKeySize;
  const TPageManager* FPages = nullptr;
  std::shared_ptr<const std::atomic<bool>> FOpen;
  // A whole-store range is megabytes, filled once and soon dropped.
  TLargeArray<std::uint8_t> FKeys;
  TLargeArray<TBlockAddress> FValues;
};

class TBPTree {
 public:
  // Over the tree whose root is rootPage (0 for an empty tree); the strategy is the tree's
  // from now on. The page manager must outlive the tree.
  TBPTree(TPageManager& pageManager, std::int32_t rootPage, std::unique_ptr<TBPTreeNode> node);
  ~TBPTree();
  TBPTree(const TBPTree&) = delete;
  TBPTree& operator=(const TBPTree&) = delete;

  void Insert(const void* key, TBlockAddress value);
  // Fills an empty tree with n entries at once, bottom up: entry i's key is what at(i, key)
  // writes to key (KeySize bytes), its value what it answers. Keys ascending, and the entries
  // of one key in the order the searches are to list them, which is the reverse of the order
  // Insert would take them in (Insert puts a new duplicate in front of its equals). Nodes are
  // filled evenly, each level chained left to right. Raises when the tree is not empty or the
  // keys are out of order, with nothing written; a failure while building frees the pages it
  // made and leaves the tree empty.
  using TEntryAt = std::function<TBlockAddress(std::size_t i, std::uint8_t* key)>;
  void Build(std::size_t n, const TEntryAt& at);
  // Removes one entry with that key and value.
  void Delete(const void* key, TBlockAddress value);
  // Frees every page of the tree.
  void Clear();
  std::unique_ptr<TIndexInfoList> FindEqual(const void* key);
  std::unique_ptr<TIndexInfoList> FindRange(const void* low, const void* high, bool lowInclusive,
                                            bool highInclusive);
  std::unique_ptr<TIndexInfoList> FindFrom(const void* key);
  // The entries FindRange lists, handed to visit a leaf's run at a time (n keys one after
  // another, then their n values) instead of being gathered: a scan of a large range holds
  // no copy of it. The leaf stays locked during the call.
  using TRunVisitor =
      std::function<void(const std::uint8_t* keys, const TBlockAddress* values, std::int32_t n)>;
  void ScanRange(const void* low, const void* high, bool lowInclusive, bool highInclusive,
                 const TRunVisitor& visit);
  // The first entry of that key whose value is oldValue gets newValue.
  void ReplaceValue(const void* key, TBlockAddress oldValue, TBlockAddress newValue);
  // The entry at that position in key order.
  TIndexEntry GetItem(std::int32_t index);
  std::int32_t Count();
  std::int32_t FirstLeaf();

  std::int32_t RootPage() const noexcept { return FRootPage; }
  const TBPTreeNode& Node() const noexcept { return *FNode; }

  // Off after creation: inserting a key already in its leaf raises "键值重复".
  bool AllowDuplicates = false;
  // Called with the new root page id (0 for an empty tree) whenever it changes.
  std::function<void(TBPTree& sender, std::int32_t rootPage)> OnRootChanged;

 private:
  struct TSplit;
  enum class TDeleteResult { Continue, Ended, NotFound };
  enum class TScan { Skip, Take, Stop };

  TPageGuard LoadNode(std::int32_t pageId);
  void SetRoot(std::int32_t pageId);
  // Build's work; made gets each page as it is allocated.
  void BuildLevels(std::size_t n, const TEntryAt& at, std::vector<std::int32_t>& made);
  TSplit InsertInto(TPageCacheFrame* frame, const void* key, TBlockAddress value, int depth);
  TSplit SplitLeaf(TPageCacheFrame* frame, std::int32_t pos, const void* key, TBlockAddress value);
  TSplit SplitInternal(TPageCacheFrame* frame, std::int32_t pos, const std::uint8_t* separator,
                       std::int32_t child);
  TDeleteResult DeleteFrom(TPageCacheFrame* frame, const void* key, TBlockAddress value, int depth);
  TDeleteResult DeleteInLeaf(TPageCacheFrame* frame, const void* key, TBlockAddress value);
  void Balance(TPageCacheFrame* parent, std::int32_t child);
  // The pages of the subtree at pageId, the node before its children.
  void CollectSubtree(std::int32_t pageId, int depth, std::vector<std::int32_t>& pages);
  TPageGuard DescendToLeaf(const void* key, bool lastEqual);
  void Collect(TPageGuard leaf, std::int32_t pos,
               const std::function<TScan(const std::uint8_t* key)>& scan,
               const std::function<bool(TPageCacheFrame* leaf, std::int32_t i)>& take);

  TPageManager& FPageManager;
  // Cleared when the tree goes, for the lists it made that may outlive it.
  std::shared_ptr<std::atomic<bool>> FOpen = std::make_shared<std::atomic<bool>>(true);
  TPageCacheFrame* FRootFrame = nullptr;
  std::unique_ptr<TBPTreeNode> FNode;
  std::int32_t FRootPage = 0;
};

}  // namespace zeb
