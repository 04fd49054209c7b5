#pragma once

// The floor manager of a takeoff project. A model can be divided into regions (Element rows
// of type 78) and every Floor row belongs to one through RegionID. A floor's display floors
// are the floors of the other regions shown with it: those at its height, kept per floor as a
// comma list in Business.OtherRegionDisplay (FloorID, DisplayFloorID, IsAuto) and cached here.
// GUI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zeb {
class IZEBModel;
class IZEBTable;
class IZEBView;
}  // namespace zeb

namespace mxt {

class TMXTProjectModelState;

using TMXTFloorIds = std::vector<std::int32_t>;

class TMXTFloorMgr {
 public:
  // The cache is loaded at once.
  TMXTFloorMgr(TMXTProjectModelState* modelState, std::shared_ptr<zeb::IZEBModel> model);

  // The floor's display floors, after giving the floor its OtherRegionDisplay row and
  // dropping ids of floors that no longer exist (unless the model is read-only).
  TMXTFloorIds GetDisplayFloors(std::int32_t floorId);
  // The floor of region regionId shown with the current floor; -1 when none.
  std::int32_t GetFloorOfRegion(std::int32_t regionId);
  // One floor per other region: the one that contains this floor's elevation.
  TMXTFloorIds ComputeDisplayFloors(std::int32_t floorId);
  // Sets the display floors by hand (IsAuto false) and fires RegionChanged.
  void SetDisplayFloors(std::int32_t floorId, const TMXTFloorIds& ids);
  // The floor of regionId in floorView whose height range holds the elevation of floorId;
  // floorId itself when none does or when floorId already lies in that region. False when
  // floorId is not in the view.
  bool MatchFloorInRegion(zeb::IZEBView& floorView, std::int32_t floorId, std::int32_t& matched,
                          std::int32_t regionId);
  // Mode 0: the floor; 1: the floor and its neighbours in its region; 2: every floor of its
  // region, in table order.
  TMXTFloorIds GetNeighbourFloors(zeb::IZEBTable& floorTable, std::int32_t mode,
                                  std::int32_t floorId);
  TMXTFloorIds GetNeighbourFloorsOfModel(zeb::IZEBModel& model, std::int32_t mode,
                                         std::int32_t floorId);
  bool IsRefreshed() const { return FRefreshed; }
  // Recomputes every automatic row whose floor exists (unless the model is read-only).
  void RefreshAutoDisplays();
  const std::string& GetText() const { return FText; }
  void SetText(const std::string& value) { FText = value; }

  static std::string JoinIds(const TMXTFloorIds& ids);
  // Raises the integer parser's error on a part that is no number; "" gives no ids.
  static TMXTFloorIds SplitIds(const std::string& text);

 private:
  void ReloadCache();
  std::shared_ptr<zeb::IZEBTable> Table(const char* name) const;

  TMXTProjectModelState* FModelState;
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::map<std::int32_t, TMXTFloorIds> FDisplayCache;
  bool FRefreshed = false;
  std::string FText;
};

}  // namespace mxt
