// The common property record of earthwork counts a slope factor as differing when the edges
// of one element disagree about it (the edge attributes are read through the start-up hook).

#include <gtest/gtest.h>

#include "engine/table.h"
#include "model/core/project_model_state.h"
#include "model/core/selection_set.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/element_model_startup.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"

namespace mxt::test {
namespace {

// Answers the selection service's questions about the project with fixed values. The current
// element type is 40, the same number the test gives its dictionary row and its elements, and the
// floor is whatever the test puts in Floor.
class TFloorState : public IMXTProjectModelState {
 public:
  std::int32_t GetCurElementTypeID() const override { return 40; }
  std::shared_ptr<zeb::IZEBRecord> GetCurFloorRecord() const override { return Floor; }
  TMXTOffsetSetting GetOffsetSetting() const override { return {}; }
  std::uint8_t GetSubLayer(std::int32_t) const override { return 0; }
  std::shared_ptr<zeb::IZEBRecord> Floor;
};

TEST(EdgeValues, EarthworkSlopeFactorsDifferWhenTheEdgesDisagree) {
  MXTElementModelStartup::Initialize();
  auto model = TakeoffModel();
  // Tables and fields are declared while the model is in the Design state; rows are added only
  // after it has gone back to Ready.
  model->SetState(zeb::TZEBState::Design);
  auto db = model->DatabaseByName("Business");
  auto common = db->CreateTable("ExcavatedEarth")->Schema();
  Data(*common, "Code", kShort);
  Data(*common, "SlopeFactor", kFloat);
  auto geo = db->CreateTable("ExcavatedEarth_GEO")->Schema();
  Key(*geo, "ID");
  Ref(*geo, "ElementID", "Element");
  Data(*geo, "SlopeFactor", kFloat);
  model->SetState(zeb::TZEBState::Ready);
  AddRow(*model->FindTable("Business", "ExcavatedEarth"), {{"Code", "ExcavatedEarth"}});
  AddRow(*model->FindTable("Business", "ElementTypeDict"),
         {{"ID", 40}, {"Code", "ExcavatedEarth"}});

  auto state = std::make_shared<TFloorState>();
  state->Floor = model->FindTable("Business", "Floor")->ByID(1);
  TMXTEDOSelSetService service(std::make_shared<TMXTNullDisplayStyleService>(), state, nullptr,
                               [](TMXTElementDrawObj&, bool) {});
  service.SetSelMode(0);
  std::vector<std::unique_ptr<TTestEDO>> pits;
  // Both pits store 0.5 in their own row. Pit 1 has edges of 0.5 throughout and pit 2 has 0.5,
  // 0.75, 0.5, 0.5, so only the edges can make the results differ.
  for (int id : {1, 2}) {
    auto rows = AddElement(*model, id, 40, 1, "TF" + std::to_string(id));
    AddRow(*model->FindTable("Business", "ExcavatedEarth_GEO"),
           {{"ElementID", id}, {"SlopeFactor", 0.5}});
    auto face = std::make_unique<TMXTFaceShape>();
    geom::THVNMultiPolygon2d outline;
    outline.Add(geom::THVNPolygon2d::FromBox({0, 0, 4000, 3000}));
    face->SetOutline(std::make_unique<geom::THVNMultiPolygon2d>(outline));
    // Runs after the outline is set and before the edges are filled; the box has four sides,
    // matching indices 0 to 3 below.
    face->SyncEdgeInfoCount();
    for (int i = 0; i < 4; ++i) {
      auto edge = std::make_unique<TSlopeFactorEdgeInfo>();
      edge->SetSlopeFactor(id == 2 && i == 1 ? 0.75f : 0.5f);  // pit 2 is steeper on one side
      face->SetEdgeInfo(i, std::move(edge));
    }
    pits.push_back(MakeEDO(rows, nullptr, nullptr, std::move(face)));
    pits.back()->SetElementTypeID(40);
  }
  // Looks the record up on each call, so a check sees the state after the latest refresh.
  auto tagOfSlope = [&] { return service.GetPropRecord()->Field("SlopeFactor")->Schema()->Tag(); };
  service.Add(pits[0].get(), false);
  service.RefreshPropRecord();
  EXPECT_EQ(tagOfSlope(), 0);
  // Pit 2 has to be judged alone, or a difference between the two pits could pass for one between
  // edges.
  service.Clear();
  service.Add(pits[1].get(), false);
  service.RefreshPropRecord();
  EXPECT_EQ(tagOfSlope(), 1);  // one edge disagrees with the first
  // The pits are declared after the service and so are destroyed before it; the selection is
  // emptied while they still exist.
  service.Clear();
  MXTElementModelStartup::Finalize();
}

}  // namespace
}  // namespace mxt::test
