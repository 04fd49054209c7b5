// Wall identification on a floor's drawing: which border pairs become walls of which chosen
// type (thickness within the tolerance, material and sub-type against the layer), merging of
// collinear pieces across gaps and through openings, short pieces by mode, the question
// before a run, and the point preview feeding the point run.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_label_parsing.h"
#include "cad/cad_wall_fixture.h"
#include "engine/engine_fixture.h"
#include "geom/curve.h"

namespace mxt::test {
namespace {

using zeb::test::Digest;

bool Along(const TWallSeen& wall, double x1, double y1, double x2, double y2, double tol = 1.0) {
  const geom::THVNVector2d a(x1, y1), b(x2, y2);
  return (wall.Start.DistanceTo(a) <= tol && wall.End.DistanceTo(b) <= tol) ||
         (wall.Start.DistanceTo(b) <= tol && wall.End.DistanceTo(a) <= tol);
}

class TWallIdentifierTest : public TWallIdentifyTest {
 protected:
  std::unique_ptr<TMXTCADWallIdentifier> Identifier() {
    return TMXTCadIdentifier::Create<TMXTCADWallIdentifier>(&ActionView, Project.get());
  }
};

TEST_F(TWallIdentifierTest, TheWallKindsMakeTheWallIdentifier) {
  for (int kind : {5, 6, 7}) {
    auto identifier = MXTCadIdentifierClasses::MakeIdentifier(kind, &ActionView, Project.get());
    EXPECT_NE(dynamic_cast<TMXTCADWallIdentifier*>(identifier.get()), nullptr) << kind;
  }
}

TEST_F(TWallIdentifierTest, BorderPairsBecomeWallsOfTheTypeWhoseThicknessIsWithinTheTolerance) {
  SetOption("CADWallWidthTol", 5);
  const auto t200 = WallType("T200", 200, kWallConcrete, kWallConcreteSubType);
  const auto t240 = WallType("T240", 240, kWallConcrete, kWallConcreteSubType);
  // 203 apart: the 200 type; 222 apart: neither (18 from 240, 22 from 200).
  Line(kConcreteWallLayer, 0, 0, 3000, 0);
  Line(kConcreteWallLayer, 0, 203, 3000, 203);
  Line(kConcreteWallLayer, 0, 5000, 3000, 5000);
  Line(kConcreteWallLayer, 0, 5222, 3000, 5222);

  RunAuto({t200, t240});
  const auto walls = Walls();
  ASSERT_EQ(walls.size(), 1u);
  EXPECT_EQ(walls[0].Type, "T200");
  EXPECT_DOUBLE_EQ(walls[0].Width, 200);
  EXPECT_TRUE(Along(walls[0], 0, 101.5, 3000, 101.5))
      << walls[0].Start.X << "," << walls[0].Start.Y;
}

TEST_F(TWallIdentifierTest, MaterialAndSubTypeMustNotContradictTheBorderLayer) {
  struct TCase {
    const char* Material;
    int SubType;
    std::uint8_t Layer;
    bool Fits;
  };
  const TCase cases[] = {
      {kWallConcrete, kWallConcreteSubType, cadlt::ConcreteWallBorder, true},
      {kWallConcrete, kWallConcreteSubType, cadlt::MasonryWallBorder, false},
      // Aerated concrete is masonry although its name holds the concrete word.
      {kWallAerated, kWallBlockSubType, cadlt::MasonryWallBorder, true},
      {kWallAerated, kWallConcreteSubType, cadlt::ConcreteWallBorder, false},
      {"砖", kWallBlockSubType, cadlt::MasonryWallBorder, true},
      {kWallConcrete, kWallBlockSubType, cadlt::ConcreteWallBorder, false},
  };
  auto identifier = Identifier();
  int n = 0;
  for (const TCase& c : cases) {
    const auto id = WallType("M" + std::to_string(++n), 200, c.Material, c.SubType);
    EXPECT_EQ(identifier->MaterialFits(c.Layer, Elements->ByID(id)), c.Fits)
        << c.Material << " " << c.SubType << " " << int(c.Layer);
  }

  // A run draws the aerated type only on the masonry layer.
  const auto aerated = WallType("AERATED", 200, kWallAerated, kWallBlockSubType);
  Wall(kConcreteWallLayer, 0, 0, 3000, 0, 200);
  Wall(kMasonryWallLayer, 0, 5000, 3000, 5000, 200);
  RunAuto({aerated});
  const auto walls = Walls();
  ASSERT_EQ(walls.size(), 1u);
  EXPECT_TRUE(Along(walls[0], 0, 5000, 3000, 5000));
}

TEST_F(TWallIdentifierTest, CollinearPiecesMergeAcrossGapsUpToMaxGapPlusTwenty) {
  const auto t200 = WallType("T200", 200, kWallConcrete, kWallConcreteSubType);
  Wall(kConcreteWallLayer, 0, 0, 3000, 0, 200);
  Wall(kConcreteWallLayer, 3900, 0, 6900, 0, 200);
  const std::string before = Digest(*Model);

  RunAuto({t200}, 880);
  auto walls = Walls();
  ASSERT_EQ(walls.size(), 2u);
  EXPECT_TRUE(Along(walls[0], 0, 0, 3000, 0) || Along(walls[1], 0, 0, 3000, 0));
  Log()->Undo();
  EXPECT_EQ(Digest(*Model), before);

  RunAuto({t200}, 900);
  walls = Walls();
  ASSERT_EQ(walls.size(), 1u);
  EXPECT_TRUE(Along(walls[0], 0, 0, 6900, 0));
}

TEST_F(TWallIdentifierTest, PiecesThroughADoorOnTheOpeningLayerBecomeOneWall) {
  const auto t200 = WallType("T200", 200, kWallConcrete, kWallConcreteSubType);
  // A door 900 wide between two pieces, drawn as its two jamb-to-jamb lines; the same gap
  // without a door further up stays a gap.
  Wall(kConcreteWallLayer, 0, 0, 3000, 0, 200);
  Wall(kConcreteWallLayer, 3900, 0, 6900, 0, 200);
  Line(kDoorLineLayer, 3000, -100, 3900, -100);
  Line(kDoorLineLayer, 3000, 100, 3900, 100);
  Wall(kConcreteWallLayer, 0, 5000, 3000, 5000, 200);
  Wall(kConcreteWallLayer, 3900, 5000, 6900, 5000, 200);

  auto identifier = Identifier();
  EXPECT_TRUE(identifier->IsOpeningMode());
  RunAuto({t200});
  int bridged = 0, apart = 0;
  for (const auto& wall : Walls()) {
    bridged += Along(wall, 0, 0, 6900, 0);
    apart += Along(wall, 0, 5000, 3000, 5000) || Along(wall, 3900, 5000, 6900, 5000);
  }
  EXPECT_EQ(bridged, 1);
  EXPECT_EQ(apart, 2);
  EXPECT_EQ(Walls().size(), 3u);
}

TEST_F(TWallIdentifierTest, AWallStoppingAtADoorBesideACornerIsJoinedThroughTheDoor) {
  const auto t200 = WallType("T200", 200, kWallConcrete, kWallConcreteSubType);
  // The horizontal wall stops at a door 900 wide that reaches the face of the vertical
  // wall; the bands never meet, so only the door carries the join.
  Wall(kConcreteWallLayer, 0, 0, 3000, 0, 200);
  Line(kDoorLineLayer, 3000, -100, 3900, -100);
  Line(kDoorLineLayer, 3000, 100, 3900, 100);
  Wall(kConcreteWallLayer, 4000, -100, 4000, 3000, 200);
  // The same corner without the door stays open.
  Wall(kConcreteWallLayer, 0, 10000, 3000, 10000, 200);
  Wall(kConcreteWallLayer, 4000, 9900, 4000, 13000, 200);

  RunAuto({t200});
  int joined = 0, open = 0;
  for (const auto& wall : Walls()) {
    joined += Along(wall, 0, 0, 4000, 0) || Along(wall, 4000, -100, 4000, 3000);
    open += Along(wall, 0, 10000, 3000, 10000) || Along(wall, 4000, 9900, 4000, 13000);
  }
  EXPECT_EQ(joined, 2);
  EXPECT_EQ(open, 2);
}

TEST_F(TWallIdentifierTest, ARangeRunTakesTheSelectedBordersWithoutQuestionOrClassification) {
  const auto t200 = WallType("T200", 200, kWallConcrete, kWallConcreteSubType);
  auto selection = Drawing->GetSelectionService();
  ASSERT_NE(selection, nullptr);
  selection->Add(Line(kConcreteWallLayer, 0, -100, 3000, -100), false);
  selection->Add(Line(kConcreteWallLayer, 0, 100, 3000, 100), false);
  Wall(kConcreteWallLayer, 0, 5000, 3000, 5000, 200);

  auto identifier = Identifier();
  ASSERT_TRUE(identifier->RangeIdentify({kWallX - 500, kWallY - 500}, {kWallX + 3500, kWallY + 500},
                                        std::to_string(t200), 0));
  EXPECT_EQ(identifier->GetMode(), TMXTCADWallIdentifier::TMode::Range);
  EXPECT_TRUE(Prompts().empty());
  const auto walls = Walls();
  ASSERT_EQ(walls.size(), 1u);
  EXPECT_TRUE(Along(walls[0], 0, 0, 3000, 0));
  // A lone wall is off every outline; only an automatic run would have made its type exterior.
  EXPECT_EQ(InnerOuter("T200"), 0);
}

TEST_F(TWallIdentifierTest, AnEndIsHeldWhereAnotherWallsLinePassesIt) {
  const auto t200 = WallType("T200", 200, kWallConcrete, kWallConcreteSubType);
  auto identifier = Identifier();
  auto at = [](double x, double y) { return geom::THVNVector2d(kWallX + x, kWallY + y); };
  TMXTElementDrawObj* across =
      identifier->CreateWall(Elements->ByID(t200), geom::THVNLine2d(at(0, 0), at(3000, 0)), {});
  TMXTElementDrawObj* stem = identifier->CreateWall(
      Elements->ByID(t200), geom::THVNLine2d(at(1500, 0), at(1500, 2000)), {});
  ASSERT_NE(across, nullptr);
  ASSERT_NE(stem, nullptr);
  struct TCase {
    geom::THVNVector2d Point;
    bool Free;
  };
  const TCase cases[] = {
      {at(1500, 0), false},  // on the other wall's line
      {at(1500, 4), false},  // within 5 of it
      {at(1500, 2000), true},
      {at(1500, 8), true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(identifier->IsFreeEnd(c.Point, *stem), c.Free) << c.Point.X << "," << c.Point.Y;
}

TEST_F(TWallIdentifierTest, DecliningTheQuestionOrChoosingNoTypeLeavesTheModelAsItWas) {
  const auto t200 = WallType("T200", 200, kWallConcrete, kWallConcreteSubType);
  Wall(kConcreteWallLayer, 0, 0, 3000, 0, 200);
  const std::string before = Digest(*Model);
  RunAuto({t200}, 0, base::kMrNo);
  EXPECT_EQ(Dialogs->Records().front().Text, kMsgWallConfirm);
  EXPECT_TRUE(Walls().empty());
  EXPECT_EQ(Digest(*Model), before);

  // No chosen type, or one without thickness, has no width to pair at: nothing happens.
  const auto thin = WallType("T0", 0, kWallConcrete, kWallConcreteSubType);
  const std::string withThin = Digest(*Model);
  RunAuto({});
  RunAuto({thin});
  EXPECT_TRUE(Walls().empty());
  EXPECT_EQ(Digest(*Model), withThin);
}

TEST_F(TWallIdentifierTest, ThePointPreviewGivesTheWallOfThePickedBorder) {
  const auto t200 = WallType("T200", 200, kWallConcrete, kWallConcreteSubType);
  TMXTCADLineEDO* picked = Line(kConcreteWallLayer, 0, -100, 3000, -100);
  Line(kConcreteWallLayer, 0, 100, 3000, 100);
  // A partner at 240 is no wall of the 200 type.
  Line(kConcreteWallLayer, 0, -340, 3000, -340);
  auto point = Identifier();
  std::string message;
  point->PrepareClear(picked->GetEDOID(), std::to_string(t200), "0", message);
  ASSERT_NE(message.find(';'), std::string::npos) << message;
  EXPECT_EQ(message.substr(message.find(';')), ";200;0");
  auto previewed = MXTIdentifyCADCommon::ParseLineText(message.substr(0, message.find(';')));
  ASSERT_NE(previewed, nullptr);
  const geom::THVNVector2d from = previewed->StartPt() - geom::THVNVector2d(kWallX, kWallY);
  const geom::THVNVector2d to = previewed->EndPt() - geom::THVNVector2d(kWallX, kWallY);
  EXPECT_NEAR(std::min(from.X, to.X), 0, 0.01);
  EXPECT_NEAR(std::max(from.X, to.X), 3000, 0.01);
  EXPECT_NEAR(from.Y, 0, 0.01);
  EXPECT_NEAR(to.Y, 0, 0.01);

  // The point run makes the previewed wall, and no classification follows it.
  point->PointIdentify(message + "|", 0, 0, std::to_string(t200));
  const auto walls = Walls();
  ASSERT_EQ(walls.size(), 1u);
  EXPECT_TRUE(Along(walls[0], 0, 0, 3000, 0));
  EXPECT_EQ(InnerOuter("T200"), 0);
}

TEST_F(TWallIdentifierTest, ShortPiecesAreDroppedOutsidePointModeAndKeptInIt) {
  const auto t200 = WallType("T200", 200, kWallConcrete, kWallConcreteSubType);
  geom::THVNLine2d shortLine({kWallX, kWallY}, {kWallX + 40, kWallY});

  // Outside point mode (automatic and range runs) a wall under 50 goes at once.
  auto range = Identifier();
  EXPECT_EQ(range->CreateWall(Elements->ByID(t200), shortLine, {}), nullptr);
  EXPECT_TRUE(Walls().empty());

  // The point run keeps the piece the user picked; text after the last bar is no item.
  auto point = Identifier();
  point->PointIdentify(MXTIdentifyCADCommon::LineToText(shortLine) + ";200;0|rest", 0, 0,
                       std::to_string(t200));
  const auto walls = Walls();
  ASSERT_EQ(walls.size(), 1u);
  EXPECT_TRUE(Along(walls[0], 0, 0, 40, 0));
}

TEST_F(TWallIdentifierTest, AGapTextThatIsNoNumberIsRefused) {
  const auto t200 = WallType("T200", 200, kWallConcrete, kWallConcreteSubType);
  TMXTCADLineEDO* picked = Line(kConcreteWallLayer, 0, -100, 3000, -100);
  auto point = Identifier();
  std::string message;
  EXPECT_ANY_THROW(point->PrepareClear(picked->GetEDOID(), std::to_string(t200), "9x", message));
}

}  // namespace
}  // namespace mxt::test
