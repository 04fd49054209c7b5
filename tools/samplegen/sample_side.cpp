#include "sample_side.h"

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/edo_container.h"
#include "model/elements/model_wiring.h"
#include "model/param/element_section_builder.h"
#include "sample_level.h"

namespace samplegen {

namespace {

std::shared_ptr<zeb::IZEBModel> Load(zeb::IZEBEngine& engine, const std::string& file) {
  auto model = engine.CreateModel(false);
  engine.GetLoader()->Load(file, *model);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

}  // namespace

TSampleSide::TSampleSide(zeb::IZEBEngine& engine, const std::string& file,
                         const std::string& sysInfo, bool isMain)
    : FModel(Load(engine, file)) {
  FSource.Model = FModel;
  FSource.SysInfoModel = Load(engine, sysInfo);
  // Each drawing reads its own elevations from its PropData, as the program reads a side.
  FSource.PropSchemaModel = LoadCurrentLayouts();
  FSource.PropSchema = FSource.PropSchemaModel->Database(0);
  for (const auto& error : mxt::MXTElementSectionBuilder::BuildAllSections(FSource))
    FSectionErrors.push_back(std::to_string(error.ElementID) + ": " + error.Message);
  FContainer = std::make_unique<mxt::TMXTEDOContainer>(FSource, isMain, nullptr, file, nullptr);
  FWiring = std::make_unique<mxt::TMXTModelWiring>(FModel, *FContainer, nullptr);
}

// The wiring goes before the elements, the elements before the sections they point to.
TSampleSide::~TSampleSide() {
  FWiring.reset();
  FContainer.reset();
  mxt::MXTElementSectionBuilder::FreeSections(FSource);
}

}  // namespace samplegen
