#include "sample_side.h"

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/polygon.h"
#include "model/core/edo_container.h"
#include "model/core/multi_select_data.h"
#include "model/elements/model_wiring.h"
#include "model/param/element_section_builder.h"

namespace samplegen {

namespace {

std::shared_ptr<zeb::IZEBModel> Load(zeb::IZEBEngine& engine, const std::string& file) {
  auto model = engine.CreateModel(false);
  engine.GetLoader()->Load(file, *model);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

// Doors and windows: a rectangular section of their opening width and height, where the
// shipped section field schema names no fields for them (it lists the types whose section
// fields are SectionWidth and SectionHeight). Owned by the row like the builder's sections.
void AttachOpeningSections(zeb::IZEBModel& model) {
  auto elements = model.FindTable("Business.Element");
  for (const char* table : {"Business.Door_GEO", "Business.Window_GEO"}) {
    auto geo = model.FindTable(table);
    for (int i = 0; geo && elements && i < geo->Count(); ++i) {
      auto row = geo->Item(i);
      auto element = elements->ByID(row->GetAsInteger("ElementID"));
      if (!element || element->UserObject() || row->GetAsInteger("SectionTypeID") != 0) continue;
      const double w = row->GetAsInteger("OpeningWidth"), h = row->GetAsInteger("OpeningHeight");
      auto polygon = std::make_unique<geom::THVNMultiPolygon2d>();
      polygon->Add(geom::THVNPolygon2d::FromBox({-w / 2, -h / 2, w / 2, h / 2}));
      element->SetUserObject(new mxt::TMXTMultiPolygon2dEx(std::move(polygon), {}));
    }
  }
}

}  // namespace

TSampleSide::TSampleSide(zeb::IZEBEngine& engine, const std::string& file,
                         const std::string& sysInfo, bool isMain)
    : FModel(Load(engine, file)) {
  FSource.Model = FModel;
  FSource.SysInfoModel = Load(engine, sysInfo);
  for (const auto& error : mxt::MXTElementSectionBuilder::BuildAllSections(FSource))
    FSectionErrors.push_back(std::to_string(error.ElementID) + ": " + error.Message);
  AttachOpeningSections(*FModel);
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
