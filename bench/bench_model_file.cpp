// Saving and loading a model file of 100,000 records (ten fields: integers, doubles, texts),
// and, as the peer, SQLite copying the same table from memory to a file and back with its
// backup API. Both sides write the whole data set and sync it to disk. Beside them, loading
// the field layouts of wide tables alone.
// The backup copies pages and decodes no row, where a model load decodes every cell into its
// column (texts converted, IDs indexed): the copy back followed by one read of every cell of
// every row is the peer that does that work too.
// A model file is deflated and inflated on several threads, where SQLite works on the
// calling thread alone: the saves, loads and copies count the CPU time of every thread of
// the process, and their iterations run by the clock, so that work moved to other threads
// is not left out of the figures.
//
// SQLite is reached through dlopen so that this benchmark needs no link-time dependency; its
// cases are skipped when libsqlite3.so.0 is not installed. The engine is loaded the way the
// program loads it (libZEBEngine.so beside this binary).

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "platform/heap_policy.h"

namespace {

using namespace zeb;

constexpr int kRecords = 100000;

// The heap policy the program sets at start (freed model memory kept for the next load);
// BENCH_DEFAULT_HEAP=1 measures with the C library's own.
const bool kHeapPolicy = std::getenv("BENCH_DEFAULT_HEAP") == nullptr && base::KeepFreedHeap();

std::string TempPath(const std::string& name) {
  std::string file = "bench_model_file_";
  file.append(std::to_string(::getpid())).append("_").append(name);
  return (std::filesystem::temp_directory_path() / file).string();
}

std::string Text(int i) {
  std::string text = "构件 element ";
  return text.append(std::to_string(i * 7919 % 100003));
}

std::string Code(int i) {
  std::string code = "C";
  return code.append(std::to_string(i % 100));
}

std::shared_ptr<IZEBEngine> Engine() {
  return ZEBEngineUtils::GetEngine("");
}

std::shared_ptr<IZEBModel> BuildModel() {
  auto model = Engine()->CreateModel(false);
  auto table = model->CreateDatabase("DB")->CreateTable("Items");
  auto& fields = table->Schema()->Fields();
  fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
  for (const char* name : {"I1", "I2", "I3"})
    fields.Add(TZEBFieldKind::fkNormalData, name, TZEBDataType::dtInteger);
  for (const char* name : {"D1", "D2", "D3"})
    fields.Add(TZEBFieldKind::fkNormalData, name, TZEBDataType::dtFloat);
  fields.Add(TZEBFieldKind::fkNormalData, "S1", TZEBDataType::dtShortString);
  fields.Add(TZEBFieldKind::fkNormalData, "S2", TZEBDataType::dtString);
  fields.Add(TZEBFieldKind::fkNormalData, "S3", TZEBDataType::dtShortString);
  model->SetState(TZEBState::Load);
  for (int i = 1; i <= kRecords; ++i) {
    auto record = table->NewRecord();
    record->SetID(i);
    record = table->Append(record);
    record->SetAsInteger(1, i);
    record->SetAsInteger(2, i * 3);
    record->SetAsInteger(3, -i);
    record->SetAsFloat(4, i * 0.5);
    record->SetAsFloat(5, i / 3.0);
    record->SetAsFloat(6, 1e6 - i);
    record->SetAsString(7, Text(i));
    record->SetAsString(8, Text(i + 1) + " " + Text(i + 2));
    record->SetAsString(9, Code(i));
  }
  model->SetState(TZEBState::Ready);
  return model;
}

IZEBModel& SharedModel() {
  static std::shared_ptr<IZEBModel> model = BuildModel();
  return *model;
}

void BM_ModelFile_Save(benchmark::State& state) {
  IZEBModel& model = SharedModel();
  const std::string path = TempPath("save.ZEB");
  auto saver = Engine()->GetSaver();
  for (auto _ : state) saver->Save(path, model, true, true);
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
  state.SetItemsProcessed(state.iterations() * kRecords);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ModelFile_Save)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ModelFile_Load(benchmark::State& state) {
  const std::string path = TempPath("load.ZEB");
  Engine()->GetSaver()->Save(path, SharedModel(), true, true);
  auto loader = Engine()->GetLoader();
  for (auto _ : state) {
    auto model = Engine()->CreateModel(false);
    loader->Load(path, *model, 0);
    model->SetState(TZEBState::Ready);
    benchmark::DoNotOptimize(model);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  // Memory a loaded model holds per record, beside the raw field data: the ID and numbers at
  // their width, texts as their UTF-8 bytes.
  const std::size_t before = mallinfo2().uordblks;
  {
    auto model = Engine()->CreateModel(false);
    loader->Load(path, *model, 0);
    model->SetState(TZEBState::Ready);
    const std::size_t after = mallinfo2().uordblks;
    state.counters["heap_bytes_per_record"] = static_cast<double>(after - before) / kRecords;
  }
  double raw = 0;
  for (int i = 1; i <= kRecords; ++i)
    raw += 4 + 3 * 4 + 3 * 8 + Text(i).size() + Text(i + 1).size() + 1 + Text(i + 2).size() +
           Code(i).size();
  state.counters["raw_bytes_per_record"] = raw / kRecords;
  state.counters["kept_heap"] = kHeapPolicy;
  std::filesystem::remove(path);
}
BENCHMARK(BM_ModelFile_Load)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// Loading a model file named by ZEB_BENCH_MODEL_FILE (a takeoff side's ProjData.ZEB, for
// one): the time a side's open spends reading its model. The loaded model is freed outside
// the timing.
void BM_ModelFile_LoadNamed(benchmark::State& state) {
  const char* path = std::getenv("ZEB_BENCH_MODEL_FILE");
  if (path == nullptr || !std::filesystem::exists(path)) {
    state.SkipWithError("ZEB_BENCH_MODEL_FILE names no model file");
    return;
  }
  auto loader = Engine()->GetLoader();
  std::shared_ptr<IZEBModel> model;
  for (auto _ : state) {
    state.PauseTiming();
    model.reset();
    model = Engine()->CreateModel(false);
    state.ResumeTiming();
    loader->Load(path, *model, 0);
    model->SetState(TZEBState::Ready);
  }
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_ModelFile_LoadNamed)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Loading a model file of wide tables and no records: the tables' field layouts alone, as
// the program reads them field by field (40 tables of 250 fields, the most a table may have
// being 255).
void BM_ModelFile_LoadWideSchemas(benchmark::State& state) {
  constexpr int kTables = 40, kFields = 250;
  const std::string path = TempPath("wide.ZEB");
  {
    auto model = Engine()->CreateModel(false);
    auto database = model->CreateDatabase("DB");
    for (int t = 0; t < kTables; ++t) {
      auto& fields = database->CreateTable("T" + std::to_string(t))->Schema()->Fields();
      fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
      for (int f = 1; f < kFields; ++f)
        fields.Add(TZEBFieldKind::fkNormalData, "Field" + std::to_string(f),
                   f % 2 ? TZEBDataType::dtInteger : TZEBDataType::dtShortString);
    }
    model->SetState(TZEBState::Ready);
    Engine()->GetSaver()->Save(path, *model, true, true);
  }
  auto loader = Engine()->GetLoader();
  for (auto _ : state) {
    auto model = Engine()->CreateModel(false);
    loader->Load(path, *model, 0);
    model->SetState(TZEBState::Ready);
    benchmark::DoNotOptimize(model);
  }
  state.SetItemsProcessed(state.iterations() * kTables * kFields);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ModelFile_LoadWideSchemas)->Unit(benchmark::kMillisecond);

// ---- SQLite, bound at run time ----

struct TSqlite {
  using Db = void;
  using Stmt = void;
  int (*Open)(const char*, Db**) = nullptr;
  int (*Close)(Db*) = nullptr;
  int (*Exec)(Db*, const char*, void*, void*, char**) = nullptr;
  int (*Prepare)(Db*, const char*, int, Stmt**, const char**) = nullptr;
  int (*BindInt)(Stmt*, int, int) = nullptr;
  int (*BindDouble)(Stmt*, int, double) = nullptr;
  int (*BindText)(Stmt*, int, const char*, int, void (*)(void*)) = nullptr;
  int (*Step)(Stmt*) = nullptr;
  int (*Reset)(Stmt*) = nullptr;
  int (*Finalize)(Stmt*) = nullptr;
  int (*ColumnInt)(Stmt*, int) = nullptr;
  double (*ColumnDouble)(Stmt*, int) = nullptr;
  const unsigned char* (*ColumnText)(Stmt*, int) = nullptr;
  int (*ColumnBytes)(Stmt*, int) = nullptr;
  void* (*BackupInit)(Db*, const char*, Db*, const char*) = nullptr;
  int (*BackupStep)(void*, int) = nullptr;
  int (*BackupFinish)(void*) = nullptr;

  static const TSqlite* Get() {
    static const TSqlite* sqlite = Load();
    return sqlite;
  }

 private:
  template <class T>
  static bool Bind(void* lib, T& slot, const char* name) {
    slot = reinterpret_cast<T>(dlsym(lib, name));
    return slot != nullptr;
  }
  static const TSqlite* Load() {
    void* lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    auto* s = new TSqlite;
    const bool ok =
        Bind(lib, s->Open, "sqlite3_open") && Bind(lib, s->Close, "sqlite3_close") &&
        Bind(lib, s->Exec, "sqlite3_exec") && Bind(lib, s->Prepare, "sqlite3_prepare_v2") &&
        Bind(lib, s->BindInt, "sqlite3_bind_int") &&
        Bind(lib, s->BindDouble, "sqlite3_bind_double") &&
        Bind(lib, s->BindText, "sqlite3_bind_text") && Bind(lib, s->Step, "sqlite3_step") &&
        Bind(lib, s->Reset, "sqlite3_reset") && Bind(lib, s->Finalize, "sqlite3_finalize") &&
        Bind(lib, s->ColumnInt, "sqlite3_column_int") &&
        Bind(lib, s->ColumnDouble, "sqlite3_column_double") &&
        Bind(lib, s->ColumnText, "sqlite3_column_text") &&
        Bind(lib, s->ColumnBytes, "sqlite3_column_bytes") &&
        Bind(lib, s->BackupInit, "sqlite3_backup_init") &&
        Bind(lib, s->BackupStep, "sqlite3_backup_step") &&
        Bind(lib, s->BackupFinish, "sqlite3_backup_finish");
    return ok ? s : nullptr;
  }
};

// SQLITE_TRANSIENT: SQLite copies the bound text.
void (*const kTransient)(void*) = reinterpret_cast<void (*)(void*)>(-1);

void* MemoryDatabase(const TSqlite& sql) {
  void* db = nullptr;
  sql.Open(":memory:", &db);
  sql.Exec(db,
           "create table Items(ID integer primary key, I1 int, I2 int, I3 int, D1 real, "
           "D2 real, D3 real, S1 text, S2 text, S3 text)",
           nullptr, nullptr, nullptr);
  sql.Exec(db, "begin", nullptr, nullptr, nullptr);
  void* insert = nullptr;
  sql.Prepare(db, "insert into Items values(?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
  for (int i = 1; i <= kRecords; ++i) {
    const std::string s1 = Text(i), s2 = Text(i + 1) + " " + Text(i + 2), s3 = Code(i);
    sql.BindInt(insert, 1, i);
    sql.BindInt(insert, 2, i);
    sql.BindInt(insert, 3, i * 3);
    sql.BindInt(insert, 4, -i);
    sql.BindDouble(insert, 5, i * 0.5);
    sql.BindDouble(insert, 6, i / 3.0);
    sql.BindDouble(insert, 7, 1e6 - i);
    sql.BindText(insert, 8, s1.c_str(), -1, kTransient);
    sql.BindText(insert, 9, s2.c_str(), -1, kTransient);
    sql.BindText(insert, 10, s3.c_str(), -1, kTransient);
    sql.Step(insert);
    sql.Reset(insert);
  }
  sql.Finalize(insert);
  sql.Exec(db, "commit", nullptr, nullptr, nullptr);
  return db;
}

void Copy(const TSqlite& sql, void* to, void* from) {
  void* backup = sql.BackupInit(to, "main", from, "main");
  sql.BackupStep(backup, -1);
  sql.BackupFinish(backup);
}

void BM_SQLite_BackupToFile(benchmark::State& state) {
  const TSqlite* sql = TSqlite::Get();
  if (!sql) {
    state.SkipWithError("libsqlite3.so.0 is not installed");
    return;
  }
  void* memory = MemoryDatabase(*sql);
  const std::string path = TempPath("backup.sqlite");
  for (auto _ : state) {
    void* file = nullptr;
    sql->Open(path.c_str(), &file);
    Copy(*sql, file, memory);
    sql->Close(file);
  }
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
  state.SetItemsProcessed(state.iterations() * kRecords);
  sql->Close(memory);
  std::filesystem::remove(path);
}
BENCHMARK(BM_SQLite_BackupToFile)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The copy back from the file, then (readRows) every cell of every row read once: integers
// and doubles as numbers, texts as their bytes.
void SqliteBackupFromFile(benchmark::State& state, bool readRows) {
  const TSqlite* sql = TSqlite::Get();
  if (!sql) {
    state.SkipWithError("libsqlite3.so.0 is not installed");
    return;
  }
  const std::string path = TempPath(readRows ? "restore_rows.sqlite" : "restore.sqlite");
  {
    void* memory = MemoryDatabase(*sql);
    void* file = nullptr;
    sql->Open(path.c_str(), &file);
    Copy(*sql, file, memory);
    sql->Close(file);
    sql->Close(memory);
  }
  for (auto _ : state) {
    void* file = nullptr;
    void* memory = nullptr;
    sql->Open(path.c_str(), &file);
    sql->Open(":memory:", &memory);
    Copy(*sql, memory, file);
    sql->Close(file);
    if (readRows) {
      void* select = nullptr;
      sql->Prepare(memory, "select ID, I1, I2, I3, D1, D2, D3, S1, S2, S3 from Items", -1,
                   &select, nullptr);
      std::int64_t sum = 0;
      double real = 0;
      int rows = 0;
      while (sql->Step(select) == 100) {  // SQLITE_ROW
        for (int c = 0; c < 4; ++c) sum += sql->ColumnInt(select, c);
        for (int c = 4; c < 7; ++c) real += sql->ColumnDouble(select, c);
        for (int c = 7; c < 10; ++c) {
          benchmark::DoNotOptimize(sql->ColumnText(select, c));
          sum += sql->ColumnBytes(select, c);
        }
        ++rows;
      }
      sql->Finalize(select);
      if (rows != kRecords) state.SkipWithError("SQLite read fewer rows than it holds");
      benchmark::DoNotOptimize(sum);
      benchmark::DoNotOptimize(real);
    }
    sql->Close(memory);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  std::filesystem::remove(path);
}

void BM_SQLite_BackupFromFile(benchmark::State& state) {
  SqliteBackupFromFile(state, false);
}
BENCHMARK(BM_SQLite_BackupFromFile)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_SQLite_BackupFromFileReadRows(benchmark::State& state) {
  SqliteBackupFromFile(state, true);
}
BENCHMARK(BM_SQLite_BackupFromFileReadRows)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
