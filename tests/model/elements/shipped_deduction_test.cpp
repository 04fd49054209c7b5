// With the shipped dictionaries and the program's element classes, a loaded wall loses the
// door placed in it, and a slab the column it stands on.

#include <gtest/gtest.h>

#include <optional>

#include "base/file_utils.h"
#include "engine/engine.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_container.h"
#include "model/core/services_fixture.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/generic_elements.h"
#include "model/elements/model_wiring.h"

namespace mxt::test {
namespace {

TEST(ShippedDeduction, WallLosesItsDoorAndSlabItsColumn) {
  const std::string sysInfo = base::GetExePath() + "data/SysInfo.ZEB";
  if (!base::FileExists(sysInfo)) GTEST_SKIP() << "no shipped models beside the tests";
  MXTElementModelStartup::Initialize();
  // The shapes below carry the elements' sizes; the wall, door, slab and column classes
  // would read them from properties this model has not got, so the plain class stands in.
  std::optional<TEDOClassStandIns> standIns;
  standIns.emplace();
  for (int type : {0, 4, 19, 25})
    standIns->Set(MXTElementDrawObj::EDOClassOf<TMXTPlainModelEdo>("TMXTPlainModelEdo"), type);
  // Shapes by their GeoData text, in place of real shape records.
  MXTZEBLoadDAO::SetShapeHooks(
      {[](base::TStream& stream, std::shared_ptr<IPropValues>) -> std::unique_ptr<TMXTShape> {
         std::string text(static_cast<std::size_t>(stream.Size()), '\0');
         stream.ReadBuffer(text.data(), text.size());
         if (text == "wall")
           return std::make_unique<TTestLineShape>(geom::THVNVector2d(0, 0),
                                                   geom::THVNVector2d(4000, 0), 240, 0, 3000);
         if (text == "door")
           return std::make_unique<TTestPointShape>(geom::THVNVector2d(2000, 0), 900, 240, 0, 2100);
         if (text == "slab")
           return std::make_unique<TTestFaceShape>(Rect(-1000, -1000, 5000, 5000), 2880, 3000);
         if (text == "column")
           return std::make_unique<TTestPointShape>(geom::THVNVector2d(3000, 3000), 400, 400, 0,
                                                    3000);
         return nullptr;
       },
       nullptr, nullptr});
  auto model = ServiceModel({{1, 1, 0.0, 3.0}}, false);
  struct TItem {
    int ID, Type;
    const char* Geo;
    int Parent;
  };
  for (auto item : std::vector<TItem>{
           {1, 0, "wall", -1}, {2, 4, "door", 1}, {3, 19, "slab", -1}, {4, 25, "column", -1}}) {
    AddRow(*model->FindTable("Business", "Element"), {{"ID", item.ID},
                                                      {"ElementTypeID", item.Type},
                                                      {"FloorID", 1},
                                                      {"Description", "E"},
                                                      {"UnitFlag", false}});
    AddRow(*model->FindTable("Business", "ElementDrawObj"),
           {{"ID", item.ID},
            {"ElementID", item.ID},
            {"FloorID", 1},
            {"OtherInfo", 0},
            {"GeoData", base::Variant::FromBytes(item.Geo)},
            {"EDOPID", item.Parent < 0 ? base::Variant() : base::Variant(item.Parent)}});
  }
  TMXTZEBDataSource source;
  source.Model = model;
  source.SysInfoModel = Engine()->CreateModel(false);
  Engine()->GetLoader()->Load(sysInfo, *source.SysInfoModel);
  source.SysInfoModel->SetState(zeb::TZEBState::Ready);
  {
    TMXTEDOContainer container(source, true, nullptr, "ProjData.ZEB", nullptr);
    TMXTModelWiring wiring(model, container, nullptr);
    auto volume = [&](int id) {
      auto* edo = dynamic_cast<TMXTCustomModelEdo*>(container.LoadEDOByID(id));
      auto body = edo ? edo->BuildCalcBody(false, false, 0) : nullptr;
      return body ? body->GetVolume() : -1.0;
    };
    EXPECT_NEAR(volume(1), 4000.0 * 240 * 3000 - 900.0 * 240 * 2100, 1);
    EXPECT_NEAR(volume(3), 6000.0 * 6000 * 120 - 400.0 * 400 * 120, 1);
    EXPECT_NEAR(volume(4), 400.0 * 400 * 3000, 1);  // the column keeps its body
  }
  MXTZEBLoadDAO::SetShapeHooks({});
  standIns.reset();
  MXTElementModelStartup::Finalize();
}

}  // namespace
}  // namespace mxt::test
