/*
 * Shows the elements of the current comparison row in two plan views, one per side. Each TSide
 * holds its side's viewer, element lists and floor and layer choices. RowChanged copies the side's
 * selection into Row, the searches fill Related and Same, and RefreshViews rebuilds both scenes
 * from these three lists. A floor or layer change then only switches the visibility of objects
 * already in the scene. BeginRun empties the element lists, and until EndRun the row, search and
 * tool calls return at once. The lists hold plain pointers to elements the map does not own.
 */
#include "ui/results/sketch_map.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>
#include <unordered_set>

#include "base/format.h"
#include "base/str_utils.h"
#include "compare/axis_ints_service.h"
#include "compare/compare_data_pool.h"
#include "compare/edo_adapter_intf.h"
#include "compare/edo_overlay_checker.h"
#include "compare/floor_pairs.h"
#include "compare/room_relations.h"
#include "compare/shape_compare.h"
#include "compare/vpq_project.h"
#include "compare/vpq_project_intf.h"
#include "edit/display_operator.h"
#include "edit/model_view_state.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/view.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/core/list_wrapper.h"
#include "model/core/selection_set.h"
#include "model/elements/draw_operations.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"
#include "ui/setup/area_lines.h"
#include "ui/setup/calc_qty.h"
#include "ui/setup/set_origin_point.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/element/scene_viewer.h"
#include "view/scene/points3d.h"

namespace vpq {

namespace {

using mxt::TMXTElementDrawObj;

constexpr char kRoomTypeName[] = "房间";
// An element with this layer value is left out of the layer list and passes every layer filter.
constexpr int kNoLayer = 255;
constexpr std::uint8_t kTopViewDirection = 1;
// Reference kinds: a composite whose members are shown with it, a unit of a complex element, a
// member of a composite, and a kind that never counts as related or same-position.
constexpr std::uint8_t kRefKindWithSubs = 2;
constexpr std::uint8_t kRefKindUnit = 3;
constexpr std::uint8_t kRefKindComposite = 5;
constexpr std::uint8_t kRefKindMember = 6;
constexpr std::uint8_t kRefKindIgnored = 7;

bool SketchIsAxis(const TMXTElementDrawObj* edo) {
  const std::int32_t type = edo->GetElementTypeID();
  return type == kAxisGridType || type == kAuxAxisType;
}

// Skips null and keeps the order of first insertion. The search is linear, so the cost grows with
// the length of the list.
void SketchAddOnce(TVPQEDOList& list, TMXTElementDrawObj* edo) {
  if (edo && std::find(list.begin(), list.end(), edo) == list.end()) list.push_back(edo);
}

// An element without a floor record gives an empty code, which SketchFloorOfCode answers with -1.
std::string SketchFloorCode(const TMXTElementDrawObj& edo) {
  auto floor = edo.GetFloorRecord();
  return floor ? floor->GetAsString("Code") : std::string();
}

std::shared_ptr<zeb::IZEBTable> SketchFloorTable(mxt::TMXT2008Project* project) {
  if (!project || !project->GetModel()) return nullptr;
  return project->GetModel()->FindTable("Business", "Floor");
}

// The floor of that Code on the side; -1 for none.
std::int32_t SketchFloorOfCode(mxt::TMXT2008Project* project, const std::string& code) {
  auto floors = SketchFloorTable(project);
  if (!floors || code.empty()) return -1;
  for (int i = 0; i < floors->Count(); ++i)
    if (auto row = floors->Item(i); row && row->GetAsString("Code") == code) return row->ID();
  return -1;
}

// A move of an element by an offset that is always taken back, also when a test throws. The
// move there and back is no change of the side: it never reaches the side's undo history.
class TSketchShift {
 public:
  TSketchShift(TMXTElementDrawObj& edo, const geom::THVNVector2d& offset,
               std::shared_ptr<zeb::IZEBModel> model)
      : FEDO(edo), FOffset(offset), FModel(std::move(model)) {
    // Must be read before the shift, which can itself leave pending changes in the model.
    FHadPending = FModel && FModel->HasPendingChanges();
    ShiftEDO(FOffset, FEDO);
  }
  // Moves the element back first, then drops the pending command, so that both moves go together.
  // If changes were already pending, the command is left alone, because dropping it would lose
  // them too. Exceptions stop here, since one leaving a destructor ends the program.
  ~TSketchShift() {
    try {
      ShiftEDO(-FOffset, FEDO);
      if (FModel && !FHadPending) FModel->TakePendingCommand();
    } catch (...) {
    }
  }
  TSketchShift(const TSketchShift&) = delete;
  TSketchShift& operator=(const TSketchShift&) = delete;

 private:
  TMXTElementDrawObj& FEDO;
  geom::THVNVector2d FOffset;
  std::shared_ptr<zeb::IZEBModel> FModel;
  bool FHadPending = false;
};

// Begin and end of an update of a view, ended also when a refresh throws.
class TSketchViewUpdate {
 public:
  explicit TSketchViewUpdate(view::element::TMXTSceneViewer& viewer) : FViewer(viewer) {
    FViewer.BeginUpdate();
  }
  ~TSketchViewUpdate() { FViewer.EndUpdate(); }
  TSketchViewUpdate(const TSketchViewUpdate&) = delete;
  TSketchViewUpdate& operator=(const TSketchViewUpdate&) = delete;

 private:
  view::element::TMXTSceneViewer& FViewer;
};

}  // namespace

// Same holds elements of this side that were found from the other side's selection. Axes is kept
// apart from the other three lists, so axes neither fill the floor and layer lists nor get
// filtered by them.
struct TVPQSketchMap::TSide {
  bool IsAudit = true;
  mxt::TMXT2008Project* Project = nullptr;
  mxt::TMXTEDOContainer* Container = nullptr;
  std::unique_ptr<view::element::TMXTSceneViewer> Viewer;
  TVPQEDOList Row, Related, Same, Axes;
  TVPQSketchSideLists Lists;
  // The outlines of the side's stored compare areas while the comparison is limited to them.
  VPQRecordSelectArea::TMXTLines3DArray AreaLines;
};

// A side whose project is not open still gets a viewer, with a null selection service and a null
// Container, which is why the methods below test Container before using it.
TVPQSketchMap::TVPQSketchMap(IVPQProject& project) : FProject(project) {
  FA = std::make_unique<TSide>();
  FB = std::make_unique<TSide>();
  for (const bool audit : {true, false}) {
    TSide& side = SideOf(audit);
    side.IsAudit = audit;
    side.Project = audit ? project.GetProjectA() : project.GetProjectB();
    side.Container = side.Project ? side.Project->GetEDOContainer() : nullptr;
    side.Viewer = std::make_unique<view::element::TMXTSceneViewer>(
        side.Container ? side.Container->GetSelSetService().get() : nullptr);
    auto& viewer = *side.Viewer;
    setup::ApplyPlanViewSettings(viewer);
    viewer.InitializeView(0);
    viewer.StartIdleRoot();
    viewer.SetViewDirection(kTopViewDirection);
  }
  if (auto form = setup::VPQSetOriginPointFrm::GetActiveForm()) {
    // The callback captures this, so the destructor has to take it off the form again.
    form->SetOnBeforeShow([this](int) { OriginChanged(); });
    FOriginForm = form;
  }
}

// The form's callback goes first so that it can no longer reach this object. Then each side loses
// its paint, its tool and its scene, in that order. FOriginForm is a weak reference, as the form
// may be gone by now.
TVPQSketchMap::~TVPQSketchMap() {
  try {
    if (auto form = FOriginForm.lock()) form->SetOnBeforeShow(nullptr);
    for (const bool audit : {true, false}) {
      TSide& side = SideOf(audit);
      RestorePainting(side);
      side.Viewer->SetCommandState(nullptr);
      ClearView(side);
    }
  } catch (...) {
  }
}

TVPQSketchMap::TSide& TVPQSketchMap::SideOf(bool isAudit) {
  return isAudit ? *FA : *FB;
}
const TVPQSketchMap::TSide& TVPQSketchMap::SideOf(bool isAudit) const {
  return isAudit ? *FA : *FB;
}

const TVPQEDOList& TVPQSketchMap::RowList(bool isAudit) const {
  return SideOf(isAudit).Row;
}
const TVPQEDOList& TVPQSketchMap::RelatedList(bool isAudit) const {
  return SideOf(isAudit).Related;
}
const TVPQEDOList& TVPQSketchMap::SamePositionList(bool isAudit) const {
  return SideOf(isAudit).Same;
}
const TVPQEDOList& TVPQSketchMap::AxisList(bool isAudit) const {
  return SideOf(isAudit).Axes;
}
const TVPQSketchSideLists& TVPQSketchMap::Lists(bool isAudit) const {
  return SideOf(isAudit).Lists;
}
std::size_t TVPQSketchMap::AreaOutlineCount(bool isAudit) const {
  return SideOf(isAudit).AreaLines.size();
}
view::element::TMXTSceneViewer& TVPQSketchMap::Viewer(bool isAudit) {
  return *SideOf(isAudit).Viewer;
}
mxt::TMXTEDOContainer* TVPQSketchMap::Container(bool isAudit) const {
  return SideOf(isAudit).Container;
}
mxt::TMXT2008Project* TVPQSketchMap::Side(bool isAudit) const {
  return SideOf(isAudit).Project;
}

void TVPQSketchMap::Changed() {
  if (OnListsChanged) OnListsChanged();
}

// ---- rows ----

void TVPQSketchMap::RowChanged(TVPQGridLevel level, TVPQTableKind tableKind,
                               std::int32_t finishElementType) {
  // During a run the row is ignored completely; even the level and table kind keep their old
  // values.
  if (FRunning) return;
  FLevel = level;
  FTableKind = tableKind;
  FFirstTypeName.clear();
  // Takes the type name from the first side with a selection, A before B. FindRelated uses it to
  // recognise a room row.
  for (const bool audit : {true, false}) {
    auto* container = SideOf(audit).Container;
    if (!container) continue;
    auto& selection = *container->GetSelSetService();
    if (selection.GetCount() > 0) {
      FFirstTypeName = mxt::MXTElementDrawObj::GetElementTypeDescription(*selection.GetItem(0));
      break;
    }
  }
  // The previous finish type is kept so that it can be taken out of the related types when the
  // next row is not a finish row.
  FPrevFinishType = FFinishType;
  FFinishType = finishElementType;
  const bool elementRow = level == TVPQGridLevel::glFloor || level == TVPQGridLevel::glElement ||
                          level == TVPQGridLevel::glEDO;

  // While related or same-position mode is on, the chosen types outlast a change of row and only
  // the results are found again. With both off, the last branch starts from nothing.
  if (FRelatedMode || FSamePositionMode) {
    FA->Row.clear();
    FB->Row.clear();
    if (!elementRow) {
      ClearView(*FA);
      ClearView(*FB);
    } else {
      CollectRowEDOs(*FA);
      CollectRowEDOs(*FB);
      if (FinishMode()) {
        // Of the finish types only the row's own one stays; types outside that range which were
        // chosen before are kept.
        for (int t = kRoomElementType + 1; t <= kLastFinishElementType; ++t)
          FRelatedTypes.Exclude(t);
        FRelatedTypes.Include(FFinishType);
        SetRelatedTypes(FRelatedTypes, std::vector<std::string>(FRelatedFloorCodes), true);
      } else {
        FRelatedTypes.Exclude(FPrevFinishType);
        if (!FRelatedTypes.IsEmpty()) {
          SetRelatedTypes(FRelatedTypes, std::vector<std::string>(FRelatedFloorCodes), true);
        } else {
          // With no types left there is nothing to search for, but old results must go before the
          // views are rebuilt.
          FA->Related.clear();
          FB->Related.clear();
          RefreshViews();
        }
      }
    }
  } else {
    FRelatedTypes.Clear();
    FSamePosTypes.Clear();
    for (TSide* side : {FA.get(), FB.get()}) {
      // Must run before the lists are reset for the new row: it takes the red off the elements in
      // Same and empties that list.
      RestorePainting(*side);
      side->Lists.LayerIndex = -1;
      side->Lists.TopPanelVisible = false;
      side->Row.clear();
      side->Related.clear();
    }
    if (!elementRow) {
      ClearView(*FA);
      ClearView(*FB);
      // A row above element level has no elements of its own to show, so each side shows its
      // project's current floor instead.
      ShowFloorDisplay(*FA);
      ShowFloorDisplay(*FB);
    } else {
      CollectRowEDOs(*FA);
      CollectRowEDOs(*FB);
      if (FinishMode()) {
        FRelatedTypes = {FFinishType};
        // This also turns related mode on, so the next row change takes the first branch.
        SetRelatedTypes(FRelatedTypes, {}, true);
      } else {
        RefreshViews();
      }
    }
  }
  FCaptionA = std::string(kSketchCaptionA) + " " + FTextA;
  FCaptionB = std::string(kSketchCaptionB) + " " + FTextB;
  Changed();
}

// Only stores the texts. RowChanged puts them into the captions, so they have to be set before it
// is called.
void TVPQSketchMap::SetSelectionTexts(const std::string& textA, const std::string& textB) {
  FTextA = textA;
  FTextB = textB;
}

// Row becomes the selection in its order, each element once. An element of kind kRefKindComposite
// is followed by its parts, so they are shown and filtered with it.
void TVPQSketchMap::CollectRowEDOs(TSide& side) {
  side.Row.clear();
  if (!side.Container) return;
  auto& selection = *side.Container->GetSelSetService();
  for (int i = 0; i < selection.GetCount(); ++i) {
    TMXTElementDrawObj* edo = selection.GetItem(i);
    if (!edo) continue;
    SketchAddOnce(side.Row, edo);
    if (edo->GetRefKind() == kRefKindComposite)
      for (int k = 0; k < edo->SubEDOCount(); ++k) SketchAddOnce(side.Row, edo->GetSubEDO(k));
  }
}

// ---- showing ----

void TVPQSketchMap::ClearView(TSide& side) {
  // Empties the scene and Axes but leaves Row, Related and Same, from which RefreshViews can fill
  // it again.
  VPQRecordSelectArea::HideAreaLines(side.Viewer->SceneService(), side.AreaLines);
  // A CAD drawing laid under the side stays under every row: it leaves the scene before the
  // scene is emptied and comes back into the emptied one.
  if (OnViewClearing) OnViewClearing(side.IsAudit, true);
  side.Viewer->GetSceneService()->ClearScene(false);
  if (OnViewClearing) OnViewClearing(side.IsAudit, false);
  side.Axes.clear();
  if (OnRepaint) OnRepaint(side.IsAudit);
}

// The floor and layer lists of both sides are filled before anything is shown, because a side
// without floors takes its floor from the other side's list. Both scenes are emptied before either
// is filled.
void TVPQSketchMap::RefreshViews() {
  if (FRunning) return;
  for (TSide* side : {FA.get(), FB.get()}) {
    FillFloorList(*side);
    FillLayerList(*side);
  }
  TSketchViewUpdate updateA(*FA->Viewer), updateB(*FB->Viewer);
  ClearView(*FA);
  ClearView(*FB);
  RefreshSide(*FA);
  RefreshSide(*FB);
  Changed();
}

// Lists each floor of the shown elements once and goes back to the first one, so an earlier floor
// choice does not survive a refresh. Elements without a floor record add nothing.
void TVPQSketchMap::FillFloorList(TSide& side) {
  auto& lists = side.Lists;
  lists.Floors.clear();
  std::set<std::int32_t> seen;
  for (const TVPQEDOList* list : {&side.Row, &side.Related, &side.Same})
    for (TMXTElementDrawObj* edo : *list) {
      auto floor = edo->GetFloorRecord();
      if (!floor || !seen.insert(floor->ID()).second) continue;
      TVPQSketchFloorItem item;
      item.FloorID = floor->ID();
      item.Description = floor->GetAsString("Description");
      item.Code = floor->GetAsString("Code");
      item.StartFloorNo = floor->GetAsInteger("StartFloorNo");
      item.StructuralElevation = floor->GetAsFloat("StructuralElevation");
      lists.Floors.push_back(std::move(item));
    }
  // The ground storey (0) sorts first.
  const auto key = [](const TVPQSketchFloorItem& f) {
    // Floors starting at 2, -1 and 0 get the keys 2, -1 and -10000 and so are listed as 0, -1, 2.
    return f.StartFloorNo == 0 ? -10000 : f.StartFloorNo;
  };
  std::stable_sort(lists.Floors.begin(), lists.Floors.end(),
                   [&](const auto& a, const auto& b) { return key(a) < key(b); });
  lists.FloorIndex = lists.Floors.empty() ? -1 : 0;
  lists.FloorsVisible = lists.Floors.size() > 1;
}

// Offers only the layers found on the chosen floor, so it has to run after the floor index is set.
void TVPQSketchMap::FillLayerList(TSide& side) {
  auto& lists = side.Lists;
  const std::int32_t floor = lists.FloorIndex >= 0 && lists.FloorIndex < int(lists.Floors.size())
                                 ? lists.Floors[std::size_t(lists.FloorIndex)].FloorID
                                 : -1;
  std::set<std::uint8_t> layers;
  for (const TVPQEDOList* list : {&side.Row, &side.Related, &side.Same})
    for (TMXTElementDrawObj* edo : *list) {
      if (floor != -1 && edo->GetFloorID() != floor) continue;
      if (edo->GetLayer() == kNoLayer) continue;
      layers.insert(edo->GetLayer());
    }
  // The set has already sorted the layers and removed duplicates.
  lists.Layers.assign(layers.begin(), layers.end());
  lists.LayersVisible = lists.Layers.size() > 1;
  // With one layer or none there is nothing to choose, and -1 means no layer filter; with several
  // the lowest is preselected.
  lists.LayerIndex = lists.LayersVisible ? 0 : -1;
}

void TVPQSketchMap::RefreshSide(TSide& side) {
  auto& lists = side.Lists;
  lists.TopPanelVisible = !FRotationMode && (lists.FloorsVisible || lists.LayersVisible);
  ShowSide(side);
  // RefreshViews shows side A before side B, so this is called once, after both are done.
  if (!side.IsAudit && OnFocusSubmitted) OnFocusSubmitted();
  UpdateAreaLines(side);
}

// Old outlines are taken away before any test, so they also disappear once the comparison is no
// longer limited to areas.
void TVPQSketchMap::UpdateAreaLines(TSide& side) {
  auto& scene = side.Viewer->SceneService();
  VPQRecordSelectArea::HideAreaLines(scene, side.AreaLines);
  if (!side.Container || !FProject.GetIsSelectAreaMode()) return;
  const bool anything = !side.Row.empty() || !side.Related.empty() || !side.Same.empty();
  // An empty side shows no outline, except in same-position mode when nothing was found but the
  // floor's axes are on view.
  if (!anything && !(FSamePositionMode && side.Same.empty() && !side.Axes.empty())) return;
  try {
    VPQRecordSelectArea::BuildAreaLines(side.IsAudit, FProject, side.AreaLines);
  } catch (const std::exception&) {
    // A malformed stored point fails the run with its message; the map just shows no outline.
    side.AreaLines.clear();
    return;
  }
  VPQRecordSelectArea::ShowAreaLines(scene, side.AreaLines);
  if (OnRepaint) OnRepaint(side.IsAudit);
}

// Gives the side's chosen floor. A side that lists no floors takes the other side's chosen floor,
// matched by Code in its own project; -1 stands for no floor.
std::int32_t TVPQSketchMap::CurrentFloorID(bool isAudit) const {
  const TSide& side = SideOf(isAudit);
  const auto& lists = side.Lists;
  if (lists.FloorIndex >= 0 && lists.FloorIndex < int(lists.Floors.size()))
    return lists.Floors[std::size_t(lists.FloorIndex)].FloorID;
  if (!lists.Floors.empty()) return -1;
  const auto& other = SideOf(!isAudit).Lists;
  if (other.FloorIndex < 0 || other.FloorIndex >= int(other.Floors.size())) return -1;
  return SketchFloorOfCode(side.Project, other.Floors[std::size_t(other.FloorIndex)].Code);
}

void TVPQSketchMap::ShowSide(TSide& side) {
  if (!side.Container) return;
  const std::int32_t floor = CurrentFloorID(side.IsAudit);
  const int layer =
      side.Lists.LayerIndex >= 0 && side.Lists.LayerIndex < int(side.Lists.Layers.size())
          ? side.Lists.Layers[std::size_t(side.Lists.LayerIndex)]
          : -1;
  // An element can be in more than one of the three lists; here it counts once, so it is added to
  // the scene once.
  TVPQEDOList shown;
  for (const TVPQEDOList* list : {&side.Row, &side.Related, &side.Same})
    for (TMXTElementDrawObj* edo : *list) SketchAddOnce(shown, edo);
  auto* scene = &side.Viewer->SceneService();
  auto* styles = side.Container->GetDisplayStyleService().get();
  for (TMXTElementDrawObj* edo : shown) {
    mxt::TMXTEDODrawOperator::AddToScene(scene, edo, styles, true);
    auto* object = edo->GetSceneObjectIfAny();
    if (!object) continue;
    // With floor 7 and layer 2 chosen, an element on floor 7 shows if its layer is 2 or 255, and
    // one on floor 8 is hidden. Rotation mode shows them all.
    const bool visible =
        FRotationMode || ((floor == -1 || edo->GetFloorID() == floor) &&
                          (edo->GetLayer() == kNoLayer || layer == -1 || edo->GetLayer() == layer));
    object->SetVisible(visible);
  }
  // Painting works on scene objects, so it has to follow the loop that adds the elements.
  for (TMXTElementDrawObj* edo : side.Same) Paint(edo, true);
  const bool anything = !side.Row.empty() || !side.Related.empty() || !side.Same.empty();
  // The axes give the view a reference, also in same-position mode when the search found nothing
  // on this side.
  if (floor != -1 && (anything || (FSamePositionMode && side.Same.empty())))
    ShowFloorAxes(side, floor);
  // With a selection of its own the side zooms to all it shows; without one it zooms to the
  // same-position elements, or to the extents if there are none.
  if (FRotationMode)
    Zoom(side, shown);
  else if (side.Container->GetSelSetService()->GetCount() > 0)
    Zoom(side, shown);
  else
    Zoom(side, side.Same);
  if (OnRepaint) OnRepaint(side.IsAudit);
}

void TVPQSketchMap::ShowFloorAxes(TSide& side, std::int32_t floorID) {
  auto it = side.Container->CreateIteratorByFloorAndTypes(
      floorID, mxt::TMXTElementTypeSet{kAxisGridType, kAuxAxisType}, false);
  auto* scene = &side.Viewer->SceneService();
  auto* styles = side.Container->GetDisplayStyleService().get();
  for (it->First(); !it->Eof(); it->Next()) {
    TMXTElementDrawObj* edo = it->Current();
    if (!edo) continue;
    mxt::TMXTEDODrawOperator::AddToScene(scene, edo, styles, true);
    SketchAddOnce(side.Axes, edo);
  }
}

// Fills the view from the current floor of the project's model state, not from the map's own
// lists; without such a floor the view stays as it is.
void TVPQSketchMap::ShowFloorDisplay(TSide& side) {
  if (!side.Project || !side.Container) return;
  auto state = side.Project->GetProjectState();
  auto modelState = state ? state->GetModelState() : nullptr;
  if (!modelState || !modelState->GetCurFloor()) return;
  const mxt::TMXTDisplayModel model =
      mxt::TMXTDisplayModel::Of(*side.Project, &side.Viewer->SceneService());
  {
    // The inner block ends the update before ZoomExtents runs on the filled scene.
    TSketchViewUpdate update(*side.Viewer);
    auto rows = mxt::TMXTEDODisplayOperator::ShowFloorEDOs(side.Viewer.get(), model);
    for (int i = 0; rows && i < rows->Count(); ++i) {
      auto row = rows->Item(i);
      auto* edo = row ? static_cast<TMXTElementDrawObj*>(row->UserObject()) : nullptr;
      if (edo) mxt::TMXTEDODisplayOperator::UpdateEDOVisible(edo, side.Viewer.get(), false, model);
    }
  }
  side.Viewer->ZoomExtents();
  if (OnRepaint) OnRepaint(side.IsAudit);
}

void TVPQSketchMap::Zoom(TSide& side, const TVPQEDOList& shown) {
  if (shown.empty())
    side.Viewer->ZoomExtents();
  else
    side.Viewer->ZoomToEDOs(shown);
}

// Applies the visibility rule of ShowSide to objects already in the scene, without adding or
// painting anything. In rotation mode both filters stay at -1, which makes every object visible.
void TVPQSketchMap::ApplyFloorLayerFilter(TSide& side) {
  const auto& lists = side.Lists;
  int layer = -1;
  std::int32_t floor = -1;
  if (!FRotationMode) {
    if (lists.LayerIndex >= 0 && lists.LayerIndex < int(lists.Layers.size()))
      layer = lists.Layers[std::size_t(lists.LayerIndex)];
    if (lists.FloorIndex >= 0 && lists.FloorIndex < int(lists.Floors.size()))
      floor = lists.Floors[std::size_t(lists.FloorIndex)].FloorID;
  }
  for (const TVPQEDOList* list : {&side.Row, &side.Related, &side.Same})
    for (TMXTElementDrawObj* edo : *list) {
      auto* object = edo->GetSceneObjectIfAny();
      if (!object) continue;
      const bool hidden =
          (edo->GetLayer() != kNoLayer && layer != -1 && edo->GetLayer() != layer) ||
          (floor != -1 && edo->GetFloorID() != floor);
      object->SetVisible(!hidden);
    }
  if (OnRepaint) OnRepaint(side.IsAudit);
}

// Tools are ended on both sides before the floor switches, since a tool keeps the axis service of
// the floor it was started on. The layers are listed again before filtering, because they depend
// on the floor.
void TVPQSketchMap::FloorChanged(bool isAudit, int index) {
  if (FRunning) return;
  TSide& side = SideOf(isAudit);
  if (index < 0 || index >= int(side.Lists.Floors.size())) return;
  CancelTools();
  side.Lists.FloorIndex = index;
  FillLayerList(side);
  // The work plane uses a unit a thousand times smaller than the stored elevation: 3.6 becomes
  // 3600.
  side.Viewer->SetWorkPlaneElevation(side.Lists.Floors[std::size_t(index)].StructuralElevation *
                                     1000);
  if (!FRotationMode) ApplyFloorLayerFilter(side);
  Changed();
}

void TVPQSketchMap::LayerChanged(bool isAudit, int index) {
  if (FRunning) return;
  TSide& side = SideOf(isAudit);
  // Unlike a floor index, -1 is accepted here and takes the layer filter off.
  if (index < -1 || index >= int(side.Lists.Layers.size())) return;
  side.Lists.LayerIndex = index;
  if (!FRotationMode) ApplyFloorLayerFilter(side);
  Changed();
}

std::string TVPQSketchMap::FloorText(bool isAudit) const {
  const auto& lists = SideOf(isAudit).Lists;
  if (lists.FloorIndex < 0 || lists.FloorIndex >= int(lists.Floors.size())) return {};
  return lists.Floors[std::size_t(lists.FloorIndex)].Description;
}

std::string TVPQSketchMap::LayerText(bool isAudit) const {
  const auto& lists = SideOf(isAudit).Lists;
  if (lists.LayerIndex < 0 || lists.LayerIndex >= int(lists.Layers.size())) return {};
  // Layers are stored from 0 and shown from 1, so layer 0 reads as 1. SelectLayerText has to build
  // its text in the same way to find a match.
  return base::Format(kSketchLayerText, {int(lists.Layers[std::size_t(lists.LayerIndex)]) + 1});
}

// The text already shown, or one this side does not have, changes nothing; the early return also
// keeps FloorChanged from ending running tools for no reason.
void TVPQSketchMap::SelectFloorText(const std::string& text, bool isAudit) {
  if (text.empty() || base::SameText(text, FloorText(isAudit))) return;
  const auto& floors = SideOf(isAudit).Lists.Floors;
  for (std::size_t i = 0; i < floors.size(); ++i)
    if (base::SameText(floors[i].Description, text)) {
      FloorChanged(isAudit, int(i));
      return;
    }
}

void TVPQSketchMap::SelectLayerText(const std::string& text, bool isAudit) {
  if (text.empty() || base::SameText(text, LayerText(isAudit))) return;
  const auto& layers = SideOf(isAudit).Lists.Layers;
  for (std::size_t i = 0; i < layers.size(); ++i)
    if (base::SameText(base::Format(kSketchLayerText, {int(layers[i]) + 1}), text)) {
      LayerChanged(isAudit, int(i));
      return;
    }
}

// The flag is set before the filter reads it. The list indices are kept, so switching the mode off
// brings back the earlier floor and layer.
void TVPQSketchMap::SetRotationMode(bool on) {
  FRotationMode = on;
  for (TSide* side : {FA.get(), FB.get()}) {
    auto& lists = side->Lists;
    lists.TopPanelVisible = !on && (lists.FloorsVisible || lists.LayersVisible);
    // Every shown element is visible in rotation mode, whatever the lists say.
    ApplyFloorLayerFilter(*side);
  }
  Changed();
}

void TVPQSketchMap::ShowTopView() {
  if (FRunning) return;
  for (TSide* side : {FA.get(), FB.get()}) {
    side->Viewer->SetViewDirection(kTopViewDirection);
    TVPQEDOList shown;
    for (const TVPQEDOList* list : {&side->Row, &side->Related, &side->Same})
      for (TMXTElementDrawObj* edo : *list) SketchAddOnce(shown, edo);
    Zoom(*side, shown);
    if (OnRepaint) OnRepaint(side->IsAudit);
  }
}

// ---- tools ----

bool TVPQSketchMap::StartTool(const std::string& stateClass, bool isAudit,
                              std::shared_ptr<mxt::IMXTEDOSelSetService> selection) {
  if (FRunning) return false;
  TSide& side = SideOf(isAudit);
  // Every state class gets the single parameter -1 except this one, which takes two.
  std::vector<std::int32_t> params{-1};
  if (stateClass == "TCalcRegionAreaState") params = {1, 0};
  auto state = mxt::TMXTCommandState::CreateState(stateClass, side.Viewer.get(), side.Project,
                                                  std::move(params));
  // No state for that class name: the viewer keeps the one it has.
  if (!state) return false;
  if (side.Project && side.Project->GetModel()) {
    state->SetEDOTable(side.Project->GetModel()->FindTable("Business", "ElementDrawObj"));
    state->SetFloorTable(side.Project->GetModel()->FindTable("Business", "Floor"));
  }
  state->SetEDOContainer(side.Container);
  if (side.Container) state->SetBoxTreeService(side.Container->GetBoxTreeService());
  // Taken for the floor shown at this moment and not renewed while the tool runs.
  state->SetAxisService(GetAxisService(isAudit));
  state->SetSelSetService(std::move(selection));
  // Handed to the viewer last, when the state has its tables, container and services.
  side.Viewer->SetCommandState(state);
  return true;
}

void TVPQSketchMap::CancelTools() {
  for (TSide* side : {FA.get(), FB.get()}) {
    if (!FRotationMode) side->Viewer->SetControlCursor(0);
    side->Viewer->EndCurrentState();
  }
}

// Gives null when the side has no container. Otherwise the floor is the one CurrentFloorID finds,
// which may come from the other side.
std::shared_ptr<mxt::IMXTAxisService> TVPQSketchMap::GetAxisService(bool isAudit) {
  auto container = FProject.GetEdoContainer(isAudit, nullptr);
  if (!container) return nullptr;
  return container->GetAxisService().FindAxisInts(CurrentFloorID(isAudit));
}

// ---- run brackets and base points ----

void TVPQSketchMap::BeginRun() {
  // Drops every element pointer the map holds: RestorePainting empties Same, ClearView empties
  // Axes, and Row and Related are cleared here. The tool is ended first, while its scene still
  // exists.
  for (TSide* side : {FA.get(), FB.get()}) {
    side->Viewer->EndCurrentState();
    RestorePainting(*side);
    side->Row.clear();
    side->Related.clear();
    ClearView(*side);
  }
  FRunning = true;
}

// Leaves both views empty with no floors or layers to choose; the next row change fills them.
void TVPQSketchMap::EndRun() {
  FRunning = false;
  for (TSide* side : {FA.get(), FB.get()}) {
    side->Lists = {};
    ClearView(*side);
  }
  Changed();
}

// Same-position results depend on the offset between the base points, so they are dropped here.
// Row and Related stay, but the views are empty until the next refresh.
void TVPQSketchMap::OriginChanged() {
  RestorePainting(*FA);
  RestorePainting(*FB);
  ClearView(*FA);
  ClearView(*FB);
}

// ---- related elements ----

void TVPQSketchMap::SetRelatedTypes(const mxt::TMXTElementTypeSet& types,
                                    const std::vector<std::string>& floorCodes, bool on) {
  // Types and floor codes are stored even when the mode goes off, but Related is then left empty.
  // The refresh runs in either case.
  if (FRunning) return;
  FRelatedMode = on;
  FRelatedTypes = types;
  FRelatedFloorCodes = floorCodes;
  FA->Related.clear();
  FB->Related.clear();
  if (on && !types.IsEmpty()) {
    FindRelated(*FA);
    FindRelated(*FB);
  }
  RefreshViews();
}

// Collects into Related what belongs to the selected and same-position elements. On a room row the
// finishes come from the room-finish relation and other types from the box tree by floor; any
// other source uses the box tree with an overlap test.
void TVPQSketchMap::FindRelated(TSide& side) {
  if (!side.Container) return;
  const bool roomMode = FTableKind == TVPQTableKind::tkElement && FFirstTypeName == kRoomTypeName;
  mxt::TMXTElementTypeSet roomTypes, otherTypes = FRelatedTypes;
  if (roomMode)
    for (int t = kRoomElementType; t <= kLastFinishElementType; ++t)
      if (FRelatedTypes.Contains(t)) {
        roomTypes.Include(t);
        // Taking the room and finish types out of otherTypes leaves them to the relation alone;
        // the box search would also bring finishes that merely lie in the room's box.
        otherTypes.Exclude(t);
      }
  const auto floorRule = [&](TMXTElementDrawObj& source, TMXTElementDrawObj& candidate) {
    const std::string code = SketchFloorCode(candidate);
    // Without chosen floors the candidate must share the source's floor Code; two elements without
    // a floor record both have an empty code and so match.
    if (FRelatedFloorCodes.empty()) return code == SketchFloorCode(source);
    return std::find(FRelatedFloorCodes.begin(), FRelatedFloorCodes.end(), code) !=
           FRelatedFloorCodes.end();
  };
  // Candidates the box tree finds in the element's box; byFloor takes every one on an
  // allowed floor, otherwise they must overlap the element.
  const auto findInBox = [&](TMXTElementDrawObj& element, const mxt::TMXTElementTypeSet& types,
                             bool byFloor) {
    auto tree = side.Container->GetBoxTreeService();
    if (!tree) return;
    auto ids = tree->Query(element.GetBox(), false);
    if (!ids) return;
    for (int i = 0; i < ids->Count(); ++i) {
      TMXTElementDrawObj* candidate =
          side.Container->LoadEDOByID(static_cast<std::int32_t>(ids->Get(i)));
      if (!candidate || candidate->ParentIsParamElement()) continue;
      // A unit stands for the element it belongs to. The tests below then look at the parent, so
      // several units of one parent give a single entry.
      if (candidate->GetRefKind() == kRefKindUnit && candidate->GetParentEDO())
        candidate = candidate->GetParentEDO();
      if (!types.Contains(candidate->GetElementTypeID())) continue;
      // A part is skipped when its composite is of a wanted type too, so the composite is not
      // listed together with its parts.
      if (candidate->GetRefKind() == kRefKindMember && candidate->GetCompositeParent() &&
          types.Contains(candidate->GetCompositeParent()->GetElementTypeID()))
        continue;
      // Needed after the step above as well, since the parent of a found unit may be the source
      // itself.
      if (candidate == &element) continue;
      if (std::find(side.Related.begin(), side.Related.end(), candidate) != side.Related.end())
        continue;
      if (candidate->GetRefKind() == kRefKindIgnored || SketchIsAxis(candidate)) continue;
      if (!floorRule(element, *candidate)) continue;
      if (!byFloor) {
        // Parent and child count as touching without a geometric test. A candidate of kind
        // kRefKindWithSubs is tested part by part, and one overlapping part is enough.
        bool overlaps =
            candidate->GetParentEDO() == &element || element.GetParentEDO() == candidate;
        if (!overlaps && candidate->GetRefKind() == kRefKindWithSubs) {
          for (int k = 0; k < candidate->SubEDOCount() && !overlaps; ++k)
            overlaps = TVPQEDOOverlayChecker::IsOverlappedEDO(&element, candidate->GetSubEDO(k));
        } else if (!overlaps) {
          overlaps = TVPQEDOOverlayChecker::IsOverlappedEDO(&element, candidate);
        }
        if (!overlaps) continue;
      }
      side.Related.push_back(candidate);
    }
  };

  // Same-position elements are sources too, so SetSamePosition has to find them before it searches
  // for related ones.
  TVPQEDOList sources;
  auto& selection = *side.Container->GetSelSetService();
  for (int i = 0; i < selection.GetCount(); ++i) SketchAddOnce(sources, selection.GetItem(i));
  for (TMXTElementDrawObj* edo : side.Same) SketchAddOnce(sources, edo);
  // Stays null without a project implementation or data pool; rooms then get no finishes.
  TVPQRoomFinishRelation* relation = nullptr;
  if (TVPQProject* project = FProject.GetImplementation())
    if (auto* pool = project->GetCompareDataPool()) relation = pool->RoomFinishRelation();
  for (TMXTElementDrawObj* source : sources) {
    if (!source || SketchIsAxis(source)) continue;
    if (roomMode && source->GetElementTypeID() == kRoomElementType) {
      if (!roomTypes.IsEmpty() && relation) {
        auto& hash = relation->RoomIDHasFinishIDs(side.IsAudit);
        // A room can have several finishes: the chain is followed through Next, with one finish ID
        // per node.
        for (auto* node = hash.FindNode(source->GetEDOID()); node; node = node->Next) {
          TMXTElementDrawObj* finish = side.Container->LoadEDOByID(node->Value);
          if (!finish || !roomTypes.Contains(finish->GetElementTypeID())) continue;
          if (!floorRule(*source, *finish)) continue;
          SketchAddOnce(side.Related, finish);
        }
      }
      // No overlap test for a room: everything of these types inside its box and on an allowed
      // floor is taken.
      if (!otherTypes.IsEmpty()) findInBox(*source, otherTypes, true);
    } else {
      findInBox(*source, FRelatedTypes, false);
    }
  }
}

// ---- same-position elements ----

void TVPQSketchMap::SetSamePosition(const mxt::TMXTElementTypeSet& types,
                                    const std::vector<std::string>& floorCodes, bool on) {
  if (FRunning) return;
  FSamePositionMode = on;
  // Also empties Same on both sides, so it must come before the two searches that fill it again.
  // With on false this is all that ends the earlier result.
  RestorePainting(*FA);
  RestorePainting(*FB);
  if (on) {
    FSamePosTypes = types;
    FSamePosFloorCodes = floorCodes;
    FindSamePosition(*FA, *FB);
    FindSamePosition(*FB, *FA);
  }
  // Related is rebuilt because the elements in Same, which have just changed, are among its
  // sources.
  FA->Related.clear();
  FB->Related.clear();
  if (FRelatedMode && !FRelatedTypes.IsEmpty()) {
    FindRelated(*FA);
    FindRelated(*FB);
  }
  RefreshViews();
}

// Searches the other side for elements lying where this side's selected ones do, and adds them to
// other.Same. SetSamePosition calls it once in each direction.
void TVPQSketchMap::FindSamePosition(TSide& side, TSide& other) {
  if (!side.Container || !other.Container) return;
  auto& selection = *side.Container->GetSelSetService();
  auto& otherSelection = *other.Container->GetSelSetService();
  // What moves this side's elements onto the other side's base point.
  const geom::THVNVector2d offset = GetOriginOffset(FProject, side.IsAudit);
  TVPQCompareFloorContainer* pairs = FProject.GetFloorContainer();
  TVPQEDOList sources;
  for (int i = 0; i < selection.GetCount(); ++i) SketchAddOnce(sources, selection.GetItem(i));
  for (TMXTElementDrawObj* edo : sources) {
    if (!edo || SketchIsAxis(edo)) continue;
    // The other side's floors to search.
    std::vector<std::int32_t> floors;
    // Chosen floor codes take precedence over the floor pairing of the comparison. With neither,
    // no floor is searched and the element finds nothing.
    if (!FSamePosFloorCodes.empty()) {
      for (const std::string& code : FSamePosFloorCodes)
        if (const auto id = SketchFloorOfCode(other.Project, code); id != -1) floors.push_back(id);
    } else if (pairs) {
      if (auto item = pairs->FindByFloorID(edo->GetFloorID(), side.IsAudit)) {
        for (const std::string& id : side.IsAudit ? item->FloorIdsB() : item->FloorIdsA()) {
          std::int32_t value = 0;
          // The pairing stores IDs as text; an entry that is not a number is passed over.
          if (base::TryStrToInt(id, value)) floors.push_back(value);
        }
      }
    }
    mxt::TMXTElementTypeSet types = FSamePosTypes;
    // Without chosen types an element looks only for its own type.
    if (types.IsEmpty()) types.Include(edo->GetElementTypeID());
    TVPQEDOList candidates;
    for (const std::int32_t floor : floors) {
      auto it = other.Container->CreateIteratorByFloorAndTypes(floor, types, false);
      for (it->First(); !it->Eof(); it->Next()) {
        TMXTElementDrawObj* candidate = it->Current();
        // What is selected on the other side is already in that side's Row and is not reported
        // again.
        if (!candidate || otherSelection.Contains(candidate) || candidate->ParentIsParamElement())
          continue;
        if (candidate->GetRefKind() == kRefKindUnit && candidate->GetParentEDO())
          candidate = candidate->GetParentEDO();
        // A part is left out when its composite is already among the candidates.
        if (candidate->GetRefKind() == kRefKindMember && candidate->GetCompositeParent() &&
            std::find(candidates.begin(), candidates.end(), candidate->GetCompositeParent()) !=
                candidates.end())
          continue;
        SketchAddOnce(candidates, candidate);
      }
    }
    if (candidates.empty()) continue;
    // Made only when there are candidates, and undone at the end of each pass, so the element is
    // back in place before the next source is moved.
    TSketchShift shift(*edo, offset, side.Project ? side.Project->GetModel() : nullptr);
    for (TMXTElementDrawObj* candidate : candidates) {
      if (candidate->GetRefKind() == kRefKindIgnored || SketchIsAxis(candidate)) continue;
      // Compares the moved element with the candidate in the other side's coordinates, so the
      // shift above must still be in force.
      if (!TVPQEDOOverlayChecker::LineOverlap(*edo, *candidate)) continue;
      SketchAddOnce(other.Same, candidate);
    }
  }
}

// Without red the colour is empty, which takes the paint off again. An element that has no scene
// object, or one of another class, is passed over, but its parts are still visited.
void TVPQSketchMap::Paint(TMXTElementDrawObj* edo, bool red) {
  if (!edo) return;
  const std::optional<view::TRGB> colour =
      red ? std::optional<view::TRGB>(view::TRGB{255, 0, 0}) : std::nullopt;
  if (auto* object = dynamic_cast<view::TMXTElementDrawObj3D*>(edo->GetSceneObjectIfAny()))
    object->SetPaintColour(colour);
  // An element drawn through its parts is painted part by part.
  for (int k = 0; k < edo->SubEDOCount(); ++k) Paint(edo->GetSubEDO(k), red);
}

// Unpaints before emptying Same, since afterwards nothing tells which elements were red. Callers
// count on the list being empty.
void TVPQSketchMap::RestorePainting(TSide& side) {
  for (TMXTElementDrawObj* edo : side.Same) Paint(edo, false);
  side.Same.clear();
  if (OnRepaint) OnRepaint(side.IsAudit);
}

}  // namespace vpq
