/*
 * Joins the quantities stored for one drawn element with the dictionary rows that describe them.
 * ReadReportQtyEntries walks the store's records and hands each one's code, and its name if asked,
 * to FindQtyDictRow, which scans the table from the top. A store that is not open gives an empty
 * list.
 */
#include "projects/report_qty_reading.h"

#include "engine/record.h"
#include "engine/table.h"
#include "projects/qty_store.h"

namespace mxt {

namespace {

// A missing column and a null value both read as empty text, so callers need no checks of their
// own.
std::string DictText(const zeb::IZEBRecord& row, std::string_view field) {
  return row.HasField(field) && !row.IsNull(field) ? row.GetAsString(field) : std::string();
}

}  // namespace

std::shared_ptr<zeb::IZEBRecord> FindQtyDictRow(const zeb::IZEBTable& qtyDict,
                                                std::int32_t elementTypeID, std::string_view code,
                                                std::string_view description, int* index) {
  if (index) *index = -1;
  for (int i = 0; i < qtyDict.Count(); ++i) {
    auto row = qtyDict.Item(i);
    if (!row->HasField("ElementTypeID") || row->GetAsInteger("ElementTypeID") != elementTypeID)
      continue;
    // Both tests run on the same row, so an earlier row matching by description wins over a later
    // one matching by code.
    if (DictText(*row, "Code") == code ||
        (!description.empty() && DictText(*row, "Description") == description)) {
      if (index) *index = i;
      return row;
    }
  }
  return nullptr;
}

std::vector<TMXTReportQtyEntry> ReadReportQtyEntries(TMXTEDOQtyManager& store, bool isBill,
                                                     std::int32_t edoID,
                                                     const zeb::IZEBTable* qtyDict,
                                                     std::int32_t elementTypeID, bool byName) {
  std::vector<TMXTReportQtyEntry> entries;
  if (!store.IsOpen()) return entries;
  for (auto& record : store.GetReportQty(isBill, edoID)) {
    TMXTReportQtyEntry entry;
    if (qtyDict)
      entry.DictRow = FindQtyDictRow(*qtyDict, elementTypeID, record.Code,
                                     byName ? std::string_view(record.Text1) : std::string_view(),
                                     &entry.DictIndex);
    // The move comes after the lookup, which still reads record.Code and a view into record.Text1.
    entry.Record = std::move(record);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace mxt
