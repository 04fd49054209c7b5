#pragma once

// Puts the user's confirmed values (审定值) back into freshly built result rows. The values
// live in "BillConfirm", "NormConfirm" and "ElementConfirm" of database "VPQ", one record per
// row key. A run marks every stored value invalid, revalidates those whose key still has a
// row (and those of merged rows), deletes the rest and then derives the values of the rows
// that carry none from the rows below them. A reload after rows were rebuilt only restores.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "projects/lump_sum.h"

namespace zeb {
class IZEBModel;
class IZEBTable;
}  // namespace zeb

namespace vpq {

class TVPQCompareDataPool;

inline constexpr char kBillConfirmTable[] = "BillConfirm";
inline constexpr char kNormConfirmTable[] = "NormConfirm";
inline constexpr char kElementConfirmTable[] = "ElementConfirm";

// A table of database "VPQ" of the comparison model; raises when the model lacks it.
std::shared_ptr<zeb::IZEBTable> ComparisonTable(const zeb::IZEBModel& model,
                                                const std::string& name);

class TVPQConfirmValueLoader {
 public:
  static void LoadBillConfirm(TVPQCompareDataPool& pool, bool reloadOnly);
  static void LoadNormConfirm(TVPQCompareDataPool& pool, bool reloadOnly);
  // The element report rows of the bill (isBill) or norm quantities.
  static void LoadElementConfirm(TVPQCompareDataPool& pool, bool isBill, bool reloadOnly);
  static std::int32_t ConfirmRecordCount(const zeb::IZEBModel& model, const std::string& table);
  // The value stored under key; none when no record or several records hold the key or the
  // stored text is no number. Unless reloadOnly, the one record found is marked valid.
  static std::optional<double> GetConfirmValue(zeb::IZEBModel& model, const std::string& key,
                                               bool reloadOnly, const std::string& table);

  // Marks every record of the table invalid, then revalidates the bill and norm records
  // whose key holds a merged key of the work mode's relation table.
  static void MarkAllInvalid(zeb::IZEBModel& model, const std::string& table,
                             std::uint8_t workMode);
  static void DeleteInvalid(zeb::IZEBModel& model, const std::string& table);
};

}  // namespace vpq
