#pragma once

// The base quantity of a quantity code: the comparison model's base quantities
// (VPQ.BaseQtyDict) and the outside quantities that stand for one of them (VPQ.ExternalQty,
// whose BaseQtyID names the base row), both by "QtyCode".

#include <memory>
#include <string_view>

#include "base/hash.h"

namespace zeb {
class IZEBModel;
class IZEBRecord;
}  // namespace zeb

namespace vpq {

class TVPQReportQtyMerger {
 public:
  // A model without the tables gives a merger that knows nothing.
  explicit TVPQReportQtyMerger(const zeb::IZEBModel& model);

  // The base row an outside quantity of this code stands for; nil when the code is no
  // outside quantity.
  std::shared_ptr<zeb::IZEBRecord> FindBaseQty(std::string_view qtyCode) const;

 private:
  base::TStrKeyHash<std::shared_ptr<zeb::IZEBRecord>> FBaseQtys{257};
  base::TStrKeyHash<std::shared_ptr<zeb::IZEBRecord>> FExternalQtys{257};
};

}  // namespace vpq
