/*
 * Checks doors, windows, wall openings, door-windows and ribbons against elevations, volumes,
 * outlines and messages worked out by hand. The elements are created directly from maps of texts,
 * integers and floats; one small in-memory model supplies the floor records and the field that the
 * property checks need. Point openings get a floor record and usually a wall as host, while
 * ribbons are built without a host and carry their own elevations. Hosts are passed as raw
 * pointers, so a test creates its wall before the openings in it and the wall outlives them.
 * Elevation texts and floor elevations are in metres, shapes and results in millimetres.
 */
#include "model/elements/opening_elements.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/solid_boolean.h"
#include "geom/solid_polyhedron.h"
#include "model/core/check_error_list.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/element_test_helpers.h"
#include "model/elements/wall_elements.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

// A floor row of a small model: StructuralElevation in metres.
std::shared_ptr<zeb::IZEBRecord> OpeningFloorRow(double elevation) {
  // The model is static, so every test in the process shares it and floor rows pile up from test
  // to test. Do not rely on a fixed floor id or row count.
  static std::shared_ptr<zeb::IZEBModel> model;
  if (!model) {
    model = Engine()->CreateModel(false);
    auto db = model->CreateDatabase("Business");
    AddFloorTable(*db);
    auto props = db->CreateTable("Props")->Schema();
    Key(*props, "ID");
    Data(*props, "FrameOffset", kShort);
    model->SetState(zeb::TZEBState::Ready);
    AddRow(*model->FindTable("Business", "Props"), {{"ID", 1}});
  }
  auto floors = model->FindTable("Business", "Floor");
  // The next id is the row count plus one, which stays unique only as long as no floor row is
  // deleted.
  const int id = floors->Count() + 1;
  return AddRow(*floors, {{"ID", id}, {"StructuralElevation", elevation}, {"Height", 3.0}});
}

std::shared_ptr<zeb::IZEBField> FrameOffsetField() {
  OpeningFloorRow(0);
  // The floor row serves only as a way to reach the shared model. Item 0 of Props is the row added
  // with ID 1 and no FrameOffset, so the field starts without a value.
  auto row = OpeningFloorRow(0)->Table()->Model()->FindTable("Business", "Props")->Item(0);
  return row->Field("FrameOffset");
}

// A 240 wall along x from the origin, 6000 long, from 0 to 3000.
std::unique_ptr<TMXTWallEDO> OpeningWall(double thickness = 240, double length = 6000) {
  // The elevations are given twice, as texts in metres and as floats in millimetres ("3" and
  // 3000). Change both together, or the element and its shape will disagree about the wall's
  // height.
  auto values = std::make_shared<TTextValues>();
  values->Texts = {{"StartPtBottomElev", "0"},
                   {"StartPtTopElev", "3"},
                   {"EndPtBottomElev", "0"},
                   {"EndPtTopElev", "3"}};
  values->Integers = {{"Thickness", static_cast<int>(thickness)}};
  // What the shape reads (the element's getters answer these in a model).
  values->Floats = {{"Width", thickness},   {"AxisOffset", thickness / 2}, {"StartPtTopElev", 3000},
                    {"EndPtTopElev", 3000}, {"StartPtBottomElev", 0},      {"EndPtBottomElev", 0}};
  auto shape = std::make_unique<TMXTLineShape>();
  shape->SetLine(std::make_unique<geom::THVNLine2d>(THVNVector2d(0, 0), THVNVector2d(length, 0)));
  auto wall = std::make_unique<TMXTWallEDO>();
  wall->Create(nullptr, std::move(shape), values);
  return wall;
}

const geom::THVNMultiPolygon2d& OpeningRect(double width, double height) {
  // The shape is given a pointer to the section, so the section has to outlive it. A static map
  // provides that, and adding further sizes does not move the entries it already holds.
  static std::map<std::pair<double, double>, geom::THVNMultiPolygon2d> sections;
  // A size asked for the first time gets an empty polygon here and is filled once below. The
  // rectangle is centred on the origin, so the insertion point is the middle of the opening's
  // width.
  auto& s = sections[{width, height}];
  if (s.GetCount() == 0)
    s.Add(geom::THVNPolygon2d::FromBox({-width / 2, -height / 2, width / 2, height / 2}));
  return s;
}

// Lengths are in millimetres and only Floor is in metres. The defaults describe a door standing on
// a floor at 0, spanning x from 2500 to 3500. Tests name the members they change, which must
// follow the order of declaration here.
struct TOpeningSpec {
  double Width = 1000, Height = 2100, Sill = 0;
  int FrameThickness = 60;
  double FrameOffset = 0;
  THVNVector2d At{3000, 0};
  double Floor = 0;  // m
};

template <class T>
std::unique_ptr<TOnFloor<T>> MakeOpening(TMXTElementDrawObj* host, const TOpeningSpec& s) {
  auto values = std::make_shared<TTextValues>();
  values->Floats = {{"AboveFloorHeight", s.Sill}, {"FrameOffset", s.FrameOffset}};
  values->Integers = {{"FrameThickness", s.FrameThickness}};
  auto shape =
      std::make_unique<TMXTPointShape>(&OpeningRect(s.Width, s.Height), THVNVector2d(0, 0));
  // The insertion point stays at z = 0, because the height comes from the floor elevation and the
  // sill: 3.0 m and 900 give a bottom at 3900.
  shape->SetInsertPoint3d({s.At.X, s.At.Y, 0});
  auto edo = std::make_unique<TOnFloor<T>>();
  // The floor is set before Create, so that it is already there for anything evaluated during
  // creation.
  edo->Floor = OpeningFloorRow(s.Floor);
  edo->Create(host, std::move(shape), values);
  return edo;
}

TEST(OpeningElements, ElevationsAndBodiesHaveTheirHandComputedValues) {
  auto wall = OpeningWall();
  // A window 1500 high 900 above a floor at 3.0 m.
  auto window = MakeOpening<TMXTWindowEDO>(
      wall.get(), {.Width = 1500, .Height = 1500, .Sill = 900, .Floor = 3.0});
  EXPECT_DOUBLE_EQ(window->GetBottomElev(), 3900);
  EXPECT_DOUBLE_EQ(window->GetTopElev(), 5400);
  // Marking the box dirty makes GetBox work it out from the present elevations instead of
  // answering with an earlier one.
  window->SetBoxDirty(true);
  EXPECT_DOUBLE_EQ(window->GetBox().MinZ, 3900);
  EXPECT_DOUBLE_EQ(window->GetBox().MaxZ, 5400);
  // The plan-symbol plate: |5400 - 3000| / 50 above the wall's top + 30.
  EXPECT_DOUBLE_EQ(window->GetAuxElevation(), 48 + 3000 + 30);
  auto hostless = MakeOpening<TMXTWindowEDO>(
      nullptr, {.Width = 1500, .Height = 1500, .Sill = 900, .Floor = 3.0});
  EXPECT_DOUBLE_EQ(hostless->GetAuxElevation(), 48);  // in millimetres, not mm less metres
  // The plate lies above the host wall's top, so without a host there is none to build.
  EXPECT_EQ(hostless->BuildAuxBody(), nullptr);

  auto door = MakeOpening<TMXTDoorEDO>(wall.get(), {});
  struct TCase {
    const char* Name;
    std::unique_ptr<geom::THVNPolyhedron3d> Body;
    double Volume;
  };
  std::vector<TCase> cases;
  cases.push_back({"hole, whole wall", door->BuildOpeningBody(true), 1000.0 * 2100 * 240});
  cases.push_back({"hole, frame thickness", door->BuildOpeningBody(false), 1000.0 * 2100 * 60});
  // Four depths on each side make 8 x 240 = 1920, far beyond both wall faces, so the cut never
  // ends flush with a face.
  cases.push_back({"cut, 4 depths each side", door->Build3DBody(true, 240), 1000.0 * 2100 * 1920});
  // Building the cut above leaves its depth stored in the door, so this check has to come after
  // that call and before the cut with depth 0.
  EXPECT_DOUBLE_EQ(door->GetStoredCutDepth(), 240);
  // A 70 wide ring on all four sides leaves an inner hole of 1000 - 140 = 860 by 2100 - 140 =
  // 1960.
  cases.push_back(
      {"frame ring 70 wide", door->Build3DBody(false, 0), (1000.0 * 2100 - 860.0 * 1960) * 60});
  // Depth 0: the wall's thickness; 8 x 240 again.
  cases.push_back({"cut, depth from the wall", door->Build3DBody(true, 0), 1000.0 * 2100 * 1920});
  for (const auto& c : cases) {
    // The tolerance is one millionth of the expected volume, since these range from about 25
    // million to 4 billion cubic millimetres.
    EXPECT_NEAR(VolumeOf(c.Body), c.Volume, 1e-6 * c.Volume) << c.Name;
    ASSERT_NE(c.Body, nullptr);
    EXPECT_NEAR(c.Body->Box().MinZ, 0, 1e-6) << c.Name;
    EXPECT_NEAR(c.Body->Box().MaxZ, 2100, 1e-6) << c.Name;
    EXPECT_NEAR(c.Body->Box().MinX, 2500, 1e-6) << c.Name;
  }
  // The wall less the door's cut loses exactly the hole.
  auto body = wall->Build3DBody(true, 0);
  // The subtraction changes the wall's body in place. If it failed, the volume below would mean
  // nothing, hence the assertion. Of the 1920 deep cut only the 240 inside the wall counts.
  ASSERT_TRUE(geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *door->Build3DBody(true, 240),
                                                               geom::TBoolOp::Subtract, 1));
  EXPECT_NEAR(body->GetVolume(), 240 * (6000.0 * 3000 - 1000.0 * 2100), 1);

  // Without a host an opening cuts 5000 deep; with one the host's thickness.
  EXPECT_DOUBLE_EQ(hostless->GetCutDepth(), 5000);
  EXPECT_DOUBLE_EQ(MakeOpening<TMXTDoorEDO>(wall.get(), {})->GetCutDepth(), 240);
  // A door without a frame thickness is 2 thick.
  double thickness = 0, offset = 0;
  MakeOpening<TMXTDoorEDO>(wall.get(), {.FrameThickness = 0})
      ->GetThicknessAndOffset(thickness, offset);
  EXPECT_DOUBLE_EQ(thickness, 2.0);
  // The frame offset moves the frame; the cut band stays on the wall.
  auto offsetDoor = MakeOpening<TMXTDoorEDO>(wall.get(), {.FrameOffset = 50});
  auto outline = offsetDoor->GetOutline2d();
  ASSERT_NE(outline, nullptr);
  EXPECT_NEAR(outline->Box().Y1, -80, 1e-6);  // 60 wide, 50 right of the centre line
  EXPECT_NEAR(outline->Box().Y2, -20, 1e-6);
  auto band = offsetDoor->GetPlanCutPolygon();
  EXPECT_NEAR(band->Box().Y1, -120, 1e-6);
  EXPECT_NEAR(band->Box().Y2, 120, 1e-6);
  EXPECT_NEAR(band->Box().X2 - band->Box().X1, 1000, 1e-6);
}

TEST(OpeningElements, WallOpeningsCutOnlyAndTakeTheirHostsThickness) {
  auto wall = OpeningWall();
  auto hole = MakeOpening<TMXTOpeningEDO>(wall.get(), {.Width = 800, .Height = 800, .Sill = 1000});
  // A wall opening has no frame, so it has volume only as a cut, even though the helper still
  // passes a frame thickness of 60.
  EXPECT_EQ(VolumeOf(hole->Build3DBody(false, 0)), 0);
  EXPECT_NEAR(VolumeOf(hole->Build3DBody(true, 240)), 800.0 * 800 * 1920, 1);
  EXPECT_NEAR(VolumeOf(hole->BuildOpeningBody(true)), 800.0 * 800 * 240, 1);
  EXPECT_DOUBLE_EQ(hole->GetBottomElev(), 1000);
  EXPECT_DOUBLE_EQ(hole->GetTopElev(), 1800);
}

TEST(OpeningElements, FrameOffsetsAndThicknessesMustFitTheHost) {
  auto field = FrameOffsetField();
  auto wall = OpeningWall();
  auto door = MakeOpening<TMXTDoorEDO>(wall.get(), {});
  const std::string outside = base::Format(kMsgFrameOutsideHost, {std::string()});
  struct TCase {
    const char* Text;
    bool Ok;
    std::string Message;
  };
  for (const auto& c : std::vector<TCase>{
           {"90.001", true, ""},  // (240 - 60) / 2 + 0.001
           {"-90", true, ""},
           {"90.01", false, outside + kMsgSettingFailed},
           {"abc", false, kMsgFrameOffsetInvalid},
           {"  ", true, ""},  // clears the value
       }) {
    // A fresh message for each case shows that an accepted value leaves it empty.
    std::string message;
    EXPECT_EQ(door->CheckPropValue(*field, base::Variant(std::string(c.Text)), message), c.Ok)
        << c.Text;
    EXPECT_EQ(message, c.Message) << c.Text;
  }
  // Without a host the two texts change places.
  std::string message;
  auto hostless = MakeOpening<TMXTDoorEDO>(nullptr, {});
  // Even an offset of 0 is refused here, because there is no host thickness for the frame to fit
  // in.
  EXPECT_FALSE(hostless->CheckPropValue(*field, base::Variant(std::string("0")), message));
  EXPECT_EQ(message, std::string(kMsgSettingFailed) + outside);

  // One list collects the faults of all three doors in order: none from the first, two from the
  // 300 thick frame, then one from the frame offset by 100, which exceeds the limit of (240 - 60)
  // / 2 = 90.
  TMXTCheckEDOErrList errors;
  EXPECT_TRUE(door->CheckOwnParent(&errors));
  auto thick = MakeOpening<TMXTDoorEDO>(wall.get(), {.FrameThickness = 300});
  EXPECT_FALSE(thick->CheckOwnParent(&errors));
  auto outer = MakeOpening<TMXTDoorEDO>(wall.get(), {.FrameOffset = 100});
  EXPECT_FALSE(outer->CheckOwnParent(&errors));
  const auto messages = errors.GetMessages();
  ASSERT_EQ(messages.size(), 3u);  // the thick frame also sticks out
  EXPECT_NE(messages[0].find("框厚值非法，不能超过"), std::string::npos);
  EXPECT_NE(messages[2].find("立樘距离值非法，框不能露在"), std::string::npos);
}

TEST(OpeningElements, AnOpeningOutsideItsHostNamesTheHostWithFlag1) {
  auto wall = OpeningWall();
  struct TCase {
    const char* Name;
    TMXTElementDrawObj* Host;
    THVNVector2d At;
    double Sill;
    bool Valid;
  };
  for (const auto& c : std::vector<TCase>{{"in the wall", wall.get(), {3000, 0}, 0, true},
                                          {"above the wall", wall.get(), {3000, 0}, 5000, false},
                                          {"no host", nullptr, {3000, 0}, 0, false}}) {
    auto door = MakeOpening<TMXTDoorEDO>(c.Host, {.Sill = c.Sill, .At = c.At});
    door->SetBoxDirty(true);
    wall->SetBoxDirty(true);
    // Starting from the door itself proves that the check always overwrites this pointer: with the
    // host when there is one, even for a valid opening, and with null otherwise.
    TMXTElementDrawObj* other = door.get();
    const auto faults = door->CheckOwnValidity(other);
    EXPECT_EQ(faults.IsEmpty(), c.Valid) << c.Name;
    EXPECT_EQ(faults.Contains(kErrOpeningOffHost), !c.Valid) << c.Name;
    EXPECT_EQ(other, c.Host) << c.Name;
  }
}

TEST(OpeningElements, DoorWindowsSplitTheirFrameLine) {
  auto wall = OpeningWall();
  for (int position : {0, 1}) {
    auto values = std::make_shared<TTextValues>();
    values->Floats = {{"OpeningWidth", 2400},      {"OpeningHeight", 2400},
                      {"WinWidth", 1500},          {"WinAboveFloorHeight", 900},
                      {"DoorAboveFloorHeight", 0}, {"FrameOffset", 0}};
    values->Integers = {{"FrameThickness", 60}, {"WinPosition", position}};
    auto shape = std::make_unique<TMXTPointShape>(&OpeningRect(2400, 2400), THVNVector2d(0, 0));
    shape->SetInsertPoint3d({3000, 0, 0});
    auto dw = std::make_unique<TOnFloor<TMXTDoorWinEDO>>();
    dw->Floor = OpeningFloorRow(0);
    dw->Create(wall.get(), std::move(shape), values);
    // The door's width is not stored but is what the window leaves of the opening: 2400 - 1500 =
    // 900.
    EXPECT_DOUBLE_EQ(dw->GetDoorWidth(), 900);
    EXPECT_DOUBLE_EQ(dw->GetNormalAngle(), position == 0 ? 90 : -90);
    auto line = dw->GetFrameLine();
    ASSERT_NE(line, nullptr);
    // The opening spans 3000 - 1200 = 1800 to 3000 + 1200 = 4200. Position 1 starts the line from
    // the far end, and the normal turns round with it.
    EXPECT_NEAR(line->StartPt().X, position == 0 ? 1800 : 4200, 1e-6);
    EXPECT_TRUE(dw->IsRectangular());
  }
}

// ---- ribbons ----

template <class T>
std::unique_ptr<T> MakeRibbon(double x1, double x2, double bottom, double top, int frame = -1) {
  auto values = std::make_shared<TTextValues>();
  // Callers give millimetres, but the element reads these texts in metres, so 900 becomes
  // "0.900000".
  const std::string b = std::to_string(bottom / 1000), t = std::to_string(top / 1000);
  values->Texts = {
      {"StartPtBottomElev", b}, {"StartPtTopElev", t}, {"EndPtBottomElev", b}, {"EndPtTopElev", t}};
  // A negative frame leaves "FrameThickness" out altogether, while 0 stores a zero. Both cases end
  // up with the 100 of "Width" as thickness.
  if (frame >= 0) values->Integers = {{"FrameThickness", frame}};
  values->Floats = {{"Width", 100}, {"AxisOffset", 50}};
  auto shape = std::make_unique<TMXTLineShape>();
  shape->SetLine(std::make_unique<geom::THVNLine2d>(THVNVector2d(x1, 0), THVNVector2d(x2, 0)));
  auto ribbon = std::make_unique<T>();
  ribbon->Create(nullptr, std::move(shape), values);
  return ribbon;
}

TEST(OpeningElements, RibbonsWithoutHostsFramesAndHeights) {
  auto opening = MakeRibbon<TMXTRibbonOpeningEDO>(0, 3000, 900, 2400);
  EXPECT_DOUBLE_EQ(opening->GetWidth(), 100);
  EXPECT_DOUBLE_EQ(opening->GetThickness(), 100);
  auto window = MakeRibbon<TMXTRibbonWinEDO>(0, 3000, 900, 2400, 0);
  EXPECT_DOUBLE_EQ(window->GetThickness(), 100);
  EXPECT_DOUBLE_EQ(window->GetAxisOffset(), 50);
  // The cut: (depth + thickness) x 3 across, or 5000 at depth 0.
  EXPECT_NEAR(VolumeOf(window->Build3DBody(true, 240)), 3000.0 * 1500 * 1020, 1);
  EXPECT_NEAR(VolumeOf(window->Build3DBody(true, 0)), 3000.0 * 1500 * 5000, 1);
  // The frame: the inner box 70 in from every side, 50 wider than the frame, cut out.
  EXPECT_NEAR(VolumeOf(window->Build3DBody(false, 0)), 100 * (3000.0 * 1500 - 2860.0 * 1360), 1);
  double st = 0, sb = 0, et = 0, eb = 0;
  window->AdjustFrameElevs(st, sb, et, eb);
  EXPECT_DOUBLE_EQ(st, 2330);
  EXPECT_DOUBLE_EQ(sb, 970);
  // Only 50 high, this ribbon has no room for 70 of frame at top and bottom: the inset would put
  // the top at 880, below the bottom at 970. The elevations therefore come back unchanged.
  auto low = MakeRibbon<TMXTRibbonWinEDO>(0, 3000, 900, 950, 0);  // ends lower than the frame
  low->AdjustFrameElevs(st, sb, et, eb);
  EXPECT_DOUBLE_EQ(st, 950);
  EXPECT_DOUBLE_EQ(eb, 900);
  // Both results equal 70 divided by the tangent of half the corner's angle. A square corner gives
  // 70 / tan 45° = 70; a rise as long as the run leaves a 45° corner and gives about 169.
  EXPECT_NEAR(TMXTRibbonWinEDO::CornerInset(70, 0, 3000), 70, 1e-9);
  EXPECT_NEAR(TMXTRibbonWinEDO::CornerInset(70, 3000, 3000), 70 / std::tan(std::numbers::pi / 8),
              1e-9);

  // Equal top and bottom give an empty cut and a fault from the validity check, whereas a top
  // below the bottom is refused by the parent check with its own message.
  auto flat = MakeRibbon<TMXTRibbonOpeningEDO>(0, 3000, 900, 900);
  EXPECT_EQ(VolumeOf(flat->Build3DBody(true, 0)), 0);
  TMXTElementDrawObj* other = nullptr;
  EXPECT_TRUE(flat->CheckOwnValidity(other).Contains(kErrRibbonHeight));
  auto inverted = MakeRibbon<TMXTRibbonOpeningEDO>(0, 3000, 900, 800);
  TMXTCheckEDOErrList errors;
  EXPECT_FALSE(inverted->CheckOwnParent(&errors));
  EXPECT_EQ(errors.GetMessages(), std::vector<std::string>{"顶标高非法，不能小于底标高"});
}

TEST(OpeningElements, RibbonExtentsOverlapUnlessTheyOnlyTouch) {
  using L = geom::THVNLine2d;
  struct TCase {
    const char* Name;
    L A, B;
    bool Overlap;
  };
  for (const auto& c : std::vector<TCase>{
           {"partly, A first", L({0, 0}, {2000, 0}), L({1000, 0}, {3000, 0}), true},
           {"partly, B first", L({1000, 0}, {3000, 0}), L({0, 0}, {2000, 0}), true},
           {"shorter within from a shared end", L({0, 0}, {1000, 0}), L({0, 0}, {3000, 0}), true},
           {"longer over a shorter from a shared end", L({0, 0}, {3000, 0}), L({0, 0}, {1000, 0}),
            false},
           {"end to end", L({0, 0}, {1000, 0}), L({1000, 0}, {2000, 0}), false},
           {"apart", L({0, 0}, {1000, 0}), L({1500, 0}, {2000, 0}), false},
           {"reversed inside", L({2000, 0}, {500, 0}), L({0, 0}, {3000, 0}), true},
       }) {
    // The order of the two lines matters: with a shared end, the shorter one as A overlaps the
    // longer, but not the other way round. The expected values all fit one rule, that an end of A
    // lies strictly inside B, whichever way A runs.
    EXPECT_EQ(TMXTRibbonOpeningBaseEDO::ExtentsOverlap(c.A, c.B, 1), c.Overlap) << c.Name;
  }
}

}  // namespace
}  // namespace mxt::test
