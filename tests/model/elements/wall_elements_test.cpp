#include "model/elements/wall_elements.h"

#include <gtest/gtest.h>

#include "base/variant.h"
#include "geom/curve.h"
#include "geom/solid_polyhedron.h"
#include "model/core/box_tree_service.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_prop_values.h"
#include "model/core/edo_validation.h"
#include "model/core/services_fixture.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/column_elements.h"
#include "model/elements/element_test_helpers.h"
#include "model/geometry/line_calculator.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

// Text values that belong to rows of a model, so that box queries find their element.
class TRowTextValues : public TTextValues {
 public:
  std::shared_ptr<zeb::IZEBRecord> GetEDORecord() const override { return EDO; }
  std::shared_ptr<zeb::IZEBRecord> GetElementRecord() const override { return Element; }
  std::shared_ptr<zeb::IZEBRecord> EDO, Element;
};

struct TWallSpec {
  double Length = 6000;
  int Thickness = 240;
  std::optional<double> AxisOffset;
  const char* StartBottom = "0";
  const char* StartTop = "3";
  const char* EndBottom = "0";
  const char* EndTop = "3";
};

template <class F>
TWallSpec With(F change) {
  TWallSpec spec;
  change(spec);
  return spec;
}

template <class T>
std::unique_ptr<T> MakeWall(const TWallSpec& s) {
  auto values = std::make_shared<TTextValues>();
  values->Texts = {{"StartPtBottomElev", s.StartBottom},
                   {"StartPtTopElev", s.StartTop},
                   {"EndPtBottomElev", s.EndBottom},
                   {"EndPtTopElev", s.EndTop}};
  values->Integers = {{"Thickness", s.Thickness}};
  if (s.AxisOffset) values->Floats["AxisOffset"] = *s.AxisOffset;
  auto shape = std::make_unique<TMXTLineShape>();
  shape->SetLine(std::make_unique<geom::THVNLine2d>(THVNVector2d(0, 0), THVNVector2d(s.Length, 0)));
  auto wall = std::make_unique<T>();
  wall->Create(nullptr, std::move(shape), values);
  return wall;
}

double WallVolume(TMXTCustomModelEdo& edo) {
  auto body = edo.Build3DBody(true, 0);
  return body ? body->GetVolume() : -1;
}

TEST(WallElements, BodiesHaveTheirHandComputedVolumes) {
  struct TCase {
    const char* Name;
    TWallSpec Spec;
    double Width, AxisOffset, Volume, MinZ, MaxZ;
  };
  const std::vector<TCase> cases = {
      {"plain", {}, 240, 120, 6000.0 * 240 * 3000, 0, 3000},
      {"no thickness", With([&](TWallSpec& s) { s.Thickness = 0; }), 100, 50, 6000.0 * 100 * 3000,
       0, 3000},
      {"thickness 1", With([&](TWallSpec& s) {
         s.Thickness = 1;
         s.AxisOffset = 0;
       }),
       1, 0, 6000.0 * 10 * 3000, 0, 3000},
      {"offset wall", With([&](TWallSpec& s) { s.AxisOffset = 0; }), 240, 0, 6000.0 * 240 * 3000, 0,
       3000},
      // A flat start is 4 high around its elevation; the end keeps its 3000.
      {"flat start", With([&](TWallSpec& s) {
         s.StartBottom = "0";
         s.StartTop = "0";
         s.EndBottom = "0";
         s.EndTop = "3";
       }),
       240, 120, 6000.0 * 240 * (4 + 3000) / 2, -2, 3000},
      // An end upside down is turned over.
      {"inverted end", With([&](TWallSpec& s) {
         s.EndBottom = "3";
         s.EndTop = "0";
       }),
       240, 120, 6000.0 * 240 * 3000, 0, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto wall = MakeWall<TMXTWallEDO>(c.Spec);
    EXPECT_DOUBLE_EQ(wall->GetWidth(), c.Width);
    EXPECT_DOUBLE_EQ(wall->GetAxisOffset(), c.AxisOffset);
    auto body = wall->Build3DBody(true, 0);
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(body->GetVolume(), c.Volume, 1e-6 * c.Volume);
    EXPECT_NEAR(body->Box().MinZ, c.MinZ, 1e-6);
    EXPECT_NEAR(body->Box().MaxZ, c.MaxZ, 1e-6);
  }
  EXPECT_NEAR(WallVolume(*MakeWall<TMXTWallEDO>({})) / 1e9, 4.32, 1e-9);
  // The band lies from -AxisOffset to Thickness - AxisOffset across the axis.
  auto offset = MakeWall<TMXTWallEDO>(With([&](TWallSpec& s) { s.AxisOffset = 40; }));
  auto body = offset->Build3DBody(true, 0);
  EXPECT_NEAR(body->Box().MinY, -200, 1e-6);
  EXPECT_NEAR(body->Box().MaxY, 40, 1e-6);
  // No length, no body.
  EXPECT_EQ(WallVolume(*MakeWall<TMXTWallEDO>(With([&](TWallSpec& s) { s.Length = 0; }))), 0);
}

TEST(WallElements, TopsBelowBottomsAndFlatWallsAreRefused) {
  struct TCase {
    TWallSpec Spec;
    bool Wall, Insulating;
  };
  for (auto c : std::vector<TCase>{{{}, true, true},
                                   {With([&](TWallSpec& s) {
                                      s.StartBottom = "1";
                                      s.StartTop = "1";
                                    }),
                                    true, true},  // one flat end passes
                                   {With([&](TWallSpec& s) {
                                      s.StartBottom = "1";
                                      s.StartTop = "1";
                                      s.EndBottom = "1";
                                      s.EndTop = "1";
                                    }),
                                    false, true},
                                   {With([&](TWallSpec& s) {
                                      s.EndBottom = "3";
                                      s.EndTop = "2";
                                    }),
                                    false, false}}) {
    auto wall = MakeWall<TMXTWallEDO>(c.Spec);
    TMXTCheckEDOErrList errors;
    EXPECT_EQ(wall->CheckOwnParent(&errors), c.Wall) << c.Spec.EndTop;
    if (!c.Wall) {
      EXPECT_EQ(errors.GetMessages(), (std::vector<std::string>{"顶标高非法，不能小于底标高"}));
    }
    auto insulating = MakeWall<TMXTInsulatingWallEDO>(c.Spec);
    EXPECT_EQ(insulating->CheckOwnParent(nullptr), c.Insulating) << c.Spec.EndTop;
  }
  TMXTElementDrawObj* other = nullptr;
  auto flat = MakeWall<TMXTWallEDO>(With([&](TWallSpec& s) {
    s.StartBottom = "1";
    s.StartTop = "1";
    s.EndBottom = "1";
    s.EndTop = "1";
  }));
  EXPECT_TRUE(flat->CheckOwnValidity(other).Contains(kErrBodyHeight));
  EXPECT_TRUE(MakeWall<TMXTWallEDO>({})->CheckOwnValidity(other).IsEmpty());
}

// A table with the fields the edit checks look at.
std::shared_ptr<zeb::IZEBRecord> WallEditRow() {
  static std::shared_ptr<zeb::IZEBModel> model;
  if (!model) {
    model = Engine()->CreateModel(false);
    auto table = model->CreateDatabase("Business")->CreateTable("Props")->Schema();
    Key(*table, "ID");
    Data(*table, "Thickness", kShort);
    Data(*table, "AxisOffset", kShort);
    Data(*table, "EndPtTopElev", kShort);
    model->SetState(zeb::TZEBState::Ready);
    AddRow(*model->FindTable("Business", "Props"), {{"ID", 1}});
  }
  return model->FindTable("Business", "Props")->Item(0);
}

TEST(WallElements, EditsOfThicknessOffsetAndElevationsAreChecked) {
  auto row = WallEditRow();
  struct TCase {
    std::optional<double> AxisOffset;
    const char* Field;
    const char* Text;
    const char* Message;  // nil: accepted
  };
  const std::vector<TCase> cases = {
      {100, "Thickness", "90", kMsgWallThicknessBelowOffset},
      {100, "Thickness", "100", nullptr},
      {100, "Thickness", "abc", kMsgWallThicknessBelowOffset},
      {std::nullopt, "Thickness", "90", nullptr},  // no offset set: nothing to compare
      {100, "AxisOffset", "12.5", kMsgWallOffsetAboveThickness},
      {100, "AxisOffset", "241", kMsgWallOffsetAboveThickness},
      {100, "AxisOffset", "240", nullptr},
      {100, "EndPtTopElev", "-1", "顶标高非法，不能小于底标高"},
      {100, "EndPtTopElev", "2.5", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Field) + "=" + c.Text);
    for (bool insulating : {false, true}) {
      std::unique_ptr<TMXTCustomModelEdo> wall;
      if (insulating) {
        wall = MakeWall<TMXTInsulatingWallEDO>(
            With([&](TWallSpec& s) { s.AxisOffset = c.AxisOffset; }));
      } else {
        wall = MakeWall<TMXTWallEDO>(With([&](TWallSpec& s) { s.AxisOffset = c.AxisOffset; }));
      }
      std::string message;
      const bool ok =
          wall->CheckPropValue(*row->Field(c.Field), base::Variant(std::string(c.Text)), message);
      EXPECT_EQ(ok, c.Message == nullptr);
      if (c.Message) {
        EXPECT_EQ(message, c.Message);
      }
    }
  }
}

// A table with the pier's elevation fields.
std::shared_ptr<zeb::IZEBRecord> PierRow() {
  static std::shared_ptr<zeb::IZEBModel> model;
  if (!model) {
    model = Engine()->CreateModel(false);
    auto table = model->CreateDatabase("Business")->CreateTable("Pier")->Schema();
    Key(*table, "ID");
    Data(*table, "TopElev", kShort);
    Data(*table, "BottomElev", kShort);
    model->SetState(zeb::TZEBState::Ready);
    AddRow(*model->FindTable("Business", "Pier"), {{"ID", 1}});
  }
  return model->FindTable("Business", "Pier")->Item(0);
}

TEST(WallElements, InsulatingLayersLieSideBySideFromTheLeftEdge) {
  EXPECT_EQ(MXTWallElements::LayerAxisOffsets(100, {30, 50, 20}),
            (std::vector<double>{100, 70, 20}));
  auto wall = MakeWall<TMXTInsulatingWallEDO>(With([&](TWallSpec& s) {
    s.Thickness = 100;
    s.AxisOffset = 100;
  }));
  EXPECT_TRUE(wall->IsBodyValid());
  EXPECT_NEAR(WallVolume(*wall), 6000.0 * 100 * 3000, 1);
  auto flat = MakeWall<TMXTInsulatingWallEDO>(With([&](TWallSpec& s) {
    s.StartBottom = "1";
    s.StartTop = "1";
    s.EndBottom = "1";
    s.EndTop = "1";
  }));
  EXPECT_FALSE(flat->IsBodyValid());
  EXPECT_EQ(WallVolume(*flat), 0);
}

// Walls in a model of their own, found through one box tree: rows of Wall_GEO with the
// special "Type" and the four elevation texts, Wall_MXT with the material.
class WallNeighbours : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = Model->CreateDatabase("Business");
    AddTypeTable(*db);
    AddFloorTable(*db);
    AddElementTable(*db);
    AddEDOTable(*db);
    auto geo = db->CreateTable("Wall_GEO")->Schema();
    Key(*geo, "ID");
    Ref(*geo, "ElementID", "Element");
    Data(*geo, "Type", kInt);
    Data(*geo, "Thickness", kInt);
    Data(*geo, "AxisOffset", kFloat);
    for (const char* name :
         {"StartPtTopElev", "StartPtBottomElev", "EndPtTopElev", "EndPtBottomElev"})
      Data(*geo, name, kShort);
    auto mxt = db->CreateTable("Wall_MXT")->Schema();
    Key(*mxt, "ID");
    Ref(*mxt, "ElementID", "Element");
    Data(*mxt, "Material", kShort);
    auto tie = db->CreateTable("TieColumn_GEO")->Schema();
    Key(*tie, "ID");
    Ref(*tie, "ElementID", "Element");
    Data(*tie, "TopElev", kShort);
    Data(*tie, "BottomElev", kShort);
    for (const char* name : {"Type", "IndentingWidth", "IndentingHeight"}) Data(*tie, name, kInt);
    Model->SetState(zeb::TZEBState::Ready);
    AddRow(*Model->FindTable("Business", "ElementTypeDict"),
           {{"ElementTypeID", 0}, {"Code", "Wall"}});
    AddRow(*Model->FindTable("Business", "ElementTypeDict"),
           {{"ElementTypeID", 26}, {"Code", "TieColumn"}});
    AddRow(*Model->FindTable("Business", "Floor"), {{"FloorID", 1},
                                                    {"RegionID", 1},
                                                    {"StructuralElevation", 0.0},
                                                    {"Height", 3.0},
                                                    {"StdFloorCount", 1}});
    TMXTCustomModelEdo::SetBoxTreeResolver([this](const TMXTElementDrawObj&) { return &BoxTree; });
  }
  void TearDown() override { TMXTCustomModelEdo::SetBoxTreeResolver(nullptr); }

  // A wall 240 thick along x from x1 to x2, or along the axis given.
  TMXTWallEDO& AddWall(int id, double x1, double x2, int type, const char* material,
                       const char* top, std::unique_ptr<geom::THVNCustomLine2d> axis = nullptr,
                       bool drawn = false) {
    TElementRows rows;
    rows.Element =
        AddRow(*Model->FindTable("Business", "Element"), {{"ElementID", id},
                                                          {"ElementTypeID", 0},
                                                          {"FloorID", 1},
                                                          {"Description", "Q" + std::to_string(id)},
                                                          {"UnitFlag", false}});
    AddRow(*Model->FindTable("Business", "Wall_GEO"), {{"ElementID", id},
                                                       {"Type", type},
                                                       {"Thickness", 240},
                                                       {"AxisOffset", 120.0},
                                                       {"StartPtTopElev", top},
                                                       {"StartPtBottomElev", "0"},
                                                       {"EndPtTopElev", top},
                                                       {"EndPtBottomElev", "0"}});
    AddRow(*Model->FindTable("Business", "Wall_MXT"), {{"ElementID", id}, {"Material", material}});
    if (drawn) {
      // Being drawn: its drawn-object row is not stored yet.
      rows.EDO = Model->FindTable("Business", "ElementDrawObj")->NewRecord();
      for (auto [field, value] : {std::pair{"EDOID", id * 10}, {"ElementID", id}, {"FloorID", 1}})
        rows.EDO->SetValue(field, value);
    } else {
      rows.EDO = AddRow(*Model->FindTable("Business", "ElementDrawObj"),
                        {{"EDOID", id * 10}, {"ElementID", id}, {"FloorID", 1}, {"OtherInfo", 0}});
    }
    auto shape = std::make_unique<TMXTLineShape>();
    shape->SetLine(
        axis ? std::move(axis)
             : std::make_unique<geom::THVNLine2d>(THVNVector2d(x1, 0), THVNVector2d(x2, 0)));
    auto wall = std::make_unique<TMXTWallEDO>();
    wall->SetElementTypeID(0);
    wall->Create(nullptr, std::move(shape), PropValuesOf(rows));
    BoxTree.Insert(wall->GetBox(), wall->GetEDOID());
    Items.push_back(std::move(wall));
    return static_cast<TMXTWallEDO&>(*Items.back());
  }

  // A square tie column of that side centred at the point, between 0 and top (metres).
  TMXTTieColumnEDO& AddTieColumn(int id, THVNVector2d at, double side, const char* top,
                                 int indenting) {
    TElementRows rows;
    rows.Element = AddRow(*Model->FindTable("Business", "Element"),
                          {{"ElementID", id},
                           {"ElementTypeID", 26},
                           {"FloorID", 1},
                           {"Description", "GZ" + std::to_string(id)},
                           {"UnitFlag", false}});
    AddRow(*Model->FindTable("Business", "TieColumn_GEO"), {{"ElementID", id},
                                                            {"TopElev", top},
                                                            {"BottomElev", "0"},
                                                            {"Type", 0},
                                                            {"IndentingWidth", indenting},
                                                            {"IndentingHeight", 300}});
    rows.EDO = AddRow(*Model->FindTable("Business", "ElementDrawObj"),
                      {{"EDOID", id * 10}, {"ElementID", id}, {"FloorID", 1}, {"OtherInfo", 0}});
    auto column = std::make_unique<TMXTTieColumnEDO>();
    column->SetElementTypeID(26);
    column->Create(nullptr,
                   std::make_unique<TTestPointShape>(at, side, side, 0, std::stod(top) * 1000),
                   PropValuesOf(rows));
    BoxTree.Insert(column->GetBox(), column->GetEDOID());
    Items.push_back(std::move(column));
    return static_cast<TMXTTieColumnEDO&>(*Items.back());
  }

  // An element of any class over Element and ElementDrawObj rows, its values given.
  template <class T>
  T& AddWithValues(int id, int type, std::unique_ptr<TMXTShape> shape,
                   std::shared_ptr<TRowTextValues> values, TMXTElementDrawObj* parent = nullptr) {
    auto types = Model->FindTable("Business", "ElementTypeDict");
    if (!types->ByID(type)) AddRow(*types, {{"ElementTypeID", type}, {"Code", "T"}});
    values->Element =
        AddRow(*Model->FindTable("Business", "Element"), {{"ElementID", id},
                                                          {"ElementTypeID", type},
                                                          {"FloorID", 1},
                                                          {"Description", "E" + std::to_string(id)},
                                                          {"UnitFlag", false}});
    values->EDO = AddRow(*Model->FindTable("Business", "ElementDrawObj"),
                         {{"EDOID", id * 10}, {"ElementID", id}, {"FloorID", 1}, {"OtherInfo", 0}});
    auto edo = std::make_unique<T>();
    edo->SetElementTypeID(type);
    edo->Create(parent, std::move(shape), values);
    BoxTree.Insert(edo->GetBox(), edo->GetEDOID());
    Items.push_back(std::move(edo));
    return static_cast<T&>(*Items.back());
  }

  std::shared_ptr<zeb::IZEBModel> Model = Engine()->CreateModel(false);
  TMXTEDOBoxTreeService BoxTree{Model};
  std::vector<std::unique_ptr<TMXTElementDrawObj>> Items;
};

// A concrete wall over a Type-253 masonry wall takes the space they share; the masonry wall
// shows a plate 5 thick, 25 above the highest concrete wall along it; the two are unrelated
// for the overlap check, which an ordinary masonry wall is not.
TEST_F(WallNeighbours, ConcreteTakesTheSpaceOfAType253WallWhichShowsAPlateAboveIt) {
  TMXTWallEDO& concrete = AddWall(1, 0, 6000, 0, "现浇混凝土", "3");
  TMXTWallEDO& lower = AddWall(2, 3000, 6000, 0, "现浇混凝土", "2.5");
  TMXTWallEDO& masonry = AddWall(3, 1000, 5000, 253, "加气混凝土砌块", "3");
  TMXTWallEDO& plain = AddWall(4, 1000, 5000, 0, "加气混凝土砌块", "3");
  ASSERT_TRUE(concrete.IsConcrete());
  ASSERT_TRUE(masonry.IsType253Wall());
  ASSERT_FALSE(masonry.IsConcrete());

  auto body = concrete.Build3DBody(false, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->GetVolume(), (6000.0 - 4000) * 240 * 3000, 1);
  EXPECT_NEAR(concrete.Build3DBody(true, 0)->GetVolume(), 6000.0 * 240 * 3000, 1);
  // The lower concrete wall loses its part of the masonry wall, 2000 long and 2500 high.
  EXPECT_NEAR(lower.Build3DBody(false, 0)->GetVolume(), (3000.0 - 2000) * 240 * 2500, 1);
  EXPECT_NEAR(masonry.Build3DBody(false, 0)->GetVolume(), 4000.0 * 240 * 3000, 1);

  double top = 0;
  EXPECT_TRUE(masonry.GetMaxTopOfParallelConcreteWalls(top));
  EXPECT_NEAR(top, 3000, 1e-6);
  auto plate = masonry.BuildAuxBody();
  ASSERT_NE(plate, nullptr);
  EXPECT_NEAR(plate->Box().MinZ, 3025, 1e-6);
  EXPECT_NEAR(plate->Box().MaxZ, 3030, 1e-6);
  EXPECT_NEAR(plate->GetVolume(), 4000.0 * 240 * 5, 1);
  EXPECT_EQ(plain.BuildAuxBody(), nullptr);
  EXPECT_EQ(concrete.BuildAuxBody(), nullptr);

  EXPECT_FALSE(MXTEDOValidation::GetRelation(concrete, masonry));
  EXPECT_FALSE(MXTEDOValidation::GetRelation(masonry, concrete));
  EXPECT_TRUE(MXTEDOValidation::GetRelation(concrete, plain));
  EXPECT_TRUE(MXTEDOValidation::CommonRelation(concrete, masonry));
}

class TWallRibbon : public TMXTCustomModelEdo {};

// A wall being drawn over ribbon windows has the shown ones that run parallel within its
// width rebuilt; a stored wall, a crossing ribbon or a hidden one leave them alone.
TEST_F(WallNeighbours, ADrawnWallRebuildsTheRibbonWindowsAlongIt) {
  struct TCase {
    double X1, Y1, X2, Y2;
    bool Visible;
    int Rebuilt;
  };
  const std::vector<TCase> cases{{1000, 100, 3000, 100, true, 1},
                                 {2000, -100, 2000, 100, true, 0},
                                 {1000, -100, 3000, -100, false, 0}};
  std::vector<TCountingSceneObject*> objects;
  int id = 50;
  for (const auto& c : cases) {
    auto shape = std::make_unique<TMXTLineShape>();
    shape->SetLine(
        std::make_unique<geom::THVNLine2d>(THVNVector2d(c.X1, c.Y1), THVNVector2d(c.X2, c.Y2)));
    auto& ribbon =
        AddWithValues<TWallRibbon>(++id, 8, std::move(shape), std::make_shared<TRowTextValues>());
    auto object = std::make_unique<TCountingSceneObject>();
    object->Visible = c.Visible;
    objects.push_back(object.get());
    ribbon.SetSceneObject(std::move(object));
  }
  auto redraw = [](TMXTWallEDO& wall) {
    auto* line = dynamic_cast<TMXTLineShape*>(wall.GetShape());
    line->SetLine(std::make_unique<geom::THVNLine2d>(THVNVector2d(0, 0), THVNVector2d(5000, 0)));
  };
  TMXTWallEDO& stored = AddWall(1, 0, 6000, 0, "加气混凝土砌块", "3");
  redraw(stored);
  for (auto* object : objects) EXPECT_EQ(object->Rebuilt, 0);
  TMXTWallEDO& drawn = AddWall(2, 0, 6000, 0, "加气混凝土砌块", "3", nullptr, true);
  ASSERT_TRUE(drawn.IsNewEDO());
  for (auto* object : objects) object->Rebuilt = 0;
  redraw(drawn);
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(objects[i]->Rebuilt, cases[i].Rebuilt) << i;
}

// A tie column 2400 high standing in a masonry wall grows a tooth 60 deep into the wall on
// each side across it, 300 high at 0, 600, 1200 and 1800; in a concrete wall none.
TEST_F(WallNeighbours, TieColumnTeethReachIntoTheMasonryWall) {
  AddWall(1, 0, 6000, 0, "加气混凝土砌块", "3");
  AddWall(2, 0, 6000, 0, "现浇混凝土", "3");
  BoxTree.Remove(Items.back()->GetEDOID());  // one wall in the tree at a time
  TMXTTieColumnEDO& column = AddTieColumn(3, {3000, 0}, 240, "2.4", 60);
  const double plain = 240.0 * 240 * 2400;
  const double teeth = 2 * 60.0 * 240 * 300 * 4;
  auto body = column.Build3DBody(false, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->GetVolume(), plain + teeth, 1);
  EXPECT_NEAR(body->Box().MinX, 3000 - 120 - 60, 1e-6);
  EXPECT_NEAR(body->Box().MaxX, 3000 + 120 + 60, 1e-6);
  column.SetNoTeeth(true);
  EXPECT_NEAR(column.Build3DBody(false, 0)->GetVolume(), plain, 1);
  column.SetNoTeeth(false);

  // The same column in the concrete wall alone (cast in place: no teeth).
  BoxTree.Remove(Items[0]->GetEDOID());
  BoxTree.Insert(Items[1]->GetBox(), Items[1]->GetEDOID());
  EXPECT_NEAR(column.Build3DBody(false, 0)->GetVolume(), plain, 1);
}

// Round and arc cases through the bodies: a round tie column 240 across in a straight
// masonry wall grows the two ring-shaped teeth of its outline; a square 300 column at the top
// of an arc masonry wall (axis radius 5000) grows its two teeth up to the wall's outer face;
// the same arc wall in concrete gives none. Arcs become chords in the solids (straying up to
// 0.5 from them), so the figures hold within 1e-3, or 0.5 of height over a tooth's 60 width.
TEST_F(WallNeighbours, TieColumnTeethOnRoundColumnsAndArcWalls) {
  const double layers = 4 * 300;  // teeth at 0, 600, 1200, 1800 of 2400
  {
    AddWall(1, 0, 6000, 0, "加气混凝土砌块", "3");
    TMXTTieColumnEDO& column = AddTieColumn(2, {3000, 0}, 240, "2.4", 60);
    geom::THVNMultiPolygon2d circle;
    circle.Add(geom::THVNPolygon2d::FromCircle({3000, 0}, 120));
    dynamic_cast<TFixtureShape&>(*column.GetShape()).SetOutline(circle);
    column.SetBoxDirty(true);
    const double h = 120 * std::sin(geom::kPi / 4);
    const double ring = h * std::sqrt(180 * 180 - h * h) + 180 * 180 * std::asin(h / 180) -
                        (h * h + 120 * 120 * geom::kPi / 4);
    column.SetNoTeeth(true);
    const double plain = column.Build3DBody(false, 0)->GetVolume();
    column.SetNoTeeth(false);
    auto body = column.Build3DBody(false, 0);
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(body->GetVolume() - plain, 2 * ring * layers, 1e-3 * 2 * ring * layers);
    for (const auto& item : Items) BoxTree.Remove(item->GetEDOID());
  }
  auto arc = [] {
    return std::make_unique<geom::THVNArc2d>(
        geom::THVNArc2d::FromAngles({0, 0}, 5000, geom::kPi / 3, geom::kPi / 3));
  };
  // The tooth on x = 150..210 lies between the inner face's tangent at x = 150 and the
  // outer face; F is the integral of sqrt(5120² - x²).
  const double in = std::sqrt(4880.0 * 4880 - 150 * 150);
  auto F = [](double x) {
    return (x * std::sqrt(5120.0 * 5120 - x * x) + 5120.0 * 5120 * std::asin(x / 5120)) / 2;
  };
  const double tooth = F(210) - F(150) - (60 * in - 150 / in * 60 * 60 / 2);
  const double plain = 300.0 * 300 * 2400;
  AddWall(3, 0, 0, 0, "加气混凝土砌块", "3", arc());
  TMXTTieColumnEDO& column = AddTieColumn(4, {0, 5000}, 300, "2.4", 60);
  auto body = column.Build3DBody(false, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->GetVolume() - plain, 2 * tooth * layers, 2 * 60 * 0.5 * layers);
  EXPECT_NEAR(body->Box().MaxX, 210, 1e-6);
  BoxTree.Remove(Items[2]->GetEDOID());
  AddWall(5, 0, 0, 0, "现浇混凝土", "3", arc());
  EXPECT_NEAR(column.Build3DBody(false, 0)->GetVolume(), plain, 1);
}

// A cap reaching beyond its slab keeps the part over the slab less the slab's holes, and
// shows a plate 50 thick on the slab's top over that part; at an edge it keeps all of it.
TEST_F(WallNeighbours, CapsAreClippedToTheirSlabAndShowAPlate) {
  auto values = [](double isEdge) {
    auto v = std::make_shared<TRowTextValues>();
    v->Texts = {{"TopElev", "3"}};
    // The elevations the cap registers for its shape, as the shape reads them.
    v->Floats = {{"ColumnCapType", 1},    {"Height1", 300},   {"SectionWidth2", 600},
                 {"SectionHeight2", 600}, {"IsEdge", isEdge}, {"TopElev", 3000},
                 {"BottomElev", 2700}};
    return v;
  };
  static const geom::THVNMultiPolygon2d section = [] {
    geom::THVNMultiPolygon2d s;
    s.Add(geom::THVNPolygon2d::FromBox({-300, -300, 300, 300}));
    return s;
  }();
  const auto capShape = [] {
    auto shape = std::make_unique<TMXTPointShape>(&section, THVNVector2d(0, 0));
    shape->SetInsertPoint3d({3000, 1500, 0});
    return shape;
  };
  AddWithValues<TMXTCustomModelEdo>(
      1, 19, std::make_unique<TTestFaceShape>(Rect(0, 0, 3000, 3000), 2880, 3000),
      std::make_shared<TRowTextValues>());
  AddWithValues<TMXTCustomModelEdo>(
      2, 24, std::make_unique<TTestFaceShape>(Rect(2800, 1200, 3000, 1500), 2880, 3000),
      std::make_shared<TRowTextValues>());
  auto& cap = AddWithValues<TMXTColumnCapEDO>(3, 27, capShape(), values(0));
  auto& edge = AddWithValues<TMXTColumnCapEDO>(4, 27, capShape(), values(1));
  ASSERT_EQ(cap.FindHosts().size(), 1u);
  const double inside = 300.0 * 600 - 200.0 * 300;  // half the cap less the hole's corner
  EXPECT_NEAR(cap.Build3DBody(false, 0)->GetVolume(), inside * 300, 1);
  EXPECT_NEAR(edge.Build3DBody(false, 0)->GetVolume(), 600.0 * 600 * 300, 1);
  auto plate = cap.BuildAuxBody();
  ASSERT_NE(plate, nullptr);
  EXPECT_NEAR(plate->GetVolume(), inside * 50, 1);
  EXPECT_NEAR(plate->Box().MinZ, 3000, 1e-6);
  EXPECT_NEAR(plate->Box().MaxZ, 3050, 1e-6);
  EXPECT_NEAR(edge.BuildAuxBody()->GetVolume(), 600.0 * 600 * 50, 1);
  // Caps lying exactly on each other are related; a cap and its slab are not.
  EXPECT_FALSE(MXTEDOValidation::GetRelation(cap, *Items[0]));
  EXPECT_TRUE(MXTEDOValidation::GetRelation(cap, edge));
}

// A column resized about its centre lays its skirting on its new side running the same way.
TEST_F(WallNeighbours, ResizedColumnsTakeTheirSkirtingsAlong) {
  static const auto square = [](double side) {
    geom::THVNMultiPolygon2d s;
    s.Add(geom::THVNPolygon2d::FromBox({-side / 2, -side / 2, side / 2, side / 2}));
    return s;
  };
  static const geom::THVNMultiPolygon2d small = square(400), large = square(600);
  auto values = std::make_shared<TRowTextValues>();
  values->Texts = {{"TopElev", "3"}, {"BottomElev", "0"}};
  values->Integers = {{"SectionTypeID", 0}};
  auto shape = std::make_unique<TMXTPointShape>(&small, THVNVector2d(0, 0));
  shape->SetInsertPoint3d({1000, 2000, 0});
  auto* point = shape.get();
  auto& column = AddWithValues<TMXTColumnEDO>(1, 25, std::move(shape), values);
  // The skirting along the column's lower side, running +x, a little shorter than it.
  auto line = std::make_unique<TMXTLineShape>();
  line->SetLine(
      std::make_unique<geom::THVNLine2d>(THVNVector2d(850, 1800), THVNVector2d(1150, 1800)));
  auto* skirtingLine = line.get();
  AddWithValues<TMXTCustomModelEdo>(2, 38, std::move(line), std::make_shared<TRowTextValues>(),
                                    &column);
  ASSERT_EQ(column.SubEDOCount(), 1);
  column.GetBox();
  point->SetSectionPolygon(&large);  // the shape's change reaches the column
  const geom::THVNCustomLine2d& now = *skirtingLine->GetLine();
  EXPECT_NEAR(now.StartPt().Y, 1700, 1e-6);
  EXPECT_NEAR(now.EndPt().Y, 1700, 1e-6);
  EXPECT_NEAR(now.StartPt().X, 700, 1e-6);
  EXPECT_NEAR(now.EndPt().X, 1300, 1e-6);
  // Moved rather than resized: the skirting stays where it is.
  point->SetInsertPoint3d({1500, 2000, 0});
  EXPECT_NEAR(skirtingLine->GetLine()->StartPt().X, 700, 1e-6);
}

// Eaves find the eaves they touch through the box tree, collect those meeting at each end,
// and cut their edge lines at the joins.
TEST_F(WallNeighbours, EavesJoinAtTheirEnds) {
  const auto eave = [&](int id, THVNVector2d a, THVNVector2d b, double bottom) -> TMXTLineShape& {
    auto values = std::make_shared<TRowTextValues>();
    values->Floats = {
        {"Width", 200},        {"AxisOffset", 100},           {"StartPtTopElev", 300},
        {"EndPtTopElev", 300}, {"StartPtBottomElev", bottom}, {"EndPtBottomElev", bottom}};
    values->Integers = {{"ElementTypeID", 64}};
    auto shape = std::make_unique<TMXTLineShape>();
    shape->SetLine(std::make_unique<geom::THVNLine2d>(a, b));
    auto* line = shape.get();
    AddWithValues<TMXTCustomModelEdo>(id, 64, std::move(shape), values);
    return *line;
  };
  TMXTLineShape& a = eave(1, {0, 0}, {1000, 0}, 0);
  TMXTLineShape& b = eave(2, {1000, 0}, {1000, 1000}, 0);
  eave(3, {5000, 0}, {6000, 0}, 0);           // far away
  eave(4, {1000, 0}, {1000, -1000}, 299.95);  // meets A's end, but overlaps it by only 0.05
  TMXTLineShapeInfo& info = a.GetLineInfo();
  const auto ids = [](const std::vector<IMXTLineEdoInfo*>& infos) {
    std::vector<std::int32_t> result;
    for (auto* i : infos) result.push_back(i->GetEDOID());
    return result;
  };
  EXPECT_EQ(ids(info.GetConnectedInfos({64})), (std::vector<std::int32_t>{20, 40}));
  EXPECT_TRUE(info.GetConnectedInfos({0}).empty());
  EXPECT_EQ(ids(info.GetConnectedAtEnd()), (std::vector<std::int32_t>{20}));
  EXPECT_TRUE(info.GetConnectedAtStart().empty());
  // A's edge line on B's side stops at B's near edge line, the other runs to its far one.
  const geom::THVNCustomLine2d* left = info.GetMidlineA();
  const geom::THVNCustomLine2d* right = info.GetMidlineB();
  ASSERT_TRUE(left && right && info.GetMidlineResult());
  const auto* inner = left->EndPt().Y > 0 ? left : right;
  const auto* outer = inner == left ? right : left;
  EXPECT_NEAR(inner->EndPt().X, 900, 1e-6);
  EXPECT_NEAR(outer->EndPt().X, 1100, 1e-6);
  EXPECT_NEAR(info.GetMidlineResult()->EndPt().X, 1000, 1e-6);
  EXPECT_NEAR(left->StartPt().X, 0, 1e-9);
  // B's midlines see A at B's start.
  EXPECT_EQ(ids(b.GetLineInfo().GetConnectedAtStart()), (std::vector<std::int32_t>{10}));
}

// A pier must stay within its wall's height at its point, and stand along the wall.
TEST(WallElements, PiersOutsideTheirWallAreRefused) {
  // The wall's shape reads its elevations and band from the values the wall registers.
  auto values = std::make_shared<TTextValues>();
  values->Texts = {{"StartPtBottomElev", "0"},
                   {"StartPtTopElev", "3"},
                   {"EndPtBottomElev", "0"},
                   {"EndPtTopElev", "3"}};
  values->Integers = {{"Thickness", 240}};
  values->Floats = {
      {"StartPtTopElev", 3000}, {"EndPtTopElev", 3000}, {"Width", 240}, {"AxisOffset", 120}};
  auto shape = std::make_unique<TMXTLineShape>();
  shape->SetLine(std::make_unique<geom::THVNLine2d>(THVNVector2d(0, 0), THVNVector2d(6000, 0)));
  auto wall = std::make_unique<TMXTWallEDO>();
  wall->SetElementTypeID(0);
  wall->Create(nullptr, std::move(shape), values);
  const auto pier = [&](double x, const char* bottom, const char* top) {
    auto values = std::make_shared<TTextValues>();
    values->Texts = {{"BottomElev", bottom}, {"TopElev", top}};
    auto p = std::make_unique<TMXTPierEDO>();
    p->SetElementTypeID(3);
    p->Create(wall.get(), std::make_unique<TTestPointShape>(THVNVector2d(x, 200), 240, 160, 0, 0),
              values);
    return p;
  };
  struct TCase {
    double X;
    const char *Bottom, *Top, *Message;  // nil: accepted
  };
  for (const auto& c : std::vector<TCase>{{2000, "0", "3", nullptr},
                                          {2000, "0.5", "2.5", nullptr},
                                          {2000, "0", "3.2", kMsgPierOutsideWall},
                                          {2000, "-0.1", "3", kMsgPierOutsideWall},
                                          {2000, "2", "1", kMsgPierBottomAboveTop}}) {
    SCOPED_TRACE(std::string(c.Bottom) + ".." + c.Top);
    auto p = pier(c.X, c.Bottom, c.Top);
    TMXTCheckEDOErrList errors;
    EXPECT_EQ(p->CheckOwnParent(&errors), c.Message == nullptr);
    if (c.Message) {
      EXPECT_EQ(errors.GetMessages(), (std::vector<std::string>{c.Message}));
    }
  }
  // Edits are checked the same way at the pier's point.
  auto p = pier(2000, "0", "3");
  auto row = PierRow();
  std::string message;
  EXPECT_FALSE(
      p->CheckPropValue(*row->Field("TopElev"), base::Variant(std::string("3.5")), message));
  EXPECT_EQ(message, kMsgPierOutsideWall);
  EXPECT_FALSE(
      p->CheckPropValue(*row->Field("BottomElev"), base::Variant(std::string("-1")), message));
  EXPECT_EQ(message, kMsgPierOutsideWall);
  EXPECT_TRUE(p->CheckPropValue(*row->Field("TopElev"), base::Variant(std::string("2")), message));
  EXPECT_FALSE(
      p->CheckPropValue(*row->Field("BottomElev"), base::Variant(std::string("3.1")), message));
  EXPECT_EQ(message, kMsgPierBottomAboveTop);

  // Beyond the wall's end it stands off the wall; above its top within it, above the wall.
  TMXTElementDrawObj* other = nullptr;
  EXPECT_TRUE(pier(7000, "0", "3")->CheckOwnValidity(other).Contains(kErrPierOffWall));
  EXPECT_EQ(other, wall.get());
  other = nullptr;
  EXPECT_TRUE(pier(2000, "0", "3.2")->CheckOwnValidity(other).Contains(kErrPierAboveWall));
  EXPECT_EQ(other, wall.get());
  EXPECT_TRUE(pier(2000, "0", "3")->CheckOwnValidity(other).IsEmpty());
}

}  // namespace
}  // namespace mxt::test
