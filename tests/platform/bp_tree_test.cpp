/*
 * Checks a paged B+ tree that maps fixed-size keys to block addresses, from the exact bytes of
 * single pages up to whole tables whose writes or syncs fail. TTreeStore puts a page manager and a
 * tree over an in-memory file and saves each reported root in the global data, so a reopened store
 * finds its tree again; TTable adds a block manager that holds the records the tree points to.
 * Expected results come from hand-built pages, from a second tree or from a multimap given the
 * same changes. The tree and the block manager work on the page manager, so they are built after
 * it and dropped before it. Random data uses fixed seeds, so a failing run repeats.
 */
#include "platform/bp_tree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/stream.h"
#include "platform/block_manager.h"
#include "platform/block_store_test_file.h"

namespace zeb {
namespace {

using test::TFailKind;
using test::TTestFile;

// Keys of any size for the tests: the int k stored as (k >> 2, k & 3), padded with zeros, so
// that wide keys (few keys per node, deep trees) sort like k.
class TWideKeyNode : public TBPTreeNode {
 public:
  // The size must be at least 8, because Compare reads two 4-byte words from each key.
  explicit TWideKeyNode(std::int32_t size) : FSize(size) {}
  // Orders by the first word, then the second, both signed; the padding after byte 8 plays no
  // part. The words are compared rather than subtracted, since a difference of two int32 values
  // can overflow.
  int Compare(const void* a, const void* b) const override {
    const auto* x = static_cast<const std::uint8_t*>(a);
    const auto* y = static_cast<const std::uint8_t*>(b);
    for (int i = 0; i < 8; i += 4) {
      const std::int32_t u = detail::GetI32(x + i);
      const std::int32_t v = detail::GetI32(y + i);
      if (u != v) return u < v ? -1 : 1;
    }
    return 0;
  }

 protected:
  // Reads FSize, which is set only after the base part is constructed, so this gives the right
  // size only once the constructor has run.
  void InitKeySize() override { FKeySize = FSize; }

 private:
  std::int32_t FSize;
};

// Splitting k keeps its order for negative numbers too: -5 becomes (-2, 3) and -4 becomes (-1, 0),
// which compare as -5 < -4. Sizes other than 4 need room for both words, so 8 is the least.
std::vector<std::uint8_t> KeyOf(std::int32_t k, std::int32_t size) {
  std::vector<std::uint8_t> key(static_cast<std::size_t>(size), 0);
  if (size == 4) {
    detail::PutI32(key.data(), k);
  } else {
    detail::PutI32(key.data(), k >> 2);
    detail::PutI32(key.data() + 4, k & 3);
  }
  return key;
}

// Undoes KeyOf: (-2, 3) gives -2 * 4 + 3 = -5.
std::int32_t KFromKey(const std::uint8_t* key, std::int32_t size) {
  if (size == 4) return detail::GetI32(key);
  return detail::GetI32(key) * 4 + detail::GetI32(key + 4);
}

// The 4-byte case runs the library's own integer node; other sizes use the test's wide keys, which
// KeyOf and KFromKey tell apart by the same size check.
std::unique_ptr<TBPTreeNode> NodeFor(std::int32_t keySize) {
  if (keySize == 4) return std::make_unique<TIntegerBPTreeNode>();
  return std::make_unique<TWideKeyNode>(keySize);
}

// Values stand for block addresses; page ids of the store's kind (2^23 on).
constexpr std::int32_t kPageIdBaseForTest = 1 << 23;

// A file with one tree whose root lives in the global data area, as the stores keep it.
struct TTreeStore {
  // Declared before Pages and Tree, so it is destroyed after them and is still there for whatever
  // they do to the file as they go.
  TTestFile File;
  std::int32_t KeySize;
  bool Duplicates;
  std::unique_ptr<TPageManager> Pages;
  std::unique_ptr<TBPTree> Tree;
  std::vector<std::int32_t> RootEvents;

  explicit TTreeStore(std::int32_t keySize = 4, bool duplicates = false)
      : KeySize(keySize), Duplicates(duplicates) {
    Open(true);
  }
  // Takes the root from bytes 4 to 7 of the global data, the slot TTable also gives its tree. A
  // root of 0 stands for an empty tree, which is what a freshly formatted file yields.
  void Open(bool format) {
    Pages = std::make_unique<TPageManager>(File, 8, format);
    std::int32_t root = 0;
    Pages->ReadGlobalData(4, &root, 4);
    Tree = std::make_unique<TBPTree>(*Pages, root, NodeFor(KeySize));
    // Set on each open, since the flag belongs to the tree object built here and a reopened store
    // needs the same rule as before.
    Tree->AllowDuplicates = Duplicates;
    // Saving the page at once keeps the stored root in step with the tree; without it Reopen would
    // start from a stale page. The lambda holds this, which stays valid because the mutex inside
    // File makes the store impossible to copy or move.
    Tree->OnRootChanged = [this](TBPTree&, std::int32_t page) {
      RootEvents.push_back(page);
      Pages->WriteGlobalData(4, &page, 4);
    };
  }
  // Drops the tree first because it refers to *Pages. File and RootEvents survive, so the new tree
  // sees just what reached the file, while the events go on counting from the first open.
  void Reopen() {
    Tree.reset();
    Pages.reset();
    Open(false);
  }
  void Insert(std::int32_t k, TBlockAddress v) { Tree->Insert(KeyOf(k, KeySize).data(), v); }
  void Delete(std::int32_t k, TBlockAddress v) { Tree->Delete(KeyOf(k, KeySize).data(), v); }
  // Copies keys and values out, so two listings can be compared after the lists and trees behind
  // them have changed.
  std::vector<std::pair<std::int32_t, TBlockAddress>> Entries(const TIndexInfoList& list) {
    std::vector<std::pair<std::int32_t, TBlockAddress>> out;
    for (std::int32_t i = 0; i < list.GetCount(); ++i) {
      const TIndexInfo info = list.GetItem(i);
      out.emplace_back(KFromKey(info.Key, KeySize), info.Value);
    }
    return out;
  }
  // Copies the whole page while the guard holds it, unused slots included, so comparisons also
  // catch stale bytes left behind a node's last entry.
  std::string PageBytes(std::int32_t id) {
    TPageGuard page(*Pages, id);
    return std::string(reinterpret_cast<const char*>(page.Buffer()), kPageSize);
  }
};

// Catches only block store errors; any other exception leaves the helper and fails the test
// instead of passing for a refusal.
std::string TreeMessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EBlockStoreException& e) {
    return e.what();
  }
  return "(no error)";
}

// Offsets used with it: 0 page type, 4 own id, 8 previous, 12 next, 16 key count, 20 leaf flag, 24
// keys, 1376 values of 8 bytes. With 4-byte keys the key area holds (1376 - 24) / 4 = 338 keys,
// the node capacity the tests count on.
void PutAt(std::string& s, std::size_t at, std::int32_t v) {
  detail::PutI32(reinterpret_cast<std::uint8_t*>(s.data()) + at, v);
}

// The 339th key no longer fits a leaf of 338. The split leaves keys 1 to 171 on the left and 172
// to 339, 168 keys, on the right.
TEST(BPTreeTest, AscendingKeysSplitAt171AndThePagesHoldExactlyThis) {
  TTreeStore store;
  for (std::int32_t k = 1; k <= 339; ++k) store.Insert(k, {k, -k});
  // The first insert creates a root leaf; the split then puts a new root above the two leaves.
  ASSERT_EQ(store.RootEvents.size(), 2u);
  const std::int32_t root = store.Tree->RootPage();
  const std::int32_t left = store.Tree->FirstLeaf();
  std::int32_t right = 0;
  {
    // The guard lives only in this block, so the page is let go before its bytes are read again
    // below.
    TPageGuard leaf(*store.Pages, left);
    right = leaf->NextPage();
  }

  // Starts from zeros, so each field not set here must be zero in the real page: the root has no
  // neighbours and its unused slots are blank.
  std::string expectedRoot(kPageSize, '\0');
  PutAt(expectedRoot, 0, 2);
  PutAt(expectedRoot, 4, root);
  PutAt(expectedRoot, 16, 1);    // one separator
  PutAt(expectedRoot, 20, 0);    // internal
  PutAt(expectedRoot, 24, 171);  // the left leaf's last key
  // Children sit in the value slots, 8 bytes apart, and use only the page half; one separator goes
  // with two children.
  PutAt(expectedRoot, 1376, left);
  PutAt(expectedRoot, 1384, right);
  EXPECT_EQ(store.PageBytes(root), expectedRoot);

  // The left leaf once held keys 1 to 338, so this also demands that the split cleared the 167
  // slots it moved out.
  std::string expectedLeft(kPageSize, '\0');
  PutAt(expectedLeft, 0, 2);
  PutAt(expectedLeft, 4, left);
  PutAt(expectedLeft, 12, right);  // level chain
  PutAt(expectedLeft, 16, 171);
  PutAt(expectedLeft, 20, 1);
  for (std::int32_t i = 0; i < 171; ++i) {
    PutAt(expectedLeft, 24 + 4 * i, i + 1);
    PutAt(expectedLeft, 1376 + 8 * i, i + 1);
    // A value is the page id followed by the offset, so the {k, -k} of the inserts lands as k at
    // 1376 + 8i and -k four bytes on.
    PutAt(expectedLeft, 1380 + 8 * i, -(i + 1));
  }
  EXPECT_EQ(store.PageBytes(left), expectedLeft);

  // Nothing is put at offset 12: the last leaf of the level has a next page of 0.
  std::string expectedRight(kPageSize, '\0');
  PutAt(expectedRight, 0, 2);
  PutAt(expectedRight, 4, right);
  PutAt(expectedRight, 8, left);
  PutAt(expectedRight, 16, 168);
  PutAt(expectedRight, 20, 1);
  for (std::int32_t i = 0; i < 168; ++i) {
    PutAt(expectedRight, 24 + 4 * i, 172 + i);
    PutAt(expectedRight, 1376 + 8 * i, 172 + i);
    PutAt(expectedRight, 1380 + 8 * i, -(172 + i));
  }
  EXPECT_EQ(store.PageBytes(right), expectedRight);
}

// A range list read ahead through its tree's pages while they are there; one kept after the
// tree and its file are gone still hands out its entries (nothing of them is touched).
TEST(BPTreeTest, RangeListsOutliveTheirTree) {
  // Held by pointer so that the whole store, file included, can be destroyed while the list lives
  // on.
  auto store = std::make_unique<TTreeStore>();
  for (std::int32_t k = 0; k < 100; ++k) store->Insert(k, {kPageIdBaseForTest + k, 20});
  const std::int32_t low = 0, high = 99;
  const auto list = store->Tree->FindRange(&low, &high, true, true);
  store.reset();
  ASSERT_EQ(list->GetCount(), 100);
  for (std::int32_t i = 0; i < list->GetCount(); ++i) {
    EXPECT_EQ(detail::GetI32(list->GetItem(i).Key), i);
    EXPECT_EQ(list->GetItem(i).Value.PageId, kPageIdBaseForTest + i);
  }
}

TEST(BPTreeTest, DuplicateKeysAreRefusedUnchangedOrKeptNewestFirst) {
  TTreeStore unique;
  unique.Insert(5, {1, 0});
  const std::string before = unique.PageBytes(unique.Tree->RootPage());
  // The refusal has to come before the page is touched: the root page is compared byte for byte
  // with its state before the attempt.
  EXPECT_EQ(TreeMessageOf([&] { unique.Insert(5, {2, 0}); }), kMsgDuplicateKey);
  EXPECT_EQ(unique.PageBytes(unique.Tree->RootPage()), before);
  unique.Reopen();  // the refused insert did not spoil the session
  EXPECT_EQ(unique.Tree->Count(), 1);

  TTreeStore dups(4, true);
  for (std::int32_t v = 1; v <= 3; ++v) dups.Insert(5, {v, 0});
  // A new entry goes in front of the equal ones, so values inserted as 1, 2, 3 are listed as 3, 2,
  // 1.
  const auto found = dups.Entries(*dups.Tree->FindEqual(KeyOf(5, 4).data()));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].second, (TBlockAddress{3, 0}));
  EXPECT_EQ(found[2].second, (TBlockAddress{1, 0}));
}

// Entries built at once into an empty tree: k -> {k, -k} for k in [0, n).
void BuildAscending(TTreeStore& store, std::int32_t n) {
  // Build asks for entries by position: the callback writes the full key into the buffer it is
  // given and returns the value. Positions must yield keys in order, which i as the key does.
  store.Tree->Build(static_cast<std::size_t>(n), [&](std::size_t i, std::uint8_t* key) {
    const auto k = static_cast<std::int32_t>(i);
    const auto bytes = KeyOf(k, store.KeySize);
    std::copy(bytes.begin(), bytes.end(), key);
    return TBlockAddress{k, -k};
  });
}

// 700 keys of 4 bytes (338 a node) make three leaves of 233, 233 and 234 keys, chained, under
// a root that holds the first two leaves' last keys.
TEST(BPTreeTest, ABuiltTreeFillsItsLeavesEvenlyAndThePagesHoldExactlyThis) {
  // Two leaves hold at most 676 keys, so 700 need three, and the spare room is shared out instead
  // of being left to the last leaf.
  TTreeStore store;
  BuildAscending(store, 700);
  // The root is reported once, when the tree is complete, not once for each level as it grows.
  ASSERT_EQ(store.RootEvents.size(), 1u);
  const std::int32_t root = store.Tree->RootPage();
  std::int32_t leaves[3] = {store.Tree->FirstLeaf(), 0, 0};
  for (int i = 1; i < 3; ++i) leaves[i] = TPageGuard(*store.Pages, leaves[i - 1])->NextPage();

  std::string expectedRoot(kPageSize, '\0');
  PutAt(expectedRoot, 0, 2);
  PutAt(expectedRoot, 4, root);
  PutAt(expectedRoot, 16, 2);  // two separators
  // Keys start at 0, so the first leaf ends at 232 and the second at 232 + 233 = 465. The last
  // leaf needs no separator.
  PutAt(expectedRoot, 24, 232);
  PutAt(expectedRoot, 28, 465);
  for (int i = 0; i < 3; ++i) PutAt(expectedRoot, 1376 + 8 * i, leaves[i]);
  EXPECT_EQ(store.PageBytes(root), expectedRoot);

  // The middle leaf is the one with both neighbours, so it checks the chain in both directions.
  std::string expectedMiddle(kPageSize, '\0');
  PutAt(expectedMiddle, 0, 2);
  PutAt(expectedMiddle, 4, leaves[1]);
  PutAt(expectedMiddle, 8, leaves[0]);
  PutAt(expectedMiddle, 12, leaves[2]);
  PutAt(expectedMiddle, 16, 233);
  PutAt(expectedMiddle, 20, 1);
  for (std::int32_t i = 0; i < 233; ++i) {
    PutAt(expectedMiddle, 24 + 4 * i, 233 + i);
    PutAt(expectedMiddle, 1376 + 8 * i, 233 + i);
    PutAt(expectedMiddle, 1380 + 8 * i, -(233 + i));
  }
  EXPECT_EQ(store.PageBytes(leaves[1]), expectedMiddle);
  EXPECT_EQ(TPageGuard(*store.Pages, leaves[2])->NextPage(), 0);
  EXPECT_EQ(store.Tree->Count(), 700);
}

// A tree built from the entries a tree of inserts lists (in that order) lists them the same,
// across a reopen and after the same inserts and deletes on both: keys of 4, 8 and 250 bytes
// (338, 254 and 15 a node: up to three levels), one entry, many equal keys.
TEST(BPTreeTest, ABuiltTreeListsWhatInsertsListAndTakesTheSameChanges) {
  struct TCase {
    std::int32_t KeySize;
    std::int32_t Entries;
    std::int32_t KeyRange;
  };
  // The small key ranges give long runs of equal keys: 3000 entries over 40 keys is about 75 a
  // key, which spreads one key over several nodes of 15.
  for (const TCase c :
       {TCase{4, 1, 10}, TCase{4, 5000, 100000}, TCase{8, 20000, 300}, TCase{250, 3000, 40}}) {
    SCOPED_TRACE("key size " + std::to_string(c.KeySize) + ", " + std::to_string(c.Entries));
    std::mt19937 rng(static_cast<unsigned>(c.KeySize + c.Entries));
    TTreeStore inserted(c.KeySize, true), built(c.KeySize, true);
    // A growing serial makes each value unique, so a key and value name exactly one entry and
    // equal listings prove equal order.
    std::int32_t serial = 0;
    for (std::int32_t i = 0; i < c.Entries; ++i)
      inserted.Insert(static_cast<std::int32_t>(rng() % c.KeyRange), {++serial, 0});
    // Lies below the keys used here, so FindFrom lists the whole tree.
    const auto all = KeyOf(std::numeric_limits<std::int32_t>::min() / 4, c.KeySize);
    const auto listing = inserted.Entries(*inserted.Tree->FindFrom(all.data()));
    // The listing is already in key order, with equal keys in the order the first tree keeps them,
    // so Build can take it as it stands.
    built.Tree->Build(listing.size(), [&](std::size_t i, std::uint8_t* key) {
      const auto bytes = KeyOf(listing[i].first, c.KeySize);
      std::copy(bytes.begin(), bytes.end(), key);
      return listing[i].second;
    });
    built.Reopen();
    ASSERT_EQ(built.Entries(*built.Tree->FindFrom(all.data())), listing);
    for (int op = 0; op < 2000; ++op) {
      const auto k = static_cast<std::int32_t>(rng() % c.KeyRange);
      // Both trees are compared on this key before each change, so a divergence shows at the
      // operation that follows it rather than only at the end.
      const auto found = inserted.Entries(*inserted.Tree->FindEqual(KeyOf(k, c.KeySize).data()));
      ASSERT_EQ(built.Entries(*built.Tree->FindEqual(KeyOf(k, c.KeySize).data())), found);
      // Falls back to an insert when the key has no entries, so the delete below has at least one
      // to choose from.
      const bool insert = rng() % 2 == 0 || found.empty();
      const TBlockAddress value{++serial, 1};
      for (TTreeStore* store : {&inserted, &built}) {
        if (insert)
          store->Insert(k, value);
        else
          store->Delete(k, found[found.size() / 2].second);
      }
    }
    ASSERT_EQ(built.Entries(*built.Tree->FindFrom(all.data())),
              inserted.Entries(*inserted.Tree->FindFrom(all.data())));
    built.Reopen();
    EXPECT_EQ(built.Tree->Count(), inserted.Tree->Count());
  }
}

TEST(BPTreeTest, ABuildIsRefusedOnATreeWithEntriesOrKeysOutOfOrder) {
  TTreeStore store;
  // Each call runs Build on the same store, so the order of the checks below matters: the tree
  // stays empty until {1, 2} succeeds.
  const auto refused = [&](const std::vector<std::int32_t>& keys) {
    return TreeMessageOf([&] {
      store.Tree->Build(keys.size(), [&](std::size_t i, std::uint8_t* key) {
        detail::PutI32(key, keys[i]);
        return TBlockAddress{keys[i], 0};
      });
    });
  };
  // The list breaks the rules twice: 2 repeats in a tree without duplicates, and the last 2
  // follows 3. No page may be allocated before the refusal.
  EXPECT_EQ(refused({1, 2, 2, 3, 2}), kMsgBuildRefused);
  EXPECT_EQ(store.Pages->PageCount(), 0);
  store.Reopen();  // nothing written: the session is sound
  EXPECT_EQ(store.Tree->RootPage(), 0);
  // Building from nothing is allowed and leaves the tree empty, as the next build shows by
  // succeeding.
  EXPECT_EQ(refused({}), "(no error)");
  EXPECT_EQ(refused({1, 2}), "(no error)");
  // Refused although 3 sorts after the keys present, because Build only works on an empty tree.
  EXPECT_EQ(refused({3}), kMsgBuildRefused);
  EXPECT_EQ(store.Tree->Count(), 2);
}

TEST(BPTreeTest, DeletingTheLastEntryFreesTheRootAndReportsZero) {
  TTreeStore store;
  store.Insert(7, {1, 2});
  store.Delete(7, {1, 3});  // another value: nothing removed
  EXPECT_EQ(store.Tree->Count(), 1);
  // Key and value both match now. The tree drops its last page instead of keeping an empty leaf,
  // and a root of 0 is reported, so a later open starts with an empty tree.
  store.Delete(7, {1, 2});
  EXPECT_EQ(store.RootEvents.back(), 0);
  EXPECT_EQ(store.Tree->RootPage(), 0);
  EXPECT_EQ(store.Pages->PageCount(), 0);
  EXPECT_EQ(store.Tree->FindFrom(KeyOf(0, 4).data())->GetCount(), 0);
}

// Starts from the split of 339 keys: 171 on the left, 168 on the right, under one root.
TEST(BPTreeTest, MergingTwoLeavesCollapsesTheRootAndFreesThePage) {
  TTreeStore store;
  for (std::int32_t k = 1; k <= 339; ++k) store.Insert(k, {k, 0});
  std::int32_t right = 0;
  {
    TPageGuard leaf(*store.Pages, store.Tree->FirstLeaf());
    right = leaf->NextPage();
  }
  const std::int32_t pagesBefore = store.Pages->PageCount();
  // After the borrow the left leaf holds 2 to 170 and the right one 171 to 339, 169 keys each, so
  // no page is freed and only the separator moves.
  store.Delete(1, {1, 0});  // 170 + 168 >= 338: the right leaf borrows the left's last entry
  EXPECT_EQ(store.Pages->PageCount(), pagesBefore);
  {
    // These guards end with the block, before the next delete frees the right leaf.
    TPageGuard root(*store.Pages, store.Tree->RootPage());
    EXPECT_EQ(detail::GetI32(root.Buffer() + 24), 170);  // the new separator
    TPageGuard leaf(*store.Pages, right);
    EXPECT_EQ(detail::GetI32(leaf.Buffer() + 24), 171);  // the borrowed entry
  }
  store.Delete(2, {2, 0});  // 168 + 169 < 338: merged, and the root has one child left
  // The two pages are the right leaf and the old root: 337 keys fit one leaf, which becomes the
  // root itself. A freed page has offset 0.
  EXPECT_EQ(store.Pages->PageCount(), pagesBefore - 2);
  EXPECT_EQ(store.Pages->PageOffset(right), 0);
  EXPECT_EQ(store.Tree->FirstLeaf(), store.Tree->RootPage());
  TPageGuard leaf(*store.Pages, store.Tree->RootPage());
  EXPECT_EQ(leaf->NextPage(), 0);
  EXPECT_EQ(store.Tree->Count(), 337);
  EXPECT_EQ(KFromKey(store.Tree->GetItem(0).Key.data(), 4), 3);
  EXPECT_EQ(KFromKey(store.Tree->GetItem(336).Key.data(), 4), 339);
}

TEST(BPTreeTest, PositionsOutsideTheTreeRaiseOutOfRange) {
  TTreeStore store;
  // An empty tree has no valid position, not even 0.
  EXPECT_EQ(TreeMessageOf([&] { store.Tree->GetItem(0); }), kMsgIndexOutOfRange);
  // With 500 keys there is more than one leaf, so position 499 is reached through the root.
  // Positions -1 and 500 lie just outside the valid range 0 to 499.
  for (std::int32_t k = 0; k < 500; ++k) store.Insert(k, {k, 0});
  EXPECT_EQ(TreeMessageOf([&] { store.Tree->GetItem(-1); }), kMsgIndexOutOfRange);
  EXPECT_EQ(TreeMessageOf([&] { store.Tree->GetItem(500); }), kMsgIndexOutOfRange);
  EXPECT_EQ(KFromKey(store.Tree->GetItem(499).Key.data(), 4), 499);
}

// Leaves A = [1..169, 1000, 1000] and B = [1000 x 167, 2000, 2001] under separator 1000; then
// A's two 1000s are deleted without any rebalancing, so 1000's entries start in B.
TEST(BPTreeTest, EntriesOfAKeyThatStartInTheNextLeafAreStillFound) {
  TTreeStore store(4, true);
  for (std::int32_t k = 1; k <= 169; ++k) store.Insert(k, {k, 0});
  // Each new 1000 goes in front of the others, and after 169 of them the leaf is full at 338.
  // Inserting 2000 splits it at 171, which leaves 169 small keys and two 1000s in A; 2001 then
  // joins B.
  for (std::int32_t v = 0; v < 169; ++v) store.Insert(1000, {1000, v});
  store.Insert(2000, {2000, 0});
  store.Insert(2001, {2001, 0});
  ASSERT_EQ(store.Tree->Count(), 340);
  // Both values are read before either delete, because removing one entry shifts the positions
  // after it.
  const TIndexEntry a1 = store.Tree->GetItem(169);
  const TIndexEntry a2 = store.Tree->GetItem(170);
  store.Delete(1000, a2.Value);
  // A now has 169 keys and B 169, together 338, which is not below the capacity, so the leaves are
  // not merged.
  store.Delete(1000, a1.Value);
  {
    TPageGuard first(*store.Pages, store.Tree->FirstLeaf());
    ASSERT_EQ(detail::GetI32(first.Buffer() + 16), 169);  // A holds no 1000 any more
  }
  const std::int32_t k1000 = 1000;
  const std::int32_t k999 = 999;
  const std::int32_t k2001 = 2001;
  // Separator 1000 leads the search to A, which has none left. It must go on to the next leaf to
  // find the 167 in B.
  EXPECT_EQ(store.Tree->FindEqual(&k1000)->GetCount(), 167);
  EXPECT_EQ(store.Tree->FindRange(&k1000, &k1000, true, true)->GetCount(), 167);
  EXPECT_EQ(store.Tree->FindRange(&k999, &k1000, false, true)->GetCount(), 167);
  // With the low end excluded, all 167 entries in B have to be skipped before 2000.
  EXPECT_EQ(
      store.Entries(*store.Tree->FindRange(&k1000, &k2001, false, true)),
      (std::vector<std::pair<std::int32_t, TBlockAddress>>{{2000, {2000, 0}}, {2001, {2001, 0}}}));
  // A fills positions 0 to 168 and the 1000s of B positions 169 to 335, so 200 is surely one of
  // them. ReplaceValue must cross into B just as the searches do.
  const TBlockAddress inB = store.Tree->GetItem(200).Value;
  store.Tree->ReplaceValue(&k1000, inB, {-1, -1});
  EXPECT_EQ(store.Tree->GetItem(200).Value, (TBlockAddress{-1, -1}));
}

TEST(BPTreeTest, DamagedNodesAreRefused) {
  TTreeStore store;
  for (std::int32_t k = 0; k < 400; ++k) store.Insert(k, {k, 0});
  const std::int32_t k = 5;
  struct TCase {
    const char* Name;
    std::size_t At;
    std::int32_t Value;
  };
  // Each case spoils one header field of the first leaf, where key 5 is found. 339 is one more
  // than a node of 4-byte keys can hold.
  for (const TCase c :
       {TCase{"count above M", 16, 339}, TCase{"unknown kind", 20, 7}, TCase{"page type", 0, 3}}) {
    // The guard keeps the page in memory, so the search meets the altered buffer, and the saved
    // value is put back through the same guard before the next case.
    TPageGuard leaf(*store.Pages, store.Tree->FirstLeaf());
    const std::int32_t saved = detail::GetI32(leaf.Buffer() + c.At);
    detail::PutI32(leaf.Buffer() + c.At, c.Value);
    EXPECT_EQ(TreeMessageOf([&] { store.Tree->FindEqual(&k); }), kMsgFileDamaged) << c.Name;
    detail::PutI32(leaf.Buffer() + c.At, saved);
  }
  // With the fields restored the same search works, so a refusal does not stick to the tree.
  EXPECT_EQ(store.Tree->FindEqual(&k)->GetCount(), 1);
}

TEST(BPTreeTest, NodeReadWithKeysOutOfOrderIsRefused) {
  // Unchecked, two swapped keys let an insert of a present key through as a second entry,
  // and the search then missed it.
  struct TCase {
    const char* Name;
    bool Leaf;
    std::int32_t At;
  };
  for (const TCase c : {TCase{"leaf keys", true, 3}, TCase{"separators", false, 0}}) {
    TTreeStore store;
    for (std::int32_t k = 0; k < 1000; ++k) store.Insert(k, {k, 0});
    const std::int32_t page = c.Leaf ? store.Tree->FirstLeaf() : store.Tree->RootPage();
    // The position in the file is the page's offset plus 24 for the header plus 4 for each key
    // before At. It must be worked out while Pages still exists.
    const std::int64_t offset = store.Pages->PageOffset(page) + 24 + 4 * c.At;
    store.Tree.reset();
    // Closing first means that the edit lands on the final bytes of the file and that the next
    // open has to read the page anew.
    store.Pages.reset();
    // Keys run from 0, so slot i of the first leaf holds i: slots 3 and 4 become 4, 3.
    const std::int32_t swapped[2] = {c.At + 1, c.At};
    if (c.Leaf) {
      store.File.WriteAt(offset, swapped, sizeof swapped);
    } else {  // the separators are the last keys of the first two leaves
      std::int32_t separators[2];
      store.File.ReadAt(offset, separators, sizeof separators);
      std::swap(separators[0], separators[1]);
      store.File.WriteAt(offset, separators, sizeof separators);
    }
    const std::int32_t k = c.At;
    // Opening belongs to the guarded call, since the damage may be met either there or in the
    // first search.
    EXPECT_EQ(TreeMessageOf([&] {
                store.Open(false);
                store.Tree->FindEqual(&k);
              }),
              kMsgFileDamaged)
        << c.Name;
    // Tree is null if Open itself threw. Otherwise the insert must be refused too, rather than
    // placed by a search through unordered keys.
    if (store.Tree) {
      EXPECT_EQ(TreeMessageOf([&] { store.Insert(c.At, {1, 0}); }), kMsgFileDamaged) << c.Name;
    }
  }
}

TEST(BPTreeTest, ClearFreesEveryPageAndReportsAnEmptyRoot) {
  TTreeStore store(250);
  for (std::int32_t k = 0; k < 300; ++k) store.Insert(k, {k, 0});
  // 300 keys at 15 a node need at least 20 leaves, plus the nodes above them, so Clear has several
  // levels to walk.
  ASSERT_GT(store.Pages->PageCount(), 25);  // 15 keys a node: a few levels
  store.Tree->Clear();
  EXPECT_EQ(store.Pages->PageCount(), 0);
  EXPECT_EQ(store.RootEvents.back(), 0);
  EXPECT_EQ(store.Tree->Count(), 0);
}

using TModel = std::multimap<std::int32_t, TBlockAddress>;

// Ordering by key, page and offset makes two listings of the same entries equal whatever order the
// tree gives entries of one key.
std::vector<std::pair<std::int32_t, TBlockAddress>> Sorted(
    std::vector<std::pair<std::int32_t, TBlockAddress>> v) {
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first, a.second.PageId, a.second.Offset) <
           std::tie(b.first, b.second.PageId, b.second.Offset);
  });
  return v;
}

// Keys come back in key order; entries of one key in the tree's own order, so they are
// compared as sets.
void ExpectSameEntries(const std::vector<std::pair<std::int32_t, TBlockAddress>>& got,
                       TModel::const_iterator from, TModel::const_iterator to) {
  for (std::size_t i = 1; i < got.size(); ++i) ASSERT_LE(got[i - 1].first, got[i].first);
  // The braces build a vector from the iterator pair. A failed ASSERT only leaves this function,
  // so the caller has to check for it.
  ASSERT_EQ(Sorted(got), Sorted({from, to}));
}

struct TPropertyCase {
  std::int32_t KeySize;
  bool Duplicates;
  std::int32_t KeyRange;
};

// Each operation is done on the tree and on the multimap. Lookups and ranges are compared as they
// come; count, position, replacement and full listing are compared at the end of each round.
TEST(BPTreeTest, RandomOperationsAgreeWithAMultimapAcrossReopens) {
  for (const TPropertyCase c :
       {TPropertyCase{4, true, 400}, TPropertyCase{4, false, 5000}, TPropertyCase{8, true, 300},
        TPropertyCase{250, true, 200}, TPropertyCase{250, false, 2000}}) {
    SCOPED_TRACE("key size " + std::to_string(c.KeySize));
    TTreeStore store(c.KeySize, c.Duplicates);
    TModel model;
    std::mt19937 rng(static_cast<unsigned>(c.KeySize * 31 + c.Duplicates));
    // Shifts a quarter of the range below zero: a range of 400 gives keys from -100 to 299.
    auto randomKey = [&] { return static_cast<std::int32_t>(rng() % c.KeyRange) - c.KeyRange / 4; };
    std::int32_t serial = 0;
    for (int round = 0; round < 4; ++round) {
      for (int op = 0; op < 1500; ++op) {
        const unsigned roll = rng() % 100;
        const bool shrinking = round == 3;
        // Early rounds insert with 55 rolls in 100 and delete with 30. The last inserts with 25
        // and deletes with 60, so the tree also shrinks and its nodes merge.
        if (roll < (shrinking ? 25u : 55u)) {
          const std::int32_t k = randomKey();
          const TBlockAddress v{++serial, k};
          const bool present = model.count(k) > 0;
          // In a unique tree a present key must be refused, and the model is left alone to match.
          if (!c.Duplicates && present) {
            ASSERT_EQ(TreeMessageOf([&] { store.Insert(k, v); }), kMsgDuplicateKey);
            continue;
          }
          store.Insert(k, v);
          model.emplace(k, v);
        } else if (roll < 85) {
          // Three times in four a random existing entry is removed; otherwise the value is one no
          // insert uses, as serials are positive.
          if (!model.empty() && rng() % 4 != 0) {
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            store.Delete(it->first, it->second);
            model.erase(it);
          } else {
            store.Delete(randomKey(), {-7, -7});  // absent: nothing changes
          }
        } else if (roll < 93) {
          const std::int32_t k = randomKey();
          const auto key = KeyOf(k, c.KeySize);
          const auto [from, to] = model.equal_range(k);
          ExpectSameEntries(store.Entries(*store.Tree->FindEqual(key.data())), from, to);
        } else {
          std::int32_t lo = randomKey();
          std::int32_t hi = randomKey();
          if (lo > hi) std::swap(lo, hi);
          const bool loIn = rng() % 2 == 0;
          const bool hiIn = rng() % 2 == 0;
          const auto from = loIn ? model.lower_bound(lo) : model.upper_bound(lo);
          auto to = hiIn ? model.upper_bound(hi) : model.lower_bound(hi);
          // When lo equals hi and both ends are excluded, from lies after that key's entries and
          // to before them. Moving to up to from turns this into the empty range the tree should
          // return.
          if (std::distance(model.cbegin(), TModel::const_iterator(to)) <
              std::distance(model.cbegin(), TModel::const_iterator(from))) {
            to = from;
          }
          const auto low = KeyOf(lo, c.KeySize);
          const auto high = KeyOf(hi, c.KeySize);
          ExpectSameEntries(
              store.Entries(*store.Tree->FindRange(low.data(), high.data(), loIn, hiIn)), from, to);
        }
        // Stops the test after a mismatch inside ExpectSameEntries, which cannot return from here
        // itself.
        if (::testing::Test::HasFatalFailure()) return;
      }
      ASSERT_EQ(store.Tree->Count(), static_cast<std::int32_t>(model.size()));
      if (!model.empty()) {
        auto it = model.begin();
        std::advance(it, rng() % model.size());
        const std::int32_t at = static_cast<std::int32_t>(std::distance(model.begin(), it));
        // Only the key is compared: tree and model agree on where a key's run lies, but not on the
        // order inside it.
        EXPECT_EQ(KFromKey(store.Tree->GetItem(at).Key.data(), c.KeySize), it->first);
        const TBlockAddress fresh{++serial, -1};
        // The old value picks the entry among equal keys, and the model takes the same new value,
        // so the listing after the reopen proves the replacement was stored.
        store.Tree->ReplaceValue(KeyOf(it->first, c.KeySize).data(), it->second, fresh);
        it->second = fresh;
      }
      store.Reopen();
      const auto all = KeyOf(std::numeric_limits<std::int32_t>::min() / 4, c.KeySize);
      ExpectSameEntries(store.Entries(*store.Tree->FindFrom(all.data())), model.begin(),
                        model.end());
    }
  }
}

TEST(BPTreeTest, AHundredThousandKeysGrowThreeLevelsAndShrinkBack) {
  TTreeStore store;
  std::vector<std::int32_t> keys(100000);
  for (std::int32_t i = 0; i < 100000; ++i) keys[i] = i * 3;
  std::mt19937 rng(99);
  std::shuffle(keys.begin(), keys.end(), rng);
  for (std::int32_t k : keys) store.Insert(k, {k, 1});
  // Follows the first child, the page at 1376, until the leaf flag at 20 is 1, counting nodes on
  // the way. An empty tree counts 0 levels.
  auto depth = [&] {
    int levels = 0;
    for (std::int32_t id = store.Tree->RootPage(); id != 0; ++levels) {
      TPageGuard node(*store.Pages, id);
      id = detail::GetI32(node.Buffer() + 20) == 1 ? 0 : detail::GetI32(node.Buffer() + 1376);
    }
    return levels;
  };
  // Two full levels would hold 339 * 338 = 114582 entries, so the third level comes from random
  // inserts leaving nodes partly filled.
  EXPECT_EQ(depth(), 3);
  store.Reopen();
  EXPECT_EQ(store.Tree->Count(), 100000);
  std::shuffle(keys.begin(), keys.end(), rng);
  // The value repeats the one inserted, since a delete with another value removes nothing. The
  // second shuffle makes the order of removal differ from that of insertion.
  for (std::size_t i = 0; i < 99000; ++i) store.Delete(keys[i], {keys[i], 1});
  std::vector<std::int32_t> rest(keys.begin() + 99000, keys.end());
  std::sort(rest.begin(), rest.end());
  // Just below the smallest key, 0, so the list covers all that remains.
  const std::int32_t from = -1;
  const auto list = store.Tree->FindFrom(&from);
  ASSERT_EQ(list->GetCount(), 1000);
  for (std::int32_t i = 0; i < 1000; ++i) {
    ASSERT_EQ(detail::GetI32(list->GetItem(i).Key), rest[i]);
  }
  EXPECT_LT(depth(), 3);
}

// A table as the stores build it: records in blocks, the tree mapping keys to them, both
// roots in the global data area.
struct TTable {
  std::unique_ptr<TPageManager> Pages;
  std::unique_ptr<TBlockManager> Blocks;
  std::unique_ptr<TBPTree> Tree;

  // Global data holds the block manager's first page at 0 and the tree root at 4. The callbacks
  // keep both current and capture this, so a table must stay where it was constructed.
  explicit TTable(IPagedFile& file, bool format) {
    Pages = std::make_unique<TPageManager>(file, 8, format);
    std::int32_t roots[2] = {};
    Pages->ReadGlobalData(0, roots, 8);
    Blocks = std::make_unique<TBlockManager>(*Pages, roots[0]);
    Blocks->OnFirstPageChanged = [this](TBlockManager&, std::int32_t page) {
      Pages->WriteGlobalData(0, &page, 4);
    };
    Tree = std::make_unique<TBPTree>(*Pages, roots[1], std::make_unique<TIntegerBPTreeNode>());
    Tree->OnRootChanged = [this](TBPTree&, std::int32_t page) {
      Pages->WriteGlobalData(4, &page, 4);
    };
  }
  // Releases the two users of Pages before closing it. Close is called explicitly so that an
  // exception from a failed write or sync can reach the caller.
  void Close() {
    Tree.reset();
    Blocks.reset();
    Pages->Close();
    Pages.reset();
  }
  // The block is filled before the key is inserted, so the tree does not name a block whose record
  // is still unwritten.
  void Put(std::int32_t k, const std::string& record) {
    const TBlockAddress a = Blocks->AllocBlock(static_cast<std::int32_t>(record.size()));
    Blocks->WriteBlock(a, 0, record.data(), static_cast<std::int32_t>(record.size()));
    Tree->Insert(&k, a);
  }
  // The key must be present, as the first entry found is used without a check. Its address is
  // copied out first, because it is needed after the entry is gone to free the block.
  void Remove(std::int32_t k) {
    const auto found = Tree->FindEqual(&k);
    const TBlockAddress a = found->GetItem(0).Value;
    Tree->Delete(&k, a);
    Blocks->FreeBlock(a);
  }
  std::map<std::int32_t, std::string> Read(const std::map<std::int32_t, std::size_t>& sizes) {
    std::map<std::int32_t, std::string> out;
    const std::int32_t from = std::numeric_limits<std::int32_t>::min();
    const auto all = Tree->FindFrom(&from);
    for (std::int32_t i = 0; i < all->GetCount(); ++i) {
      const TIndexInfo info = all->GetItem(i);
      const std::int32_t k = detail::GetI32(info.Key);
      const auto bytes = Blocks->ReadBlock(info.Value);
      // A block may come back longer than the record put in it, so it is cut to the known size;
      // min keeps the cut inside the bytes read. A key with no known size keeps them all.
      const std::size_t n = sizes.count(k) ? std::min(sizes.at(k), bytes.size()) : bytes.size();
      out[k] = std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
  }
};

// Repeats one session with the failure at write or sync 1, 2, 3 and so on, then opens what is left
// in the file. That must be the whole old table, the whole new one, or a file refused as not
// closed, never a mixture.
TEST(BPTreeTest, FailedWriteOrSyncLeavesTheOldOrNewTableOrARefusedFile) {
  std::mt19937 rng(5);
  // Each byte depends on both key and position, so a record that is swapped or shifted shows up:
  // key 1 starts 7, 20, 33.
  auto record = [&](std::int32_t k, std::size_t size) {
    std::string r(size, '\0');
    for (std::size_t i = 0; i < size; ++i) r[i] = static_cast<char>(k * 7 + i * 13);
    return r;
  };
  std::map<std::int32_t, std::string> oldState;
  TTestFile base;
  {
    TTable table(base, true);
    for (std::int32_t k = 0; k < 400; ++k) {
      oldState[k] = record(k, 20 + rng() % 200);
      table.Put(k, oldState[k]);
    }
    table.Close();
  }
  std::map<std::int32_t, std::string> newState = oldState;
  // Removes 134 of the old keys; the next line adds 200 with sizes from 30 to 5029, so the session
  // both frees and allocates blocks.
  for (std::int32_t k = 0; k < 400; k += 3) newState.erase(k);
  for (std::int32_t k = 400; k < 600; ++k) newState[k] = record(k, 30 + (k * 37) % 5000);
  auto session = [&](TTable& table) {
    for (std::int32_t k = 0; k < 400; k += 3) table.Remove(k);
    for (std::int32_t k = 400; k < 600; ++k) table.Put(k, newState[k]);
  };
  std::map<std::int32_t, std::size_t> sizes;
  for (const auto& [k, r] : newState) sizes[k] = r.size();
  // emplace does not overwrite, so this only adds the removed keys. Keys kept in both states have
  // the same record and size.
  for (const auto& [k, r] : oldState) sizes.emplace(k, r.size());
  const std::string oldBytes = base.Bytes();
  for (TFailKind kind : {TFailKind::Write, TFailKind::Sync}) {
    for (bool crash : {true, false}) {
      int n = 1;
      for (;; ++n) {
        TTestFile file(oldBytes);
        // Armed before the table is opened, so writes and syncs made while opening count towards n
        // as well.
        file.FailAt(kind, n, crash);
        bool reported = false;
        try {
          TTable table(file, false);
          session(table);
          table.Close();
        } catch (const std::exception&) {
          reported = true;
        }
        // The session ended before its nth write or sync, so each earlier one has had its turn and
        // the loop is done.
        if (!file.Failed()) break;
        EXPECT_TRUE(reported) << n;
        // The failed table is already destroyed here, so the copy includes anything its
        // destructors wrote. The new file has no failure set, like a restart after the fault.
        TTestFile after(file.Bytes());
        try {
          TTable table(after, false);
          const auto state = table.Read(sizes);
          EXPECT_TRUE(state == oldState || state == newState) << "n=" << n << " crash=" << crash;
        } catch (const EBlockStoreException& e) {
          EXPECT_STREQ(e.what(), kMsgFileNotClosed) << "n=" << n;
        }
      }
      // Shows that at least one failure was really injected for this kind; otherwise the loop
      // would have tested nothing.
      EXPECT_GT(n, 1);
    }
  }
  // Without a failure only the new table will do, which rules out a store that passes above by
  // refusing each file.
  TTestFile file(oldBytes);
  {
    TTable table(file, false);
    session(table);
    table.Close();
  }
  TTable table(file, false);
  EXPECT_EQ(table.Read(sizes), newState);
}


// A range listing as many entries as a whole large store has reads the file's pages ahead on a
// helper while its walk goes on, before any block is read; a short one leaves that to the reads.
// The blocks read through the long list are right.
TEST(BPTreeTest, ALongRangeHasTheFilesPagesReadAheadBeforeItsBlocksAreRead) {
  // The process id keeps test runs going on at the same time from sharing a file.
  const std::string path = ::testing::TempDir() + "bp_tree_read_aside_" +
                           std::to_string(::getpid()) + ".hqb";
  constexpr std::int32_t kKeys = 70000;
  auto record = [](std::int32_t k) { return std::string(64, static_cast<char>('a' + k % 26)); };
  {
    base::TFileStream stream(path, base::TFileMode::Create);
    TStreamPagedFile file(stream);
    TTable table(file, true);
    for (std::int32_t k = 0; k < kKeys; ++k) table.Put(k, record(k));  // 5 MB of blocks
    table.Close();
  }
  // hardware_concurrency may return 0 when the number is unknown; that counts as no helper, and
  // the test then expects no pages read ahead.
  const bool helpers = std::thread::hardware_concurrency() > 1;
  base::TFileStream stream(path, base::TFileMode::OpenRead);
  TStreamPagedFile file(stream);
  TTable table(file, false);
  // The counter runs on across the process, so only differences from this value mean anything.
  const std::int64_t before = detail::PagesReadAside();
  const std::int32_t low = 0;
  const std::int32_t shortHigh = 60000;
  // Keys 0 to 60000 with both ends included make 60001 entries, still too few to start the reading
  // ahead.
  EXPECT_EQ(table.Tree->FindRange(&low, &shortHigh, true, true)->GetCount(), 60001);
  EXPECT_EQ(detail::PagesReadAside(), before);

  // One past the last key, 69999, so the inclusive range returns all 70000 entries.
  const std::int32_t high = kKeys;
  const auto all = table.Tree->FindRange(&low, &high, true, true);
  ASSERT_EQ(all->GetCount(), kKeys);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The helper works alongside this thread, so the test polls until 1024 pages are counted, for at
  // most 20 seconds to keep a failure from hanging.
  while (helpers && detail::PagesReadAside() - before < 1024 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (helpers)
    EXPECT_GE(detail::PagesReadAside() - before, 1024) << "read ahead with no block read yet";
  else
    EXPECT_EQ(detail::PagesReadAside(), before);
  // Reads each block through the list after the reading ahead has begun, so pages brought in that
  // way must carry the right contents.
  for (std::int32_t i = 0; i < all->GetCount(); ++i) {
    const TIndexInfo info = all->GetItem(i);
    const std::vector<std::uint8_t> bytes = table.Blocks->ReadBlock(info.Value);
    const std::string want = record(detail::GetI32(info.Key));
    ASSERT_EQ(std::string(bytes.begin(), bytes.end()), want) << i;
  }
  table.Close();
  std::remove(path.c_str());
}

}  // namespace
}  // namespace zeb
