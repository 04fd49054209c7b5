#pragma once

// Neighbour floors within a floor's region, and stepping through the records of a view.
// Floors of one region follow each other in the Floor table; a row of another region, or
// the table's end, is where a region stops.

#include <cstdint>
#include <memory>

namespace zeb {
class IZEBTable;
class IZEBView;
class IZEBRecord;
}  // namespace zeb

namespace mxt::MXTFloorRegionFunc {

// The id of the row before (after) the floor's row when it lies in the same "RegionID";
// -1 when the floor is missing, is the first (last) row, or the neighbour row belongs to
// another region.
std::int32_t GetLowerFloorID(const zeb::IZEBTable& floors, std::int32_t floorID);
std::int32_t GetUpperFloorID(const zeb::IZEBTable& floors, std::int32_t floorID);
bool IsLowestFloorInRegion(const zeb::IZEBTable& floors, std::int32_t floorID);
bool IsTopFloorInRegion(const zeb::IZEBTable& floors, std::int32_t floorID);
// "StructuralElevation" as stored (metres); 0 for a missing floor.
double GetStructuralElevation(const zeb::IZEBTable& floors, std::int32_t floorID);
// The record before (after) the given one in the view's order; nil at the first (last)
// position or when the record is not in the view.
std::shared_ptr<zeb::IZEBRecord> GetPrevRecord(const zeb::IZEBView& view,
                                               const zeb::IZEBRecord& record);
std::shared_ptr<zeb::IZEBRecord> GetNextRecord(const zeb::IZEBView& view,
                                               const zeb::IZEBRecord& record);

}  // namespace mxt::MXTFloorRegionFunc
