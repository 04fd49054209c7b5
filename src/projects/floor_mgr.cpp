/*
 * Works out which floors of other regions belong beside a given floor, and keeps the answers both
 * in the OtherRegionDisplay table and in a map in memory. Lookups repair the table row first and
 * then answer from the map, so a change to the table must be followed by a reload or a matching
 * write to the map. Computed lists come from comparing elevations region by region; a list set by
 * hand replaces them and is left alone by the bulk refresh.
 */
#include "projects/floor_mgr.h"

#include "base/str_utils.h"
#include "engine/guards.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "engine/view.h"
#include "projects/project_state.h"

namespace mxt {

namespace {

constexpr std::int32_t kRegionType = 78;

std::int32_t RegionOf(zeb::IZEBRecord& floor) {
  return floor.GetAsInteger("RegionID");
}

// A floor covers the heights from its elevation up to StdFloorCount storeys of Height.
bool Covers(zeb::IZEBRecord& floor, double elevation) {
  const double bottom = floor.GetAsFloat("StructuralElevation");
  // With a bottom of 3.0, two storeys and a height of 3.0, the range runs from 3.0 up to but not
  // including 9.0. The open upper end lets a floor starting at 9.0 take that elevation without
  // overlap.
  const double top = bottom + floor.GetAsInteger("StdFloorCount") * floor.GetAsFloat("Height");
  return bottom <= elevation && elevation < top;
}

}  // namespace

TMXTFloorMgr::TMXTFloorMgr(TMXTProjectModelState* modelState, std::shared_ptr<zeb::IZEBModel> model)
    : FModelState(modelState), FModel(std::move(model)) {
  ReloadCache();
}

// Null without a model, so a caller that got a table back may use FModel without testing it again.
std::shared_ptr<zeb::IZEBTable> TMXTFloorMgr::Table(const char* name) const {
  return FModel ? FModel->FindTable("Business", name) : nullptr;
}

std::string TMXTFloorMgr::JoinIds(const TMXTFloorIds& ids) {
  std::vector<std::string> parts;
  for (std::int32_t id : ids) parts.push_back(std::to_string(id));
  return base::Join(parts, ",");
}

TMXTFloorIds TMXTFloorMgr::SplitIds(const std::string& text) {
  TMXTFloorIds ids;
  if (text.empty()) return ids;
  for (const auto& part : base::SplitString(text, ',')) ids.push_back(base::StrToInt(part));
  return ids;
}

void TMXTFloorMgr::ReloadCache() {
  auto display = Table("OtherRegionDisplay");
  // Without the table the map keeps its contents, since lists set by hand may then exist nowhere
  // else.
  if (!display) return;
  FDisplayCache.clear();
  for (int i = 0; i < display->Count(); ++i) {
    auto row = display->Item(i);
    FDisplayCache[row->GetAsInteger("FloorID")] = SplitIds(row->GetAsString("DisplayFloorID"));
  }
}

// A writable model gets its row created or pruned before the lookup; a read-only one is answered
// from the map as last loaded. A floor with no entry yields an empty list.
TMXTFloorIds TMXTFloorMgr::GetDisplayFloors(std::int32_t floorId) {
  auto display = Table("OtherRegionDisplay");
  auto floors = Table("Floor");
  if (display && floors && !FModel->IsReadOnly()) {
    bool changed = false;
    {
      zeb::TZEBUpdateGuard update(*FModel);
      auto row = display->Locate("FloorID", floorId);
      if (!row) {
        auto added = display->NewRecord();
        added->SetAsInteger("FloorID", floorId);
        // IsAuto is not set here; RefreshAutoDisplays counts a null there as automatic.
        added->SetAsString("DisplayFloorID", JoinIds(ComputeDisplayFloors(floorId)));
        row = display->Append(added);
        changed = true;
      }
      const TMXTFloorIds ids = SplitIds(row->GetAsString("DisplayFloorID"));
      TMXTFloorIds kept;
      for (std::int32_t id : ids)
        if (floors->ByID(id)) kept.push_back(id);
      // Pruning only removes ids, so comparing sizes is enough to tell whether the row must be
      // rewritten. If floor 7 is gone, "4,7" becomes "4".
      if (kept.size() != ids.size()) {
        row->SetAsString("DisplayFloorID", JoinIds(kept));
        changed = true;
      }
    }
    // The map is rebuilt only after a write, which keeps repeated lookups from rereading the whole
    // table.
    if (changed) ReloadCache();
  }
  const auto it = FDisplayCache.find(floorId);
  return it == FDisplayCache.end() ? TMXTFloorIds{} : it->second;
}

std::int32_t TMXTFloorMgr::GetFloorOfRegion(std::int32_t regionId) {
  const auto region = FModelState ? FModelState->GetCurRegion() : nullptr;
  const auto floor = FModelState ? FModelState->GetCurFloor() : nullptr;
  // The current region needs no matching: its floor is the current one.
  if (region && region->ID() == regionId) return floor ? floor->ID() : -1;
  auto floors = Table("Floor");
  if (!floor || !floors) return -1;
  for (std::int32_t id : GetDisplayFloors(floor->ID())) {
    auto row = floors->ByID(id);
    // The region has to be tested again, because a computed list can contain the starting floor
    // itself where a region had no floor at that height.
    if (row && RegionOf(*row) == regionId) return id;
  }
  return -1;
}

TMXTFloorIds TMXTFloorMgr::ComputeDisplayFloors(std::int32_t floorId) {
  TMXTFloorIds ids;
  auto elements = Table("Element");
  auto floors = Table("Floor");
  if (!elements || !floors) return ids;
  auto floor = floors->ByID(floorId);
  if (!floor) return ids;
  const std::int32_t ownRegion = RegionOf(*floor);
  auto view = floors->View("");
  const auto regions = elements->Select(
      [](zeb::IZEBRecord& r) { return r.GetAsInteger("ElementTypeID") == kRegionType; });
  for (int i = 0; i < regions->Count(); ++i) {
    const std::int32_t region = regions->Item(i)->ID();
    std::int32_t matched = 0;
    // The floor's own region is skipped. A region without a matching floor still adds an entry,
    // namely floorId, as MatchFloorInRegion succeeds with that fallback.
    if (region != ownRegion && MatchFloorInRegion(*view, floorId, matched, region))
      ids.push_back(matched);
  }
  return ids;
}

bool TMXTFloorMgr::MatchFloorInRegion(zeb::IZEBView& floorView, std::int32_t floorId,
                                      std::int32_t& matched, std::int32_t regionId) {
  const int index = floorView.Locate("FloorID", floorId);
  if (index < 0) return false;
  auto floor = floorView.Item(index);
  // Set before the search so that it stands as the result when no candidate covers the elevation.
  matched = floorId;
  if (RegionOf(*floor) == regionId) return true;
  const double elevation = floor->GetAsFloat("StructuralElevation");
  auto inRegion =
      floorView.SubView("", [regionId](zeb::IZEBRecord& r) { return RegionOf(r) == regionId; });
  for (int i = 0; i < inRegion->Count(); ++i) {
    auto candidate = inRegion->Item(i);
    // The first covering floor in view order wins if ranges overlap.
    if (Covers(*candidate, elevation)) {
      matched = candidate->ID();
      break;
    }
  }
  return true;
}

void TMXTFloorMgr::SetDisplayFloors(std::int32_t floorId, const TMXTFloorIds& ids) {
  // Written directly, so the list takes effect even when the table is absent.
  FDisplayCache[floorId] = ids;
  if (auto display = Table("OtherRegionDisplay")) {
    zeb::TZEBUpdateGuard update(*FModel);
    auto row = display->Locate("FloorID", floorId);
    if (!row) {
      // Kept in the table too, so the hand-set list outlives the cache.
      auto added = display->NewRecord();
      added->SetAsInteger("FloorID", floorId);
      row = display->Append(added);
    }
    row->SetAsString("DisplayFloorID", JoinIds(ids));
    // Marks the row as set by hand, which keeps RefreshAutoDisplays from overwriting it.
    row->SetAsBoolean("IsAuto", false);
  }
  // Fired last, so that a listener asking for the display floors meets the new list.
  if (FModelState) FModelState->RegionChanged()->Fire();
}

void TMXTFloorMgr::RefreshAutoDisplays() {
  auto display = Table("OtherRegionDisplay");
  auto floors = Table("Floor");
  if (!display || !floors || FModel->IsReadOnly()) return;
  {
    zeb::TZEBUpdateGuard update(*FModel);
    for (int i = 0; i < display->Count(); ++i) {
      auto row = display->Item(i);
      const std::int32_t floorId = row->GetAsInteger("FloorID");
      const bool automatic = row->IsNull("IsAuto") || row->GetAsBoolean("IsAuto");
      // Rows of deleted floors are left untouched, as there is no elevation to compute from.
      if (automatic && floors->ByID(floorId))
        row->SetAsString("DisplayFloorID", JoinIds(ComputeDisplayFloors(floorId)));
    }
  }
  // Reloads even if no row was rewritten, so the map matches the table from here on.
  ReloadCache();
  FRefreshed = true;
}

TMXTFloorIds TMXTFloorMgr::GetNeighbourFloors(zeb::IZEBTable& floorTable, std::int32_t mode,
                                              std::int32_t floorId) {
  if (mode == 0) return {floorId};
  auto floor = floorTable.ByID(floorId);
  if (!floor) return {};
  const std::int32_t region = RegionOf(*floor);
  const auto inRegion =
      floorTable.Select([region](zeb::IZEBRecord& r) { return RegionOf(r) == region; });
  const int count = inRegion->Count();
  TMXTFloorIds ids;
  if (mode == 2) {
    for (int i = 0; i < count; ++i) ids.push_back(inRegion->Item(i)->ID());
  } else if (mode == 1 && count > 1) {
    // Neighbours go by position in the table's selection, not by elevation. For ids 10, 11, 12 in
    // that order, floor 11 gives 11, 12, 10, while floor 12 gives 12, 11 and floor 10 gives 10,
    // 11. The count test above guarantees that an end floor has one neighbour to read.
    const int g = inRegion->IndexOf(*floor);
    auto idAt = [&](int i) { return inRegion->Item(i)->ID(); };
    if (g == count - 1)
      ids = {floorId, idAt(g - 1)};
    else if (g == 0)
      ids = {floorId, idAt(1)};
    else
      ids = {floorId, idAt(g + 1), idAt(g - 1)};
  }
  return ids;
}

TMXTFloorIds TMXTFloorMgr::GetNeighbourFloorsOfModel(zeb::IZEBModel& model, std::int32_t mode,
                                                     std::int32_t floorId) {
  auto floors = model.FindTable("Business", "Floor");
  return floors ? GetNeighbourFloors(*floors, mode, floorId) : TMXTFloorIds{};
}

}  // namespace mxt
