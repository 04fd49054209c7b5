#pragma once

// The result tables' selection in the two takeoff projects of a comparison: the drawn
// elements go into each side's selection set, the element rows into each side's list of
// selected elements. One object serves the element table and the bill and norm tables.

#include "ui/results/ent_report_table.h"
#include "ui/results/work_locate.h"

namespace vpq {

class TVPQProject;

class TVPQProjectModelSelection : public IVPQEntModelSelection, public IVPQModelSelection {
 public:
  // isBill chooses the work codes PartCodes collects.
  explicit TVPQProjectModelSelection(TVPQProject& project, bool isBill = true)
      : FProject(project), FIsBill(isBill) {}

  void Clear() override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void SelectElements(bool sideA, const std::string& idList) override;
  void SelectEDOs(bool sideA, const std::string& idList) override;
  std::string EDODescription(bool sideA, std::int32_t edoID) override;
  std::string TakeoffFileName(bool sideA) override;

  void SelectElementsOf(bool sideA, const std::vector<std::int32_t>& edoIDs) override;
  bool SelectEdo(bool sideA, std::int32_t edoID, std::vector<std::int32_t>& parts) override;
  std::string PartCodes(bool sideA, std::int32_t partEdoID) override;

 private:
  TVPQProject& FProject;
  bool FIsBill;
};

}  // namespace vpq
