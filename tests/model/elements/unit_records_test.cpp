/*
 * Checks that a composite element follows the units it is made of: a changed unit row makes the
 * parent's stored dimensions be computed anew, and a unit row without a drawn object gets one. The
 * fixture builds a small model of Element rows with matching _GEO rows and sends dialogs to a
 * service whose texts the tests compare. A test adds a parent, then units that point to it through
 * ElementPID, passes one row to the calculation and reads the outcome from the parent's _GEO row.
 * The last test works on a model and container of its own instead of the fixture.
 */
#include "model/elements/unit_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "model/core/edo_container.h"
#include "model/core/edo_dao.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/model_change.h"
#include "model/core/multi_select_data.h"
#include "model/core/scene_context.h"
#include "model/core/selection_set.h"
#include "model/core/takeoff_fixture.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/composite_elements.h"
#include "model/geometry/line_shape.h"
#include "platform/command_log.h"

namespace mxt::test {
namespace {

// Insulating walls (1/86), isolated foundations (52/82) and pile caps (53/83) with the type
// rows that carry their dimensions.
class UnitRecords : public ::testing::Test {
 protected:
  // Also called by hand inside the first test: it replaces the model and the dialog service, so a
  // second call starts again with no elements and no recorded texts.
  void SetUp() override {
    FModel = Engine()->CreateModel(true);
    auto db = FModel->CreateDatabase("Business");
    auto types = AddTypeTable(*db);
    Data(*types, "Description", kShort);
    AddFloorTable(*db);
    // Added to the helper's element table because the definition check depends on it; Element()
    // sets it true and one test clears it.
    Data(*AddElementTable(*db), "ElevValid", kBool);
    auto table = [&](const char* name, std::vector<std::pair<const char*, zeb::TZEBDataType>> f) {
      auto s = db->CreateTable(name)->Schema();
      Key(*s, "ID");
      Ref(*s, "ElementID", "Element");
      for (auto [n, t] : f) Data(*s, n, t);
    };
    table("InsulatingWall_GEO", {{"Thickness", kInt}, {"AxisOffset", kFloat}});
    table("InsulatingWallUnit_GEO", {{"Thickness", kInt}});
    for (const char* name : {"IsolatedFD_GEO", "PileCap_GEO"})
      table(name,
            {{"SectionTypeID", kInt}, {"Height", kFloat}, {"Len", kFloat}, {"Width", kFloat}});
    // Units carry the inputs, BottomElev and Height, while the parents' tables above hold the
    // extents computed from them. A unit's outline has no column here: Section() hangs it on the
    // row.
    for (const char* name : {"IsolatedFDUnit_GEO", "PileCapUnit_GEO"})
      table(name, {{"BottomElev", kFloat}, {"Height", kFloat}});
    // The dictionary and floor rows are filled in the Load state. The tests need Ready afterwards,
    // as the calculation refuses to run in Load.
    FModel->SetState(zeb::TZEBState::Load);
    for (auto [id, code, text] : std::vector<std::tuple<int, const char*, const char*>>{
             {1, "InsulatingWall", "保温墙"},
             {86, "InsulatingWallUnit", "保温墙单元"},
             {52, "IsolatedFD", "独立基础"},
             {82, "IsolatedFDUnit", "独立基础单元"},
             {53, "PileCap", "桩承台"},
             {83, "PileCapUnit", "桩承台单元"}})
      AddRow(*Table("ElementTypeDict"), {{"ID", id}, {"Code", code}, {"Description", text}});
    AddRow(*Table("Floor"), {{"ID", 1},
                             {"RegionID", 1},
                             {"StructuralElevation", 0.0},
                             {"Height", 3.0},
                             {"StdFloorCount", 1}});
    FModel->SetState(zeb::TZEBState::Ready);
    FDialogs = std::make_shared<base::TAnsweringDialogService>();
    base::SetDialogService(FDialogs);
  }
  void TearDown() override {
    // The service is set globally, so it is taken out before the fixture that created it goes
    // away.
    base::SetDialogService(nullptr);
    FSections.clear();
  }
  std::shared_ptr<zeb::IZEBTable> Table(const char* name) {
    return FModel->FindTable("Business", name);
  }
  // An element row and its _GEO row.
  std::pair<TMXTRowPtr, TMXTRowPtr> Element(int id, int type, int parent, const char* geo,
                                            TValues values, const char* name = "甲") {
    // A parent of 0 means a top-level element: UnitFlag is false and ElementPID stays unset. The
    // Element row is appended before the _GEO row that refers to it, and the rows returned are
    // those Append gave back.
    auto record = Table("Element")->NewRecord();
    record->SetID(id);
    record->SetValue("ElementTypeID", type);
    record->SetValue("FloorID", 1);
    record->SetValue("Description", name);
    record->SetValue("UnitFlag", parent != 0);
    record->SetValue("ElevValid", true);
    if (parent) record->SetValue("ElementPID", parent);
    auto element = Table("Element")->Append(record);
    auto geoRecord = Table(geo)->NewRecord();
    geoRecord->SetValue("ElementID", id);
    for (const auto& [field, value] : values) geoRecord->SetValue(field, value);
    return {element, Table(geo)->Append(geoRecord)};
  }
  // A square section of the side centred on its base point, carried by the row.
  void Section(const TMXTRowPtr& row, double side) {
    // With side 2000 the corners run from -500 to 1500 in x and from -300 to 1700 in y, which is
    // 1000 to either side of the base point (500, 700).
    geom::THVNPolygon2d square;
    for (auto [x, y] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
      square.AddLinePoint({x * side / 2 + 500, y * side / 2 + 700});
    auto polygon = std::make_unique<geom::THVNMultiPolygon2d>();
    polygon->Add(square);
    // The fixture owns the section and the row gets a bare pointer. Growth of the vector moves the
    // unique_ptrs, not the sections, so pointers given to earlier rows stay valid.
    FSections.push_back(
        std::make_unique<TMXTMultiPolygon2dEx>(std::move(polygon), geom::THVNVector2d{500, 700}));
    row->SetUserObject(FSections.back().get());
  }

  std::shared_ptr<zeb::IZEBModel> FModel;
  std::shared_ptr<base::TAnsweringDialogService> FDialogs;
  std::vector<std::unique_ptr<TMXTMultiPolygon2dEx>> FSections;
};

TEST_F(UnitRecords, InsulatingWallThicknessIsTheSumOfItsLayers) {
  struct TCase {
    std::vector<int> Layers;
    double AxisOffset;
    bool Applied;
    int Thickness;  // written, or the old 240
    bool AxisOffsetCleared;
  };
  // Layers of 30 and 50 give 80. An offset of 100 no longer fits within 80 and is cleared, while
  // 60 is kept. The sum 70000 is refused, so both the old 240 and the offset remain.
  for (const auto& c : std::vector<TCase>{{{30, 50}, 100, true, 80, true},
                                          {{30, 50}, 60, true, 80, false},
                                          {{40000, 30000}, 60, false, 240, false}}) {
    // The element ids repeat from case to case, so each case needs empty tables.
    SetUp();
    auto [wall, geo] =
        Element(1, 1, 0, "InsulatingWall_GEO", {{"Thickness", 240}, {"AxisOffset", c.AxisOffset}});
    // Incremented before use, so the layers get ids 11 and 12; the lookup below relies on 11.
    int id = 10;
    for (int t : c.Layers) Element(++id, 86, 1, "InsulatingWallUnit_GEO", {{"Thickness", t}});
    auto unit = Table("Element")->Locate("ElementID", base::Variant(11));
    EXPECT_EQ(TMXTComplexElementPropModify::RecalcParentFromUnits(unit), c.Applied);
    EXPECT_EQ(geo->GetAsInteger("Thickness"), c.Thickness);
    EXPECT_EQ(geo->IsNull("AxisOffset"), c.AxisOffsetCleared);
    // Compared before the calculation is started a second time, so the texts come from the call on
    // the unit alone.
    EXPECT_EQ(FDialogs->Texts(),
              c.Applied ? std::vector<std::string>{} : std::vector<std::string>{"父构件属性非法"});
    // The parent's own row starts the same calculation.
    EXPECT_EQ(TMXTComplexElementPropModify::RecalcParentFromUnits(wall), c.Applied);
  }
}

// Outside any command the recomputed dimensions are one step of the undo list.
TEST_F(UnitRecords, RecomputedDimensionsAreOneUndoStep) {
  auto log = std::make_shared<zeb::TZEBStreamCommandLog>(FModel);
  // The lambda refers to the local log, so the resolver must be removed before this test ends.
  MXTEDOCommon::SetCommandLogResolver([&](const std::shared_ptr<zeb::IZEBModel>& model) {
    return model == FModel ? log : nullptr;
  });
  TMXTRowPtr geo, layer;
  {
    // The rows made in this block form one command, closed at the brace. The calculation after it
    // therefore runs outside any command and has to open its own.
    TMXTModelChange drawing(FModel, "画保温墙");
    geo =
        Element(1, 1, 0, "InsulatingWall_GEO", {{"Thickness", 240}, {"AxisOffset", 100.0}}).second;
    layer = Element(2, 86, 1, "InsulatingWallUnit_GEO", {{"Thickness", 30}}).first;
    Element(3, 86, 1, "InsulatingWallUnit_GEO", {{"Thickness", 50}});
  }
  ASSERT_TRUE(TMXTComplexElementPropModify::RecalcParentFromUnits(layer));
  EXPECT_EQ(geo->GetAsInteger("Thickness"), 80);
  EXPECT_TRUE(geo->IsNull("AxisOffset"));
  std::vector<std::string> undo;
  // Up to five entries are asked for and two come back, the newest first.
  log->GetUndoList(5, undo);
  EXPECT_EQ(undo,
            (std::vector<std::string>{"撤销 “重算构件尺寸” 的操作", "撤销 “画保温墙” 的操作"}));
  // A single undo must bring back both fields, the thickness 240 and the cleared offset 100, and
  // leave the drawn wall in place.
  log->Undo();
  // Looked up again rather than read through geo, so the check does not depend on the earlier
  // record object after the undo.
  auto restored = Table("InsulatingWall_GEO")->Locate("ElementID", base::Variant(1));
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->GetAsInteger("Thickness"), 240);
  EXPECT_EQ(restored->GetAsFloat("AxisOffset"), 100);
  MXTEDOCommon::SetCommandLogResolver(nullptr);
}

TEST_F(UnitRecords, FoundationStepsGiveTheParentsExtents) {
  // Steps 2000 x 2000 (0..300) and 1000 x 1000 (300..600), centred on their base points.
  auto [fd, fdGeo] = Element(1, 52, 0, "IsolatedFD_GEO", {{"SectionTypeID", 0}});
  auto [s1, s1Geo] =
      Element(2, 82, 1, "IsolatedFDUnit_GEO", {{"BottomElev", 0.0}, {"Height", 300.0}});
  auto [s2, s2Geo] =
      Element(3, 82, 1, "IsolatedFDUnit_GEO", {{"BottomElev", 300.0}, {"Height", 300.0}});
  // Without a section on every step nothing is computed.
  Section(s1, 2000);
  // The upper step has no section yet, so the call gives up even though the changed step has one.
  EXPECT_FALSE(TMXTComplexElementPropModify::RecalcParentFromUnits(s1Geo));
  Section(s2, 1000);
  ASSERT_TRUE(TMXTComplexElementPropModify::RecalcParentFromUnits(s1Geo));
  // The 1000 square lies inside the 2000 square, so the lower step alone sets Len and Width.
  // Height runs from 0 to the upper step's top, 300 + 300 = 600.
  EXPECT_EQ(fdGeo->GetAsFloat("Len"), 2000);
  EXPECT_EQ(fdGeo->GetAsFloat("Width"), 2000);
  EXPECT_EQ(fdGeo->GetAsFloat("Height"), 600);

  // A pile cap of section type 4 takes its first unit's height only.
  auto [cap, capGeo] = Element(4, 53, 0, "PileCap_GEO", {{"SectionTypeID", 4}});
  Element(5, 83, 4, "PileCapUnit_GEO", {{"BottomElev", 0.0}, {"Height", 500.0}});
  auto [c2, c2Geo] =
      Element(6, 83, 4, "PileCapUnit_GEO", {{"BottomElev", 500.0}, {"Height", 900.0}});
  // Started from the second unit, yet the height comes from the first: 500, not 500 + 900 = 1400.
  // These units have no sections, which this section type does not need, and Len stays unset.
  ASSERT_TRUE(TMXTComplexElementPropModify::RecalcParentFromUnits(c2));
  EXPECT_EQ(capGeo->GetAsFloat("Height"), 500);
  EXPECT_TRUE(capGeo->IsNull("Len"));
  EXPECT_TRUE(FDialogs->Texts().empty());
  // A change of the parent's own type row starts nothing.
  EXPECT_FALSE(TMXTComplexElementPropModify::RecalcParentFromUnits(capGeo));
}

TEST_F(UnitRecords, NothingIsWrittenWhileTheModelIsNotOpenForChange) {
  auto [wall, geo] = Element(1, 1, 0, "InsulatingWall_GEO", {{"Thickness", 240}});
  auto [unit, unitGeo] = Element(2, 86, 1, "InsulatingWallUnit_GEO", {{"Thickness", 30}});
  // Both rows are added while the model is Ready; the state alone stops the calculation, which
  // would otherwise have turned 240 into 30.
  FModel->SetState(zeb::TZEBState::Load);
  EXPECT_FALSE(TMXTComplexElementPropModify::RecalcParentFromUnits(unit));
  FModel->SetState(zeb::TZEBState::Ready);
  EXPECT_EQ(geo->GetAsInteger("Thickness"), 240);
}

TEST_F(UnitRecords, SelectionAndCheckOfAComplexDefinition) {
  auto [wall, geo] = Element(1, 1, 0, "InsulatingWall_GEO", {{"Thickness", 240}}, "外墙保温");
  std::string message;
  TMXTElementHelper::CheckElement(wall, message);
  EXPECT_EQ(message, "当前所选构件“外墙保温”没有建立保温墙单元。");
  Element(2, 86, 1, "InsulatingWallUnit_GEO", {{"Thickness", 30}});
  Element(3, 86, 1, "InsulatingWallUnit_GEO", {{"Thickness", 50}});
  std::vector<TMXTRowPtr> units;
  TMXTElementHelper::SelectUnits(wall, units);
  ASSERT_EQ(units.size(), 2u);
  // The units come back in the order they were added, with ids 2 and 3.
  EXPECT_EQ(units[0]->GetAsInteger("ElementID"), 2);
  TMXTElementHelper::CheckElement(wall, message);
  // The message still held the earlier text, so a passed check has to empty it.
  EXPECT_EQ(message, "");
  // The wall has its units now, so this flag alone makes the check fail.
  wall->SetAsBoolean("ElevValid", false);
  TMXTElementHelper::CheckElement(wall, message);
  EXPECT_EQ(message, "当前构件非法");
  // No CompositeElementDetail table: no rows.
  std::vector<TMXTRowPtr> details{wall};
  TMXTElementHelper::SelectCompositeDetails(wall, details);
  EXPECT_TRUE(details.empty());
}

// Keeps the visible flag and ignores every other request.
class TVisibleObject : public IMXTSceneObject {
 public:
  bool IsDetachedCopy() const override { return false; }
  void Rebuild() override {}
  void StructureChanged() override {}
  bool IsPostRender() const override { return false; }
  void Repaint() override {}
  bool HasFrameMode() const override { return false; }
  bool GetFrameMode() const override { return false; }
  void SetFrameMode(bool) override {}
  bool GetVisible() const override { return Visible; }
  void SetVisible(bool value) override { Visible = value; }
  bool Visible = true;
};

// Hands out the same object for any element and counts additions to the root, which shows how many
// drawn units were put into the scene.
class TCountingScene : public IMXTSceneContext {
 public:
  IMXTSceneObject* SceneObjectOf(TMXTElementDrawObj&) override { return &Object; }
  void AddToRoot(IMXTSceneObject&) override { ++Added; }
  void SetPlanPosition(IMXTSceneObject&, double, double) override {}
  TVisibleObject Object;
  int Added = 0;
};

// A strip foundation whose second unit row has no drawn unit yet.
TEST(UnitRecordManager, MakesTheMissingDrawnUnitOnce) {
  TEDOClassStandIns standIns;
  // The numbers 51 and 81 are the element types given to AddElement below, so the parent is
  // created as the complex class and its units as TTestEDO.
  standIns.Set(MXTElementDrawObj::EDOClassOf<TMXTComplexElementEDO>("TMXTComplexElementEDO"), 51);
  standIns.Set(MXTElementDrawObj::EDOClassOf<TTestEDO>("TTestEDO"), 81);
  MXTZEBLoadDAO::SetShapeHooks(
      {[](base::TStream& stream, std::shared_ptr<IPropValues>) -> std::unique_ptr<TMXTShape> {
         // The bytes are not parsed: any non-empty data gives the same 6000 long line and empty
         // data gives no shape. The text "line" used below only has to be non-empty.
         if (stream.Size() == 0) return nullptr;
         auto line = std::make_unique<TMXTLineShape>();
         line->SetLine(std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{0, 0},
                                                          geom::THVNVector2d{6000, 0}));
         return line;
       },
       nullptr, nullptr});
  auto model = TakeoffModel();
  auto fd = AddElement(*model, 1, 51, 1, "TJ-1");
  fd.EDO->SetValue("GeoData", base::Variant::FromBytes("line"));
  auto first = AddElement(*model, 2, 81, 1, "TJ-1-1");
  // Drawn rows are linked by EDOPID and Element rows by ElementPID, set below. The second unit
  // needs just the latter link, since its drawn row is removed.
  first.EDO->SetValue("EDOPID", fd.EDO->ID());
  first.EDO->SetValue("GeoData", base::Variant::FromBytes("line"));
  auto second = AddElement(*model, 3, 81, 1, "TJ-1-2");
  for (const auto& row : {first.Element, second.Element}) {
    row->SetValue("ElementPID", 1);
    row->SetValue("UnitFlag", true);
  }
  // The second unit's drawn row goes: only its Element row is left.
  second.EDO->Delete();
  TMXTZEBDataSource source;
  source.Model = model;
  {
    TMXTEDOContainer container(source, true, nullptr, "", nullptr);
    auto* parent = container.LoadEDOByID(fd.EDO->ID());
    ASSERT_NE(parent, nullptr);
    parent->SetRefKind(erk::UnitOwner);
    // One child is loaded for two unit rows, which is the gap the manager has to fill.
    ASSERT_EQ(parent->SubEDOCount(), 1);
    parent->GetSubEDO(0)->SetRefKind(erk::Unit);
    TCountingScene scene;
    TMXTNullDisplayStyleService styles;
    TMXTComplexAddDelUnitRecordManager manager(container, &styles, &scene);
    EXPECT_FALSE(manager.ProcessUnitRecord(first.Element, *parent, false));  // drawn already
    // True means that a drawn unit was made; the unit above that already had one gives false.
    ASSERT_TRUE(manager.ProcessUnitRecord(second.Element, *parent, false));
    ASSERT_EQ(parent->SubEDOCount(), 2);
    TMXTElementDrawObj* made = parent->GetSubEDO(1);
    // This is the id of the Element row, so the new object belongs to the second unit.
    EXPECT_EQ(made->GetElementRecord()->ID(), 3);
    // On a copy of the parent's line.
    auto* line = dynamic_cast<TMXTLineShape*>(made->GetShape());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetLine()->EndPt(), geom::THVNVector2d(6000, 0));
    // Still one after both calls, so the unit that was already drawn was not added again.
    EXPECT_EQ(scene.Added, 1);
    // The object just made now counts as the drawn one, so repeating the call creates no
    // duplicate.
    EXPECT_FALSE(manager.ProcessUnitRecord(second.Element, *parent, false));
  }
  // The hooks are static and would otherwise stay in force for later tests; by this point the
  // container that loaded through them is gone.
  MXTZEBLoadDAO::SetShapeHooks({});
}

}  // namespace
}  // namespace mxt::test
