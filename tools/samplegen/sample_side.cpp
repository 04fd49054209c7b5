#include "sample_side.h"

#include "engine/engine.h"
#include "engine/model.h"
#include "model/core/edo_container.h"
#include "model/elements/generic_elements.h"
#include "model/elements/model_wiring.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/shape_factory.h"

namespace samplegen {

namespace {

std::shared_ptr<zeb::IZEBModel> Load(zeb::IZEBEngine& engine, const std::string& file) {
  auto model = engine.CreateModel(false);
  engine.GetLoader()->Load(file, *model);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

}  // namespace

void RegisterElementModel() {
  mxt::TEdgeInfoFactroy::RegisterEdgeInfos();
  mxt::TFaceElevInfoFactroy::RegisterFaceElevInfos();
  mxt::MXTShape::RegisterShapeFactories();
  mxt::MXTGenericElements::RegisterGenericElementClasses();
  mxt::MXTGenericElements::RegisterPlaceholderClasses();
}

TSampleSide::TSampleSide(zeb::IZEBEngine& engine, const std::string& file,
                         const std::string& sysInfo, bool isMain)
    : FModel(Load(engine, file)) {
  FSections = std::make_unique<TSampleSections>(*FModel);
  FSource.Model = FModel;
  FSource.SysInfoModel = Load(engine, sysInfo);
  FContainer = std::make_unique<mxt::TMXTEDOContainer>(FSource, isMain, nullptr, file, nullptr);
  FWiring = std::make_unique<mxt::TMXTModelWiring>(FModel, *FContainer, nullptr);
}

// The wiring goes before the elements, the elements before the sections they point to.
TSampleSide::~TSampleSide() {
  FWiring.reset();
  FContainer.reset();
  FSections.reset();
}

}  // namespace samplegen
