#include "compare/report_data_pool.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numeric>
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

template <class TSum>
bool SameWorkItemRun(const TSum& a, const TSum& b) {
  return a.Int4 == b.Int4 && a.WorkQtyItemId == b.WorkQtyItemId;
}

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

// Records copied once per selected report floor of their floor, as that report floor's share
// and with its index as floor id (two report floors of one floor stay apart in the index).
// Records come floor by floor; a floor's report floors are looked up when the floor changes.
template <class TWrapper, class TQty>
class TFloorSpread {
 public:
  TFloorSpread(std::int32_t side, const TORVAPQRVFloorRelationInfoManager& floors,
               TWrapper& records, TQty qty)
      : FSide(side), FFloors(floors), FRecords(records), FQty(qty) {}

  // Whether a record of the floor goes to any report floor.
  bool Feeds(std::int32_t floorID) {
    if (!FStarted || floorID != FFloorID) {
      FStarted = true;
      FFloorID = floorID;
      FRelations = ReportFloorsOf(FFloors, floorID, FSide);
      FLast = nullptr;
      if (FRelations)
        for (const auto& relation : *FRelations)
          if (relation.VFloor && relation.VFloor->Selected) FLast = &relation;
    }
    return FLast != nullptr;
  }

  // Adds the record (of the floor Feeds last answered true for): copies for every selected
  // report floor but the last, which takes the record itself.
  template <class TRecord>
  void Add(TRecord&& record) {
    for (const auto& relation : *FRelations) {
      if (!relation.VFloor || !relation.VFloor->Selected) continue;
      std::decay_t<TRecord> copy = &relation == FLast ? std::move(record) : record;
      copy.FloorID = relation.VFloor->Index;
      FQty(copy) *= relation.Ratio;
      FRecords.Add(std::move(copy));
    }
  }

 private:
  std::int32_t FSide;
  const TORVAPQRVFloorRelationInfoManager& FFloors;
  TWrapper& FRecords;
  TQty FQty;
  bool FStarted = false;
  std::int32_t FFloorID = 0;
  const TORVAPQRVFloorRelationList* FRelations = nullptr;
  const TORVAPQRVFloorRelationInfo* FLast = nullptr;
};

// Collected records, in floor order, spread over their report floors.
template <class TRecord, class TWrapper>
void SpreadOverFloors(std::vector<TRecord>& collected, std::int32_t side,
                      const TORVAPQRVFloorRelationInfoManager& floors, TWrapper& records) {
  // Most floors go to one report floor: about one record each.
  records.Reserve(records.GetCount() + static_cast<std::int32_t>(collected.size()));
  TFloorSpread spread(side, floors, records,
                      [](TRecord& record) -> double& { return record.Quantity; });
  for (TRecord& record : collected)
    if (spread.Feeds(record.FloorID)) spread.Add(std::move(record));
}

// Sums sorted by floor and work item; a run of one work item on one floor is one record,
// adding the quantities that count. The records are then spread over the floor relations.
template <class TRecord, class TSum, class TCounted, class TMake, class TWrapper>
void CollectSums(std::vector<TSum> sums, std::int32_t TSum::*floorField, TCounted counted,
                 TMake make, std::int32_t side, const TORVAPQRVFloorRelationInfoManager& floors,
                 TWrapper& records) {
  std::stable_sort(sums.begin(), sums.end(), [&](const TSum& a, const TSum& b) {
    return std::tie(a.*floorField, a.WorkQtyItemId) < std::tie(b.*floorField, b.WorkQtyItemId);
  });
  std::vector<TRecord> collected;
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const TSum& sum = sums[i];
    if (i > 0 && SameWorkItemRun(sum, sums[i - 1])) {
      if (counted(sum)) collected.back().Quantity += sum.Quantity;
      continue;
    }
    TRecord record = make(sum);
    record.FloorID = sum.*floorField;
    record.Quantity = counted(sum) ? sum.Quantity : 0;
    collected.push_back(std::move(record));
  }
  SpreadOverFloors(collected, side, floors, records);
}

// A work item the project's tables no longer hold.
template <class TRecord, class TSum>
void FillUnsynchronized(TRecord& record, const TSum& sum) {
  record.DBID = record.DBItemID = -1;
  record.IsMeasureItem = sum.Flag2;
  record.Description = sum.Text1 + kNotSynchronized;
  record.UnitText = sum.Text2;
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
  return "[" + base::IntToStr(dbId) + "]" + rest;
}

template <class TRow, class TCollected>
void AddCollected(TRow& row, const TCollected& record, bool sideA) {
  double& target = sideA ? row.CollectedQtyA : row.CollectedQtyB;
  if (IsLumpSumItem(record.IsMeasureItem, record.UnitText))
    target = 1;
  else
    target += record.Quantity;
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

// Adds the collected quantities of side A, then B, to the rows of their keys; a record
// without a row gets a new one from makeRow with only its side's collected quantity.
template <class TWrapper, class TCollected, class TMakeRow>
void MergeCollected(TWrapper& rows, TCollected& collectedA, TCollected& collectedB,
                    TMakeRow makeRow) {
  for (auto* collected : {&collectedA, &collectedB}) {
    const bool sideA = collected == &collectedA;
    for (std::int32_t i = 0; i < collected->GetCount(); ++i) {
      const auto& record = *collected->GetItem(i);
      const std::int32_t index = rows.IndexOfKey(record.Key);
      if (index >= 0) {
        AddCollected(*rows.GetItem(index), record, sideA);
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
      (sideA ? row.CollectedQtyA : row.CollectedQtyB) = record.Quantity;
      rows.Add(row);
    }
  }
}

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
                        TMXTBQWorkQtyCollectedRecordDynArrayWrapper& records) {
  mxt::TMXTEntBQWorkSumQtyRecordDynArray sums;
  store.GatherEntBQWorkSum(sums);
  TBillList items(model, layout);
  auto counted = [](const mxt::TMXTEntBQWorkSumQtyRecord& sum) { return sum.Counted; };
  auto make = [&](const mxt::TMXTEntBQWorkSumQtyRecord& sum) {
    TMXTBQWorkQtyCollectedRecord record;
    auto row = VPQCommon::FindWorkItemRow(*model, true, layout, sum.WorkQtyItemId);
    std::unique_ptr<TBillRecord> item = row ? items.CreateRecord(*row, 0) : nullptr;
    if (!item) {
      FillUnsynchronized(record, sum);
      record.FullCode = sum.Code;
      record.Key =
          TVPQKeyGenerator::BillKey(-1, -1, sum.Code, record.Description, sum.Text2, sum.Flag2, "");
      return record;
    }
    FillFromItem(record, *item);
    record.BQItemType = item->Kind;
    record.FullCode = WithTradePrefix(item->Code, item->DBID, item->Kind == 2);
    record.Key = TVPQKeyGenerator::BillKeyOf(*item);
    return record;
  };
  CollectSums<TMXTBQWorkQtyCollectedRecord>(std::move(sums), &mxt::TMXTEntBQWorkSumQtyRecord::Int7,
                                            counted, make, side, floors, records);
}

void CollectNormWorkQty(mxt::TMXTEDOQtyManager& store, std::shared_ptr<zeb::IZEBModel> model,
                        std::uint8_t layout, std::int32_t side,
                        const TORVAPQRVFloorRelationInfoManager& floors,
                        TMXTNormWorkQtyCollectedRecordDynArrayWrapper& records) {
  mxt::TMXTEntNormWorkSumQtyRecordDynArray sums;
  store.GatherEntNormWorkSum(sums);
  TNormList items(model, layout);
  // A lump-sum measure item adds nothing to a sum.
  auto counted = [](const mxt::TMXTEntNormWorkSumQtyRecord& sum) {
    return !IsLumpSumItem(sum.Flag2, sum.Text2);
  };
  auto make = [&](const mxt::TMXTEntNormWorkSumQtyRecord& sum) {
    TMXTNormWorkQtyCollectedRecord record;
    auto row = VPQCommon::FindWorkItemRow(*model, false, layout, sum.WorkQtyItemId);
    std::unique_ptr<TNormRecord> item = row ? items.CreateRecord(*row) : nullptr;
    if (!item) {
      FillUnsynchronized(record, sum);
      record.Code = sum.Code;
      record.Key =
          TVPQKeyGenerator::NormKey(-1, -1, sum.Code, record.Description, sum.Text2, sum.Flag2);
      return record;
    }
    FillFromItem(record, *item);
    record.NormItemType = item->Kind;
    record.Code = item->Code;
    record.Key = TVPQKeyGenerator::NormKeyOf(*item);
    return record;
  };
  CollectSums<TMXTNormWorkQtyCollectedRecord>(std::move(sums),
                                              &mxt::TMXTEntNormWorkSumQtyRecord::Int8, counted,
                                              make, side, floors, records);
}

void CollectEntQty(mxt::TMXTEDOQtyManager& store, const zeb::IZEBModel& model,
                   const zeb::IZEBModel& sysInfo, bool isBill, std::int32_t side,
                   const TORVAPQRVFloorRelationInfoManager& floors,
                   TMXTEntOriginalReportQtyRecordDynArrayWrapper& records) {
  mxt::TMXTEntReportQtyRecordDynArray quantities;
  store.GatherEntReport(quantities);
  const TQtyDictionary dictionary(model, isBill);
  // The shipped dictionary may leave a type's name empty; the project's own then names it.
  // Looked up once per type: a side holds many quantities of few types.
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
  auto elements = model.FindTable("Business", "Element");
  if (!elements) return;
  const std::uint8_t kind = isBill ? 0 : 1;
  // The records go by floor, in store order within a floor. The order is found on (floor,
  // store index) pairs first, so that each record is made once, in its place, straight into
  // the report floors (made in store order, sorted through a buffer as large again and then
  // copied, every record took its memory three times over).
  struct TPlace {
    std::int32_t FloorID;
    std::size_t Index;
  };
  std::vector<TPlace> places;
  places.reserve(static_cast<std::size_t>(std::count_if(
      quantities.begin(), quantities.end(), [&](const auto& q) { return q.Kind == kind; })));
  for (std::size_t i = 0; i < quantities.size(); ++i) {
    if (quantities[i].Kind != kind) continue;
    // The floor is the element's; a quantity of an element the model lost has none.
    auto element = elements->ByID(quantities[i].Id);
    if (!element) continue;
    places.push_back({element->GetAsInteger("FloorID"), i});
  }
  std::sort(places.begin(), places.end(), [](const TPlace& a, const TPlace& b) {
    return a.FloorID != b.FloorID ? a.FloorID < b.FloorID : a.Index < b.Index;
  });
  // Most floors go to one report floor: about one record each.
  records.Reserve(records.GetCount() + static_cast<std::int32_t>(places.size()));
  TFloorSpread spread(side, floors, records,
                      [side](TVPQEntTypeOriginalReportQtyRecord& record) -> double& {
                        return side == kSideA ? record.AuditQty : record.SubmittedQty;
                      });
  for (const TPlace& place : places) {
    // A record no report floor takes is not made.
    if (!spread.Feeds(place.FloorID)) continue;
    const auto& quantity = quantities[place.Index];
    TVPQEntTypeOriginalReportQtyRecord record;
    record.IsBill = isBill;
    record.FloorID = place.FloorID;
    record.ElementTypeID = quantity.ElementTypeId;
    record.ElementTypeName = typeName(quantity.ElementTypeId);
    record.QtyKey = record.QtyKey2 = quantity.Code;
    if (!dictionary.Find(quantity.ElementTypeId, quantity.Code, record.QtyName, record.QtyUnit))
      record.QtyName = quantity.Code;
    record.QtyName2 = record.QtyName;
    (side == kSideA ? record.AuditQty : record.SubmittedQty) = quantity.Quantity;
    spread.Add(std::move(record));
  }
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

void TVPQReportDataPool::UpdateLastCalcFloorCodes(const std::vector<std::string>& floorCodes) {
  for (std::size_t i = FLastCalcFloorCodes.size(); i-- > 0;)
    if (!FPool->IsKnownFloor(FLastCalcFloorCodes[i]))
      FLastCalcFloorCodes.erase(FLastCalcFloorCodes.begin() + static_cast<std::ptrdiff_t>(i));
  for (const std::string& code : floorCodes)
    if (std::find(FLastCalcFloorCodes.begin(), FLastCalcFloorCodes.end(), code) ==
        FLastCalcFloorCodes.end())
      FLastCalcFloorCodes.push_back(code);
  FFloorRelations->SelectFloors(FLastCalcFloorCodes);
}

void TVPQReportDataPool::Collect(std::uint8_t workMode, const std::vector<std::string>& floorCodes,
                                 orva::IORVAProgressBarIntf* progress) {
  if (progress) progress->ShowText(kMsgCollectingReports);
  FEntRows.Clear();
  FFloorRelations = FProject ? std::make_unique<TORVAPQRVFloorRelationInfoManager>(*FProject)
                             : std::make_unique<TORVAPQRVFloorRelationInfoManager>(
                                   TORVAPQRVFloorRelationInfoManager::TInput{});
  FEntTypeGroups.clear();
  UpdateLastCalcFloorCodes(floorCodes);
  const bool bills = workMode != 1, norms = workMode != 0;
  if (progress) progress->ShowText(kMsgCollectingEntReports);
  if (bills) CollectEntSides(true);
  if (norms) CollectEntSides(false);
  // Both kinds rebuild the bill rows only; the norm rows stay as they are.
  CollectSides(bills, progress);
  NumberQtyOrders();
  WriteToStore();
}

template <class TWrapper, class TCollect>
void TVPQReportDataPool::ForEachSide(TWrapper& a, TWrapper& b, TCollect collect) {
  if (!FProject) return;
  // The sides read their own project and store into their own records: side by side when
  // the run has threads.
  ForEachTask(2, [&](std::size_t side) {
    const bool sideA = side == 0;
    try {
      auto* project = sideA ? FProject->GetProjectA() : FProject->GetProjectB();
      if (!project) return;
      auto& store = sideA ? FProject->GetQtyManagerA() : FProject->GetQtyManagerB();
      collect(*project, store, sideA ? kSideA : kSideB, sideA ? a : b);
    } catch (const std::exception&) {
    }
  });
}

void TVPQReportDataPool::CollectEntSides(bool isBill) {
  BuildEntRows(isBill);
  TMXTEntOriginalReportQtyRecordDynArrayWrapper a, b;
  // Looked up here, once: the sides only read it.
  std::shared_ptr<zeb::IZEBModel> sysInfo;
  try {
    sysInfo = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
  } catch (const std::exception&) {
  }
  if (sysInfo)
    ForEachSide(a, b, [&](auto& project, auto& store, std::int32_t side, auto& records) {
      CollectEntQty(store, *project.GetModel(), *sysInfo, isBill, side, *FFloorRelations, records);
    });
  MergeEntCollected(isBill, a, b);
}

void TVPQReportDataPool::CollectSides(bool isBill, orva::IORVAProgressBarIntf* progress) {
  if (progress) progress->ShowText(isBill ? kMsgCollectingBills : kMsgCollectingNorms);
  if (isBill) {
    TMXTBQWorkQtyCollectedRecordDynArrayWrapper a, b;
    ForEachSide(a, b, [&](auto& project, auto& store, std::int32_t side, auto& records) {
      CollectBillWorkQty(store, project.GetModel(), project.GetWorkMode(), side, *FFloorRelations,
                         records);
    });
    BuildBillRows(a, b);
  } else {
    TMXTNormWorkQtyCollectedRecordDynArrayWrapper a, b;
    ForEachSide(a, b, [&](auto& project, auto& store, std::int32_t side, auto& records) {
      CollectNormWorkQty(store, project.GetModel(), project.GetWorkMode(), side, *FFloorRelations,
                         records);
    });
    BuildNormRows(a, b);
  }
}

void TVPQReportDataPool::BuildBillRows(TMXTBQWorkQtyCollectedRecordDynArrayWrapper& collectedA,
                                       TMXTBQWorkQtyCollectedRecordDynArrayWrapper& collectedB) {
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

void TVPQReportDataPool::BuildNormRows(TMXTNormWorkQtyCollectedRecordDynArrayWrapper& collectedA,
                                       TMXTNormWorkQtyCollectedRecordDynArrayWrapper& collectedB) {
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

void TVPQReportDataPool::MergeEntCollected(
    bool isBill, TMXTEntOriginalReportQtyRecordDynArrayWrapper& collectedA,
    TMXTEntOriginalReportQtyRecordDynArrayWrapper& collectedB) {
  const auto& merger = FPool->QtyMerger();
  for (auto* collected : {&collectedA, &collectedB}) {
    for (std::int32_t i = 0; i < collected->GetCount(); ++i) {
      auto record = *collected->GetItem(i);
      const TQtyTexts texts = QtyTextsOf(merger, record.QtyKey, record.QtyName, record.QtyUnit);
      const std::string key =
          EntRowKey(isBill, EntTypeKey(record.ElementTypeName, isBill), texts.Code, record.QtyKey);
      if (const std::int32_t index = FEntRows.IndexOfKey(key); index >= 0) {
        auto& row = *FEntRows.GetItem(index);
        row.CollectedQtyA += record.AuditQty;
        row.CollectedQtyB += record.SubmittedQty;
        continue;
      }
      // Groups are numbered in the order they are made.
      auto& group = FEntTypeGroups[record.ElementTypeName];
      record.GroupIndex = group.empty() ? static_cast<std::int32_t>(FEntTypeGroups.size()) - 1
                                        : group.front().GroupIndex;
      group.push_back(record);
      auto row = EntReportRow(key, texts, record.GroupIndex, isBill, record);
      row.CollectedQtyA = record.AuditQty;
      row.CollectedQtyB = record.SubmittedQty;
      FEntRows.Add(row);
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
    for (std::size_t i = 0; i < FLastCalcFloorCodes.size(); ++i)
      text += (i ? "," : "") + DelimitedItem(FLastCalcFloorCodes[i]);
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
