/*
 * Indexes two quantity tables of the model by "QtyCode" at construction, so that FindBaseQty can
 * look up an external row by code and follow its "~BaseQtyID" reference to the base row.
 */
#include "compare/report_qty_merger.h"

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"

namespace vpq {

namespace {

void ReadByCode(const zeb::IZEBModel& model, const char* table,
                base::TStrKeyHash<std::shared_ptr<zeb::IZEBRecord>>& hash) {
  auto rows = model.FindTable("VPQ", table);
  // A missing table leaves the hash empty, so later lookups just find nothing.
  if (!rows) return;
  for (int i = 0; i < rows->Count(); ++i) {
    auto row = rows->Item(i);
    hash.Add(row->GetAsString("QtyCode"), row);
  }
}

}  // namespace

TVPQReportQtyMerger::TVPQReportQtyMerger(const zeb::IZEBModel& model) {
  ReadByCode(model, "BaseQtyDict", FBaseQtys);
  ReadByCode(model, "ExternalQty", FExternalQtys);
}

std::shared_ptr<zeb::IZEBRecord> TVPQReportQtyMerger::FindBaseQty(std::string_view qtyCode) const {
  auto external = FExternalQtys.ValueOf(qtyCode);
  return external ? external->Ref("~BaseQtyID") : nullptr;
}

}  // namespace vpq
