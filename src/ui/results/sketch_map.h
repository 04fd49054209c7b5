#pragma once

// The sketch map (示意图) of the difference-analysis module without its window: two plan
// views, audit (A) and submitted (B), over the two takeoff projects' element containers. For
// the selected result row each view shows the side's selected drawn elements, the axis grids
// of their floor, on request the related elements (same floor and overlapping, or a room's
// finishes) and the other side's elements lying in the same position, which it paints red.
// A floor list and a layer list per side filter what is visible; rotation mode shows all.
//
// The red painting is view state only: it goes on the elements' scene objects, never on their
// display styles (which are stored with the side and shared between elements), and it is taken
// off on every path out (row change, mode off, base point change, destruction).
//
// The views (scene viewers) are made with the map and live as long as it; a window shows them
// when it can. Between BeginRun and EndRun (a comparison run moves model A) nothing is read,
// drawn or picked; EndRun clears both views until the next row.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compare/results/result_intf.h"
#include "model/core/element_types.h"

namespace mxt {
class IMXTAxisService;
class IMXTEDOSelSetService;
class TMXT2008Project;
class TMXTEDOContainer;
class TMXTElementDrawObj;
}  // namespace mxt

namespace view::element {
class TMXTSceneViewer;
}

namespace setup {
class IVPQSetOriginPointForm;
}

namespace vpq {

class IVPQProject;

using TVPQEDOList = std::vector<mxt::TMXTElementDrawObj*>;

// One item of a side's floor list.
struct TVPQSketchFloorItem {
  std::int32_t FloorID = -1;
  std::string Description;
  std::string Code;
  std::int32_t StartFloorNo = 0;
  double StructuralElevation = 0;  // metres
};

// What one side's lists offer (for the window's boxes).
struct TVPQSketchSideLists {
  std::vector<TVPQSketchFloorItem> Floors;
  int FloorIndex = -1;
  bool FloorsVisible = false;
  // Layer numbers (shown as "分层%d" with the number + 1).
  std::vector<std::uint8_t> Layers;
  int LayerIndex = -1;
  bool LayersVisible = false;
  // The panel above the view that holds both lists.
  bool TopPanelVisible = false;
};

inline constexpr char kSketchCaptionA[] = "审核工程";
inline constexpr char kSketchCaptionB[] = "送审工程";
inline constexpr char kSketchLayerText[] = "分层%d";
// The colour same-position elements are painted in (red).
inline constexpr std::int32_t kSamePositionColour = 255;
// Axis grids and auxiliary axes.
inline constexpr std::int32_t kAxisGridType = 74;
inline constexpr std::int32_t kAuxAxisType = 75;

class TVPQSketchMap {
 public:
  // project: the comparison (not owned; outlives the map). The views are made here.
  explicit TVPQSketchMap(IVPQProject& project);
  ~TVPQSketchMap();
  TVPQSketchMap(const TVPQSketchMap&) = delete;
  TVPQSketchMap& operator=(const TVPQSketchMap&) = delete;

  // ---- the module's calls ----
  void RowChanged(TVPQGridLevel level, TVPQTableKind tableKind, std::int32_t finishElementType);
  void SetSelectionTexts(const std::string& textA, const std::string& textB);
  // "审核工程 " + text A (and "送审工程 " + text B), as the captions read after a row.
  const std::string& Caption(bool isAudit) const { return isAudit ? FCaptionA : FCaptionB; }
  void SetRelatedTypes(const mxt::TMXTElementTypeSet& types,
                       const std::vector<std::string>& floorCodes, bool on);
  void SetSamePosition(const mxt::TMXTElementTypeSet& types,
                       const std::vector<std::string>& floorCodes, bool on);
  // The module's new row: both modes off without a search (the row then restores the paint).
  void ClearModeSwitches() {
    FSamePositionMode = false;
    FRelatedMode = false;
  }
  void SetRotationMode(bool on);
  bool RotationMode() const { return FRotationMode; }
  // Top view of both views, zoomed to what they show.
  void ShowTopView();
  // Starts the state of the class (by name) in one view with the selection service; params
  // [1, 0] for the region-area state, [-1] otherwise. False when no such state is registered.
  bool StartTool(const std::string& stateClass, bool isAudit,
                 std::shared_ptr<mxt::IMXTEDOSelSetService> selection);
  void CancelTools();
  // The axis intersections of the side's current floor; nil without one.
  std::shared_ptr<mxt::IMXTAxisService> GetAxisService(bool isAudit);
  // The selected floor's id; with an empty list the floor of the side whose Code is that of
  // the other side's selected floor; -1 when neither exists.
  std::int32_t CurrentFloorID(bool isAudit) const;
  // Selects the item of that text (case-insensitive) unless empty or already current, then
  // runs the list's change.
  void SelectFloorText(const std::string& text, bool isAudit);
  void SelectLayerText(const std::string& text, bool isAudit);
  std::string FloorText(bool isAudit) const;
  std::string LayerText(bool isAudit) const;
  // The user's choice in a list (index into the side's lists).
  void FloorChanged(bool isAudit, int index);
  void LayerChanged(bool isAudit, int index);

  // Around a comparison run (model A moves): views cleared, nothing drawn or picked between.
  void BeginRun();
  void EndRun();
  bool Running() const { return FRunning; }
  // The base point may change: the painting comes off and both views are cleared. The
  // comparison's base-point form calls it as it shows, so that its own views can take the
  // sides' elements (an element has one scene object, in one view at a time).
  void OriginChanged();

  // ---- state ----
  // The level and table kind of the last row.
  TVPQGridLevel Level() const { return FLevel; }
  TVPQTableKind TableKind() const { return FTableKind; }
  bool SamePositionMode() const { return FSamePositionMode; }
  bool RelatedMode() const { return FRelatedMode; }
  const mxt::TMXTElementTypeSet& RelatedTypes() const { return FRelatedTypes; }
  const std::vector<std::string>& RelatedFloorCodes() const { return FRelatedFloorCodes; }
  const mxt::TMXTElementTypeSet& SamePositionTypes() const { return FSamePosTypes; }
  const std::vector<std::string>& SamePositionFloorCodes() const { return FSamePosFloorCodes; }
  const TVPQEDOList& RowList(bool isAudit) const;
  const TVPQEDOList& RelatedList(bool isAudit) const;
  const TVPQEDOList& SamePositionList(bool isAudit) const;
  const TVPQEDOList& AxisList(bool isAudit) const;
  const TVPQSketchSideLists& Lists(bool isAudit) const;
  // How many stored compare areas the side's view outlines now.
  std::size_t AreaOutlineCount(bool isAudit) const;
  std::int32_t FinishType() const { return FFinishType; }
  bool FinishMode() const { return FFinishType != kNoFinishElementType; }

  view::element::TMXTSceneViewer& Viewer(bool isAudit);
  mxt::TMXTEDOContainer* Container(bool isAudit) const;
  mxt::TMXT2008Project* Side(bool isAudit) const;

  // Told after the lists or captions changed (the window refills its boxes).
  std::function<void()> OnListsChanged;
  // Told when a view should be repainted.
  std::function<void(bool isAudit)> OnRepaint;
  // Told to give the submitted view the focus after a refresh.
  std::function<void()> OnFocusSubmitted;
  // Told before (before true) and after (false) a side's view is emptied.
  std::function<void(bool isAudit, bool before)> OnViewClearing;

 private:
  struct TSide;
  TSide& SideOf(bool isAudit);
  const TSide& SideOf(bool isAudit) const;
  void CollectRowEDOs(TSide& side);
  void RefreshViews();
  void FillFloorList(TSide& side);
  void FillLayerList(TSide& side);
  void RefreshSide(TSide& side);
  void ShowSide(TSide& side);
  void UpdateAreaLines(TSide& side);
  void ShowFloorAxes(TSide& side, std::int32_t floorID);
  // A row that names no drawn element: the side's current floor as its model state shows it.
  void ShowFloorDisplay(TSide& side);
  void ApplyFloorLayerFilter(TSide& side);
  void ClearView(TSide& side);
  void FindRelated(TSide& side);
  void FindSamePosition(TSide& side, TSide& other);
  void RestorePainting(TSide& side);
  void Paint(mxt::TMXTElementDrawObj* edo, bool red);
  void Zoom(TSide& side, const TVPQEDOList& shown);
  void Changed();

  IVPQProject& FProject;
  std::unique_ptr<TSide> FA, FB;
  TVPQGridLevel FLevel = TVPQGridLevel::glNone;
  TVPQTableKind FTableKind = TVPQTableKind::tkElement;
  std::string FFirstTypeName;
  mxt::TMXTElementTypeSet FRelatedTypes, FSamePosTypes;
  std::vector<std::string> FRelatedFloorCodes, FSamePosFloorCodes;
  bool FSamePositionMode = false, FRelatedMode = false, FRotationMode = false;
  std::int32_t FPrevFinishType = kNoFinishElementType, FFinishType = kNoFinishElementType;
  std::string FTextA, FTextB, FCaptionA = kSketchCaptionA, FCaptionB = kSketchCaptionB;
  bool FRunning = false;
  // The base-point form whose show clears the views (hooked while both live).
  std::weak_ptr<setup::IVPQSetOriginPointForm> FOriginForm;
};

}  // namespace vpq
