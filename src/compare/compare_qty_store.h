#pragma once

// The comparison quantity store "CompareResult.Qty": the results of the last comparison run
// kept inside the comparison project, in nine tables of one paged block-store file whose
// 88-byte global data area holds the tables' roots. All tables share one read-write lock:
// appends and clears hold it for writing, reads for reading; every encode and decode works
// on its own buffer.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "compare/compare_record_codec.h"
#include "compare/compare_records.h"
#include "platform/page_manager.h"
#include "projects/qty_store.h"

namespace base {
class TFileStream;
}

namespace vpq {

inline constexpr char kMsgCompareQtyNotOpen[] = "比较结果工程量文件未打开";

// A table of the store: records under a key of two int32, read back whole in key order
// (records of equal keys in the order the tree keeps them).
class TORVAFileBaseTable : public mxt::TMXTFileBaseTable {
 public:
  using mxt::TMXTFileBaseTable::TMXTFileBaseTable;

  template <class TRecord>
  void Append(std::int32_t keyFirst, std::int32_t keySecond, const TRecord& record) {
    InsertBlock(keyFirst, static_cast<std::uint32_t>(keySecond), EncodeCompareRecord(record));
  }

  // Appends the records in order: the table reads back as after Append one at a time. Their
  // stored forms are made ahead on the run's threads a stretch at a time, and each stretch is
  // written under one hold of the lock; a table empty when the writing starts is filled in one
  // go (TFill: blocks in a row, the tree built at the end), any other record by record.
  // beforeWriting (when given) runs before the first record is written, while the first
  // stretch is made.
  template <class TRecord, class TKeyOf>
  void AppendAll(std::span<const TRecord* const> records, TKeyOf keyOf,
                 const std::function<void()>& beforeWriting = {});

  template <class TRecord>
  std::vector<TRecord> ReadAll() {
    zeb::TReadLock lock(FLock);
    return DecodeAll<TRecord>(
        [](std::span<const std::uint8_t> block) { return DecodeCompareRecord<TRecord>(block); });
  }
};

// The classes only name the tables.
class TVPQEDOReportQtyTable : public TORVAFileBaseTable {
  using TORVAFileBaseTable::TORVAFileBaseTable;
};
class TVPQBQEDOWorkQtyTable : public TORVAFileBaseTable {
  using TORVAFileBaseTable::TORVAFileBaseTable;
};
class TVPQNormEDOWorkQtyTable : public TORVAFileBaseTable {
  using TORVAFileBaseTable::TORVAFileBaseTable;
};
class TVPQBQWorkCompareReportQtyTable : public TORVAFileBaseTable {
  using TORVAFileBaseTable::TORVAFileBaseTable;
};
class TVPQNormWorkCompareReportQtyTable : public TORVAFileBaseTable {
  using TORVAFileBaseTable::TORVAFileBaseTable;
};
class TVPQEntOriginalReportQtyTable : public TORVAFileBaseTable {
  using TORVAFileBaseTable::TORVAFileBaseTable;
};
class TVPQEntCompareReportQtyTable : public TORVAFileBaseTable {
  using TORVAFileBaseTable::TORVAFileBaseTable;
};

class TVPQCompareQtyManager {
 public:
  TVPQCompareQtyManager();
  ~TVPQCompareQtyManager();
  TVPQCompareQtyManager(const TVPQCompareQtyManager&) = delete;
  TVPQCompareQtyManager& operator=(const TVPQCompareQtyManager&) = delete;

  static constexpr std::int32_t GetGlobalDataSize() { return 88; }

  // Closes, then opens the file, or creates it empty when it does not exist. A file whose
  // global data area is not 88 bytes raises "全局数据大小错误" and the store stays closed.
  // The file is the comparison's working copy in its temporary folder, so it is never forced
  // to the disk: the program opens a comparison afresh from its container, so nothing reads
  // that copy after a crash of the system, and a save forces the container it is packed
  // into. A crash of the program alone still leaves the file marked as not closed.
  void Open(const std::string& fileName);
  // The same over a file layer of the caller's, which must outlive the store; an empty
  // layer gets a new, empty store.
  void Open(zeb::IPagedFile& file);
  // Frees the tables and writes the file back; a failed write raises after everything is
  // closed.
  void Close();
  bool IsOpen() const noexcept { return FPageManager != nullptr; }

  // Appends one record. The calls raise kMsgCompareQtyNotOpen on a closed store.
  void AddEDOReportQty(bool isBill, const TVPQEDOCompareQtyRecord& record);
  void AddBQEDOWorkQty(const TVPQEDOCompareBQWorkQtyRecord& record);
  void AddNormEDOWorkQty(const TVPQEDOCompareWorkQtyRecord& record);
  void AddBillReport(const TVPQBillCompareReportQtyRecord& record);
  void AddNormReport(const TVPQNormCompareReportQtyRecord& record);
  void AddEntCompareReport(const TVPQEntCompareReportQtyRecord& record);
  // The same for many records, in order (see TORVAFileBaseTable::AppendAll).
  // clearEDOTables: the four tables ClearEDOTables clears are cleared first (while the
  // first records are made ready).
  void AddEDOReportQtys(bool isBill, std::span<const TVPQEDOCompareQtyRecord* const> records,
                        bool clearEDOTables = false);
  void AddBQEDOWorkQtys(std::span<const TVPQEDOCompareBQWorkQtyRecord* const> records);
  void AddNormEDOWorkQtys(std::span<const TVPQEDOCompareWorkQtyRecord* const> records);
  // Into the bill or the norm table by the record's IsBill. These tables are never read
  // back by the program and never cleared.
  void AddEntOriginalReport(const TVPQEntTypeOriginalReportQtyRecord& record);

  // Every record of the table in key order.
  TVPQEDOCompareQtyRecordDynArray ReadEDOReportQty(bool isBill);
  TVPQEDOCompareBQWorkQtyRecordDynArray ReadBQEDOWorkQty();
  TVPQEDOCompareWorkQtyRecordDynArray ReadNormEDOWorkQty();
  TVPQBillCompareReportQtyRecordDynArray ReadBillReports();
  TVPQNormCompareReportQtyRecordDynArray ReadNormReports();
  TVPQEntCompareReportQtyRecordDynArray ReadEntCompareReports();

  // The two drawn-element report tables and the two drawn-element work tables.
  void ClearEDOTables();
  // The bill, norm and element-type report tables.
  void ClearReportTables();

 private:
  // Makes the tables over the page manager, then takes all three; on a failure they stay
  // with the caller.
  void OpenOn(std::unique_ptr<base::TFileStream>& stream, std::unique_ptr<zeb::IPagedFile>& file,
              std::unique_ptr<zeb::TPageManager>& pageManager);
  void MakeTables(zeb::TPageManager& pages);
  template <class TTable>
  TTable& Table(const std::unique_ptr<TTable>& table) const;
  void ReleaseTables() noexcept;

  // Declared in this order so that the stream outlives its file layer, and the file layer
  // its page manager.
  std::unique_ptr<base::TFileStream> FStream;
  std::unique_ptr<zeb::IPagedFile> FFile;
  std::unique_ptr<zeb::TPageManager> FPageManager;
  // By root offset 0, 8, .. 64.
  std::unique_ptr<TVPQEDOReportQtyTable> FEDOReportBill;
  std::unique_ptr<TVPQEDOReportQtyTable> FEDOReportNorm;
  std::unique_ptr<TVPQBQEDOWorkQtyTable> FBQEDOWork;
  std::unique_ptr<TVPQNormEDOWorkQtyTable> FNormEDOWork;
  std::unique_ptr<TVPQBQWorkCompareReportQtyTable> FBillReport;
  std::unique_ptr<TVPQNormWorkCompareReportQtyTable> FNormReport;
  std::unique_ptr<TVPQEntOriginalReportQtyTable> FEntOriginalBill;
  std::unique_ptr<TVPQEntOriginalReportQtyTable> FEntOriginalNorm;
  std::unique_ptr<TVPQEntCompareReportQtyTable> FEntCompareReport;
  zeb::TReadWriteLocker FLock;
};

}  // namespace vpq
