#pragma once

// A drawn element's report quantities as the quantity store keeps them, each joined with the
// row of the model's quantity dictionary ("QtyDict") that names it for the element's type.
// The formula tab of a comparison and the quantity-expression viewer read them alike.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "projects/qty_records.h"

namespace zeb {
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace mxt {

class TMXTEDOQtyManager;

// The first "QtyDict" row of the element type whose "Code" is code, or (when description is
// not empty) whose "Description" is description; nil when there is none. index is the row's
// position in the table (-1 without a row).
std::shared_ptr<zeb::IZEBRecord> FindQtyDictRow(const zeb::IZEBTable& qtyDict,
                                                std::int32_t elementTypeID, std::string_view code,
                                                std::string_view description, int* index = nullptr);

struct TMXTReportQtyEntry {
  TMXTReportQtyRecord Record;
  std::shared_ptr<zeb::IZEBRecord> DictRow;  // nil when the dictionary has none
  int DictIndex = -1;
};

// The store's bill (isBill) or norm report quantities of the drawn element, in the store's
// order, each with its dictionary row (matched by code, and by the record's name when
// byName). A damaged store raises EMXTQtyStoreException.
std::vector<TMXTReportQtyEntry> ReadReportQtyEntries(TMXTEDOQtyManager& store, bool isBill,
                                                     std::int32_t edoID,
                                                     const zeb::IZEBTable* qtyDict,
                                                     std::int32_t elementTypeID, bool byName);

}  // namespace mxt
