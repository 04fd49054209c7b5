#pragma once

// The three tables the work-quantity page reports from: bill items, norm items and the
// elements behind each item. They live as temporary tables in the takeoff project's model:
// never saved, never an undo step.

#include <cstdint>
#include <memory>
#include <string_view>

namespace zeb {
class IZEBModel;
class IZEBTable;
}  // namespace zeb

namespace lur {

class TQueryWorkQtyData;

// A unit that starts with a count ("100m2") reports quantities in that many units: the
// leading digits when something follows them, else 1 (also for "0m3", which would divide by
// zero).
std::int32_t WorkQtyUnitFactor(std::string_view unit);

struct TQueryWorkQtyTables {
  std::shared_ptr<zeb::IZEBTable> BQ, Norm, Ent;

  // Makes the tables (once) in model, then fills them anew from data: bill items (each
  // table ordered by item name), norm items and, with details, every element's share, under
  // a norm item when that item has shares, else under its bill item. Quantities are divided
  // by the factor of their unit. Nothing is written before the first gathering; Ent stays
  // empty without details.
  void Fill(const TQueryWorkQtyData& data, bool details,
            const std::shared_ptr<zeb::IZEBModel>& model);
};

}  // namespace lur
