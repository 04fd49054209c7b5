#include "compare/report_data_pool.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <unordered_map>

#include "base/math_utils.h"
#include "base/str_utils.h"
#include "compare/compare_data_pool.h"
#include "compare/compare_qty_store.h"
#include "compare/hash_key_generator.h"
#include "compare/match_keys.h"
#include "compare/parallel_floors.h"
#include "compare/report_rules.h"
#include "compare/vpq_project.h"
#include "compare/work_qty_merger.h"
#include "compare/work_records.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/progress_bar.h"
#include "framework/sys_model_manager.h"
#include "projects/qty_store.h"
#include "projects/takeoff_project.h"

namespace vpq {

namespace {

constexpr std::int32_t kSideA = 2;
constexpr std::int32_t kSideB = 3;

// A text written as one item of a strictly delimited list.
std::string DelimitedItem(const std::string& text) {
  if (text.find(',') == std::string::npos && text.find('"') == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::shared_ptr<zeb::IZEBRecord> ProjSettingRow(const zeb::IZEBModel& model) {
  auto table = model.FindTable("Business", "ProjSetting");
  return table && table->Count() > 0 && table->HasField("LastCalcFloorCodes") ? table->Item(0)
                                                                              : nullptr;
}

// Sorts the first count records of a wrapper's array and gives each its index as ReportNo.
template <class TWrapper, class TLess>
void SortAndNumber(TWrapper& rows, TLess less) {
  rows.BeginUpdate();
  auto& array = rows.Array();
  std::stable_sort(array.begin(), array.begin() + rows.GetCount(), less);
  for (std::int32_t i = 0; i < rows.GetCount(); ++i)
    array[static_cast<std::size_t>(i)].ReportNo = i;
  rows.EndUpdate();
}

// The engine's tolerant number order, ascending.
int CompareNumber(double a, double b) {
  if (std::fabs(a - b) <= base::kGeomTolerance) return 0;
  return a < b ? -1 : 1;
}

int CompareText(const std::string& a, const std::string& b) {
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// The quantity texts of an element-type quantity: its base quantity's when the provider's
// dictionary knows its quantity key, else its own.
struct TQtyTexts {
  std::string Code, Name, Unit;
};

TQtyTexts QtyTextsOf(const TVPQReportQtyMerger& merger, const std::string& qtyKey,
                     const std::string& name, const std::string& unit) {
  if (auto base = merger.FindBaseQty(qtyKey))
    return {base->GetAsString("QtyCode"), base->GetAsString("QtyName"), base->GetAsString("Unit")};
  return {qtyKey, name, unit};
}

TQtyTexts QtyTextsOf(const TVPQReportQtyMerger& merger, const TVPQEntTypeCompareQtyRecord& type) {
  return QtyTextsOf(merger, type.QtyKey, type.QtyName, type.QtyUnit);
}

// An element-type report row of a quantity of an element type; QtyOrder is the quantity's
// id until the rows are numbered. The extended quantity is the quantity as the takeoff names
// it (before any base quantity): the report's quantity choice and the shipped display
// defaults are kept by that name and code, so the row test reads them.
template <class TType>
TVPQEntCompareReportQtyRecord EntReportRow(const std::string& rowKey, const TQtyTexts& texts,
                                           std::int32_t groupNo, bool isBill, const TType& type) {
  TVPQEntCompareReportQtyRecord row;
  row.RowKey = rowKey;
  row.QtyCode = texts.Code;
  row.QtyName = texts.Name;
  row.Field11 = type.QtyKey;
  row.Field12 = type.QtyName;
  row.Unit = texts.Unit;
  row.GroupNo = groupNo;
  row.IsBill = isBill;
  row.ElementTypeName = type.ElementTypeName;
  row.ElementTypeID = type.ElementTypeID;
  row.QtyOrder = type.QtyID;
  return row;
}

std::string EntRowKey(bool isBill, const std::string& typeKey, const std::string& qtyCode,
                      const std::string& qtyKey) {
  return std::string(isBill ? "-1" : "0") + ";" + TVPQKeyGenerator::PairKey(typeKey, qtyCode) +
         ";" + qtyKey;
}

std::string EntRowKey(bool isBill, const TVPQEntTypeCompareQtyRecord& type,
                      const std::string& qtyCode) {
  return EntRowKey(isBill, type.Key, qtyCode, type.QtyKey);
}

// Name and unit of each quantity of the project's quantity dictionary, by element type and
// upper-cased code; rows of the kind asked win over rows of the other kind.
class TQtyDictionary {
 public:
  TQtyDictionary(const zeb::IZEBModel& model, bool isBill) {
    auto table = model.FindTable("Business", "QtyDict");
    if (!table) return;
    const bool typed = table->HasField("QtyType");
    const std::int32_t kind = isBill ? 0 : 1;
    for (int i = 0; i < table->Count(); ++i) {
      auto row = table->Item(i);
      const auto key =
          std::pair{row->GetAsInteger("ElementTypeID"), base::UpperCase(row->GetAsString("Code"))};
      const bool ofKind = !typed || row->GetAsInteger("QtyType") == kind;
      auto [it, added] = FTexts.try_emplace(key);
      if (added || (ofKind && !it->second.OfKind))
        it->second = {row->GetAsString("Description"), row->GetAsString("Unit"), ofKind};
    }
  }
  // False when the dictionary has no row of the quantity.
  bool Find(std::int32_t typeId, const std::string& code, std::string& name,
            std::string& unit) const {
    const auto it = FTexts.find({typeId, base::UpperCase(code)});
    if (it == FTexts.end()) return false;
    name = it->second.Name;
    unit = it->second.Unit;
    return true;
  }

 private:
  struct TTexts {
    std::string Name, Unit;
    bool OfKind = false;
  };
  std::map<std::pair<std::int32_t, std::string>, TTexts> FTexts;
};

// The report floors a floor of a side feeds. The backup's map (kind 2 audit, 3 submitted)
// shares a floor the matching no longer knows by its code over the pairs and the floors
// only the backups have; a floor the backup lacks (made after the comparison) goes to its
// pair in the current project (kind 0 or 1) rather than out of the report.
const TORVAPQRVFloorRelationList* ReportFloorsOf(const TORVAPQRVFloorRelationInfoManager& floors,
                                                 std::int32_t floorID, std::int32_t side) {
  if (const auto* relations = floors.GetFloorList(floorID, side)) return relations;
  return floors.IsBackupFloor(floorID, side) ? nullptr
                                             : floors.GetFloorList(floorID, side - kSideA);
}

// The selected report floors of a side's floors with their shares. Quantities come floor by
// floor: a floor's report floors are looked up when the floor changes.
class TReportFloors {
 public:
  struct TShare {
    std::int32_t Index;
    double Ratio;
  };
  TReportFloors(std::int32_t side, const TORVAPQRVFloorRelationInfoManager& floors)
      : FSide(side), FFloors(floors) {}

  // Where a quantity of the floor goes, in relation order; empty when no report floor takes it.
  const std::vector<TShare>& Of(std::int32_t floorID) {
    if (!FStarted || floorID != FFloorID) {
      FStarted = true;
      FFloorID = floorID;
      FShares.clear();
      if (const auto* relations = ReportFloorsOf(FFloors, floorID, FSide))
        for (const auto& relation : *relations)
          if (relation.VFloor && relation.VFloor->Selected)
            FShares.push_back({relation.VFloor->Index, relation.Ratio});
    }
    return FShares;
  }

 private:
  std::int32_t FSide;
  const TORVAPQRVFloorRelationInfoManager& FFloors;
  bool FStarted = false;
  std::int32_t FFloorID = 0;
  std::vector<TShare> FShares;
};

// A quantity of a record on a floor, once for every report floor it goes to, as that report
// floor's share, with the report floor's index as floor id (two report floors of one floor
// stay apart).
template <class TRecord>
void Spread(TCollectedQtys<TRecord>& collected, TReportFloors& floors, std::uint32_t record,
            std::int32_t floorID, double quantity) {
  for (const auto& share : floors.Of(floorID)) {
    double part = quantity;
    part *= share.Ratio;
    collected.Qtys.push_back({record, share.Index, part});
  }
}

// Texts kept once each, by index.
class TTextList {
 public:
  std::uint32_t Add(const std::string& text) {
    const auto [at, added] = FIndex.try_emplace(text, static_cast<std::uint32_t>(FTexts.size()));
    if (added) FTexts.push_back(text);
    return at->second;
  }
  const std::vector<std::string>& Texts() const { return FTexts; }

 private:
  std::unordered_map<std::string, std::uint32_t> FIndex;
  std::vector<std::string> FTexts;
};

// ---- what the stores hold for the report ----
// A side's store is read once, part file by part file, keeping of each record only what the
// report takes; the report floors are not needed for it, so it may be read while they are
// found.

// A quantity of an element: its element's floor (when the model holds the element), its
// element type, kind and amount, and its code as an index into the side's codes.
struct TEntQtyRead {
  std::int32_t FloorID = 0;
  std::int32_t ElementTypeId = 0;
  std::uint32_t Code = 0;
  std::uint8_t Kind = 0;
  bool HasElement = false;
  double Quantity = 0;
};

// A work-quantity sum: its floor, work item, element and amount, whether the amount counts,
// and the texts it gives a work item the project no longer holds, as an index into the
// side's texts.
struct TWorkSumRead {
  std::int32_t FloorID = 0;
  std::int32_t WorkQtyItemId = 0;
  std::int32_t Int4 = 0;
  std::uint32_t Texts = 0;
  bool Counted = false;
  double Quantity = 0;
};
struct TWorkTexts {
  std::string Code, Text1, Text2;
  bool Flag2 = false;
};

// Every element quantity of a side, file by file in key order: a part a file, kept as read
// (a side's largest read, never copied into one list). A kind whose elements could not be
// looked up is not Known.
struct TEntSideRead {
  std::vector<std::vector<TEntQtyRead>> Parts;
  std::vector<std::string> Codes;
  bool Known[2] = {false, false};  // bills, norms
};
struct TWorkSideRead {
  std::vector<TWorkSumRead> Sums;
  std::vector<TWorkTexts> Texts;
};

// The element quantities of one part file, the elements of the kinds asked looked up on the
// way (one lookup per element: its quantities are neighbours in key order).
TEntSideRead ReadEntQtyFile(mxt::TMXTEDOQtyManager& store, std::size_t file,
                            const zeb::IZEBTable& elements, const bool (&kinds)[2]) {
  TEntSideRead read;
  read.Known[0] = kinds[0];
  read.Known[1] = kinds[1];
  TTextList codes;
  std::int32_t lastId = 0, lastFloor = 0;
  bool looked = false, found = false;
  std::vector<TEntQtyRead>& part = read.Parts.emplace_back();
  store.GatherEntReportOf(file, part, [&](const mxt::TMXTEntReportQtyRecord& quantity) {
    TEntQtyRead q;
    q.ElementTypeId = quantity.ElementTypeId;
    q.Code = codes.Add(quantity.Code);
    q.Kind = quantity.Kind;
    q.Quantity = quantity.Quantity;
    const int kind = quantity.Kind == 0 ? 0 : (quantity.Kind == 1 ? 1 : -1);
    if (kind < 0 || !read.Known[kind]) return q;
    try {
      if (!looked || quantity.Id != lastId) {
        // The floor is the element's; a quantity of an element the model lost has none.
        auto element = elements.ByID(quantity.Id);
        looked = true;
        lastId = quantity.Id;
        found = element != nullptr;
        if (found) lastFloor = element->GetAsInteger("FloorID");
      }
      q.HasElement = found;
      q.FloorID = lastFloor;
    } catch (const std::exception&) {
      looked = false;
      read.Known[kind] = false;
    }
    return q;
  });
  read.Codes = codes.Texts();
  return read;
}

template <class TSum>
TWorkSideRead ReadWorkSumFile(mxt::TMXTEDOQtyManager& store, std::size_t file) {
  constexpr bool kBill = std::is_same_v<TSum, mxt::TMXTEntBQWorkSumQtyRecord>;
  TWorkSideRead read;
  TTextList keys;
  auto make = [&](const TSum& sum) {
    TWorkSumRead s;
    if constexpr (kBill) {
      s.FloorID = sum.Int7;
      s.Counted = sum.Counted;
    } else {
      s.FloorID = sum.Int8;
      // A lump-sum measure item adds nothing to a sum.
      s.Counted = !IsLumpSumItem(sum.Flag2, sum.Text2);
    }
    s.WorkQtyItemId = sum.WorkQtyItemId;
    s.Int4 = sum.Int4;
    s.Quantity = sum.Quantity;
    std::string key;
    for (const std::string* text : {&sum.Code, &sum.Text1, &sum.Text2})
      key += std::to_string(text->size()) + ":" + *text;
    key += sum.Flag2 ? '1' : '0';
    s.Texts = keys.Add(key);
    if (s.Texts == read.Texts.size())
      read.Texts.push_back({sum.Code, sum.Text1, sum.Text2, sum.Flag2});
    return s;
  };
  if constexpr (kBill)
    store.GatherEntBQWorkSumOf(file, read.Sums, make);
  else
    store.GatherEntNormWorkSumOf(file, read.Sums, make);
  return read;
}

// The reads of the part files joined in file order, their text indexes made the side's. The
// element quantities stay in their files' parts, their codes renumbered in place, the parts
// side by side.
TEntSideRead JoinFiles(std::vector<TEntSideRead>& files) {
  TEntSideRead side;
  side.Known[0] = side.Known[1] = true;
  std::vector<std::vector<std::uint32_t>> codeOf(files.size());
  TTextList codes;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const TEntSideRead& file = files[f];
    for (int kind = 0; kind < 2; ++kind) side.Known[kind] = side.Known[kind] && file.Known[kind];
    for (const auto& code : file.Codes) codeOf[f].push_back(codes.Add(code));
  }
  ForEachTask(files.size(), [&](std::size_t f) {
    for (auto& part : files[f].Parts)
      for (TEntQtyRead& q : part) q.Code = codeOf[f][q.Code];
  });
  for (auto& file : files) {
    std::move(file.Parts.begin(), file.Parts.end(), std::back_inserter(side.Parts));
    file = {};
  }
  side.Codes = codes.Texts();
  return side;
}

TWorkSideRead JoinFiles(std::vector<TWorkSideRead>& files) {
  TWorkSideRead side;
  std::size_t count = 0;
  for (const auto& file : files) count += file.Sums.size();
  side.Sums.reserve(count);
  for (auto& file : files) {
    const auto base = static_cast<std::uint32_t>(side.Texts.size());
    for (TWorkSumRead s : file.Sums) {
      s.Texts += base;
      side.Sums.push_back(s);
    }
    std::move(file.Texts.begin(), file.Texts.end(), std::back_inserter(side.Texts));
    file = {};
  }
  return side;
}

TEntSideRead ReadEntQty(mxt::TMXTEDOQtyManager& store, const zeb::IZEBModel& model,
                        const bool (&kinds)[2]) {
  std::vector<TEntSideRead> files;
  auto elements = model.FindTable("Business", "Element");
  if (!elements) return {};
  for (std::size_t file = 0; file < store.TableFileCount(); ++file)
    files.push_back(ReadEntQtyFile(store, file, *elements, kinds));
  return JoinFiles(files);
}

template <class TSum>
TWorkSideRead ReadWorkSums(mxt::TMXTEDOQtyManager& store) {
  std::vector<TWorkSideRead> files;
  for (std::size_t file = 0; file < store.TableFileCount(); ++file)
    files.push_back(ReadWorkSumFile<TSum>(store, file));
  return JoinFiles(files);
}

// ---- spread over the report floors ----

// The element quantities of a kind by floor, in store order within a floor, spread over the
// report floors. Names and units of each element type's quantity code are looked up once.
void SpreadEntQty(const TEntSideRead& read, const zeb::IZEBModel& model,
                  const zeb::IZEBModel& sysInfo, bool isBill, std::int32_t side,
                  const TORVAPQRVFloorRelationInfoManager& floors, TEntQtyCollected& collected) {
  const std::uint8_t kind = isBill ? 0 : 1;
  if (!read.Known[kind]) return;
  const TQtyDictionary dictionary(model, isBill);
  // The shipped dictionary may leave a type's name empty; the project's own then names it.
  std::unordered_map<std::int32_t, std::string> typeNames;
  auto typeName = [types = sysInfo.FindTable("DB", "ElementTypeDict"),
                   own = model.FindTable("Business", "ElementTypeDict"),
                   &typeNames](std::int32_t id) -> const std::string& {
    auto known = typeNames.find(id);
    if (known != typeNames.end()) return known->second;
    std::string found;
    for (const auto& table : {types, own})
      if (auto type = table ? table->ByID(id) : nullptr)
        if (found = type->GetAsString("Description"); !found.empty()) break;
    return typeNames.emplace(id, found.empty() ? base::IntToStr(id) : found).first->second;
  };
  // The order is found on (floor, store index) pairs.
  struct TPlace {
    std::int32_t FloorID;
    std::uint32_t Index;
  };
  // Index counts through the parts in their order; first[p] is part p's first.
  std::vector<std::uint32_t> first;
  std::vector<TPlace> places;
  std::uint32_t index = 0;
  for (const auto& part : read.Parts) {
    first.push_back(index);
    for (const TEntQtyRead& q : part) {
      if (q.Kind == kind && q.HasElement) places.push_back({q.FloorID, index});
      ++index;
    }
  }
  auto quantityAt = [&](std::uint32_t at) -> const TEntQtyRead& {
    const auto part = static_cast<std::size_t>(std::upper_bound(first.begin(), first.end(), at) -
                                               first.begin() - 1);
    return read.Parts[part][at - first[part]];
  };
  std::sort(places.begin(), places.end(), [](const TPlace& a, const TPlace& b) {
    return a.FloorID != b.FloorID ? a.FloorID < b.FloorID : a.Index < b.Index;
  });
  // Most floors go to one report floor: about one quantity each.
  collected.Qtys.reserve(collected.Qtys.size() + places.size());
  std::unordered_map<std::uint64_t, std::uint32_t> records;  // (type, code) -> record
  TReportFloors reportFloors(side, floors);
  for (const TPlace& place : places) {
    // A quantity no report floor takes makes no record.
    if (reportFloors.Of(place.FloorID).empty()) continue;
    const TEntQtyRead& quantity = quantityAt(place.Index);
    const std::uint64_t typeCode =
        (std::uint64_t{static_cast<std::uint32_t>(quantity.ElementTypeId)} << 32) | quantity.Code;
    auto at = records.find(typeCode);
    if (at == records.end()) {
      const std::string& code = read.Codes[quantity.Code];
      TVPQEntTypeOriginalReportQtyRecord record;
      record.IsBill = isBill;
      record.ElementTypeID = quantity.ElementTypeId;
      record.ElementTypeName = typeName(quantity.ElementTypeId);
      record.QtyKey = record.QtyKey2 = code;
      if (!dictionary.Find(quantity.ElementTypeId, code, record.QtyName, record.QtyUnit))
        record.QtyName = code;
      record.QtyName2 = record.QtyName;
      at = records.emplace(typeCode, static_cast<std::uint32_t>(collected.Records.size())).first;
      collected.Records.push_back(std::move(record));
    }
    Spread(collected, reportFloors, at->second, place.FloorID, quantity.Quantity);
  }
}

// How many work items one task makes the records of: a record takes microseconds, so small
// tasks share even a side of a few dozen work items among the threads; but each task also
// sets its thread's heap up for a batch of work, which costs as much as a few dozen records
// when the heap has to be mapped anew.
constexpr std::size_t kWorkItemsPerTask = 128;
// How many work items' records a stretch makes ahead of the loop that keeps them, at most;
// two stretches are held, the one the loop reads and the next, made meanwhile. Made for
// every work item at once, a side of a hundred thousand work items held some fifty megabytes
// of records that the loop then mostly drops as equal to one kept already, and both sides
// made theirs together at the end of the run, when the comparison holds the most.
constexpr std::size_t kPremadeWorkItems = 64 * kWorkItemsPerTask;

// Makers handed from task to task, each used by one task at a time: a maker's reader keeps
// what it has looked up (the rows' fields, trade names, the features of the stored streams
// it has read) for the rows after, which a maker per task read again and again; the
// features alone, a model built per stream, cost more than the rest of a record.
template <class TMakerOf>
class TMakerPool {
 public:
  using TMaker = std::invoke_result_t<TMakerOf&>;
  explicit TMakerPool(TMakerOf& makerOf) : FMakerOf(makerOf) {}
  // A maker no task uses, back in the pool when the lease ends.
  class TLease {
   public:
    TLease(TMakerPool& pool, std::unique_ptr<TMaker> maker)
        : FPool(pool), FMaker(std::move(maker)) {}
    ~TLease() {
      const std::lock_guard lock(FPool.FLock);
      try {
        FPool.FFree.push_back(std::move(FMaker));
      } catch (const std::bad_alloc&) {
        // Not kept: the maker goes with the lease, and a later task makes another.
      }
    }
    TLease(const TLease&) = delete;
    TLease& operator=(const TLease&) = delete;
    TMaker& operator*() const { return *FMaker; }

   private:
    TMakerPool& FPool;
    std::unique_ptr<TMaker> FMaker;
  };
  TLease Take() {
    {
      const std::lock_guard lock(FLock);
      if (!FFree.empty()) {
        auto maker = std::move(FFree.back());
        FFree.pop_back();
        return TLease(*this, std::move(maker));
      }
    }
    return TLease(*this, std::make_unique<TMaker>(FMakerOf()));
  }

 private:
  TMakerOf& FMakerOf;
  std::mutex FLock;
  std::vector<std::unique_ptr<TMaker>> FFree;
};

// Work records kept once each, by key and equality, from any thread. Most work items of a side
// give a record equal to another's (each element has work items of its own, most of them
// alike): the one kept stands for all of them, and the others are dropped where they were
// made, their blocks going back to the heap of the thread that made them rather than waiting
// on its lock from the thread that keeps the records. Kept records never move.
template <class TRecord>
class TWorkRecordSet {
 public:
  // The kept record equal to record, kept now when there was none.
  const TRecord* Keep(TRecord record) {
    {
      const std::shared_lock lock(FLock);
      if (const TRecord* kept = FindLocked(record)) return kept;
    }
    const std::unique_lock lock(FLock);
    if (const TRecord* kept = FindLocked(record)) return kept;
    auto& same = FByKey[record.Key];
    same.push_back(std::make_unique<TRecord>(std::move(record)));
    return same.back().get();
  }
  // As Keep, asking first among the records one caller met (a few for a task's run of work
  // items), without the lock.
  const TRecord* Keep(TRecord record, std::vector<const TRecord*>& met) {
    for (const TRecord* kept : met)
      if (*kept == record) return kept;
    met.push_back(Keep(std::move(record)));
    return met.back();
  }

 private:
  const TRecord* FindLocked(const TRecord& record) const {
    const auto same = FByKey.find(record.Key);
    if (same != FByKey.end())
      for (const auto& kept : same->second)
        if (*kept == record) return kept.get();
    return nullptr;
  }
  mutable std::shared_mutex FLock;
  std::unordered_map<std::string, std::vector<std::unique_ptr<TRecord>>> FByKey;
};

// Numbers by work-item id: a table indexed by id where the ids lie close together (a
// project's tables number their rows from one), else a hash map.
class TByWorkItem {
 public:
  static constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::min();
  explicit TByWorkItem(const std::vector<TWorkSumRead>& sums) {
    if (sums.empty()) return;
    const auto [low, high] = std::minmax_element(sums.begin(), sums.end(),
                                                 [](const TWorkSumRead& a, const TWorkSumRead& b) {
                                                   return a.WorkQtyItemId < b.WorkQtyItemId;
                                                 });
    const auto span =
        static_cast<std::uint64_t>(std::int64_t{high->WorkQtyItemId} - low->WorkQtyItemId);
    if (span >= 4 * std::uint64_t{sums.size()} + 4096) return;
    FLow = low->WorkQtyItemId;
    FDense.assign(static_cast<std::size_t>(span) + 1, kNone);
  }
  // The number of the work item, kNone when it has none.
  std::int32_t Find(std::int32_t id) const {
    if (!FDense.empty()) return FDense[Index(id)];
    const auto at = FSparse.find(id);
    return at == FSparse.end() ? kNone : at->second;
  }
  void Set(std::int32_t id, std::int32_t value) {
    if (!FDense.empty())
      FDense[Index(id)] = value;
    else
      FSparse[id] = value;
  }

 private:
  std::size_t Index(std::int32_t id) const {
    return static_cast<std::size_t>(std::int64_t{id} - FLow);
  }
  std::int32_t FLow = 0;
  std::vector<std::int32_t> FDense;
  std::unordered_map<std::int32_t, std::int32_t> FSparse;
};

// Sums sorted by floor and work item; a run of one work item of one element on one floor is
// one quantity, adding the amounts that count. The quantities are then spread over the
// report floors. makerOf gives a maker with reader state of its own, which gives the record
// of a sum's work item; a work item's record is made once (texts apart for one its project no
// longer holds).
template <class TRecord, class TMakerOf>
void SpreadWorkSums(TWorkSideRead read, TMakerOf makerOf, std::int32_t side,
                    const TORVAPQRVFloorRelationInfoManager& floors,
                    TCollectedQtys<TRecord>& collected) {
  auto& sums = read.Sums;
  std::stable_sort(sums.begin(), sums.end(), [](const TWorkSumRead& a, const TWorkSumRead& b) {
    return std::tie(a.FloorID, a.WorkQtyItemId) < std::tie(b.FloorID, b.WorkQtyItemId);
  });
  // A work item's record depends on the work item alone: the records are made ahead, a
  // stretch of work items at a time, on the run's threads (each task with a maker no other
  // task uses meanwhile), in the order the loop below first meets them (it meets each first
  // at the start of a run), and kept once each where they are made. While the loop numbers
  // one stretch's records, the threads make the next stretch's: the loop's own work no
  // longer leaves them waiting.
  std::vector<std::int32_t> workItems;
  // Work item -> record, -1 when gone, kUnmet until the loop meets it.
  constexpr std::int32_t kUnmet = -2;
  TByWorkItem synced(sums);
  for (const TWorkSumRead& sum : sums)
    if (synced.Find(sum.WorkQtyItemId) == TByWorkItem::kNone) {
      synced.Set(sum.WorkQtyItemId, kUnmet);
      workItems.push_back(sum.WorkQtyItemId);
    }
  // Declared before the stretches: their tasks keep records and hold makers until the
  // stretches are gone.
  TWorkRecordSet<TRecord> kept;
  TMakerPool<TMakerOf> makers(makerOf);
  struct TStretch {
    std::vector<const TRecord*> Records;  // null: the work item is gone
    std::size_t From = 0;                 // the work item Records[0] belongs to
    // Declared last: gone first, it waits for the tasks that write Records.
    std::unique_ptr<TTasksAhead> Making;
  };
  TStretch stretches[2];
  auto startMaking = [&](TStretch& stretch, std::size_t from) {
    const std::size_t count = std::min(kPremadeWorkItems, workItems.size() - from);
    stretch.Records.assign(count, nullptr);
    stretch.From = from;
    stretch.Making = std::make_unique<TTasksAhead>(
        (count + kWorkItemsPerTask - 1) / kWorkItemsPerTask,
        [&, from, count, records = &stretch.Records](std::size_t task) {
          const auto lease = makers.Take();
          auto& make = *lease;
          std::vector<const TRecord*> met;
          const std::size_t end = std::min(count, (task + 1) * kWorkItemsPerTask);
          for (std::size_t i = task * kWorkItemsPerTask; i < end; ++i)
            if (auto made = make(workItems[from + i], nullptr))
              (*records)[i] = kept.Keep(std::move(*made), met);
        });
  };
  // The stretch the loop reads; the other one is being made. The loop starts on the first.
  std::size_t reading = 1;
  if (!workItems.empty()) startMaking(stretches[0], 0);
  auto make = makerOf();
  std::size_t nextPremade = 0;
  struct TRun {
    std::uint32_t Record;
    std::int32_t FloorID;
    double Quantity;
  };
  std::vector<TRun> runs;
  // The kept records the side's quantities refer to, numbered as the loop first meets them.
  std::vector<const TRecord*> records;
  std::unordered_map<const TRecord*, std::uint32_t> numbers;
  auto numberOf = [&](const TRecord* record) {
    const auto [at, added] =
        numbers.try_emplace(record, static_cast<std::uint32_t>(records.size()));
    if (added) records.push_back(record);
    return at->second;
  };
  std::map<std::pair<std::int32_t, std::uint32_t>, std::uint32_t> unsynced;
  const auto base = static_cast<std::uint32_t>(collected.Records.size());
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const TWorkSumRead& sum = sums[i];
    if (i > 0 && sum.Int4 == sums[i - 1].Int4 && sum.WorkQtyItemId == sums[i - 1].WorkQtyItemId) {
      if (sum.Counted) runs.back().Quantity += sum.Quantity;
      continue;
    }
    std::int32_t known = synced.Find(sum.WorkQtyItemId);
    if (known == kUnmet) {
      if (nextPremade >= workItems.size() || workItems[nextPremade] != sum.WorkQtyItemId)
        throw std::logic_error("work items met out of order");
      TStretch* stretch = &stretches[reading];
      if (nextPremade == stretch->From + stretch->Records.size()) {
        reading ^= 1;
        stretch = &stretches[reading];
        stretch->Making->Finish();
        stretch->Making.reset();
        // The stretch read up to now takes the next work items.
        if (const std::size_t after = stretch->From + stretch->Records.size();
            after < workItems.size())
          startMaking(stretches[reading ^ 1], after);
      }
      const TRecord* made = stretch->Records[nextPremade++ - stretch->From];
      known = made ? static_cast<std::int32_t>(numberOf(made)) : -1;
      synced.Set(sum.WorkQtyItemId, known);
    }
    std::uint32_t record = 0;
    if (known >= 0) {
      record = static_cast<std::uint32_t>(known);
    } else {
      const auto key = std::pair{sum.WorkQtyItemId, sum.Texts};
      auto gone = unsynced.find(key);
      if (gone == unsynced.end())
        gone =
            unsynced
                .emplace(key, numberOf(kept.Keep(*make(sum.WorkQtyItemId, &read.Texts[sum.Texts]))))
                .first;
      record = gone->second;
    }
    runs.push_back({base + record, sum.FloorID, sum.Counted ? sum.Quantity : 0});
  }
  for (const TRecord* record : records) collected.Records.push_back(*record);
  // Most floors go to one report floor: about one quantity each.
  collected.Qtys.reserve(collected.Qtys.size() + runs.size());
  TReportFloors reportFloors(side, floors);
  for (const TRun& run : runs)
    Spread(collected, reportFloors, run.Record, run.FloorID, run.Quantity);
}

// A work item the project's tables no longer hold.
template <class TRecord>
void FillUnsynchronized(TRecord& record, const TWorkTexts& texts) {
  record.DBID = record.DBItemID = -1;
  record.IsMeasureItem = texts.Flag2;
  record.Description = texts.Text1 + kNotSynchronized;
  record.UnitText = texts.Text2;
}

template <class TRecord, class TItem>
void FillFromItem(TRecord& record, const TItem& item) {
  record.DBID = item.DBID;
  record.DBItemID = item.DBItemID;
  record.SeqNo = item.SequenceNo;
  record.IsMeasureItem = item.MeasureItem;
  record.Description = item.Description;
  record.UnitText = item.Unit;
}

std::string WithTradePrefix(const std::string& code, std::int32_t dbId, bool prefixed) {
  if (!prefixed) return code;
  std::string prefix, rest;
  TWorkCommon::SplitTradePrefix(code, prefix, rest);
  std::string prefixedCode = "[";
  prefixedCode += base::IntToStr(dbId);
  prefixedCode += ']';
  return prefixedCode + rest;
}

void SpreadBillSums(TWorkSideRead read, const std::shared_ptr<zeb::IZEBModel>& model,
                    std::uint8_t layout, std::int32_t side,
                    const TORVAPQRVFloorRelationInfoManager& floors, TBillQtyCollected& collected) {
  // The work item's record; with texts, the record of a work item the project lost.
  auto makerOf = [&] {
    auto items = std::make_shared<TBillList>(model, layout);
    // Nothing changes the side while the report reads it: a maker looks its rows' fields
    // and trade names up once.
    items->KeepTradeNames();
    return [&, items](std::int32_t workItem,
                      const TWorkTexts* texts) -> std::optional<TMXTBQWorkQtyCollectedRecord> {
      TMXTBQWorkQtyCollectedRecord record;
      if (texts) {
        FillUnsynchronized(record, *texts);
        record.FullCode = texts->Code;
        record.Key = TVPQKeyGenerator::BillKey(-1, -1, texts->Code, record.Description,
                                               texts->Text2, texts->Flag2, "");
        return record;
      }
      auto row = VPQCommon::FindWorkItemRow(*model, true, layout, workItem);
      std::unique_ptr<TBillRecord> item = row ? items->CreateRecord(*row, 0) : nullptr;
      if (!item) return std::nullopt;
      FillFromItem(record, *item);
      record.BQItemType = item->Kind;
      record.FullCode = WithTradePrefix(item->Code, item->DBID, item->Kind == 2);
      record.Key = TVPQKeyGenerator::BillKeyOf(*item);
      return record;
    };
  };
  SpreadWorkSums(std::move(read), makerOf, side, floors, collected);
}

void SpreadNormSums(TWorkSideRead read, const std::shared_ptr<zeb::IZEBModel>& model,
                    std::uint8_t layout, std::int32_t side,
                    const TORVAPQRVFloorRelationInfoManager& floors, TNormQtyCollected& collected) {
  auto makerOf = [&] {
    auto items = std::make_shared<TNormList>(model, layout);
    // Nothing changes the side while the report reads it: a maker looks its rows' fields
    // and trade names up once.
    items->KeepTradeNames();
    return [&, items](std::int32_t workItem,
                      const TWorkTexts* texts) -> std::optional<TMXTNormWorkQtyCollectedRecord> {
      TMXTNormWorkQtyCollectedRecord record;
      if (texts) {
        FillUnsynchronized(record, *texts);
        record.Code = texts->Code;
        record.Key = TVPQKeyGenerator::NormKey(-1, -1, texts->Code, record.Description,
                                               texts->Text2, texts->Flag2);
        return record;
      }
      auto row = VPQCommon::FindWorkItemRow(*model, false, layout, workItem);
      std::unique_ptr<TNormRecord> item = row ? items->CreateRecord(*row) : nullptr;
      if (!item) return std::nullopt;
      FillFromItem(record, *item);
      record.NormItemType = item->Kind;
      record.Code = item->Code;
      record.Key = TVPQKeyGenerator::NormKeyOf(*item);
      return record;
    };
  };
  SpreadWorkSums(std::move(read), makerOf, side, floors, collected);
}

template <class TRow, class TCollected>
void AddCollected(TRow& row, const TCollected& record, double quantity, bool sideA) {
  double& target = sideA ? row.CollectedQtyA : row.CollectedQtyB;
  if (IsLumpSumItem(record.IsMeasureItem, record.UnitText))
    target = 1;
  else
    target += quantity;
}

// The fields a report row takes from its bill or norm row, quantities in the unit with its
// multiplier.
template <class TRow, class TWork>
TRow ReportRowOf(const TWork& work) {
  TRow row;
  row.DBID = work.DBID;
  row.DBItemID = work.DBItemID;
  row.ReportNo = -1;
  row.MergedKey = work.MergedKey;
  row.IsMeasureItem = work.IsMeasureItem;
  row.Description = work.Description;
  row.UnitText = UnitTextOf(work.MergedKey, work.Unit);
  const double multiplier = UnitMultiplier(row.UnitText);
  row.AuditQty = work.AuditQty / multiplier;
  row.SubmittedQty = work.SubmittedQty / multiplier;
  row.ConfirmedQty = work.ConfirmedQty / multiplier;
  return row;
}

// Adds the collected quantities of side A, then B, to the rows of their keys; a quantity
// without a row gets a new one from makeRow with only its side's collected quantity. A
// record's row is looked up by key once it has one.
template <class TWrapper, class TRecord, class TMakeRow>
void MergeCollected(TWrapper& rows, const TCollectedQtys<TRecord>& collectedA,
                    const TCollectedQtys<TRecord>& collectedB, TMakeRow makeRow) {
  for (const auto* collected : {&collectedA, &collectedB}) {
    const bool sideA = collected == &collectedA;
    std::vector<std::int32_t> rowOf(collected->Records.size(), -1);
    for (const auto& qty : collected->Qtys) {
      const TRecord& record = collected->Records[qty.Record];
      std::int32_t& index = rowOf[qty.Record];
      if (index < 0) index = rows.IndexOfKey(record.Key);
      if (index >= 0) {
        AddCollected(*rows.GetItem(index), record, qty.Quantity, sideA);
        continue;
      }
      auto row = makeRow(record);
      row.ReportNo = -1;
      row.DBID = record.DBID;
      row.DBItemID = record.DBItemID;
      row.MergedKey = record.Key;
      row.IsMeasureItem = record.IsMeasureItem;
      row.Description = record.Description;
      row.UnitText = record.UnitText;
      (sideA ? row.CollectedQtyA : row.CollectedQtyB) = qty.Quantity;
      index = rows.Add(std::move(row));
    }
  }
}

// Drops the rows a merge re-application made, then gives the kept rows the approved
// quantities of the unmerged work rows.
template <class TWorkRow, class TWrapper>
void RebuildReport(TVPQCompareDataPool& pool, TWrapper& rows, TVPQDynArrayWapper& workRows) {
  rows.BeginUpdate();
  for (std::int32_t i = rows.GetCount(); i-- > 0;) {
    if (rows.GetItem(i)->MergedRow)
      rows.Delete(i);
    else
      rows.GetItem(i)->Flag2 = false;
  }
  rows.EndUpdate();
  TVPQPoolRowMerger::ApplyKeyRelations(pool, rows);
  for (std::int32_t i = 0; i < workRows.GetCount(); ++i) {
    const auto& work = *workRows.Item<TWorkRow>(i);
    if (work.Merged) continue;
    const std::int32_t index = rows.IndexOfKey(work.MergedKey);
    if (index < 0) continue;
    auto& row = *rows.GetItem(index);
    row.ConfirmedQty = work.ConfirmedQty / UnitMultiplier(row.UnitText);
  }
}

}  // namespace

std::string EntTypeKey(const std::string& elementTypeName, bool isBill) {
  return TVPQKeyGenerator::TextFlagKey(elementTypeName, isBill);
}

double UnitMultiplier(const std::string& unitText) {
  std::size_t digits = 0;
  while (digits < unitText.size() && std::isdigit(static_cast<unsigned char>(unitText[digits])))
    ++digits;
  if (digits == 0) return 1;
  const double value = std::strtod(unitText.substr(0, digits).c_str(), nullptr);
  return value > 0 ? value : 1;
}

std::string UnitTextOf(const std::string& mergedKey, const std::string& unit) {
  if (unit.empty()) return unit;
  const std::size_t at = mergedKey.rfind(unit);
  if (at == std::string::npos) return unit;
  std::size_t start = at;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(mergedKey[start - 1]))) --start;
  return mergedKey.substr(start, at - start) + unit;
}

void CollectBillWorkQty(mxt::TMXTEDOQtyManager& store, std::shared_ptr<zeb::IZEBModel> model,
                        std::uint8_t layout, std::int32_t side,
                        const TORVAPQRVFloorRelationInfoManager& floors,
                        TBillQtyCollected& collected) {
  SpreadBillSums(ReadWorkSums<mxt::TMXTEntBQWorkSumQtyRecord>(store), model, layout, side, floors,
                 collected);
}

void CollectNormWorkQty(mxt::TMXTEDOQtyManager& store, std::shared_ptr<zeb::IZEBModel> model,
                        std::uint8_t layout, std::int32_t side,
                        const TORVAPQRVFloorRelationInfoManager& floors,
                        TNormQtyCollected& collected) {
  SpreadNormSums(ReadWorkSums<mxt::TMXTEntNormWorkSumQtyRecord>(store), model, layout, side, floors,
                 collected);
}

void CollectEntQty(mxt::TMXTEDOQtyManager& store, const zeb::IZEBModel& model,
                   const zeb::IZEBModel& sysInfo, bool isBill, std::int32_t side,
                   const TORVAPQRVFloorRelationInfoManager& floors, TEntQtyCollected& collected) {
  const bool kinds[2] = {isBill, !isBill};
  SpreadEntQty(ReadEntQty(store, model, kinds), model, sysInfo, isBill, side, floors, collected);
}

// ---- the pool ----

TVPQReportDataPool::TVPQReportDataPool(TVPQProject& project)
    : FProject(&project),
      FModel(project.GetModel()),
      FStore(project.GetCompareQtyManager()),
      FPool(project.GetCompareDataPool()) {
  if (!FStore || !FPool) throw base::Exception(kMsgCompareQtyNotOpen);
  Load();
}

TVPQReportDataPool::TVPQReportDataPool(std::shared_ptr<zeb::IZEBModel> model,
                                       TVPQCompareQtyManager& store, TVPQCompareDataPool& pool)
    : FModel(std::move(model)), FStore(&store), FPool(&pool) {
  Load();
}

TVPQReportDataPool::~TVPQReportDataPool() = default;

void TVPQReportDataPool::Load() {
  FBillRows.Clear();
  FNormRows.Clear();
  FEntRows.Clear();
  for (const auto& row : FStore->ReadBillReports()) FBillRows.Add(row);
  for (const auto& row : FStore->ReadNormReports()) FNormRows.Add(row);
  for (const auto& row : FStore->ReadEntCompareReports()) FEntRows.Add(row);
  FLastCalcFloorCodes.clear();
  if (auto setting = ProjSettingRow(*FModel)) {
    TStringDepart split(',');
    FLastCalcFloorCodes = split.Split(setting->GetAsString("LastCalcFloorCodes"));
  }
}

TVPQBillCompareReportQtyRecordDynArray& TVPQReportDataPool::GetBillReportRows() {
  FBillRows.Pack();
  return FBillRows.Array();
}

TVPQNormCompareReportQtyRecordDynArray& TVPQReportDataPool::GetNormReportRows() {
  FNormRows.Pack();
  return FNormRows.Array();
}

TVPQEntCompareReportQtyRecordDynArray& TVPQReportDataPool::GetEntReportRows() {
  FEntRows.Pack();
  return FEntRows.Array();
}

void TVPQReportDataPool::UpdateLastCalcFloorCodes(
    const std::vector<std::string>& floorCodes, std::vector<std::string>& codes,
    TORVAPQRVFloorRelationInfoManager& relations) const {
  codes = FLastCalcFloorCodes;
  for (std::size_t i = codes.size(); i-- > 0;)
    if (!FPool->IsKnownFloor(codes[i]))
      codes.erase(codes.begin() + static_cast<std::ptrdiff_t>(i));
  for (const std::string& code : floorCodes)
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  relations.SelectFloors(codes);
}

// What one side's store holds for the report rows; a side without Store adds nothing, and
// so does a part that could not be read.
struct TVPQReportDataPool::TSideReads {
  mxt::TMXT2008Project4VPQ* Project = nullptr;
  mxt::TMXTEDOQtyManager* Store = nullptr;
  std::optional<TEntSideRead> Ent;
  std::optional<TWorkSideRead> Work;
};

void TVPQReportDataPool::ReadSides(bool bills, bool norms, const zeb::IZEBModel* sysInfo,
                                   TSideReads (&reads)[2]) {
  // One task for each part file of each side's store (a part's pages, tree and blocks are
  // its own): the element quantities, only with the element-type names at hand, and the work
  // sums of the kind whose rows are rebuilt.
  struct TTask {
    std::size_t Side, File;
    std::shared_ptr<zeb::IZEBTable> Elements;
    std::optional<TEntSideRead> Ent;
    std::optional<TWorkSideRead> Work;
  };
  std::vector<TTask> tasks;
  for (std::size_t s = 0; s < 2; ++s) {
    if (!reads[s].Store) continue;
    std::shared_ptr<zeb::IZEBTable> elements;
    if (sysInfo) elements = reads[s].Project->GetModel()->FindTable("Business", "Element");
    for (std::size_t file = 0; file < reads[s].Store->TableFileCount(); ++file)
      tasks.push_back({s, file, elements, std::nullopt, std::nullopt});
  }
  const bool kinds[2] = {bills, norms};
  ForEachTask(tasks.size(), [&](std::size_t t) {
    TTask& task = tasks[t];
    auto& store = *reads[task.Side].Store;
    try {
      if (task.Elements) task.Ent = ReadEntQtyFile(store, task.File, *task.Elements, kinds);
    } catch (const std::exception&) {
    }
    try {
      if (bills)
        task.Work = ReadWorkSumFile<mxt::TMXTEntBQWorkSumQtyRecord>(store, task.File);
      else
        task.Work = ReadWorkSumFile<mxt::TMXTEntNormWorkSumQtyRecord>(store, task.File);
    } catch (const std::exception&) {
    }
    // The part was read whole: the pages its walks left in its cache are not read again,
    // and the caches of all parts together would stay through the save.
    store.DropCachedPages(task.File);
  });
  // A side's parts in file order; a part that failed leaves its side without that read.
  // Each side's element quantities and its work sums join apart from one another: four
  // joins side by side.
  ForEachTask(4, [&](std::size_t join) {
    const std::size_t s = join / 2;
    const bool isEnt = join % 2 == 0;
    std::vector<TEntSideRead> ent;
    std::vector<TWorkSideRead> work;
    bool read = !isEnt || sysInfo != nullptr, any = false;
    for (TTask& task : tasks) {
      if (task.Side != s) continue;
      any = true;
      if (isEnt) {
        read = read && task.Ent;
        if (task.Ent) ent.push_back(std::move(*task.Ent));
        task.Ent.reset();
      } else {
        read = read && task.Work;
        if (task.Work) work.push_back(std::move(*task.Work));
        task.Work.reset();
      }
    }
    if (!any || !read) return;
    if (isEnt)
      reads[s].Ent = JoinFiles(ent);
    else
      reads[s].Work = JoinFiles(work);
  });
}

TVPQReportDataPool::TSidesGathered::TSidesGathered() = default;
TVPQReportDataPool::TSidesGathered::~TSidesGathered() = default;
TVPQReportDataPool::TSidesGathered::TSidesGathered(TSidesGathered&&) noexcept = default;
TVPQReportDataPool::TSidesGathered& TVPQReportDataPool::TSidesGathered::operator=(
    TSidesGathered&&) noexcept = default;

TVPQReportDataPool::TSidesGathered TVPQReportDataPool::GatherSides(
    std::uint8_t workMode, const std::vector<std::string>& floorCodes) {
  TSidesGathered gathered = StartGatherSides(workMode, floorCodes);
  FinishGatherSides(gathered);
  return gathered;
}

TVPQReportDataPool::TSidesGathered TVPQReportDataPool::StartGatherSides(
    std::uint8_t workMode, const std::vector<std::string>& floorCodes) {
  TSidesGathered gathered;
  gathered.WorkMode = workMode;
  gathered.FloorCodes = floorCodes;
  try {
    // Looked up here, once: the sides only read it.
    try {
      if (FProject)
        gathered.SysInfo = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
    } catch (const std::exception&) {
    }
    // The sides' projects and stores are reached here, on the run's thread.
    for (std::size_t s = 0; FProject && s < 2; ++s) {
      try {
        auto* project = s == 0 ? FProject->GetProjectA() : FProject->GetProjectB();
        if (!project) continue;
        gathered.Stores[s] = s == 0 ? &FProject->GetQtyManagerA() : &FProject->GetQtyManagerB();
        gathered.Projects[s] = project;
      } catch (const std::exception&) {
        gathered.Stores[s] = nullptr;
      }
    }
    // The report floors read both backups' floor tables.
    gathered.FloorRelations = FProject
                                  ? std::make_unique<TORVAPQRVFloorRelationInfoManager>(*FProject)
                                  : std::make_unique<TORVAPQRVFloorRelationInfoManager>(
                                        TORVAPQRVFloorRelationInfoManager::TInput{});
    UpdateLastCalcFloorCodes(floorCodes, gathered.LastCalcFloorCodes, *gathered.FloorRelations);
  } catch (...) {
    gathered.Failure = std::current_exception();
  }
  return gathered;
}

void TVPQReportDataPool::FinishGatherSides(TSidesGathered& gathered) {
  if (gathered.Failure || gathered.Finished) return;
  gathered.Finished = true;
  try {
    const bool bills = gathered.WorkMode != 1, norms = gathered.WorkMode != 0;
    const zeb::IZEBModel* sysInfo = gathered.SysInfo.get();
    TSideReads reads[2];
    for (std::size_t s = 0; s < 2; ++s) {
      reads[s].Project = gathered.Projects[s];
      reads[s].Store = gathered.Stores[s];
    }
    ReadSides(bills, norms, sysInfo, reads);
    // Each side's element quantities of each kind and its work sums are spread over the
    // report floors apart from one another, each into a collection of its own: up to six
    // tasks side by side with the run's threads. What a task fails to collect stays as far
    // as it came.
    constexpr int kWorkSums = 2;  // a spread's piece: 0 and 1 the element quantities of a kind
    struct TSpread {
      std::size_t Side;
      int Piece;
    };
    std::vector<TSpread> spreads;
    // A side's element quantities are let go once its last kind is spread.
    std::atomic<int> entLeft[2]{};
    for (std::size_t s = 0; s < 2; ++s) {
      if (!reads[s].Project) continue;
      for (int kind = 0; kind < 2; ++kind)
        if ((kind == 0 ? bills : norms) && reads[s].Ent) {
          spreads.push_back({s, kind});
          ++entLeft[s];
        }
      if (entLeft[s] == 0) reads[s].Ent.reset();
      if (reads[s].Work) spreads.push_back({s, kWorkSums});
    }
    const TORVAPQRVFloorRelationInfoManager& floors = *gathered.FloorRelations;
    auto spreadOne = [&](std::size_t t) {
      const TSpread& spread = spreads[t];
      TSideReads& read = reads[spread.Side];
      const std::int32_t side = spread.Side == 0 ? kSideA : kSideB;
      if (spread.Piece != kWorkSums) {
        try {
          SpreadEntQty(*read.Ent, *read.Project->GetModel(), *sysInfo, spread.Piece == 0, side,
                       floors, gathered.Ent[spread.Piece][spread.Side]);
        } catch (const std::exception&) {
        }
        if (--entLeft[spread.Side] == 0) read.Ent.reset();
        return;
      }
      try {
        // Both kinds rebuild the bill rows only; the norm rows stay as they are.
        if (bills)
          SpreadBillSums(std::move(*read.Work), read.Project->GetModel(),
                         read.Project->GetWorkMode(), side, floors,
                         gathered.BillSums[spread.Side]);
        else
          SpreadNormSums(std::move(*read.Work), read.Project->GetModel(),
                         read.Project->GetWorkMode(), side, floors,
                         gathered.NormSums[spread.Side]);
      } catch (const std::exception&) {
      }
    };
    ForEachTask(spreads.size(), spreadOne);
  } catch (...) {
    gathered.Failure = std::current_exception();
  }
}

void TVPQReportDataPool::Collect(std::uint8_t workMode, const std::vector<std::string>& floorCodes,
                                 orva::IORVAProgressBarIntf* progress, TSidesGathered* gathered) {
  if (progress) progress->ShowText(kMsgCollectingReports);
  FEntRows.Clear();
  FEntTypeGroups.clear();
  const bool bills = workMode != 1, norms = workMode != 0;
  std::optional<TSidesGathered> gatheredHere;
  if (!gathered || gathered->WorkMode != workMode || gathered->FloorCodes != floorCodes)
    gathered = &gatheredHere.emplace(GatherSides(workMode, floorCodes));
  else
    FinishGatherSides(*gathered);
  // The report floors are taken over once found, also when the stores' reading failed.
  if (gathered->FloorRelations) {
    FFloorRelations = std::move(gathered->FloorRelations);
    FLastCalcFloorCodes = std::move(gathered->LastCalcFloorCodes);
  }
  if (gathered->Failure) std::rethrow_exception(gathered->Failure);
  if (progress) progress->ShowText(kMsgCollectingEntReports);
  for (int kind = 0; kind < 2; ++kind) {
    if (!(kind == 0 ? bills : norms)) continue;
    BuildEntRows(kind == 0);
    MergeEntCollected(kind == 0, gathered->Ent[kind][0], gathered->Ent[kind][1]);
    gathered->Ent[kind][0] = {};
    gathered->Ent[kind][1] = {};
  }
  if (progress) progress->ShowText(bills ? kMsgCollectingBills : kMsgCollectingNorms);
  if (bills)
    BuildBillRows(gathered->BillSums[0], gathered->BillSums[1]);
  else
    BuildNormRows(gathered->NormSums[0], gathered->NormSums[1]);
  NumberQtyOrders();
  WriteToStore();
}

void TVPQReportDataPool::BuildBillRows(const TBillQtyCollected& collectedA,
                                       const TBillQtyCollected& collectedB) {
  FBillRows.Clear();
  auto& bills = FPool->Array(TVPQPoolArray::Bill);
  for (std::int32_t i = 0; i < bills.GetCount(); ++i) {
    const auto& bill = *bills.Item<TVPQBillCompareWorkQtyRecord>(i);
    auto row = ReportRowOf<TVPQBillCompareReportQtyRecord>(bill);
    row.SeqNo = base::StrToIntDef(bill.SeqTextA.empty() ? bill.SeqTextB : bill.SeqTextA, 0);
    if (row.SeqNo == 0 && bill.DBItemID != -1 && bill.Code.size() == 12) {
      // The sequence part of a full twelve-character code; its prompts are not shown here.
      std::string mainCode, message, sequence, prefix;
      TBillCodePrompts prompts;
      prompts.Collect = true;
      TWorkCommon::CheckBillCode(bill.Code, TWorkCommon::CodeLength(bill.DBID), mainCode, message,
                                 sequence, prefix, prompts);
      row.SeqNo = base::StrToIntDef(sequence, 0);
    }
    row.BQItemType = bill.BQItemType;
    row.FullCode = WithTradePrefix(bill.Code, bill.DBID, bill.BQItemType == 2) +
                   VPQCommon::SequenceText(bill.SeqTextA, bill.SeqTextB, true);
    row.Features = base::Trim(bill.Features);
    FBillRows.Add(row);
  }
  MergeCollected(FBillRows, collectedA, collectedB, [](const TMXTBQWorkQtyCollectedRecord& record) {
    TVPQBillCompareReportQtyRecord row;
    row.SeqNo = record.SeqNo;
    row.BQItemType = record.BQItemType;
    row.FullCode = record.FullCode;
    return row;
  });
  NumberBillRows();
}

void TVPQReportDataPool::BuildNormRows(const TNormQtyCollected& collectedA,
                                       const TNormQtyCollected& collectedB) {
  FNormRows.Clear();
  auto& norms = FPool->Array(TVPQPoolArray::Norm);
  for (std::int32_t i = 0; i < norms.GetCount(); ++i) {
    const auto& norm = *norms.Item<TVPQNormCompareWorkQtyRecord>(i);
    auto row = ReportRowOf<TVPQNormCompareReportQtyRecord>(norm);
    row.NormItemType = norm.NormItemType;
    row.Code = norm.Code;
    FNormRows.Add(row);
  }
  MergeCollected(FNormRows, collectedA, collectedB,
                 [](const TMXTNormWorkQtyCollectedRecord& record) {
                   TVPQNormCompareReportQtyRecord row;
                   row.NormItemType = record.NormItemType;
                   row.Code = record.Code;
                   return row;
                 });
  NumberNormRows();
}

void TVPQReportDataPool::NumberBillRows() {
  SortAndNumber(FBillRows, [](const TVPQBillCompareReportQtyRecord& a,
                              const TVPQBillCompareReportQtyRecord& b) {
    if (a.IsMeasureItem != b.IsMeasureItem) return !a.IsMeasureItem;
    const int type =
        static_cast<std::int8_t>(a.BQItemType) - static_cast<std::int8_t>(b.BQItemType);
    if (type != 0) return type < 0;
    if (!a.IsMeasureItem) {
      if (int c = CompareNumber(std::abs(a.DBItemID), std::abs(b.DBItemID))) return c < 0;
      if (int c = CompareNumber(a.SeqNo, b.SeqNo)) return c < 0;
    }
    return CompareText(a.FullCode, b.FullCode) < 0;
  });
}

void TVPQReportDataPool::NumberNormRows() {
  SortAndNumber(FNormRows, [](const TVPQNormCompareReportQtyRecord& a,
                              const TVPQNormCompareReportQtyRecord& b) {
    if (a.IsMeasureItem != b.IsMeasureItem) return !a.IsMeasureItem;
    const int type =
        static_cast<std::int8_t>(a.NormItemType) - static_cast<std::int8_t>(b.NormItemType);
    if (type != 0) return type < 0;
    if (!a.IsMeasureItem) {
      if (int c = CompareNumber(std::abs(a.DBItemID), std::abs(b.DBItemID))) return c < 0;
      if (int c = CompareText(a.Code, b.Code)) return c < 0;
      return CompareText(a.Description, b.Description) < 0;
    }
    return CompareText(a.Code, b.Code) < 0;
  });
}

void TVPQReportDataPool::BuildEntRows(bool isBill) {
  const auto& merger = FPool->QtyMerger();
  for (const auto& group : FPool->EntProvider(isBill).Groups()) {
    for (const auto& item : group.second->Records) {
      const auto& type = item->Rec;
      const TQtyTexts texts = QtyTextsOf(merger, type);
      auto row =
          EntReportRow(EntRowKey(isBill, type, texts.Code), texts, type.GroupNo, type.IsBill, type);
      row.QtyAdds = type.QtyAdds;
      row.AuditQty = type.AuditQty;
      row.SubmittedQty = type.SubmittedQty;
      row.ConfirmedQty = type.ConfirmedQty;
      FEntRows.Add(row);
    }
  }
}

void TVPQReportDataPool::MergeEntCollected(bool isBill, const TEntQtyCollected& collectedA,
                                           const TEntQtyCollected& collectedB) {
  const auto& merger = FPool->QtyMerger();
  for (const auto* collected : {&collectedA, &collectedB}) {
    const bool sideA = collected == &collectedA;
    // A record's texts and key are made once, its row looked up by key until it has one.
    struct TKnown {
      bool Made = false;
      TQtyTexts Texts;
      std::string Key;
      std::int32_t Row = -1;
    };
    std::vector<TKnown> known(collected->Records.size());
    for (const auto& qty : collected->Qtys) {
      const auto& record = collected->Records[qty.Record];
      TKnown& k = known[qty.Record];
      if (!k.Made) {
        k.Texts = QtyTextsOf(merger, record.QtyKey, record.QtyName, record.QtyUnit);
        k.Key = EntRowKey(isBill, EntTypeKey(record.ElementTypeName, isBill), k.Texts.Code,
                          record.QtyKey);
        k.Made = true;
      }
      if (k.Row < 0) k.Row = FEntRows.IndexOfKey(k.Key);
      const double audit = sideA ? qty.Quantity : 0.0, submitted = sideA ? 0.0 : qty.Quantity;
      if (k.Row >= 0) {
        auto& row = *FEntRows.GetItem(k.Row);
        row.CollectedQtyA += audit;
        row.CollectedQtyB += submitted;
        continue;
      }
      auto made = record;
      made.FloorID = qty.FloorID;
      made.AuditQty = audit;
      made.SubmittedQty = submitted;
      // Groups are numbered in the order they are made.
      auto& group = FEntTypeGroups[made.ElementTypeName];
      made.GroupIndex = group.empty() ? static_cast<std::int32_t>(FEntTypeGroups.size()) - 1
                                      : group.front().GroupIndex;
      auto row = EntReportRow(k.Key, k.Texts, made.GroupIndex, isBill, made);
      row.CollectedQtyA = made.AuditQty;
      row.CollectedQtyB = made.SubmittedQty;
      group.push_back(std::move(made));
      k.Row = FEntRows.Add(std::move(row));
    }
  }
}

void TVPQReportDataPool::NumberQtyOrders() {
  static const char* const kFixed[] = {"体积",         "模板面积", "模板体积",
                                       "超高模板面积", "土方体积", "素土回填体积",
                                       "数量",         "洞口面积", "投影面积"};
  std::unordered_map<std::string, std::int32_t> numbers;
  for (std::int32_t i = 0; i < 9; ++i) numbers.emplace(kFixed[i], i);
  std::int32_t next = 9;
  for (std::int32_t i = 0; i < FEntRows.GetCount(); ++i) {
    auto& row = *FEntRows.GetItem(i);
    auto found = numbers.find(row.QtyName);
    if (found == numbers.end()) found = numbers.emplace(row.QtyName, next++).first;
    row.QtyOrder = found->second;
  }
}

void TVPQReportDataPool::WriteToStore() {
  FStore->ClearReportTables();
  for (std::int32_t i = 0; i < FBillRows.GetCount(); ++i)
    FStore->AddBillReport(*FBillRows.GetItem(i));
  for (std::int32_t i = 0; i < FNormRows.GetCount(); ++i)
    FStore->AddNormReport(*FNormRows.GetItem(i));
  for (std::int32_t i = 0; i < FEntRows.GetCount(); ++i)
    FStore->AddEntCompareReport(*FEntRows.GetItem(i));
  if (auto setting = ProjSettingRow(*FModel)) {
    std::string text;
    for (std::size_t i = 0; i < FLastCalcFloorCodes.size(); ++i) {
      if (i > 0) text += ',';
      text += DelimitedItem(FLastCalcFloorCodes[i]);
    }
    setting->SetAsString("LastCalcFloorCodes", text);
  }
}

void TVPQReportDataPool::RebuildBillReport() {
  RebuildReport<TVPQBillCompareWorkQtyRecord>(*FPool, FBillRows, FPool->Array(TVPQPoolArray::Bill));
  NumberBillRows();
}

void TVPQReportDataPool::RebuildNormReport() {
  RebuildReport<TVPQNormCompareWorkQtyRecord>(*FPool, FNormRows, FPool->Array(TVPQPoolArray::Norm));
  NumberNormRows();
}

void TVPQReportDataPool::RefreshBillAndNorm() {
  for (bool isBill : {true, false}) {
    const auto& merger = FPool->QtyMerger();
    for (const auto& group : FPool->EntProvider(isBill).Groups())
      for (const auto& item : group.second->Records) {
        const auto& type = item->Rec;
        const std::int32_t index =
            FEntRows.IndexOfKey(EntRowKey(isBill, type, QtyTextsOf(merger, type).Code));
        if (index >= 0) FEntRows.GetItem(index)->ConfirmedQty = type.ConfirmedQty;
      }
  }
}

void TVPQReportDataPool::FillForArea() {
  FEntTypeGroups.clear();
  FEntRows.Clear();
  FBillRows.Clear();
  FNormRows.Clear();
}

}  // namespace vpq
