// What a new element brings along when the container makes it: the units of a complex
// element and the members listed for a composite; and the dictionaries the container sets
// up from the system model.

#include <gtest/gtest.h>

#include "base/file_utils.h"
#include "engine/engine.h"
#include "geom/polygon.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/multi_select_data.h"
#include "model/core/services_fixture.h"
#include "model/core/takeoff_fixture.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/composite_elements.h"
#include "model/elements/unit_records.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

// A plain element registered below for the wall, door, row and unit types, so the tests depend on
// what the container does and not on any behaviour of those elements.
class TMemberPart : public TMXTCustomModelEdo {};

// Tests fill the model's tables, call Open and then ask the container for elements. CreateEDO
// hands back a raw pointer, so each test takes ownership of the element and of the sub-elements
// that came with it.
class ContainerMembers : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string sysInfo = base::GetExePath() + "data/SysInfo.ZEB";
    // A skip here returns before the source and the hooks are set up, but TearDown still runs, so
    // it has to cope with a container that was never opened.
    if (!base::FileExists(sysInfo)) GTEST_SKIP() << "no shipped models beside the tests";
    Source.SysInfoModel = Engine()->CreateModel(false);
    Engine()->GetLoader()->Load(sysInfo, *Source.SysInfoModel);
    Source.SysInfoModel->SetState(zeb::TZEBState::Ready);
    using MXTElementDrawObj::EDOClassOf;
    // Types 51 and 52 share one class, which lets the strip and the isolated foundation run
    // through the same complex element.
    StandIns.Set(EDOClassOf<TMXTComplexElementEDO>("Complex"), 51);
    StandIns.Set(EDOClassOf<TMXTCompositeElementEDO>("TMXTCompositeElementEDO"), 10);
    StandIns.Set(EDOClassOf<TMXTComplexElementEDO>("Complex"), 52);
    for (int type : {0, 4, 12, 81, 82}) StandIns.Set(EDOClassOf<TMemberPart>("TPart"), type);
    MXTZEBLoadDAO::SetShapeHooks(
        {[](base::TStream& stream, std::shared_ptr<IPropValues>) -> std::unique_ptr<TMXTShape> {
           // Only emptiness matters: an empty stream gives no shape, and any other content gives a
           // default test shape, whatever its bytes say.
           if (stream.Size() == 0) return nullptr;
           return std::make_unique<TTestShape>();
         },
         nullptr, nullptr});
    Source.Model = Model;
  }
  void TearDown() override {
    // The container goes first, while the hooks and reference managers it may use are still in
    // place. Those are shared by the whole program, so they are cleared here to keep one test from
    // affecting the next.
    Container.reset();
    MXTZEBLoadDAO::SetShapeHooks({});
    MXTElementDrawObj::FreeReferenceManagers();
  }
  void Open() {
    Container = std::make_unique<TMXTEDOContainer>(Source, true, nullptr, "ProjData.ZEB", nullptr);
  }
  // A non-negative owner makes the row a unit of that element; with the default of -1 the unit
  // flag is false and the parent id is a null variant, not -1.
  void AddElementRow(int id, int type, int owner = -1) {
    AddRow(*Model->FindTable("Business", "Element"),
           {{"ID", id},
            {"ElementTypeID", type},
            {"FloorID", 1},
            {"Description", "E" + std::to_string(id)},
            {"UnitFlag", owner >= 0},
            {"ElementPID", owner >= 0 ? base::Variant(owner) : base::Variant()}});
  }

  TEDOClassStandIns StandIns;
  std::shared_ptr<zeb::IZEBModel> Model = TakeoffModel();
  TMXTZEBDataSource Source;
  std::unique_ptr<TMXTEDOContainer> Container;
};

TEST_F(ContainerMembers, DictionariesComeFromTheSystemModel) {
  Open();
  // Nothing in the test sets these helpers up; opening the container does so from the system model
  // loaded in SetUp.
  ASSERT_NE(MXTElementDrawObj::GetAttachedEDOManager(), nullptr);
  ASSERT_NE(MXTElementDrawObj::GetPostCastStripHelper(), nullptr);
  EXPECT_TRUE(MXTElementDrawObj::GetPostCastStripHelper()->IsSubtractMaterial("现浇混凝土"));
  std::vector<std::string> names;
  MXTElementDrawObj::GetAttachedEDOManager()->GetAttachedTableNames(51, {255}, names);
  EXPECT_EQ(names, std::vector<std::string>{"LineBedding_Attached"});
}

TEST_F(ContainerMembers, ComplexElementGetsAUnitPerUnitRow) {
  AddElementRow(500, 51);
  AddElementRow(501, 81, 500);
  AddElementRow(502, 81, 500);
  // Same type as the two above but without an owner, so picking units by type alone would give the
  // strip three.
  AddElementRow(503, 81);  // a unit of no element here
  Open();
  TMXTElementDrawObj* strip = Container->CreateEDO(500, 1, std::make_unique<TTestShape>(), nullptr);
  std::unique_ptr<TMXTElementDrawObj> owned(strip);
  ASSERT_EQ(strip->GetRefKind(), erk::UnitOwner);
  ASSERT_EQ(strip->SubEDOCount(), 2);
  for (int i = 0; i < 2; ++i) {
    TMXTElementDrawObj* unit = strip->GetSubEDO(i);
    ASSERT_NE(unit, nullptr);
    // The units follow the order of their rows, 501 and then 502.
    EXPECT_EQ(unit->GetElementRecord()->ID(), 501 + i);
    EXPECT_NE(unit->GetShape(), strip->GetShape());  // a copy of the owner's shape
    EXPECT_NE(unit->GetShape(), nullptr);
  }
  // The units are released separately from the strip. Locals are destroyed in reverse order, and
  // so are array elements, so unit 0 goes first, then unit 1 and the strip last. Both pointers are
  // fetched while the strip still has both units.
  std::unique_ptr<TMXTElementDrawObj> units[] = {
      std::unique_ptr<TMXTElementDrawObj>(strip->GetSubEDO(1)),
      std::unique_ptr<TMXTElementDrawObj>(strip->GetSubEDO(0))};
}

// With the unit records installed, a step of an isolated foundation stands where the first
// step stands, moved by the difference of their sections' base points.
TEST_F(ContainerMembers, FoundationStepsArePlacedByTheUnitRecords) {
  MXTUnitRecords::Install();
  // Rows are added only for the types the dictionary does not have yet, which avoids a second row
  // with the same key.
  for (auto [type, code] : {std::pair{52, "IsolatedFD"}, {82, "IsolatedFDUnit"}})
    if (!Model->FindTable("Business", "ElementTypeDict")->ByID(type))
      AddRow(*Model->FindTable("Business", "ElementTypeDict"),
             {{"ElementTypeID", type}, {"Code", code}});
  AddElementRow(700, 52);
  AddElementRow(701, 82, 700);
  AddElementRow(702, 82, 700);
  // Owns the sections for the whole test. The element rows and the foundation's shape are given
  // raw pointers into it, so it must outlive the elements created further down.
  std::vector<std::unique_ptr<TMXTMultiPolygon2dEx>> sections;
  // Squares of 2000 about (500, 700) and 1000 about (800, 700), on the steps' rows.
  for (auto [id, side, x] : {std::tuple{701, 2000.0, 500.0}, {702, 1000.0, 800.0}}) {
    geom::THVNPolygon2d square;
    // Half a side each way from the centre: for row 701 the corners run from -500 to 1500 in x and
    // from -300 to 1700 in y.
    for (auto [dx, dy] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
      square.AddLinePoint({x + dx * side / 2, 700 + dy * side / 2});
    auto polygon = std::make_unique<geom::THVNMultiPolygon2d>();
    polygon->Add(square);
    sections.push_back(
        std::make_unique<TMXTMultiPolygon2dEx>(std::move(polygon), geom::THVNVector2d{x, 700}));
    Model->FindTable("Business", "Element")->ByID(id)->SetUserObject(sections.back().get());
  }
  Open();
  // The foundation takes the first step's section and base point, so step 0 should match it
  // exactly and only step 1 has to differ.
  auto shape =
      std::make_unique<TMXTPointShape>(sections[0]->GetPolygon(), geom::THVNVector2d{500, 700});
  // Set on the owner alone, so finding it on the steps shows that they inherit it.
  shape->SetMirrored(true);
  TMXTElementDrawObj* fd = Container->CreateEDO(700, 1, std::move(shape), nullptr);
  // Removed as soon as the elements exist and before the first assertion, because a failed
  // assertion returns at once and would leave the records installed for later tests.
  MXTUnitRecords::Uninstall();
  std::unique_ptr<TMXTElementDrawObj> owned(fd);
  ASSERT_EQ(fd->SubEDOCount(), 2);
  std::unique_ptr<TMXTElementDrawObj> units[] = {
      std::unique_ptr<TMXTElementDrawObj>(fd->GetSubEDO(1)),
      std::unique_ptr<TMXTElementDrawObj>(fd->GetSubEDO(0))};
  struct TCase {
    int Sub;
    double BaseX, Width;
  };
  // Step 1 must show its own section's 800 and 1000; a plain copy of the owner's shape would give
  // 500 and 2000.
  for (const auto& c : {TCase{0, 500, 2000}, TCase{1, 800, 1000}}) {
    auto* step = dynamic_cast<TMXTPointShape*>(fd->GetSubEDO(c.Sub)->GetShape());
    ASSERT_NE(step, nullptr) << c.Sub;
    EXPECT_EQ(fd->GetSubEDO(c.Sub)->GetElementRecord()->ID(), 701 + c.Sub);
    EXPECT_EQ(step->GetBasePoint(), geom::THVNVector2d(c.BaseX, 700)) << c.Sub;
    ASSERT_NE(step->GetSection(), nullptr);
    EXPECT_DOUBLE_EQ(step->GetSection()->Box().Width(), c.Width) << c.Sub;
    EXPECT_TRUE(step->IsMirrored()) << c.Sub;
  }
}

TEST_F(ContainerMembers, CompositeLoadsTheMembersItsDetailRowsList) {
  auto db = Model->FindTable("Business", "Element")->Database();
  // The detail table is added in the design state, and the model returns to ready before any rows
  // go in.
  Model->SetState(zeb::TZEBState::Design);
  auto details = db->CreateTable("CompositeElementDetail")->Schema();
  Key(*details, "ID");
  Data(*details, "PID", kInt);
  Data(*details, "CompositeElementID", kInt);
  Data(*details, "ElementID", kInt);
  Data(*details, "DisplayStyleID", kInt);
  Data(*details, "GeoData", kBlob);
  Data(*details, "PropData", kBlob);
  Model->SetState(zeb::TZEBState::Ready);
  AddElementRow(600, 10);
  AddElementRow(601, 12);
  AddElementRow(602, 12);
  // Detail ids are ten times the element ids, 6010 and 6020, so the two kinds of id cannot be
  // mistaken for each other in the checks below. The geometry only has to be non-empty for the
  // shape hook to return a shape.
  for (int member : {601, 602})
    AddRow(*Model->FindTable("Business", "CompositeElementDetail"),
           {{"ID", member * 10},
            {"CompositeElementID", 600},
            {"ElementID", member},
            {"GeoData", base::Variant::FromBytes("TTestShape")}});
  Open();
  TMXTElementDrawObj* composite =
      Container->CreateEDO(600, 1, std::make_unique<TTestShape>(), nullptr);
  std::unique_ptr<TMXTElementDrawObj> owned(composite);
  ASSERT_EQ(composite->SubEDOCount(), 2);
  // Declared after the composite's owner, so the members are released before the composite.
  std::vector<std::unique_ptr<TMXTElementDrawObj>> members;
  for (int i = 0; i < 2; ++i) {
    TMXTElementDrawObj* member = composite->GetSubEDO(i);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->GetCompositeParent(), composite);
    EXPECT_EQ(member->GetOwner(), Container.get());
    // The member's record takes its id from the detail row, not from the element: 6010 for the
    // first and 6020 for the second.
    EXPECT_EQ(member->GetEDORecord()->GetAsInteger("EDOID"), (601 + i) * 10);
  }
  for (int i = 1; i >= 0; --i) members.emplace_back(composite->GetSubEDO(i));
}

TEST_F(ContainerMembers, LintelAxisOffsetIsMeasuredFromTheFaceOfTheHostsWall) {
  Open();
  // A 240 wall along x (left face at y = 120), a door in it, a lintel whose centre line
  // starts 200 off the wall's axis on the other side.
  TMemberPart wall;
  wall.Create(nullptr,
              std::make_unique<TTestLineShape>(geom::THVNVector2d(0, 0),
                                               geom::THVNVector2d(6000, 0), 240, 0, 3000),
              nullptr);
  TMemberPart door;
  // The wall is the door's parent, and this link is how the offset finds a wall when it is given
  // only the door.
  door.Create(&wall, std::make_unique<TTestShape>(), nullptr);
  door.SetElementTypeID(4);
  TTestLineShape lintel(geom::THVNVector2d(1000, -200), geom::THVNVector2d(2000, -200), 0, 2100,
                        2300);
  // Stores what is written among the floats, so the result can be read back by name afterwards.
  struct TValues : TMapPropValues {
    void SetValue(std::string_view name, const base::Variant& value) override {
      Floats[std::string(name)] = value.AsDouble();
    }
  } values;
  Container->DeriveLintelAxisOffset(&door, values, &lintel);
  ASSERT_TRUE(values.HasField("CenterAxisOffset"));
  // From the left face at y = 120 to the centre line at y = -200 is 120 + 200 = 320; measuring
  // from the wall's axis would give 200.
  EXPECT_NEAR(values.GetFloat("CenterAxisOffset"), 320, 1e-9);
  // A host without a wall gives nothing to measure from.
  TValues untouched;
  // The wall is passed as the host itself and has no parent. The field must stay absent, since a
  // zero would look like a measured offset.
  Container->DeriveLintelAxisOffset(&wall, untouched, &lintel);
  EXPECT_FALSE(untouched.HasField("CenterAxisOffset"));
}

}  // namespace
}  // namespace mxt::test
