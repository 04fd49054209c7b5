#include <gtest/gtest.h>

#include "base/exception.h"
#include "base/format.h"
#include "model/core/edo_materials.h"
#include "model/core/takeoff_fixture.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

// Values holding a material, strict like the real ones.
class THostMaterialValues : public TMapPropValues {
 public:
  explicit THostMaterialValues(const char* material) : FMaterial(material ? material : "") {
    FHas = material != nullptr;
  }
  std::string GetString(std::string_view name) const override {
    if (name != "Material" || !FHas)
      throw base::Exception(base::Format(kPropNotFoundMessage, {std::string(name)}));
    return FMaterial;
  }
  bool IsNull(std::string_view name) const override { return name != "Material" || !FHas; }

 private:
  std::string FMaterial;
  bool FHas;
};

class HostMaterial : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = Model->CreateDatabase("Business");
    auto match = db->CreateTable("MatchMaterial")->Schema();
    Key(*match, "ID");
    Data(*match, "SubjectElementTypeID", kInt);
    Data(*match, "ObjectElementTypeID", kInt);
    Data(*match, "SubjectMaterial", kShort);
    Data(*match, "ObjectMaterial", kShort);
    auto dict = db->CreateTable("MaterialDict")->Schema();
    Key(*dict, "ID");
    Data(*dict, "ElementTypeID", kInt);
    Data(*dict, "Description", kShort);
    Key(*db->CreateTable("Element")->Schema(), "ID");
    Model->SetState(zeb::TZEBState::Ready);
    for (auto [subject, object, from, to] :
         std::vector<std::tuple<int, int, const char*, const char*>>{
             {0, 37, "现浇混凝土", "混凝土"}, {86, 36, "砖", "砼"}})
      AddRow(*db->TableByName("MatchMaterial"), {{"SubjectElementTypeID", subject},
                                                 {"ObjectElementTypeID", object},
                                                 {"SubjectMaterial", from},
                                                 {"ObjectMaterial", to}});
    AddRow(*db->TableByName("MaterialDict"), {{"ElementTypeID", 37}, {"Description", "瓷砖"}});
    Row = AddRow(*db->TableByName("Element"), {{"ID", 1}});
  }
  void TearDown() override { MXTEDOCommon::SetNearestLayerFinder(nullptr); }

  TTestEDO& Make(int type, const char* material, TMXTElementDrawObj* parent = nullptr) {
    auto values = std::make_shared<THostMaterialValues>(material);
    values->ElementRecord = Row;
    auto edo = std::make_unique<TTestEDO>();
    edo->Create(parent, nullptr, values);
    edo->SetElementTypeID(type);
    Items.push_back(std::move(edo));
    return *Items.back();
  }

  std::shared_ptr<zeb::IZEBModel> Model = Engine()->CreateModel(false);
  std::shared_ptr<zeb::IZEBRecord> Row;
  std::vector<std::unique_ptr<TTestEDO>> Items;
};

TEST_F(HostMaterial, FinishesTakeTheirHostsMatchedMaterial) {
  auto& concreteWall = Make(0, "现浇混凝土");
  auto& brickWall = Make(0, "砖");
  EXPECT_TRUE(MXTEDOCommon::IsConcreteElement(concreteWall));
  EXPECT_FALSE(MXTEDOCommon::IsConcreteElement(brickWall));
  EXPECT_TRUE(
      MXTEDOCommon::IsConcreteElement(Make(37, nullptr, &concreteWall)));  // matched: 混凝土
  EXPECT_FALSE(MXTEDOCommon::IsConcreteElement(Make(37, nullptr, &brickWall)));  // dictionary: 瓷砖
  EXPECT_FALSE(MXTEDOCommon::IsConcreteElement(Make(37, "砖", &concreteWall)));  // its own material

  // On an insulating wall the nearest layer is the subject, as type 86.
  auto& insulating = Make(1, "保温");
  auto& layer = Make(86, "砖");
  MXTEDOCommon::SetNearestLayerFinder(
      [&](TMXTElementDrawObj&, const TMXTElementDrawObj&) { return &layer; });
  std::string material;
  MXTEDOCommon::GetFinishHostMaterial(Make(36, nullptr, &insulating), material);
  EXPECT_EQ(material, "砼");

  auto& bare = Make(0, nullptr);
  EXPECT_THROW(MXTEDOCommon::GetFinishHostMaterial(Make(36, nullptr, &bare), material),
               base::Exception);
}

}  // namespace
}  // namespace mxt::test
