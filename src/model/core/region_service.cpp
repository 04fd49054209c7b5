/*
 * Moves elements to another floor when a region appears or goes, or when a caller asks for a
 * single element. Reassign takes the candidates from the box tree by the region's plan box and
 * passes each to AssignRegion. That method settles the floor to start from, lets FindRegionFloor
 * search the regions for the innermost one around the element's outline, and sets the floor found.
 * The view of region rows is made on first use and kept for later searches.
 */
#include "model/core/region_service.h"

#include "base/format.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/view.h"
#include "geom/position.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/core/geometry_helpers.h"

namespace mxt {

namespace {
// Vertical range of the plan box of a region.
constexpr double kRegionZ = 2147483647.0;
}  // namespace

TMXTRegionFunc::TMXTRegionFunc(std::shared_ptr<zeb::IZEBTable> edoTable,
                               std::shared_ptr<zeb::IZEBTable> floorTable)
    : FEDOTable(std::move(edoTable)), FFloorTable(std::move(floorTable)) {}

TMXTRegionFunc::~TMXTRegionFunc() = default;

// Reassign skips these types; AssignRegion itself does not consult the list.
bool TMXTRegionFunc::IsNeverReassigned(std::int32_t typeID) {
  switch (typeID) {
    case 71:
    case 72:
    case 73:
    case ett::AxisGrid:
    case ett::AssitAxis:
    case ett::Region:
    case 250:
      return true;
    default:
      return false;
  }
}

zeb::IZEBView& TMXTRegionFunc::Regions() {
  if (!FRegions) {
    FRegions = FEDOTable->View(base::Format("~ElementID.ElementTypeID=%d", {ett::Region}));
    // When the engine gives no view for the filter text, the same condition is tested row by row;
    // a row without an element is left out.
    if (!FRegions)
      FRegions = FEDOTable->View("", [](zeb::IZEBRecord& row) {
        auto element = row.Ref("~ElementID");
        return element && element->GetAsInteger("ElementTypeID") == ett::Region;
      });
  }
  return *FRegions;
}

void TMXTRegionFunc::OnRegionAdded(TMXTElementDrawObj& region, IMXTEDOBoxTreeService& boxTree,
                                   std::int32_t floorID) {
  Reassign(region, boxTree, floorID, true);
}

void TMXTRegionFunc::OnRegionRemoved(TMXTElementDrawObj& region, IMXTEDOBoxTreeService& boxTree,
                                     std::int32_t floorID) {
  Reassign(region, boxTree, floorID, false);
}

void TMXTRegionFunc::Reassign(TMXTElementDrawObj& region, IMXTEDOBoxTreeService& boxTree,
                              std::int32_t floorID, bool added) {
  TMXTShape* shape = region.GetShape();
  const geom::THVNMultiPolygon2d* outline = shape ? shape->GetOutline() : nullptr;
  if (!outline) return;
  const geom::THVNBox2d plan = outline->Box();
  if (plan.IsEmpty()) return;
  // The height range is practically unlimited, so the plan alone selects the elements, at whatever
  // elevation they lie.
  const TMXTBox3d box{plan.X1, plan.Y1, -kRegionZ, plan.X2, plan.Y2, kRegionZ};
  auto ids = boxTree.Query(box, false);
  for (int i = 0; i < ids->Count(); ++i) {
    auto row = FEDOTable->ByID(static_cast<std::int32_t>(ids->Get(i)));
    TMXTElementDrawObj* edo = row ? MXTElementDrawObj::EDOOfRecord(*row) : nullptr;
    if (!edo || IsNeverReassigned(edo->GetElementTypeID())) continue;
    // Loading elements are passed over only for an added region; a removal assigns them too.
    if (added && edo->IsLoading()) continue;
    AssignRegion(true, floorID, *edo);
  }
}

bool TMXTRegionFunc::AssignRegion(bool force, std::int32_t floorID, TMXTElementDrawObj& edo) {
  if (edo.GetRefKind() == 3) return false;
  auto ownFloor = edo.GetFloorRecord();
  const std::int32_t region = ownFloor ? ownFloor->GetAsInteger("RegionID") : -1;
  std::int32_t floor = floorID;
  std::int32_t mapped = floorID;
  // The element is not on the floor that floorID maps to, so the search starts from its own storey
  // instead of the current one.
  if (MXTEDOCommon::MapFloorToRegion(*FFloorTable, floorID, region, mapped) &&
      edo.GetFloorID() != mapped) {
    // The floor of the mapped floor's region at the elevation of the element's own floor,
    // or the element's own floor when there is none.
    floor = edo.GetFloorID();
    auto mappedRow = FFloorTable->ByID(mapped);
    if (ownFloor && mappedRow) {
      const std::int32_t mappedRegion = mappedRow->GetAsInteger("RegionID");
      const double s = ownFloor->GetAsFloat("StructuralElevation");
      const double h = ownFloor->GetAsFloat("Height");
      for (int i = 0; i < FFloorTable->Count(); ++i) {
        auto row = FFloorTable->Item(i);
        if (row->GetAsInteger("RegionID") != mappedRegion) continue;
        const double e = row->GetAsFloat("StructuralElevation");
        // Half-open range: for an own floor at 3 with height 3, floors at 3 and 5.9 match, while
        // one at 6 belongs to the storey above. The first match in table order is taken.
        if (s <= e && e < s + h) {
          floor = row->ID();
          break;
        }
      }
    }
  }
  const TRegionFloor decided = FindRegionFloor(floor, edo);
  if (!decided.Found) return false;
  // Without force, an element that no region holds counts as decided and its floor stays
  // untouched. With force it goes on and may receive the starting floor, as after its region was
  // removed.
  if (!force && !decided.Changed) return true;
  if (edo.GetFloorID() == decided.FloorID) return false;
  edo.SetFloor(decided.FloorID);
  // An element class may keep its floor with its element row: report only a real change.
  return edo.GetFloorID() == decided.FloorID;
}

// Found becomes false only when the chosen region has no floor for floorID. Changed becomes false
// when there are no regions or none holds the outline.
TMXTRegionFunc::TRegionFloor TMXTRegionFunc::FindRegionFloor(std::int32_t floorID,
                                                             const TMXTElementDrawObj& edo) {
  TRegionFloor result;
  result.FloorID = floorID;
  zeb::IZEBView& regions = Regions();
  const bool haveRegions = regions.Count() > 0;
  // While regions exist Changed stays true, so an axis or an element without an outline is still
  // set to floorID by an unforced call.
  auto fallback = [&]() {
    result.FloorID = floorID;
    if (!haveRegions) result.Changed = false;
  };
  const int type = edo.GetElementTypeID();
  auto outline = edo.GetOutline2d();
  if (!haveRegions || !outline || outline->GetCount() == 0 || type == ett::AxisGrid ||
      type == ett::AssitAxis || outline->GetItems(0).Count() == 0) {
    fallback();
    return result;
  }
  // Only the first polygon of an outline takes part in the tests, for the element and for the
  // regions.
  const geom::THVNPolygon2d& polygon = outline->GetItems(0);
  TMXTElementDrawObj* chosen = nullptr;
  std::unique_ptr<geom::THVNMultiPolygon2d> chosenOutline;
  auto it = TMXTEDOIterator::CreateOnView(FRegions);
  for (it->First(); !it->Eof(); it->Next()) {
    TMXTElementDrawObj* region = it->Current();
    // A region is never matched with itself, and a deleted one still in the view does not count.
    if (!region || region->IsDeleted() || region == &edo) continue;
    auto regionOutline = region->GetOutline2d();
    if (!regionOutline || regionOutline->GetCount() == 0 || regionOutline->GetItems(0).Count() == 0)
      continue;
    const auto position =
        geom::THVNPositionFunc2d::PolyPolyPosition(polygon, regionOutline->GetItems(0));
    if (!geom::IsWithin(position)) continue;
    // A later region replaces the kept one only when it lies inside it: the innermost wins.
    bool inner = false;
    if (chosen) {
      // Asks whether the kept outline contains the new one. With squares of side 100 and 40, the
      // small one inside, the small one wins in either order; of two that merely overlap, the
      // first met stays.
      const auto nesting = geom::THVNPositionFunc2d::PolyPolyPosition(chosenOutline->GetItems(0),
                                                                      regionOutline->GetItems(0));
      inner = nesting == geom::TPolyPosition::Contains ||
              nesting == geom::TPolyPosition::ContainsTouching;
    }
    if (!chosen || inner) {
      chosen = region;
      chosenOutline = std::move(regionOutline);
    }
  }
  if (!chosen) {
    fallback();
    // The fallback leaves Changed true when regions exist, so it is cleared here.
    result.Changed = false;
    return result;
  }
  std::int32_t floor = floorID;
  // The chosen region's element ID is the RegionID its floors carry, which is what the mapping
  // looks for.
  result.Found = MXTEDOCommon::MapFloorToRegion(*FFloorTable, floorID,
                                                MXTElementDrawObj::GetElementID(*chosen), floor);
  result.FloorID = floor;
  return result;
}

}  // namespace mxt
