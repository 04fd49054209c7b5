#pragma once

// Region assignment. A takeoff model may divide its plan into regions: region elements
// (type 78) drawn on a floor, each with its own list of floors (a Floor row's "RegionID" is
// the ElementID of its region element). An element belongs to the floor of the innermost
// region whose outline holds it, at the elevation of the floor it was drawn on. When a region
// is added or removed, the elements around it are assigned again.
//
// One TMXTRegionFunc serves one model: it keeps the live view of that model's region rows,
// so that two models open side by side never see each other's regions.

#include <cstdint>
#include <memory>

namespace zeb {
class IZEBTable;
class IZEBView;
}  // namespace zeb

namespace mxt {

class IMXTEDOBoxTreeService;
class TMXTElementDrawObj;

class TMXTRegionFunc {
 public:
  // edoTable, floorTable: "ElementDrawObj" and "Floor" of the model.
  TMXTRegionFunc(std::shared_ptr<zeb::IZEBTable> edoTable,
                 std::shared_ptr<zeb::IZEBTable> floorTable);
  ~TMXTRegionFunc();
  TMXTRegionFunc(const TMXTRegionFunc&) = delete;
  TMXTRegionFunc& operator=(const TMXTRegionFunc&) = delete;

  // Assigns again every element found in the region's plan box, except while the model is
  // loading. floorID: the current floor.
  void OnRegionAdded(TMXTElementDrawObj& region, IMXTEDOBoxTreeService& boxTree,
                     std::int32_t floorID);
  void OnRegionRemoved(TMXTElementDrawObj& region, IMXTEDOBoxTreeService& boxTree,
                       std::int32_t floorID);
  // Decides the element's floor and sets it when it changes. With force: answers whether
  // the element's floor changed. Without force: whether a floor was decided.
  bool AssignRegion(bool force, std::int32_t floorID, TMXTElementDrawObj& edo);

  // Types whose elements keep their floor.
  static bool IsNeverReassigned(std::int32_t typeID);

 private:
  struct TRegionFloor {
    bool Found = true;
    bool Changed = true;
    std::int32_t FloorID = -1;
  };
  void Reassign(TMXTElementDrawObj& region, IMXTEDOBoxTreeService& boxTree, std::int32_t floorID,
                bool added);
  zeb::IZEBView& Regions();
  TRegionFloor FindRegionFloor(std::int32_t floorID, const TMXTElementDrawObj& edo);

  std::shared_ptr<zeb::IZEBTable> FEDOTable;
  std::shared_ptr<zeb::IZEBTable> FFloorTable;
  std::shared_ptr<zeb::IZEBView> FRegions;
};

}  // namespace mxt
