// Beam identification on a floor's drawing: the widest label, leaders, span counts carried
// along a beam line, the default section, relative elevations, end caps, range runs across
// the box's edge, the question before the automatic run (one undo step), and the picked
// beam with its preview.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "cad/cad_actions_fixture.h"
#include "cad/cad_beam_identifier.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_label_parsing.h"
#include "cad/cad_span_infos.h"
#include "engine/engine_fixture.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_db_utils.h"
#include "model/core/model_exception.h"
#include "model/core/selection_set.h"
#include "model/geometry/line_shape.h"

namespace mxt::test {
namespace {

using zeb::test::Digest;

inline constexpr char kBeamBorderLayer[] = "BEAM";
inline constexpr char kBeamLabelLayer[] = "BEAM_TEXT";

// Far from the sample's own elements.
constexpr double kBeamX = 200000;
constexpr double kBeamY = 200000;

class TBeamIdentifyTest : public TCADActionsTest {
 protected:
  void SetUp() override {
    TCADActionsTest::SetUp();
    MXTCadIdentifierClasses::InstallIdentifierMaker();
    RegisterBeamIdentifiers();
    Drawing->FindOrCreateLayer(kBeamBorderLayer, cadlt::BeamBorder);
    Drawing->FindOrCreateLayer(kBeamLabelLayer, cadlt::BeamLabel);
    Elements = Model->FindTable("Business", "Element");
  }
  void TearDown() override {
    MXTCadIdentifierClasses::UnregisterAll();
    TCADActionsTest::TearDown();
  }

  std::unique_ptr<TMXTCADBeamIdentifier> Identifier() {
    return TMXTCadIdentifier::Create<TMXTCADBeamIdentifier>(&ActionView, Project.get());
  }
  TMXTCADLineEDO* Border(double x1, double y1, double x2, double y2) {
    return Drawing->AddLine(kBeamBorderLayer, 0, CADSegment(x1, y1, x2, y2), 0xFF, 0);
  }
  TMXTCADLineEDO* LabelLine(double x1, double y1, double x2, double y2) {
    return Drawing->AddLine(kBeamLabelLayer, 0, CADSegment(x1, y1, x2, y2), 0xFF, 0);
  }
  TMXTCADTextEDO* Label(const std::string& text, double x, double y, double angle = 0) {
    return Drawing->AddText(kBeamLabelLayer, text, CADTextPlace(x, y, angle), 0xFF00, cadva::Bottom,
                            cadha::Left, 300);
  }
  // The two borders of a vertical beam from y1 to y2 whose left border lies at x.
  std::vector<TMXTCADLineEDO*> VerticalBeam(double x, double y1, double y2, double width) {
    return {Border(x, y1, x, y2), Border(x + width, y1, x + width, y2)};
  }
  std::vector<TMXTCADLineEDO*> HorizontalBeam(double y, double x1, double x2, double width) {
    return {Border(x1, y, x2, y), Border(x1, y + width, x2, y + width)};
  }
  void SetOption(const char* name, int value) {
    auto options = Model->FindTable("Business", "CADOptions");
    ASSERT_NE(options, nullptr);
    ASSERT_GT(options->Count(), 0);
    options->Item(0)->SetAsInteger(name, value);
  }
  std::int32_t Floor() const { return Drawing->GetFloorID(); }
  // The beams (15, 47) of the current floor.
  std::vector<TMXTElementDrawObj*> Beams() const {
    std::vector<TMXTElementDrawObj*> beams;
    auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(
        Floor(), TMXTElementTypeSet{kBeamTypeID, kFDBeamTypeID}, true);
    for (it->First(); !it->Eof(); it->Next()) beams.push_back(it->Current());
    return beams;
  }
  // The beams drawn by a test (the sample's lie far away).
  std::vector<TMXTElementDrawObj*> NewBeams() const {
    std::vector<TMXTElementDrawObj*> beams;
    for (auto* beam : Beams()) {
      auto* shape = dynamic_cast<TMXTLineShape*>(beam->GetShape());
      if (shape && shape->GetLine() && shape->GetLine()->StartPt().X > kBeamX - 50000)
        beams.push_back(beam);
    }
    return beams;
  }
  static const geom::THVNCustomLine2d& LineOf(TMXTElementDrawObj* beam) {
    return *dynamic_cast<TMXTLineShape*>(beam->GetShape())->GetLine();
  }
  std::int32_t GeoInt(TMXTElementDrawObj* beam, const char* field) const {
    auto geo = MXTModelDBUtils::GetElementGeoRecord(beam->GetElementRecord());
    return geo && geo->HasField(field) ? geo->GetAsInteger(field) : -1;
  }
  std::string TypeName(TMXTElementDrawObj* beam) const {
    return beam->GetElementRecord()->GetAsString("Description");
  }

  std::shared_ptr<zeb::IZEBTable> Elements;
};

TEST_F(TBeamIdentifyTest, MaximumWidthIsTheWidestLabelUpTo5000UnlessTheOptionIsLarger) {
  struct TCase {
    std::vector<std::string> Labels;
    int Option;
    double Width;
  };
  const TCase cases[] = {
      {{"KL1(2) 250×500", "6000×700", "KL3"}, 400, 5000},
      {{"KL1(2) 250×500", "6000×700"}, 6000, 6000},
      {{"KL1(2) 250×500"}, 400, 400},
      {{"KL1(2) 250×500"}, 0, 250},
      {{"KL3"}, 0, 0},
  };
  for (const TCase& c : cases) {
    for (auto* edo : *Drawing->GetLayerEdos(kBeamLabelLayer)) edo->SetTag(0);
    while (!Drawing->GetLayerEdos(kBeamLabelLayer)->empty())
      Drawing->GetLayerEdos(kBeamLabelLayer)->back()->Delete();
    for (std::size_t i = 0; i < c.Labels.size(); ++i) Label(c.Labels[i], kBeamX, kBeamY + i * 1000);
    SetOption("CADNoLabelBeamMaxWidth", c.Option);
    auto identifier = Identifier();
    EXPECT_EQ(identifier->GetMaxWidth(), c.Width) << c.Labels.front() << " " << c.Option;
    // Computed once per identifier (0 counts as not yet computed).
    Label("KL9 4000×800", kBeamX, kBeamY - 1000);
    if (c.Width > 0) {
      EXPECT_EQ(identifier->GetMaxWidth(), c.Width);
    }
  }
}

TEST_F(TBeamIdentifyTest, ElevationOfKindOneReplacesTheRelativeTail) {
  struct TCase {
    const char* Text;
    const char* Value;
    const char* Expected;
  };
  const TCase cases[] = {
      {"层顶标高-0.100", "0.05", "层顶标高+0.05"},
      {"层顶标高-0.100", "-0.2", "层顶标高-0.2"},
      {"层顶标高-0.100", "0", "层顶标高"},
      {"层顶标高+1.2", "0.1234", "层顶标高+0.123"},
      {"层顶标高", "abc", "层顶标高"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TMXTCADBeamIdentifier::RelativeElevationText(c.Text, c.Value), c.Expected)
        << c.Text << " " << c.Value;
}

// Spans along one beam line, labelled where a case says; a side-step moves a span off the
// line (a break before it).
TEST_F(TBeamIdentifyTest, LabelsRunAlongTheBeamLineForTheirSpanCount) {
  struct TCase {
    const char* Label;
    int SpanCount;
    int LabelledAt;
    int SideStepAt;  // -1: none
    std::vector<std::string> Expected;
  };
  const TCase cases[] = {
      // Three spans named from the first of four; the fourth stays unnamed.
      {"KL1(3)", 3, 0, -1, {"KL1(3)", "KL1(3)", "KL1(3)", ""}},
      // Without a count the name runs on to the end of the line.
      {"L2", 1, 0, -1, {"L2", "L2", "L2", "L2"}},
      // ... but not past a side-step.
      {"L2", 1, 0, 2, {"L2", "L2", "", ""}},
      // A count ending at the labelled span names the spans before it.
      {"KL3(2)", 2, 2, -1, {"KL3(2)", "KL3(2)", "KL3(2)", ""}},
  };
  auto identifier = Identifier();
  for (const TCase& c : cases) {
    TBeamSpanInfos spans(nullptr, 410);
    for (int i = 0; i < 4; ++i) {
      TSpanInfo span;
      const double y = c.SideStepAt >= 0 && i >= c.SideStepAt ? 1000 : 0;
      span.Line = std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{i * 3000.0, y},
                                                     geom::THVNVector2d{i * 3000.0 + 2800, y});
      span.StartPos = i * 3000.0;
      span.EndPos = i * 3000.0 + 2800;
      span.Width = 300;
      span.Height = i == c.LabelledAt ? 600 : 0;
      span.SpanCount = i == c.LabelledAt ? c.SpanCount : 1;
      span.Labelled = i == c.LabelledAt ? 1 : 0;
      if (i == c.LabelledAt) span.LabelText = c.Label;
      spans.Add(span);
    }
    identifier->PropagateLabels(spans);
    std::vector<std::string> names;
    for (int i = 0; i < spans.Count(); ++i) names.push_back(spans.Items(i).LabelText);
    EXPECT_EQ(names, c.Expected) << c.Label << " at " << c.LabelledAt;
    // Spans of the same width take the label's section too.
    if (!c.Expected[1].empty()) {
      EXPECT_EQ(spans.Items(1).Height, 600) << c.Label;
    }
  }
}

TEST_F(TBeamIdentifyTest, ShortCrossLinesAtBeamEndsAreNotBorders) {
  // A 300-wide beam closed at both ends, and a short border piece that a collinear piece
  // continues; a label makes the maximum width 600.
  const auto sides = HorizontalBeam(kBeamY, kBeamX, kBeamX + 4000, 300);
  TMXTCADLineEDO* startCap = Border(kBeamX, kBeamY, kBeamX, kBeamY + 300);
  TMXTCADLineEDO* endCap = Border(kBeamX + 4000, kBeamY, kBeamX + 4000, kBeamY + 300);
  TMXTCADLineEDO* piece = Border(kBeamX, kBeamY + 5000, kBeamX + 400, kBeamY + 5000);
  Border(kBeamX + 1000, kBeamY + 5000, kBeamX + 3000, kBeamY + 5000);
  Label("KL1 600×800", kBeamX, kBeamY - 2000);
  Drawing->SetAllTags(cadmark::Free);
  auto identifier = Identifier();
  identifier->DropEndCaps();
  EXPECT_EQ(startCap->GetTag(), cadmark::Used);
  EXPECT_EQ(endCap->GetTag(), cadmark::Used);
  EXPECT_EQ(piece->GetTag(), cadmark::Free);
  for (auto* side : sides) EXPECT_EQ(side->GetTag(), cadmark::Free);
}

TEST_F(TBeamIdentifyTest, PreviewOfAPickedBorderIsTheCentreLineAndWidthOfItsNearestPartner) {
  const auto sides = HorizontalBeam(kBeamY, kBeamX, kBeamX + 4000, 300);
  // Farther partners and a partner beside the picked line's length do not count.
  Border(kBeamX, kBeamY + 700, kBeamX + 4000, kBeamY + 700);
  Border(kBeamX + 5000, kBeamY + 100, kBeamX + 9000, kBeamY + 100);
  auto identifier = Identifier();
  std::string message;
  identifier->PrepareClear(sides[0]->GetEDOID(), 0, 0, message);
  const geom::THVNLine2d centre({kBeamX, kBeamY + 150}, {kBeamX + 4000, kBeamY + 150});
  EXPECT_EQ(message, MXTIdentifyCADCommon::LineToText(centre) + ";300;0");

  // A line without a partner previews nothing.
  TMXTCADLineEDO* alone = Border(kBeamX, kBeamY + 20000, kBeamX + 4000, kBeamY + 20000);
  identifier->PrepareClear(alone->GetEDOID(), 0, 0, message);
  EXPECT_EQ(message, "");
}

// Two vertical beams 200 wide, each with a horizontal leader from inside it to its name; a
// leader shorter than the shortest leader a label may hang from names nothing.
TEST_F(TBeamIdentifyTest, ALabelHangsFromALeaderOf250ButNotOf150) {
  struct TLeg {
    double X;
    double Leader;
    const char* Name;
  };
  for (const TLeg& leg :
       {TLeg{kBeamX, 150, "KL1 200×600"}, TLeg{kBeamX + 20000, 250, "KL2 200×600"}}) {
    VerticalBeam(leg.X, kBeamY, kBeamY + 6000, 200);
    LabelLine(leg.X + 150, kBeamY + 3000, leg.X + 150 + leg.Leader, kBeamY + 3000);
    Label(leg.Name, leg.X + 150 + leg.Leader + 50, kBeamY + 2850);
  }
  Dialogs->QueueAnswer(base::kMrYes);
  Run("TMXTAutoIdentifyBeamAction");
  const auto beams = NewBeams();
  ASSERT_EQ(beams.size(), 1u);
  EXPECT_EQ(TypeName(beams[0]), "KL2");
  EXPECT_EQ(GeoInt(beams[0], "SectionWidth"), 200);
  EXPECT_EQ(GeoInt(beams[0], "SectionHeight"), 600);
  const auto& line = LineOf(beams[0]);
  EXPECT_NEAR(line.StartPt().X, kBeamX + 20100, 0.01);
  EXPECT_NEAR(std::min(line.StartPt().Y, line.EndPt().Y), kBeamY, 0.01);
  EXPECT_NEAR(std::max(line.StartPt().Y, line.EndPt().Y), kBeamY + 6000, 0.01);
}

// The usual drawing: a leader rising from a horizontal beam bends to run under the name,
// which is written along the beam.
TEST_F(TBeamIdentifyTest, ANameAtTheEndOfABentLeaderNamesTheBeam) {
  HorizontalBeam(kBeamY, kBeamX, kBeamX + 6000, 300);
  LabelLine(kBeamX + 3000, kBeamY + 200, kBeamX + 3000, kBeamY + 800);
  LabelLine(kBeamX + 3000, kBeamY + 800, kBeamX + 5000, kBeamY + 800);
  Label("KL93 300×650", kBeamX + 3000, kBeamY + 850);
  Dialogs->QueueAnswer(base::kMrYes);
  Run("TMXTAutoIdentifyBeamAction");
  const auto beams = NewBeams();
  ASSERT_EQ(beams.size(), 1u);
  EXPECT_EQ(TypeName(beams[0]), "KL93");
  EXPECT_EQ(GeoInt(beams[0], "SectionWidth"), 300);
  EXPECT_EQ(GeoInt(beams[0], "SectionHeight"), 650);
}

// A vertical 300-wide beam named by a leader to a name without a size, which no label
// elsewhere gives. A name hanging at a straight leader's end is written along the leader.
class TBeamNamedOnlyTest : public TBeamIdentifyTest {
 protected:
  void DrawNamedBeam() {
    VerticalBeam(kBeamX, kBeamY, kBeamY + 5000, 300);
    LabelLine(kBeamX + 200, kBeamY + 2500, kBeamX + 700, kBeamY + 2500);
    Label("KL5", kBeamX + 750, kBeamY + 2350);
  }
};

TEST_F(TBeamNamedOnlyTest, TheAutomaticRunAsksFirstAndIsOneUndoStep) {
  DrawNamedBeam();
  const std::string before = Digest(*Model);
  Dialogs->QueueAnswer(base::kMrNo);
  Run("TMXTAutoIdentifyBeamAction");
  EXPECT_EQ(Prompts(), std::vector<std::string>{kMsgBeamConfirm});
  EXPECT_TRUE(NewBeams().empty());
  EXPECT_EQ(Digest(*Model), before);

  Dialogs->QueueAnswer(base::kMrYes);
  Run("TMXTAutoIdentifyBeamAction");
  const auto beams = NewBeams();
  ASSERT_EQ(beams.size(), 1u);
  // A named span with no size anywhere gets the default section.
  EXPECT_EQ(TypeName(beams[0]), "KL5");
  EXPECT_EQ(GeoInt(beams[0], "SectionWidth"), kBeamDefaultWidth);
  EXPECT_EQ(GeoInt(beams[0], "SectionHeight"), kBeamDefaultHeight);
  const auto captions = UndoCaptions();
  ASSERT_FALSE(captions.empty());
  EXPECT_NE(captions.front().find("自动识别梁"), std::string::npos);
  Log()->Undo();
  EXPECT_EQ(Digest(*Model), before);
}

TEST_F(TBeamNamedOnlyTest, TheBeamKindsMakeTheBeamIdentifier) {
  for (std::int32_t kind : {19, 20, 21}) {
    auto identifier = MXTCadIdentifierClasses::MakeIdentifier(kind, &ActionView, Project.get());
    EXPECT_NE(dynamic_cast<TMXTCADBeamIdentifier*>(identifier.get()), nullptr) << kind;
  }
  // Without labels the automatic run only prompts.
  HorizontalBeam(kBeamY, kBeamX, kBeamX + 5000, 300);
  Run("TMXTAutoIdentifyBeamAction");
  EXPECT_EQ(Prompts(), std::vector<std::string>{kMsgBeamAutoPrompt});
}

// A vertical beam crossing the top edge of the range box: the pieces outside continue it
// through a gap of 500, the last one lies 2100 beyond the one before it.
TEST_F(TBeamIdentifyTest, ARangeRunFollowsTheBeamAcrossTheBoxEdgeThroughShortGaps) {
  const auto inside = VerticalBeam(kBeamX, kBeamY, kBeamY + 3000, 300);
  VerticalBeam(kBeamX, kBeamY + 3500, kBeamY + 6000, 300);
  VerticalBeam(kBeamX, kBeamY + 8100, kBeamY + 10000, 300);
  TMXTCADLineEDO* leader = LabelLine(kBeamX + 200, kBeamY + 1500, kBeamX + 700, kBeamY + 1500);
  TMXTCADTextEDO* name = Label("KL96 300×700", kBeamX + 750, kBeamY + 1350);
  auto selection = Drawing->GetSelectionService();
  ASSERT_NE(selection, nullptr);
  for (auto* line : inside) selection->Add(line, false);
  selection->Add(leader, false);
  selection->Add(name, false);
  auto identifier = Identifier();
  ASSERT_TRUE(identifier->RangeIdentify({kBeamX - 100, kBeamY - 100},
                                        {kBeamX + 5000, kBeamY + 3200}, std::string(), 0));
  EXPECT_TRUE(Prompts().empty()) << "a range run asks nothing";
  double low = 1e300;
  double high = -1e300;
  for (auto* beam : NewBeams()) {
    // The sample's beam tables lack the type index field a type is matched by, so each
    // span's beam gets a type of its own under the label's name.
    EXPECT_EQ(TypeName(beam).rfind("KL96", 0), 0u) << TypeName(beam);
    EXPECT_EQ(GeoInt(beam, "SectionWidth"), 300);
    EXPECT_EQ(GeoInt(beam, "SectionHeight"), 700);
    const auto& line = LineOf(beam);
    low = std::min({low, line.StartPt().Y, line.EndPt().Y});
    high = std::max({high, line.StartPt().Y, line.EndPt().Y});
  }
  EXPECT_NEAR(low, kBeamY, 0.01);
  EXPECT_NEAR(high, kBeamY + 6000, 0.01);
}

TEST_F(TBeamIdentifyTest, APickedBeamTakesItsSectionAndTypeText) {
  auto identifier = Identifier();
  const geom::THVNLine2d line({kBeamX, kBeamY}, {kBeamX + 4000, kBeamY});
  const std::string lineText = MXTIdentifyCADCommon::LineToText(line);
  for (const char* bad : {"300", "300×", "a×600", "300×600×2"}) {
    try {
      identifier->PointIdentify(lineText, "KL7", bad, "-1,-1|");
      ADD_FAILURE() << bad;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()).find(kMsgBeamSectionFormat), 0u) << bad;
    }
  }
  EXPECT_TRUE(NewBeams().empty());
  identifier->PointIdentify(lineText, "KL7", "250×650", "-1,-1|");
  const auto beams = NewBeams();
  ASSERT_EQ(beams.size(), 1u);
  EXPECT_EQ(TypeName(beams[0]), "KL7");
  EXPECT_EQ(GeoInt(beams[0], "SectionWidth"), 250);
  EXPECT_EQ(GeoInt(beams[0], "SectionHeight"), 650);
  auto geo = MXTModelDBUtils::GetElementGeoRecord(beams[0]->GetElementRecord());
  ASSERT_NE(geo, nullptr);
  if (geo->HasField("StartPtTopElev")) {
    EXPECT_EQ(geo->GetAsString("StartPtTopElev"), kBeamFloorTopElev);
  }
}

// Four collinear pieces of one vertical beam 600 apart; the label on the first counts three
// spans.
TEST_F(TBeamIdentifyTest, ASpanCountOfThreeNamesThreeOfFourSpans) {
  for (int i = 0; i < 4; ++i)
    VerticalBeam(kBeamX, kBeamY + i * 4000, kBeamY + i * 4000 + 3400, 300);
  LabelLine(kBeamX + 200, kBeamY + 1700, kBeamX + 700, kBeamY + 1700);
  Label("KL97(3) 300×600", kBeamX + 750, kBeamY + 1550);
  Dialogs->QueueAnswer(base::kMrYes);
  Run("TMXTAutoIdentifyBeamAction");
  std::vector<double> starts;
  for (auto* beam : NewBeams()) {
    EXPECT_EQ(TypeName(beam).rfind("KL97", 0), 0u) << TypeName(beam);
    EXPECT_EQ(GeoInt(beam, "SectionHeight"), 600);
    const auto& line = LineOf(beam);
    starts.push_back(std::round(std::min(line.StartPt().Y, line.EndPt().Y) - kBeamY));
  }
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ(starts, (std::vector<double>{0, 4000, 8000}));
}

// Beams drawn later against a beam on the floor: one whose borders stop at its face reaches
// into it up to its centre line; one that stops 500 short stays where it is.
TEST_F(TBeamIdentifyTest, BeamEndsAtTheFaceOfABeamOnTheFloorReachItsCentreLine) {
  VerticalBeam(kBeamX, kBeamY - 3000, kBeamY + 3000, 300);
  LabelLine(kBeamX + 200, kBeamY + 2000, kBeamX + 700, kBeamY + 2000);
  Label("KL98 300×700", kBeamX + 750, kBeamY + 1850);
  Dialogs->QueueAnswer(base::kMrYes);
  Run("TMXTAutoIdentifyBeamAction");
  ASSERT_EQ(NewBeams().size(), 1u);

  auto selection = Drawing->GetSelectionService();
  ASSERT_NE(selection, nullptr);
  for (const auto& [y, x] :
       {std::pair{kBeamY, kBeamX + 300}, std::pair{kBeamY - 2000, kBeamX + 800}}) {
    for (auto* line : HorizontalBeam(y, x, kBeamX + 5000, 250)) selection->Add(line, false);
    selection->Add(LabelLine(kBeamX + 3000, y + 200, kBeamX + 3000, y + 700), false);
    selection->Add(Label("KL99 250×500", kBeamX + 2950, y + 750, geom::kPi / 2), false);
  }
  auto identifier = Identifier();
  ASSERT_TRUE(identifier->RangeIdentify({kBeamX + 250, kBeamY - 2500},
                                        {kBeamX + 6000, kBeamY + 1500}, std::string(), 0));
  std::vector<std::pair<double, double>> spans;
  for (auto* beam : NewBeams()) {
    if (TypeName(beam).rfind("KL99", 0) != 0) continue;
    const auto& line = LineOf(beam);
    spans.push_back({std::round(line.StartPt().Y - kBeamY),
                     std::round(std::min(line.StartPt().X, line.EndPt().X) - kBeamX)});
  }
  std::sort(spans.begin(), spans.end());
  EXPECT_EQ(spans, (std::vector<std::pair<double, double>>{{-1875, 800}, {125, 150}}));
}

// Borders running through one of the floor's columns are cut at its outline; the pieces
// inside it go.
TEST_F(TBeamIdentifyTest, BorderLinesAreCutAtColumnsAndThePiecesInsideDeleted) {
  auto identifier = Identifier();
  identifier->LoadColumnShapes();
  ASSERT_FALSE(identifier->GetColumnShapes().empty());
  const TColumnShapeInfo& column = *identifier->GetColumnShapes().front();
  ASSERT_NE(column.Outline, nullptr);
  // The cuts lie on the outline (the column's box is a little larger).
  const geom::THVNBox2d box = column.Outline->Box();
  const double y = (box.Y1 + box.Y2) / 2;
  const auto sides = HorizontalBeam(y - 100, box.X1 - 3000, box.X2 + 3000, 200);
  Drawing->SetAllTags(cadmark::Free);
  identifier->CutAtColumns();
  std::vector<std::pair<double, double>> pieces;
  for (auto* edo : *Drawing->GetLayerEdos(kBeamBorderLayer)) {
    const auto* line = static_cast<TMXTCADLineEDO*>(edo)->GetLine();
    pieces.push_back({std::round(std::min(line->StartPt().X, line->EndPt().X) - box.X1),
                      std::round(std::max(line->StartPt().X, line->EndPt().X) - box.X1)});
  }
  std::sort(pieces.begin(), pieces.end());
  const double w = std::round(box.X2 - box.X1);
  EXPECT_EQ(pieces, (std::vector<std::pair<double, double>>{
                        {-3000, 0}, {-3000, 0}, {w, w + 3000}, {w, w + 3000}}));
}

// A section mark written along the second span of a two-span beam gives that span its own
// section; the labelled span keeps the label's.
TEST_F(TBeamIdentifyTest, ASectionMarkAlongASpanGivesItsSection) {
  for (int i = 0; i < 2; ++i)
    VerticalBeam(kBeamX, kBeamY + i * 4000, kBeamY + i * 4000 + 3400, 300);
  LabelLine(kBeamX + 200, kBeamY + 1700, kBeamX + 700, kBeamY + 1700);
  Label("KL94(2) 300×600", kBeamX + 750, kBeamY + 1550);
  Label("300×450", kBeamX + 700, kBeamY + 5200, geom::kPi / 2);
  Dialogs->QueueAnswer(base::kMrYes);
  Run("TMXTAutoIdentifyBeamAction");
  std::vector<std::pair<double, int>> heights;
  for (auto* beam : NewBeams()) {
    const auto& line = LineOf(beam);
    heights.push_back({std::round(std::min(line.StartPt().Y, line.EndPt().Y) - kBeamY),
                       GeoInt(beam, "SectionHeight")});
  }
  std::sort(heights.begin(), heights.end());
  EXPECT_EQ(heights, (std::vector<std::pair<double, int>>{{0, 600}, {4000, 450}}));
}

}  // namespace
}  // namespace mxt::test
