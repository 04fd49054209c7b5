#pragma once

// Element type ids of the takeoff model that the sample plan draws and books quantities for;
// one list, so that the plan and the quantities cannot disagree.

namespace samplegen {

inline constexpr int kWall = 0, kDoor = 4, kWindow = 5, kBeam = 15, kSlab = 19, kColumn = 25,
                     kRoom = 32, kFloorFinish = 33, kCeiling = 34, kWallFaceFinish = 36,
                     kSkirting = 38, kColumnFinish = 39, kParapet = 69;

}  // namespace samplegen
