/*
 * Totals the bill and norm work items of drawn elements and splits each total by element. Gather
 * first groups the work rows by owning element, then passes over the drawn elements of the wanted
 * type and their direct children twice, once for bills and once for norms. For each work row
 * AddItems sums the matching store records, finds or creates the item with the row's identity and
 * adds the element's share. The bill pass must be finished before the norm pass, because norm
 * items look up the sequence number of their bill item.
 */
#include "report/query_work_qty_data.h"

#include <unordered_map>

#include "base/exception.h"
#include "base/math_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/common_utils.h"
#include "projects/lump_sum.h"
#include "projects/qty_store.h"

namespace lur {

namespace {

using TWorkQtyRows = std::vector<std::shared_ptr<zeb::IZEBRecord>>;
using TWorkQtyRowsByElement = std::unordered_map<std::int32_t, TWorkQtyRows>;

// Drawn elements' norm rows keep their code in "_Code", every other work row in "Code".
std::string WorkQtyRowCode(const zeb::IZEBRecord& row) {
  // The first field that exists decides: a null "_Code" gives an empty code without trying "Code",
  // and AddItems skips rows with an empty code.
  for (const char* field : {"_Code", "Code"})
    if (row.HasField(field)) return row.IsNull(field) ? std::string() : row.GetAsString(field);
  return {};
}

std::string WorkQtyRowText(const zeb::IZEBRecord& row, const char* field) {
  return row.HasField(field) && !row.IsNull(field) ? row.GetAsString(field) : std::string();
}

// A row without a master item (its own unit and measure flag) answers from its own fields.
bool WorkQtyRowIsDirect(const zeb::IZEBRecord& row, bool isBill) {
  return !row.HasField(isBill ? "BQWorkQtyItemID" : "NormWorkQtyItemID");
}

std::string WorkQtyUnit(const zeb::IZEBRecord& row, bool isBill) {
  const bool direct = WorkQtyRowIsDirect(row, isBill);
  try {
    // Only a direct row without "DBUnit" bypasses the shared rule and takes its plain "Unit" text.
    if (row.HasField("DBUnit") || !direct)
      return isBill ? mxt::MXTCommonUtils::GetBQItemUnit(row, direct ? 1 : 0)
                    : mxt::MXTCommonUtils::GetNormItemUnit(row, direct);
  } catch (const base::Exception&) {
    // A row of a layout the shared rule does not know: its own unit below.
  }
  return WorkQtyRowText(row, "Unit");
}

// Rows of several elements taken from one library item share its "ID": that is the item's
// identity. A table whose key is "ID" makes each row an item of its own.
std::int32_t WorkQtyIdentity(const zeb::IZEBRecord& row) {
  return row.HasField("ID") && !row.IsNull("ID") ? row.GetAsInteger("ID") : row.ID();
}

bool WorkQtyMeasureItem(const zeb::IZEBRecord& row) {
  try {
    return mxt::MXTCommonUtils::IsBQMeasureItem(row, WorkQtyRowIsDirect(row, true));
  } catch (const base::Exception&) {
    // When the shared rule raises, the row's own flag answers, and a missing or null flag means no
    // measure item.
    return row.HasField("MeasureItem") && !row.IsNull("MeasureItem") &&
           row.GetAsBoolean("MeasureItem");
  }
}

// The rows of a work-item table grouped by the element they belong to, in table order. In
// work mode a row names its element; otherwise it hangs on one of the element's work
// quantities.
std::shared_ptr<zeb::IZEBTable> WorkQtyTable(const zeb::IZEBDatabase& database, bool isBill,
                                             bool workMode) {
  return database.TableByName(workMode
                                  ? (isBill ? "ElementBQWorkItem" : "ElementNormWorkItem")
                                  : (isBill ? "ElementBQWorkQtyItem" : "ElementNormWorkQtyItem"));
}

TWorkQtyRowsByElement WorkQtyRowsByElement(const zeb::IZEBDatabase& database, bool isBill,
                                           bool workMode) {
  TWorkQtyRowsByElement rows;
  auto table = WorkQtyTable(database, isBill, workMode);
  if (!table) return rows;
  // Only rows hanging on work quantities need this second table to reach their element. Without
  // it, that mode yields no rows.
  auto owners = workMode ? nullptr : database.TableByName("ElementWorkQty");
  for (int i = 0; i < table->Count(); ++i) {
    auto row = table->Item(i);
    std::int32_t elementID = 0;
    if (workMode) {
      if (row->IsNull("ElementID")) continue;
      elementID = row->GetAsInteger("ElementID");
    } else {
      if (!owners || row->IsNull("ElementWorkQtyID")) continue;
      auto owner = owners->ByID(row->GetAsInteger("ElementWorkQtyID"));
      // A row whose owner is gone or names no element cannot be attributed, so it is left out of
      // the result.
      if (!owner || owner->IsNull("ElementID")) continue;
      elementID = owner->GetAsInteger("ElementID");
    }
    rows[elementID].push_back(std::move(row));
  }
  return rows;
}

}  // namespace

// Built once per Gather and handed to AddItems, so the work tables are not scanned again for each
// element. BillTable stays at hand to resolve the bill row that a norm row names.
struct TQueryWorkQtyData::TTables {
  TWorkQtyRowsByElement Bill, Norm;
  std::shared_ptr<zeb::IZEBTable> BillTable, Elements, Floors;
};

bool IsWorkQtyGroupType(std::int32_t elementType) {
  switch (elementType) {
    case 1:
    case 10:
    case 11:
    case 29:
    case 32:
    case 43:
    case 44:
    case 45:
    case 51:
    case 52:
    case 53:
    case 66:
    case 80:
      return true;
    default:
      return false;
  }
}

TQueryWorkQtyData::TQueryWorkQtyData(TWorkQtyStoreReader store, bool workMode)
    : FStore(std::move(store)), FWorkMode(workMode) {}

// The lambda keeps a reference to the store, so the store must outlive this object.
TQueryWorkQtyData::TQueryWorkQtyData(mxt::TMXTEDOQtyManager& store, bool workMode)
    : TQueryWorkQtyData(
          [&store](bool isBill, std::int32_t edoID) { return store.GetEDOQty(isBill, edoID); },
          workMode) {}

void TQueryWorkQtyData::Clear() {
  FBQQtys.reset();
  FNormQtys.reset();
}

void TQueryWorkQtyData::Gather(std::int32_t entType,
                               const std::vector<TWorkQtyDrawnElement>& elements,
                               const zeb::IZEBDatabase& database) {
  Clear();
  TTables tables;
  tables.Bill = WorkQtyRowsByElement(database, true, FWorkMode);
  tables.Norm = WorkQtyRowsByElement(database, false, FWorkMode);
  tables.BillTable = WorkQtyTable(database, true, FWorkMode);
  tables.Elements = database.TableByName("Element");
  tables.Floors = database.TableByName("Floor");

  // Both collections exist before the loops start, since AddItems dereferences them without a
  // check. They are also created when no element matches, so a finished gathering gives empty
  // collections rather than null.
  FBQQtys = std::make_unique<TEntBQQtys>();
  FBQQtys->WorkMode = FWorkMode;
  FNormQtys = std::make_unique<TEntNormQtys>();
  FNormQtys->WorkMode = FWorkMode;
  // Bills first: a new norm item finds its bill item among them.
  for (bool isBill : {true, false}) {
    for (const auto& element : elements) {
      // The type is tested on the top-level element only: its children are taken whatever their
      // type, and those of an element of another type are skipped with it. Children of children
      // are not visited.
      if (element.ElementType != entType) continue;
      AddItems(isBill, element, false, tables);
      for (const auto& child : element.Children) AddItems(isBill, child, true, tables);
    }
  }
}

std::vector<std::shared_ptr<zeb::IZEBRecord>> TQueryWorkQtyData::RowsOf(
    const TTables& tables, bool isBill, std::int32_t elementID) const {
  const auto& rows = isBill ? tables.Bill : tables.Norm;
  auto it = rows.find(elementID);
  return it == rows.end() ? TWorkQtyRows{} : it->second;
}

namespace {

// The pointer leads into the vector and holds only until the next item is appended.
template <class TItem>
TItem* FindWorkQtyItem(std::vector<TItem>& items, std::int32_t id) {
  for (auto& item : items)
    if (item.ID == id) return &item;
  return nullptr;
}

// Adds one element's quantity to an item. With an own quantity of 2.5 on a floor counted 3 times,
// a summing item grows by 7.5, while a non-summing one is set to 2.5. Several drawn elements with
// the same ElementID share one detail, which grows with the total when summing.
template <class TItem>
void AddWorkQtyShare(TItem& item, bool summing, double own, double multiplied,
                     std::int32_t elementID, const std::string& description) {
  if (summing)
    item.Qty += multiplied;
  else
    item.Qty = own;
  for (auto& detail : item.Details) {
    if (detail.ElementID != elementID) continue;
    if (summing) detail.Qty += multiplied;
    return;
  }
  item.Details.push_back({elementID, description, summing ? multiplied : own});
}

}  // namespace

void TQueryWorkQtyData::AddItems(bool isBill, const TWorkQtyDrawnElement& element, bool hasParent,
                                 const TTables& tables) {
  if (!element.HasProps) return;
  // Set before the test for rows, so it also moves on to elements that have no work items.
  if (isBill)
    FBQQtys->CurrentElementID = element.ElementID;
  else
    FNormQtys->CurrentElementID = element.ElementID;
  const auto rows = RowsOf(tables, isBill, element.ElementID);
  if (rows.empty()) return;

  // The store is asked only once the element is known to have work rows. With an empty reader
  // there are no records, and the items are still listed, with zero quantities.
  const auto records = FStore ? FStore(isBill, element.EDOID) : mxt::TMXTEDOQtyRecordDynArray{};
  // A missing floor, field or value counts the element once.
  double floorCount = 1;
  if (auto floor = tables.Floors ? tables.Floors->ByID(element.FloorID) : nullptr)
    if (floor->HasField("StdFloorCount") && !floor->IsNull("StdFloorCount"))
      floorCount = floor->GetAsFloat("StdFloorCount");
  std::string description;
  if (auto row = tables.Elements ? tables.Elements->ByID(element.ElementID) : nullptr)
    description = WorkQtyRowText(*row, "Description");
  // A child keeps its own type, and so does a top-level element outside the group types; a group
  // type gathered at the top level is filed under -1.
  const std::int32_t entType =
      hasParent || !IsWorkQtyGroupType(element.ElementType) ? element.ElementType : -1;

  for (const auto& row : rows) {
    const std::string code = WorkQtyRowCode(*row);
    if (code.empty()) continue;
    // Two ids are in play: id decides which item the row joins, key which store records belong to
    // it. Rows 7 and 9 that both carry "ID" 40 feed one item, each with its own records.
    const std::int32_t id = WorkQtyIdentity(*row);
    // The store books quantities on the work row itself.
    const std::int32_t key = row->ID();
    double own = 0;
    for (const auto& record : records)
      if (record.WorkQtyItemId == key) own += record.Quantity;
    // Rounded before the floor count is applied, so the multiplied share is a multiple of the
    // rounded figure.
    own = base::FRound(own, 4);
    const double multiplied = own * floorCount;

    if (isBill) {
      auto* item = FindWorkQtyItem(FBQQtys->Items, id);
      if (!item) {
        // The first row met for an identity fixes the item's texts, unit and type; later rows only
        // add quantities.
        TEntBQQtyItem fresh;
        // Taken before the item is appended, so it equals the item's index.
        fresh.SeqNo = static_cast<std::int32_t>(FBQQtys->Items.size());
        fresh.Description = WorkQtyRowText(*row, "Description");
        fresh.Code = code;
        fresh.ID = id;
        fresh.Unit = WorkQtyUnit(*row, true);
        fresh.Summing = !vpq::IsLumpSumItem(WorkQtyMeasureItem(*row), fresh.Unit);
        fresh.EntType = entType;
        item = &FBQQtys->Items.emplace_back(std::move(fresh));
      }
      AddWorkQtyShare(*item, item->Summing, own, multiplied, element.ElementID, description);
    } else {
      auto* item = FindWorkQtyItem(FNormQtys->Items, id);
      if (!item) {
        TEntNormQtyItem fresh;
        fresh.SeqNo = static_cast<std::int32_t>(FNormQtys->Items.size());
        fresh.Description = WorkQtyRowText(*row, "Description");
        fresh.Code = code;
        fresh.ID = id;
        fresh.Unit = WorkQtyUnit(*row, false);
        fresh.EntType = entType;
        // The norm row names a bill work row, not an item, so that row's identity is what gets
        // searched: bill row 12 with "ID" 40 leads to item 40. BQSeqNo keeps its -1 if any step
        // finds nothing.
        if (row->HasField("ElementBQWorkQtyItemID") && !row->IsNull("ElementBQWorkQtyItemID") &&
            tables.BillTable)
          if (auto billRow = tables.BillTable->ByID(row->GetAsInteger("ElementBQWorkQtyItemID")))
            if (auto* bill = FindWorkQtyItem(FBQQtys->Items, WorkQtyIdentity(*billRow)))
              fresh.BQSeqNo = bill->SeqNo;
        item = &FNormQtys->Items.emplace_back(std::move(fresh));
      }
      // Norm items have no lump-sum case, so they sum throughout.
      AddWorkQtyShare(*item, true, own, multiplied, element.ElementID, description);
    }
  }
}

}  // namespace lur
