#pragma once

// What the base-point form ("定义基准点") does, without its window: two model views, one per
// side, showing the floor of each side that best shows the axis grids (the topmost floor pair
// of one code with axis grids and columns on both sides, else with axis grids on both, else
// each side's own topmost floor with axis grids), zoomed so that the axes and the side's base
// point are in view; the picking state of each side; the element types shown and the hot
// keys that switch them or their names.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geom/vector2d.h"
#include "model/core/command_state_intf.h"
#include "model/core/element_types.h"
#include "ui/setup/area_lines.h"

namespace vpq {
class TVPQProject;
}

namespace view::element {
class TMXTSceneViewer;
}

namespace mxt {
class IMXTAxisService;
class TMXT2008Project;
class TMXTEDOSelSetService;
class TMXTElementDrawObj;
class TMXTSelectState;
}  // namespace mxt

namespace setup {

inline constexpr char kHintSetOrigin[] =
    "提示：按鼠标左键分别指定审核工程和送审工程基准点的位置，确定即可。";
inline constexpr char kHintRectSelect[] = "提示：按鼠标左键指定第一个角点，拖动，指定另一个角点。";
inline constexpr char kHintPolySelect[] =
    "提示：按鼠标左键指定角点，直到多边形的最后一个角点，按右键即构建成多边形。";
inline constexpr char kCaptionProjA[] = "审核工程:";
inline constexpr char kCaptionProjB[] = "送审工程:";
// The camera and lights the comparison's two-side plan views share (the base-point form's and
// the sketch map's), set before the view is initialised.
void ApplyPlanViewSettings(view::element::TMXTSceneViewer& viewer);

// How far beyond the axes a view is zoomed, in millimetres.
inline constexpr double kAxesZoomMargin = 3000;

// A floor row of a side (RegionID 0), in the table's order.
struct TVPQOriginFloor {
  std::int32_t FloorID = -1;
  std::string Code;
  std::string Description;
  bool FirstFloor = false;
};

// The side's floor rows with RegionID 0.
std::vector<TVPQOriginFloor> ReadOriginFloors(mxt::TMXT2008Project& project);

// The floors each view shows first (floor ids, -1 for none) and the labels' floor names.
struct TVPQDefaultFloors {
  std::int32_t OnlyA = -1, OnlyB = -1;
  std::int32_t AxisPairA = -1, AxisPairB = -1;
  std::int32_t ColumnPairA = -1, ColumnPairB = -1;
  std::string DescA, DescB;
};

// How many elements of the types stand on the floor of the side.
using TVPQFloorElementCount =
    std::function<int(bool sideA, std::int32_t floorID, const mxt::TMXTElementTypeSet& types)>;

// Walks A's floors from the top; a floor of A pairs with B's floor of the same code.
TVPQDefaultFloors FindDefaultFloors(const std::vector<TVPQOriginFloor>& a,
                                    const std::vector<TVPQOriginFloor>& b,
                                    const TVPQFloorElementCount& count);

struct TVPQPlanBox {
  double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};

// The plan box a view zooms to: the axes' boxes, each widened by the margin; a base point
// outside them widens the box to reach the margin beyond the origin. Empty when the base
// point lies inside (the view then fits everything), or when there are no axes.
std::optional<TVPQPlanBox> AxesZoomBox(const std::vector<TVPQPlanBox>& axes,
                                       const geom::THVNVector2d& basePoint);

class TVPQSetOriginPoint {
 public:
  struct TSide {
    bool IsA = true;
    mxt::TMXT2008Project* Project = nullptr;
    std::unique_ptr<view::element::TMXTSceneViewer> Viewer;
    std::shared_ptr<mxt::IMXTAxisService> AxisService;
    std::shared_ptr<mxt::TMXTEDOSelSetService> SelSet;
    // The side's base point the picking state writes.
    geom::THVNVector2d BasePoint;
    // lbProjA / lbProjB.
    std::string Caption;
    std::vector<TVPQOriginFloor> Floors;
    // The area states last started on the side, and which of them runs.
    mxt::TMXTCommandStatePtr RectState, PolyState;
    bool RectMode = false, PolyMode = false;
    // The outlines of the side's stored areas, in its view while shown.
    vpq::VPQRecordSelectArea::TMXTLines3DArray AreaLines;
  };

  // The views are made and set up; a comparison without both sides gets views without
  // elements.
  explicit TVPQSetOriginPoint(vpq::TVPQProject& project);
  ~TVPQSetOriginPoint();
  TVPQSetOriginPoint(const TVPQSetOriginPoint&) = delete;
  TVPQSetOriginPoint& operator=(const TVPQSetOriginPoint&) = delete;

  TSide& Side(bool a) { return a ? FSideA : FSideB; }
  const TSide& Side(bool a) const { return a ? FSideA : FSideB; }
  view::element::TMXTSceneViewer& Viewer(bool a) { return *Side(a).Viewer; }
  vpq::TVPQProject& Project() { return FProject; }

  void SetBasePoints(const geom::THVNVector2d& a, const geom::THVNVector2d& b);
  // The snap kinds of the program's settings to both views' snap providers.
  void ApplySnapSettings();
  // What a show does first (the similar-area part is the form's).
  void BeginShow();
  // The default floors into both views and a picking state on each side.
  void ReloadAll();
  void LoadDefaultFloors();
  // The floor's elements of the types into the side's view; the axes are registered with
  // the side's axis service. Answers the elements the view lists for zooming.
  std::vector<mxt::TMXTElementDrawObj*> AddFloorToView(bool a, std::int32_t floorID,
                                                       const mxt::TMXTElementTypeSet& types);
  void ZoomToAxes(const std::vector<mxt::TMXTElementDrawObj*>& list, bool a);
  void ClearSide(bool a);
  void StartSetOriginState(bool a);
  void EndSideStates(bool a);
  void EndAllStates();
  // A key of either view: the hot keys of the element types (with Shift their names).
  void ViewerKeyDown(std::uint16_t key, mxt::TMXTShiftState shift);
  // What closing the form does, whichever way.
  void Close();

  // ---- similar-area mode: one floor per side ----
  // "选择" and "画折线选择": the side's area state in place of what ran.
  void StartRectSelect(bool a);
  void StartPolySelect(bool a);
  // "取消选择": the side's stored areas go and drawing starts anew in the side's mode.
  void CancelSelect(bool a);
  // "定义基准点" of a side: picking its base point, no area mode.
  void StartOriginPicking(bool a);
  // Both sides out of their area modes.
  void SetSelectModesOff() {
    SetSelectMode(true, false, false);
    SetSelectMode(false, false, false);
  }
  // The side's outlines rebuilt from its stored areas and shown; hidden and freed.
  void RefreshAreaLines(bool a);
  void HideAreaLines(bool a);
  // Asked by the polygon state after repeated right clicks (view pixels).
  std::function<void(bool a, mxt::TMXTScreenPoint pt)> OnPopupSideMenu;
  // Set by the first press of an area state that emptied the side's stored areas.
  bool AreaChanged = false;

  // The combo-box index of the side's last floor flagged as first floor (0 without one).
  int FirstFloorIndex(bool a) const;
  // The side's floor row of the id; -1 when it has none.
  int IndexOfFloorID(bool a, std::int32_t floorID) const;
  // B's first floor whose code equals that of A's floor (whatever the case); -1 when none.
  int MatchFloorByCode(int indexA) const;
  // The floor's elements of the similar-area types into the side's view, zoomed to its axes;
  // the list of what it shows.
  std::vector<mxt::TMXTElementDrawObj*> LoadSimilarAreaFloor(bool a, std::int32_t floorID);

  // Called with 0 at the start of every show (the sketch map's hook).
  std::function<void(int)> OnBeforeShow;
  // Asked to reload both sides' chosen floors after a hot key in similar-area mode.
  std::function<void()> OnReloadSimilarFloors;

  mxt::TMXTElementTypeSet DisplayTypes{25, 74, 75};
  mxt::TMXTElementTypeSet SimilarAreaTypes{0, 25, 74, 75};
  bool SimilarAreaMode = false;
  std::string Hint = kHintSetOrigin;
  std::int32_t SavedNameFlag = 0;

 private:
  void CreateSide(bool a);
  void SetSelectMode(bool a, bool rect, bool poly);
  // The host's part of a new area state: the side's element services and the events.
  void SetUpAreaState(bool a, mxt::TMXTSelectState& state);

  vpq::TVPQProject& FProject;
  TSide FSideA, FSideB;
};

}  // namespace setup
