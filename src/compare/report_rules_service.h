#pragma once

// The report quantity rules as the report tables ask for them: which quantities an element
// report shows, over the comparison's display settings and the system defaults.

#include <memory>

#include "report/report_view_state.h"

namespace vpq {

class TVPQReportQtyRules : public lur::IVPQReportQtyRules {
 public:
  // defaults: the system model holding DB.DefaultReportQtyDict (may be null).
  explicit TVPQReportQtyRules(std::shared_ptr<zeb::IZEBModel> defaults)
      : FDefaults(std::move(defaults)) {}
  int ReportQtyState(const std::string& entTypeName, const std::string& qtyName,
                     const std::string& qtyCode, int kind, int reportID,
                     zeb::IZEBModel& model) const override;
  bool QtyAppliesToEntType(int entTypeID, int reportID) const override;
  bool IsExcludedReportQty(const std::string& entTypeName, const std::string& qtyName,
                           int reportID) const override;

 private:
  std::shared_ptr<zeb::IZEBModel> FDefaults;
};

}  // namespace vpq
