// "CompareResult.Qty": a paged block-store file with an 88-byte global data area holding
// the roots of its nine tables:
//
//   offset  size  content
//   8k      4     first block page of table k's records (0: none), little-endian int32
//   8k + 4  4     root page of table k's B+ tree (0: empty)
//   72      16    no table; zero
//
//   k  table                                  key (first half, second half)
//   0  drawn-element report quantities, bill  GroupID, FloorID
//   1  drawn-element report quantities, norm  GroupID, FloorID
//   2  drawn-element bill work quantities     ItemRef, FloorID
//   3  drawn-element norm work quantities     stored item 1, FloorID
//   4  bill report rows                       ReportNo, ReportNo
//   5  norm report rows                       ReportNo, ReportNo
//   6  first-calculation element types, bill  GroupIndex, ElementTypeID
//   7  first-calculation element types, norm  GroupIndex, ElementTypeID
//   8  element-type report rows               GroupNo, ElementTypeID
//
// Tree keys are 8 bytes, two little-endian int32 compared as signed, duplicates allowed;
// the value of an entry is the block holding the record's stored form
// (compare_record_codec.cpp).

#include "compare/compare_qty_store.h"

#include <algorithm>
#include <optional>

#include "base/file_utils.h"
#include "base/stream.h"
#include "compare/parallel_floors.h"

namespace vpq {

namespace {

// Records encoded ahead per stretch: enough that handing a stretch to the pool's threads is
// paid rarely, few enough that the two stretches' bytes (the one written, the one encoded)
// stay about three megabytes. The save comes when a comparison holds the most, and the
// encoders' buffers are fresh memory of their threads' heaps: stretches of 16,384 records
// held some thirteen megabytes. A stretch is encoded by every thread of the run but the one
// writing: nothing else runs while the save fills the store, and on the huge comparison
// three threads encoding kept the writing one waiting for most of the fill (the encoding
// took some 1.3 s of CPU, the writing 0.56 s).
constexpr std::size_t kStretchRecords = 4096;

// Records a task encodes of a stretch: the stretch shared among the threads beside the one
// writing (at least one, also when the run uses one thread and the tasks run in turn).
std::size_t TaskRecords() {
  const auto encoders = static_cast<std::size_t>(std::max(1, RunThreadCount() - 1));
  return (kStretchRecords + encoders - 1) / encoders;
}

// The store's file layer: its working copy is written, never forced to the disk (see Open).
// Forcing it made a large comparison's save wait until hundreds of megabytes reached the disk,
// for a file that only the save itself reads again.
class TWorkingCopyFile final : public zeb::TStreamPagedFile {
 public:
  using zeb::TStreamPagedFile::TStreamPagedFile;
  void Sync() override {}
};

}  // namespace

template <class TRecord, class TKeyOf>
void TORVAFileBaseTable::AppendAll(std::span<const TRecord* const> records, TKeyOf keyOf,
                                   const std::function<void()>& beforeWriting) {
  // Two sets of batches: while one stretch is written (serially, the first task), the tasks
  // after it encode the next stretch into the other set. The batches are written in record
  // order, so the file is the same whatever the thread count.
  std::vector<TBlockBatch> writing, encoding;
  std::size_t toWrite = 0;
  // Made once the tables are cleared: an empty table is filled in one go.
  std::optional<TFill> fill;
  const std::size_t taskRecords = TaskRecords();
  for (std::size_t first = 0;; first += kStretchRecords) {
    const std::size_t count =
        first < records.size() ? std::min(kStretchRecords, records.size() - first) : 0;
    const std::size_t tasks = (count + taskRecords - 1) / taskRecords;
    if (encoding.size() < tasks) encoding.resize(tasks);
    ForEachTask(tasks + 1, [&](std::size_t task) {
      if (task == 0) {
        if (first == 0) {
          if (beforeWriting) beforeWriting();
          fill.emplace(*this, records.size());
        }
        for (std::size_t i = 0; i < toWrite; ++i) fill->Add(writing[i]);
        return;
      }
      --task;
      // Filled apart from its neighbours in the array (which other threads fill).
      TBlockBatch batch;
      std::swap(batch, encoding[task]);
      batch.Clear();
      const std::size_t begin = first + task * taskRecords;
      const std::size_t end = std::min(begin + taskRecords, first + count);
      for (std::size_t i = begin; i < end; ++i) {
        const TRecord& record = *records[i];
        EncodeCompareRecordTo(record, batch.Bytes);
        batch.Ends.push_back(batch.Bytes.size());
        const auto [id, hash] = keyOf(record);
        batch.AddKey(id, hash);
      }
      std::swap(batch, encoding[task]);
    });
    if (count == 0) break;
    std::swap(writing, encoding);
    toWrite = tasks;
  }
  fill->Finish();
}

TVPQCompareQtyManager::TVPQCompareQtyManager() = default;

TVPQCompareQtyManager::~TVPQCompareQtyManager() {
  try {
    Close();
  } catch (...) {
    // The page manager has marked the file as not closed; a later open refuses it.
  }
}

void TVPQCompareQtyManager::Open(const std::string& fileName) {
  Close();
  const bool exists = base::FileExists(fileName);
  // Declared in this order so that a refusal below destroys the page manager (which still
  // reads and writes the stream while it closes) before the file layer and the stream.
  auto stream = std::make_unique<base::TFileStream>(
      fileName, exists ? base::TFileMode::OpenReadWrite : base::TFileMode::Create);
  std::unique_ptr<zeb::IPagedFile> file = std::make_unique<TWorkingCopyFile>(*stream);
  auto pages =
      std::make_unique<zeb::TPageManager>(*file, GetGlobalDataSize(), !exists,
                                          zeb::kDefaultFrameCapacity, zeb::kDefaultMinIdleFrames);
  OpenOn(stream, file, pages);
}

void TVPQCompareQtyManager::Open(zeb::IPagedFile& file) {
  Close();
  std::unique_ptr<base::TFileStream> noStream;
  std::unique_ptr<zeb::IPagedFile> noFile;
  auto pages =
      std::make_unique<zeb::TPageManager>(file, GetGlobalDataSize(), file.Size() == 0,
                                          zeb::kDefaultFrameCapacity, zeb::kDefaultMinIdleFrames);
  OpenOn(noStream, noFile, pages);
}

void TVPQCompareQtyManager::OpenOn(std::unique_ptr<base::TFileStream>& stream,
                                   std::unique_ptr<zeb::IPagedFile>& file,
                                   std::unique_ptr<zeb::TPageManager>& pageManager) {
  // The store takes them only once every table is made; until then they stay the caller's,
  // who destroys the page manager first.
  try {
    MakeTables(*pageManager);
  } catch (...) {
    // A damaged root fails its table; the tables made before must not outlive the pages.
    ReleaseTables();
    throw;
  }
  FStream = std::move(stream);
  FFile = std::move(file);
  FPageManager = std::move(pageManager);
}

void TVPQCompareQtyManager::MakeTables(zeb::TPageManager& pages) {
  FEDOReportBill = std::make_unique<TVPQEDOReportQtyTable>(pages, 0, FLock);
  FEDOReportNorm = std::make_unique<TVPQEDOReportQtyTable>(pages, 8, FLock);
  FBQEDOWork = std::make_unique<TVPQBQEDOWorkQtyTable>(pages, 16, FLock);
  FNormEDOWork = std::make_unique<TVPQNormEDOWorkQtyTable>(pages, 24, FLock);
  FBillReport = std::make_unique<TVPQBQWorkCompareReportQtyTable>(pages, 32, FLock);
  FNormReport = std::make_unique<TVPQNormWorkCompareReportQtyTable>(pages, 40, FLock);
  FEntOriginalBill = std::make_unique<TVPQEntOriginalReportQtyTable>(pages, 48, FLock);
  FEntOriginalNorm = std::make_unique<TVPQEntOriginalReportQtyTable>(pages, 56, FLock);
  FEntCompareReport = std::make_unique<TVPQEntCompareReportQtyTable>(pages, 64, FLock);
}

void TVPQCompareQtyManager::ReleaseTables() noexcept {
  FEDOReportBill.reset();
  FEDOReportNorm.reset();
  FBQEDOWork.reset();
  FNormEDOWork.reset();
  FBillReport.reset();
  FNormReport.reset();
  FEntOriginalBill.reset();
  FEntOriginalNorm.reset();
  FEntCompareReport.reset();
}

void TVPQCompareQtyManager::Close() {
  // Tables first: they must be gone before their page manager closes.
  ReleaseTables();
  // The file layer and the stream go after their page manager.
  auto stream = std::move(FStream);
  auto file = std::move(FFile);
  auto pages = std::move(FPageManager);
  if (pages) pages->Close();
}

template <class TTable>
TTable& TVPQCompareQtyManager::Table(const std::unique_ptr<TTable>& table) const {
  if (!table) throw mxt::EMXTQtyStoreException(kMsgCompareQtyNotOpen);
  return *table;
}

void TVPQCompareQtyManager::AddEDOReportQty(bool isBill, const TVPQEDOCompareQtyRecord& record) {
  Table(isBill ? FEDOReportBill : FEDOReportNorm).Append(record.GroupID, record.FloorID, record);
}

void TVPQCompareQtyManager::AddBQEDOWorkQty(const TVPQEDOCompareBQWorkQtyRecord& record) {
  Table(FBQEDOWork).Append(record.ItemRef, record.FloorID, record);
}

void TVPQCompareQtyManager::AddNormEDOWorkQty(const TVPQEDOCompareWorkQtyRecord& record) {
  Table(FNormEDOWork).Append(record.Item1, record.FloorID, record);
}

void TVPQCompareQtyManager::AddBillReport(const TVPQBillCompareReportQtyRecord& record) {
  Table(FBillReport).Append(record.ReportNo, record.ReportNo, record);
}

void TVPQCompareQtyManager::AddNormReport(const TVPQNormCompareReportQtyRecord& record) {
  Table(FNormReport).Append(record.ReportNo, record.ReportNo, record);
}

void TVPQCompareQtyManager::AddEntCompareReport(const TVPQEntCompareReportQtyRecord& record) {
  Table(FEntCompareReport).Append(record.GroupNo, record.ElementTypeID, record);
}

void TVPQCompareQtyManager::AddEntOriginalReport(const TVPQEntTypeOriginalReportQtyRecord& record) {
  Table(record.IsBill ? FEntOriginalBill : FEntOriginalNorm)
      .Append(record.GroupIndex, record.ElementTypeID, record);
}

void TVPQCompareQtyManager::AddEDOReportQtys(
    bool isBill, std::span<const TVPQEDOCompareQtyRecord* const> records, bool clearEDOTables) {
  auto& table = Table(isBill ? FEDOReportBill : FEDOReportNorm);
  std::function<void()> clear;
  if (clearEDOTables) clear = [this] { ClearEDOTables(); };
  table.AppendAll(
      records,
      [](const TVPQEDOCompareQtyRecord& r) {
        return std::pair{r.GroupID, r.FloorID};
      },
      clear);
}

void TVPQCompareQtyManager::AddBQEDOWorkQtys(
    std::span<const TVPQEDOCompareBQWorkQtyRecord* const> records) {
  Table(FBQEDOWork).AppendAll(records, [](const TVPQEDOCompareBQWorkQtyRecord& r) {
    return std::pair{r.ItemRef, r.FloorID};
  });
}

void TVPQCompareQtyManager::AddNormEDOWorkQtys(
    std::span<const TVPQEDOCompareWorkQtyRecord* const> records) {
  Table(FNormEDOWork).AppendAll(records, [](const TVPQEDOCompareWorkQtyRecord& r) {
    return std::pair{r.Item1, r.FloorID};
  });
}

TVPQEDOCompareQtyRecordDynArray TVPQCompareQtyManager::ReadEDOReportQty(bool isBill) {
  return Table(isBill ? FEDOReportBill : FEDOReportNorm).ReadAll<TVPQEDOCompareQtyRecord>();
}

TVPQEDOCompareBQWorkQtyRecordDynArray TVPQCompareQtyManager::ReadBQEDOWorkQty() {
  return Table(FBQEDOWork).ReadAll<TVPQEDOCompareBQWorkQtyRecord>();
}

TVPQEDOCompareWorkQtyRecordDynArray TVPQCompareQtyManager::ReadNormEDOWorkQty() {
  return Table(FNormEDOWork).ReadAll<TVPQEDOCompareWorkQtyRecord>();
}

TVPQBillCompareReportQtyRecordDynArray TVPQCompareQtyManager::ReadBillReports() {
  return Table(FBillReport).ReadAll<TVPQBillCompareReportQtyRecord>();
}

TVPQNormCompareReportQtyRecordDynArray TVPQCompareQtyManager::ReadNormReports() {
  return Table(FNormReport).ReadAll<TVPQNormCompareReportQtyRecord>();
}

TVPQEntCompareReportQtyRecordDynArray TVPQCompareQtyManager::ReadEntCompareReports() {
  return Table(FEntCompareReport).ReadAll<TVPQEntCompareReportQtyRecord>();
}

void TVPQCompareQtyManager::ClearEDOTables() {
  // In the reverse of the order a save writes them: a table written later lies further into
  // the file, and pages at the file's end are freed without moving others into their place.
  Table(FNormEDOWork).Clear();
  Table(FBQEDOWork).Clear();
  Table(FEDOReportNorm).Clear();
  Table(FEDOReportBill).Clear();
}

void TVPQCompareQtyManager::ClearReportTables() {
  Table(FBillReport).Clear();
  Table(FNormReport).Clear();
  Table(FEntCompareReport).Clear();
}

}  // namespace vpq
