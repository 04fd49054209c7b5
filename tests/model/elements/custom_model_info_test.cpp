/*
 * Covers the two texts an element gives about itself: the key and value list of GetInfoTable and
 * the hint of GetSectionText. Each test builds an element from a shape and property values, reads
 * the text, and in several cases changes a row or the shape and reads it again. The second reading
 * must show the change, so neither text may be kept from an earlier call. Volumes come from a
 * fixed prism body, which keeps the expected figures easy to work out by hand.
 */
#include <gtest/gtest.h>

#include "engine/table.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/custom_model_element.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

// A model element whose body is its outline over 3 m.
class TBoxEDO : public TMXTCustomModelEdo {
 public:
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool, double) override {
    // The outline of the listed element is 2000 by 200, so the body holds 2000 * 200 * 3000 =
    // 1.2e9 cubic millimetres, which the list shows as 1.2 cubic metres.
    return std::make_unique<geom::THVNPolyhedron3d>(geom::MakePrism(*GetShape()->GetOutline(), 0, 3000));
  }
};

TEST(CustomModelInfo, ListsIdsNamesPropertiesVolumeAndExtent) {
  auto model = TakeoffModel();
  auto hostRows = AddElement(*model, 1, 0, 1, "Q1");
  auto rows = AddElement(*model, 2, 0, 1, "Q2");
  TBoxEDO host, edo;
  host.Create(nullptr, std::make_unique<TTestShape>(5000), PropValuesOf(hostRows));
  // The host becomes the parent here; its id is what the list shows as the parent id, 10 against
  // the element's own 20.
  edo.Create(&host, std::make_unique<TTestShape>(2000), PropValuesOf(rows));
  // Written after Create and still expected in the list, so the element has to read its rows when
  // asked, not when created.
  rows.Geo->SetValue("StartPtTopElev", "1+0.5");

  std::vector<std::pair<std::string, std::string>> listed;
  auto table = edo.GetInfoTable();
  // Copied into a vector in node order, so the comparison below fixes the order of the entries as
  // well as their text.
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

TEST(CustomModelInfo, FaceElementsAddAreaAndTheirElevationModel) {
  RegisterShapeClasses();
  auto values = std::make_shared<TMapPropValues>();
  values->Floats = {{"TopElev", 3000}, {"Thickness", 120}};
  auto face = std::make_unique<TMXTFaceShape>();
  geom::THVNMultiPolygon2d outline;
  outline.Add(geom::THVNPolygon2d::FromBox({0, 0, 4000, 3000}));
  face->SetOutline(std::make_unique<geom::THVNMultiPolygon2d>(outline));
  // Ownership of the face moves into the slab below; this pointer is kept to change the same shape
  // between readings.
  auto* shape = face.get();
  TBoxEDO slab;
  slab.Create(nullptr, std::move(face), values);
  auto info = slab.GetInfoTable();
  EXPECT_EQ(info->ValueOf("标高信息"), "3.000");
  EXPECT_NE(info->FindNode("面积"), nullptr);
  // The kind has to be set before the cast: static_cast checks nothing, and the elevation object
  // must already be the edge kind. The same order is kept for the arch below.
  shape->SetElevKind(3);
  auto& slope = static_cast<TMXTEdgeElevInfo&>(shape->GetFaceElevInfo());
  slope.SetEdgeIndex(0);
  slope.SetSlope(0.25);
  // 3150.4 mm is 3.1504 m, shown with three decimals as 3.150; the slope follows after a comma as
  // 0.250.
  slope.SetElev(3150.4);
  EXPECT_EQ(slab.GetInfoTable()->ValueOf("标高信息"), "3.150,0.250");
  shape->SetElevKind(4);
  auto& arch = static_cast<TMXTArchElevInfo&>(shape->GetFaceElevInfo());
  // With the radius flag set, the 6000 is listed as the radius, and asking for the arch height
  // gives an empty text.
  arch.SetByRadius(true);
  arch.SetSpanOrRadius(6000);
  info = slab.GetInfoTable();
  EXPECT_EQ(info->ValueOf("半径"), "6000");
  EXPECT_EQ(info->ValueOf("拱高"), "");
}

TEST(CustomModelInfo, ColumnsTellWhereTheirSectionStandsAgainstTheAxes) {
  // No axis intersections: the section's base point against the insertion point.
  auto values = std::make_shared<TMapPropValues>();
  geom::THVNMultiPolygon2d section;
  section.Add(geom::THVNPolygon2d::FromBox({0, 0, 400, 400}));
  // The offset (100, 50) comes out negated with two decimals. The insertion point (3000, 3000)
  // leaves no trace in the text, since the two are compared relative to each other.
  auto shape = std::make_unique<TMXTPointShape>(&section, geom::THVNVector2d(100, 50));
  shape->SetInsertPoint3d({3000, 3000, 0});
  TBoxEDO column;
  column.SetElementTypeID(25);
  column.Create(nullptr, std::move(shape), values);
  column.SetElementTypeID(25);
  EXPECT_EQ(column.GetInfoTable()->ValueOf("标注信息"), "-100.00, -50.00");
}

TEST(CustomModelInfo, FlightsFloorFinishesAndRoofsListTheirSpecialEdges) {
  RegisterShapeClasses();
  struct TCase {
    int Type;
    const char* Caption;
    const char* Text;
  };
  // The rectangle has four edges. The waterproofing and roll-up texts give one number per edge, so
  // 150.5 set on edge 1 appears in second place and the untouched edges read 0.
  for (auto c : std::vector<TCase>{{30, "起始踏步", "90"},
                                   {33, "立面防水", "0, 150.5, 0, 0"},
                                   {67, "屋面卷边", "0, 150.5, 0, 0"}}) {
    auto values = std::make_shared<TMapPropValues>();
    values->Floats = {{"TopElev", 3000}, {"Thickness", 120}};
    auto face = std::make_unique<TMXTFaceShape>();
    geom::THVNMultiPolygon2d outline;
    outline.Add(geom::THVNPolygon2d::FromBox({0, 0, 4000, 3000}));
    face->SetOutline(std::make_unique<geom::THVNMultiPolygon2d>(outline));
    // Runs after the outline is set and before any SetEdgeInfo, because the infos are then
    // replaced by edge index.
    face->SyncEdgeInfoCount();
    if (c.Type == 30) {
      auto start = std::make_unique<TRecStairsStartEdgeInfo>();
      start->SetIsStart(1);
      face->SetEdgeInfo(0, std::move(start));
    } else if (c.Type == 33) {
      auto waterproof = std::make_unique<TFloorFinishEdgeInfo>();
      waterproof->SetValue(150.5);
      face->SetEdgeInfo(1, std::move(waterproof));
    } else {
      auto rolled = std::make_unique<TRolledEdgeFactorEdgeInfo>();
      rolled->SetFactor(150.5);
      face->SetEdgeInfo(1, std::move(rolled));
    }
    TBoxEDO element;
    element.Create(nullptr, std::move(face), values);
    element.SetElementTypeID(c.Type);
    EXPECT_EQ(element.GetInfoTable()->ValueOf(c.Caption), c.Text) << c.Type;
  }
}

TEST(CustomModelInfo, HintTextShowsTheTemplatePropertiesInOrderWithUnits) {
  auto model = TakeoffModel();
  // Field properties are edited and the template table is created in the Design state; the model
  // goes back to Ready before rows are added.
  model->SetState(zeb::TZEBState::Design);
  auto& geo = model->FindTable("Business", "Wall_GEO")->Schema()->Fields();
  auto& mxt = model->FindTable("Business", "Wall_MXT")->Schema()->Fields();
  struct TShow {
    zeb::IZEBFieldSchemas& Fields;
    const char *Name, *Visible, *Order, *Unit;
  };
  // Width, the elevation and Material are visible, since both "1" and "True" count. Thickness is
  // switched off by "0". The order numbers run across both tables: Material with 1 precedes Width
  // with 2, though they belong to different tables.
  for (const auto& f : std::vector<TShow>{{geo, "Width", "1", "2", "m"},
                                         {geo, "Thickness", "0", "1", "mm"},
                                         {geo, "StartPtTopElev", "True", "3", "m"},
                                         {mxt, "Material", "1", "1", ""},
                                         {mxt, "Grade", "", "", ""}}) {
    auto field = f.Fields.Find(f.Name);
    // An empty string here means the property is not set at all. Grade therefore has no visible
    // flag, and it is missing from the hint although the template lists it.
    if (*f.Visible) ExtProp(*field, "VisibleFlag", f.Visible);
    if (*f.Order) ExtProp(*field, "OrderNum", f.Order);
    if (*f.Unit) ExtProp(*field, "Unit", f.Unit);
  }
  // The wall's template lists what the hint may show.
  auto templates = model->FindTable("Business", "Element")->Database()->CreateTable("Wall")->Schema();
  Key(*templates, "ID");
  for (const char* name : {"Width", "Thickness", "StartPtTopElev", "Material", "Grade"})
    Data(*templates, name, kShort);
  model->SetState(zeb::TZEBState::Ready);
  auto rows = AddElement(*model, 1, 0, 1, "Q1");
  rows.Geo->SetValue("StartPtTopElev", "1+0.5");
  TMXTCustomModelEdo edo;
  edo.Create(nullptr, std::make_unique<TTestShape>(2000), PropValuesOf(rows));
  EXPECT_EQ(edo.GetSectionText(), "构件名称：Q1\r\n");  // an empty template: no summary

  // One template row is enough to make the summary appear, and it takes effect on the element that
  // already exists.
  AddRow(*model->FindTable("Business", "Wall"), {{"ID", 1}});
  // A unit is added in brackets after the name and the value is converted to it, so a width of 240
  // mm reads 0.24. Material has no unit and gets no brackets.
  EXPECT_EQ(edo.GetSectionText(),
            "构件名称：Q1\r\n"
            "Material: 现浇混凝土\r\n"
            "Width(m): 0.24\r\n"
            "StartPtTopElev(m): 1+0.5(1.5)\r\n");
}

}  // namespace
}  // namespace mxt::test
