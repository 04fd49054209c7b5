/*
 * Checks where a finish without a material of its own gets one: from its host's material through
 * the MatchMaterial pairs, or from the MaterialDict description when no pair fits. On an
 * insulating wall, type 1, a layer of type 86 takes the wall's place as subject. The first test
 * installs its own function for finding that layer, while the second uses the one from program
 * start with real wall classes and line geometry. That function is shared state outside the
 * fixture, so TearDown resets it after each test.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/exception.h"
#include "base/format.h"
#include "geom/curve.h"
#include "model/core/edo_materials.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/element_test_helpers.h"
#include "model/elements/wall_elements.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

// Values holding a material, strict like the real ones.
class THostMaterialValues : public TMapPropValues {
 public:
  // A null pointer means the element has no material at all, which differs from an empty one. FHas
  // keeps the two apart, since a std::string cannot be built from null.
  explicit THostMaterialValues(const char* material) : FMaterial(material ? material : "") {
    FHas = material != nullptr;
  }
  std::string GetString(std::string_view name) const override {
    if (name != "Material" || !FHas)
      throw base::Exception(base::Format(kPropNotFoundMessage, {std::string(name)}));
    return FMaterial;
  }
  // Uses the same condition as the throw in GetString, so a caller that asks here first does not
  // run into the exception.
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
    auto draws = db->CreateTable("ElementDrawObj")->Schema();
    Key(*draws, "ID");
    Data(*draws, "EDOPID", kInt);
    Model->SetState(zeb::TZEBState::Ready);
    // Each row turns a subject's material into the object's: a type 37 finish on a type 0 host of
    // 现浇混凝土 gets 混凝土, and a type 36 finish on a type 86 layer of 砖 gets 砼.
    for (auto [subject, object, from, to] :
         std::vector<std::tuple<int, int, const char*, const char*>>{
             {0, 37, "现浇混凝土", "混凝土"}, {86, 36, "砖", "砼"}})
      AddRow(*db->TableByName("MatchMaterial"), {{"SubjectElementTypeID", subject},
                                                 {"ObjectElementTypeID", object},
                                                 {"SubjectMaterial", from},
                                                 {"ObjectMaterial", to}});
    // Only type 37 has a description to fall back on; there is no row for type 36.
    AddRow(*db->TableByName("MaterialDict"), {{"ElementTypeID", 37}, {"Description", "瓷砖"}});
    Row = AddRow(*db->TableByName("Element"), {{"ID", 1}});
  }
  void TearDown() override { MXTEDOCommon::SetNearestLayerFinder(nullptr); }

  // Builds an element of the given type; a null material leaves it without one, so that its parent
  // has to supply it. Items holds pointers, so returned references, including those used as
  // parents, stay valid while the vector grows.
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
  // The pair for 砖 has subject type 86, not 0, so nothing matches this wall and the dictionary
  // decides.
  EXPECT_FALSE(MXTEDOCommon::IsConcreteElement(Make(37, nullptr, &brickWall)));  // dictionary: 瓷砖
  EXPECT_FALSE(MXTEDOCommon::IsConcreteElement(Make(37, "砖", &concreteWall)));  // its own material

  // On an insulating wall the nearest layer is the subject, as type 86.
  auto& insulating = Make(1, "保温");
  // The layer has no link to the wall; it is reached only through the function installed below.
  // The wall's own 保温 appears in no pair, so 砼 can come only from this layer's 砖.
  auto& layer = Make(86, "砖");
  // The lambda ignores its arguments and refers to a local of this test, so it must not be called
  // once the test has ended.
  MXTEDOCommon::SetNearestLayerFinder(
      [&](TMXTElementDrawObj&, const TMXTElementDrawObj&) { return &layer; });
  std::string material;
  MXTEDOCommon::GetFinishHostMaterial(Make(36, nullptr, &insulating), material);
  EXPECT_EQ(material, "砼");

  // Neither the finish nor its host has a material, so there is nothing to match, and the call has
  // to throw instead of handing back a value.
  auto& bare = Make(0, nullptr);
  EXPECT_THROW(MXTEDOCommon::GetFinishHostMaterial(Make(36, nullptr, &bare), material),
               base::Exception);
}

// Text values whose strings (the material) are read as the element's own.
class TLayerValues : public TTextValues {
 public:
  std::string GetString(std::string_view name) const override { return GetStoredString(name); }
  std::shared_ptr<zeb::IZEBRecord> GetEDORecord() const override { return EDO; }
  // Set for the layers only; the wall and the finishes leave it null.
  std::shared_ptr<zeb::IZEBRecord> EDO;
};

// The installed finder hands a finish on an insulating wall the layer nearest to the middle of
// its own line: finishes on the two faces of a two-layer wall take the two layers' materials.
TEST_F(HostMaterial, AFinishOnAnInsulatingWallTakesTheLayerNearestToItsLine) {
  MXTElementModelStartup::TScope elementModel;  // as the program starts
  // Adds a second pair from type 86 to type 36. With the fixture's pair for 砖, each of the two
  // layers now leads to a different result, which lets the test tell which one was chosen.
  for (auto [from, to] : std::vector<std::pair<const char*, const char*>>{{"岩棉", "保温砂浆"}})
    AddRow(*Model->Database(0)->TableByName("MatchMaterial"), {{"SubjectElementTypeID", 86},
                                                               {"ObjectElementTypeID", 36},
                                                               {"SubjectMaterial", from},
                                                               {"ObjectMaterial", to}});
  // The layers are the wall's sub-elements through their drawn rows.
  auto draws = Model->Database(0)->TableByName("ElementDrawObj");
  const auto lineAt = [](double y) {
    auto shape = std::make_unique<TMXTLineShape>();
    shape->SetLine(
        std::make_unique<geom::THVNLine2d>(geom::THVNVector2d(0, y), geom::THVNVector2d(6000, y)));
    return shape;
  };
  const auto values = [&](std::initializer_list<std::pair<const std::string, std::string>> texts,
                          int thickness) {
    auto v = std::make_shared<TLayerValues>();
    v->Texts = texts;
    v->Integers = {{"Thickness", thickness}};
    v->ElementRecord = Row;
    return v;
  };
  // A wall 100 thick along x, its axis on one face; layers of 30 (砖) and 70 (岩棉).
  auto wall = std::make_unique<TMXTInsulatingWallEDO>();
  {
    auto v = values({{"StartPtBottomElev", "0"},
                     {"StartPtTopElev", "3"},
                     {"EndPtBottomElev", "0"},
                     {"EndPtTopElev", "3"},
                     {"Material", "保温"}},
                    100);
    // An offset equal to the whole thickness of 100 puts the axis on a face, so the wall lies
    // entirely on one side of y = 0.
    v->Floats = {{"AxisOffset", 100}};
    wall->Create(nullptr, lineAt(0), v);
  }
  wall->SetElementTypeID(1);
  // Declared after the wall, so the layers and finishes, which have it as parent, are destroyed
  // before it.
  std::vector<std::unique_ptr<TMXTElementDrawObj>> parts;
  for (auto [material, thickness] :
       std::vector<std::pair<const char*, int>>{{"砖", 30}, {"岩棉", 70}}) {
    auto layer = std::make_unique<TMXTInsulatingWallUnitEDO>();
    auto v = values({{"Material", material}}, thickness);
    // The IDs come out as 1 and 2, because parts holds nothing but the layers made so far.
    v->EDO = AddRow(*draws, {{"ID", static_cast<int>(parts.size()) + 1}});
    layer->Create(wall.get(), nullptr, v);
    // Creating the layer with the wall as parent is one link; the wall is also given the layer's
    // drawn row, and that row must be the one the layer's values return.
    wall->AddSubEDORecord(v->EDO);
    layer->SetElementTypeID(86);
    layer->SetRefKind(3);
    parts.push_back(std::move(layer));
  }
  // Collected in a set because the test does not fix which side gets which material. If both
  // finishes took the same layer, the set would hold one entry and the comparison would fail.
  std::set<std::string> materials;
  // Both lines lie far outside the 100 thick wall, one on each side, so each has a different outer
  // layer nearest to it.
  for (const double y : {-800.0, 800.0}) {
    auto finish = std::make_unique<TTestEDO>();
    // The values carry no texts, so the finish has no material of its own and the lookup has to go
    // on to the wall's layers.
    finish->Create(wall.get(), lineAt(y), values({}, 0));
    finish->SetElementTypeID(36);
    std::string material;
    MXTEDOCommon::GetFinishHostMaterial(*finish, material);
    materials.insert(material);
    parts.push_back(std::move(finish));
  }
  EXPECT_EQ(materials, (std::set<std::string>{"砼", "保温砂浆"}));
}

}  // namespace
}  // namespace mxt::test
