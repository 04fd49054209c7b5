#pragma once

// The 属性 tab of module 104: the audited element (or drawn element) of the chosen row on
// the left, the submitted one on the right, each in a read-only property sheet, with every
// compared property that differs painted yellow. The two sheets page together while page
// synchronisation is on (the default; the frame's menu switches it).

#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "compare/results/result_intf.h"
#include "ui/results/prop_compare.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;

namespace grids {
class TZEBRecordGrid;
class TZEBRecordGridSetting;
}  // namespace grids

namespace zeb {
class IZEBField;
}  // namespace zeb

namespace mxt {
class TMXTEDOSelSetService;
class TMXTElementDrawObj;
}  // namespace mxt

namespace vpq {

class IVPQProject;
class TORVAPQSyncScroll;
class TVPQPropertyCompareCondition;

class TVPQPropFrm : public QWidget, public IVPQRowDetailIntf {
 public:
  TVPQPropFrm(QWidget* parent, IVPQProject* project);
  ~TVPQPropFrm() override;

  void RowChanged(TVPQGridLevel level, TVPQTableKind tableKind, TVPQQtyKind qtyKind,
                  const TVPQKeyReader& keyReader, std::int32_t finishElementType,
                  bool newRow) override;
  void SetSelectionTexts(const std::string& textA, const std::string& textB) override;
  void SetMaximized(bool value) override;
  void SetMaximizeCallback(TVPQSetPanelMaximized handler) { FOnMaximize = std::move(handler); }

  bool IsPropertyDifferent(const std::string& fieldName) const {
    return FDiffs.IsPropertyDifferent(fieldName);
  }
  TVPQGridLevel Level() const { return FLevel; }
  // The sheet shown for a side (element or drawn element, by level); nil at no level.
  grids::TZEBRecordGrid* ShownGrid(bool sideA) const;
  grids::TZEBRecordGrid* ElementGrid(bool sideA) const { return Side(sideA).EntGrid; }
  grids::TZEBRecordGrid* EDOGrid(bool sideA) const { return Side(sideA).EdoGrid; }
  QComboBox* Items(bool sideA) const { return Side(sideA).Items; }
  // Room-finish walking: the finish elements of the chosen room, their drawn elements, and
  // the hint under the sheet when a finish drawn element matched several of the other side.
  QComboBox* FinishElements(bool sideA) const { return Side(sideA).FinishEnts; }
  QComboBox* FinishEDOs(bool sideA) const { return Side(sideA).FinishEDOs; }
  QWidget* FinishPanel(bool sideA) const { return Side(sideA).FinishPanel; }
  QWidget* HintPanel(bool sideA) const { return Side(sideA).HintPanel; }
  QLabel* Hint(bool sideA) const { return Side(sideA).Hint; }
  // The element or drawn element shown on a side: the finish drawn element in finish mode.
  mxt::TMXTElementDrawObj* ShownEDO(bool sideA) const;
  QGroupBox* Box(bool sideA) const { return Side(sideA).Box; }
  QAction* Action(const char* name) const;
  bool Synchronised() const { return FEntSync != nullptr; }

 private:
  // A list entry: an element row (element level) or a drawn element.
  struct TItem {
    std::shared_ptr<zeb::IZEBRecord> Element;
    mxt::TMXTElementDrawObj* EDO = nullptr;
  };
  struct TSide {
    std::vector<TItem> Entries;
    std::vector<TItem> FinishEntries;
    QGroupBox* Box = nullptr;
    QWidget* ComboPanel = nullptr;
    QWidget* ItemPanel = nullptr;
    QLabel* Title = nullptr;
    QComboBox* Items = nullptr;
    QWidget* FinishPanel = nullptr;
    QComboBox* FinishEnts = nullptr;
    QComboBox* FinishEDOs = nullptr;
    QWidget* HintPanel = nullptr;
    QLabel* Hint = nullptr;
    grids::TZEBRecordGrid* EntGrid = nullptr;
    grids::TZEBRecordGrid* EdoGrid = nullptr;
    std::unique_ptr<grids::TZEBRecordGridSetting> EntLayout, EdoLayout;
    std::shared_ptr<mxt::TMXTEDOSelSetService> Selection;
  };
  TSide& Side(bool sideA) { return sideA ? FSides[0] : FSides[1]; }
  const TSide& Side(bool sideA) const { return sideA ? FSides[0] : FSides[1]; }

  const TItem* Current(bool sideA) const;
  const TItem* CurrentFinish(bool sideA) const;
  // The item whose properties a side shows and compares.
  const TItem* Shown(bool sideA) const;
  bool FinishMode() const { return FFinishType != -1 && FLevel == TVPQGridLevel::glEDO; }
  void RoomChanged(bool sideA);
  void FillFinishElements(bool sideA);
  void FinishElementChanged(bool sideA);
  void FillFinishEDOs(bool sideA);
  void FinishEDOChanged(bool sideA);
  // The audited room's or finish drawn element's position match selected on the submitted
  // side; a finish match that names several shows the hints.
  void MatchRoom();
  void MatchFinish();
  void SelectElementOfFinishEDO();
  void SetHintsVisible(bool visible);
  std::string AxisText(bool sideA, std::int32_t edoID) const;
  std::string FullName(bool sideA, std::int32_t edoID) const;
  void Clear();
  void ShowSheet(bool sideA, bool element);
  void FillElements(bool sideA);
  void FillEDOs(bool sideA);
  void ItemChanged(bool sideA);
  void ShowSelectedItem(bool sideA);
  void ShowItem(bool sideA);
  // The drawn-element sheet of a drawn element; false when it has no common record.
  bool ShowEDO(bool sideA, const TItem& item);
  void CompareSelected();
  void RefreshGrids();
  void SetSync(bool on);
  void ConnectGrid(grids::TZEBRecordGrid& grid, bool sideA, bool element);
  // The section cells open the section's viewer.
  void OpenSection(grids::TZEBRecordGrid& grid, bool sideA, bool element, int col, int row);
  std::string CellText(grids::TZEBRecordGrid& grid, bool sideA, bool element, int col, int row,
                       const std::string& text);
  // The drawn-element sheet's value cell: elevation expressions and depths with their values.
  std::string EDOValueText(bool sideA, const zeb::IZEBField& field, const std::string& text);
  void UpdatePanels();
  std::string TypeCode(const zeb::IZEBRecord& element, bool sideA) const;

  IVPQProject* FProject;
  std::array<TSide, 2> FSides;
  TVPQGridLevel FLevel = TVPQGridLevel::glNone;
  std::int32_t FFinishType = -1;
  TVPQPropDiffTable FDiffs;
  std::shared_ptr<TVPQPropertyCompareCondition> FCondition;
  std::unique_ptr<TORVAPQSyncScroll> FEntSync, FEdoSync;
  std::string FTextA, FTextB;
  TVPQSetPanelMaximized FOnMaximize;
  QMenu* FMenu = nullptr;
  QAction* FMaximize = nullptr;
  bool FFilling = false;
};

}  // namespace vpq
