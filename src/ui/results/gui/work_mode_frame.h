#pragma once

// The 做法 tab of module 104: the work items of the element (or drawn element) chosen in the
// upper table, the audited project on the left and the submitted one on the right, each in a
// grid laid out by its work mode and calculation rules. Items without a same-code
// counterpart are light yellow as whole rows, differing cells of matched items light yellow.
// For room-finish rows a second list picks the finish element of the chosen room.

#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compare/results/result_intf.h"
#include "ui/results/work_mode.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QSplitter;

namespace zeb {
class IZEBModel;
class IZEBView;
}  // namespace zeb

namespace grids {
class TZEBGrid;
class TZEBGridSetting;
class TZEBMultiViewLinker;
}  // namespace grids

namespace vpq {

class IVPQProject;
class TVPQCompareDataPool;

class TVPQWorkModeFrame : public QWidget, public IVPQRowDetailIntf {
 public:
  // Raises the grid-setting reader's error when a side's settings file is missing.
  TVPQWorkModeFrame(QWidget* parent, IVPQProject* project);
  ~TVPQWorkModeFrame() override;

  void RowChanged(TVPQGridLevel level, TVPQTableKind tableKind, TVPQQtyKind qtyKind,
                  const TVPQKeyReader& keyReader, std::int32_t finishElementType,
                  bool newRow) override;
  void SetSelectionTexts(const std::string& textA, const std::string& textB) override;
  void SetMaximized(bool value) override;
  void SetMaximizeCallback(TVPQSetPanelMaximized handler) { FOnMaximize = std::move(handler); }

  grids::TZEBGrid* Grid(bool sideA) const { return Side(sideA).Grid; }
  QComboBox* Elements(bool sideA) const { return Side(sideA).Elements; }
  QComboBox* Finishes(bool sideA) const { return Side(sideA).Finishes; }
  QGroupBox* Box(bool sideA) const { return Side(sideA).Box; }
  QWidget* ElementPanel(bool sideA) const { return Side(sideA).ElementPanel; }
  QWidget* FinishPanel(bool sideA) const { return Side(sideA).FinishPanel; }
  int Kind(bool sideA) const { return Side(sideA).Layout ? Side(sideA).Layout->Kind : -1; }
  // The element whose items a side shows (-1 none).
  std::int32_t ShownElement(bool sideA) const { return Side(sideA).ShownID; }
  const TVPQWorkMatch& Match() const { return FMatch; }
  // Whether a grid cell is painted light yellow.
  bool CellPainted(bool sideA, int col, int row) const;
  QAction* MaximizeAction() const { return FMaximize; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  using TEntry = TVPQWorkEntry;
  struct TSide {
    QGroupBox* Box = nullptr;
    QWidget* TopPanel = nullptr;
    QWidget* ElementPanel = nullptr;
    QLabel* ElementLabel = nullptr;
    QComboBox* Elements = nullptr;
    QWidget* FinishPanel = nullptr;
    QComboBox* Finishes = nullptr;
    grids::TZEBGrid* Grid = nullptr;
    std::unique_ptr<grids::TZEBGridSetting> Setting;
    std::unique_ptr<grids::TZEBMultiViewLinker> Linker;
    std::vector<std::shared_ptr<zeb::IZEBView>> Views;
    std::optional<TVPQWorkLayout> Layout;
    int WorkMode = -1;
    std::shared_ptr<zeb::IZEBModel> Model;
    std::vector<TEntry> Entries;
    std::vector<std::int32_t> FinishIDs;
    std::int32_t ShownID = -1;
  };
  TSide& Side(bool sideA) { return sideA ? FSides[0] : FSides[1]; }
  const TSide& Side(bool sideA) const { return sideA ? FSides[0] : FSides[1]; }

  void BuildSide(bool sideA, QWidget* parent);
  void BindSide(bool sideA);
  void FillElements(bool sideA);
  void FillEDOs(bool sideA);
  void AddChildren(bool sideA, std::int32_t elementID, std::int32_t edoID);
  std::string ElementDescription(bool sideA, std::int32_t elementID, std::int32_t* type) const;
  int SelectDefault(bool sideA);
  void ElementChanged(bool sideA);
  void FillFinishElements(bool sideA);
  void FinishChanged(bool sideA);
  void AlignSubmittedElement();
  void ShowWorkItems(bool sideA, std::int32_t elementID);
  void CompareSides();
  void UpdatePanels();
  TVPQCompareDataPool* Pool() const;

  IVPQProject* FProject;
  std::array<TSide, 2> FSides;
  TVPQGridLevel FLevel = TVPQGridLevel::glNone;
  std::int32_t FFinishType = -1;
  bool FShowFinish = false;
  TVPQWorkMatch FMatch;
  std::string FTextA, FTextB;
  TVPQSetPanelMaximized FOnMaximize;
  QMenu* FMenu = nullptr;
  QAction* FMaximize = nullptr;
  QSplitter* FSplitter = nullptr;
  bool FFilling = false;
};

}  // namespace vpq
