#include "cad/cad_foundation_identifiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_identify_fixture.h"
#include "cad/cad_layers.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/view.h"
#include "geom/intersect.h"
#include "geom/polygon.h"
#include "model/core/common_utils.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_types.h"
#include "model/core/model_db_utils.h"
#include "model/core/model_exception.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/foundation_elements.h"
#include "model/geometry/point_shape.h"
#include "model/param/element_section_builder.h"

namespace mxt::test {
namespace {

constexpr char kCapBorders[] = "CT-BORDER";
constexpr char kCapLabels[] = "CT-LABEL";

// Pile-cap outlines and labels drawn on side A of the sample, whose first floor has no pile
// caps of its own; the CAD options name pile caps "CT" and give them a height of 1000.
class TFoundationIdentifierTest : public TCADIdentifyTest {
 protected:
  void SetUp() override {
    TCADIdentifyTest::SetUp();
    Drawing->FindOrCreateLayer(kCapBorders, cadlt::PileCapBorder);
    Drawing->FindOrCreateLayer(kCapLabels, cadlt::PileCapLabel);
    Present = AllCaps();
  }

  void Outline(double x, double y, double w, double h, const char* layer = kCapBorders) {
    Drawing->AddLine(layer, 0, CADSegment(x, y, x + w, y), 0xFF, 0);
    Drawing->AddLine(layer, 0, CADSegment(x + w, y, x + w, y + h), 0xFF, 0);
    Drawing->AddLine(layer, 0, CADSegment(x + w, y + h, x, y + h), 0xFF, 0);
    Drawing->AddLine(layer, 0, CADSegment(x, y + h, x, y), 0xFF, 0);
  }
  TMXTCADTextEDO* Label(const std::string& text, double x, double y, double height = 300) {
    return Drawing->AddText(kCapLabels, text, CADTextPlace(x, y), 0xFF00, cadva::Bottom,
                            cadha::Left, height);
  }
  TMXTCADLineEDO* Leader(double x1, double y1, double x2, double y2) {
    return Drawing->AddLine(kCapLabels, 0, CADSegment(x1, y1, x2, y2), 0xFF, 0);
  }

  std::unique_ptr<TMXTCADPileCapIdentifier> PileCaps() {
    return TMXTCadIdentifier::Create<TMXTCADPileCapIdentifier>(&View, Project.get(), Drawing);
  }
  std::vector<TMXTElementDrawObj*> AllCaps() {
    std::vector<TMXTElementDrawObj*> caps;
    auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(Drawing->GetFloorID(),
                                                                        {kPileCapType}, false);
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current()) caps.push_back(it->Current());
    return caps;
  }
  // The pile caps the test's runs placed on the drawing's floor.
  std::vector<TMXTElementDrawObj*> PlacedCaps() {
    std::vector<TMXTElementDrawObj*> caps;
    for (TMXTElementDrawObj* cap : AllCaps())
      if (std::find(Present.begin(), Present.end(), cap) == Present.end()) caps.push_back(cap);
    return caps;
  }
  TRecordPtr TypeOf(TMXTElementDrawObj* edo) {
    return Model->FindTable("Business", "Element")->ByID(MXTElementDrawObj::GetElementID(*edo));
  }
  // The geometry row of the type's (only) unit.
  TRecordPtr UnitGeo(const TRecordPtr& type) {
    auto units = MXTModelDBUtils::GetUnitElements(type);
    if (!units || units->Count() == 0) return nullptr;
    return MXTModelDBUtils::GetElementPropRecords(units->Item(units->Count() - 1))[1];
  }
  int TypesOfKind(std::int32_t typeID) {
    auto elements = Model->FindTable("Business", "Element");
    int n = 0;
    for (int i = 0; i < elements->Count(); ++i)
      n += elements->Item(i)->GetAsInteger("ElementTypeID") == typeID &&
           elements->Item(i)->GetAsInteger("FloorID") == Drawing->GetFloorID();
    return n;
  }
  std::vector<TMXTElementDrawObj*> Present;
};

TEST_F(TFoundationIdentifierTest, AnOutlineOf2000SquareMillimetresIsIdentifiedAndASmallerOneIsNot) {
  Outline(0, 0, 50, 40);  // 2000 exactly
  Label("CT1", 0, 60);
  Outline(20000, 0, 50, 39.99);
  Label("CT2", 20000, 60);
  auto identifier = PileCaps();
  ASSERT_TRUE(identifier->AutoIdentify(std::string(), 0));
  EXPECT_EQ(identifier->GetCount(), 1);
  const auto caps = PlacedCaps();
  ASSERT_EQ(caps.size(), 1u);
  EXPECT_EQ(TypeOf(caps[0])->GetAsString("Description"), "CT1");
  EXPECT_EQ(Prompts().back(), "识别完毕，共识别到桩承台 1 个");
}

TEST_F(TFoundationIdentifierTest, AnEmptyBorderLayerPromptsAndARunWithoutOutlinesSaysSo) {
  auto identifier = PileCaps();
  EXPECT_FALSE(identifier->AutoIdentify(std::string(), 0));
  EXPECT_EQ(Prompts(), std::vector<std::string>{"自动识别桩承台之前请先提取桩承台边线"});
  // Through the command's entry the refused run counts as made, so the command adds no
  // "no identifier" message to the run's own prompt.
  EXPECT_TRUE(PileCaps()->AutoIdentify(0, std::string()));
  EXPECT_EQ(Prompts().size(), 2u);
  // An open outline closes into nothing.
  Drawing->AddLine(kCapBorders, 0, CADSegment(0, 0, 1000, 0), 0xFF, 0);
  identifier = PileCaps();
  EXPECT_TRUE(identifier->AutoIdentify(std::string(), 0));
  EXPECT_EQ(Prompts().back(), "识别完毕，未识别到任何的桩承台构件图元");
  EXPECT_TRUE(PlacedCaps().empty());
}

// The label search of one 2000 × 2000 outline at the origin, case by case.
TEST_F(TFoundationIdentifierTest, ALabelIsSearchedByCodeFirstThenByOverlapThenByDistance) {
  struct TText {
    std::string Text;
    double X, Y;
  };
  struct TCase {
    const char* What;
    std::vector<TText> Texts;
    bool WithLeader;  // a leader from inside the outline out to (5000, 5000)
    std::string Expected;
  };
  const std::vector<TCase> cases = {
      {"of two coded labels inside, the first in layer order",
       {{"X9", 500, 500}, {"CT2", 600, 600}, {"CT3", 700, 700}},
       false,
       "CT2"},
      {"a coded text at the leader's end beats an uncoded one over the outline",
       {{"X1", 500, 500}, {"CT5", 5100, 5000}},
       true,
       "CT5"},
      {"a coded text within 6000 of the inside chord", {{"CT6", 4000, 1000}}, false, "CT6"},
      {"with no coded text near, an uncoded text over the outline",
       {{"CT7", 20000, 0}, {"X2", 1500, 1500}},
       false,
       "X2"},
      {"then the nearest free uncoded text within 6000",
       {{"X3", 5000, 1000}, {"X4", 3000, 1000}},
       false,
       "X4"},
      {"nothing within 6000", {{"X5", 1000, 7100}}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Drawing->Clear();
    Drawing->FindOrCreateLayer(kCapBorders, cadlt::PileCapBorder);
    Drawing->FindOrCreateLayer(kCapLabels, cadlt::PileCapLabel);
    if (c.WithLeader) Leader(1000, 1000, 5000, 5000);
    for (const auto& t : c.Texts) Label(t.Text, t.X, t.Y, 200);
    auto identifier = PileCaps();
    std::string name;
    EXPECT_EQ(identifier->FindBorderLabel(
                  geom::THVNPolygon2d::FromBox(geom::Box2d(0, 0, 2000, 2000)), name),
              !c.Expected.empty());
    EXPECT_EQ(name, c.Expected);
  }
}

TEST_F(TFoundationIdentifierTest, TheChordPointOfAnUOutlineLiesInsideItsArm) {
  // A U open at the top: the vertical through the box centre crosses only the bottom bar.
  geom::THVNPolygon2d u;
  for (const geom::THVNVector2d p : {geom::THVNVector2d{0, 0},
                                     {3000, 0},
                                     {3000, 3000},
                                     {2000, 3000},
                                     {2000, 1000},
                                     {1000, 1000},
                                     {1000, 3000},
                                     {0, 3000}})
    u.AddLinePoint(p);
  const geom::THVNVector2d at = TMXTCADFoudationIdentifier::BorderChordPoint(u);
  EXPECT_NEAR(at.X, 1500, 1e-6);
  EXPECT_NEAR(at.Y, 500, 1e-6);
}

TEST_F(TFoundationIdentifierTest, AThreeLineLabelInPointModeGivesHeightAndBottomElevation) {
  struct TCase {
    const char* Label;
    std::string Name;
    std::int32_t Height;     // the new unit's
    std::string BottomElev;  // empty: left as the element type has it
  };
  const TCase cases[] = {
      {"CT7\r\n-1.500\r\n800", "CT7", 800, "-1.500"},
      {"CT8", "CT8", 1000, ""},
  };
  double x = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    const geom::THVNPolygon2d outline =
        geom::THVNPolygon2d::FromBox(geom::Box2d(x, 0, x + 1600, 1200));
    auto identifier = PileCaps();
    const std::size_t before = PlacedCaps().size();
    identifier->PointIdentify(outline.SaveToString(), c.Label);
    EXPECT_EQ(identifier->GetUseOptionHeight(), c.BottomElev.empty());
    const auto caps = PlacedCaps();
    ASSERT_EQ(caps.size(), before + 1);
    TMXTElementDrawObj* cap = caps.back();
    const TRecordPtr type = TypeOf(cap);
    EXPECT_EQ(type->GetAsString("Description"), c.Name);
    const TRecordPtr geo = UnitGeo(type);
    ASSERT_NE(geo, nullptr);
    EXPECT_EQ(geo->GetAsInteger("Height"), c.Height);
    // The element covers the outline drawn.
    const TMXTBox3d box = cap->GetBox();
    EXPECT_NEAR(box.MinX, x, 1e-3);
    EXPECT_NEAR(box.MaxX, x + 1600, 1e-3);
    EXPECT_NEAR(box.MinY, 0, 1e-3);
    EXPECT_NEAR(box.MaxY, 1200, 1e-3);
    if (!c.BottomElev.empty()) {
      EXPECT_EQ(cap->GetPropValues()->GetStoredString("BottomElev"), c.BottomElev);
    }
    x += 5000;
  }
  EXPECT_TRUE(Prompts().empty()) << "point identification shows no result";
}

TEST_F(TFoundationIdentifierTest, ASecondOutlineOfTheSameNameAndSizeReusesItsType) {
  Outline(0, 0, 1600, 1600);
  Label("CT1", 0, 1700);
  Outline(10000, 0, 1600, 1600);
  Label("CT1", 10000, 1700);
  const int types = TypesOfKind(kPileCapType);
  const int units = TypesOfKind(kPileCapUnitType);
  auto identifier = PileCaps();
  ASSERT_TRUE(identifier->AutoIdentify(std::string(), 0));
  EXPECT_EQ(identifier->GetCount(), 2);
  const auto caps = PlacedCaps();
  ASSERT_EQ(caps.size(), 2u);
  EXPECT_EQ(MXTElementDrawObj::GetElementID(*caps[0]), MXTElementDrawObj::GetElementID(*caps[1]));
  EXPECT_EQ(TypesOfKind(kPileCapType), types + 1);
  EXPECT_EQ(TypesOfKind(kPileCapUnitType), units + 1);
}

TEST_F(TFoundationIdentifierTest, ARangeRunTakesOnlySelectedOutlinesAndShowsNoMessage) {
  Outline(0, 0, 1600, 1600);
  Outline(10000, 0, 1600, 1600);
  Label("CT1", 0, 1700);
  Label("CT2", 10000, 1700);
  for (auto* edo : *Drawing->GetLayerEdos(kCapBorders))
    if (edo->GetBox2d().X1 < 5000) Drawing->GetSelectionService()->Add(edo, false);
  auto identifier = PileCaps();
  ASSERT_TRUE(identifier->RangeIdentify({-100, -100}, {2000, 2000}, std::string(), 0));
  const auto caps = PlacedCaps();
  ASSERT_EQ(caps.size(), 1u);
  EXPECT_EQ(TypeOf(caps[0])->GetAsString("Description"), "CT1");
  EXPECT_TRUE(Prompts().empty());
}

TEST_F(TFoundationIdentifierTest, AnUnlabelledRectangleReusesASameSizedLibrarySectionType) {
  // An isolated-foundation type whose unit holds a library section: a 1530 square, base point
  // at its middle, written as the section library writes it.
  TElementRecords typeRows, unitRows;
  ASSERT_TRUE(MXTModelDBUtils::AddElement(Drawing->GetFloorID(), kIsolatedFDType, *Model, true,
                                          false, -1, typeRows));
  typeRows[0]->SetValue("Description", base::Variant("DJLIB"));
  ASSERT_TRUE(MXTModelDBUtils::AddElement(Drawing->GetFloorID(), kIsolatedFDUnitType, *Model, false,
                                          true, typeRows[0]->ID(), unitRows));
  const TRecordPtr& geo = unitRows[1];
  geo->SetValue("SectionTypeID", base::Variant(3));
  geo->SetValue("SectionWidth", base::Variant(1530));
  geo->SetValue("SectionHeight", base::Variant(1530));
  geo->SetValue("SectionInfo",
                MXTCommonUtils::TextToBlob("0,0;1530,0;1530,1530;0,1530+140+1530+765,765", 2));
  TMXTElementSectionBuilder(nullptr).BuildSection(unitRows[0]);
  const int types = TypesOfKind(kIsolatedFDType);

  Drawing->FindOrCreateLayer("DJ-BORDER", cadlt::IsolatedFDBorder);
  Drawing->FindOrCreateLayer("DJ-LABEL", cadlt::IsolatedFDLabel);
  Outline(4000, 2000, 1530, 1530, "DJ-BORDER");
  auto identifier =
      TMXTCadIdentifier::Create<TMXTCADIsolatedFDIdentifier>(&View, Project.get(), Drawing);
  ASSERT_TRUE(identifier->AutoIdentify(std::string(), 0));
  EXPECT_EQ(identifier->GetCount(), 1);
  EXPECT_EQ(TypesOfKind(kIsolatedFDType), types) << "no new type";
  auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(Drawing->GetFloorID(),
                                                                      {kIsolatedFDType}, false);
  TMXTElementDrawObj* placed = nullptr;
  for (it->First(); !it->Eof(); it->Next())
    if (it->Current() && TypeOf(it->Current())->GetAsString("Description") == "DJLIB")
      placed = it->Current();
  ASSERT_NE(placed, nullptr);
  const TMXTBox3d box = placed->GetBox();
  EXPECT_NEAR((box.MinX + box.MaxX) / 2, 4765, 1e-3);
  EXPECT_NEAR((box.MinY + box.MaxY) / 2, 2765, 1e-3);
}

TEST_F(TFoundationIdentifierTest, AHeightNoFieldCanHoldEndsTheRunAndLeavesNoHalfMadeType) {
  const geom::THVNPolygon2d outline = geom::THVNPolygon2d::FromBox(geom::Box2d(0, 0, 1600, 1600));
  const int types = TypesOfKind(kPileCapType);
  const int units = TypesOfKind(kPileCapUnitType);
  for (const char* height : {"99999999999", "8OO"}) {
    SCOPED_TRACE(height);
    auto identifier = PileCaps();
    try {
      identifier->PointIdentify(outline.SaveToString(), std::string("CT9\r\n-1.5\r\n") + height);
      ADD_FAILURE() << "no size message";
    } catch (const EMXTException& e) {
      EXPECT_STREQ(e.what(), "桩承台尺寸非法");
      EXPECT_EQ(e.ErrorNumber(), -1);
    }
    EXPECT_EQ(TypesOfKind(kPileCapType), types);
    EXPECT_EQ(TypesOfKind(kPileCapUnitType), units);
    EXPECT_TRUE(PlacedCaps().empty());
  }
}

TEST_F(TFoundationIdentifierTest, IsolatedFoundationsRunFromTheirKindsLayersAndCodes) {
  RegisterFoundationIdentifiers();
  Drawing->FindOrCreateLayer("DJ-BORDER", cadlt::IsolatedFDBorder);
  Drawing->FindOrCreateLayer("DJ-LABEL", cadlt::IsolatedFDLabel);
  Outline(0, 0, 2000, 1500, "DJ-BORDER");
  Drawing->AddText("DJ-LABEL", "DJ1", CADTextPlace(2300, 0), 0xFF00, cadva::Bottom, cadha::Left,
                   300);
  // A pile-cap outline and label do not count for isolated foundations.
  Outline(10000, 0, 1600, 1600);
  Label("CT1", 10000, 1700);
  auto identifier = MXTCadIdentifierClasses::MakeIdentifier(33, &View, Project.get());
  ASSERT_NE(dynamic_cast<TMXTCADIsolatedFDIdentifier*>(identifier.get()), nullptr);
  ASSERT_TRUE(identifier->AutoIdentify(std::string(), 0));
  EXPECT_EQ(Prompts().back(), "识别完毕，共识别到独立基础 1 个");
  std::vector<TMXTElementDrawObj*> placed;
  auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(Drawing->GetFloorID(),
                                                                      {kIsolatedFDType}, false);
  for (it->First(); !it->Eof(); it->Next())
    if (it->Current() && TypeOf(it->Current())->GetAsString("Description") == "DJ1")
      placed.push_back(it->Current());
  ASSERT_EQ(placed.size(), 1u);
  const TMXTBox3d box = placed[0]->GetBox();
  // The isolated foundation's box reaches a margin beyond its units.
  EXPECT_NEAR((box.MinX + box.MaxX) / 2, 1000, 1e-3);
  EXPECT_NEAR((box.MinY + box.MaxY) / 2, 750, 1e-3);
  EXPECT_TRUE(PlacedCaps().empty());
  MXTCadIdentifierClasses::UnregisterAll();
}

TEST_F(TFoundationIdentifierTest, AMirroredOutlineOfANamedTypeGetsTheMirroredElement) {
  // An L of 3000 by 2000 with a 1000 wide arm, and its mirror image further right.
  auto draw = [&](const std::vector<geom::THVNVector2d>& points) {
    geom::THVNPolygon2d outline;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const auto& a = points[i];
      const auto& b = points[(i + 1) % points.size()];
      Drawing->AddLine(kCapBorders, 0, CADSegment(a.X, a.Y, b.X, b.Y), 0xFF, 0);
      outline.AddLinePoint(a);
    }
    return outline;
  };
  const geom::THVNPolygon2d ell =
      draw({{0, 0}, {3000, 0}, {3000, 1000}, {1000, 1000}, {1000, 2000}, {0, 2000}});
  Label("CTL", 500, 500);
  const geom::THVNPolygon2d mirrored =
      draw({{20000, 0}, {17000, 0}, {17000, 1000}, {19000, 1000}, {19000, 2000}, {20000, 2000}});
  Label("CTL", 19200, 500);
  auto identifier = PileCaps();
  ASSERT_TRUE(identifier->AutoIdentify(std::string(), 0));
  const auto caps = PlacedCaps();
  ASSERT_EQ(caps.size(), 2u);
  EXPECT_EQ(MXTElementDrawObj::GetElementID(*caps[0]), MXTElementDrawObj::GetElementID(*caps[1]))
      << "the mirror image reuses the type";
  for (TMXTElementDrawObj* cap : caps) {
    const auto outline = cap->GetOutline2d();
    ASSERT_TRUE(outline && outline->GetCount() > 0);
    const geom::THVNPolygon2d& drawn = cap->GetBox().MinX < 10000 ? ell : mirrored;
    // The element covers exactly the outline drawn.
    EXPECT_NEAR(geom::THVNIntersectFunc2d::IntPolygonArea(outline->GetItems(0), drawn), 4e6, 1);
    EXPECT_NEAR(std::fabs(outline->GetItems(0).Area()), 4e6, 1);
  }
}

TEST_F(TFoundationIdentifierTest, APileLabelOfFourLinesGivesItsTypeHeightAndTopElevation) {
  RegisterFoundationIdentifiers();
  Drawing->FindOrCreateLayer("ZH-BORDER", cadlt::PileBorder);
  Drawing->FindOrCreateLayer("ZH-LABEL", cadlt::PileLabel);
  auto identifier = MXTCadIdentifierClasses::MakeIdentifier(31, &View, Project.get());
  auto* piles = dynamic_cast<TMXTCADPileIdentifier*>(identifier.get());
  ASSERT_NE(piles, nullptr);
  const geom::THVNPolygon2d outline = geom::THVNPolygon2d::FromBox(geom::Box2d(0, 0, 400, 400));
  piles->PointIdentify(outline.SaveToString(), "ZH9\r\n1\r\n12000\r\n-2.000");
  EXPECT_FALSE(piles->GetUseOptionHeight());
  EXPECT_EQ(piles->GetCount(), 1);
  TMXTElementDrawObj* pile = nullptr;
  auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(Drawing->GetFloorID(),
                                                                      {kPileType}, false);
  for (it->First(); !it->Eof(); it->Next())
    if (it->Current() && TypeOf(it->Current())->GetAsString("Description") == "ZH9")
      pile = it->Current();
  ASSERT_NE(pile, nullptr);
  const TRecordPtr geo = MXTModelDBUtils::GetElementGeoRecord(TypeOf(pile));
  ASSERT_NE(geo, nullptr);
  EXPECT_EQ(geo->GetAsInteger("Height"), 12000);
  EXPECT_EQ(pile->GetPropValues()->GetStoredString("TopElev"), "-2.000");
  const TMXTBox3d box = pile->GetBox();
  EXPECT_NEAR((box.MinX + box.MaxX) / 2, 200, 1e-3);
  EXPECT_NEAR(box.MaxX - box.MinX, 400, 2.5);
  MXTCadIdentifierClasses::UnregisterAll();
}

}  // namespace
}  // namespace mxt::test
