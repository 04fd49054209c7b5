/*
 * Decides which drawn elements are visible on the current floor and brings their scene objects
 * into line with that. ShowFloorEDOs works on the whole model: it rebuilds one process-wide set of
 * visible types and returns a table view whose filter, AcceptsRecord, reads that set.
 * UpdateEDOVisible works on a single element: it checks the element's type against the current
 * display list, then its floor against CollectFloors, then shows it, and the show-state filter has
 * the last word. A TMXTDisplayModel carries the state, tables and scene through these steps.
 * InstallHooks passes the same decisions to layer settings, attached elements and room elements.
 */
#include "edit/display_operator.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "engine/view.h"
#include "framework/sys_model_manager.h"
#include "geom/plane_common.h"
#include "model/core/axis_intersections.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_options.h"
#include "model/core/scene_context.h"
#include "model/elements/attached_elements.h"
#include "model/elements/draw_operations.h"
#include "model/elements/room_element.h"
#include "model/elements/wall_elements.h"
#include "projects/layer_setting.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"
#include "view/scene/edo_editor_service.h"

namespace mxt {

namespace {

// Element type ids that need a rule of their own below; other types take the general paths.
constexpr int kShownWallType = 0;
constexpr int kShownFloorFinishType = 33;
constexpr int kShownCeilingType = 34;
constexpr int kShownWallFaceFinishType = 36;
constexpr int kShownAxisGridType = 74;
constexpr int kShownAssitAxisType = 75;
constexpr int kShownRegionType = 78;
constexpr int kShownSizeMarkType = 99;
// Inclusive upper bound of the type loop in ShowFloorEDOs. Ids above it, such as 150, never enter
// the visible set.
constexpr int kShownLastListedType = 124;

// Drawing kinds of the element base.
constexpr std::uint8_t kShownRefDrawnWithHost = 1;
constexpr std::uint8_t kShownRefWithSubElements = 2;
constexpr std::uint8_t kShownRefSubElement = 3;
constexpr std::uint8_t kShownRefComposite = 5;

// The one set shared by ShowFloorEDOs, which refills it, and AcceptsRecord and VisibleTypes, which
// read it. Being static, it describes the latest ShowFloorEDOs run, whichever project that was
// for.
TMXTElementTypeSet& DisplayVisibleTypeSet() {
  static TMXTElementTypeSet types;
  return types;
}

// Looks in "Business" first and falls back to a search by name alone. The result is null without a
// model or a matching table, so callers test it before use.
std::shared_ptr<zeb::IZEBTable> DisplayTable(const TMXTDisplayModel& model, const char* name) {
  if (!model.Model) return nullptr;
  if (auto table = model.Model->FindTable("Business", name)) return table;
  return model.Model->FindTable(name);
}

// A missing field and a null one both read as empty text, so callers need no check of their own.
std::string DisplayFieldText(const zeb::IZEBRecord& row, const char* field) {
  return row.HasField(field) && !row.IsNull(field) ? row.GetAsString(field) : std::string();
}

// The type an element is judged by: a sub-element's and a parametric member's parent's.
int DisplayJudgedType(const TMXTElementDrawObj& edo) {
  // The parent may be null even for a sub-element; the element is then judged by its own type.
  TMXTElementDrawObj* parent = edo.GetParentEDO();
  if (parent && (edo.GetRefKind() == kShownRefSubElement || edo.ParentIsParamElement()))
    return parent->GetElementTypeID();
  return edo.GetElementTypeID();
}

// SetVisible is called only on a real change, so repeated passes over unchanged elements do not
// trigger it.
void DisplayShowSceneObject(IMXTSceneObject& object, bool visible) {
  if (object.GetVisible() != visible) object.SetVisible(visible);
}

// The element's own object made visible and put into the view; without a view only an
// object the element has already shows.
void DisplayAddShown(TMXTElementDrawObj& edo, const TMXTDisplayModel& model, bool visible = true) {
  IMXTSceneObject* object =
      model.Scene ? model.Scene->SceneObjectOf(edo) : edo.GetSceneObjectIfAny();
  if (!object) return;
  DisplayShowSceneObject(*object, visible);
  if (model.Scene) model.Scene->AddToRoot(*object);
}

// Members of these two types stay invisible while their parent is a parametric element, although
// DisplayShowEDO still walks them.
bool DisplayHiddenWithParamParent(const TMXTElementDrawObj& edo) {
  const int type = edo.GetElementTypeID();
  return (type == kShownCeilingType || type == kShownWallFaceFinishType) &&
         edo.ParentIsParamElement();
}

// The floors of the region, in table order.
std::vector<std::shared_ptr<zeb::IZEBRecord>> DisplayRegionFloors(const TMXTDisplayModel& model,
                                                                  std::int32_t regionID) {
  std::vector<std::shared_ptr<zeb::IZEBRecord>> floors;
  auto table = DisplayTable(model, "Floor");
  if (!table) return floors;
  for (int i = 0; i < table->Count(); ++i) {
    auto row = table->Item(i);
    if (row->GetAsInteger("RegionID") == regionID) floors.push_back(row);
  }
  return floors;
}

// Whether no floor of the region lies below (lowest) or above (!lowest) the floor.
bool DisplayIsEndFloorOfRegion(const TMXTDisplayModel& model, const zeb::IZEBRecord& floor,
                               bool lowest) {
  const double elevation = floor.GetAsFloat("StructuralElevation");
  for (const auto& other : DisplayRegionFloors(model, floor.GetAsInteger("RegionID"))) {
    // The floor itself is among the region's floors but compares as 0, so it needs no exclusion.
    // With elevations -3, 0 and 3, floor 0 is neither end: -3 gives c < 0 for the lowest test and
    // 3 gives c > 0 for the highest.
    const int c =
        geom::Hvncommon2d::CompareValue(other->GetAsFloat("StructuralElevation"), elevation);
    if (lowest ? c < 0 : c > 0) return false;
  }
  // Also reached when there is no Floor table: with no other floor to compare, the floor counts as
  // both the lowest and the highest.
  return true;
}

// One of the types hangs on the other (a lintel over a door, a slab hole in a slab).
bool DisplayAreRelatedTypes(int a, int b) {
  // The reference may run either way, so both parent lists are asked. Without a reference manager
  // no types are related.
  const auto refs = MXTElementDrawObj::GetReferenceManager();
  return refs && (refs->GetParentTypes(a).Contains(b) || refs->GetParentTypes(b).Contains(a));
}

void DisplayApplyShowStateFilter(TMXTElementDrawObj& edo, const TMXTDisplayModel& model);

// Makes an element visible by the first branch that fits, then applies the show-state filter. The
// branch order matters: an existing scene object is reused before the drawing kind is looked at.
// Members of a parametric element are shown first, by recursion, because DisplayShowIfFloorShown
// skips them when they are reached directly.
void DisplayShowEDO(TMXTElementDrawObj& edo, const TMXTDisplayModel& model) {
  if (edo.IsParamElement())
    for (int i = 0; i < edo.SubEDOCount(); ++i)
      if (TMXTElementDrawObj* sub = edo.GetSubEDO(i);
          sub && sub->GetParentEDO() == &edo && sub->ParentIsParamElement())
        DisplayShowEDO(*sub, model);
  const int type = edo.GetElementTypeID();
  const std::uint8_t kind = edo.GetRefKind();
  if (IMXTSceneObject* own = edo.GetSceneObjectIfAny()) {
    edo.InvalidateSceneObject();
    DisplayShowSceneObject(*own, !DisplayHiddenWithParamParent(edo));
    // An object a cleared view let go of belongs in the view that shows it now.
    if (model.Scene) model.Scene->AddToRoot(*own);
  } else if (kind == kShownRefWithSubElements) {
    // In this branch the element has no object of its own and gets none here; only its
    // sub-elements are shown.
    for (int i = 0; i < edo.SubEDOCount(); ++i)
      if (TMXTElementDrawObj* sub = edo.GetSubEDO(i);
          sub && sub->GetRefKind() == kShownRefSubElement)
        DisplayShowEDO(*sub, model);
  } else if (type == kShownAssitAxisType) {
    // A definition that no longer reads keeps the lines the axis has.
    if (auto* axis = dynamic_cast<IMXTAssitAxisEDO*>(&edo)) try {
        // Rebuilt before the axis is added to the view below, so that the view gets the current
        // lines. A failure here must not stop the remaining elements from being shown.
        axis->RebuildAxisLines();
      } catch (const std::exception&) {
      }
    DisplayAddShown(edo, model);
  } else if (type == kShownAxisGridType || type == kShownSizeMarkType) {
    DisplayAddShown(edo, model);
  } else if (kind == kShownRefComposite) {
    // The composite's own object goes in first, then the members that have no object yet. Members
    // with one are left as they are.
    DisplayAddShown(edo, model);
    for (int i = 0; i < edo.SubEDOCount(); ++i)
      if (TMXTElementDrawObj* sub = edo.GetSubEDO(i); sub && !sub->GetSceneObjectIfAny())
        DisplayShowEDO(*sub, model);
  } else if (kind == kShownRefDrawnWithHost) {
    DisplayAddShown(edo, model, !DisplayHiddenWithParamParent(edo));
  } else {
    // A region's properties are reloaded before its object is fetched, and the object is
    // invalidated once it is in the view.
    if (type == kShownRegionType) MXTElementDrawObj::ReloadProps(edo);
    DisplayAddShown(edo, model);
    if (type == kShownRegionType) edo.InvalidateSceneObject();
  }
  // Must come last: the branches above turn the object on without regard to show state, and this
  // call may turn it off again.
  DisplayApplyShowStateFilter(edo, model);
}

// A type without a filter value (beyond the listed types) matches no show state.
std::int8_t DisplayFilterValueOf(const TMXTProjectModelState& state, int type) {
  if (type != 95 && (type < 0 || type >= kMXTTypeValueCount)) return -1;
  return state.GetTypeShowStateFilterValue(type);
}

// Shows or hides an existing object by its show state. It leaves visibility as it stands for an
// element without an object, a member of a parametric element, a type outside ShowStateTypes, and
// a judged type that is not in the display list or not enabled on the current floor.
void DisplayApplyShowStateFilter(TMXTElementDrawObj& edo, const TMXTDisplayModel& model) {
  TMXTProjectModelState& state = *model.ModelState;
  const int current = state.GetCurElementType();
  const int type = edo.GetElementTypeID();
  TMXTElementDrawObj* parent = edo.GetParentEDO();
  const bool sub = edo.GetRefKind() == kShownRefSubElement;
  // A sub-element follows its parent's type in the display list. Parametric members need no such
  // rule here because the test below returns for them.
  const int judged = sub && parent ? parent->GetElementTypeID() : type;
  IMXTSceneObject* object = edo.GetSceneObjectIfAny();
  if (!object || edo.ParentIsParamElement() ||
      !TMXTEDODisplayOperator::ShowStateTypes().Contains(type) ||
      !state.GetDisplayList(current).Contains(judged) ||
      !TMXTEDODisplayOperator::IsTypeEnabledOnFloor(judged, state.GetCurFloor(),
                                                    state.GetCADTypesSwitch()))
    return;
  // The object is shown whatever the filter value when the filter is off, the element is new, or
  // its show state is 255.
  if (!state.GetShowStateFilter() || edo.IsNewEDO() || edo.GetShowState() == 255) {
    DisplayShowSceneObject(*object, true);
    return;
  }
  std::int8_t value;
  // When the current type is 12 or 24, that type and the types hanging on it share the single
  // general filter value. Otherwise a value is looked up by type: the parent's for sub-elements
  // and for elements drawn with a host of a filtered type, else the element's own.
  const bool workOfCurrent = (current == 12 || current == 24) &&
                             (type == current || DisplayAreRelatedTypes(type, current));
  if (workOfCurrent) {
    value = state.GetShowStateFilterValue();
  } else if (parent &&
             ((edo.GetRefKind() == kShownRefDrawnWithHost && !edo.ParentIsParamElement() &&
               TMXTEDODisplayOperator::ShowStateTypes().Contains(parent->GetElementTypeID())) ||
              sub)) {
    value = DisplayFilterValueOf(state, parent->GetElementTypeID());
  } else {
    value = DisplayFilterValueOf(state, type);
  }
  // A filter value of 2 shows elements in state 2 and hides those in state 1. A value of -1
  // becomes 255 in the cast and matches nothing, because elements in state 255 have already
  // returned above.
  DisplayShowSceneObject(*object, static_cast<std::uint8_t>(value) == edo.GetShowState());
}

// Shows the element if its type is listed and its floor qualifies. The early returns leave its
// present visibility alone; nothing here hides an element because of its floor. The shown vector
// is indexed by floor id, as CollectFloors builds it.
void DisplayShowIfFloorShown(TMXTElementDrawObj& edo, std::int32_t floorID,
                             const std::vector<bool>& shown, const TMXTDisplayModel& model) {
  // The parametric parent shows these members itself in DisplayShowEDO.
  if (edo.ParentIsParamElement()) return;
  TMXTProjectModelState& state = *model.ModelState;
  const int own = edo.GetElementTypeID();
  // The display list is asked with the mapped type, while the wall and floor-finish rules below
  // test the element's own type.
  const int type = MXTParentTypeOf(own);
  if (!state.GetDisplayList(state.GetCurElementType()).Contains(type)) return;
  const std::int32_t edoFloor = edo.GetFloorID();
  if (type == kShownAxisGridType || type == kShownAssitAxisType) {
    // Axes ignore the shown floors: they appear on their own floor and on the floors linked to it,
    // whatever the other-floor mode is.
    const auto linked = state.GetLinkedFloors(floorID);
    if (edoFloor == floorID || std::find(linked.begin(), linked.end(), edoFloor) != linked.end())
      DisplayShowEDO(edo, model);
    return;
  }
  // Regions are shown whatever floor they carry.
  if (type == kShownRegionType) {
    DisplayShowEDO(edo, model);
    return;
  }
  if (own == kShownWallType && state.GetHideVirtualWalls())
    if (auto* wall = dynamic_cast<TMXTWallEDO*>(&edo); wall && wall->IsVirtualWall()) return;
  // The id is checked against both ends before indexing, since an element may carry a negative
  // floor id or one beyond the vector.
  if (edoFloor >= 0 && static_cast<std::size_t>(edoFloor) < shown.size() &&
      shown[static_cast<std::size_t>(edoFloor)]) {
    DisplayShowEDO(edo, model);
    return;
  }
  // From here on the element belongs to a floor that is not shown. It can still appear if this
  // option is on, both floors lie in the same region, and its height range passes the tests
  // against the current floor.
  if (!MXTOptions::GetOptions().GetOtherOptions()->GetDisplayOtherFloor()) return;
  const auto current = state.GetCurFloor();
  const auto own_floor = edo.GetFloorRecord();
  if (!current || !own_floor ||
      own_floor->GetAsInteger("RegionID") != current->GetAsInteger("RegionID"))
    return;
  // Floor values are scaled by 1000 to match the box's Z values. With elevation 3.0 and height 3.6
  // the floor spans 3000 to 6600, so a wall from 2800 to 3400 starts below the top, ends above the
  // bottom and is shown.
  const double bottom = current->GetAsFloat("StructuralElevation") * 1000;
  const double top = bottom + current->GetAsFloat("Height") * 1000;
  // A sub-element is measured by its parent's box, so that all parts of one parent get the same
  // answer.
  TMXTElementDrawObj* parent = edo.GetParentEDO();
  const TMXTBox3d box =
      edo.GetRefKind() == kShownRefSubElement && parent ? parent->GetBox() : edo.GetBox();
  const bool finish = own == kShownFloorFinishType;
  using geom::Hvncommon2d;
  if (Hvncommon2d::CompareValue(box.MinZ, top) >= 0 &&
      !(finish && Hvncommon2d::SameValue(box.MinZ, top)) &&
      !DisplayIsEndFloorOfRegion(model, *current, true))
    return;
  const bool qualifies = Hvncommon2d::CompareValue(box.MaxZ, bottom) > 0 ||
                         (finish && Hvncommon2d::SameValue(box.MaxZ, bottom)) ||
                         DisplayIsEndFloorOfRegion(model, *current, false);
  if (qualifies && !finish) DisplayShowEDO(edo, model);
}

}  // namespace

// Gathers what the display functions need from a project. ModelState and Styles are plain pointers
// that own nothing, so the project must outlive the result. Parts the project lacks are left
// unset, and the public functions check ModelState before they use it.
TMXTDisplayModel TMXTDisplayModel::Of(TMXT2008Project& project, IMXTSceneContext* scene) {
  TMXTDisplayModel model;
  if (auto state = project.GetProjectState()) model.ModelState = state->GetModelState().get();
  model.Model = project.GetModel();
  model.Scene = scene;
  if (TMXTEDOContainer* container = project.GetEDOContainer())
    model.Styles = container->GetDisplayStyleService().get();
  model.CAD = project.GetCADContainer();
  return model;
}

// The types the show-state filter applies to; an element of another type keeps the visibility that
// DisplayShowEDO gave it.
const TMXTElementTypeSet& TMXTEDODisplayOperator::ShowStateTypes() {
  static const TMXTElementTypeSet types{4,  5,  6,  7,  8,  9,  12, 13, 15, 17, 18,
                                        19, 20, 21, 24, 40, 43, 47, 55, 87, 95};
  return types;
}

// Answers false whenever the question cannot be settled: no floor, no dictionary table, or no row
// for the type. CAD types also need the caller's switch.
bool TMXTEDODisplayOperator::IsTypeEnabledOnFloor(int elementType,
                                                  const std::shared_ptr<zeb::IZEBRecord>& floor,
                                                  bool cadTypesAllowed) {
  if (IsCADType(elementType) && !cadTypesAllowed) return false;
  if (!floor) return false;
  std::shared_ptr<zeb::IZEBTable> dict;
  // A system model that fails to load counts as "not enabled", so the exception does not reach the
  // display code.
  try {
    auto sysInfo = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
    dict = sysInfo ? sysInfo->FindTable("ElementTypeDict") : nullptr;
  } catch (const std::exception&) {
    return false;
  }
  auto typeRow = dict ? dict->ByID(elementType) : nullptr;
  if (!typeRow) return false;
  // This is a substring search: a FloorEnable of "13" accepts the floor types "1", "3" and "13". A
  // floor without a FloorType gives an empty search text, which is found in every string, so the
  // type counts as enabled.
  return DisplayFieldText(*typeRow, "FloorEnable").find(DisplayFieldText(*floor, "FloorType")) !=
         std::string::npos;
}

// Returns the view of elements to draw, or null without a model state or element table. It sets no
// element visible itself. The editor may be null.
std::shared_ptr<zeb::IZEBView> TMXTEDODisplayOperator::ShowFloorEDOs(
    view::scene::IMXTEdoEditorService* editor, const TMXTDisplayModel& model) {
  if (!model.ModelState) return nullptr;
  TMXTProjectModelState& state = *model.ModelState;
  const auto floor = state.GetCurFloor();
  const std::int32_t floorID = floor ? floor->GetAsInteger("FloorID") : -1;
  const int current = state.GetCurElementType();
  auto edoTable = DisplayTable(model, "ElementDrawObj");
  // The size-mark entry of the current type's display list is recomputed each time: on if at least
  // one element on this floor has a size mark tied to that type. This must happen before the list
  // is read below. Size marks themselves and "no type" (-1) have no such entry to maintain.
  if (current != kShownSizeMarkType && current != -1) {
    bool hasSizeMark = false;
    if (edoTable && edoTable->HasField("SizeMarkRelLayer"))
      hasSizeMark = edoTable
                        ->Select([&](zeb::IZEBRecord& row) {
                          return !row.IsNull("FloorID") && row.GetAsInteger("FloorID") == floorID &&
                                 !row.IsNull("SizeMarkRelLayer") &&
                                 row.GetAsInteger("SizeMarkRelLayer") == current;
                        })
                        ->Count() > 0;
    state.SetDisplayListEntry(current, kShownSizeMarkType, hasSizeMark);
  }
  TMXTElementTypeSet& visible = DisplayVisibleTypeSet();
  // Emptied and refilled before the view is created, because the view's filter tests rows against
  // this set.
  visible.Clear();
  bool hasCAD = false;
  if (current == -1) {
    // With no current type only axis grids, auxiliary axes and regions are visible, without asking
    // the display list or the floor.
    visible = {kShownAxisGridType, kShownAssitAxisType, kShownRegionType};
  } else {
    const TMXTElementTypeSet list = state.GetDisplayList(current);
    for (int i = 0; i <= kShownLastListedType; ++i) {
      // A type must be both listed and enabled on the floor. Without a current floor none is
      // enabled, so the set stays empty.
      if (!list.Contains(i) || !IsTypeEnabledOnFloor(i, floor, state.GetCADTypesSwitch())) continue;
      visible.Include(i);
      if (IsCADType(i)) hasCAD = true;
    }
  }
  std::shared_ptr<zeb::IZEBView> view;
  if (edoTable) view = edoTable->View("", [](zeb::IZEBRecord& row) { return AcceptsRecord(row); });
  // The CAD layer changes are bracketed as one update; an exception between the two calls would
  // leave the update open.
  if (editor) editor->BeginUpdate();
  MXT2008Project::UseGroupedFloorRendering() = false;
  if (model.CAD) {
    const auto names = model.CAD->GetVisibleLayerNames();
    // If at least one CAD type is visible, the visible layers are applied to the editor; otherwise
    // the scene objects of those same layers are released.
    if (hasCAD) {
      model.CAD->ApplyVisibleLayers(editor, names);
    } else {
      model.CAD->ReleaseLayerSceneObjects(names);
    }
  }
  if (editor) editor->EndUpdate();
  return view;
}

const TMXTElementTypeSet& TMXTEDODisplayOperator::VisibleTypes() {
  return DisplayVisibleTypeSet();
}

// The cast is unchecked, so a row's user object must be an element or null. Rows without one are
// left out.
bool TMXTEDODisplayOperator::AcceptsRecord(zeb::IZEBRecord& edoRow) {
  const auto* edo = static_cast<const TMXTElementDrawObj*>(edoRow.UserObject());
  return edo && DisplayVisibleTypeSet().Contains(edo->GetElementTypeID());
}

// Brings one element's visibility up to date, and its sub-elements' too if recursive. A null
// element is accepted, which lets the recursion pass on whatever GetSubEDO returns. The editor is
// not used, hence the nullptr in the recursive calls.
void TMXTEDODisplayOperator::UpdateEDOVisible(TMXTElementDrawObj* edo,
                                              view::scene::IMXTEdoEditorService* /*editor*/,
                                              bool recursive, const TMXTDisplayModel& model) {
  if (!edo || !model.ModelState) return;
  TMXTProjectModelState& state = *model.ModelState;
  // A copy, so that adding the floor finish below does not change the stored display list.
  TMXTElementTypeSet list = state.GetDisplayList(state.GetCurElementType());
  // Floor finishes count as shown here; whether they show is the floors' decision.
  list.Include(kShownFloorFinishType);
  const int type = DisplayJudgedType(*edo);
  // Types 150, 151 and 153 are governed by the list entry of type 90.
  const bool visible =
      (type == 150 || type == 151 || type == 153) ? list.Contains(90) : list.Contains(type);
  if (visible) {
    // An element with a row is judged by its floor. One without a row has no such test: its object
    // is simply shown, or it is added to the scene if there is one.
    if (edo->EDORow()) {
      const auto floor = state.GetCurFloor();
      const std::int32_t floorID = floor ? floor->GetAsInteger("FloorID") : -1;
      DisplayShowIfFloorShown(*edo, floorID, CollectFloors(floorID, model), model);
    } else if (IMXTSceneObject* own = edo->GetSceneObjectIfAny()) {
      DisplayShowSceneObject(*own, true);
    } else if (model.Scene) {
      TMXTEDODrawOperator::AddToScene(model.Scene, edo, model.Styles, true);
    }
    if (recursive)
      for (int i = 0; i < edo->SubEDOCount(); ++i)
        UpdateEDOVisible(edo->GetSubEDO(i), nullptr, true, model);
    return;
  }
  // A hidden element keeps its scene object, so showing it later reuses that object. Only
  // composites pass the hiding on to their sub-elements.
  if (IMXTSceneObject* own = edo->GetSceneObjectIfAny()) DisplayShowSceneObject(*own, false);
  if (recursive && edo->GetRefKind() == kShownRefComposite)
    for (int i = 0; i < edo->SubEDOCount(); ++i)
      UpdateEDOVisible(edo->GetSubEDO(i), nullptr, true, model);
}

// Returns flags indexed by floor id, not by position in the table.
std::vector<bool> TMXTEDODisplayOperator::CollectFloors(std::int32_t floorID,
                                                        const TMXTDisplayModel& model) {
  auto table = DisplayTable(model, "Floor");
  std::vector<bool> shown(table ? static_cast<std::size_t>(table->Count()) : 0, false);
  const auto mark = [&](std::int32_t id) {
    if (id < 0) return;
    // The table count is only a starting size, as ids may exceed it: with three floors whose ids
    // are 1, 2 and 7, marking 7 grows the vector to 8. Negative ids, such as the -1 for "no
    // floor", are ignored.
    if (static_cast<std::size_t>(id) >= shown.size())
      shown.resize(static_cast<std::size_t>(id) + 1);
    shown[static_cast<std::size_t>(id)] = true;
  };
  if (!model.ModelState) return shown;
  TMXTProjectModelState& state = *model.ModelState;
  // Mode 0 marks the floor and its linked floors, 1 the floor and its neighbours in the region, 2
  // all floors in the table, and other values just the floors the state lists, which need not
  // include floorID.
  switch (state.GetOtherFloorMode()) {
    case 0:
      mark(floorID);
      for (std::int32_t id : state.GetLinkedFloors(floorID)) mark(id);
      break;
    case 1: {
      mark(floorID);
      auto row = table ? table->ByID(floorID) : nullptr;
      // An unknown floor has no region to search, so only its own id stays marked.
      if (!row) break;
      const auto floors = DisplayRegionFloors(model, row->GetAsInteger("RegionID"));
      // The floors next below and above by elevation.
      const double elevation = row->GetAsFloat("StructuralElevation");
      // One pass keeps the nearest floor on each side. For a floor at 3.0 among 0, 3.0, 6.6 and
      // 10, below ends at 0 and above at 6.6. Other floors at exactly 3.0 are on neither side, and
      // of two equally near floors the first in table order is kept.
      std::shared_ptr<zeb::IZEBRecord> below, above;
      for (const auto& other : floors) {
        if (other->ID() == row->ID()) continue;
        const double e = other->GetAsFloat("StructuralElevation");
        if (e < elevation && (!below || e > below->GetAsFloat("StructuralElevation")))
          below = other;
        if (e > elevation && (!above || e < above->GetAsFloat("StructuralElevation")))
          above = other;
      }
      if (below) mark(below->ID());
      if (above) mark(above->ID());
      break;
    }
    case 2:
      if (table)
        for (int i = 0; i < table->Count(); ++i) mark(table->Item(i)->ID());
      break;
    default:
      for (std::int32_t id : state.GetShownFloors()) mark(id);
      break;
  }
  return shown;
}

// Combines the current type's display list with the floor rule, the same two tests ShowFloorEDOs
// uses to fill the visible set.
bool TMXTEDODisplayOperator::IsTypeShownByLayerSetting(TMXTProjectModelState& state,
                                                       int elementType) {
  return state.GetDisplayList(state.GetCurElementType()).Contains(elementType) &&
         IsTypeEnabledOnFloor(elementType, state.GetCurFloor(), state.GetCADTypesSwitch());
}

// Registers the callbacks through which other modules ask for these decisions. It must run before
// they rely on them.
void TMXTEDODisplayOperator::InstallHooks() {
  MXTLayerSetting::SetCanShowElementTypeHook(&IsTypeEnabledOnFloor);
  MXTAttachedEDOs::SetLayerTypeVisibleHook([](TMXTEDOContainer& container, int elementType) {
    auto* state = dynamic_cast<TMXTProjectModelState*>(container.GetModelState().get());
    // A container outside a project has no layer setting to hide anything.
    return !state || IsTypeShownByLayerSetting(*state, elementType);
  });
  MXTRoomElements::SetUpdateEDOVisibleHook([](TMXTElementDrawObj* edo) {
    if (!edo) return;
    TMXTEDOContainer* container = TMXTEDOContainer::Of(*edo);
    auto* state = container ? dynamic_cast<TMXTProjectModelState*>(container->GetModelState().get())
                            : nullptr;
    // Without a project's model state there is no display list to judge by, so the element is left
    // as it is.
    if (!state) return;
    // Scene and CAD are not filled in: an element with a row can then only have an existing scene
    // object shown or hidden. Model is set only when the element has a row in a table; without it
    // no Floor table is found.
    TMXTDisplayModel model;
    model.ModelState = state;
    if (auto row = edo->GetEDORecord(); row && row->Table()) model.Model = row->Table()->Model();
    model.Styles = container->GetDisplayStyleService().get();
    UpdateEDOVisible(edo, nullptr, false, model);
  });
}

}  // namespace mxt
