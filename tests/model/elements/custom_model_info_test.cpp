#include <gtest/gtest.h>

#include "engine/table.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/custom_model_element.h"

namespace mxt::test {
namespace {

// A model element whose body is its outline over 3 m.
class TBoxEDO : public TMXTCustomModelEdo {
 public:
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool, double) override {
    return std::make_unique<geom::THVNPolyhedron3d>(geom::MakePrism(*GetShape()->GetOutline(), 0, 3000));
  }
};

TEST(CustomModelInfo, ListsIdsNamesPropertiesVolumeAndExtent) {
  auto model = TakeoffModel();
  auto hostRows = AddElement(*model, 1, 0, 1, "Q1");
  auto rows = AddElement(*model, 2, 0, 1, "Q2");
  TBoxEDO host, edo;
  host.Create(nullptr, std::make_unique<TTestShape>(5000), PropValuesOf(hostRows));
  edo.Create(&host, std::make_unique<TTestShape>(2000), PropValuesOf(rows));
  rows.Geo->SetValue("StartPtTopElev", "1+0.5");

  std::vector<std::pair<std::string, std::string>> listed;
  auto table = edo.GetInfoTable();
  for (const auto& node : *table) listed.emplace_back(node.Key, node.Value);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"图元ID", "20"},
      {"父图元ID", "10"},
      {"楼层", ""},
      {"名称", "Q2"},
      {"构件类型", "墙"},
      {"Width", "240"},
      {"Thickness", "240"},
      {"StartPtTopElev", "1+0.5(1.5)"},  // an expression also shows its value in metres
      {"Note", "edo"},                      // the element's own value, not the geo row's
      {"Material", "现浇混凝土"},
      {"Grade", "30"},
      {"体积", "1.2"},
      {"坐标信息", "0.0, 0.0, 2000.0, 200.0"}};
  EXPECT_EQ(listed, expected);
  // Without a parent there is no parent id; an elevation that does not evaluate is shown as
  // written.
  rows.Geo->SetValue("StartPtTopElev", "无此标高");
  edo.SetParentEDO(nullptr);
  auto info = edo.GetInfoTable();
  EXPECT_EQ(info->FindNode("父图元ID"), nullptr);
  EXPECT_EQ(info->ValueOf("StartPtTopElev"), "无此标高");
}

}  // namespace
}  // namespace mxt::test
