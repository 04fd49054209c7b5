/*
 * Passes each question of the report interface on to the VPQCommon function of the same name,
 * adding the stored defaults model where one is needed.
 */
#include "compare/report_rules_service.h"

#include "compare/report_rules.h"

namespace vpq {

int TVPQReportQtyRules::ReportQtyState(const std::string& entTypeName, const std::string& qtyName,
                                       const std::string& qtyCode, int kind, int reportID,
                                       zeb::IZEBModel& model) const {
  // The kind becomes the display mode. Without a defaults model a null pointer is passed, and a
  // quantity the settings do not decide then gives 0.
  return VPQCommon::ReportQtyState(entTypeName, qtyName, qtyCode, kind, reportID, model,
                                   FDefaults.get());
}

bool TVPQReportQtyRules::QtyAppliesToEntType(int entTypeID, int reportID) const {
  return VPQCommon::QtyAppliesToEntType(entTypeID, reportID);
}

bool TVPQReportQtyRules::IsExcludedReportQty(const std::string& entTypeName,
                                             const std::string& qtyName, int reportID) const {
  return VPQCommon::IsExcludedReportQty(entTypeName, qtyName, reportID);
}

}  // namespace vpq
