/*
 * Brings the element model up and takes it down again. Initialize runs the core start-up,
 * registers the edge, elevation and shape factories and the element classes, and installs hooks
 * through which other code reaches element functions, such as room clean-up, line merging and roof
 * refitting. Finalize clears hooks and ends with the core's own shutdown. The hooks stay set
 * between the two calls, so the calls belong in pairs.
 */
#include "model/elements/element_model_startup.h"

#include <string>
#include <vector>

#include "model/core/check_error_list.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/model_startup.h"
#include "model/core/selection_set.h"
#include "model/elements/arch_profiles.h"
#include "model/elements/assit_axis.h"
#include "model/elements/attached_elements.h"
#include "model/elements/beam_elements.h"
#include "model/elements/bedding_elements.h"
#include "model/elements/ceiling_elements.h"
#include "model/elements/column_elements.h"
#include "model/elements/earthwork_elements.h"
#include "model/elements/element_split.h"
#include "model/elements/floor_finish_elements.h"
#include "model/elements/foundation_elements.h"
#include "model/elements/generic_elements.h"
#include "model/elements/insulating_layer_elements.h"
#include "model/elements/lintel_elements.h"
#include "model/elements/opening_elements.h"
#include "model/elements/parapet_elements.h"
#include "model/elements/plan_mark_elements.h"
#include "model/elements/plate_elements.h"
#include "model/elements/polyline_operator.h"
#include "model/elements/post_cast_strip.h"
#include "model/elements/raft_elements.h"
#include "model/elements/roof_elements.h"
#include "model/elements/room_element.h"
#include "model/elements/slab_elements.h"
#include "model/elements/stair_elements.h"
#include "model/elements/sump_elements.h"
#include "model/elements/unit_records.h"
#include "model/elements/wall_elements.h"
#include "model/elements/wall_finish_elements.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_factory.h"

namespace mxt::MXTElementModelStartup {

namespace {

// What the common property record compares edge by edge (see TMXTEdgeValues).
std::vector<double> EdgeValues(const TMXTElementDrawObj& edo, const std::string& name,
                               double fallback) {
  std::vector<double> values;
  // A face is looked for first and a point shape only without one; any other shape gives an empty
  // list.
  auto* face = dynamic_cast<TMXTFaceShape*>(edo.GetShape());
  auto* point = face ? nullptr : dynamic_cast<TMXTPointShape*>(edo.GetShape());
  // Working face widths are read from faces only, so a point shape gives an empty list for that
  // name.
  if ((!face && !point) || (name == "WorkingFaceWidth" && !face)) return values;
  const int count = face ? face->GetEdgeInfoCount() : point->GetEdgeInfoCount();
  const bool slope = name == "SlopeFactor" || name == "WorkingFaceWidth";
  for (int i = 0; i < count; ++i) {
    IEdgeInfo* info = face ? face->GetEdgeInfo(i) : point->GetEdgeInfo(i);
    if (slope) {
      // Edges without slope data add nothing, so the list can be shorter than the edge count and
      // its positions need not match edge numbers.
      if (auto* edge = dynamic_cast<ISlopeFactorEdgeInfo*>(info))
        values.push_back(name == "SlopeFactor" ? edge->GetSlopeFactor()
                                               : edge->GetWorkingFaceWidth());
      continue;
    }
    // Here each edge adds exactly one value, which keeps positions equal to edge numbers. With
    // stored values 200 and 50, "Outside" gives 50 and any other name 200; an edge without that
    // value gives the fallback.
    auto* sump = dynamic_cast<ISumpEdgeInfo*>(info);
    const std::size_t at = name == "Outside" ? 1 : 0;
    values.push_back(sump && at < sump->GetValues().size() ? sump->GetValues()[at] : fallback);
  }
  return values;
}

}  // namespace

// The core start-up comes first, as its counterpart comes last in Finalize. The shared factories
// follow before any element class is registered.
void Initialize() {
  MXTModelStartup::Initialize();
  TEdgeInfoFactroy::RegisterEdgeInfos();
  TFaceElevInfoFactroy::RegisterFaceElevInfos();
  MXTShape::RegisterShapeFactories();
  MXTEDOCommon::InstallArchSectionBuilder();
  MXTRoomElements::RegisterRoomClasses();
  // Walls, columns and parapets clean up the rooms they bound when they change or go.
  MXTRoomElements::SetRoomCollector(&MXTRoomElements::CollectRoomsNamingEDO);
  // Merging line elements joins them through the node net.
  MXTEDOCommon::SetPolyLineNetFactory(&MXTPolyLine::CreateNodeNet);
  MXTGenericElements::RegisterGenericElementClasses();
  MXTAxisElements::RegisterAxisClasses();
  MXTWallElements::RegisterWallClasses();
  MXTWallElements::InstallNearestLayerFinder();
  MXTColumnElements::RegisterColumnClasses();
  MXTEarthwork::RegisterEarthworkClasses();
  MXTOpeningElements::RegisterOpeningClasses();
  MXTBeamElements::RegisterBeamClasses();
  MXTWallFinishElements::RegisterWallFinishClasses();
  MXTSlabElements::RegisterSlabClasses();
  MXTFloorFinishElements::RegisterFloorFinishClasses();
  MXTCeilingElements::RegisterCeilingClasses();
  MXTAttachedEDOs::InstallRoomFinishPlacer();
  MXTFoundationElements::RegisterFoundationClasses();
  MXTRaftElements::RegisterRaftClasses();
  MXTSumpElements::RegisterSumpClasses();
  MXTBeddingElements::RegisterBeddingClasses();
  MXTPlateElements::RegisterPlateClasses();
  MXTRoofElements::RegisterRoofClasses();
  // Lets a roof be split by its hosts again without the roof class calling the split helper
  // directly. The error list is local to the call, so its entries are dropped on return.
  TMXTRoofEDO::SetHostRefitter([](TMXTElementDrawObj& roof) {
    TMXTCheckEDOErrList errors;  // a refit after an edit reports nothing of its own
    TMXTEDOSplitHelper::SplitByHosts(roof, true, &errors);
  });
  MXTInsulatingLayerElements::RegisterInsulatingLayerClasses();
  MXTParapetElements::RegisterParapetClasses();
  MXTLintelElements::RegisterLintelClasses();
  MXTPostCastStrip::RegisterPostCastStripClass();
  MXTPlanMarkElements::RegisterPlanMarkClasses();
  MXTStairElements::RegisterStairClasses();
  MXTUnitRecords::Install();
  // Hands the local function above to the property comparison; Finalize takes it back first.
  SetEdgeValuesHook(EdgeValues);
}

// Hooks are cleared before the reference managers are freed and the core shuts down, so that
// nothing called in those last steps reaches element code through them.
void Finalize() {
  SetEdgeValuesHook(nullptr);
  MXTColumnElements::DropDeferredLists();
  MXTRoomElements::SetRoomCollector(nullptr);
  // From here on CreatePolyLineNet returns null, and merging line elements joins nothing.
  MXTEDOCommon::SetPolyLineNetFactory(nullptr);
  MXTWallElements::UninstallNearestLayerFinder();
  TMXTRoofEDO::SetHostRefitter(nullptr);
  MXTUnitRecords::Uninstall();
  MXTAxisElements::UnregisterAxisClasses();
  MXTElementDrawObj::FreeReferenceManagers();
  MXTModelStartup::Finalize();
}

}  // namespace mxt::MXTElementModelStartup
