// The paged block store (page manager, block manager, B+ tree) against SQLite on the same
// work: 1,000,000 integer keys with 40-byte values inserted in random order, as many point
// lookups, a full scan in key order (also of both stores written in key order), and deleting
// half of the keys. SQLite gets a table with
// an integer primary key, no journal, one transaction per phase (reads too, so that it does
// not lock the file per statement) and prepared statements.
// Both stores live in files in the temporary folder, named for the process so that two runs
// at once never share one, and removed when it ends; closing (and its sync) is timed with
// the phase that wrote.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/file_utils.h"
#include "base/stream.h"
#include "platform/block_manager.h"
#include "platform/bp_tree.h"
#include "platform/heap_policy.h"
#include "platform/large_alloc.h"
#include "platform/page_manager.h"

namespace {

constexpr std::int32_t kKeys = 1000000;
constexpr std::int32_t kValueSize = 40;
// Scans run this often in one process: the mean is what a program scanning its stores again
// and again sees; first_ms is the first scan alone (the process's memory still cold).
constexpr int kScanRounds = 5;

// The heap policy the program sets at start (freed memory kept for the next use);
// BENCH_DEFAULT_HEAP=1 measures with the C library's own.
const bool kHeapPolicy = std::getenv("BENCH_DEFAULT_HEAP") == nullptr && base::KeepFreedHeap();

// Times the first round of a benchmark loop apart.
class TFirstRound {
 public:
  void Next() {
    const auto now = std::chrono::steady_clock::now();
    if (FRounds++ == 1) FFirst = std::chrono::duration<double, std::milli>(now - FStart).count();
    if (FRounds == 1) FStart = now;
  }
  void Report(benchmark::State& state) {
    Next();
    state.counters["first_ms"] = FFirst;
    state.counters["kept_heap"] = kHeapPolicy;
  }

 private:
  int FRounds = 0;
  double FFirst = 0;
  std::chrono::steady_clock::time_point FStart;
};

const std::vector<std::int32_t>& ShuffledKeys() {
  static const std::vector<std::int32_t> keys = [] {
    std::vector<std::int32_t> k(kKeys);
    std::iota(k.begin(), k.end(), 0);
    std::shuffle(k.begin(), k.end(), std::mt19937(12345));
    return k;
  }();
  return keys;
}

void ValueOf(std::int32_t key, char* out) {
  for (int i = 0; i < kValueSize; ++i) out[i] = static_cast<char>('A' + (key + i) % 26);
}

std::string TempPath(const char* name) {
  std::string file = "bench_block_store_";
  file.append(std::to_string(::getpid())).append("_").append(name);
  return base::IncludeTrailingPathDelimiter(base::GetTempPath()) + file;
}

// A file written once for the whole run, removed at its end.
struct TRunFile {
  std::string Path;
  explicit TRunFile(std::string path) : Path(std::move(path)) {}
  TRunFile(const TRunFile&) = delete;
  TRunFile& operator=(const TRunFile&) = delete;
  ~TRunFile() {
    std::error_code ignored;
    std::filesystem::remove(Path, ignored);
  }
};

// ---- the block store: a table as the stores build it ----

struct TBlockTable {
  std::unique_ptr<base::TFileStream> Stream;
  std::unique_ptr<zeb::TPageManager> Pages;
  std::unique_ptr<zeb::TBlockManager> Blocks;
  std::unique_ptr<zeb::TBPTree> Tree;

  TBlockTable(const std::string& path, bool create,
              std::int32_t frames = zeb::kDefaultFrameCapacity) {
    Stream = std::make_unique<base::TFileStream>(
        path, create ? base::TFileMode::Create : base::TFileMode::OpenReadWrite);
    Pages = std::make_unique<zeb::TPageManager>(*Stream, 8, create, frames);
    std::int32_t roots[2] = {};
    Pages->ReadGlobalData(0, roots, 8);
    Blocks = std::make_unique<zeb::TBlockManager>(*Pages, roots[0]);
    Blocks->OnFirstPageChanged = [this](zeb::TBlockManager&, std::int32_t page) {
      Pages->WriteGlobalData(0, &page, 4);
    };
    Tree = std::make_unique<zeb::TBPTree>(*Pages, roots[1],
                                          std::make_unique<zeb::TIntegerBPTreeNode>());
    Tree->OnRootChanged = [this](zeb::TBPTree&, std::int32_t page) {
      Pages->WriteGlobalData(4, &page, 4);
    };
  }
  void Close() {
    Tree.reset();
    Blocks.reset();
    Pages->Close();
    Pages.reset();
    Stream.reset();
  }
  void Put(std::int32_t key, const char* value) {
    const zeb::TBlockAddress a = Blocks->AllocBlock(kValueSize);
    Blocks->WriteBlock(a, 0, value, kValueSize);
    Tree->Insert(&key, a);
  }
};

void FillBlockStore(const std::string& path, const std::vector<std::int32_t>& keys) {
  TBlockTable table(path, true);
  char value[kValueSize];
  for (std::int32_t key : keys) {
    ValueOf(key, value);
    table.Put(key, value);
  }
  table.Close();
}

const std::string& PopulatedBlockStore() {
  static const TRunFile file{TempPath("shuffled.hqb")};
  [[maybe_unused]] static const bool written = (FillBlockStore(file.Path, ShuffledKeys()), true);
  return file.Path;
}

// The same keys written in ascending order, as the program's stores are written (element by
// element): each block lies beside the block of the next key.
const std::vector<std::int32_t>& AscendingKeys() {
  static const std::vector<std::int32_t> keys = [] {
    std::vector<std::int32_t> k(kKeys);
    std::iota(k.begin(), k.end(), 0);
    return k;
  }();
  return keys;
}

const std::string& PopulatedBlockStoreInOrder() {
  static const TRunFile file{TempPath("in_order.hqb")};
  [[maybe_unused]] static const bool written = (FillBlockStore(file.Path, AscendingKeys()), true);
  return file.Path;
}

// ---- SQLite ----

struct TSqlite {
  sqlite3* Db = nullptr;
  explicit TSqlite(const std::string& path) {
    if (sqlite3_open(path.c_str(), &Db) != SQLITE_OK) throw std::runtime_error("sqlite open");
    Exec("PRAGMA journal_mode=OFF");
  }
  ~TSqlite() { sqlite3_close(Db); }
  void Exec(const char* sql) {
    if (sqlite3_exec(Db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(Db));
    }
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(Db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(Db));
    }
    return stmt;
  }
};

void SqliteInsertAll(const std::string& path,
                     const std::vector<std::int32_t>& keys = ShuffledKeys()) {
  std::remove(path.c_str());
  TSqlite db(path);
  db.Exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v BLOB NOT NULL)");
  db.Exec("BEGIN");
  sqlite3_stmt* insert = db.Prepare("INSERT INTO t (k, v) VALUES (?, ?)");
  char value[kValueSize];
  for (std::int32_t key : keys) {
    ValueOf(key, value);
    sqlite3_bind_int(insert, 1, key);
    sqlite3_bind_blob(insert, 2, value, kValueSize, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("sqlite insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  db.Exec("COMMIT");
}

const std::string& PopulatedSqlite() {
  static const TRunFile file{TempPath("shuffled.sqlite")};
  [[maybe_unused]] static const bool written = (SqliteInsertAll(file.Path), true);
  return file.Path;
}

const std::string& PopulatedSqliteInOrder() {
  static const TRunFile file{TempPath("in_order.sqlite")};
  [[maybe_unused]] static const bool written = (SqliteInsertAll(file.Path, AscendingKeys()), true);
  return file.Path;
}

// ---- insert ----

void BM_Insert_BlockStore(benchmark::State& state) {
  const std::string path = TempPath("insert.hqb");
  for (auto _ : state) {
    TBlockTable table(path, true);
    char value[kValueSize];
    for (std::int32_t key : ShuffledKeys()) {
      ValueOf(key, value);
      table.Put(key, value);
    }
    table.Close();
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
  std::filesystem::remove(path);
}

void BM_Insert_Sqlite(benchmark::State& state) {
  const std::string path = TempPath("insert.sqlite");
  for (auto _ : state) SqliteInsertAll(path);
  state.SetItemsProcessed(state.iterations() * kKeys);
  std::filesystem::remove(path);
}

// ---- point lookups ----

void BM_Lookup_BlockStore(benchmark::State& state) {
  TBlockTable table(PopulatedBlockStore(), false);
  std::int64_t bytes = 0;
  std::vector<std::uint8_t> block;  // kept from read to read, as SQLite keeps its row buffer
  for (auto _ : state) {
    for (std::int32_t key : ShuffledKeys()) {
      const auto found = table.Tree->FindEqual(&key);
      table.Blocks->ReadBlock(found->GetItem(0).Value, block);
      bytes += static_cast<std::int64_t>(block.size());
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_Lookup_Sqlite(benchmark::State& state) {
  TSqlite db(PopulatedSqlite());
  db.Exec("BEGIN");
  sqlite3_stmt* select = db.Prepare("SELECT v FROM t WHERE k = ?");
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (std::int32_t key : ShuffledKeys()) {
      sqlite3_bind_int(select, 1, key);
      if (sqlite3_step(select) != SQLITE_ROW) throw std::runtime_error("sqlite lookup");
      bytes += sqlite3_column_bytes(select, 0);
      benchmark::DoNotOptimize(sqlite3_column_blob(select, 0));
      sqlite3_reset(select);
    }
  }
  sqlite3_finalize(select);
  db.Exec("COMMIT");
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kKeys);
}

// ---- full scan in key order ----

// Reads every block in key order; the bytes read.
std::int64_t ReadAllInKeyOrder(TBlockTable& table, std::vector<std::uint8_t>& block) {
  const std::int32_t low = std::numeric_limits<std::int32_t>::min();
  const std::int32_t high = std::numeric_limits<std::int32_t>::max();
  const auto all = table.Tree->FindRange(&low, &high, true, true);
  std::int64_t bytes = 0;
  for (std::int32_t i = 0; i < all->GetCount(); ++i) {
    table.Blocks->ReadBlock(all->GetItem(i).Value, block);
    bytes += static_cast<std::int64_t>(block.size());
  }
  return bytes;
}

void ScanBlockStore(benchmark::State& state, const std::string& path) {
  TBlockTable table(path, false, static_cast<std::int32_t>(state.range(0)));
  std::int64_t bytes = 0;
  std::vector<std::uint8_t> block;  // kept from read to read
  TFirstRound first;
  for (auto _ : state) {
    first.Next();
    bytes += ReadAllInKeyOrder(table, block);
  }
  first.Report(state);
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kKeys);
}

// The same scan with the key walk handing over the block addresses leaf by leaf and the
// blocks read together: each page once, in page order, neighbouring pages with one read.
void BM_ScanBatched_BlockStore(benchmark::State& state) {
  TBlockTable table(PopulatedBlockStore(), false, static_cast<std::int32_t>(state.range(0)));
  std::int64_t bytes = 0;
  double rangeSeconds = 0;
  TFirstRound first;
  for (auto _ : state) {
    first.Next();
    const std::int32_t low = std::numeric_limits<std::int32_t>::min();
    const std::int32_t high = std::numeric_limits<std::int32_t>::max();
    const auto start = std::chrono::steady_clock::now();
    std::vector<zeb::TBlockAddress, zeb::TLargeAllocator<zeb::TBlockAddress>> addresses;
    table.Tree->ScanRange(
        &low, &high, true, true,
        [&](const std::uint8_t*, const zeb::TBlockAddress* values, std::int32_t n) {
          addresses.insert(addresses.end(), values, values + n);
        });
    rangeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    table.Blocks->ReadBlocks(addresses,
                             [&](std::size_t, const std::uint8_t* data, std::int32_t size) {
                               benchmark::DoNotOptimize(data);
                               bytes += size;
                             });
  }
  first.Report(state);
  // The key walk alone, to tell it from the block reads.
  state.counters["range_ms"] = rangeSeconds * 1000 / static_cast<double>(state.iterations());
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_Scan_BlockStore(benchmark::State& state) {
  ScanBlockStore(state, PopulatedBlockStore());
}

void BM_ScanInOrder_BlockStore(benchmark::State& state) {
  ScanBlockStore(state, PopulatedBlockStoreInOrder());
}

void ScanSqlite(benchmark::State& state, const std::string& path) {
  TSqlite db(path);
  db.Exec("BEGIN");
  sqlite3_stmt* scan = db.Prepare("SELECT k, v FROM t ORDER BY k");
  std::int64_t bytes = 0;
  TFirstRound first;
  for (auto _ : state) {
    first.Next();
    while (sqlite3_step(scan) == SQLITE_ROW) {
      bytes += sqlite3_column_bytes(scan, 1);
      benchmark::DoNotOptimize(sqlite3_column_blob(scan, 1));
    }
    sqlite3_reset(scan);
  }
  first.Report(state);
  sqlite3_finalize(scan);
  db.Exec("COMMIT");
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_Scan_Sqlite(benchmark::State& state) {
  ScanSqlite(state, PopulatedSqlite());
}

void BM_ScanInOrder_Sqlite(benchmark::State& state) {
  ScanSqlite(state, PopulatedSqliteInOrder());
}

// A single scan of a store just opened, round after round: each reads the file's view and
// checks its pages anew, as the first scan of a process does.
void BM_ScanOnce_BlockStore(benchmark::State& state) {
  const std::string& path = PopulatedBlockStore();
  std::int64_t bytes = 0;
  std::vector<std::uint8_t> block;
  for (auto _ : state) {
    TBlockTable table(path, false);
    bytes += ReadAllInKeyOrder(table, block);
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_ScanOnce_Sqlite(benchmark::State& state) {
  const std::string& path = PopulatedSqlite();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    TSqlite db(path);
    db.Exec("BEGIN");
    sqlite3_stmt* scan = db.Prepare("SELECT k, v FROM t ORDER BY k");
    while (sqlite3_step(scan) == SQLITE_ROW) {
      bytes += sqlite3_column_bytes(scan, 1);
      benchmark::DoNotOptimize(sqlite3_column_blob(scan, 1));
    }
    sqlite3_finalize(scan);
    db.Exec("COMMIT");
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kKeys);
}

// ---- delete every other key ----

void BM_DeleteHalf_BlockStore(benchmark::State& state) {
  const std::string path = TempPath("delete.hqb");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(PopulatedBlockStore(), path,
                               std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    TBlockTable table(path, false, static_cast<std::int32_t>(state.range(0)));
    for (std::int32_t key : ShuffledKeys()) {
      if (key % 2 != 0) continue;
      const auto found = table.Tree->FindEqual(&key);
      const zeb::TBlockAddress a = found->GetItem(0).Value;
      table.Tree->Delete(&key, a);
      table.Blocks->FreeBlock(a);
    }
    table.Close();
  }
  state.SetItemsProcessed(state.iterations() * kKeys / 2);
  std::filesystem::remove(path);
}

void BM_DeleteHalf_Sqlite(benchmark::State& state) {
  const std::string path = TempPath("delete.sqlite");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(PopulatedSqlite(), path,
                               std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    TSqlite db(path);
    db.Exec("BEGIN");
    sqlite3_stmt* del = db.Prepare("DELETE FROM t WHERE k = ?");
    for (std::int32_t key : ShuffledKeys()) {
      if (key % 2 != 0) continue;
      sqlite3_bind_int(del, 1, key);
      if (sqlite3_step(del) != SQLITE_DONE) throw std::runtime_error("sqlite delete");
      sqlite3_reset(del);
    }
    sqlite3_finalize(del);
    db.Exec("COMMIT");
  }
  state.SetItemsProcessed(state.iterations() * kKeys / 2);
  std::filesystem::remove(path);
}

// ---- the page cache's hit path ----

// Locking and releasing pages that are all in the cache.
void BM_CacheHit_LockRelease(benchmark::State& state) {
  TBlockTable table(PopulatedBlockStore(), false);
  const std::int32_t leaf = table.Tree->FirstLeaf();
  std::vector<std::int32_t> pages;
  for (std::int32_t id = leaf; id != 0 && pages.size() < 256;) {
    zeb::TPageGuard page(*table.Pages, id);
    pages.push_back(id);
    id = page->NextPage();
  }
  for (std::int32_t id : pages) zeb::TPageGuard warm(*table.Pages, id);
  std::size_t i = 0;
  for (auto _ : state) {
    zeb::TPageGuard page(*table.Pages, pages[i++ & 255]);
    benchmark::DoNotOptimize(page.Buffer()[20]);
  }
  state.SetItemsProcessed(state.iterations());
}

// One cached record looked up again and again, against the same in SQLite.
void BM_CacheHit_Lookup_BlockStore(benchmark::State& state) {
  TBlockTable table(PopulatedBlockStore(), false);
  const std::int32_t key = 4242;
  for (auto _ : state) {
    const auto found = table.Tree->FindEqual(&key);
    benchmark::DoNotOptimize(table.Blocks->ReadBlock(found->GetItem(0).Value));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CacheHit_Lookup_Sqlite(benchmark::State& state) {
  TSqlite db(PopulatedSqlite());
  db.Exec("BEGIN");
  sqlite3_stmt* select = db.Prepare("SELECT v FROM t WHERE k = ?");
  for (auto _ : state) {
    sqlite3_bind_int(select, 1, 4242);
    if (sqlite3_step(select) != SQLITE_ROW) throw std::runtime_error("sqlite lookup");
    benchmark::DoNotOptimize(sqlite3_column_blob(select, 0));
    sqlite3_reset(select);
  }
  sqlite3_finalize(select);
  db.Exec("COMMIT");
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Insert_BlockStore)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert_Sqlite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_BlockStore)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_Sqlite)->Iterations(1)->Unit(benchmark::kMillisecond);
// The argument is the page cache's capacity in frames: 1024 as every store uses it, and
// 32768 (128 MiB), room for the whole file. Batched reads pass their pages through a small
// ring of frames, so only the key walk's pages stay; single reads of pages not cached take no
// frame at all; first_ms of a fresh process shows what filling a large cache, or mapping the
// file and checking its pages once, costs.
BENCHMARK(BM_Scan_BlockStore)
    ->Arg(1024)
    ->Arg(32768)
    ->Iterations(kScanRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanBatched_BlockStore)
    ->Arg(1024)
    ->Arg(32768)
    ->Iterations(kScanRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_Sqlite)->Iterations(kScanRounds)->Unit(benchmark::kMillisecond);
// Timed on the clock, with the CPU time of every thread beside it: a store's first single reads
// of a large file have its pages read ahead on a helper thread.
BENCHMARK(BM_ScanOnce_BlockStore)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanOnce_Sqlite)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
// The single-read scan over stores written in key order.
BENCHMARK(BM_ScanInOrder_BlockStore)
    ->Arg(1024)
    ->Arg(32768)
    ->Iterations(kScanRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanInOrder_Sqlite)->Iterations(kScanRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteHalf_BlockStore)
    ->Arg(1024)
    ->Arg(32768)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteHalf_Sqlite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheHit_LockRelease);
BENCHMARK(BM_CacheHit_Lookup_BlockStore);
BENCHMARK(BM_CacheHit_Lookup_Sqlite);

}  // namespace
