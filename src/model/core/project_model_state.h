#pragma once

// The model state of an open takeoff project, as the model services read it: the current
// floor and element type, the sub-layer per type, and the offset setting used when an
// element is placed by axis intersection. The takeoff project implements it.

#include <cstdint>
#include <memory>
#include <vector>

namespace zeb {
class IZEBRecord;
}

namespace mxt {

// Kind 1: Cartesian offset (FirstValue dx, SecondValue dy, mm); 2: polar offset (FirstValue
// distance in mm, SecondValue angle in degrees); any other value: no offset. Value and Flag
// belong to the placing tools and are handed on unchanged.
struct TMXTOffsetSetting {
  std::int32_t FirstValue = 0;
  std::int32_t SecondValue = 0;
  double Value = 0;
  std::uint8_t Kind = 0;
  std::uint8_t Flag = 0;
};

class IMXTProjectModelState {
 public:
  virtual ~IMXTProjectModelState() = default;
  // -1 when none.
  virtual std::int32_t GetCurElementTypeID() const = 0;
  // The current floor's Floor row; nil when none.
  virtual std::shared_ptr<zeb::IZEBRecord> GetCurFloorRecord() const = 0;
  // A copy of the setting last stored.
  virtual TMXTOffsetSetting GetOffsetSetting() const = 0;
  virtual std::uint8_t GetSubLayer(std::int32_t elementTypeID) const = 0;
  // The floors shown together with the floor (of the other regions); none by default.
  virtual std::vector<std::int32_t> GetDisplayFloors(std::int32_t /*floorID*/) { return {}; }
  // The views look straight down on the plan; false by default.
  virtual bool GetIsTopView() const { return false; }
  // The slope-display switches of the views, one per family of element types with sloped
  // tops: 0 slabs, precast and spiral slabs, flights, floor finishes and roofs; 1 rafts;
  // 2 beddings; 3 excavated earth; 4 excavated-earth backfill and its units. Off by default.
  virtual bool GetSlopeDisplay(int /*family*/) const { return false; }
  // The views write the values of special edges: 0 floor-finish edges, 1 roof edges. Off by
  // default.
  virtual bool GetEdgeValueDisplay(int /*which*/) const { return false; }
};

}  // namespace mxt
