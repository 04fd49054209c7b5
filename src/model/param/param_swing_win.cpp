/*
 * Keeps a swing window's parts at the right height. LoadProps stores AboveFloorHeight, and
 * GetBaseElev adds it to the floor's elevation or, without that field, to the insertion point's z.
 */
#include "model/param/param_swing_win.h"

#include "engine/record.h"
#include "model/core/edo_class_registry.h"
#include "model/core/prop_values_intf.h"
#include "model/geometry/point_shape.h"

namespace mxt {

void TMXTParamSwingWinEDO::LoadProps(IPropValues* propValues) {
  TMXTParamElementDrawObj::LoadProps(propValues);
  FAboveFloorHeight = propValues && propValues->HasField("AboveFloorHeight") &&
                              !propValues->IsNull("AboveFloorHeight")
                          ? propValues->GetStoredFloat("AboveFloorHeight")
                          : 0;
  // Has to follow the assignment above, because GetBaseElev adds FAboveFloorHeight.
  TMXTParamEDOFunc::UpdateSubElevations(*this);
}

double TMXTParamSwingWinEDO::GetBaseElev() const {
  auto floor = GetFloorRecord();
  // The floor row holds metres: 3.3 with a height of 450 gives 3300 + 450 = 3750 mm.
  if (floor && floor->HasField("StructuralElevation"))
    return floor->GetAsFloat("StructuralElevation") * 1000 + FAboveFloorHeight;
  auto* point = dynamic_cast<TMXTPointShape*>(GetShape());
  return (point ? point->GetInsertPointZ() : 0) + FAboveFloorHeight;
}

namespace MXTParamSwingWin {

void RegisterParamSwingWinClass() {
  MXTElementDrawObj::RegisterParamEDOClass(
      MXTElementDrawObj::EDOClassOf<TMXTParamSwingWinEDO>("TMXTParamSwingWinEDO"),
      TMXTParamSwingWinEDO::kTypeID);
}

}  // namespace MXTParamSwingWin

}  // namespace mxt
