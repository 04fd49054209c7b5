// Reading a takeoff project's quantity store: 10,000 drawn elements with four report
// quantities each (40,000 records over the eight part files), read back element by element by
// id and by code; and a table of 400,000 records read whole. The peer is SQLite on one file holding the same encoded records under an
// (id, hash) index, queried with prepared statements inside one read transaction; both sides
// decode every record with the same decoder.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/file_utils.h"
#include "base/str_utils.h"
#include "projects/qty_store.h"

namespace {

// Times two ways of reading the same encoded records, the project's own store and an indexed
// SQLite table. Two fixtures write the records to both sides in one loop, then reopen the store
// and prepare the SELECTs. They are function-local statics that the benchmarks fetch before their
// timed loops, so building them is not measured. Benchmarks on one fixture share its store,
// connection and statements, so a statement must be reset before its next use. A round that yields
// the wrong number of records is reported as an error.
constexpr std::int32_t kElements = 10000;
const std::vector<std::string> kCodes = {"TJ", "MJ", "cd", "墙面积"};

// Derives the fields from the id, so both sides get predictable content: id 100 gives quantity 25
// and expression "L*H-3" (100 % 97 = 3). The records of one element differ in their code alone.
mxt::TMXTReportQtyRecord Record(std::int32_t id, const std::string& code) {
  mxt::TMXTReportQtyRecord r;
  r.Id = id;
  r.Code = code;
  r.Quantity = id * 0.25;
  r.Expression = "L*H-" + std::to_string(id % 97);
  r.Text1 = "m2";
  return r;
}

// Owns the temporary folder, the store in it and the SQLite connection with its two lookups. The
// SQLite handles are raw pointers, so the destructor has to release them.
struct TFixture {
  std::string Folder;
  std::unique_ptr<mxt::TMXTEDOQtyManager> Store;
  sqlite3* Db = nullptr;
  sqlite3_stmt* ById = nullptr;
  sqlite3_stmt* ByCode = nullptr;

  TFixture() {
    Folder = base::IncludeTrailingPathDelimiter(base::GetTempPath()) + "bench_qty_store/";
    // A folder left by an interrupted run must go first: CREATE TABLE fails if the table is
    // already in peer.db.
    std::filesystem::remove_all(Folder);
    std::filesystem::create_directories(Folder);
    Store = mxt::TMXTEDOQtyManagerFactory::CreateForBuild("9.0.7.1858");
    Store->Open(Folder + "ProjData.Qty");
    mxt::TMXTEDOQtyStoreWriter writer(*Store);

    Check(sqlite3_open((Folder + "peer.db").c_str(), &Db));
    // Without a rollback journal a failed load cannot be rolled back, which is acceptable for a
    // file rebuilt on every run.
    Exec("PRAGMA journal_mode=OFF");
    Exec("CREATE TABLE report(id INTEGER, hash INTEGER, data BLOB)");
    Exec("CREATE INDEX report_key ON report(id, hash)");
    // One transaction spans all 40,000 inserts; otherwise each INSERT would commit on its own.
    Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(Db, "INSERT INTO report VALUES(?, ?, ?)", -1, &insert, nullptr));
    for (std::int32_t id = 1; id <= kElements; ++id) {
      for (const auto& code : kCodes) {
        const auto record = Record(id, code);
        writer.AddReportQty(true, record);
        const auto bytes = mxt::EncodeQtyRecord(record, mxt::TMXTQtyLayout::Build1858_7);
        sqlite3_bind_int(insert, 1, id);
        // The hash is stored through a cast to a signed 32-bit integer. The lookup by code must
        // apply the same cast, or large hashes would not match their rows.
        sqlite3_bind_int(insert, 2, static_cast<std::int32_t>(mxt::QtyCodeHash(code)));
        // SQLITE_TRANSIENT makes SQLite copy the blob: the binding survives the reset, while bytes
        // is freed at the end of this pass.
        sqlite3_bind_blob(insert, 3, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(Db));
        // A stepped statement refuses new bindings until it is reset.
        sqlite3_reset(insert);
      }
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
    // Both read from files written and closed, as a project opened for comparison does.
    Store->Close();
    Store->Open(Folder + "ProjData.Qty");
    // With id fixed, the (id, hash) index already yields rows in hash order, so ORDER BY needs no
    // separate sort.
    Check(sqlite3_prepare_v2(Db, "SELECT data FROM report WHERE id = ? ORDER BY hash", -1, &ById,
                             nullptr));
    Check(sqlite3_prepare_v2(Db, "SELECT data FROM report WHERE id = ? AND hash = ?", -1, &ByCode,
                             nullptr));
  }
  // The statements are finalized first because sqlite3_close refuses to close a connection that
  // still has some. Both sides let go of their files before the folder is deleted.
  ~TFixture() {
    sqlite3_finalize(ById);
    sqlite3_finalize(ByCode);
    sqlite3_close(Db);
    Store.reset();
    std::filesystem::remove_all(Folder);
  }
  // Accepts SQLITE_OK alone, so results of sqlite3_step, where SQLITE_DONE means success, must not
  // be passed here. Db can be null if sqlite3_open could not allocate the connection, hence the
  // fixed text.
  void Check(int rc) const {
    if (rc != SQLITE_OK) throw std::runtime_error(Db ? sqlite3_errmsg(Db) : "sqlite");
  }
  void Exec(const char* sql) const { Check(sqlite3_exec(Db, sql, nullptr, nullptr, nullptr)); }

  // The rows of a prepared statement, decoded; keep filters by code.
  std::vector<mxt::TMXTReportQtyRecord> Rows(sqlite3_stmt* statement, const std::string* keep) {
    std::vector<mxt::TMXTReportQtyRecord> records;
    // Any result other than a row ends the loop, so a read that stops early shows up as a wrong
    // count in the benchmark.
    while (sqlite3_step(statement) == SQLITE_ROW) {
      // The blob pointer is valid only until the next step or reset, so the record is decoded
      // before the loop moves on.
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, 0));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, 0));
      auto record = mxt::DecodeQtyRecord<mxt::TMXTReportQtyRecord>(std::span(data, size),
                                                                   mxt::TMXTQtyLayout::Build1858_7);
      // Different codes can share a hash, so a lookup by hash also compares the decoded code. A
      // null keep accepts all rows.
      if (!keep || base::SameText(record.Code, *keep)) records.push_back(std::move(record));
    }
    // Ends the read and lets the caller bind the next key.
    sqlite3_reset(statement);
    return records;
  }
};

// Built on the first call and shared by the four lookup benchmarks; its folder is removed when the
// static is destroyed at exit.
TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

void BM_QtyStore_AllById(benchmark::State& state) {
  auto& f = Fixture();
  for (auto _ : state) {
    std::size_t count = 0;
    for (std::int32_t id = 1; id <= kElements; ++id)
      count += f.Store->GetReportQty(true, id).size();
    if (count != kElements * kCodes.size()) state.SkipWithError("wrong count");
  }
  // Items are records, not lookups: 10,000 ids times 4 codes make 40,000 per round.
  state.SetItemsProcessed(state.iterations() * kElements * kCodes.size());
}
BENCHMARK(BM_QtyStore_AllById)->Unit(benchmark::kMillisecond);

void BM_SQLite_AllById(benchmark::State& state) {
  auto& f = Fixture();
  for (auto _ : state) {
    // Without the explicit transaction each of the 10,000 SELECTs would open and close a read
    // transaction of its own.
    f.Exec("BEGIN");
    std::size_t count = 0;
    for (std::int32_t id = 1; id <= kElements; ++id) {
      sqlite3_bind_int(f.ById, 1, id);
      count += f.Rows(f.ById, nullptr).size();
    }
    f.Exec("COMMIT");
    if (count != kElements * kCodes.size()) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * kElements * kCodes.size());
}
BENCHMARK(BM_SQLite_AllById)->Unit(benchmark::kMillisecond);

// Makes 40,000 lookups a round, one per id and code, against 10,000 in the benchmark by id, for
// the same number of records.
void BM_QtyStore_AllByCode(benchmark::State& state) {
  auto& f = Fixture();
  for (auto _ : state) {
    std::size_t count = 0;
    for (std::int32_t id = 1; id <= kElements; ++id)
      for (const auto& code : kCodes) count += f.Store->GetReportQtyByCode(true, id, code).size();
    if (count != kElements * kCodes.size()) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * kElements * kCodes.size());
}
BENCHMARK(BM_QtyStore_AllByCode)->Unit(benchmark::kMillisecond);

void BM_SQLite_AllByCode(benchmark::State& state) {
  auto& f = Fixture();
  for (auto _ : state) {
    f.Exec("BEGIN");
    std::size_t count = 0;
    for (std::int32_t id = 1; id <= kElements; ++id)
      for (const auto& code : kCodes) {
        sqlite3_bind_int(f.ByCode, 1, id);
        sqlite3_bind_int(f.ByCode, 2, static_cast<std::int32_t>(mxt::QtyCodeHash(code)));
        // Passing the code makes Rows drop records that merely share its hash.
        count += f.Rows(f.ByCode, &code).size();
      }
    f.Exec("COMMIT");
    if (count != kElements * kCodes.size()) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * kElements * kCodes.size());
}
BENCHMARK(BM_SQLite_AllByCode)->Unit(benchmark::kMillisecond);

// ---- the whole table ----

// 100,000 drawn elements with four element report quantities each (400,000 records over the
// eight part files), read whole as the comparison gathers them: every file's table in key
// order, each record decoded. The elements are written in a shuffled order, as a calculation
// writes them floor by floor and type by type rather than by id, so key order is not file
// order on either side. The peer holds the same encoded records in one table under an
// (id, hash) index and reads it in index order inside one read transaction.
constexpr std::int32_t kWholeElements = 100000;
constexpr auto kEntReportLayout = mxt::TMXTQtyLayout::Build1858_6;  // what the 1858.7 reader reads

struct TWholeFixture {
  std::string Folder;
  std::unique_ptr<mxt::TMXTEDOQtyManager> Store;
  sqlite3* Db = nullptr;
  sqlite3_stmt* All = nullptr;

  TWholeFixture() {
    Folder = base::IncludeTrailingPathDelimiter(base::GetTempPath()) + "bench_qty_store_whole/";
    std::filesystem::remove_all(Folder);
    std::filesystem::create_directories(Folder);
    Store = mxt::TMXTEDOQtyManagerFactory::CreateForBuild("9.0.7.1858");
    Store->Open(Folder + "ProjData.Qty");
    mxt::TMXTEDOQtyStoreWriter writer(*Store);
    Check(sqlite3_open((Folder + "peer.db").c_str(), &Db));
    Exec("PRAGMA journal_mode=OFF");
    Exec("CREATE TABLE ent_report(id INTEGER, hash INTEGER, data BLOB)");
    Exec("CREATE INDEX ent_report_key ON ent_report(id, hash)");
    Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(Db, "INSERT INTO ent_report VALUES(?, ?, ?)", -1, &insert, nullptr));
    std::vector<std::int32_t> ids(kWholeElements);
    std::iota(ids.begin(), ids.end(), 1);
    // The fixed seed repeats the same order from run to run with a given standard library. A
    // shuffle only permutes, so each id from 1 to 100,000 still occurs once.
    std::shuffle(ids.begin(), ids.end(), std::mt19937(2024));
    for (const std::int32_t id : ids) {
      for (const auto& code : kCodes) {
        mxt::TMXTEntReportQtyRecord record;
        record.Id = id;
        record.Code = code;
        record.Quantity = id * 0.5;
        // Spreads the elements evenly over types 0 to 39, 2,500 to a type.
        record.ElementTypeId = id % 40;
        record.Text1 = "L*H-" + std::to_string(id % 97);
        record.Text2 = "m2";
        writer.AddEntReport(record);
        // BM_SQLite_ReadAll decodes with this same constant; the two must change together.
        const auto bytes = mxt::EncodeQtyRecord(record, kEntReportLayout);
        sqlite3_bind_int(insert, 1, id);
        sqlite3_bind_int(insert, 2, static_cast<std::int32_t>(mxt::QtyCodeHash(code)));
        sqlite3_bind_blob(insert, 3, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(Db));
        sqlite3_reset(insert);
      }
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
    Store->Close();
    Store->Open(Folder + "ProjData.Qty");
    Check(sqlite3_prepare_v2(Db, "SELECT data FROM ent_report ORDER BY id, hash", -1, &All,
                             nullptr));
  }
  ~TWholeFixture() {
    sqlite3_finalize(All);
    sqlite3_close(Db);
    Store.reset();
    std::filesystem::remove_all(Folder);
  }
  void Check(int rc) const {
    if (rc != SQLITE_OK) throw std::runtime_error(Db ? sqlite3_errmsg(Db) : "sqlite");
  }
  void Exec(const char* sql) const { Check(sqlite3_exec(Db, sql, nullptr, nullptr, nullptr)); }
};

// Kept apart from Fixture() so that a run filtered to the lookups does not build these 400,000
// records.
TWholeFixture& WholeFixture() {
  static TWholeFixture fixture;
  return fixture;
}

// The first round alone (the store's page caches still empty) as first_ms.
class TFirstRound {
 public:
  // Called at the start of each round. The first call stores the start time, the second takes the
  // difference as the first round's time, and later calls change nothing. That time includes
  // freeing the first round's records, which happens before the second call.
  void Next() {
    const auto now = std::chrono::steady_clock::now();
    if (FRounds++ == 1) FFirst = std::chrono::duration<double, std::milli>(now - FStart).count();
    if (FRounds == 1) FStart = now;
  }
  // The extra Next() closes the first round when there was just one. After five rounds it is the
  // sixth call and has no effect.
  void Report(benchmark::State& state) {
    Next();
    state.counters["first_ms"] = FFirst;
  }

 private:
  int FRounds = 0;
  double FFirst = 0;
  std::chrono::steady_clock::time_point FStart;
};

// The 4 is the size of kCodes, which is a run-time vector and cannot be used in a constant; adding
// a code means changing it here too.
constexpr std::size_t kWholeRecords = std::size_t{kWholeElements} * 4;

void BM_QtyStore_ReadAll(benchmark::State& state) {
  auto& f = WholeFixture();
  TFirstRound first;
  for (auto _ : state) {
    first.Next();
    // Starts empty in each round, so the count check covers this round's records alone.
    mxt::TMXTEntReportQtyRecordDynArray records;
    f.Store->GatherEntReport(records);
    if (records.size() != kWholeRecords) state.SkipWithError("wrong count");
  }
  first.Report(state);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWholeRecords));
}
// The count is fixed at five, so the reported mean includes the slower or faster first round that
// first_ms shows separately.
BENCHMARK(BM_QtyStore_ReadAll)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_SQLite_ReadAll(benchmark::State& state) {
  auto& f = WholeFixture();
  TFirstRound first;
  for (auto _ : state) {
    first.Next();
    f.Exec("BEGIN");
    mxt::TMXTEntReportQtyRecordDynArray records;
    records.reserve(kWholeRecords);  // as the store sizes its array once
    while (sqlite3_step(f.All) == SQLITE_ROW) {
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(f.All, 0));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(f.All, 0));
      records.push_back(mxt::DecodeQtyRecord<mxt::TMXTEntReportQtyRecord>(std::span(data, size),
                                                                          kEntReportLayout));
    }
    // Rewinds the query so that the next round starts again at the first row.
    sqlite3_reset(f.All);
    f.Exec("COMMIT");
    if (records.size() != kWholeRecords) state.SkipWithError("wrong count");
  }
  first.Report(state);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWholeRecords));
}
BENCHMARK(BM_SQLite_ReadAll)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
