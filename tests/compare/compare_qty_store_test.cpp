#include "compare/compare_qty_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "base/file_utils.h"
#include "base/stream.h"
#include "base/test_temp_folder.h"
#include "compare/parallel_floors.h"
#include "platform/block_store_test_file.h"

namespace vpq {
namespace {

using zeb::test::TFailKind;
using zeb::test::TTestFile;

TVPQEDOCompareQtyRecord EDOReport(std::int32_t group, std::int32_t floor, const std::string& key) {
  TVPQEDOCompareQtyRecord r;
  r.GroupID = group;
  r.FloorID = floor;
  r.Key = key;
  r.ElementNameA = "梁" + key;
  r.AuditQty = group * 1.5;
  r.SubmittedQty = -floor;
  r.IsConfirmed = true;
  return r;
}

TVPQEDOCompareBQWorkQtyRecord BQWork(std::int32_t itemRef, std::int32_t floor,
                                     const std::string& key) {
  TVPQEDOCompareBQWorkQtyRecord r;
  r.ItemRef = itemRef;
  r.FloorID = floor;
  r.Key = key;
  r.Item37 = key;
  r.BQItemType = 2;
  r.AuditQty = 3.5;
  r.SortNoA = r.SortNoB = 9999;
  return r;
}

TVPQEDOCompareWorkQtyRecord NormWork(std::int32_t first, std::int32_t floor,
                                     const std::string& key) {
  TVPQEDOCompareWorkQtyRecord r;
  r.Item1 = first;
  r.FloorID = floor;
  r.Key = key;
  r.Description = "混凝土 " + key;
  r.SubmittedQty = 0.25;
  return r;
}

TVPQBillCompareReportQtyRecord BillReport(std::int32_t no, const std::string& key) {
  TVPQBillCompareReportQtyRecord r;
  r.ReportNo = no;
  r.MergedKey = key;
  r.FullCode = "010101001" + key;
  r.BQItemType = 1;
  r.CollectedQtyA = no;
  return r;
}

TVPQNormCompareReportQtyRecord NormReport(std::int32_t no, const std::string& key) {
  TVPQNormCompareReportQtyRecord r;
  r.ReportNo = no;
  r.MergedKey = key;
  r.NormItemType = 2;
  r.UnitText = "10m3";
  return r;
}

TVPQEntCompareReportQtyRecord EntReport(std::int32_t group, std::int32_t type,
                                        const std::string& key) {
  TVPQEntCompareReportQtyRecord r;
  r.GroupNo = group;
  r.ElementTypeID = type;
  r.RowKey = key;
  r.QtyName = "体积";
  r.ConfirmedQty = 7;
  return r;
}

TVPQEntTypeOriginalReportQtyRecord EntOriginal(bool isBill, std::int32_t group, std::int32_t type) {
  TVPQEntTypeOriginalReportQtyRecord r;
  r.IsBill = isBill;
  r.GroupIndex = group;
  r.ElementTypeID = type;
  r.QtyKey = r.QtyKey2 = "TJ";
  r.AuditQty = 2;
  return r;
}

// The records of one table read back through a page manager of their own.
template <class R>
std::vector<R> ReadTableOf(const std::string& path, std::int32_t rootOffset) {
  base::TFileStream stream(path, base::TFileMode::OpenReadWrite);
  zeb::TPageManager pages(stream, 88, false);
  zeb::TReadWriteLocker lock;
  TORVAFileBaseTable table(pages, rootOffset, lock);
  return table.ReadAll<R>();
}

TEST(CompareQtyStore, EveryKindRoundTripsAcrossCloseAndReopenInKeyOrder) {
  TTestTempFolder dir;
  const std::string path = dir / "CompareResult.Qty";
  {
    TVPQCompareQtyManager store;
    store.Open(path);
    EXPECT_TRUE(base::FileExists(path));
    EXPECT_TRUE(store.ReadEDOReportQty(true).empty());
    EXPECT_TRUE(store.ReadEntCompareReports().empty());
    // Appended out of key order; (2, 1) twice.
    store.AddEDOReportQty(true, EDOReport(2, 1, "b1"));
    store.AddEDOReportQty(true, EDOReport(-4, 9, "a"));
    store.AddEDOReportQty(true, EDOReport(2, 1, "b2"));
    store.AddEDOReportQty(false, EDOReport(1, 0, "norm"));
    store.AddBQEDOWorkQty(BQWork(5, 2, "w2"));
    store.AddBQEDOWorkQty(BQWork(-5, 7, "w1"));  // no side-A drawn element: negated id
    store.AddNormEDOWorkQty(NormWork(3, 1, "n2"));
    store.AddNormEDOWorkQty(NormWork(3, 0, "n1"));
    store.AddBillReport(BillReport(1, "B"));
    store.AddBillReport(BillReport(0, "A"));
    store.AddNormReport(NormReport(-1, "N"));
    store.AddEntCompareReport(EntReport(1, 30, "E2"));
    store.AddEntCompareReport(EntReport(1, 15, "E1"));
    store.AddEntOriginalReport(EntOriginal(true, 0, 25));
    store.AddEntOriginalReport(EntOriginal(false, 3, 15));
    store.Close();
  }
  TVPQCompareQtyManager store;
  store.Open(path);
  const auto bill = store.ReadEDOReportQty(true);
  ASSERT_EQ(bill.size(), 3u);
  EXPECT_EQ(bill[0], EDOReport(-4, 9, "a"));
  std::multiset<std::string> equalKeys{bill[1].Key, bill[2].Key};
  EXPECT_EQ(equalKeys, (std::multiset<std::string>{"b1", "b2"}));
  EXPECT_EQ(store.ReadEDOReportQty(false),
            (TVPQEDOCompareQtyRecordDynArray{EDOReport(1, 0, "norm")}));
  EXPECT_EQ(store.ReadBQEDOWorkQty(),
            (TVPQEDOCompareBQWorkQtyRecordDynArray{BQWork(-5, 7, "w1"), BQWork(5, 2, "w2")}));
  EXPECT_EQ(store.ReadNormEDOWorkQty(),
            (TVPQEDOCompareWorkQtyRecordDynArray{NormWork(3, 0, "n1"), NormWork(3, 1, "n2")}));
  EXPECT_EQ(store.ReadBillReports(),
            (TVPQBillCompareReportQtyRecordDynArray{BillReport(0, "A"), BillReport(1, "B")}));
  EXPECT_EQ(store.ReadNormReports(), (TVPQNormCompareReportQtyRecordDynArray{NormReport(-1, "N")}));
  EXPECT_EQ(store.ReadEntCompareReports(), (TVPQEntCompareReportQtyRecordDynArray{
                                               EntReport(1, 15, "E1"), EntReport(1, 30, "E2")}));
  store.Close();
  // The first-calculation tables have no reader of their own: bill at 48, norm at 56.
  EXPECT_EQ(ReadTableOf<TVPQEntTypeOriginalReportQtyRecord>(path, 48),
            (TVPQEntTypeOriginalReportQtyRecordDynArray{EntOriginal(true, 0, 25)}));
  EXPECT_EQ(ReadTableOf<TVPQEntTypeOriginalReportQtyRecord>(path, 56),
            (TVPQEntTypeOriginalReportQtyRecordDynArray{EntOriginal(false, 3, 15)}));
  // Bytes 72 to 87 of the global data belong to no table.
  base::TFileStream stream(path, base::TFileMode::OpenRead);
  zeb::TPageManager pages(stream, 88, false);
  std::uint8_t spare[16];
  pages.ReadGlobalData(72, spare, 16);
  EXPECT_EQ(std::count(spare, spare + 16, 0), 16);
}

TEST(CompareQtyStore, ClearsEmptyTheirTablesOnly) {
  TTestTempFolder dir;
  const std::string path = dir / "CompareResult.Qty";
  TVPQCompareQtyManager store;
  store.Open(path);
  store.AddEDOReportQty(true, EDOReport(1, 1, "a"));
  store.AddBQEDOWorkQty(BQWork(1, 1, "w"));
  store.AddBillReport(BillReport(0, "A"));
  store.AddNormReport(NormReport(0, "N"));
  store.AddEntCompareReport(EntReport(0, 1, "E"));
  store.AddEntOriginalReport(EntOriginal(true, 0, 1));
  store.AddEntOriginalReport(EntOriginal(false, 0, 1));

  store.ClearReportTables();
  EXPECT_TRUE(store.ReadBillReports().empty());
  EXPECT_TRUE(store.ReadNormReports().empty());
  EXPECT_TRUE(store.ReadEntCompareReports().empty());
  EXPECT_EQ(store.ReadEDOReportQty(true).size(), 1u);
  EXPECT_EQ(store.ReadBQEDOWorkQty().size(), 1u);

  store.AddBillReport(BillReport(0, "A2"));
  store.ClearEDOTables();
  EXPECT_TRUE(store.ReadEDOReportQty(true).empty());
  EXPECT_TRUE(store.ReadBQEDOWorkQty().empty());
  EXPECT_EQ(store.ReadBillReports().size(), 1u);
  store.Close();
  EXPECT_EQ(ReadTableOf<TVPQEntTypeOriginalReportQtyRecord>(path, 48).size(), 1u);
  EXPECT_EQ(ReadTableOf<TVPQEntTypeOriginalReportQtyRecord>(path, 56).size(), 1u);
}

TEST(CompareQtyStore, BadFilesAndAClosedStoreAreRefused) {
  TTestTempFolder dir;
  const std::string path = dir / "CompareResult.Qty";
  {
    base::TFileStream stream(path, base::TFileMode::Create);
    zeb::TPageManager::Format(stream, 120);
  }
  TVPQCompareQtyManager store;
  try {
    store.Open(path);
    FAIL() << "opened";
  } catch (const zeb::EBlockStoreException& e) {
    EXPECT_STREQ(e.what(), "全局数据大小错误");
  }
  EXPECT_FALSE(store.IsOpen());
  try {
    store.ReadBillReports();
    FAIL() << "read a closed store";
  } catch (const mxt::EMXTQtyStoreException& e) {
    EXPECT_STREQ(e.what(), kMsgCompareQtyNotOpen);
  }
  EXPECT_THROW(store.Open(dir / "missing/CompareResult.Qty"), base::Exception);

  // A block too short for its record type, stored under the bill report table.
  TTestFile file;
  {
    zeb::TPageManager pages(file, 88, true);
    zeb::TReadWriteLocker lock;
    TORVAFileBaseTable table(pages, 32, lock);
    TVPQNormCompareReportQtyRecord shorter;  // 73 bytes where a bill row needs 81
    table.Append(0, 0, shorter);
    pages.Close();
  }
  store.Open(file);
  EXPECT_THROW(store.ReadBillReports(), mxt::EMXTQtyStoreException);
  EXPECT_EQ(store.ReadNormReports().size(), 0u);
}

// The working copy is never forced to the disk, but what the program wrote stays in order:
// the file as a killed program leaves it (open, pages written past what the cache holds) is
// refused as not closed, and after a close it reads back whole.
TEST(CompareQtyStore, AFileLeftOpenIsRefusedAndAClosedOneReadsBack) {
  TTestTempFolder dir;
  const std::string path = dir / "CompareResult.Qty";
  const std::string left = dir / "Left.Qty";
  TVPQCompareQtyManager store;
  store.Open(path);
  store.AddBillReport(BillReport(3, "K"));
  // About 12 MB of records, three times what the page cache holds.
  std::vector<TVPQEDOCompareQtyRecord> records;
  for (int i = 0; i < 30000; ++i) {
    records.push_back(EDOReport(i, 2, std::to_string(i)));
    records.back().EDOTextsA = std::string(300, 'a' + static_cast<char>(i % 26));
  }
  std::vector<const TVPQEDOCompareQtyRecord*> rows;
  for (const auto& record : records) rows.push_back(&record);
  store.AddEDOReportQtys(true, rows);
  base::CopyFile(path, left, false);
  store.Close();

  TVPQCompareQtyManager copy;
  try {
    copy.Open(left);
    FAIL() << "opened a file left open";
  } catch (const zeb::EBlockStoreException& e) {
    EXPECT_STREQ(e.what(), zeb::kMsgFileNotClosed);
  }
  store.Open(path);
  ASSERT_EQ(store.ReadBillReports().size(), 1u);
  EXPECT_EQ(store.ReadBillReports()[0].FullCode, "010101001K");
  const auto back = store.ReadEDOReportQty(true);
  ASSERT_EQ(back.size(), records.size());
  EXPECT_EQ(back.back().ElementNameA, "梁29999");
  EXPECT_EQ(back.back().EDOTextsA, records.back().EDOTextsA);
}

// The third table's tree root lies past the file's end: the two tables made before the
// failure must go with it, leaving the store closed.
TEST(CompareQtyStore, AFileWithADamagedRootIsRefusedWhole) {
  TTestFile file;
  {
    zeb::TPageManager pages(file, 88, true);
    const std::int32_t root = 1000;
    pages.WriteGlobalData(20, &root, 4);
    pages.Close();
  }
  TVPQCompareQtyManager store;
  EXPECT_THROW(store.Open(file), base::Exception);
  EXPECT_FALSE(store.IsOpen());
  try {
    store.ReadEDOReportQty(true);
    FAIL() << "read a table of the refused file";
  } catch (const mxt::EMXTQtyStoreException& e) {
    EXPECT_STREQ(e.what(), kMsgCompareQtyNotOpen);
  }
}

// Damaged stores on disk, each refused by Open(path) with the block store's message. A
// refusal once freed the stream while the page manager still had to close over it (a use
// after free that the sanitizer build shows). The refused file is left byte for byte, and
// the store opens a sound file afterwards.
TEST(CompareQtyStore, ADamagedFileOnDiskIsRefusedCleanly) {
  TTestTempFolder dir;
  const std::string good = dir / "good.Qty";
  {
    TVPQCompareQtyManager store;
    store.Open(good);
    for (std::int32_t i = 0; i < 30; ++i) store.AddEDOReportQty(true, EDOReport(i, 1, "k"));
    store.Close();
  }
  std::int32_t roots[2] = {};
  std::int64_t rootNodeOffset = 0;
  {
    base::TFileStream stream(good, base::TFileMode::OpenReadWrite);
    zeb::TPageManager pages(stream, 88, false);
    pages.ReadGlobalData(0, roots, 8);
    rootNodeOffset = pages.PageOffset(roots[1]);
  }
  ASSERT_NE(roots[0], 0);
  ASSERT_GT(rootNodeOffset, 0);
  constexpr std::int64_t kGlobalData = 20;
  const auto putI32 = [](std::string& bytes, std::int64_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(at + i)] = static_cast<char>(v >> (8 * i));
  };
  struct TCase {
    const char* Name;
    bool FromEmpty;  // damage a new, empty store rather than the one with records
    std::function<void(std::string&)> Damage;
    const char* Message;
  };
  const TCase cases[] = {
      // One byte of the global data area: the second table's tree root becomes 0x8000.
      {"one byte of the roots", true,
       [](std::string& b) { b[kGlobalData + 13] = static_cast<char>(0x80); }, zeb::kMsgPageNotFound},
      {"last root past the file's end", true,
       [&](std::string& b) { putI32(b, kGlobalData + 68, (1 << 23) + 500); }, zeb::kMsgPageNotFound},
      {"tree root naming a block page", false,
       [&](std::string& b) { putI32(b, kGlobalData + 4, roots[0]); }, zeb::kMsgFileDamaged},
      {"junk key count in the root node", false,
       [&](std::string& b) { putI32(b, rootNodeOffset + 16, 0x7fffff00); }, zeb::kMsgFileDamaged},
  };
  std::string empty;
  {
    const std::string path = dir / "empty.Qty";
    TVPQCompareQtyManager store;
    store.Open(path);
    store.Close();
    empty = base::ReadFileBytes(path);
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string bytes = c.FromEmpty ? empty : base::ReadFileBytes(good);
    c.Damage(bytes);
    const std::string path = dir / "CompareResult.Qty";
    base::AtomicWriteFile(path, bytes);
    TVPQCompareQtyManager store;
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        store.Open(path);
        ADD_FAILURE() << "opened";
      } catch (const zeb::EBlockStoreException& e) {
        EXPECT_STREQ(e.what(), c.Message);
      }
      EXPECT_FALSE(store.IsOpen());
    }
    EXPECT_EQ(base::ReadFileBytes(path), bytes);
    store.Open(good);
    EXPECT_EQ(store.ReadEDOReportQty(true).size(), 30u);
    store.Close();
  }
}

// A session that replaces the report rows fails on its Nth write or sync; the file then
// opens in its old or its new state, or is refused.
TEST(CompareQtyStore, AFailedWriteLeavesTheOldOrTheNewStateOrARefusal) {
  const auto oldRows = [] {
    TVPQBillCompareReportQtyRecordDynArray rows;
    for (std::int32_t i = 0; i < 40; ++i) rows.push_back(BillReport(i, "old" + std::to_string(i)));
    return rows;
  }();
  const auto newRows = [] {
    TVPQBillCompareReportQtyRecordDynArray rows;
    for (std::int32_t i = 0; i < 300; ++i) rows.push_back(BillReport(i, std::string(50, 'n')));
    return rows;
  }();
  TTestFile base;
  {
    TVPQCompareQtyManager store;
    store.Open(base);
    for (const auto& r : oldRows) store.AddBillReport(r);
    store.Close();
  }
  const TVPQEDOCompareQtyRecord edo = EDOReport(1, 1, "x");
  const TVPQEDOCompareQtyRecord* edoRows[] = {&edo};
  for (const auto& [kind, together] : {std::pair{TFailKind::Write, false},
                                       std::pair{TFailKind::Sync, false},
                                       std::pair{TFailKind::Write, true}}) {
    int states[3] = {0, 0, 0};  // old, new, refused
    for (int nth = 1;; ++nth) {
      TTestFile file(base.Bytes());
      file.FailAt(kind, nth, true);
      try {
        TVPQCompareQtyManager store;
        store.Open(file);
        store.ClearReportTables();
        for (const auto& r : newRows) store.AddBillReport(r);
        if (together) {
          store.AddEDOReportQtys(true, edoRows);
        } else {
          store.AddEDOReportQty(true, edo);
        }
        store.Close();
      } catch (const std::exception&) {
      }
      if (!file.Failed()) break;
      TTestFile after(file.Bytes());
      try {
        TVPQCompareQtyManager store;
        store.Open(after);
        const auto rows = store.ReadBillReports();
        const bool isOld = rows == oldRows && store.ReadEDOReportQty(true).empty();
        const bool isNew = rows == newRows && store.ReadEDOReportQty(true).size() == 1;
        EXPECT_TRUE(isOld || isNew) << nth;
        ++states[isOld ? 0 : 1];
      } catch (const base::Exception&) {
        ++states[2];
      }
    }
    EXPECT_GT(states[2], 0);
  }
}

TEST(CompareQtyStore, AFailedAppendFreesItsBlock) {
  // Counts the writes into the global data area, where the roots live, and can fail the nth
  // of them. These writes come from the appending thread only; counting all writes would
  // depend on when the page writer thread runs.
  class TGlobalWriteFails : public TTestFile {
   public:
    std::atomic<int> Writes{0}, FailAt{0};
    void WriteAt(std::int64_t offset, const void* buffer, std::size_t count) override {
      constexpr std::int64_t kGlobalStart = 20, kGlobalEnd = kGlobalStart + 88;
      if (offset < kGlobalEnd && offset + static_cast<std::int64_t>(count) > kGlobalStart &&
          ++Writes == FailAt)
        throw zeb::test::ETestIOError();
      TTestFile::WriteAt(offset, buffer, count);
    }
  };
  // The last root write of the first append into an empty table records the new tree root,
  // after the block was allocated.
  const auto firstAppend = [](TGlobalWriteFails& file, int failAt) {
    zeb::TPageManager pages(file, 88, true);
    zeb::TReadWriteLocker lock;
    TVPQBQWorkCompareReportQtyTable table(pages, 32, lock);
    file.Writes = 0;
    file.FailAt = failAt;
    bool failed = false;
    try {
      table.Append(1, 1, BillReport(1, "A"));
    } catch (const zeb::test::ETestIOError&) {
      failed = true;
    }
    const int writes = file.Writes;
    std::int32_t roots[2] = {-1, -1};
    pages.ReadGlobalData(32, roots, 8);
    return std::tuple{failed, writes, roots[0]};
  };
  TGlobalWriteFails probe;
  const auto [probeFailed, writes, probeRoot] = firstAppend(probe, 0);
  ASSERT_FALSE(probeFailed);
  ASSERT_GT(writes, 1);
  ASSERT_NE(probeRoot, 0);
  TGlobalWriteFails file;
  const auto [failed, unused, blockRoot] = firstAppend(file, writes);
  EXPECT_TRUE(failed);
  EXPECT_EQ(blockRoot, 0);  // the block page went with its block

  // The same when the record comes among many handed over together.
  const auto firstOfMany = [](TGlobalWriteFails& file, int failAt) {
    TVPQCompareQtyManager store;
    store.Open(file);
    file.Writes = 0;
    file.FailAt = failAt;
    const TVPQEDOCompareQtyRecord record = EDOReport(1, 1, "A");
    const TVPQEDOCompareQtyRecord* rows[] = {&record};
    bool failed = false;
    try {
      store.AddEDOReportQtys(true, rows);
    } catch (const zeb::test::ETestIOError&) {
      failed = true;
    }
    const int count = file.Writes;
    std::int32_t roots[2] = {-1, -1};
    file.TTestFile::ReadAt(20, roots, 8);
    try {
      store.Close();
    } catch (const std::exception&) {
    }
    return std::tuple{failed, count, roots[0]};
  };
  TGlobalWriteFails probeMany;
  const auto [manyProbeFailed, manyWrites, manyProbeRoot] = firstOfMany(probeMany, 0);
  ASSERT_FALSE(manyProbeFailed);
  ASSERT_NE(manyProbeRoot, 0);
  TGlobalWriteFails fileMany;
  const auto [manyFailed, manyUnused, manyRoot] = firstOfMany(fileMany, manyWrites);
  EXPECT_TRUE(manyFailed);
  EXPECT_EQ(manyRoot, 0);
}

// Records handed over together (encoded ahead on threads, written a stretch at a time, an
// empty table filled in one go) read back as the same records appended one at a time do, in
// the same order, on one thread or several (which write the same file), into an empty store
// and after a clear; long texts take chained blocks, equal keys keep their order. The tables
// then take single appends, clears and fills as before, across a reopen.
TEST(CompareQtyStore, RecordsAddedTogetherReadBackAsSingleAppendsAndTakeLaterChanges) {
  std::mt19937 rng(57);
  auto text = [&] {
    const unsigned r = rng() % 100;
    std::string t = r < 5 ? std::string(4100 + rng() % 6000, 'L')
                          : std::string(rng() % 40, static_cast<char>('a' + rng() % 26));
    if (r % 3 == 0) t += "梁柱";
    return t;
  };
  TVPQEDOCompareQtyRecordDynArray bill, norm;
  for (int i = 0; i < 20000; ++i) {
    bill.push_back(EDOReport(static_cast<std::int32_t>(rng() % 3000),
                             static_cast<std::int32_t>(rng() % 40), text()));
    bill.back().EDOIDsA = text();
  }
  for (int i = 0; i < 500; ++i) norm.push_back(EDOReport(i % 7, i % 3, text()));
  TVPQEDOCompareBQWorkQtyRecordDynArray bq;
  TVPQEDOCompareWorkQtyRecordDynArray work;
  for (int i = 0; i < 3000; ++i) {
    bq.push_back(BQWork(static_cast<std::int32_t>(rng() % 500), i % 40, text()));
    work.push_back(NormWork(static_cast<std::int32_t>(rng() % 500), i % 40, text()));
  }
  auto pointers = [](const auto& rows) {
    std::vector<const typename std::decay_t<decltype(rows)>::value_type*> out;
    for (const auto& r : rows) out.push_back(&r);
    return out;
  };
  auto fill = [&](TVPQCompareQtyManager& store, bool together) {
    store.ClearEDOTables();
    if (!together) {
      for (const auto& r : bill) store.AddEDOReportQty(true, r);
      for (const auto& r : norm) store.AddEDOReportQty(false, r);
      for (const auto& r : bq) store.AddBQEDOWorkQty(r);
      for (const auto& r : work) store.AddNormEDOWorkQty(r);
      return;
    }
    store.AddEDOReportQtys(true, pointers(bill));
    store.AddEDOReportQtys(false, pointers(norm));
    store.AddBQEDOWorkQtys(pointers(bq));
    store.AddNormEDOWorkQtys(pointers(work));
  };
  // The file up to its end offset: what lies past it is no page.
  auto liveBytes = [](TTestFile& file) {
    const std::string bytes = file.Bytes();
    std::int32_t end = 0;
    std::memcpy(&end, bytes.data() + 12, 4);
    return bytes.substr(0, static_cast<std::size_t>(end));
  };
  auto expectSameRecords = [](TVPQCompareQtyManager& a, TVPQCompareQtyManager& b) {
    for (bool isBill : {true, false})
      EXPECT_EQ(a.ReadEDOReportQty(isBill), b.ReadEDOReportQty(isBill));
    EXPECT_EQ(a.ReadBQEDOWorkQty(), b.ReadBQEDOWorkQty());
    EXPECT_EQ(a.ReadNormEDOWorkQty(), b.ReadNormEDOWorkQty());
  };
  // Seven threads share a stretch among six encoders, unevenly.
  TTestFile single, oneThread, threads, sevenThreads;
  std::size_t firstFill[2] = {0, 0};
  for (int round = 0; round < 2; ++round) {
    for (auto [file, together, threadCount] :
         {std::tuple{&single, false, 1}, std::tuple{&oneThread, true, 1},
          std::tuple{&threads, true, 4}, std::tuple{&sevenThreads, true, 7}}) {
      SetRunThreadCount(threadCount);
      TVPQCompareQtyManager store;
      store.Open(*file);
      fill(store, together);
      store.Close();
    }
    SetRunThreadCount(kDefaultRunThreadCount);
    ASSERT_EQ(liveBytes(threads), liveBytes(oneThread)) << round;
    ASSERT_EQ(liveBytes(sevenThreads), liveBytes(oneThread)) << round;
    {
      TVPQCompareQtyManager a, b;
      a.Open(single);
      b.Open(threads);
      expectSameRecords(a, b);
      EXPECT_EQ(b.ReadEDOReportQty(true).size(), bill.size());
    }
    // Cleared and filled again, the store takes the room of its first fill: a clear leaves no
    // page behind (chained blocks' and the trees' pages included).
    for (auto [i, file] : {std::pair{0, &single}, std::pair{1, &threads}}) {
      if (round == 0) firstFill[i] = liveBytes(*file).size();
      EXPECT_EQ(liveBytes(*file).size(), firstFill[i]) << round;
    }
  }
  // Filled in one go, the tables take records one at a time, in front of equal keys as ever.
  TVPQCompareQtyManager a, b;
  a.Open(single);
  b.Open(threads);
  for (int i = 0; i < 3000; ++i) {
    const auto r = EDOReport(static_cast<std::int32_t>(rng() % 3000), i % 40, text());
    a.AddEDOReportQty(true, r);
    b.AddEDOReportQty(true, r);
    a.AddBQEDOWorkQty(bq[i]);
    b.AddBQEDOWorkQty(bq[i]);
  }
  expectSameRecords(a, b);
  a.Close();
  b.Close();
  a.Open(single);
  b.Open(threads);
  expectSameRecords(a, b);
  EXPECT_EQ(b.ReadEDOReportQty(true).size(), bill.size() + 3000);
  b.ClearEDOTables();
  EXPECT_TRUE(b.ReadEDOReportQty(true).empty());
  EXPECT_TRUE(b.ReadBQEDOWorkQty().empty());
  b.AddEDOReportQtys(true, pointers(norm));
  EXPECT_EQ(b.ReadEDOReportQty(true), a.ReadEDOReportQty(false));
}

TEST(CompareQtyStore, ReadersRunBesideAWriter) {
  TTestTempFolder dir;
  TVPQCompareQtyManager store;
  store.Open(dir / "CompareResult.Qty");
  constexpr int kRecords = 300;
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      std::size_t seen = 0;
      while (!done) {
        const auto records = store.ReadEDOReportQty(true);
        if (records.size() < seen) ++wrong;
        seen = records.size();
        for (const auto& r : records)
          if (r != EDOReport(r.GroupID, 0, std::to_string(r.GroupID))) ++wrong;
      }
    });
  for (int i = 0; i < kRecords; ++i)
    store.AddEDOReportQty(true, EDOReport(i, 0, std::to_string(i)));
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(store.ReadEDOReportQty(true).size(), static_cast<std::size_t>(kRecords));
}

}  // namespace
}  // namespace vpq
