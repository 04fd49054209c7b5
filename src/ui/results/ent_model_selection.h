#pragma once

// The element table's selection in the two takeoff projects of a comparison: the drawn
// elements go into each side's selection set, the element rows into each side's list of
// selected elements.

#include "ui/results/ent_report_table.h"

namespace vpq {

class TVPQProject;

class TVPQProjectModelSelection : public IVPQEntModelSelection {
 public:
  explicit TVPQProjectModelSelection(TVPQProject& project) : FProject(project) {}

  void Clear() override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void SelectElements(bool sideA, const std::string& idList) override;
  void SelectEDOs(bool sideA, const std::string& idList) override;
  std::string EDODescription(bool sideA, std::int32_t edoID) override;
  std::string TakeoffFileName(bool sideA) override;

 private:
  TVPQProject& FProject;
};

}  // namespace vpq
