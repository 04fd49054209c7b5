#pragma once

// The parametric swing (bay) window (type 10): its parts stand on the floor's structural
// elevation raised by the window's "AboveFloorHeight".

#include "model/param/param_element.h"

namespace mxt {

class TMXTParamSwingWinEDO : public TMXTParamElementDrawObj {
 public:
  static constexpr std::int32_t kTypeID = 10;

  // The inherited load, then "AboveFloorHeight", and the parts moved to the new elevation.
  void LoadProps(IPropValues* propValues) override;
  // The floor's structural elevation (mm) + AboveFloorHeight; without a floor row the
  // insertion point's stored z + AboveFloorHeight.
  double GetBaseElev() const override;
  double GetAboveFloorHeight() const { return FAboveFloorHeight; }

 private:
  double FAboveFloorHeight = 0;
};

namespace MXTParamSwingWin {
// The swing window's class for type 10, ahead of the frame's (the first registration wins).
void RegisterParamSwingWinClass();
}  // namespace MXTParamSwingWin

}  // namespace mxt
