#pragma once

// The view tools of the difference analysis that work in the sketch map's two views: the
// quantity, expression and property tools, the rotate ball, measuring, locating picked
// elements in the current table (and going back), related and same-position elements with
// their option dialogs, and the hot keys per element type. Every tool is a switch; at most one
// runs at a time. The module owns one and hands it its actions and parts.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/core/element_types.h"
#include "report/show_edo_strategy.h"

class QAction;
class QRect;

namespace mxt {
class IMXTCommandState;
class IMXTEDOSelSetService;
class TMXTEDOContainer;
}  // namespace mxt

namespace setup {
class TVPQShowRelatedEDOOperator;
}

namespace vpq {

namespace results {
struct TVPQUIStateMemento;
}

class IVPQProject;
class IVPQResultGridIntf;
class TLocateSelectedEdo;
class TShowEdoQtyCmdState;
class TVPQEntReportQtyGridFrame;
class TVPQSketchMapFrm;

inline constexpr char kSamePosChooserCaption[] = "设置同俯视图元";
inline constexpr char kPairCaptionA[] = "审核工程 - ";
inline constexpr char kPairCaptionB[] = "送审工程 - ";

class TVPQQtyCompareTools {
 public:
  // What the module gives the tools; every part may be missing (nil) for a while.
  struct THost {
    std::function<QAction*(const std::string& name)> Action;
    std::function<TVPQSketchMapFrm*()> SketchMap;
    std::function<IVPQResultGridIntf*()> CurrentGrid;
    // The element table's frame while 分量差异表 is the upper view.
    std::function<TVPQEntReportQtyGridFrame*()> EntFrame;
    // A detail table above and 示意图 shown below.
    std::function<bool()> MapShown;
    // The module's frame: its width and its top on the screen place the quantity windows.
    std::function<QRect()> FrameRect;
  };

  TVPQQtyCompareTools(std::shared_ptr<IVPQProject> project, THost host);
  ~TVPQQtyCompareTools();
  TVPQQtyCompareTools(const TVPQQtyCompareTools&) = delete;
  TVPQQtyCompareTools& operator=(const TVPQQtyCompareTools&) = delete;

  // Connects the actions of both toolbars to the tools, and the sketch map's keys, clicks
  // and "恢复到定位前" (again whenever the module makes a new sketch map).
  void ConnectActions();
  void ConnectSketchMap();

  // Ends whatever tool runs.
  void EndTools();
  // Every row change ends the tools; a new row also switches the related and same-position
  // displays off.
  void RowChanged(bool newRow);
  // The switches of the toolbar; a second use ends the tool.
  void ShowEdoQty(bool expressions);
  void ShowPropInfo();
  void LocateSelectedEdo();
  void ShowRotateBall3D();
  void CalcLength();
  void CalcRegionArea();
  void SetTopView();
  void ShowRelatedEdo();
  void RelatedEDOOption();
  void ShowSamePositionEdo();
  void SetSamePosEdo();
  void BackFromLocate();

  // A table with a stored view state puts the module's part of it back.
  void RestoreViewState(const results::TVPQUIStateMemento& state);
  // The module's part of the view state a locate step keeps.
  void FillViewState(results::TVPQUIStateMemento& state) const;
  // One side's picked elements, handed over by its locate state.
  void LocatePicked(bool sideA, const std::shared_ptr<mxt::IMXTEDOSelSetService>& selection);

  // Keys pressed in either view (virtual-key codes). Esc, which ends a view's state, ends the
  // tool whose state it was in both views once the view has handled it.
  void SketchMapKeyDown(std::uint16_t key, bool shift);
  // Ends the tools when a view no longer runs the state its tool started there.
  void EndToolsLeftByAView();
  void SketchMapMouseDown();
  // The quantity windows: a pair one above the other, else the one alone.
  void PlaceShowEdoForms();

  // The types "显示关联" starts with: the room finishes for the room type, else none.
  static mxt::TMXTElementTypeSet DefaultRelatedTypes(bool roomType);
  // The type whose names Shift with a hot key flips: a complex type's unit type.
  static std::int32_t NameFlipType(std::int32_t typeID);

  // ---- state ----
  bool ShowQtyOn = false, ShowExprOn = false, ShowPropOn = false, LocateOn = false;
  bool CalcLengthOn = false, CalcAreaOn = false, RotateBallOn = false;
  bool RelatedOn = false, SamePositionOn = false, KeepSamePos = false;
  mxt::TMXTElementTypeSet SamePosTypes;
  std::vector<std::string> SamePosCodes;
  setup::TVPQShowRelatedEDOOperator& RelatedOperator() { return *FRelated; }
  // The quantity or expression state of a side while one runs.
  TShowEdoQtyCmdState* QtyState(bool sideA) const;
  // Whether any tool runs.
  bool AnyToolOn() const;

 private:
  TVPQSketchMapFrm* Map() const { return FHost.SketchMap ? FHost.SketchMap() : nullptr; }
  QAction* Action(const char* name) const;
  void Check(const char* name, bool on) const;
  // The side's selection: the elements of the table's row.
  std::shared_ptr<mxt::IMXTEDOSelSetService> SelSet(bool sideA) const;
  // The side's picks in its view (locating, measuring), apart from the row's elements.
  std::shared_ptr<mxt::IMXTEDOSelSetService> PickSet(bool sideA);
  // Makes both sides' states of a tool (kQty, kExpr, kProp, kRotate) and starts each in its
  // side's view.
  void StartCommandStates(int kind);
  void EnsureIdleRoot(bool sideA);
  // The rotate ball of both views off.
  void BallsOff();
  void ApplyRelated(bool succeeded);
  void ClearFinishFilter();
  void UpdateRelatedCaption();
  void UpdateSamePosCaption();
  void UpdateBackEnabled();
  bool IsRoomType() const;
  // Notes the state a tool now runs in the side's view.
  void KeepToolState(bool sideA);

  std::shared_ptr<IVPQProject> FProject;
  THost FHost;
  std::unique_ptr<setup::TVPQShowRelatedEDOOperator> FRelated;
  std::unique_ptr<TLocateSelectedEdo> FLocator;
  std::unique_ptr<class TSketchViewsOfMap> FLocatorViews;
  std::shared_ptr<TShowEdoQtyCmdState> FQtyStateA, FQtyStateB;
  struct TPickSet {
    mxt::TMXTEDOContainer* Container = nullptr;
    std::shared_ptr<mxt::IMXTEDOSelSetService> Set;
  };
  TPickSet FPickA, FPickB;
  // The states the running tool started in each view (audit first); a view ends its state on
  // its own when the user presses Esc in it.
  std::shared_ptr<mxt::IMXTCommandState> FToolStates[2];
  // Expires with the tools, so that a check queued behind a key press finds them gone.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
  bool FEnding = false;
};

}  // namespace vpq
