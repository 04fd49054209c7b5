/*
 * Works out which walls bound a room, how high it reaches and which finishes belong to it. The
 * link is the id list on each outline edge: RebuildRegionFromWalls searches a closed region among
 * nearby wall axes, AssignEdgeElements writes the ids, and the boundary, height and finish queries
 * read them. CollectFinishes and PrepareLoadedRoom switch on a cache of the boundary and wall
 * height box; each call of SetBoundaryCaching drops what was cached. The functions at the end find
 * the rooms that name an element and hold the hooks through which other code places and breaks
 * finishes.
 */
#include "model/elements/room_element.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "base/format.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "geom/intersect.h"
#include "geom/line_outline.h"
#include "geom/offset.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "geom/search_poly.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/elevation_checks.h"
#include "model/core/geometry_helpers.h"
#include "model/core/model_change.h"
#include "model/core/prop_expr_parser.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/attached_elements.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/element_helpers.h"
#include "model/elements/element_split.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/shape_functions.h"

namespace mxt {

namespace {

// Starting value when a minimum is searched, and the open end of height ranges that should exclude
// nothing.
constexpr double kBig = 1.7e308;
// Starting value for the highest wall top. It stays in the result when no bounding element has a
// line shape.
constexpr double kNoTop = -1e7;
// kAllFinishes is not looked up as an element type: a type set that contains it asks for finishes
// of all types, as GetFinishesOfTypes and AddWallFinishes test it.
constexpr int kRoomWall = 0, kInsulatingWall = 1, kRoomRibbonWindow = 8, kRoomSlab = 19,
              kPrecastSlab = 20, kColumn = 25, kFloorFinish = 33, kCeiling = 34, kHungCeiling = 35,
              kWallFaceFinish = 36, kDado = 37, kSkirting = 38, kColumnFinish = 39,
              kRoomBackfill = 46, kParapet = 69, kAllFinishes = 255;
// Ribbon windows are missing here, so a region search does not pick them up, although
// IsRegionClosed accepts one that an edge already names.
const TMXTElementTypeSet kBoundingTypes{kRoomWall, kInsulatingWall, kParapet};

using geom::Hvncommon2d;
using geom::THVNPositionFunc2d;
using geom::TPolyPosition;

bool Greater(double a, double b, double tol = kTol) {
  return Hvncommon2d::CompareValue(a, b, tol) > 0;
}

bool InsideOrEqual(TPolyPosition p) {
  return p == TPolyPosition::Inside || p == TPolyPosition::InsideTouching ||
         p == TPolyPosition::Equal;
}

// A sloping wall has two tops: with 2800 at the start and 3200 at the end, highest gives 3200 and
// otherwise 2800.
double TopOf(const TMXTLineShape& line, bool highest) {
  return highest ? std::max(line.GetStartPtTopElev(), line.GetEndPtTopElev())
                 : std::min(line.GetStartPtTopElev(), line.GetEndPtTopElev());
}

}  // namespace

// ---- hung elements ----

void TMXTHungBaseEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("Thickness", FloatGetterOf(&TMXTHungBaseEDO::GetCalcThickness), 1);
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTHungBaseEDO::GetCalcTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTHungBaseEDO::GetCalcBottomElev), 1);
  values->EndRegister();
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTHungBaseEDO::Build3DBody(bool plain, double) {
  auto outline = GetOutline2d();
  if (!MXTShapeFunc::IsValidMultiPolygon(outline.get()))
    return std::make_unique<geom::THVNPolyhedron3d>();
  // The solid is a thin plate hanging from the top elevation: for a top of 3000 the prism starts
  // at 2990 and is 10 high, whatever GetCalcThickness returns.
  return std::make_unique<geom::THVNPolyhedron3d>(
      geom::MakePrism(*outline, GetCalcTopElev() - 10, 10, plain));
}

// ---- room: state ----

void TMXTRoomEDO::Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
                         std::shared_ptr<IPropValues> propValues) {
  // The base must run first, since RebuildFaceShape works on the shape it takes over. The cache
  // flags are cleared in between, so that nothing remembered from an earlier state answers for the
  // new outline.
  TMXTHungBaseEDO::Create(parent, std::move(shape), std::move(propValues));
  FBoundaryCaching = false;
  FHeightBoxCached = false;
  RebuildFaceShape();
}

namespace {
MXTRoomElements::TWallFinishBreaker& WallFinishBreaker() {
  static MXTRoomElements::TWallFinishBreaker breaker;
  return breaker;
}
MXTRoomElements::TUpdateEDOVisible& UpdateEDOVisibleHook() {
  static MXTRoomElements::TUpdateEDOVisible hook;
  return hook;
}
}  // namespace

void MXTRoomElements::SetUpdateEDOVisibleHook(TUpdateEDOVisible hook) {
  UpdateEDOVisibleHook() = std::move(hook);
}

void MXTRoomElements::UpdateEDOVisible(TMXTElementDrawObj* edo) {
  if (const auto& hook = UpdateEDOVisibleHook()) hook(edo);
}

void TMXTRoomEDO::Changed(TMXTUpdateAbleObject* sender, const void* info) {
  TMXTHungBaseEDO::Changed(sender, info);
  // The base has been told by now whatever the sender. Wall finishes are broken again only after a
  // change of a shape, and the pieces the breaker returns have their visibility refreshed.
  if (!CanNotify() || !dynamic_cast<TMXTShape*>(sender) || !WallFinishBreaker()) return;
  for (TMXTElementDrawObj* piece : WallFinishBreaker()(*this))
    MXTRoomElements::UpdateEDOVisible(piece);
}

void TMXTRoomEDO::SetElementRecord(std::shared_ptr<zeb::IZEBRecord> record) {
  auto before = GetElementRecord();
  // Only a change from one existing definition to another with a different id counts as a switch.
  // Setting the first definition, clearing it, or setting the same one again goes to the base
  // alone, as does any change while the room loads or is new.
  const bool switched = record && before && record->ID() != before->ID();
  if (!switched || !IsConstructed() || IsLoading() || IsNewEDO()) {
    TMXTHungBaseEDO::SetElementRecord(std::move(record));
    return;
  }
  // The switch and the new definition's finishes are one undo step.
  auto change = MXTEDOSplit::OpenChange(*this, MXTAttachedEDOs::kCaptionPlaceAttached);
  TMXTHungBaseEDO::SetElementRecord(std::move(record));
  // The order matters: the record is set first, then the properties are read from it, and only
  // then are finishes placed, so that the placer meets the room with its new values.
  MXTElementDrawObj::ReloadProps(*this);
  MXTRoomElements::PlaceRoomFinishes(*this, nullptr);
}

void TMXTRoomEDO::LoadProps(IPropValues* propValues) {
  TMXTHungBaseEDO::LoadProps(propValues);
  // Only the bottom is read from a property. The room's top is not stored but derived from walls,
  // slabs and rooms above in GetHeightInfo.
  EvaluateElevProp(propValues, "BottomElev", FBottomElev);
}

TMXTFaceShape* TMXTRoomEDO::Face() const {
  return dynamic_cast<TMXTFaceShape*>(GetShape());
}

// A non-null result has at least one polygon, which is why callers take GetItems(0) without
// asking. The pointer belongs to the face shape, so it must be fetched again after the outline has
// been replaced.
const geom::THVNMultiPolygon2d* TMXTRoomEDO::RoomOutline() const {
  auto* face = Face();
  if (!face || face->Outline().GetCount() == 0) return nullptr;
  return &face->Outline();
}

void TMXTRoomEDO::RebuildFaceShape() {
  auto* face = Face();
  if (!face) return;
  // Slots first, then contents: the loop fills the empty ones and leaves existing edge infos, and
  // with them their ids, untouched.
  face->SyncEdgeInfoCount();
  for (int i = 0; i < face->GetEdgeInfoCount(); ++i)
    if (!face->GetEdgeInfo(i)) face->SetEdgeInfo(i, std::make_unique<TRoomEdgeInfo>());
}

std::vector<std::int32_t> TMXTRoomEDO::GetEdgeIds(int edge) const {
  // The index runs on through the edges of all polygons of the outline, not per polygon. A missing
  // face, or an edge info of another kind, reads as an edge without ids.
  auto* face = Face();
  auto* info = face ? dynamic_cast<IRoomEdgeInfo*>(face->GetEdgeInfo(edge)) : nullptr;
  return info ? info->GetIds() : std::vector<std::int32_t>{};
}

bool TMXTRoomEDO::HasBoundary() const {
  // One edge with an id is enough. Whether the named elements can still be loaded is not asked
  // here; IsRegionClosed does that.
  auto* face = Face();
  for (int i = 0; face && i < face->GetEdgeInfoCount(); ++i)
    if (!GetEdgeIds(i).empty()) return true;
  return false;
}

void TMXTRoomEDO::ResetEdgeInfos() {
  auto* face = Face();
  for (int i = 0; face && i < face->GetEdgeInfoCount(); ++i)
    if (auto* info = dynamic_cast<IRoomEdgeInfo*>(face->GetEdgeInfo(i))) info->SetIds({});
}

void TMXTRoomEDO::SetBoundaryCaching(bool on) {
  // Switching on and switching off both drop the remembered values, so a call with the current
  // setting serves as a plain reset.
  FBoundaryCaching = on;
  FHeightBoxCached = false;
  FCachedBoundary.reset();
}

TMXTElementDrawObj* TMXTRoomEDO::LoadEDO(std::int32_t id) const {
  auto* container = TMXTEDOContainer::Of(*this);
  return container ? container->LoadEDOByID(id) : nullptr;
}

IMXTEDOBoxTreeService* TMXTRoomEDO::BoxTree() const {
  if (IMXTEDOBoxTreeService* boxTree = BoxTreeOf(*this)) return boxTree;
  // While its model loads, before the model is wired: the container's tree.
  auto* container = TMXTEDOContainer::Of(*this);
  return container ? container->GetBoxTreeService().get() : nullptr;
}

std::vector<TMXTElementDrawObj*> TMXTRoomEDO::RelatedOf(TMXTElementDrawObj& edo) const {
  auto row = GetEDORecord();
  // The local shared pointer keeps the table alive while the raw pointer taken from it is in use.
  // The same holds in QueryBox.
  auto table = row ? row->Table() : nullptr;
  return MXTEDOValidation::GetRelatedEDOs(edo, {BoxTree(), table.get()}, nullptr, true);
}

std::vector<TMXTElementDrawObj*> TMXTRoomEDO::QueryBox(const TMXTBox3d& box, bool raw,
                                                       const TMXTElementTypeSet& types) const {
  IMXTEDOBoxTreeService* boxTree = BoxTree();
  auto row = GetEDORecord();
  auto table = row ? row->Table() : nullptr;
  // A room without a row or a box tree finds nothing rather than failing, so callers treat it like
  // a room with no neighbours.
  if (!boxTree || !table) return {};
  return TMXTBoxServiceOp::FindEDOsInBox(*boxTree, table.get(), raw, types, box);
}

std::vector<TMXTElementDrawObj*> TMXTRoomEDO::FloorEDOsOverRoom(double minZ, double maxZ, bool raw,
                                                                const TMXTElementTypeSet& types) {
  TMXTBox3d box = GetBox();
  // The plan comes from the room's box and only the heights are the caller's. A hit therefore just
  // overlaps the box; an L-shaped room also gets elements lying in its notch, and callers must
  // test the outlines.
  box.MinZ = minZ;
  box.MaxZ = maxZ;
  std::vector<TMXTElementDrawObj*> found;
  for (TMXTElementDrawObj* edo : QueryBox(box, raw, types))
    if (edo && edo->GetFloorID() == GetFloorID() && !edo->ParentIsParamElement())
      found.push_back(edo);
  return found;
}

// ---- heights ----

TMXTBox3d TMXTRoomEDO::GetWallHeightBox(bool& found, bool useMaxTop) {
  found = true;
  TMXTBox3d box = GetBox();
  // Both extremes are gathered in one pass over the bounding elements and those related to them.
  // With wall tops at 2800 and 3200, useMaxTop gives a box up to 3200 and otherwise one up to
  // 2800.
  double lowestTop = kBig, highestTop = kNoTop;
  auto list = GetBoundaryElements(false);
  if (list.empty()) {
    // The rebuilt region stays in memory: a model opened for comparison is never written.
    RebuildRegionFromWalls(false);
    // With caching on, the empty list found above has been remembered. Without this reset the next
    // call would return it again instead of the ids just assigned.
    FCachedBoundary.reset();
    list = GetBoundaryElements(false);
  }
  auto track = [&](TMXTElementDrawObj& edo) {
    if (auto* line = LineShapeOf(edo)) {
      lowestTop = std::min(lowestTop, TopOf(*line, false));
      highestTop = std::max(highestTop, TopOf(*line, true));
    }
  };
  for (TMXTElementDrawObj* edo : list) {
    if (!edo->GetShape()) continue;
    track(*edo);
    for (TMXTElementDrawObj* related : RelatedOf(*edo)) track(*related);
  }
  box.MinZ = FBottomElev;
  box.MaxZ = useMaxTop ? highestTop : lowestTop;
  return box;
}

double TMXTRoomEDO::GetTopLimit(bool& noSlabOrRoomAbove, const TMXTBox3d& box) {
  // The wall top in the box is the fallback; a slab or a room above replaces it. Without an
  // outline the method returns before it writes noSlabOrRoomAbove, so callers must initialise the
  // flag.
  double result = box.MaxZ;
  const auto* outline = RoomOutline();
  if (!outline) return result;
  // Slab heights are taken at this one point, the first corner of the outline.
  const geom::THVNVector2d p = outline->GetItems(0).Point(0);
  double slabMin = kBig, roomMin = kBig;
  bool slabFound = false, roomFound = false;
  for (TMXTElementDrawObj* edo : QueryBox(box, false, {kRoomSlab, kPrecastSlab, kTypeID})) {
    if (!edo || edo == this || edo->GetFloorID() != GetFloorID()) continue;
    auto other = edo->GetOutline2d();
    if (!other || other->GetCount() == 0) continue;
    // The room must lie within the other outline. Two simple polygons are compared with a
    // tolerance of 100 instead of kTol, so a slab that ends slightly short of the room's edge can
    // still cover it.
    const TPolyPosition pos =
        other->GetCount() == 1 && outline->GetCount() == 1
            ? THVNPositionFunc2d::PolyPolyPosition(outline->GetItems(0), other->GetItems(0), 100)
            : THVNPositionFunc2d::MultiPolyMultiPolyPosition(*outline, *other, kTol);
    if (!InsideOrEqual(pos)) continue;
    const int type = edo->GetElementTypeID();
    if (type == kRoomSlab || type == kPrecastSlab) {
      auto* face = dynamic_cast<TMXTFaceShape*>(edo->GetShape());
      auto values = edo->GetPropValues();
      // Only flat slabs set a limit, and a slab without property values, or one marked as a floor
      // slab, is passed over.
      if (!face || face->GetElevKind() != 0 || !values || values->GetFloat("IsFloorSlab") != 0)
        continue;
      const double thickness = face->GetThickness();
      const double top = face->GetBottomElevAt(p) + thickness;
      // This asks whether the slab's underside lies more than 10 above the room's bottom. For a
      // room at 0, a slab 100 thick with its top at 3000 passes, 2990 being more than 100; the
      // slab underfoot with its top at 0 gives -10 and fails.
      if (Greater(top - FBottomElev - 10, thickness)) {
        slabMin = std::min(slabMin, top);
        slabFound = true;
      }
    } else if (auto* room = dynamic_cast<TMXTRoomEDO*>(edo);
               room && Greater(room->FBottomElev - 10, FBottomElev)) {
      // The lowest room above counts, and it must start more than 10 higher, so that neighbours on
      // nearly the same level are left out.
      roomMin = std::min(roomMin, room->FBottomElev);
      roomFound = true;
    }
  }
  noSlabOrRoomAbove = !slabFound && !roomFound;
  // A slab takes precedence even where a room above starts lower. The limit is the slab's upper
  // face, not its underside.
  if (slabFound) return slabMin;
  if (roomFound) return roomMin;
  return result;
}

TMXTBox3d TMXTRoomEDO::GetHeightInfo() {
  bool flag = true;
  TMXTBox3d box = GetWallHeightBox(flag, true);
  bool none = false;
  box.MaxZ = GetTopLimit(none, box);
  return box;
}

TMXTBox3d TMXTRoomEDO::CachedWallHeightBox() {
  // The cache answers only while caching is on. It holds the box with the highest wall top, so a
  // caller that needs the lowest one must go to GetWallHeightBox itself.
  if (FBoundaryCaching && FHeightBoxCached) return FCachedHeightBox;
  bool found = true;
  const TMXTBox3d box = GetWallHeightBox(found, true);
  if (FBoundaryCaching) {
    FCachedHeightBox = box;
    FHeightBoxCached = true;
  }
  return box;
}

std::string TMXTRoomEDO::AboveWallsMessage() const {
  auto element = GetElementRecord();
  return base::Format(kMsgRoomAboveWalls,
                      {element ? element->GetAsString("Description") : std::string()});
}

bool TMXTRoomEDO::CheckOwnParent(TMXTCheckEDOErrList* errors) {
  // The heights come before the boundary test on purpose: when no edge names a loadable wall,
  // GetHeightInfo searches the region again and assigns ids, and HasBoundary then sees the
  // outcome.
  const TMXTBox3d box = GetHeightInfo();
  if (!HasBoundary()) {
    MXTEDOCommon::AddEDOError(errors, kMsgRoomNotClosed, this);
    return false;
  }
  // A bottom level with the limit is accepted; the room is refused only when its bottom lies above
  // it by more than the tolerance.
  if (!Greater(FBottomElev, box.MaxZ)) return true;
  const std::string text = AboveWallsMessage();
  MXTEDOCommon::AddEDOError(errors, text, this);
  return false;
}

bool TMXTRoomEDO::CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                                 std::string& message) const {
  if (!TMXTHungBaseEDO::CheckPropValue(field, value, message)) return false;
  // Only fields with Elev in their name are measured against the walls; other fields have passed
  // with the base check.
  if (field.Name().find("Elev") == std::string::npos) return true;
  // The calculator and the height query are not const, and the query may assign edge ids in
  // memory, although a check is expected to leave the room as it is.
  auto& self = const_cast<TMXTRoomEDO&>(*this);
  double elev = 0;
  try {
    self.PrepareElevCalculator();
    self.GetElevCalculator().Evaluate(value.AsString(), elev);
  } catch (const std::exception&) {
    return true;  // the base check reports texts that do not evaluate
  }
  const TMXTBox3d box = self.GetHeightInfo();
  if (!Greater(elev, box.MaxZ)) return true;
  const std::string text = AboveWallsMessage();
  message = text;
  return false;
}

// ---- region and boundary ----

std::vector<double> TMXTRoomEDO::EdgeWidths() const {
  std::vector<double> widths;
  const auto* outline = RoomOutline();
  if (!outline) return widths;
  const auto& polygon = outline->GetItems(0);
  for (int i = 0; i < polygon.GetEdgeCount(); ++i) {
    // An edge without ids is taken as 200 from its wall's centre. The list has one entry per edge
    // of the first polygon, whose edges come first in the numbering that GetEdgeIds uses.
    double distance = 200;
    const auto ids = GetEdgeIds(i);
    if (!ids.empty()) {
      double widest = -1;
      TMXTElementDrawObj* best = nullptr;
      for (std::int32_t id : ids) {
        TMXTElementDrawObj* edo = LoadEDO(id);
        auto* line = edo ? LineShapeOf(*edo) : nullptr;
        // An id that gives no line shape counts as 200 wide. If it is the widest, no centre line
        // is measured and the distance is 100. On a tie the first id stays.
        const double width = line ? line->GetWidth() : 200;
        if (width > widest) {
          widest = width;
          best = line ? edo : nullptr;
        }
      }
      // Half the width is the estimate, 120 for a wall of 240. Where a centre line exists, its
      // measured distance from the edge replaces it, which also suits a wall whose axis is not
      // central.
      distance = widest / 2;
      if (best) {
        auto centre = LineShapeOf(*best)->GetCenterLine();
        if (centre)
          distance = std::max(0.0, std::abs(THVNPositionFunc2d::SignedDistanceTo(
                                       centre->StartPt(), *polygon.GetEdge(i), true)));
      }
    }
    widths.push_back(distance);
  }
  return widths;
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTRoomEDO::SearchRegion(
    const std::vector<TMXTElementDrawObj*>& elements,
    std::vector<std::vector<std::int32_t>>& edgeIds) const {
  const auto* outline = RoomOutline();
  if (!outline) return nullptr;
  geom::THVNSmartSearchPolyEx2d search(kTol);
  for (TMXTElementDrawObj* edo : elements) {
    auto* line = LineShapeOf(*edo);
    if (!line || !line->GetLine()) continue;
    // The walls go in by their axes, together with width and axis offset, and each keeps its row
    // id so that the edges of the found polygons can be traced back to elements.
    search.Add(*line->GetLine(), line->GetWidth(), line->GetAxisOffset(), edo->GetEDOID(), false);
  }
  search.AutoClose(1.0);
  search.RemoveEqualSeg();
  geom::THVNMultiPolygon2d smallest, biggest;
  geom::TPolyEdgeIds smallIds, bigIds;
  search.FindSmallestPolys(smallest, &smallIds);
  search.FindBigPolys(biggest, &bigIds, nullptr, false);
  geom::THVNVector2d point;
  // A wide spot of the room: a point next to its edge may lie in a wall the room overlaps.
  if (!outline->InteriorPoint(point)) return nullptr;
  // Polygons and id lists are appended in step, so the same index means the same polygon in both.
  // An edge with several ids keeps the first, and an edge without one is marked -1 to hold its
  // place.
  auto flatten = [](const geom::THVNMultiPolygon2d& polygons, const geom::TPolyEdgeIds& ids,
                    std::vector<geom::THVNPolygon2d>& items, std::vector<TMXTIndexArray>& arrays) {
    for (int i = 0; i < polygons.GetCount(); ++i) {
      items.push_back(polygons.GetItems(i));
      TMXTIndexArray array;
      if (i < static_cast<int>(ids.size()))
        for (const auto& edge : ids[i]) array.push_back(edge.empty() ? -1 : edge.front());
      arrays.push_back(std::move(array));
    }
  };
  std::vector<geom::THVNPolygon2d> inners, outers;
  std::vector<TMXTIndexArray> innerArrays, outerArrays, arrays;
  flatten(smallest, smallIds, inners, innerArrays);
  flatten(biggest, bigIds, outers, outerArrays);
  // From all polygons found, the region that belongs to the interior point is put together. On
  // return the entries of arrays run parallel to the region's polygons.
  auto region = MXTEDOCommon::SplitByTree(point, outers, inners, arrays, innerArrays, outerArrays);
  if (!region) return nullptr;
  // Written only on success; after a null result the caller's list is as it was.
  edgeIds.assign(arrays.begin(), arrays.end());
  return region;
}

geom::THVNPolygon2d TMXTRoomEDO::OffsetOutlineToWalls(const geom::THVNPolygon2d& polygon,
                                                      bool outward) const {
  std::vector<double> distances = EdgeWidths();
  // The widths are positive for moving out and are negated for moving in. A wall of 240 centred on
  // its axis thus moves its edge by 120 or by -120.
  if (!outward)
    for (double& d : distances) d = -d;
  geom::THVNPolygon2d result;
  std::vector<int> edgeMap;
  geom::THVNOffsetPolygon offset(kTol);
  if (!offset.Offset(polygon, distances, result, edgeMap, false, true)) {
    // The failure is reported and the polygon comes back unmoved, so the caller goes on with a
    // search box that stops at the room's own outline.
    ReportOffsetFailure();
    return polygon;
  }
  return result;
}

void TMXTRoomEDO::ReportRegionFailure() const {
  // The error list belongs to the container; reporting changes nothing of the room.
  auto& self = const_cast<TMXTRoomEDO&>(*this);
  if (TMXTEDOContainer* container = TMXTEDOContainer::Of(self))
    container->ReportCheckError(self, kMsgRoomRegionFailed);
}

bool TMXTRoomEDO::IsRegionClosed() {
  const auto* outline = RoomOutline();
  auto* face = Face();
  if (!outline || !face) return false;
  std::vector<TMXTElementDrawObj*> elements;
  for (int i = 0; i < face->GetEdgeInfoCount(); ++i)
    for (std::int32_t id : GetEdgeIds(i)) {
      TMXTElementDrawObj* edo = LoadEDO(id);
      // A single edge id that cannot be loaded, belongs to a parametric element or has no line
      // shape is enough to call the region open.
      if (!edo || edo->ParentIsParamElement() || !LineShapeOf(*edo)) return false;
      const int type = edo->GetElementTypeID();
      if (type != kRoomWall && type != kInsulatingWall && type != kRoomRibbonWindow &&
          type != kParapet)
        return false;
      // A wall may bound several edges, and it must enter the search once.
      if (std::find(elements.begin(), elements.end(), edo) == elements.end())
        elements.push_back(edo);
    }
  std::vector<std::vector<std::int32_t>> edgeIds;
  auto region = SearchRegion(elements, edgeIds);
  // Equal areas are a quick first test but do not prove equal regions: two rooms of the same size
  // side by side would pass. Hence the subtraction below, whose remainder must have no area.
  if (!region || !Hvncommon2d::SameValue(region->Area(), outline->Area(), kTol)) return false;
  bool ok = true;
  const auto rest =
      geom::THVNIntersectFunc2d::SubPolygon(*region, *outline, nullptr, geom::kTolerance, &ok);
  if (!ok) {
    ReportRegionFailure();
    return false;
  }
  return Hvncommon2d::SameValue(rest.Area(), 0, kTol);
}

bool TMXTRoomEDO::RebuildRegionFromWalls(bool storeShape) {
  const auto* outline = RoomOutline();
  if (!outline) return false;
  // Search box: the outline moved out to the walls' centre lines, over the floor's range.
  const geom::THVNPolygon2d widened = OffsetOutlineToWalls(outline->GetItems(0), true);
  const auto plan = widened.Box();
  // Without a floor record the search is open upwards. Otherwise three storeys of 2.9 with a
  // structural elevation of 6 give 14.7, or 14700 after scaling, less 1. With the 1 added to the
  // bottom, walls that only meet the range at its ends stay out.
  double top = kBig;
  if (auto floor = GetFloorRecord())
    top = (floor->GetAsInteger("StdFloorCount") * floor->GetAsFloat("Height") +
           floor->GetAsFloat("StructuralElevation")) *
              1000.0 -
          1;
  const TMXTBox3d box{plan.X1, plan.Y1, FBottomElev + 1, plan.X2, plan.Y2, top};
  std::vector<TMXTElementDrawObj*> candidates;
  for (TMXTElementDrawObj* edo : QueryBox(box, true, kBoundingTypes))
    if (edo && !edo->ParentIsParamElement() && LineShapeOf(*edo)) candidates.push_back(edo);

  // Elements drawn on one axis line: those not reaching above the room's bottom give way
  // to one that does.
  auto highEnough = [&](TMXTElementDrawObj* edo) {
    return Greater(edo->GetBox().MaxZ, FBottomElev);
  };
  // Dereferencing the line shapes is allowed because the candidates were filtered for them. Arcs
  // need the middle point too, since two arcs can share both ends and bulge differently.
  auto sameAxis = [](TMXTElementDrawObj* a, TMXTElementDrawObj* b) {
    const auto* la = LineShapeOf(*a)->GetLine();
    const auto* lb = LineShapeOf(*b)->GetLine();
    if (!la || !lb || la->IsArc() != lb->IsArc()) return false;
    return la->StartPt().DistanceTo(lb->StartPt()) <= kTol &&
           la->EndPt().DistanceTo(lb->EndPt()) <= kTol &&
           (!la->IsArc() || la->MiddlePt().DistanceTo(lb->MiddlePt()) <= kTol);
  };
  // For each k the partners on its axis that are too low are erased, going backwards so that the
  // indices still to visit stay valid. Then k itself goes if it is low and a high partner remains.
  // For a room at 0, a wall ending at -100 yields to one ending at 2800; if all are low, k stays.
  for (std::size_t k = 0; k < candidates.size();) {
    bool hasPartner = false, partnerHigh = false;
    for (std::size_t j = candidates.size(); j-- > k + 1;) {
      if (!sameAxis(candidates[k], candidates[j])) continue;
      hasPartner = true;
      if (highEnough(candidates[j]))
        partnerHigh = true;
      else
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(j));
    }
    // After an erase k is not advanced, because the next candidate has moved into its place.
    if (hasPartner && partnerHigh && !highEnough(candidates[k]))
      candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(k));
    else
      ++k;
  }

  std::vector<std::vector<std::int32_t>> edgeIds;
  auto region = SearchRegion(candidates, edgeIds);
  if (!region) return false;
  if (storeShape) {
    // Quietly: a shape change would save the row, and a model opened for comparison is
    // never written. Saving is the caller's.
    const bool notify = GetNotifyEnabled();
    SetNotifyEnabled(false);
    // The face gets a copy, since the region is needed again below to assign the ids.
    Face()->SetOutline(region->Clone());
    SetNotifyEnabled(notify);
    // With notifications off the box has to be marked as outdated by hand; otherwise GetBox below
    // could put the old extent back into the index.
    SetBoxDirty(true);
    RebuildFaceShape();
    // The box index lives in memory only: it follows the new outline.
    TMXTBox3d indexed;
    // Only a room that is already indexed is moved. The old entry is removed before the new one is
    // inserted, so that the room is not listed twice.
    if (auto* boxTree = BoxTree(); boxTree && boxTree->Find(GetEDOID(), indexed)) {
      boxTree->Remove(GetEDOID());
      boxTree->Insert(GetBox(), GetEDOID());
    }
  }
  return AssignEdgeElements(*region, edgeIds);
}

bool TMXTRoomEDO::AssignEdgeElements(const geom::THVNMultiPolygon2d& region,
                                     const std::vector<std::vector<std::int32_t>>& edgeIds) {
  // Slots are matched to the outline and old ids wiped before anything is assigned, so a failed or
  // partial match leaves no ids of the former walls behind.
  RebuildFaceShape();
  ResetEdgeInfos();
  const auto* outline = RoomOutline();
  if (!outline) return false;
  auto* face = Face();
  std::vector<std::vector<std::int32_t>> lists(face->GetEdgeInfoCount());
  // The counter runs on across polygons, because edge infos are numbered over the whole outline:
  // after a first polygon of 4 edges, the first edge of a hole is number 4.
  int edge = 0;
  for (int p = 0; p < outline->GetCount(); ++p) {
    const auto& polygon = outline->GetItems(p);
    for (int i = 0; i < polygon.GetEdgeCount(); ++i, ++edge) {
      auto own = polygon.GetEdge(i);
      for (int q = 0; q < region.GetCount(); ++q) {
        const auto& other = region.GetItems(q);
        for (int j = 0; j < other.GetEdgeCount(); ++j) {
          geom::THVNVector2d p1, p2;
          // An edge takes an id only where it runs along a region edge within 1.0; crossing or
          // meeting at a corner is not enough. A long edge can overlap several region edges and
          // then collects the ids of several walls.
          if (geom::THVNIntersectFunc2d::Intersect(*own, *other.GetEdge(j), 1.0, p1, p2) !=
              geom::TIntersectResult::Overlap)
            continue;
          if (q < static_cast<int>(edgeIds.size()) && j < static_cast<int>(edgeIds[q].size()) &&
              edge < static_cast<int>(lists.size()))
            lists[edge].push_back(edgeIds[q][j]);
        }
      }
    }
  }
  bool any = false;
  for (int i = 0; i < static_cast<int>(lists.size()); ++i) {
    if (auto* info = dynamic_cast<IRoomEdgeInfo*>(face->GetEdgeInfo(i))) info->SetIds(lists[i]);
    any = any || !lists[i].empty();
  }
  // The result says whether at least one edge received an id, not whether the boundary is
  // complete.
  return any;
}

bool TMXTRoomEDO::IsAxisOutside(const TMXTElementDrawObj& edo) const {
  const auto* outline = RoomOutline();
  auto* line = LineShapeOf(edo);
  // An element without an axis counts as outside, and so does one whose axis runs in the room for
  // no more than the tolerance. Callers skip it in both cases.
  if (!outline || !line || !line->GetLine()) return true;
  return geom::THVNLineOutlineFunc2d::LengthInside(*line->GetLine(), *outline, kTol) <= kTol;
}

bool TMXTRoomEDO::IsExtraBoundaryCandidate(const TMXTElementDrawObj& edo) const {
  const auto* outline = RoomOutline();
  auto* face = Face();
  auto* line = LineShapeOf(edo);
  // The answer is no only for an element that an edge names and whose axis has neither end inside
  // the room. Anything without the needed shapes stays a candidate here and is sorted out by
  // IsAxisOutside later.
  if (!outline || !face || !line || !line->GetLine()) return true;
  for (int i = 0; i < face->GetEdgeInfoCount(); ++i)
    for (std::int32_t id : GetEdgeIds(i))
      if (id == edo.GetEDOID() &&
          THVNPositionFunc2d::PointPosition(line->GetLine()->StartPt(), *outline, kTol) !=
              geom::TPointPosition::Inside &&
          THVNPositionFunc2d::PointPosition(line->GetLine()->EndPt(), *outline, kTol) !=
              geom::TPointPosition::Inside)
        return false;
  return true;
}

std::vector<TMXTElementDrawObj*> TMXTRoomEDO::GetBoundaryElements(bool includeOverlapping) {
  // Only the plain list is cached; a request with overlapping elements is worked out anew each
  // time.
  if (FBoundaryCaching && !includeOverlapping && FCachedBoundary) return *FCachedBoundary;
  std::vector<TMXTElementDrawObj*> list;
  const auto* outline = RoomOutline();
  if (!outline) return list;
  auto* face = Face();
  for (int i = 0; i < face->GetEdgeInfoCount(); ++i)
    for (std::int32_t id : GetEdgeIds(i)) {
      TMXTElementDrawObj* edo = LoadEDO(id);
      // The list follows the order of the edges, and a wall that bounds several of them appears
      // once.
      if (edo && LineShapeOf(*edo) && std::find(list.begin(), list.end(), edo) == list.end())
        list.push_back(edo);
    }
  if (includeOverlapping) {
    // Walls standing in the room are named by no edge and have to be searched. The height box asks
    // for the plain list only, so the two methods do not call each other without end.
    for (TMXTElementDrawObj* edo : QueryBox(CachedWallHeightBox(), false, kBoundingTypes)) {
      if (!edo || edo->GetFloorID() != GetFloorID() || edo->ParentIsParamElement() ||
          std::find(list.begin(), list.end(), edo) != list.end() || !IsExtraBoundaryCandidate(*edo))
        continue;
      auto other = edo->GetOutline2d();
      if (!other || other->GetCount() == 0) continue;
      const auto pos =
          THVNPositionFunc2d::PolyMultiPolyPosition(other->GetItems(0), *outline, kTol);
      if (pos != TPolyPosition::Crossing && pos != TPolyPosition::Inside &&
          pos != TPolyPosition::InsideTouching)
        continue;
      // The cheap axis test comes before the polygon intersection, and it drops walls that reach
      // into the room with their body only.
      if (IsAxisOutside(*edo)) continue;
      bool ok = true;
      const auto common =
          geom::THVNIntersectFunc2d::IntPolygon(*other, *outline, nullptr, geom::kTolerance, &ok);
      // An overlap that cannot be measured decides nothing: the room says so and leaves the
      // element out.
      if (!ok) {
        ReportRegionFailure();
        continue;
      }
      // An overlap below 300 is ignored: a strip of 2 by 100 drops the element, while 10 by 100
      // lets it in.
      if (common.GetCount() == 0 || !(common.Area() < 300 - kTol)) list.push_back(edo);
    }
  }
  if (FBoundaryCaching && !includeOverlapping) FCachedBoundary = list;
  return list;
}

std::vector<TMXTElementDrawObj*> TMXTRoomEDO::GetBoundaryWithRelated() {
  auto list = GetBoundaryElements(true);
  // The loop starts at the original end and runs down, so related elements appended on the way are
  // not visited. The relation is thus followed one step from the boundary, not through a chain of
  // joined walls.
  for (std::size_t i = list.size(); i-- > 0;)
    for (TMXTElementDrawObj* related : RelatedOf(*list[i]))
      if (!related->ParentIsParamElement() && related->GetFloorID() == GetFloorID() &&
          std::find(list.begin(), list.end(), related) == list.end())
        list.push_back(related);
  return list;
}

std::vector<std::unique_ptr<geom::THVNCustomLine2d>> TMXTRoomEDO::GetFinishSegments(
    TMXTElementDrawObj& wall, bool axisOutside) {
  using TCurve = std::unique_ptr<geom::THVNCustomLine2d>;
  using geom::THVNLineOutlineFunc2d;
  // For a wall on the boundary the pieces are found once per room edge that names it, for a wall
  // standing in the room once from its own axis. The present check compares end points in both
  // directions, so that a stretch reached from two edges is returned once.
  std::vector<TCurve> result;
  const auto* outline = RoomOutline();
  auto* wallLine = LineShapeOf(wall);
  if (!outline || !wallLine || !wallLine->GetLine()) return result;
  const auto& axis = *wallLine->GetLine();
  auto present = [&](const geom::THVNCustomLine2d& piece) {
    for (const auto& r : result)
      if ((r->StartPt().DistanceTo(piece.StartPt()) <= kTol &&
           r->EndPt().DistanceTo(piece.EndPt()) <= kTol) ||
          (r->StartPt().DistanceTo(piece.EndPt()) <= kTol &&
           r->EndPt().DistanceTo(piece.StartPt()) <= kTol))
        return true;
    return false;
  };
  auto step = [&](const geom::THVNCustomLine2d& l) {
    TCurve near, far;
    if (axisOutside) {
      // The room-side face is chosen by direction: an edge that runs the same way as the axis has
      // the wall's left face as its near one, otherwise the right. AddWallFinishes pairs the sides
      // in the same way.
      const bool sameWay = THVNPositionFunc2d::IsSameDirection(l, axis, 0.002);
      near = sameWay ? wallLine->GetLeftEdgeLine() : wallLine->GetRightEdgeLine();
      far = sameWay ? wallLine->GetRightEdgeLine() : wallLine->GetLeftEdgeLine();
    } else {
      near = l.Clone();
    }
    if (!near) return;
    // The stretches of the wall's faces that lie in the room.
    std::vector<TCurve> free;
    if (axisOutside) {
      free = THVNLineOutlineFunc2d::PartsWithin(*near, *outline, kTol);
    } else {
      TCurve faces[] = {wallLine->GetLeftEdgeLine(), wallLine->GetRightEdgeLine()};
      for (const auto& face : faces)
        if (face)
          for (auto& part : THVNLineOutlineFunc2d::PartsWithin(*face, *outline, kTol))
            if (part->Length() > 0.1) free.push_back(std::move(part));
    }
    // The face is clipped to the room edge in two cases: a boundary wall has no stretch in the
    // room, or its one stretch is more than 10 longer than the edge and not within the first
    // polygon. A face of 3250 against an edge of 3000 is such a case.
    const bool fromLine = (free.empty() && axisOutside) ||
                          (free.size() == 1 && Greater(free[0]->Length(), l.Length(), 10) &&
                           !geom::IsWithin(THVNPositionFunc2d::LinePolyPosition(
                               *free[0], outline->GetItems(0), kTol)));
    if (!fromLine) {
      // Stretches of 100 or less are too short for a finish and are dropped, as are those already
      // in the result.
      for (auto& part : free)
        if (part->Length() > 100 && !present(*part)) result.push_back(std::move(part));
      return;
    }
    // The edge's ends are projected onto the near face, and the part between them becomes the
    // piece.
    const auto p1 = THVNPositionFunc2d::ClosestPointTo(l.StartPt(), *near, true);
    const auto p2 = THVNPositionFunc2d::ClosestPointTo(l.EndPt(), *near, true);
    if (auto piece = THVNPositionFunc2d::SubSeg(*near, p1, p2); piece && !present(*piece))
      result.push_back(std::move(piece));
    // The rest of the face beyond either end, where it still lies in the room, and the far
    // face opposite it.
    auto addRest = [&](const geom::THVNVector2d& a, const geom::THVNVector2d& b) {
      auto piece = THVNPositionFunc2d::SubSeg(*near, a, b);
      auto fits = [&](const TCurve& c) {
        return c && c->Length() > 10 &&
               static_cast<int>(THVNPositionFunc2d::LineMultiPolyPosition(*c, *outline, kTol)) >
                   1 &&
               !present(*c);
      };
      if (!fits(piece)) return;
      TCurve opposite =
          far ? THVNPositionFunc2d::SubSeg(*far, THVNPositionFunc2d::ClosestPointTo(a, *far, true),
                                           THVNPositionFunc2d::ClosestPointTo(b, *far, true))
              : nullptr;
      result.push_back(std::move(piece));
      if (fits(opposite)) result.push_back(std::move(opposite));
    };
    // A remainder is looked at only if the face goes on for more than 1.0 past the projected end.
    if (near->StartPt().DistanceTo(p1) > 1.0) addRest(near->StartPt(), p1);
    if (near->EndPt().DistanceTo(p2) > 1.0) addRest(p2, near->EndPt());
  };
  if (!axisOutside) {
    step(axis);
    return result;
  }
  // The room edges that list the wall, or an element the wall is joined to.
  int edge = 0;
  for (int p = 0; p < outline->GetCount(); ++p) {
    const auto& polygon = outline->GetItems(p);
    for (int i = 0; i < polygon.GetEdgeCount(); ++i, ++edge) {
      bool names = false;
      for (std::int32_t id : GetEdgeIds(edge)) {
        if (id == wall.GetEDOID()) names = true;
        // Related elements are loaded only if the id is not the wall's own, which spares the
        // costlier lookup in the common case.
        TMXTElementDrawObj* listed = names ? nullptr : LoadEDO(id);
        if (listed) {
          const auto related = RelatedOf(*listed);
          names = std::find(related.begin(), related.end(), &wall) != related.end();
        }
        if (names) break;
      }
      if (names) step(*polygon.GetEdge(i));
    }
  }
  return result;
}

// ---- finishes ----

bool TMXTRoomEDO::MatchesRoomArea(const geom::THVNPolygon2d& polygon) const {
  const auto* outline = RoomOutline();
  if (!outline) return false;
  const auto pos = THVNPositionFunc2d::PolyMultiPolyPosition(polygon, *outline, kTol);
  // A finish must lie within the room. One that contains the room is accepted only if both areas
  // agree to 0.1, which lets through an outline drawn a hair larger but not the floor finish of a
  // wider space around it.
  if (InsideOrEqual(pos)) return true;
  return pos == TPolyPosition::Contains &&
         std::abs(std::abs(polygon.Area()) - std::abs(outline->GetItems(0).Area())) <= 0.1;
}

std::vector<TMXTElementDrawObj*> TMXTRoomEDO::GetFloorFinishes(double minZ, double maxZ) {
  std::vector<TMXTElementDrawObj*> list;
  for (TMXTElementDrawObj* edo : FloorEDOsOverRoom(minZ, maxZ, true, {kFloorFinish})) {
    auto outline = edo->GetOutline2d();
    if (outline && outline->GetCount() > 0 && MatchesRoomArea(outline->GetItems(0)))
      list.push_back(edo);
  }
  return list;
}

TMXTElementDrawObj* TMXTRoomEDO::FindHungCeiling(double minZ, double maxZ) {
  for (TMXTElementDrawObj* edo : FloorEDOsOverRoom(minZ, maxZ, true, {kHungCeiling})) {
    auto outline = edo->GetOutline2d();
    // The first ceiling that fits is returned, so the order of the box query decides between
    // several.
    if (outline && outline->GetCount() > 0 && MatchesRoomArea(outline->GetItems(0))) return edo;
  }
  return nullptr;
}

TMXTElementDrawObj* TMXTRoomEDO::FindRoomBackfill() {
  const auto* outline = RoomOutline();
  if (!outline) return nullptr;
  for (TMXTElementDrawObj* edo :
       FloorEDOsOverRoom(FBottomElev - 10, FBottomElev + 10, true, {kRoomBackfill})) {
    auto other = edo->GetOutline2d();
    if (!other || other->GetCount() == 0) continue;
    // The room comes first here, the other way round from MatchesRoomArea, so Contains means that
    // the backfill lies within the room. It may be smaller than the room and still belong to it.
    const auto pos =
        THVNPositionFunc2d::PolyPolyPosition(outline->GetItems(0), other->GetItems(0), kTol);
    if (pos == TPolyPosition::Contains || pos == TPolyPosition::ContainsTouching ||
        pos == TPolyPosition::Equal)
      return edo;
  }
  return nullptr;
}

std::vector<TMXTElementDrawObj*> TMXTRoomEDO::GetIsolatedColumns() {
  std::vector<TMXTElementDrawObj*> columns;
  const auto* outline = RoomOutline();
  if (!outline) return columns;
  double top = std::numeric_limits<double>::min(), bottom = kBig;
  // The columns are searched over the height range that the bounding walls span together.
  for (TMXTElementDrawObj* edo : GetBoundaryElements(false))
    if (auto* line = LineShapeOf(*edo)) {
      top = std::max(top, TopOf(*line, true));
      bottom = std::min({bottom, line->GetStartPtBottomElev(), line->GetEndPtBottomElev()});
    }
  for (TMXTElementDrawObj* column : FloorEDOsOverRoom(bottom, top, false, {kColumn})) {
    auto polygon = column->GetOutline2d();
    if (!polygon || polygon->GetCount() == 0) continue;
    // A column that stands against a wall is that wall's.
    bool againstWall = false;
    for (TMXTElementDrawObj* wall : QueryBox(column->GetBox(), false, kBoundingTypes)) {
      auto band = wall ? wall->GetOutline2d() : nullptr;
      if (band && band->GetCount() > 0 && wall->GetFloorID() == column->GetFloorID() &&
          !geom::ApartOrTouching(
              THVNPositionFunc2d::PolyPolyPosition(polygon->GetItems(0), band->GetItems(0), kTol)))
        againstWall = true;
    }
    if (againstWall) continue;
    const auto pos =
        THVNPositionFunc2d::PolyMultiPolyPosition(polygon->GetItems(0), *outline, kTol);
    if (pos == TPolyPosition::Inside || pos == TPolyPosition::InsideTouching) {
      columns.push_back(column);
    } else if (pos == TPolyPosition::Crossing) {
      // A column across several rooms belongs to the one with the lowest id.
      std::int32_t lowest = -2;
      // Each room across the column runs the same search, so they agree on one owner: if rooms 7
      // and 12 both cross it, only 7 lists it and its finishes are not counted twice. The value -2
      // means that no crossing room was found, and this room then takes the column.
      for (TMXTElementDrawObj* edo : QueryBox(column->GetBox(), false, {kTypeID})) {
        auto other = edo ? edo->GetOutline2d() : nullptr;
        if (!other || other->GetCount() == 0 || edo->GetFloorID() != column->GetFloorID()) continue;
        if (THVNPositionFunc2d::PolyMultiPolyPosition(polygon->GetItems(0), *other, kTol) ==
                TPolyPosition::Crossing &&
            (lowest < 0 || edo->GetEDOID() < lowest))
          lowest = edo->GetEDOID();
      }
      if (lowest == GetEDOID() || lowest == -2) columns.push_back(column);
    }
  }
  return columns;
}

std::vector<TMXTElementDrawObj*> TMXTRoomEDO::GetCeilingHostSlabs(double topLimit) {
  std::vector<TMXTElementDrawObj*> slabs;
  const auto* outline = RoomOutline();
  if (!outline) return slabs;
  // The value -1e6 is a marker by which a caller without a limit asks for it to be worked out
  // here.
  if (topLimit == -1e6) {
    bool found = true, none = false;
    topLimit = GetTopLimit(none, GetWallHeightBox(found, true));
  }
  const auto plan = outline->Box();
  const TMXTBox3d box{plan.X1, plan.Y1, FBottomElev, plan.X2, plan.Y2, topLimit};
  for (TMXTElementDrawObj* slab : QueryBox(box, true, {kRoomSlab, kPrecastSlab})) {
    if (!slab || slab->GetFloorID() != GetFloorID() || slab->ParentIsParamElement()) continue;
    auto values = slab->GetPropValues();
    // A slab whose top is level with the room's bottom is the one the room stands on, so its
    // ceiling belongs to the space below.
    if (values && Hvncommon2d::SameValue(values->GetFloat("TopElev"), FBottomElev, kTol)) continue;
    auto other = slab->GetOutline2d();
    if (!other || other->GetCount() == 0) continue;
    // Any real overlap is enough at this stage. A slab may span several rooms, and MatchesCeiling
    // then decides for each ceiling under it.
    if (!geom::ApartOrTouching(
            THVNPositionFunc2d::MultiPolyMultiPolyPosition(*other, *outline, kTol)))
      slabs.push_back(slab);
  }
  return slabs;
}

bool TMXTRoomEDO::MatchesCeiling(const TMXTElementDrawObj& ceiling) const {
  const auto* outline = RoomOutline();
  auto copy = ceiling.GetOutline2d();
  if (!outline || !copy || copy->GetCount() == 0) return false;
  constexpr double kLooseTol = 1.0123456789;
  auto pos = THVNPositionFunc2d::MultiPolyMultiPolyPosition(*copy, *outline, kTol);
  // Crossing may come from tiny misfits along the edges, so the outlines are simplified and
  // compared once more with a wider tolerance before areas are measured.
  if (pos == TPolyPosition::Crossing) {
    for (int i = 0; i < copy->GetCount(); ++i) copy->GetItems(i).Normalize(kLooseTol);
    pos = THVNPositionFunc2d::MultiPolyMultiPolyPosition(*copy, *outline, kLooseTol);
    if (pos == TPolyPosition::Crossing) {
      // A sliver sticking out (below 300 mm²) still counts as inside.
      bool ok = true;
      const auto rest =
          geom::THVNIntersectFunc2d::SubPolygon(*copy, *outline, nullptr, geom::kTolerance, &ok);
      if (!ok) {
        ReportRegionFailure();
        return false;
      }
      // A remainder of 2 by 100 gives 200 and passes as inside; one of 5 by 100 gives 500 and
      // leaves the ceiling outside this room.
      if (rest.GetCount() > 0 && rest.Area() < 300) pos = TPolyPosition::InsideTouching;
    }
  }
  if (InsideOrEqual(pos)) return true;
  return pos == TPolyPosition::Contains && std::abs(copy->Area() - outline->Area()) <= 0.1;
}

bool TMXTRoomEDO::FinishOnLeftSide(const TMXTElementDrawObj& finish,
                                   const TMXTElementDrawObj& wall) {
  auto* own = LineShapeOf(finish);
  auto* host = LineShapeOf(wall);
  if (!own || !own->GetLine() || !host) return false;
  auto left = host->GetLeftEdgeLine();
  auto right = host->GetRightEdgeLine();
  if (!left || !right) return false;
  // The side is judged by the start point alone: it is left if the left face is the nearer one.
  // Equal distances give false, as do missing shapes, so false does not prove that the finish is
  // on the right.
  const auto p = own->GetLine()->StartPt();
  return THVNPositionFunc2d::DistanceTo(p, *right, true) >
         THVNPositionFunc2d::DistanceTo(p, *left, true);
}

void TMXTRoomEDO::AddWallFinishes(TMXTElementDrawObj& wall, const TMXTBox3d& heightBox,
                                  double topLimit, const TMXTElementTypeSet& types, bool forTypes,
                                  std::vector<TMXTElementDrawObj*>& list) const {
  const auto* outline = RoomOutline();
  auto* wallLine = LineShapeOf(wall);
  if (!outline || !wallLine || !wallLine->GetLine()) return;
  const auto& axis = *wallLine->GetLine();
  // The room edge that the wall bounds, and whether the wall runs along it.
  std::unique_ptr<geom::THVNCustomLine2d> edge;
  bool sameWay = false;
  auto band = wall.GetOutline2d();
  // The first edge is taken that is parallel to the axis, shares more than 100 of its length and
  // lies at the wall. If there is none, the finishes below are judged by their middle point alone.
  for (int p = 0; p < outline->GetCount() && !edge; ++p) {
    const auto& polygon = outline->GetItems(p);
    for (int i = 0; i < polygon.GetEdgeCount(); ++i) {
      auto e = polygon.GetEdge(i);
      if (!THVNPositionFunc2d::IsParallel(axis, *e, 0.002)) continue;
      auto shared = THVNPositionFunc2d::SubSeg(axis, e->StartPt(), e->EndPt());
      if (!shared || !(shared->Length() > 100)) continue;
      bool along = false;
      // A query by type compares the edge with the wall's outline; the general collection measures
      // from the axis. For a wall 240 wide an edge 120 from the axis qualifies, and the room's
      // opposite edge 3000 away does not.
      if (forTypes)
        along = band && band->GetCount() > 0 &&
                static_cast<int>(
                    THVNPositionFunc2d::LinePolyPosition(*e, band->GetItems(0), kTol)) >= 2;
      else
        along = !Greater(THVNPositionFunc2d::DistanceTo(e->MiddlePt(), axis, true),
                         wallLine->GetWidth());
      if (!along) continue;
      sameWay = THVNPositionFunc2d::IsSameDirection(axis, *e, 0.002);
      edge = std::move(e);
      break;
    }
  }
  for (int s = wall.SubEDOCount() - 1; s >= 0; --s) {
    TMXTElementDrawObj* finish = wall.GetSubEDO(s);
    if (!finish) continue;
    const int type = finish->GetElementTypeID();
    if (type != kWallFaceFinish && type != kDado && type != kSkirting) continue;
    // The type set and the exclusion of parametric parts apply to queries by type only;
    // CollectFinishes passes an empty set and takes all three kinds.
    if (forTypes && ((!types.Contains(type) && !types.Contains(kAllFinishes)) ||
                     finish->ParentIsParamElement()))
      continue;
    const TMXTBox3d box = finish->GetBox();
    // The finish must overlap the room in height. With the bottom at 0, a skirting up to 100
    // passes, while the finish of the storey below, ending at 0, fails, as does one that starts at
    // or above the limit.
    if (!Greater(box.MaxZ, heightBox.MinZ + 10) || !Greater(topLimit, box.MinZ)) continue;
    auto* line = LineShapeOf(*finish);
    if (!line || !line->GetLine()) continue;
    const auto& own = *line->GetLine();
    auto inside = [&](const geom::THVNVector2d& p) {
      return THVNPositionFunc2d::PointPosition(p, *outline, kTol) == geom::TPointPosition::Inside;
    };
    const bool endInside = inside(own.StartPt()) || inside(own.EndPt());
    bool take = false;
    if (edge && !endInside) {
      // The finish is on the room's face when its side and the wall's direction agree: left for a
      // wall that runs along with the edge, right for one that runs against it.
      if (FinishOnLeftSide(*finish, wall) == sameWay) {
        // The middle of the finish must fall strictly between the ends of the edge. This keeps out
        // finishes on a stretch of the same wall that belongs to the next room.
        const double at = THVNPositionFunc2d::LengthAtPoint(*edge, own.MiddlePt());
        const auto pos = THVNPositionFunc2d::LineMultiPolyPosition(own, *outline, kTol);
        take = (Greater(at, 0) && Greater(edge->Length(), at)) || static_cast<int>(pos) == 3 ||
               static_cast<int>(pos) == 4;
        if (!take && forTypes) {
          auto finishOutline = finish->GetOutline2d();
          if (finishOutline && finishOutline->GetCount() > 0) {
            const auto p =
                THVNPositionFunc2d::MultiPolyMultiPolyPosition(*finishOutline, *outline, kTol);
            take = p == TPolyPosition::Inside || p == TPolyPosition::InsideTouching;
          }
        }
      } else {
        // On the wall's other face a finish is taken only if the middle of its centre line lies in
        // the room, as with a wall end that projects into it.
        auto centre = line->GetCenterLine();
        take = centre && inside(centre->MiddlePt());
      }
    } else {
      // With no edge to compare, or with an end of the finish inside the room, the middle point
      // decides.
      take = inside(own.MiddlePt());
    }
    if (take) list.push_back(finish);
  }
}

void TMXTRoomEDO::CollectFinishes(std::vector<TMXTElementDrawObj*>& list) {
  // The queries below ask for the same boundary and wall heights several times, so both are cached
  // for the duration. Caching is off afterwards whatever it was before, whereas PrepareLoadedRoom
  // puts the former state back.
  SetBoundaryCaching(true);
  try {
    TMXTBox3d heightBox = CachedWallHeightBox();
    bool none = false;
    const double topLimit = GetTopLimit(none, heightBox);
    // The list is emptied only after the heights are known, so a failure there leaves the caller's
    // list intact. It is then filled from the floor upwards: floor, backfill, hung ceiling, walls,
    // columns, ceilings.
    list.clear();
    for (auto* edo : GetFloorFinishes(FBottomElev, topLimit)) list.push_back(edo);
    if (auto* backfill = FindRoomBackfill()) list.push_back(backfill);
    if (auto* hung = FindHungCeiling(FBottomElev, topLimit)) list.push_back(hung);
    for (TMXTElementDrawObj* wall : GetBoundaryWithRelated())
      AddWallFinishes(*wall, heightBox, topLimit, {}, false, list);
    for (TMXTElementDrawObj* column : GetIsolatedColumns())
      for (int s = column->SubEDOCount() - 1; s >= 0; --s)
        if (auto* sub = column->GetSubEDO(s); sub && sub->GetElementTypeID() == kColumnFinish)
          list.push_back(sub);
    for (TMXTElementDrawObj* slab : GetCeilingHostSlabs(topLimit))
      for (int s = slab->SubEDOCount() - 1; s >= 0; --s)
        if (auto* sub = slab->GetSubEDO(s);
            sub && sub->GetElementTypeID() == kCeiling && MatchesCeiling(*sub))
          list.push_back(sub);
  } catch (...) {
    SetBoundaryCaching(false);
    // The error goes on to the caller, but the room must not stay in caching mode, or later
    // changes to its edges would go unnoticed.
    throw;
  }
  SetBoundaryCaching(false);
}

void TMXTRoomEDO::GetFinishesOfTypes(std::vector<TMXTElementDrawObj*>& list,
                                     TMXTElementTypeSet types) {
  list.clear();
  auto wants = [&](int type) { return types.Contains(type) || types.Contains(kAllFinishes); };
  // The open height range means that floor finishes and hung ceilings are found at any height on
  // the room's floor, while CollectFinishes keeps to the range up to the top limit.
  if (wants(kFloorFinish))
    for (auto* edo : GetFloorFinishes(-kBig, kBig)) list.push_back(edo);
  if (wants(kHungCeiling))
    if (auto* hung = FindHungCeiling(-kBig, kBig)) list.push_back(hung);
  if (wants(kRoomBackfill))
    if (auto* backfill = FindRoomBackfill()) list.push_back(backfill);
  // The limit is taken from the slab or room above where there is one, so wall finishes that start
  // higher are left out.
  const TMXTBox3d heightBox = GetHeightInfo();
  if (wants(kWallFaceFinish) || wants(kDado) || wants(kSkirting))
    for (TMXTElementDrawObj* wall : GetBoundaryWithRelated())
      AddWallFinishes(*wall, heightBox, heightBox.MaxZ, types, true, list);
  if (wants(kColumnFinish))
    for (TMXTElementDrawObj* column : GetIsolatedColumns())
      for (int s = column->SubEDOCount() - 1; s >= 0; --s)
        if (auto* sub = column->GetSubEDO(s); sub && sub->GetElementTypeID() == kColumnFinish)
          list.push_back(sub);
  // The marker -1e6 makes GetCeilingHostSlabs work out the top limit itself.
  if (wants(kCeiling))
    for (TMXTElementDrawObj* slab : GetCeilingHostSlabs(-1e6))
      for (int s = slab->SubEDOCount() - 1; s >= 0; --s)
        if (auto* sub = slab->GetSubEDO(s); sub && sub->GetElementTypeID() == kCeiling &&
                                            !sub->ParentIsParamElement() && MatchesCeiling(*sub))
          list.push_back(sub);
}

namespace MXTRoomElements {

void RegisterRoomClasses() {
  MXTElementDrawObj::RegisterEDOClass(MXTElementDrawObj::EDOClassOf<TMXTRoomEDO>("TMXTRoomEDO"),
                                      TMXTRoomEDO::kTypeID);
  // Registering the preparation together with the class ensures that loaded rooms go through
  // PrepareLoadedRoom and have their region checked.
  MXTEDOContainer::SetLoadPreparation(TMXTRoomEDO::kTypeID, PrepareLoadedRoom);
}

namespace {
std::mutex gRoomCollectorLock;
TRoomCollector gRoomCollector;

// Whether one of the room's edges names the element (by its drawn-element row id).
bool RoomEdgesName(const TMXTElementDrawObj& room, std::int32_t edoID) {
  auto* face = dynamic_cast<TMXTFaceShape*>(room.GetShape());
  if (!face) return false;
  for (int i = 0; i < face->GetEdgeInfoCount(); ++i)
    if (auto* edge = dynamic_cast<IRoomEdgeInfo*>(face->GetEdgeInfo(i))) {
      const auto& ids = edge->GetIds();
      if (std::find(ids.begin(), ids.end(), edoID) != ids.end()) return true;
    }
  return false;
}

// The candidate rooms: all rooms of the element's table whose outline is not apart from the
// element's, or the elements of the box tree in the element's box, and in the box it had
// before its last change, over every height.
std::vector<TMXTElementDrawObj*> RoomCandidates(TMXTElementDrawObj& edo, zeb::IZEBTable* given,
                                                bool allRooms, bool useOwnBox) {
  std::vector<TMXTElementDrawObj*> found;
  if (allRooms) {
    auto row = edo.GetEDORecord();
    std::shared_ptr<zeb::IZEBTable> ownTable = row ? row->Table() : nullptr;
    // A table handed in takes precedence over the element's own. The shared pointer above keeps
    // the latter alive for the whole scan.
    zeb::IZEBTable* table = given ? given : ownTable.get();
    auto own = edo.GetOutline2d();
    if (!table || !own || own->GetCount() == 0) return found;
    auto rows = table->Select(base::Format("~%s.%s=%d", {"ElementID", "ElementTypeID", 32}));
    for (int i = 0; rows && i < rows->Count(); ++i) {
      TMXTElementDrawObj* room = MXTElementDrawObj::EDOOfRecord(*rows->Item(i));
      auto* face = room ? dynamic_cast<TMXTFaceShape*>(room->GetShape()) : nullptr;
      if (!face || face->Outline().GetCount() == 0) continue;
      // Only the first polygon of each outline is compared, and touching is enough, since a wall
      // usually just meets the rooms it bounds.
      if (geom::THVNPositionFunc2d::PolyPolyPosition(own->GetItems(0), face->Outline().GetItems(0),
                                                     kTol) != geom::TPolyPosition::Apart)
        found.push_back(room);
    }
    return found;
  }
  TMXTBox3d box = edo.GetBox();
  const bool valid = box.MaxX >= box.MinX && box.MaxY >= box.MinY && box.MaxZ >= box.MinZ;
  // The plan is taken from the outline when the caller does not want the element's box or when a
  // maximum lies below its minimum. Without an outline the box's own plan remains.
  if (!useOwnBox || !valid) {
    auto outline = edo.GetOutline2d();
    if (outline && outline->GetCount() > 0) {
      const auto plan = outline->Box();
      box.MinX = plan.X1;
      box.MinY = plan.Y1;
      box.MaxX = plan.X2;
      box.MaxY = plan.Y2;
    }
  }
  // The heights are opened wide because only the plan matters for finding candidates. Rooms of
  // other storeys may come along; RoomEdgesName removes them by id.
  box.MinZ = -2147483647.0;
  box.MaxZ = 2147483647.0;
  std::vector<TMXTBox3d> boxes{box};
  // An element that has just moved away still bounds the rooms where it stood until they are
  // checked: the box it had before its last change is searched as well.
  TMXTBox3d before = edo.GetPrevBox();
  if (!before.IsUnset()) {
    before.MinZ = box.MinZ;
    before.MaxZ = box.MaxZ;
    if (!(before == box)) boxes.push_back(before);
  }
  // The present and the former box often overlap, so a room found through both is kept once.
  for (const TMXTBox3d& searched : boxes)
    for (TMXTElementDrawObj* other : TMXTCustomModelEdo::ElementsInBox(edo, searched))
      if (other && other->GetElementTypeID() == TMXTRoomEDO::kTypeID &&
          std::find(found.begin(), found.end(), other) == found.end())
        found.push_back(other);
  return found;
}

}  // namespace

void CollectRoomsNamingEDO(TMXTElementDrawObj* edo, std::vector<TMXTRoomEDO*>& rooms, int allRooms,
                           int useOwnBox) {
  CollectRoomsNamingEDOInTable(edo, nullptr, rooms, allRooms != 0, useOwnBox != 0);
}

void CollectRoomsNamingEDOInTable(TMXTElementDrawObj* edo, zeb::IZEBTable* table,
                                  std::vector<TMXTRoomEDO*>& rooms, bool allRooms, bool useOwnBox) {
  // An element whose row is still being written bounds no room yet.
  if (!edo || edo->IsNewEDO() || !edo->GetEDORecord()) return;
  // Being near is not enough: a candidate is added only if one of its edges names this id. Rooms
  // already in the list are skipped, so the rooms of several elements can be gathered into one
  // list without duplicates.
  const std::int32_t id = edo->GetEDOID();
  for (TMXTElementDrawObj* candidate : RoomCandidates(*edo, table, allRooms, useOwnBox)) {
    auto* room = dynamic_cast<TMXTRoomEDO*>(candidate);
    if (!room || candidate == edo || std::find(rooms.begin(), rooms.end(), room) != rooms.end())
      continue;
    if (RoomEdgesName(*room, id)) rooms.push_back(room);
  }
}

void SetRoomCollector(TRoomCollector collector) {
  std::lock_guard lock(gRoomCollectorLock);
  gRoomCollector = std::move(collector);
}

void CollectRoomsOfEDO(TMXTElementDrawObj* edo, std::vector<TMXTRoomEDO*>& rooms, int mode1,
                       int mode2) {
  TRoomCollector collector;
  {
    // The collector is copied under the lock and called after it is released. A collector that
    // itself calls SetRoomCollector therefore does not wait for a lock its own thread holds, and
    // replacing it during the call does not destroy the running copy.
    std::lock_guard lock(gRoomCollectorLock);
    collector = gRoomCollector;
  }
  // With no collector set, the list stays as the caller passed it.
  if (collector) collector(edo, rooms, mode1, mode2);
}

void SetWallFinishBreaker(TWallFinishBreaker breaker) {
  WallFinishBreaker() = std::move(breaker);
}

namespace {
TRoomFinishPlacer& RoomFinishPlacer() {
  static TRoomFinishPlacer placer;
  return placer;
}
}  // namespace

void SetRoomFinishPlacer(TRoomFinishPlacer placer) {
  RoomFinishPlacer() = std::move(placer);
}

int PlaceRoomFinishes(TMXTRoomEDO& room, TMXTCheckEDOErrList* errors) {
  const TRoomFinishPlacer& placer = RoomFinishPlacer();
  // Without a placer no finish is placed and the count is 0. SetElementRecord passes null for the
  // errors, so a placer has to cope with that.
  return placer ? placer(room, errors) : 0;
}

void PrepareLoadedRoom(TMXTElementDrawObj& edo) {
  auto* room = dynamic_cast<TMXTRoomEDO*>(&edo);
  if (!room) return;
  // The former state is remembered because the caller may have been caching already, and it is
  // restored on failure too.
  const bool caching = room->GetBoundaryCaching();
  room->SetBoundaryCaching(true);
  try {
    // The region is rebuilt if the check fails or if no bounding element can be loaded. The new
    // outline replaces the old one in memory only; the row is not saved here.
    if (!MXTEDOValidation::CheckParent(*room, nullptr) || room->GetBoundaryElements(false).empty())
      room->RebuildRegionFromWalls(true);
  } catch (...) {
    room->SetBoundaryCaching(caching);
    throw;
  }
  // Restoring also drops the cached boundary and heights, which may have been gathered before the
  // region was rebuilt and would then describe the former walls.
  room->SetBoundaryCaching(caching);
}

}  // namespace MXTRoomElements

}  // namespace mxt
