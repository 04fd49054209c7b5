/*
 * Steps from one row to the next or previous one, in a floor table or in a view. The four region
 * functions rest on NeighbourFloorID, which also demands an equal RegionID on both rows; the two
 * record functions rest on Neighbour, which has no such condition. Lower and upper mean row order
 * alone: elevations are not compared, so the table has to list a region's floors from bottom to
 * top.
 */
#include "model/core/floor_region_func.h"

#include "engine/record.h"
#include "engine/table.h"
#include "engine/view.h"

namespace mxt::MXTFloorRegionFunc {

namespace {

std::int32_t NeighbourFloorID(const zeb::IZEBTable& floors, std::int32_t floorID, int step) {
  auto row = floors.ByID(floorID);
  if (!row) return -1;
  const int index = floors.IndexOf(*row);
  const int other = index + step;
  // With 5 rows, index 4 and step 1 give 5, which equals Count(), so the answer is -1 before Item
  // is called.
  if (index < 0 || other < 0 || other >= floors.Count()) return -1;
  auto neighbour = floors.Item(other);
  if (neighbour->GetAsInteger("RegionID") != row->GetAsInteger("RegionID")) return -1;
  return neighbour->ID();
}

std::shared_ptr<zeb::IZEBRecord> Neighbour(const zeb::IZEBView& view, const zeb::IZEBRecord& record,
                                           int step) {
  const int index = view.IndexOf(record);
  const int other = index + step;
  if (index < 0 || other < 0 || other >= view.Count()) return nullptr;
  return view.Item(other);
}

}  // namespace

std::int32_t GetLowerFloorID(const zeb::IZEBTable& floors, std::int32_t floorID) {
  return NeighbourFloorID(floors, floorID, -1);
}

std::int32_t GetUpperFloorID(const zeb::IZEBTable& floors, std::int32_t floorID) {
  return NeighbourFloorID(floors, floorID, 1);
}

// A floorID without a row answers true here and in IsTopFloorInRegion, because the lookup gives
// the same -1 for it.
bool IsLowestFloorInRegion(const zeb::IZEBTable& floors, std::int32_t floorID) {
  return GetLowerFloorID(floors, floorID) == -1;
}

bool IsTopFloorInRegion(const zeb::IZEBTable& floors, std::int32_t floorID) {
  return GetUpperFloorID(floors, floorID) == -1;
}

double GetStructuralElevation(const zeb::IZEBTable& floors, std::int32_t floorID) {
  auto row = floors.ByID(floorID);
  return row ? row->GetAsFloat("StructuralElevation") : 0.0;
}

std::shared_ptr<zeb::IZEBRecord> GetPrevRecord(const zeb::IZEBView& view,
                                               const zeb::IZEBRecord& record) {
  return Neighbour(view, record, -1);
}

std::shared_ptr<zeb::IZEBRecord> GetNextRecord(const zeb::IZEBView& view,
                                               const zeb::IZEBRecord& record) {
  return Neighbour(view, record, 1);
}

}  // namespace mxt::MXTFloorRegionFunc
