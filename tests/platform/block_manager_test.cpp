#include "platform/block_manager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/stream.h"
#include "platform/block_store_test_file.h"

namespace zeb {
namespace {

using test::TTestFile;

// A file of the running test's own in the temporary folder.
std::string TestStorePath() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '_');
  return ::testing::TempDir() + "block_store_" + std::to_string(::getpid()) + "_" + name + ".hqb";
}

// A page manager and one block manager whose first page lives in the global data area, the
// way the stores keep it. In memory, or in a file on disk, whose pages not cached are read
// straight from a view of the file.
struct TBlockStore {
  TTestFile File;
  std::string DiskPath;
  std::unique_ptr<base::TFileStream> DiskStream;
  std::unique_ptr<TStreamPagedFile> Disk;
  std::unique_ptr<TPageManager> Pages;
  std::unique_ptr<TBlockManager> Blocks;
  std::vector<std::int32_t> FirstPageEvents;

  explicit TBlockStore(bool onDisk = false) {
    if (onDisk) {
      DiskPath = TestStorePath();
      DiskStream = std::make_unique<base::TFileStream>(DiskPath, base::TFileMode::Create);
      Disk = std::make_unique<TStreamPagedFile>(*DiskStream);
    }
    Open(true);
  }
  ~TBlockStore() {
    Blocks.reset();
    Pages.reset();
    Disk.reset();
    DiskStream.reset();
    if (!DiskPath.empty()) std::remove(DiskPath.c_str());
  }
  IPagedFile& Layer() { return Disk ? static_cast<IPagedFile&>(*Disk) : File; }
  void Open(bool format) {
    Pages = std::make_unique<TPageManager>(Layer(), 4, format, 16, 2);
    std::int32_t first = 0;
    Pages->ReadGlobalData(0, &first, 4);
    Blocks = std::make_unique<TBlockManager>(*Pages, first);
    Blocks->OnFirstPageChanged = [this](TBlockManager&, std::int32_t page) {
      FirstPageEvents.push_back(page);
      Pages->WriteGlobalData(0, &page, 4);
    };
  }
  void Reopen() {
    Blocks.reset();
    Pages.reset();
    Open(false);
  }
  // Changes bytes of a page in the file while the store is closed, then opens it again:
  // damage the next load finds.
  void PatchFile(std::int32_t id, std::int32_t offset, const std::string& bytes) {
    const std::int64_t at = Pages->PageOffset(id) + offset;
    Blocks.reset();
    Pages.reset();
    Layer().WriteAt(at, bytes.data(), bytes.size());
    Open(false);
  }
  // The bytes of a page as the cache holds them.
  std::string PageBytes(std::int32_t id) {
    TPageGuard page(*Pages, id);
    return std::string(reinterpret_cast<const char*>(page.Buffer()), kPageSize);
  }
};

std::string U16Pair(int a, int b) {
  return std::string{static_cast<char>(a & 0xFF), static_cast<char>(a >> 8),
                     static_cast<char>(b & 0xFF), static_cast<char>(b >> 8)};
}

std::string BlockMessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EBlockStoreException& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(BlockManagerTest, SplitLeavesTheRestAsAFreeSlotBehindTheBlock) {
  TBlockStore store;
  const TBlockAddress a = store.Blocks->AllocBlock(100);
  EXPECT_EQ(a.Offset, 20);
  const std::uint8_t data[3] = {7, 8, 9};
  store.Blocks->WriteBlock(a, 97, data, 3);
  std::string expected = store.PageBytes(a.PageId).substr(0, 16);  // page header
  expected += U16Pair(1, 100) + std::string(97, '\0') + "\x07\x08\x09" + U16Pair(1, 100);
  expected += U16Pair(0, 3964) + std::string(3964, '\0') + U16Pair(0, 3964);
  EXPECT_EQ(store.PageBytes(a.PageId), expected);
  EXPECT_EQ(expected.substr(0, 4), std::string("\x03\0\0\0", 4));
  // The rest is the next block's place.
  const TBlockAddress b = store.Blocks->AllocBlock(3964);
  EXPECT_EQ(b, (TBlockAddress{a.PageId, 128}));
  EXPECT_EQ(store.FirstPageEvents, std::vector<std::int32_t>{a.PageId});
}

// Blocks appended to an empty list go behind each other; one that does not fit the last
// page's hole starts a new page, whose hole alone becomes known at the end: the hole left
// behind is found only when a reopened manager scans the list. Chained blocks go as ever.
TEST(BlockManagerTest, AppendedBlocksFillPagesInARowAndLeaveEarlierHolesToTheScan) {
  TBlockStore store;
  store.Blocks->BeginAppends();
  TPageGuard held;
  const std::string first(4000, 'a'), second(100, 'b'), third(1000, 'c'), chained(5000, 'd');
  const TBlockAddress a = store.Blocks->AppendBlock(first.data(), 4000, held);
  const TBlockAddress b = store.Blocks->AppendBlock(second.data(), 100, held);
  const TBlockAddress c = store.Blocks->AppendBlock(third.data(), 1000, held);
  const TBlockAddress d = store.Blocks->AppendBlock(chained.data(), 5000, held);
  held.Release();
  store.Blocks->EndAppends();
  EXPECT_EQ(a.Offset, 20);
  EXPECT_NE(b.PageId, a.PageId);
  EXPECT_EQ(b.Offset, 20);
  EXPECT_EQ(c, (TBlockAddress{b.PageId, 128}));
  EXPECT_EQ(d.Offset, 16);
  std::string expected = store.PageBytes(a.PageId).substr(0, 16);
  expected += U16Pair(1, 4000) + first + U16Pair(1, 4000);
  expected += U16Pair(0, 64) + std::string(64, '\0') + U16Pair(0, 64);
  EXPECT_EQ(store.PageBytes(a.PageId), expected);
  EXPECT_EQ(store.Blocks->ReadBlock(c), std::vector<std::uint8_t>(third.begin(), third.end()));
  const std::vector<std::uint8_t> chain = store.Blocks->ReadBlock(d);  // two pages' payload
  ASSERT_EQ(chain.size(), 8160u);
  EXPECT_EQ(std::string(chain.begin(), chain.begin() + 5000), chained);
  {
    TPageGuard page(*store.Pages, a.PageId);
    EXPECT_EQ(page->NextPage(), b.PageId);
  }
  EXPECT_EQ(store.FirstPageEvents, std::vector<std::int32_t>{a.PageId});
  // Of the holes only the last page's is known in this session, though the first page's fits
  // better; reopened, the scan finds that one first.
  EXPECT_EQ(store.Blocks->AllocBlock(50), (TBlockAddress{b.PageId, 1136}));
  store.Reopen();
  EXPECT_EQ(store.Blocks->AllocBlock(50), (TBlockAddress{a.PageId, 4028}));
  // Appends start only on an empty list.
  EXPECT_EQ(BlockMessageOf([&] { store.Blocks->BeginAppends(); }), kMsgFileDamaged);
}

TEST(BlockManagerTest, BlockSizesAtTheSlotAndChainBoundaries) {
  struct TCase {
    std::int32_t Asked;
    std::int32_t Offset;    // of the address
    std::size_t ReadSize;   // what ReadBlock returns
    std::int32_t NewPages;  // pages the file gains, the map page included
  };
  // A chain takes ceil(n / 4080) pages.
  for (const TCase c :
       {TCase{4072, 20, 4072, 2}, TCase{4064, 20, 4072, 2}, TCase{4063, 20, 4063, 2},
        TCase{4073, 16, 4080, 2}, TCase{4081, 16, 8160, 3}, TCase{8161, 16, 12240, 4}}) {
    TBlockStore store;
    const TBlockAddress a = store.Blocks->AllocBlock(c.Asked);
    EXPECT_EQ(a.Offset, c.Offset) << c.Asked;
    EXPECT_EQ(store.Blocks->ReadBlock(a).size(), c.ReadSize) << c.Asked;
    EXPECT_EQ(store.Pages->PageCount(), c.NewPages) << c.Asked;
  }
}

TEST(BlockManagerTest, FreeingBetweenTwoFreeSlotsMergesAllThreeAndZeroesThem) {
  TBlockStore store;
  std::vector<TBlockAddress> blocks;
  for (std::int32_t size : {100, 200, 300, 50}) {
    blocks.push_back(store.Blocks->AllocBlock(size));
    const std::vector<std::uint8_t> fill(static_cast<std::size_t>(size), 0xAB);
    store.Blocks->WriteBlock(blocks.back(), 0, fill.data(), size);
  }
  store.Blocks->FreeBlock(blocks[0]);
  store.Blocks->FreeBlock(blocks[2]);
  store.Blocks->FreeBlock(blocks[1]);
  const std::string page = store.PageBytes(blocks[0].PageId);
  const int merged = 100 + 200 + 300 + 16;
  EXPECT_EQ(page.substr(16, 4), U16Pair(0, merged));
  EXPECT_EQ(page.substr(20, merged), std::string(merged, '\0'));
  EXPECT_EQ(page.substr(20 + merged, 4), U16Pair(0, merged));
  EXPECT_EQ(blocks[3].Offset, 20 + 600 + 24);
  EXPECT_EQ(store.Blocks->ReadBlock(blocks[3]), std::vector<std::uint8_t>(50, 0xAB));
  // The merged hole is found again whole.
  EXPECT_EQ(store.Blocks->AllocBlock(merged), (TBlockAddress{blocks[0].PageId, 20}));
}

TEST(BlockManagerTest, EmptiedPagesLeaveTheListAndTheFirstPageIsReported) {
  TBlockStore store;
  const TBlockAddress a = store.Blocks->AllocBlock(4072);
  const TBlockAddress b = store.Blocks->AllocBlock(4072);
  ASSERT_NE(a.PageId, b.PageId);
  store.Blocks->FreeBlock(a);
  store.Blocks->FreeBlock(b);
  EXPECT_EQ(store.FirstPageEvents, (std::vector<std::int32_t>{a.PageId, b.PageId, 0}));
  EXPECT_EQ(store.Pages->PageCount(), 0);
  EXPECT_EQ(store.Blocks->FirstPage(), 0);
}

// Two managers in one file, their pages interleaved (a small cache, so that pages come from
// the file): freeing all of one, small blocks and chains, leaves the file holding the other's
// pages only, each block of the other as it was, and the emptied one usable again.
TEST(BlockManagerTest, FreeAllEmptiesOneManagerAndLeavesItsNeighbourWhole) {
  TTestFile file;
  auto pages = std::make_unique<TPageManager>(file, 8, true, 16, 2);
  std::unique_ptr<TBlockManager> managers[2];
  std::int32_t firstPages[2] = {0, 0};
  auto open = [&] {
    for (int m = 0; m < 2; ++m) {
      pages->ReadGlobalData(4 * m, &firstPages[m], 4);
      managers[m] = std::make_unique<TBlockManager>(*pages, firstPages[m]);
      managers[m]->OnFirstPageChanged = [&, m](TBlockManager&, std::int32_t page) {
        firstPages[m] = page;
        pages->WriteGlobalData(4 * m, &page, 4);
      };
    }
  };
  open();
  std::vector<TBlockAddress> blocks[2];
  std::vector<std::vector<std::uint8_t>> kept;
  std::mt19937 rng(7);
  for (int i = 0; i < 400; ++i) {
    const int m = static_cast<int>(rng() % 2);
    // Mostly slots, now and then a chain of two or three pages.
    const auto size =
        static_cast<std::int32_t>(i % 37 == 0 ? 5000 + rng() % 7000 : 1 + rng() % 1500);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), static_cast<std::uint8_t>(i));
    TPageGuard held;
    blocks[m].push_back(managers[m]->AllocWriteBlock(bytes.data(), size, held));
    if (m == 1) kept.push_back(std::move(bytes));
  }
  const std::int32_t before = pages->PageCount();
  managers[0]->FreeAll(blocks[0]);
  EXPECT_EQ(firstPages[0], 0);
  EXPECT_LT(pages->PageCount(), before);
  managers[0].reset();
  managers[1].reset();
  pages.reset();
  pages = std::make_unique<TPageManager>(file, 8, false, 16, 2);
  open();
  // Only the neighbour's pages are left: freeing its blocks one by one empties the file.
  for (std::size_t i = 0; i < blocks[1].size(); ++i) {
    std::vector<std::uint8_t> read = managers[1]->ReadBlock(blocks[1][i]);
    read.resize(kept[i].size());  // a slot may hold up to 8 bytes more
    EXPECT_EQ(read, kept[i]) << i;
  }
  const std::vector<std::uint8_t> again(3000, 0x5A);
  const TBlockAddress fresh = managers[0]->AllocBlock(3000);
  managers[0]->WriteBlock(fresh, 0, again.data(), 3000);
  EXPECT_EQ(managers[0]->ReadBlock(fresh), again);
  managers[0]->FreeBlock(fresh);
  managers[1]->FreeBlocks(blocks[1]);
  EXPECT_EQ(pages->PageCount(), 0);
}

TEST(BlockManagerTest, ReopenedManagerScansPagesInListOrderOnlyWhenItNeedsRoom) {
  TBlockStore store;
  std::vector<std::int32_t> pages;
  for (std::int32_t hole : {500, 1000, 2000}) {
    const TBlockAddress x = store.Blocks->AllocBlock(hole);
    const TBlockAddress rest = store.Blocks->AllocBlock(4072 - hole - 8);
    ASSERT_EQ(rest.PageId, x.PageId);
    pages.push_back(x.PageId);
    store.Blocks->FreeBlock(x);
  }
  store.Reopen();
  struct TStep {
    std::int32_t Size;
    std::int32_t Page;
  };
  // 800 scans the first page (hole 500, too small), then the second (1000, enough); the
  // third page stays unknown until 1500 needs it; 495 then fits the first page's hole best.
  for (const TStep s :
       {TStep{800, pages[1]}, TStep{1500, pages[2]}, TStep{495, pages[0]}, TStep{3000, 0}}) {
    const TBlockAddress a = store.Blocks->AllocBlock(s.Size);
    if (s.Page != 0) {
      EXPECT_EQ(a.PageId, s.Page) << s.Size;
      EXPECT_EQ(a.Offset, 20) << s.Size;
    } else {
      EXPECT_EQ(std::count(pages.begin(), pages.end(), a.PageId), 0) << "a new page";
    }
  }
}

TEST(BlockManagerTest, WritesBeyondTheBlockRaiseOverflowAndChangeNothing) {
  TBlockStore store;
  const TBlockAddress small = store.Blocks->AllocBlock(100);
  const TBlockAddress chain = store.Blocks->AllocBlock(5000);
  const std::uint8_t four[4] = {1, 2, 3, 4};
  struct TCase {
    TBlockAddress Address;
    std::int32_t Offset;
    std::int32_t Count;
    bool Fits;
  };
  for (const TCase c :
       {TCase{small, 98, 4, false}, TCase{small, 96, 4, true}, TCase{small, -1, 1, false},
        TCase{small, 200, 0, true}, TCase{chain, 8157, 4, false}, TCase{chain, 8156, 4, true},
        TCase{chain, 4078, 4, true}, TCase{chain, 9000, 1, false}}) {
    const auto before = store.Blocks->ReadBlock(c.Address);
    const std::string message =
        BlockMessageOf([&] { store.Blocks->WriteBlock(c.Address, c.Offset, four, c.Count); });
    EXPECT_EQ(message, c.Fits ? "(no error)" : kMsgOverflow) << c.Offset;
    auto after = store.Blocks->ReadBlock(c.Address);
    if (c.Fits && c.Count > 0) {
      std::vector<std::uint8_t> expected = before;
      std::copy(four, four + c.Count, expected.begin() + c.Offset);
      EXPECT_EQ(after, expected) << c.Offset;
    } else {
      EXPECT_EQ(after, before) << c.Offset;
    }
  }
}

TEST(BlockManagerTest, DamagedSlotsOrFreedBlocksAreNeverReadAsData) {
  TBlockStore store;
  const TBlockAddress a = store.Blocks->AllocBlock(100);
  const TBlockAddress b = store.Blocks->AllocBlock(100);
  store.Blocks->FreeBlock(a);
  EXPECT_EQ(BlockMessageOf([&] { store.Blocks->ReadBlock(a); }), kMsgFileDamaged);
  EXPECT_EQ(BlockMessageOf([&] {
              store.Blocks->ReadBlocks(std::vector<TBlockAddress>{b, a}, [](auto...) {});
            }),
            kMsgFileDamaged);
  EXPECT_EQ(BlockMessageOf([&] { store.Blocks->FreeBlock(a); }), kMsgFileDamaged);
  EXPECT_EQ(BlockMessageOf([&] {
              store.Blocks->ReadBlock({b.PageId, b.Offset + 2});
            }),
            kMsgFileDamaged);
  {
    TPageGuard page(*store.Pages, b.PageId);
    detail::PutU16(page.Buffer() + b.Offset + 100 + 2, 99);  // trailer disagrees
  }
  EXPECT_EQ(BlockMessageOf([&] { store.Blocks->ReadBlock(b); }), kMsgFileDamaged);
}

// One buffer read into again and again holds exactly the block last read, whatever came
// before it: a larger block, a chain, no block at all, or a read that failed.
TEST(BlockManagerTest, AKeptBufferHoldsOnlyTheBlockLastRead) {
  for (const bool onDisk : {false, true}) {
    SCOPED_TRACE(onDisk ? "pages read from the file's view" : "pages in the cache");
    TBlockStore store(onDisk);
    std::vector<TBlockAddress> blocks;
    std::vector<std::vector<std::uint8_t>> contents;
    for (const std::int32_t size : {300, 40, 5000, 7}) {
      blocks.push_back(store.Blocks->AllocBlock(size));
      std::vector<std::uint8_t> fill(static_cast<std::size_t>(size));
      for (std::size_t i = 0; i < fill.size(); ++i)
        fill[i] = static_cast<std::uint8_t>(i * 7 + size);
      store.Blocks->WriteBlock(blocks.back(), 0, fill.data(), size);
      contents.push_back(store.Blocks->ReadBlock(blocks.back()));
    }
    const TBlockAddress freed = store.Blocks->AllocBlock(60);
    store.Blocks->FreeBlock(freed);
    if (onDisk) store.Reopen();  // the small pages now come from the file, not a frame

    std::vector<std::uint8_t> kept;
    for (const std::size_t i : {0, 1, 2, 3, 1, 0}) {
      store.Blocks->ReadBlock(blocks[i], kept);
      EXPECT_EQ(kept, contents[i]) << "block " << i;
    }
    store.Blocks->ReadBlock(TBlockAddress{}, kept);
    EXPECT_TRUE(kept.empty()) << "no block";
    store.Blocks->ReadBlock(blocks[0], kept);
    EXPECT_EQ(BlockMessageOf([&] { store.Blocks->ReadBlock(freed, kept); }), kMsgFileDamaged);
    EXPECT_TRUE(kept.empty()) << "a failed read leaves none of the block before";
    store.Blocks->ReadBlock(blocks[1], kept);
    EXPECT_EQ(kept, contents[1]);
  }
}

// Addresses are accepted only where a slot of the page's chain begins, and a chain that
// does not tile its page exactly is refused before any slot of it is used.
TEST(BlockManagerTest, AddressesOffTheSlotChainAndBrokenChainsAreRefused) {
  // A block whose data look like a used slot of 20 bytes, ten bytes in.
  const std::string fake = std::string(10, 'a') + U16Pair(1, 20) + std::string(20, 'f') +
                           U16Pair(1, 20) + std::string(62, 'a');
  for (const auto& [reopened, onDisk] :
       {std::pair{false, false}, std::pair{true, false}, std::pair{true, true}}) {
    SCOPED_TRACE(reopened ? (onDisk ? "after reopening a file on disk" : "after reopening")
                          : "as written");
    TBlockStore store(onDisk);
    const TBlockAddress a = store.Blocks->AllocBlock(100);
    store.Blocks->WriteBlock(a, 0, fake.data(), 100);
    if (reopened) store.Reopen();
    // The page checked by a sound read first: its slot starts are known when the others come.
    ASSERT_EQ(store.Blocks->ReadBlock(a).size(), 100u);
    const TBlockAddress inside{a.PageId, a.Offset + 14};
    EXPECT_EQ(BlockMessageOf([&] { store.Blocks->ReadBlock(inside); }), kMsgFileDamaged);
    EXPECT_EQ(BlockMessageOf([&] { store.Blocks->WriteBlock(inside, 0, "x", 1); }),
              kMsgFileDamaged);
    EXPECT_EQ(BlockMessageOf([&] { store.Blocks->FreeBlock(inside); }), kMsgFileDamaged);
    const std::vector<std::uint8_t> data = store.Blocks->ReadBlock(a);
    EXPECT_EQ(std::string(data.begin(), data.end()), fake) << "the real block is untouched";
  }

  // A page holding a 100-byte block (slot at 16) and a free slot of 3964 bytes (at 124,
  // trailer at 4092), damaged in the file.
  struct TCase {
    const char* Name;
    std::int32_t Offset;
    std::string Bytes;
  };
  const TCase cases[] = {
      // The last slot ends two bytes short of the page end: a merge would read past it.
      {"chain ends at 4094", 124, U16Pair(0, 3962) + std::string(3962, '\0') + U16Pair(0, 3962)},
      {"trailer at the page end disagrees", 4092, U16Pair(0, 3000)},
      {"slot runs past the page end", 124, U16Pair(0, 3990)},
      {"used flag out of range", 124, U16Pair(7, 3964)},
  };
  for (const TCase& c : cases)
    for (const bool onDisk : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (onDisk ? " (on disk)" : ""));
      TBlockStore store(onDisk);
      const TBlockAddress a = store.Blocks->AllocBlock(100);
      store.PatchFile(a.PageId, c.Offset, c.Bytes);
      EXPECT_EQ(BlockMessageOf([&] { store.Blocks->ReadBlock(a); }), kMsgFileDamaged);
      EXPECT_EQ(BlockMessageOf([&] { store.Blocks->FreeBlock(a); }), kMsgFileDamaged);
      EXPECT_EQ(BlockMessageOf([&] { store.Blocks->AllocBlock(50); }), kMsgFileDamaged)
          << "scanning the page for room";
    }
}

TEST(UnusedTreeTest, BestFitAgreesWithASortedModelUnderRandomChanges) {
  TUnusedTree tree;
  std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> holes;  // address -> size
  std::mt19937 rng(7);
  for (std::int32_t page = 1; page <= 40; page += 2) tree.AddScannedPage(page);
  tree.Insert(100, {2, 20});  // page 2 is not scanned: ignored
  EXPECT_EQ(tree.Count(), 0u);
  for (int op = 0; op < 20000; ++op) {
    const unsigned roll = rng() % 10;
    if (roll < 5) {
      const TBlockAddress a{static_cast<std::int32_t>(1 + 2 * (rng() % 20)),
                            static_cast<std::int32_t>(20 + rng() % 200)};
      const std::int32_t size = static_cast<std::int32_t>(rng() % 64);  // many equal sizes
      tree.Insert(size, a);
      holes[{a.PageId, a.Offset}] = size;
    } else if (roll < 8) {
      const std::int32_t want = static_cast<std::int32_t>(rng() % 70);
      std::int32_t bestSize = -1;
      for (const auto& [addr, size] : holes) {
        if (size >= want && (bestSize < 0 || size < bestSize)) bestSize = size;
      }
      TBlockAddress got;
      std::int32_t gotSize = 0;
      ASSERT_EQ(tree.TakeBestFit(want, got, gotSize), bestSize >= 0);
      if (bestSize < 0) continue;
      ASSERT_EQ(gotSize, bestSize);
      ASSERT_EQ(holes.at({got.PageId, got.Offset}), gotSize);
      holes.erase({got.PageId, got.Offset});
    } else if (!holes.empty()) {
      auto it = holes.begin();
      std::advance(it, rng() % holes.size());
      tree.Remove(it->second, {it->first.first, it->first.second});
      holes.erase(it);
    }
    ASSERT_EQ(tree.Count(), holes.size());
  }
}

// Counts the reads of the file layer that cover one offset.
class TReadCountingFile : public IPagedFile {
 public:
  explicit TReadCountingFile(IPagedFile& file) : FFile(file) {}
  std::int64_t Watched = -1;
  int WatchedReads = 0;
  int Reads = 0;
  void ReadAt(std::int64_t offset, void* buffer, std::size_t count) override {
    ++Reads;
    if (Watched >= offset && Watched < offset + static_cast<std::int64_t>(count)) ++WatchedReads;
    FFile.ReadAt(offset, buffer, count);
  }
  void WriteAt(std::int64_t offset, const void* buffer, std::size_t count) override {
    FFile.WriteAt(offset, buffer, count);
  }
  std::int64_t Size() override { return FFile.Size(); }
  void SetSize(std::int64_t size) override { FFile.SetSize(size); }
  void Sync() override { FFile.Sync(); }
  const std::uint8_t* ViewFile(std::size_t length) override { return FFile.ViewFile(length); }
  void ReleaseView(const std::uint8_t* view, std::size_t length) noexcept override {
    FFile.ReleaseView(view, length);
  }

 private:
  IPagedFile& FFile;
};

// A batched read of more pages than the cache holds keeps the pages others use cached, and
// reads every block right whether its page was cached or read ahead.
TEST(BlockManagerTest, BatchedReadsLeaveOtherPagesCached) {
  TTestFile file;
  std::vector<TBlockAddress> addresses;
  std::int32_t first = 0;
  {
    TPageManager pages(file, 4, true);
    TBlockManager blocks(pages, 0);
    for (int i = 0; i < 600; ++i) {  // a page each
      addresses.push_back(blocks.AllocBlock(3000));
      const std::uint8_t tag[2] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)};
      blocks.WriteBlock(addresses.back(), 0, tag, 2);
    }
    first = blocks.FirstPage();
    pages.WriteGlobalData(0, &first, 4);
    pages.Close();
  }
  TReadCountingFile counting(file);
  TPageManager pages(counting, 4, false, 256, 2);
  TBlockManager blocks(pages, first);
  const TBlockAddress hot = addresses[300];
  counting.Watched = pages.PageOffset(hot.PageId);
  ASSERT_EQ(blocks.ReadBlock(hot)[0], 300 & 0xFF);
  ASSERT_EQ(counting.WatchedReads, 1);
  for (int round = 0; round < 2; ++round) {
    std::vector<int> seen(addresses.size(), 0);
    blocks.ReadBlocks(addresses, [&](std::size_t i, const std::uint8_t* data, std::int32_t size) {
      ++seen[i];
      ASSERT_GE(size, 3000);
      EXPECT_EQ(data[0] | data[1] << 8, static_cast<int>(i));
    });
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(seen.size()));
    EXPECT_EQ(blocks.ReadBlock(hot)[0], 300 & 0xFF);
  }
  EXPECT_EQ(counting.WatchedReads, 1);
}

class BlockManagerOnDiskOrNot : public ::testing::TestWithParam<bool> {};

// On disk, the single reads of pages not cached come from the file's view: what they see must
// follow every change the cache writes back, pages moved by frees included.
TEST_P(BlockManagerOnDiskOrNot, RandomBlocksAcrossReopensReadBackExactly) {
  TBlockStore store(GetParam());
  std::mt19937 rng(424242);
  std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::uint8_t>> model;
  auto randomSize = [&] {
    const unsigned r = rng() % 100;
    if (r < 80) return static_cast<std::int32_t>(rng() % 200);
    if (r < 95) return static_cast<std::int32_t>(rng() % 4100);
    return static_cast<std::int32_t>(4073 + rng() % 9000);
  };
  auto check = [&] {
    for (const auto& [addr, bytes] : model) {
      const auto got = store.Blocks->ReadBlock({addr.first, addr.second});
      ASSERT_GE(got.size(), bytes.size());
      ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), got.begin()));
    }
    // Read together, in page order, every block comes once with what ReadBlock gives (with a
    // null address among them, page ids lie far apart and are sorted another way; a few
    // blocks are sorted another way again).
    for (const auto& [withNull, limit] : {std::pair{true, SIZE_MAX}, std::pair{false, SIZE_MAX},
                                          std::pair{true, std::size_t{40}}}) {
      std::vector<TBlockAddress> addresses;
      for (const auto& entry : model) addresses.push_back({entry.first.first, entry.first.second});
      if (withNull) addresses.push_back({});
      std::shuffle(addresses.begin(), addresses.end(), rng);
      if (addresses.size() > limit) addresses.resize(limit);
      std::vector<int> seen(addresses.size(), 0);
      store.Blocks->ReadBlocks(addresses,
                               [&](std::size_t i, const std::uint8_t* data, std::int32_t size) {
                                 ++seen[i];
                                 ASSERT_EQ(std::vector<std::uint8_t>(data, data + size),
                                           store.Blocks->ReadBlock(addresses[i]));
                               });
      ASSERT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(seen.size()));
    }
  };
  for (int round = 0; round < 6; ++round) {
    for (int op = 0; op < 500; ++op) {
      if (model.empty() || rng() % 100 < 60) {
        const std::int32_t size = randomSize();
        const TBlockAddress a = store.Blocks->AllocBlock(size);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        store.Blocks->WriteBlock(a, 0, bytes.data(), size);
        ASSERT_TRUE(model.emplace(std::pair(a.PageId, a.Offset), std::move(bytes)).second);
      } else {
        auto it = model.begin();
        std::advance(it, rng() % model.size());
        store.Blocks->FreeBlock({it->first.first, it->first.second});
        model.erase(it);
      }
    }
    check();
    store.Reopen();
    check();
  }
  for (const auto& [addr, bytes] : model) store.Blocks->FreeBlock({addr.first, addr.second});
  EXPECT_EQ(store.Pages->PageCount(), 0);
  EXPECT_EQ(store.Blocks->FirstPage(), 0);
}

INSTANTIATE_TEST_SUITE_P(BlockManager, BlockManagerOnDiskOrNot, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OnDisk" : "InMemory"; });

// One block per page, more pages than the cache holds, stored on disk.
struct TPagePerBlockFile {
  std::string Path;
  std::vector<TBlockAddress> Addresses;
  std::int32_t First = 0;
  explicit TPagePerBlockFile(int count) {
    Path = TestStorePath();
    base::TFileStream stream(Path, base::TFileMode::Create);
    TPageManager pages(stream, 4, true);
    TBlockManager blocks(pages, 0);
    for (int i = 0; i < count; ++i) {
      Addresses.push_back(blocks.AllocBlock(3000));
      blocks.WriteBlock(Addresses.back(), 0, Tag(i).data(), 3000);
    }
    First = blocks.FirstPage();
    pages.WriteGlobalData(0, &First, 4);
    pages.Close();
  }
  ~TPagePerBlockFile() { std::remove(Path.c_str()); }
  static std::vector<std::uint8_t> Tag(int i) {
    std::vector<std::uint8_t> bytes(3000);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(i * 7 + k);
    return bytes;
  }
};

// Blocks read one by one from pages not cached come from the file's view: no page is read
// into the cache, however many pages the reads cover, and the blocks are right.
TEST(BlockManagerTest, SingleReadsOfPagesNotCachedTakeNoFrame) {
  TPagePerBlockFile stored(300);
  base::TFileStream stream(stored.Path, base::TFileMode::OpenRead);
  TStreamPagedFile file(stream);
  TReadCountingFile counting(file);
  TPageManager pages(counting, 4, false, 16, 2);
  TBlockManager blocks(pages, stored.First);
  const int readsAtOpen = counting.Reads;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = stored.Addresses.size(); i-- > 0;) {
      const std::vector<std::uint8_t> got = blocks.ReadBlock(stored.Addresses[i]);
      ASSERT_EQ(got, TPagePerBlockFile::Tag(static_cast<int>(i)));
    }
  }
  EXPECT_EQ(counting.Reads, readsAtOpen);
}

// Reads from the file's view answer "does a slot start here" from the page's slots kept at
// its first read: the run of equal slots from the first one, and the other slot starts. A
// block off the run is still read from the view, and data inside a block that look like a
// sound slot at the run's next step, past its end, are no slot.
TEST(BlockManagerTest, KeptSlotStartsOnAndOffTheRunOfEqualSlots) {
  struct TCase {
    const char* Name;
    std::vector<std::int32_t> Sizes;  // blocks of one page, in slot order
    std::size_t FakeIn;               // the block whose data hold a fake slot header...
    std::int32_t FakeAt;              // ...at this page offset
  };
  const TCase cases[] = {
      // Slots at 16, 124 and 232, where one of 300 bytes ends the run: the next step (340)
      // lies inside it, and a block of 50 follows off the run, at 540.
      {"run ends before the page does", {100, 100, 300, 50}, 2, 340},
      // 36 slots of 108 bytes and a last one that ends the page, also on the step: every slot
      // start lies on the run, and the next step (4012) lies inside the last block.
      {"every slot on the run", [] {
         std::vector<std::int32_t> sizes(36, 100);
         sizes.push_back(184);
         return sizes;
       }(),
       36, 4012},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBlockStore store(true);
    std::vector<TBlockAddress> blocks;
    for (const std::int32_t size : c.Sizes) blocks.push_back(store.Blocks->AllocBlock(size));
    for (const TBlockAddress& b : blocks) ASSERT_EQ(b.PageId, blocks.front().PageId);
    const TBlockAddress host = blocks[c.FakeIn];
    ASSERT_EQ(c.FakeAt - host.Offset, 104) << "the fake lies 104 bytes into the data";
    const std::string fake = U16Pair(1, 20) + std::string(20, 'f') + U16Pair(1, 20);
    store.Blocks->WriteBlock(host, c.FakeAt - host.Offset, fake.data(),
                             static_cast<std::int32_t>(fake.size()));
    const std::int32_t first = store.Blocks->FirstPage();
    store.Blocks.reset();
    store.Pages.reset();

    base::TFileStream stream(store.DiskPath, base::TFileMode::OpenRead);
    TStreamPagedFile file(stream);
    TReadCountingFile counting(file);
    TPageManager pages(counting, 4, false, 16, 2);
    TBlockManager reader(pages, first);
    const int readsAtOpen = counting.Reads;
    for (int round = 0; round < 2; ++round)  // checked first, then from the kept starts
      for (std::size_t i = 0; i < blocks.size(); ++i)
        ASSERT_GE(reader.ReadBlock(blocks[i]).size(), static_cast<std::size_t>(c.Sizes[i]));
    EXPECT_EQ(counting.Reads, readsAtOpen) << "every block read from the view";
    const TBlockAddress inside{host.PageId, c.FakeAt + 4};
    EXPECT_EQ(BlockMessageOf([&] { reader.ReadBlock(inside); }), kMsgFileDamaged);
  }
}

// Readers on several threads at once, each in its own order, all read right.
TEST(BlockManagerTest, SingleReadsOnManyThreadsReadRight) {
  TPagePerBlockFile stored(200);
  base::TFileStream stream(stored.Path, base::TFileMode::OpenRead);
  TPageManager pages(stream, 4, false, 16, 2);
  TBlockManager blocks(pages, stored.First);
  std::vector<std::thread> readers;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      std::vector<std::size_t> order(stored.Addresses.size());
      for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), std::mt19937(t));
      // Every other block of the first reader goes through a frame, so that pages come and go.
      for (int round = 0; round < 3; ++round)
        for (std::size_t i : order) {
          const TBlockAddress a = stored.Addresses[i];
          if (t == 0 && i % 2 == 0) {
            TPageGuard page(pages, a.PageId);
            if (page.Buffer()[a.Offset] != TPagePerBlockFile::Tag(static_cast<int>(i))[0])
              ++wrong[t];
          } else if (blocks.ReadBlock(a) != TPagePerBlockFile::Tag(static_cast<int>(i))) {
            ++wrong[t];
          }
        }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// The first single read in a large stretch of the file has the stretch's pages read ahead on
// a helper, a small one not. Reads are right meanwhile, and the store closes at any point of
// the helper's work, after writes too.
TEST(BlockManagerTest, LargeStretchesAreReadAheadAsideAndCloseAtAnyPoint) {
  auto readAll = [](TPagePerBlockFile& stored, int count, bool write) {
    base::TFileStream stream(stored.Path, write ? base::TFileMode::OpenReadWrite
                                                : base::TFileMode::OpenRead);
    TPageManager pages(stream, 4, false, 16, 2);
    TBlockManager blocks(pages, stored.First);
    const int n = static_cast<int>(stored.Addresses.size());
    for (int k = 0; k < count; ++k) {
      const int i = k * 7 % n;
      ASSERT_EQ(blocks.ReadBlock(stored.Addresses[i]), TPagePerBlockFile::Tag(i));
    }
    if (write) {
      const std::vector<std::uint8_t> same = TPagePerBlockFile::Tag(3);
      blocks.WriteBlock(stored.Addresses[3], 0, same.data(), 3000);
    }
    pages.Close();
  };

  {
    TPagePerBlockFile small(300);  // 300 pages of one block each: a stretch of 1.2 MB
    const std::int64_t before = detail::PagesReadAside();
    readAll(small, 300, false);
    EXPECT_EQ(detail::PagesReadAside(), before) << "a small stretch is read where it is needed";
  }

  TPagePerBlockFile large(1200);  // 4.7 MB

  for (const int count : {1, 40, 1200})
    for (const bool write : {false, true}) {
      SCOPED_TRACE(testing::Message() << count << " reads, write " << write);
      readAll(large, count, write);
    }

  // Given the time, the helper reads the whole stretch; with one processor there is none.
  const bool helpers = std::thread::hardware_concurrency() > 1;
  base::TFileStream stream(large.Path, base::TFileMode::OpenRead);
  TPageManager pages(stream, 4, false, 16, 2);
  TBlockManager blocks(pages, large.First);
  const std::int64_t start = detail::PagesReadAside();
  ASSERT_EQ(blocks.ReadBlock(large.Addresses[5]), TPagePerBlockFile::Tag(5));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (helpers && detail::PagesReadAside() - start < 1200 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (helpers)
    EXPECT_GE(detail::PagesReadAside() - start, 1200);
  else
    EXPECT_EQ(detail::PagesReadAside(), start);
  for (int i = 0; i < 1200; i += 97)
    EXPECT_EQ(blocks.ReadBlock(large.Addresses[i]), TPagePerBlockFile::Tag(i));
}

// A page changed in the cache is read from there, not from the file's older bytes. The slot
// starts of a page read from the view are kept only until the page's bytes in the file
// change: a slot gone since (now inside another block's data that looks like a slot)
// is refused, and the block in its place reads right.
TEST(BlockManagerTest, KeptSlotChecksGoWhenTheirPageIsWrittenAgain) {
  TBlockStore store(true);
  const TBlockAddress x = store.Blocks->AllocBlock(100);  // slot at 16
  const TBlockAddress y = store.Blocks->AllocBlock(100);  // slot at 124
  const TBlockAddress z = store.Blocks->AllocBlock(100);  // keeps the page from emptying
  store.Blocks->WriteBlock(y, 0, "yyyy", 4);
  store.Reopen();
  ASSERT_EQ(store.Blocks->ReadBlock(y)[0], 'y');  // from the view, its slots kept
  {
    // Changed in the cache and held there, so not written yet: the file still says 'y'.
    TPageGuard held(*store.Pages, y.PageId);
    store.Blocks->WriteBlock(y, 0, "zzzz", 4);
    EXPECT_EQ(store.Blocks->ReadBlock(y)[0], 'z');
  }
  store.Blocks->FreeBlock(x);
  store.Blocks->FreeBlock(y);  // one free slot of 208 bytes at 16
  // A block in their place whose bytes at y's old slot look like a sound used slot of 50
  // bytes (header at 124, trailer at 178): only the page's slot starts tell it from a block.
  const std::string fake = std::string(104, 'w') + U16Pair(1, 50) + std::string(50, 'f') +
                           U16Pair(1, 50) + std::string(46, 'w');
  const TBlockAddress w = store.Blocks->AllocBlock(208);
  ASSERT_EQ(w, x);
  store.Blocks->WriteBlock(w, 0, fake.data(), static_cast<std::int32_t>(fake.size()));
  // Enough other pages to push the changed page out of the cache, written back.
  for (int i = 0; i < 40; ++i) store.Blocks->AllocBlock(3000);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(BlockMessageOf([&] { store.Blocks->ReadBlock(y); }), kMsgFileDamaged);
    const std::vector<std::uint8_t> got = store.Blocks->ReadBlock(w);
    EXPECT_EQ(std::string(got.begin(), got.end()), fake);
    EXPECT_EQ(store.Blocks->ReadBlock(z).size(), 100u);
  }
}

// The batch paths (a block made and written at once with its page kept locked from one to
// the next, frees read ahead) leave the file exactly as the one-at-a-time calls do, through
// a cache small enough that evictions write in batches and frees move pages read ahead.
TEST(BlockManagerTest, BatchedWritesAndFreesLeaveTheFileAsSingleCallsDo) {
  TBlockStore single, batched;
  std::mt19937 rng(5150);
  std::vector<TBlockAddress> live;
  auto randomSize = [&] {
    const unsigned r = rng() % 100;
    if (r < 85) return static_cast<std::int32_t>(rng() % 300);
    if (r < 97) return static_cast<std::int32_t>(rng() % 4100);
    return static_cast<std::int32_t>(4073 + rng() % 9000);
  };
  // The file up to its end offset: what lies past it is no page.
  auto liveBytes = [](TTestFile& file) {
    const std::string bytes = file.Bytes();
    std::int32_t end = 0;
    std::memcpy(&end, bytes.data() + 12, 4);
    return bytes.substr(0, static_cast<std::size_t>(end));
  };
  for (int round = 0; round < 8; ++round) {
    for (int op = 0; op < 150; ++op) {
      if (live.empty() || rng() % 100 < 60) {
        TPageGuard held;
        for (int n = 1 + static_cast<int>(rng() % 20); n > 0; --n) {
          const std::int32_t size = randomSize();
          std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
          for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
          const TBlockAddress a = single.Blocks->AllocBlock(size);
          single.Blocks->WriteBlock(a, 0, bytes.data(), size);
          ASSERT_EQ(batched.Blocks->AllocWriteBlock(bytes.data(), size, held), a);
          live.push_back(a);
        }
      } else {
        std::shuffle(live.begin(), live.end(), rng);
        const std::size_t n = std::min<std::size_t>(live.size(), 1 + rng() % 40);
        for (std::size_t i = 0; i < n; ++i) single.Blocks->FreeBlock(live[i]);
        batched.Blocks->FreeBlocks(std::span(live).first(n));
        live.erase(live.begin(), live.begin() + static_cast<std::ptrdiff_t>(n));
      }
    }
    single.Reopen();
    batched.Reopen();
    ASSERT_EQ(liveBytes(single.File), liveBytes(batched.File)) << "round " << round;
  }
  // Everything freed at once empties the file as freeing one by one does.
  for (const TBlockAddress a : live) single.Blocks->FreeBlock(a);
  batched.Blocks->FreeBlocks(live);
  EXPECT_EQ(batched.Pages->PageCount(), 0);
  single.Reopen();
  batched.Reopen();
  EXPECT_EQ(liveBytes(single.File), liveBytes(batched.File));
}

}  // namespace
}  // namespace zeb
