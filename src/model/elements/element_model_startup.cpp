#include "model/elements/element_model_startup.h"

#include "model/core/edo_reference_manager.h"
#include "model/core/model_startup.h"
#include "model/elements/generic_elements.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/shape_factory.h"

namespace mxt::MXTElementModelStartup {

void Initialize() {
  MXTModelStartup::Initialize();
  TEdgeInfoFactroy::RegisterEdgeInfos();
  TFaceElevInfoFactroy::RegisterFaceElevInfos();
  MXTShape::RegisterShapeFactories();
  MXTGenericElements::RegisterGenericElementClasses();
  MXTGenericElements::RegisterPlaceholderClasses();
}

void Finalize() {
  MXTElementDrawObj::FreeReferenceManagers();
  MXTModelStartup::Finalize();
}

}  // namespace mxt::MXTElementModelStartup
