// Opening identification on side A of the generated sample: door labels find their opening
// element and their wall, the opening lands between the jamb lines that fit it, point
// identification asks where no jamb confirmed the place, the automatic run reports what
// passed the element checks as one undo step, and a prepared placement is made as prepared.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/format.h"
#include "cad/cad_actions_fixture.h"
#include "cad/cad_converter.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_opening_identifier.h"
#include "cad/dxf_reader.h"
#include "engine/engine_fixture.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_db_utils.h"
#include "model/core/selection_set.h"
#include "model/elements/wall_elements.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "samplegen/sample_plan.h"

namespace mxt::test {
namespace {

using zeb::test::Digest;

constexpr char kOpeningWallLayer[] = "WALL";
constexpr char kOpeningLabelLayer[] = "WINDOW_TEXT";
// Far from everything the sample has on the floor.
constexpr double kOpeningX = 500000;
constexpr double kOpeningY = 500000;

double Radians(double degrees) {
  return degrees * std::numbers::pi / 180;
}

class TOpeningIdentifyTest : public TCADActionsTest {
 protected:
  void SetUp() override {
    TCADActionsTest::SetUp();
    if (HasFatalFailure()) return;
    MXTCadIdentifierClasses::UnregisterAll();
    RegisterOpeningIdentifiers();
    MXTCadIdentifierClasses::InstallIdentifierMaker();
    Drawing->FindOrCreateLayer(kOpeningLabelLayer, cadlt::OpeningLabel);
    Elements = Model->FindTable("Business", "Element");
    for (int i = 0; i < Elements->Count() && !SampleDoor; ++i) {
      auto row = Elements->Item(i);
      if (row->GetAsInteger("ElementTypeID") == kDoorTypeID &&
          Floor(row) == Drawing->GetFloorID() && row->GetAsString("Description") == "M1021")
        SampleDoor = row;
    }
    ASSERT_NE(SampleDoor, nullptr);
    auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(
        Drawing->GetFloorID(), TMXTElementTypeSet{0}, false);
    for (it->First(); !it->Eof() && !WallTypeID; it->Next())
      if (auto* wall = dynamic_cast<TMXTWallEDO*>(it->Current()); wall && !wall->IsVirtualWall())
        WallTypeID = MXTElementDrawObj::GetElementID(*wall);
    ASSERT_NE(WallTypeID, 0);
    // What the test builds is where it starts, not a step it can undo.
    Model->TakePendingCommand();
  }
  void TearDown() override {
    MXTCadIdentifierClasses::UnregisterAll();
    TCADActionsTest::TearDown();
  }

  static std::int32_t Floor(const TRecordPtr& row) {
    return row->IsNull("FloorID") ? -1 : row->GetAsInteger("FloorID");
  }
  std::unique_ptr<TMXTCADHoleIdentifier> Identifier() {
    return TMXTCadIdentifier::Create<TMXTCADHoleIdentifier>(&ActionView, Project.get());
  }

  // A wall of the sample's type on the drawing's floor along a-b.
  TMXTElementDrawObj* Wall(geom::THVNVector2d a, geom::THVNVector2d b, std::int32_t typeID = 0) {
    auto shape = std::make_unique<TMXTLineShape>();
    shape->SetLine(std::make_unique<geom::THVNLine2d>(a, b));
    TMXTElementDrawObj* wall = Project->GetEDOContainer()->AddNewEDO(
        typeID ? typeID : WallTypeID, Drawing->GetFloorID(), std::move(shape), nullptr);
    Model->TakePendingCommand();
    return wall;
  }
  // A copy of the sample's wall type whose axis runs at axisOffset from its left face; nil
  // when the sample's walls keep no axis offset.
  std::int32_t WallTypeWithAxisOffset(double axisOffset) {
    const TRecordPtr sample = Elements->ByID(WallTypeID);
    TElementRecords rows;
    EXPECT_TRUE(
        MXTModelDBUtils::AddElement(Drawing->GetFloorID(), 0, *Model, true, false, -1, rows));
    rows[0]->SetAsString("Description", sample->GetAsString("Description"));
    const TElementRecords from = MXTModelDBUtils::GetElementPropRecords(sample);
    for (std::size_t r = 1; r < 3 && r < from.size(); ++r)
      for (int i = 0; from[r] && rows[r] && i < from[r]->FieldCount(); ++i) {
        const std::string field = from[r]->Field(i)->Name();
        if (field != "ID" && field != "ElementID")
          rows[r]->SetValue(field, from[r]->GetValue(field));
      }
    if (!rows[1]->HasField("AxisOffset")) return 0;
    rows[1]->SetValue("AxisOffset", base::Variant(axisOffset));
    Model->TakePendingCommand();
    return rows[0]->ID();
  }
  static double Thickness(const TMXTElementDrawObj& wall) {
    return dynamic_cast<const TMXTCustomWallEDO&>(wall).GetWidth();
  }
  // A door type made like the sample's M1021, of another name, width or floor.
  TRecordPtr DoorType(const std::string& name, double width, std::int32_t floor) {
    TElementRecords rows;
    EXPECT_TRUE(MXTModelDBUtils::AddElement(floor, kDoorTypeID, *Model, false, false, -1, rows));
    rows[0]->SetAsString("Description", name);
    const TRecordPtr sample = MXTModelDBUtils::GetElementGeoRecord(SampleDoor);
    for (int i = 0; i < sample->FieldCount(); ++i) {
      const std::string field = sample->Field(i)->Name();
      if (field != "ID" && field != "ElementID") rows[1]->SetValue(field, sample->GetValue(field));
    }
    rows[1]->SetValue("OpeningWidth", base::Variant(width));
    Model->TakePendingCommand();
    return rows[0];
  }
  // A label centred on (x, y), 300 high, turned by degrees.
  TMXTCADTextEDO* Label(const std::string& text, double x, double y, double degrees = 0) {
    return Drawing->AddText(kOpeningLabelLayer, text, CADTextPlace(x, y, Radians(degrees)), 0xFF00,
                            cadva::Middle, cadha::Centre, 300);
  }
  // A line across the wall from a to b on the concrete wall border layer.
  TMXTCADLineEDO* Border(geom::THVNVector2d a, geom::THVNVector2d b) {
    Drawing->FindOrCreateLayer(kOpeningWallLayer, cadlt::ConcreteWallBorder);
    return Drawing->AddLine(kOpeningWallLayer, 0, CADSegment(a.X, a.Y, b.X, b.Y), 0xFF, 0);
  }
  // Jamb lines across a wall along x at y (thickness t) at the given lengths from x0.
  void Jambs(double x0, double y, double t, const std::vector<double>& at) {
    for (double s : at) Border({x0 + s, y - t / 2}, {x0 + s, y + t / 2});
  }

  // The openings standing in the wall.
  std::vector<TMXTElementDrawObj*> OpeningsIn(const TMXTElementDrawObj* wall) {
    std::vector<TMXTElementDrawObj*> openings;
    auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(
        Drawing->GetFloorID(), TMXTElementTypeSet{4, 5, 6, 7}, false);
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current() && it->Current()->GetParentEDO() == wall) openings.push_back(it->Current());
    return openings;
  }
  int OpeningCount() {
    int count = 0;
    auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(
        Drawing->GetFloorID(), TMXTElementTypeSet{4, 5, 6, 7}, false);
    for (it->First(); !it->Eof(); it->Next()) count += it->Current() ? 1 : 0;
    return count;
  }
  // Where the opening stands along its wall's axis.
  static double Along(const TMXTElementDrawObj& opening, const TMXTElementDrawObj& wall) {
    const auto* axis = dynamic_cast<TMXTLineShape*>(wall.GetShape())->GetLine();
    const auto* point = dynamic_cast<TMXTPointShape*>(opening.GetShape());
    EXPECT_NEAR(geom::THVNPositionFunc2d::DistanceTo(point->GetInsertPoint2d(), *axis), 0, 1e-6);
    return geom::THVNPositionFunc2d::LengthAtPoint(*axis, point->GetInsertPoint2d());
  }

  std::shared_ptr<zeb::IZEBTable> Elements;
  TRecordPtr SampleDoor;
  std::int32_t WallTypeID = 0;
};

TEST_F(TOpeningIdentifyTest, OpeningKindsMakeTheOpeningIdentifier) {
  for (std::int32_t kind : {15, 16, 17, 18}) {
    auto identifier = MXTCadIdentifierClasses::MakeIdentifier(kind, &ActionView, Project.get());
    EXPECT_NE(dynamic_cast<TMXTCADHoleIdentifier*>(identifier.get()), nullptr) << kind;
  }
  auto identifier = Identifier();
  ASSERT_NE(identifier->GetLabelLayer(), nullptr);
  EXPECT_EQ(identifier->GetLabelLayer()->GetLayerName(), kOpeningLabelLayer);
}

TEST_F(TOpeningIdentifyTest, ALabelFindsItsFloorsElementAndTheNearestWallTurnedLikeIt) {
  const std::int32_t otherFloor = Drawing->GetFloorID() == 1 ? 2 : 1;
  DoorType("M3000", 1000, otherFloor);
  struct TCase {
    const char* Text;
    double Offset;   // of the label from the wall's axis
    double Degrees;  // of the label against the wall
    std::string Prompt;
  };
  const TCase cases[] = {
      {"M1021", 300, 0, ""},
      {"M1021", 300, 9, ""},
      {"M1021", 300, 15, kMsgOpeningWallMissing},
      {"M1021", 6500, 0, kMsgOpeningWallMissing},
      {"M3000", 300, 0, base::Format(kMsgOpeningElementMissing, {"M3000"})},
      {"M9999", 300, 0, base::Format(kMsgOpeningElementMissing, {"M9999"})},
  };
  Dialogs->SetDefaultAnswer(base::kMrYes);
  double x = kOpeningX;
  for (const TCase& c : cases) {
    x += 20000;
    TMXTElementDrawObj* wall = Wall({x, kOpeningY}, {x + 6000, kOpeningY});
    TMXTCADTextEDO* label = Label(c.Text, x + 2500, kOpeningY + c.Offset, c.Degrees);
    Dialogs->ClearRecords();
    Identifier()->PointIdentify(std::to_string(label->GetEDOID()), std::string());
    const auto openings = OpeningsIn(wall);
    if (c.Prompt.empty()) {
      EXPECT_TRUE(Prompts().size() == 1 && Prompts()[0] == kMsgOpeningWithoutWallBorders)
          << c.Text << " " << c.Degrees;
      ASSERT_EQ(openings.size(), 1u) << c.Text << " " << c.Degrees;
      EXPECT_EQ(MXTElementDrawObj::GetElementID(*openings[0]), SampleDoor->ID());
      EXPECT_NEAR(Along(*openings[0], *wall), 2500, 1e-6);
    } else {
      EXPECT_EQ(Prompts(), std::vector<std::string>{c.Prompt}) << c.Text << " " << c.Degrees;
      EXPECT_TRUE(openings.empty()) << c.Text << " " << c.Degrees;
    }
  }
}

TEST_F(TOpeningIdentifyTest, JambsMoveTheOpeningIntoTheGapThatFitsIt) {
  // An opening 1000 wide, a label 1000 wide; jambs at lengths along a wall from x0.
  struct TCase {
    std::vector<double> Jambs;
    double Label;
    double Expected;
  };
  const TCase cases[] = {
      {{1000, 2000}, 1300, 1500},        // the gap around the label fits
      {{1000, 1700, 2700}, 1300, 2200},  // over a narrow gap: the fitting one beside it
      {{1000, 2000, 2400}, 2100, 1500},  // just past a jamb: the fitting gap before it
      {{1000, 2000, 2400}, 900, 1500},   // just before a jamb: the fitting gap after it
      {{1000, 1700}, 1300, 1350},        // no gap within 20: one within half the width
      {{1000, 1400}, 1300, 1300},        // nothing fits: the label's place
      {{}, 1300, 1300},                  // no jambs
  };
  auto identifier = Identifier();
  double x0 = kOpeningX;
  for (const TCase& c : cases) {
    x0 += 20000;
    TMXTElementDrawObj* wall = Wall({x0, kOpeningY}, {x0 + 6000, kOpeningY});
    Jambs(x0, kOpeningY, Thickness(*wall), c.Jambs);
    // Neither the wall's own border nor the border of a wall meeting it at a tee is a jamb.
    const double face = kOpeningY + Thickness(*wall) / 2;
    Border({x0, face}, {x0 + 6000, face});
    Border({x0 + 1200, face}, {x0 + 1200, face + 2000});
    double position = c.Label;
    identifier->SnapToJambs(*wall, position, 1000, 1000);
    EXPECT_NEAR(position, c.Expected, 1e-6) << c.Label;
  }
}

TEST_F(TOpeningIdentifyTest, AWallWhoseAxisRunsAlongItsFaceFindsItsJambsToo) {
  const std::int32_t faceAxis = WallTypeWithAxisOffset(0);
  ASSERT_NE(faceAxis, 0) << "the sample's wall types keep no axis offset";
  // Along +x with its axis on the left face, the wall lies below its axis.
  TMXTElementDrawObj* wall = Wall({kOpeningX, kOpeningY}, {kOpeningX + 6000, kOpeningY}, faceAxis);
  const double t = Thickness(*wall);
  Jambs(kOpeningX, kOpeningY - t / 2, t, {1000, 2000});
  double position = 1300;
  Identifier()->SnapToJambs(*wall, position, 1000, 1000);
  EXPECT_NEAR(position, 1500, 1e-6);
}

TEST_F(TOpeningIdentifyTest, PointIdentificationAsksOnlyWhereNoJambPlacedTheOpening) {
  TMXTElementDrawObj* wall = Wall({kOpeningX, kOpeningY}, {kOpeningX + 6000, kOpeningY});
  const double t = Thickness(*wall);
  Jambs(kOpeningX, kOpeningY, t, {1000, 2000});
  // Projected at 1300 between the jambs: placed at 1500 without a question.
  TMXTCADTextEDO* between = Label("M1021", kOpeningX + 1300, kOpeningY + 300);
  Identifier()->PointIdentify(std::to_string(between->GetEDOID()), std::string());
  EXPECT_TRUE(Prompts().empty());
  ASSERT_EQ(OpeningsIn(wall).size(), 1u);
  EXPECT_NEAR(Along(*OpeningsIn(wall)[0], *wall), 1500, 1e-6);

  // Beyond the jambs the label's place stands only when the user says so.
  TMXTCADTextEDO* beyond = Label("M1021", kOpeningX + 4500, kOpeningY + 300);
  Dialogs->QueueAnswer(base::kMrNo);
  Identifier()->PointIdentify(std::to_string(beyond->GetEDOID()), std::string());
  EXPECT_EQ(Prompts(), std::vector<std::string>{kMsgOpeningWithoutWallBorders});
  EXPECT_EQ(OpeningsIn(wall).size(), 1u);
  Dialogs->ClearRecords();
  Dialogs->QueueAnswer(base::kMrYes);
  Identifier()->PointIdentify(std::to_string(beyond->GetEDOID()), std::string());
  EXPECT_EQ(Prompts(), std::vector<std::string>{kMsgOpeningWithoutWallBorders});
  ASSERT_EQ(OpeningsIn(wall).size(), 2u);
  EXPECT_NEAR(Along(*OpeningsIn(wall)[1], *wall), 4500, 1e-6);
}

TEST_F(TOpeningIdentifyTest, AutomaticRunCountsTheOpeningsThatPassedTheirChecksAsOneUndoStep) {
  TMXTElementDrawObj* wall = Wall({kOpeningX, kOpeningY}, {kOpeningX + 6000, kOpeningY});
  TMXTElementDrawObj* cross =
      Wall({kOpeningX + 8000, kOpeningY}, {kOpeningX + 8000, kOpeningY + 6000});
  Jambs(kOpeningX, kOpeningY, Thickness(*wall), {1000, 2000});
  Label("M1021", kOpeningX + 1300, kOpeningY + 300);  // snapped to 1500
  Label("M1021", kOpeningX + 4500, kOpeningY - 300);  // no jamb there: placed unasked
  Label("M1021", kOpeningX + 8300, kOpeningY + 3000, 90);
  Label("M1021", kOpeningX + 1400, kOpeningY + 300);  // the place is taken: fails its check
  Label("M9999", kOpeningX + 3000, kOpeningY + 300);  // no such element
  const int before = OpeningCount();
  const std::string digest = Digest(*Model);

  Run("TMXTAutoIdentifyHoleAction");
  EXPECT_EQ(Prompts(), std::vector<std::string>{"识别完毕，共识别到门窗洞3个    "});
  EXPECT_EQ(OpeningCount(), before + 3);
  const auto inWall = OpeningsIn(wall);
  ASSERT_EQ(inWall.size(), 2u);
  EXPECT_NEAR(Along(*inWall[0], *wall), 1500, 1e-6);
  EXPECT_NEAR(Along(*inWall[1], *wall), 4500, 1e-6);
  ASSERT_EQ(OpeningsIn(cross).size(), 1u);
  EXPECT_NEAR(Along(*OpeningsIn(cross)[0], *cross), 3000, 1e-6);
  const auto captions = UndoCaptions();
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_NE(captions.front().find("自动识别门窗"), std::string::npos);
  Log()->Undo();
  EXPECT_EQ(Digest(*Model), digest);
  EXPECT_EQ(OpeningCount(), before);
}

TEST_F(TOpeningIdentifyTest, WithoutWallBordersTheRunAsksFirstAndANoLeavesEverything) {
  Wall({kOpeningX, kOpeningY}, {kOpeningX + 6000, kOpeningY});
  Label("M1021", kOpeningX + 1300, kOpeningY + 300);
  const std::string digest = Digest(*Model);
  Dialogs->QueueAnswer(base::kMrNo);
  Run("TMXTAutoIdentifyHoleAction");
  EXPECT_EQ(Prompts(), std::vector<std::string>{kMsgOpeningWithoutWallBorders});
  EXPECT_EQ(Digest(*Model), digest);
  EXPECT_FALSE(Identifier()->CanPreciseIdentify());
  EXPECT_EQ(Prompts().back(), kMsgOpeningNeedsWallBorders);

  // Yes identifies by the labels' places alone.
  Dialogs->ClearRecords();
  Dialogs->QueueAnswer(base::kMrYes);
  Run("TMXTAutoIdentifyHoleAction");
  EXPECT_EQ(Prompts(), (std::vector<std::string>{kMsgOpeningWithoutWallBorders,
                                                 "识别完毕，共识别到门窗洞1个    "}));
}

TEST_F(TOpeningIdentifyTest, RangeRunTakesTheSelectedLabelsAndARunWithoutOpeningsSaysSo) {
  TMXTElementDrawObj* wall = Wall({kOpeningX, kOpeningY}, {kOpeningX + 6000, kOpeningY});
  Jambs(kOpeningX, kOpeningY, Thickness(*wall), {1000, 2000, 4000, 5000});
  TMXTCADTextEDO* chosen = Label("M1021", kOpeningX + 4400, kOpeningY + 300);
  Label("M1021", kOpeningX + 1300, kOpeningY + 300);
  auto selection = Drawing->GetSelectionService();
  ASSERT_NE(selection, nullptr);
  selection->Add(chosen, false);
  ASSERT_TRUE(Identifier()->RangeIdentify({}, {}, std::string(), 0));
  EXPECT_EQ(Prompts(), std::vector<std::string>{"识别完毕，共识别到门窗洞1个    "});
  ASSERT_EQ(OpeningsIn(wall).size(), 1u);
  EXPECT_NEAR(Along(*OpeningsIn(wall)[0], *wall), 4500, 1e-6);

  selection->Clear();
  Dialogs->ClearRecords();
  ASSERT_TRUE(Identifier()->RangeIdentify({}, {}, std::string(), 0));
  EXPECT_EQ(Prompts(), std::vector<std::string>{kMsgNoOpeningFound});
}

TEST_F(TOpeningIdentifyTest, APreparedPlacementIsMadeWhereItWasPrepared) {
  TMXTElementDrawObj* wall = Wall({kOpeningX, kOpeningY}, {kOpeningX + 6000, kOpeningY});
  const std::string wallID = std::to_string(wall->GetEDOID());
  auto identifier = Identifier();
  std::string result = "stale";
  identifier->PrepareClear(
      0, 0, 0, result,
      std::to_string(kOpeningX + 2000) + "," + std::to_string(kOpeningY + 50) + "|M1021|" + wallID);
  EXPECT_TRUE(Prompts().empty());
  const auto bar = result.find('|');
  ASSERT_NE(bar, std::string::npos) << result;
  EXPECT_EQ(result.substr(bar), "|" + wallID + "|2000.00");
  geom::THVNPolygon2d outline;
  outline.LoadFromString(result.substr(0, bar));
  const geom::THVNBox2d box = outline.Box();
  const double t = Thickness(*wall);
  EXPECT_NEAR(box.X1, kOpeningX + 1500, 1e-6);
  EXPECT_NEAR(box.X2, kOpeningX + 2500, 1e-6);
  EXPECT_NEAR(box.Y1, kOpeningY - t / 2, 1e-6);
  EXPECT_NEAR(box.Y2, kOpeningY + t / 2, 1e-6);

  identifier->PointIdentify(result, "M1021");
  EXPECT_TRUE(Prompts().empty());
  ASSERT_EQ(OpeningsIn(wall).size(), 1u);
  EXPECT_NEAR(Along(*OpeningsIn(wall)[0], *wall), 2000, 1e-6);

  // Bad texts say what is wrong and prepare nothing.
  struct TCase {
    std::string Data;
    std::vector<std::string> Prompts;
  };
  const TCase cases[] = {
      {"2000|M1021|" + wallID, {kMsgOpeningPlaceBadText}},
      {"1,2,3|M1021|" + wallID, {kMsgOpeningPlaceBadText}},
      {"1,2|M1021", {kMsgOpeningPlaceBadText}},
      {"1,2|M1021|x", {kMsgOpeningPlaceBadText}},
      {"1,2|M7777|" + wallID, {base::Format(kMsgOpeningPlaceNoElement, {"M7777"})}},
      {"1,2|M1021|-5", {}},
  };
  for (const TCase& c : cases) {
    Dialogs->ClearRecords();
    result = "stale";
    identifier->PrepareClear(0, 0, 0, result, c.Data);
    EXPECT_EQ(result, "") << c.Data;
    EXPECT_EQ(Prompts(), c.Prompts) << c.Data;
  }
}

}  // namespace
}  // namespace mxt::test

namespace mxt::test {
namespace {

// The sample's floor plan read at its own coordinates into the first floor of side A, whose
// doors and windows are taken away while its walls stay.
class TOpeningPlanTest : public TCADActionsTest {
 protected:
  void SetUp() override {
    TCADActionsTest::SetUp();
    if (HasFatalFailure()) return;
    MXTCadIdentifierClasses::UnregisterAll();
    RegisterOpeningIdentifiers();
    MXTCadIdentifierClasses::InstallIdentifierMaker();
    ASSERT_EQ(Drawing->GetFloorID(), 1);
    for (TMXTElementDrawObj* edo : Openings()) edo->Delete(0);
    Model->TakePendingCommand();
    Drawing->FindOrCreateLayer(kOpeningWallLayer, cadlt::ConcreteWallBorder);
    Drawing->FindOrCreateLayer(kOpeningLabelLayer, cadlt::OpeningLabel);
    TMXTCADConverter converter(Drawing, 1, 1);
    ASSERT_TRUE(MXTCADConverterImpl::ImportCADFile(
        converter, std::string(ZEB_PLANS_DIR) + "/plan.dxf", false));
    Sample = samplegen::BuildCommonPlan({});
  }
  void TearDown() override {
    MXTCadIdentifierClasses::UnregisterAll();
    TCADActionsTest::TearDown();
  }
  std::vector<TMXTElementDrawObj*> Openings() {
    std::vector<TMXTElementDrawObj*> edos;
    auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(
        1, TMXTElementTypeSet{4, 5, 6, 7}, false);
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current()) edos.push_back(it->Current());
    return edos;
  }
  samplegen::TSamplePlan Sample;
};

TEST_F(TOpeningPlanTest, TheAutomaticRunPutsThePlansDoorsAndWindowsWhereTheSampleHasThem) {
  std::vector<const samplegen::TSampleElement*> expected;
  for (const auto& e : Sample.Elements)
    if (e.FloorID == 1 && (e.TypeID == kDoorTypeID || e.TypeID == kWindowTypeID) && e.ParentKey &&
        e.DrawingOf == 0)
      expected.push_back(&e);
  ASSERT_FALSE(expected.empty());
  const std::string digest = Digest(*Model);
  Run("TMXTAutoIdentifyHoleAction");
  EXPECT_EQ(Prompts(), std::vector<std::string>{
                           base::Format(kMsgOpeningsFound, {static_cast<int>(expected.size())})});
  const auto openings = Openings();
  ASSERT_EQ(openings.size(), expected.size());
  for (const auto* e : expected) {
    bool found = false;
    for (TMXTElementDrawObj* edo : openings) {
      const auto at = dynamic_cast<TMXTPointShape*>(edo->GetShape())->GetInsertPoint2d();
      const auto row =
          Model->FindTable("Business", "Element")->ByID(MXTElementDrawObj::GetElementID(*edo));
      found |= std::abs(at.X - e->Points[0].X) < 1 && std::abs(at.Y - e->Points[0].Y) < 1 &&
               row->GetAsString("Description") == e->Name && edo->GetElementTypeID() == e->TypeID;
    }
    EXPECT_TRUE(found) << e->Name << " at " << e->Points[0].X << "," << e->Points[0].Y;
  }
  Log()->Undo();
  EXPECT_EQ(Digest(*Model), digest);
}

}  // namespace
}  // namespace mxt::test
