/*
 * Drives two side-by-side model views in which the user picks a base point for each side or draws
 * areas on it. Floor rows are read per side, one floor per side is chosen by comparing codes and
 * element counts, its elements go into the view's scene, and the zoom is fitted to the axes. Each
 * side keeps its own project, viewer, axis service, base point and area states, while the
 * name-display flags are shared by both views. One state at a time works on a side, so whatever
 * starts another first ends the running one. A show goes through BeginShow and ReloadAll, and
 * Close undoes it.
 */
#include "ui/setup/set_origin_point.h"

#include <algorithm>
#include <cmath>

#include "base/dialogs.h"
#include "base/exception.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "compare/report_rules.h"
#include "compare/select_area_store.h"
#include "compare/vpq_project.h"
#include "edit/model_view_state.h"
#include "edit/select_states.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "model/core/axis_grid_service.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/core/selection_set.h"
#include "model/core/snap_provider_intf.h"
#include "model/elements/draw_operations.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"
#include "ui/setup/area_select_states.h"
#include "ui/setup/set_origin_point_state.h"
#include "view/element/scene_viewer.h"
#include "view/gl/element_draw_info.h"

namespace setup {

namespace {

// AxesZoomBox shrinks the box by this much when testing the base point, so a point on the edge
// counts as outside.
constexpr double kOriginTolerance = 0.0010123456789;
// The same two types AddFloorToView registers with the side's axis service, 74 as grids and 75 as
// auxiliary axes.
const mxt::TMXTElementTypeSet kOriginAxisTypes{74, 75};
const mxt::TMXTElementTypeSet kOriginColumnTypes{25};

// Closes the axis services' update brackets also when loading fails.
struct TOriginAxisUpdate {
  // Borrowed pointers: the services must outlive the bracket, which the sides' shared pointers
  // ensure.
  std::vector<mxt::IMXTAxisService*> Services;
  ~TOriginAxisUpdate() {
    for (auto* s : Services) s->EndUpdate();
  }
  void Open(mxt::IMXTAxisService* s) {
    // A side without a project has no axis service, so null is accepted and simply not recorded.
    if (!s) return;
    s->BeginUpdate();
    Services.push_back(s);
  }
};

}  // namespace

// Keeps the table's row order, because FindDefaultFloors takes the last row as the topmost floor.
// Without a model or a floor table the list is empty.
std::vector<TVPQOriginFloor> ReadOriginFloors(mxt::TMXT2008Project& project) {
  std::vector<TVPQOriginFloor> floors;
  auto model = project.GetModel();
  auto table = model ? model->FindTable("Business", "Floor") : nullptr;
  if (!table) return floors;
  for (int i = 0; i < table->Count(); ++i) {
    auto row = table->Item(i);
    // A missing or null RegionID counts as 0, so such rows are kept.
    if (row->HasField("RegionID") && !row->IsNull("RegionID") && row->GetAsInteger("RegionID") != 0)
      continue;
    TVPQOriginFloor floor;
    floor.FloorID = row->GetAsInteger("FloorID");
    floor.Code = row->HasField("Code") ? row->GetAsString("Code") : std::string();
    floor.Description = row->HasField("Description") ? row->GetAsString("Description") : "";
    floor.FirstFloor = row->HasField("FirstFloorFlag") && !row->IsNull("FirstFloorFlag") &&
                       row->GetAsBoolean("FirstFloorFlag");
    floors.push_back(std::move(floor));
  }
  return floors;
}

// Goes through A from the last row up and looks for a partner in B. Say A's floors are 5, 4, 3
// from the top, all with partners: 5 has axes in A alone, 4 has axes on both sides, 3 has axes and
// columns on both. Then OnlyA is first 5, floor 4 becomes the axis pair and replaces OnlyA, and
// floor 3 becomes both the column and the axis pair and ends the walk.
TVPQDefaultFloors FindDefaultFloors(const std::vector<TVPQOriginFloor>& a,
                                    const std::vector<TVPQOriginFloor>& b,
                                    const TVPQFloorElementCount& count) {
  TVPQDefaultFloors r;
  // The last row's description is the starting value, so the caption names a floor even when no
  // floor qualifies.
  if (!a.empty()) r.DescA = a.back().Description;
  if (!b.empty()) r.DescB = b.back().Description;
  bool pairFound = false, onlyADone = false, onlyBDone = false;
  for (auto itA = a.rbegin(); itA != a.rend(); ++itA) {
    // Codes are compared exactly here, case included, and with duplicate codes in B the first row
    // wins. A floor of A without a partner is passed over.
    auto itB = std::find_if(b.begin(), b.end(),
                            [&](const TVPQOriginFloor& f) { return f.Code == itA->Code; });
    if (itB == b.end()) continue;
    const bool axesA = count(true, itA->FloorID, kOriginAxisTypes) >= 1;
    const bool axesB = count(false, itB->FloorID, kOriginAxisTypes) >= 1;
    // Evaluated on demand, since each count walks the floor's elements; columns matter once axes
    // are known on both sides.
    const auto columns = [&] {
      return count(true, itA->FloorID, kOriginColumnTypes) >= 1 &&
             count(false, itB->FloorID, kOriginColumnTypes) >= 1;
    };
    // The topmost pair with axes on both sides. Setting all three marks closes the single-side
    // branches, so from here on the walk looks just for a pair that has columns too.
    if (!pairFound && axesA && axesB) {
      pairFound = onlyADone = onlyBDone = true;
      r.AxisPairA = r.OnlyA = itA->FloorID;
      r.AxisPairB = r.OnlyB = itB->FloorID;
      r.DescA = itA->Description;
      r.DescB = itB->Description;
      if (columns()) {
        r.ColumnPairA = itA->FloorID;
        r.ColumnPairB = itB->FloorID;
        break;
      }
    } else if (pairFound && axesA && axesB && columns()) {
      // A lower pair with columns replaces the higher pair without them, and the labels follow it.
      r.AxisPairA = r.ColumnPairA = itA->FloorID;
      r.AxisPairB = r.ColumnPairB = itB->FloorID;
      r.DescA = itA->Description;
      r.DescB = itB->Description;
      break;
    } else if (!onlyADone && axesA) {
      onlyADone = true;
      r.OnlyA = itA->FloorID;
      r.DescA = itA->Description;
    } else if (!onlyBDone && axesB) {
      onlyBDone = true;
      r.OnlyB = itB->FloorID;
      r.DescB = itB->Description;
    }
  }
  return r;
}

// Example: axes spanning 10000..40000 by 5000..20000 widen to 7000..43000 by 2000..23000. A base
// point at (0, 0) is outside, so both minima become -3000 and the result is -3000..43000 by
// -3000..23000.
std::optional<TVPQPlanBox> AxesZoomBox(const std::vector<TVPQPlanBox>& axes,
                                       const geom::THVNVector2d& basePoint) {
  if (axes.empty()) return std::nullopt;
  TVPQPlanBox box = axes.front();
  for (const auto& b : axes) {
    box.MinX = std::min(box.MinX, b.MinX);
    box.MinY = std::min(box.MinY, b.MinY);
    box.MaxX = std::max(box.MaxX, b.MaxX);
    box.MaxY = std::max(box.MaxY, b.MaxY);
  }
  box.MinX -= kAxesZoomMargin;
  box.MinY -= kAxesZoomMargin;
  box.MaxX += kAxesZoomMargin;
  box.MaxY += kAxesZoomMargin;
  const double t = kOriginTolerance;
  if (basePoint.X > box.MinX + t && basePoint.X < box.MaxX - t && basePoint.Y > box.MinY + t &&
      basePoint.Y < box.MaxY - t)
    return std::nullopt;
  // Each edge is tested by itself and moves just when the whole box lies on one side of zero in
  // that direction.
  if (box.MinX > 0) box.MinX = -kAxesZoomMargin;
  if (box.MinY > 0) box.MinY = -kAxesZoomMargin;
  if (box.MaxX < 0) box.MaxX = kAxesZoomMargin;
  if (box.MaxY < 0) box.MaxY = kAxesZoomMargin;
  return box;
}

// The views must exist before the snap settings are applied, because Viewer dereferences them
// unchecked. No floor is loaded yet; that is left to ReloadAll.
TVPQSetOriginPoint::TVPQSetOriginPoint(vpq::TVPQProject& project) : FProject(project) {
  CreateSide(true);
  CreateSide(false);
  ApplySnapSettings();
}

TVPQSetOriginPoint::~TVPQSetOriginPoint() {
  // States first: they leave the views' scenes and switch their snap providers off.
  for (bool a : {true, false}) {
    // Done while the sides are still whole, since the picking state was given the address of the
    // side's BasePoint.
    if (Side(a).Viewer) Side(a).Viewer->SetCommandState(nullptr);
  }
}

void ApplyPlanViewSettings(view::element::TMXTSceneViewer& viewer) {
  viewer.CameraPosition = "200,200,800000";
  viewer.DepthOfView = 10000000;
  viewer.FocalLength = 30;
  viewer.NearPlaneBias = 500000;
  // The positions and styles below are parallel lists separated by semicolons, so both need one
  // entry per light when this count changes.
  viewer.LightCount = 3;
  viewer.LightPositions = "200000,200000,500000;-200000,-300000,-500000;400000,400000,100";
  viewer.LightStyles = "Spot;Spot;Omni";
  viewer.NavigationEnabled = true;
}

// The viewer is made in every case, but SelSet and AxisService stay null without a project,
// container or model state. That is why other methods test those two and not the viewer.
void TVPQSetOriginPoint::CreateSide(bool a) {
  TSide& side = Side(a);
  side.IsA = a;
  side.Project = a ? static_cast<mxt::TMXT2008Project*>(FProject.GetProjectA())
                   : static_cast<mxt::TMXT2008Project*>(FProject.GetProjectB());
  std::shared_ptr<mxt::TMXTProjectModelState> modelState;
  mxt::TMXTEDOContainer* container = side.Project ? side.Project->GetEDOContainer() : nullptr;
  if (side.Project)
    if (auto state = side.Project->GetProjectState()) modelState = state->GetModelState();
  if (container && modelState) {
    side.SelSet = std::make_shared<mxt::TMXTEDOSelSetService>(container->GetDisplayStyleService(),
                                                              modelState);
    side.SelSet->SetSelMode(1);
    // A service of the form's own: what the views show must not change the grids the
    // side's container keeps for everything else.
    side.AxisService = std::make_shared<mxt::TMXTAxisGridService>(modelState);
  }
  side.Viewer = std::make_unique<view::element::TMXTSceneViewer>(side.SelSet.get());
  auto& viewer = *side.Viewer;
  ApplyPlanViewSettings(viewer);
  viewer.ShowCoordinateArrows = true;
  viewer.InitializeView(0);
  if (modelState) viewer.AttachLayerSetting(modelState->GetLayerSetting().get(), modelState.get());
  viewer.StartIdleRoot();
  // Both views call the same handler, so a key pressed in either acts on both. The lambda holds
  // this, which is one reason the class must not be copied.
  viewer.OnViewKeyDown = [this](std::uint16_t& key, mxt::TMXTShiftState shift) {
    ViewerKeyDown(key, shift);
  };
}

// Call this before the floors are loaded: ZoomToAxes reads the base point to decide how far to
// zoom.
void TVPQSetOriginPoint::SetBasePoints(const geom::THVNVector2d& a, const geom::THVNVector2d& b) {
  FSideA.BasePoint = a;
  FSideB.BasePoint = b;
}

void TVPQSetOriginPoint::ApplySnapSettings() {
  auto sys = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
  auto table = sys ? sys->FindTable("DB", "AutoSnapSetting") : nullptr;
  // Without the settings table or a row in it the providers keep the kinds they have.
  if (!table || table->Count() == 0) return;
  auto row = table->Item(0);
  // A missing or null field reads as switched off.
  const auto flag = [&row](const char* field) {
    return row->HasField(field) && !row->IsNull(field) && row->GetAsBoolean(field);
  };
  vpq::VPQCommon::TVPQSnapSettings settings;
  settings.MidPt = flag("MidPt");
  settings.CenterPt = flag("CenterPt");
  settings.VerticalPt = flag("VerticalPt");
  settings.FaceVertexPt = flag("FaceVertexPt");
  settings.LineVertexPt = flag("LineVertexPt");
  settings.EndPt = flag("EndPt");
  settings.LineIntPts = flag("LineIntPts");
  const auto kinds = static_cast<mxt::TMXTSnapKinds>(vpq::VPQCommon::GetSnapFlags(settings));
  for (bool a : {true, false})
    if (auto* snap = Viewer(a).GetSnapProvider()) snap->SetSnapKinds(kinds);
}

void TVPQSetOriginPoint::BeginShow() {
  if (OnBeforeShow) {
    auto& flags = view::ElementDrawInfo();
    // The old value must be read before the flag is overwritten; Close writes it back.
    SavedNameFlag = flags.GetShow(25);
    flags.SetShow(25, 1);
    OnBeforeShow(0);
  }
  // Read again at each show, so settings changed since construction take effect.
  ApplySnapSettings();
}

// The views are filled first, then the old states end and fresh picking states start on both
// sides, so an area state does not survive a reload.
void TVPQSetOriginPoint::ReloadAll() {
  LoadDefaultFloors();
  EndAllStates();
  StartSetOriginState(true);
  StartSetOriginState(false);
  Hint = kHintSetOrigin;
}

// Empties the scene but not the axis service. The two loading methods clear that separately;
// otherwise grids of the previous floor would stay registered.
void TVPQSetOriginPoint::ClearSide(bool a) {
  Viewer(a).SceneService().ClearScene(false);
}

// What is drawn and what is returned can differ: types decides the first, the set the user
// switches with the hot keys decides the second. If 74 was switched off in DisplayTypes, a floor
// loaded for its axes still draws its grids, but they are missing from the list used for zooming.
std::vector<mxt::TMXTElementDrawObj*> TVPQSetOriginPoint::AddFloorToView(
    bool a, std::int32_t floorID, const mxt::TMXTElementTypeSet& types) {
  std::vector<mxt::TMXTElementDrawObj*> list;
  TSide& side = Side(a);
  mxt::TMXTEDOContainer* container = side.Project ? side.Project->GetEDOContainer() : nullptr;
  // A floor id of -1 stands for no floor and gives an empty list.
  if (!container || floorID < 0) return list;
  auto styles = container->GetDisplayStyleService();
  // These flags are shared by both views and outlast the load, so names switched on with Shift go
  // off again when elements of that type are reloaded.
  auto& names = view::ElementDrawInfo();
  const auto& shown = SimilarAreaMode ? SimilarAreaTypes : DisplayTypes;
  auto it = container->CreateIteratorByFloorAndTypes(floorID, types, false);
  for (it->First(); !it->Eof(); it->Next()) {
    mxt::TMXTElementDrawObj* edo = it->Current();
    if (!edo) continue;
    const int type = edo->GetElementTypeID();
    // The plan shows where things stand, not what they are called.
    if (type != 74 && type != 75) names.SetShow(type, 0);
    mxt::TMXTEDODrawOperator::AddToScene(&Viewer(a).SceneService(), edo, styles.get(), true);
    // Callers hold a TOriginAxisUpdate bracket open around this, so a whole floor is registered
    // within one update.
    if (side.AxisService) {
      if (type == 74)
        side.AxisService->AddGridEDO(dynamic_cast<mxt::IMXTAxisGridEDO*>(edo));
      else if (type == 75)
        side.AxisService->AddAuxAxisEDO(dynamic_cast<mxt::IMXTAssitAxisEDO*>(edo));
    }
    if (shown.Contains(type)) list.push_back(edo);
  }
  return list;
}

void TVPQSetOriginPoint::ZoomToAxes(const std::vector<mxt::TMXTElementDrawObj*>& list, bool a) {
  // With nothing listed the view keeps its present camera.
  if (list.empty()) return;
  auto& viewer = Viewer(a);
  viewer.Refresh();
  std::vector<TVPQPlanBox> boxes;
  for (auto* edo : list) {
    const int type = edo->GetElementTypeID();
    // Columns and other elements do not influence the zoom. If no axes remain, AxesZoomBox gives
    // no box and the view fits its extents.
    if (type != 74 && type != 75) continue;
    const mxt::TMXTBox3d b = edo->GetBox();
    boxes.push_back({b.MinX, b.MinY, b.MaxX, b.MaxY});
  }
  const auto box = AxesZoomBox(boxes, Side(a).BasePoint);
  if (!box) {
    viewer.ZoomExtents();
    return;
  }
  try {
    const auto s = viewer.WorldBoxToScreen({box->MinX, box->MinY, 0}, {box->MaxX, box->MaxY, 0});
    const double h = viewer.Height();
    const double x1 = base::Round(s[0]), y1 = base::Round(s[1]);
    const double x2 = base::Round(s[2]), y2 = base::Round(s[3]);
    // The y values are flipped against the view height, so the larger y becomes the window's top
    // edge. With a height of 600 and y from 100 to 400 the window runs from 195 to 505, including
    // five pixels added on each side.
    viewer.ZoomToWindow({x1 - 5, h - y2 - 5, x2 + 5, h - y1 + 5});
  } catch (const std::exception&) {
    // A failed conversion or zoom still leaves a usable view by fitting everything.
    viewer.ZoomExtents();
  }
}

// Both sides are read and emptied before the search, because the choice needs the floor lists of A
// and B together.
void TVPQSetOriginPoint::LoadDefaultFloors() {
  for (bool a : {true, false}) {
    TSide& side = Side(a);
    side.Floors = side.Project ? ReadOriginFloors(*side.Project) : std::vector<TVPQOriginFloor>{};
    ClearSide(a);
    if (side.AxisService) side.AxisService->Clear();
  }
  TVPQDefaultFloors found;
  std::vector<mxt::TMXTElementDrawObj*> listA, listB;
  {
    // The inner block makes the bracket close before the zooming below.
    TOriginAxisUpdate update;
    update.Open(FSideA.AxisService.get());
    update.Open(FSideB.AxisService.get());
    const auto count = [this](bool a, std::int32_t floorID, const mxt::TMXTElementTypeSet& types) {
      mxt::TMXTEDOContainer* container =
          Side(a).Project ? Side(a).Project->GetEDOContainer() : nullptr;
      // A side without a container counts as empty, so no pair can be found with it.
      if (!container) return 0;
      int n = 0;
      auto it = container->CreateIteratorByFloorAndTypes(floorID, types, false);
      for (it->First(); !it->Eof(); it->Next())
        if (it->Current()) ++n;
      return n;
    };
    found = FindDefaultFloors(FSideA.Floors, FSideB.Floors, count);
    // In order of preference: a pair with columns, a pair with axes, then a separate floor per
    // side. Just the first is loaded with DisplayTypes; the others show nothing but axes.
    if (found.ColumnPairA >= 0) {
      listA = AddFloorToView(true, found.ColumnPairA, DisplayTypes);
      listB = AddFloorToView(false, found.ColumnPairB, DisplayTypes);
    } else if (found.AxisPairA >= 0) {
      listA = AddFloorToView(true, found.AxisPairA, kOriginAxisTypes);
      listB = AddFloorToView(false, found.AxisPairB, kOriginAxisTypes);
    } else {
      if (found.OnlyA >= 0) listA = AddFloorToView(true, found.OnlyA, kOriginAxisTypes);
      if (found.OnlyB >= 0) listB = AddFloorToView(false, found.OnlyB, kOriginAxisTypes);
    }
  }
  ZoomToAxes(listA, true);
  ZoomToAxes(listB, false);
  // An empty description leaves the previous caption standing.
  if (!found.DescA.empty()) FSideA.Caption = std::string(kCaptionProjA) + found.DescA;
  if (!found.DescB.empty()) FSideB.Caption = std::string(kCaptionProjB) + found.DescB;
}

void TVPQSetOriginPoint::StartSetOriginState(bool a) {
  TSide& side = Side(a);
  auto state = std::make_shared<TSetOriginPointCmdState>();
  // The state gets the address of the side's BasePoint, so a pick lands directly in the side
  // without a callback.
  state->CreateFor(&Viewer(a), side.Project, &side.BasePoint);
  state->SetAxisService(side.AxisService);
  Viewer(a).SetCommandState(state);
  // Starting a state inside the idle root switches the view's snapping off.
  if (auto* snap = Viewer(a).GetSnapProvider()) snap->SetEnabled(true);
}

void TVPQSetOriginPoint::EndSideStates(bool a) {
  auto& viewer = Viewer(a);
  if (auto current = viewer.GetCurrentState()) {
    // The end request is set before the input is cancelled, so the state already carries it when
    // the cancel reaches it.
    if (auto* origin = dynamic_cast<TSetOriginPointCmdState*>(current.get()))
      origin->EndRequested = true;
    viewer.CancelRootInput();
  }
  // An area state runs as the view's root: the idle root takes its place.
  if (auto root = viewer.GetRootState();
      root && (root == Side(a).RectState || root == Side(a).PolyState))
    viewer.StartIdleRoot();
  // Released after the comparison above, which needs both pointers to recognise an area state as
  // the root.
  Side(a).RectState.reset();
  Side(a).PolyState.reset();
}

void TVPQSetOriginPoint::EndAllStates() {
  EndSideStates(true);
  EndSideStates(false);
}

// A plain hot key switches element types and reloads; with Shift it switches their names and just
// redraws. Hiding columns does not change which floors are chosen, as FindDefaultFloors counts
// them with its own fixed set.
void TVPQSetOriginPoint::ViewerKeyDown(std::uint16_t key, mxt::TMXTShiftState shift) {
  // Hot keys are letters and digits; any other key names no element type.
  if (key < 0x20 || key > 0x7E) return;
  auto sys = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
  auto table = sys ? sys->FindTable("DB", "ElementTypeDict") : nullptr;
  if (!table || !table->HasField("EDODispHotKey")) return;
  const std::string text(1, static_cast<char>(key));
  std::vector<int> types;
  for (int i = 0; i < table->Count(); ++i) {
    auto row = table->Item(i);
    // An exact one-character comparison, so upper and lower case are different keys. Several types
    // may share a key.
    if (row->GetAsString("EDODispHotKey") == text)
      types.push_back(row->GetAsInteger("ElementTypeID"));
  }
  if (types.empty()) return;
  const bool withShift = (shift & mxt::kShiftKey) != 0;
  // Each type is toggled by itself: if two share a key and one is shown, the press swaps them. The
  // loop works on a copy, so the mapping below leaves the list unchanged.
  for (int type : types) {
    if (withShift) {
      // The names drawn are those of the units of these types.
      switch (type) {
        case 1:
          type = 86;
          break;
        case 51:
          type = 81;
          break;
        case 52:
          type = 82;
          break;
        case 53:
          type = 83;
          break;
        case 80:
          type = 84;
          break;
        default:
          break;
      }
      view::ElementDrawInfo().ToggleShow(type);
      Viewer(true).Refresh();
      Viewer(false).Refresh();
    } else {
      auto& set = SimilarAreaMode ? SimilarAreaTypes : DisplayTypes;
      if (set.Contains(type))
        set.Exclude(type);
      else
        set.Include(type);
    }
  }
  if (withShift) return;
  // In similar-area mode the host knows which floors are chosen, so it does the reload; without a
  // handler just the set changes.
  if (SimilarAreaMode) {
    if (OnReloadSimilarFloors) OnReloadSimilarFloors();
  } else {
    ReloadAll();
  }
}

// States end first so that none is running while lines and scenes are removed. The viewers
// themselves stay until destruction.
void TVPQSetOriginPoint::Close() {
  EndAllStates();
  view::ElementDrawInfo().SetShow(25, SavedNameFlag);
  HideAreaLines(true);
  HideAreaLines(false);
  ClearSide(true);
  ClearSide(false);
}

// Callers set at most one of the two. EndSideStates leaves them alone, so each start method sets
// them itself, and CancelSelect reads them to know what to restart.
void TVPQSetOriginPoint::SetSelectMode(bool a, bool rect, bool poly) {
  Side(a).RectMode = rect;
  Side(a).PolyMode = poly;
}

// Called before the state is given to the view, so that it has its element services when it
// starts.
void TVPQSetOriginPoint::SetUpAreaState(bool a, mxt::TMXTSelectState& state) {
  TSide& side = Side(a);
  mxt::TMXTEDOContainer* container = side.Project ? side.Project->GetEDOContainer() : nullptr;
  if (side.Project && side.Project->GetModel())
    state.SetEDOTable(side.Project->GetModel()->FindTable("Business", "ElementDrawObj"));
  state.SetEDOContainer(container);
  if (container) state.SetBoxTreeService(container->GetBoxTreeService());
  state.SetSelectableTypes({255});
  // The axes, types 74 and 75, are drawn for orientation but are not to be picked.
  state.SetExcludedPickTypes({74, 75, 78, 250});
  state.SetAxisService(side.AxisService);
  state.SetSelSetService(side.SelSet);
}

void TVPQSetOriginPoint::StartRectSelect(bool a) {
  // Must come before RectState is assigned, because it resets that pointer.
  EndSideStates(a);
  SetSelectMode(a, true, false);
  TSide& side = Side(a);
  auto state = TVPQRectSelectCmdState::New(FProject, a, side.BasePoint, &Viewer(a));
  SetUpAreaState(a, *state);
  state->Events.OnAreaFinished = [this](bool s) { RefreshAreaLines(s); };
  state->Events.OnAreaCleared = [this](bool s) { HideAreaLines(s); };
  // The flag is shared by both sides and can only turn on here; a later call with false does not
  // clear it.
  state->Events.OnDrawStarted = [this](bool started) { AreaChanged = AreaChanged || started; };
  // Kept so that EndSideStates can recognise this state as the view's root.
  side.RectState = state;
  if (side.SelSet) side.SelSet->Clear();
  Viewer(a).SetCommandState(state);
  Hint = kHintRectSelect;
}

void TVPQSetOriginPoint::StartPolySelect(bool a) {
  EndSideStates(a);
  SetSelectMode(a, false, true);
  TSide& side = Side(a);
  auto state = TVPQPolySelectCmdState::New(FProject, a, side.BasePoint, &Viewer(a));
  SetUpAreaState(a, *state);
  state->Events.OnAreaFinished = [this](bool s) { RefreshAreaLines(s); };
  state->Events.OnAreaCleared = [this](bool s) { HideAreaLines(s); };
  state->Events.OnDrawStarted = [this](bool started) { AreaChanged = AreaChanged || started; };
  // The host's handler is looked up at the time of the click, so it may be set or replaced while
  // the state runs.
  state->OnMenuRequest = [this](bool s, mxt::TMXTScreenPoint pt) {
    if (OnPopupSideMenu) OnPopupSideMenu(s, pt);
  };
  side.PolyState = state;
  if (side.SelSet) side.SelSet->Clear();
  Viewer(a).SetCommandState(state);
  Hint = kHintPolySelect;
}

void TVPQSetOriginPoint::CancelSelect(bool a) {
  const TSide& side = Side(a);
  // While the side picks its base point there is no area mode, and the call does nothing, leaving
  // stored areas untouched.
  if (!side.RectMode && !side.PolyMode) return;
  const bool rect = side.RectMode;
  HideAreaLines(a);
  // The stored areas go before the new state starts, so drawing begins on an empty side.
  vpq::VPQRecordSelectArea::ClearArea(FProject, a);
  if (rect)
    StartRectSelect(a);
  else
    StartPolySelect(a);
}

void TVPQSetOriginPoint::StartOriginPicking(bool a) {
  // Brings the idle root back if an area state had replaced it, since the picking state runs
  // inside that root.
  EndSideStates(a);
  StartSetOriginState(a);
  Hint = kHintSetOrigin;
  SetSelectMode(a, false, false);
}

void TVPQSetOriginPoint::RefreshAreaLines(bool a) {
  // The old outlines leave the scene before the array is rebuilt; otherwise they could no longer
  // be taken out through it.
  HideAreaLines(a);
  TSide& side = Side(a);
  try {
    vpq::VPQRecordSelectArea::BuildAreaLines(a, FProject, side.AreaLines);
  } catch (const base::Exception& e) {
    // A stored area that cannot be read is shown as none; the run reports it.
    base::ShowPrompt(e.what());
    // The old lines are already gone at this point, so the side shows none.
    return;
  }
  vpq::VPQRecordSelectArea::ShowAreaLines(Viewer(a).SceneService(), side.AreaLines);
  Viewer(a).Refresh();
}

void TVPQSetOriginPoint::HideAreaLines(bool a) {
  vpq::VPQRecordSelectArea::HideAreaLines(Viewer(a).SceneService(), Side(a).AreaLines);
}

// With flags at indexes 1 and 4 the result is 4. An empty list also gives 0, so a caller must
// check that there are floors before using the index.
int TVPQSetOriginPoint::FirstFloorIndex(bool a) const {
  const auto& floors = (a ? FSideA : FSideB).Floors;
  int index = 0;
  for (int i = 0; i < static_cast<int>(floors.size()); ++i)
    if (floors[i].FirstFloor) index = i;
  return index;
}

// The index refers to the list as last read by LoadDefaultFloors.
int TVPQSetOriginPoint::IndexOfFloorID(bool a, std::int32_t floorID) const {
  const auto& floors = (a ? FSideA : FSideB).Floors;
  for (int i = 0; i < static_cast<int>(floors.size()); ++i)
    if (floors[i].FloorID == floorID) return i;
  return -1;
}

// Both codes are upper-cased, so "b1" finds "B1", unlike the exact comparison in
// FindDefaultFloors.
int TVPQSetOriginPoint::MatchFloorByCode(int indexA) const {
  if (indexA < 0 || indexA >= static_cast<int>(FSideA.Floors.size())) return -1;
  const std::string code = base::UpperCase(FSideA.Floors[indexA].Code);
  for (int i = 0; i < static_cast<int>(FSideB.Floors.size()); ++i)
    if (base::UpperCase(FSideB.Floors[i].Code) == code) return i;
  return -1;
}

// Replaces what one side shows and leaves the other side alone. SimilarAreaMode should be on
// beforehand, because AddFloorToView otherwise filters the returned list by DisplayTypes.
std::vector<mxt::TMXTElementDrawObj*> TVPQSetOriginPoint::LoadSimilarAreaFloor(
    bool a, std::int32_t floorID) {
  TSide& side = Side(a);
  ClearSide(a);
  std::vector<mxt::TMXTElementDrawObj*> list;
  if (side.AxisService) side.AxisService->Clear();
  {
    TOriginAxisUpdate update;
    update.Open(side.AxisService.get());
    list = AddFloorToView(a, floorID, SimilarAreaTypes);
  }
  ZoomToAxes(list, a);
  // Without listed elements there is nothing to relate the areas to, so their outlines are hidden
  // too.
  if (list.empty())
    HideAreaLines(a);
  else
    RefreshAreaLines(a);
  return list;
}

}  // namespace setup
