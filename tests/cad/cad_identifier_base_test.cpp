/*
 * Exercises the CAD identifiers end to end: how a kind number selects an identifier class, how a
 * run picks its layers and marks their objects, and how leader lines and label texts are matched
 * to a border. Most tests draw a small scene on the fixture drawing, then build an identifier over
 * it, run it or call one of its search steps, and read the result back from object tags, returned
 * pointers or the recorded feedback calls. Layers are drawn before the identifier is built,
 * because it works on the layers of that drawing. The class registry, the feedback and the dialog
 * service are shared beyond a single test, so whatever is installed there has to be removed again.
 */
#include "cad/cad_identifier_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "cad/cad_identifier_fixture.h"
#include "cad/cad_identify_fixture.h"
#include "engine/engine_fixture.h"
#include "geom/plane_common.h"

namespace mxt::test {
namespace {

using Classes = MXTCadIdentifierClasses::TKindClass;

// ---- kinds and classes ----

TEST(CadIdentifierKinds, KindsPickTheirClassAndTheRestRunTheBase) {
  // One row lists kind numbers that must all resolve to the same class.
  struct TCase {
    std::vector<std::int32_t> Kinds;
    Classes Class;
  };
  // Together the rows cover each kind from 0 to 38 without a gap, so moving a range boundary by
  // one breaks a row. The last row adds -1, 127 and 255 to show that values outside the known
  // range also resolve to the base instead of failing.
  const std::vector<TCase> cases = {
      {{0}, Classes::Axis},
      {{1, 2, 3}, Classes::Column},
      {{5, 6, 7}, Classes::Wall},
      {{15, 16, 17, 18}, Classes::Hole},
      {{19, 20, 21}, Classes::Beam},
      {{27, 28, 29}, Classes::PileCap},
      {{30, 31, 32}, Classes::Pile},
      {{33, 34, 35}, Classes::IsolatedFD},
      {{36, 37}, Classes::ColumnDetail},
      {{-1, 4, 8, 9, 10, 11, 12, 13, 14, 22, 23, 24, 25, 26, 38, 127, 255}, Classes::Base},
  };
  for (const auto& c : cases)
    for (std::int32_t kind : c.Kinds)
      EXPECT_EQ(MXTCadIdentifierClasses::ClassOfKind(kind), c.Class) << "kind " << kind;
}

TEST(CadIdentifierKinds, AnIdentifierNotBuiltIsNoneRatherThanTheBase) {
  // Registrations outlive a test, so the registry is emptied first; otherwise a class registered
  // earlier would make the expected failures below succeed.
  MXTCadIdentifierClasses::UnregisterAll();
  // A kind of a concrete identifier must not fall back to the base, which would report a
  // successful run that found nothing.
  for (std::int32_t kind : {0, 1, 16, 19, 30, 37})
    EXPECT_FALSE(MXTCadIdentifierClasses::GetIdentifierClass(kind)) << "kind " << kind;
  // Base kinds need no registration: they stay available even while the registry is empty.
  for (std::int32_t kind : {-1, 4, 8, 26, 38})
    EXPECT_TRUE(MXTCadIdentifierClasses::GetIdentifierClass(kind)) << "kind " << kind;

  int made = 0;
  // The factory captures the local counter by reference, so it must not stay registered after this
  // test returns; the closing UnregisterAll ensures that. It returns null because just the number
  // of calls matters here.
  MXTCadIdentifierClasses::RegisterClass(Classes::Hole,
                                         [&](view::scene::IMXTEdoEditorService*, TMXT2008Project*) {
                                           ++made;
                                           return std::unique_ptr<TMXTCadIdentifier>();
                                         });
  MXTCadIdentifierClasses::RegisterClass(
      Classes::Hole,
      [](view::scene::IMXTEdoEditorService*,
         TMXT2008Project*) -> std::unique_ptr<TMXTCadIdentifier> {
        ADD_FAILURE() << "the second registration of a class must not win";
        return nullptr;
      });
  for (std::int32_t kind : {15, 16, 17, 18})
    MXTCadIdentifierClasses::MakeIdentifier(kind, nullptr, nullptr);
  // Four kinds share the one Hole factory and each request calls it once, giving 4. A cached
  // result, or a kind routed elsewhere, would give a lower count.
  EXPECT_EQ(made, 4);
  // Registering Hole must not make other classes available: kind 1 belongs to Column, which is
  // still not built.
  EXPECT_FALSE(MXTCadIdentifierClasses::GetIdentifierClass(1));
  MXTCadIdentifierClasses::UnregisterAll();
}

// ---- layers and used marks ----

TEST_F(TCadIdentifierTest, LayersOfTheKindAreCollectedInDrawingOrder) {
  // The types are interleaved so that the results show a selection by type that keeps creation
  // order, not merely the first or last layers.
  Layer("A-IMPORT", cadlt::Imported);
  Layer("B-BORDER", cadlt::ColumnBorder);
  Layer("C-LABEL", cadlt::ColumnLabel);
  Layer("D-IMPORT", cadlt::Imported);
  Layer("E-BORDER", cadlt::ColumnBorder);
  Layer("F-LABEL", cadlt::ColumnLabel);

  auto base = Base();
  ASSERT_EQ(base->GetIdentifyLayers().size(), 2u);
  EXPECT_EQ(base->GetIdentifyLayers()[0]->GetLayerName(), "A-IMPORT");
  EXPECT_EQ(base->GetIdentifyLayers()[1]->GetLayerName(), "D-IMPORT");
  // The base has no label layer even though the drawing holds two layers of the label type.
  EXPECT_EQ(base->GetLabelLayer(), nullptr);

  auto border = Border();
  ASSERT_EQ(border->GetIdentifyLayers().size(), 2u);
  EXPECT_EQ(border->GetIdentifyLayers()[0]->GetLayerName(), "B-BORDER");
  EXPECT_EQ(border->GetIdentifyLayers()[1]->GetLayerName(), "E-BORDER");
  ASSERT_NE(border->GetLabelLayer(), nullptr);
  // Two layers have the label type, C-LABEL and F-LABEL; the first one created is taken.
  EXPECT_EQ(border->GetLabelLayer()->GetLayerName(), "C-LABEL");
}

TEST_F(TCadIdentifierTest, AutoRunOfTheBaseClearsMarksAndTakesTextsOfItsLayersOnly) {
  Layer("IMPORT", cadlt::Imported);
  Layer("LABEL", cadlt::ColumnLabel);
  TMXTCADLineEDO* line = Line("IMPORT", 0, 0, 100, 0);
  TMXTCADLineEDO* arc = Arc("IMPORT", 0, 0, 50, 0, 1);
  TMXTCADTextEDO* text = Text("IMPORT", "KZ1", 10, 10);
  TMXTCADTextEDO* label = Text("LABEL", "KZ2", 10, 10);
  TMXTCADLineEDO* labelLine = Line("LABEL", 0, 0, 0, 100);
  // Each object gets a stale tag, so a mark of Free below proves that the run reset it and not
  // that it was never touched.
  for (TMXTCADElementDrawObj* edo :
       std::vector<TMXTCADElementDrawObj*>{line, arc, text, label, labelLine})
    edo->SetTag(5);

  auto base = Base();
  EXPECT_TRUE(base->AutoIdentify(std::string(), 0));
  // In an automatic run lines and arcs of the identifier's own layers end up free, while texts
  // there are marked used.
  EXPECT_EQ(line->GetTag(), cadmark::Free);
  EXPECT_EQ(arc->GetTag(), cadmark::Free);
  EXPECT_EQ(text->GetTag(), cadmark::Used);
  // Objects of other layers only lose their old marks.
  EXPECT_EQ(label->GetTag(), cadmark::Free);
  EXPECT_EQ(labelLine->GetTag(), cadmark::Free);
  // The busy cursor is set and released once, and the base shows no progress window of its own.
  EXPECT_EQ(Feedback->Calls, (std::vector<std::string>{"busy", "idle"}));
}

TEST_F(TCadIdentifierTest, RangeRunTakesWhatTheRangeDidNotSelect) {
  Layer("IMPORT", cadlt::Imported);
  TMXTCADLineEDO* selectedLine = Line("IMPORT", 0, 0, 100, 0);
  TMXTCADLineEDO* otherLine = Line("IMPORT", 0, 50, 100, 50);
  TMXTCADTextEDO* selectedText = Text("IMPORT", "M1", 10, 10);
  TMXTCADTextEDO* otherText = Text("IMPORT", "M2", 10, 60);
  // The selection, not the corner points, decides what belongs to the range. The unselected line
  // at y = 50 lies between the corners (0, 0) and (200, 200) used below and is still marked used.
  View.Selection.Add(selectedLine, false);
  View.Selection.Add(selectedText, false);

  auto base = Base();
  // The identify states call the range run through the identifier interface.
  IMXTCADIdentifier& asCalled = *base;
  // This entry point takes the number before the text, the reverse of RangeIdentify.
  asCalled.IdentifyInRange({0, 0}, {200, 200}, 0, std::string());
  EXPECT_EQ(selectedLine->GetTag(), cadmark::Free);
  EXPECT_EQ(otherLine->GetTag(), cadmark::Used);
  // Texts are marked used whether selected or not; selection makes a difference for lines alone.
  EXPECT_EQ(selectedText->GetTag(), cadmark::Used);
  EXPECT_EQ(otherText->GetTag(), cadmark::Used);
  // Range mode lasts just for the run, so a later automatic run does not inherit it.
  EXPECT_FALSE(base->GetRangeMode());
}

TEST_F(TCadIdentifierTest, AFailingRunRestoresCursorAndRangeModeAndPassesTheError) {
  Layer("BORDER", cadlt::ColumnBorder);
  auto border = Border();
  bool rangeModeInside = false;
  // The callback throws after opening a progress window and never closes it, so the cleanup has to
  // come from the run itself. It also samples the range mode, which is visible only while the run
  // is under way.
  border->OnIdentify = [&](TBorderIdentifier& self) {
    rangeModeInside = self.GetRangeMode();
    self.BeginProgress(4, "柱");
    throw std::runtime_error("bad border");
  };
  EXPECT_THROW(border->RangeIdentify({0, 0}, {1, 1}, std::string(), 0), std::runtime_error);
  EXPECT_TRUE(rangeModeInside);
  EXPECT_FALSE(border->GetRangeMode());
  // The progress window it left open closes, which enables the view again.
  EXPECT_EQ(Feedback->Calls, (std::vector<std::string>{"busy", "begin 4 柱", "end", "idle"}));
}

TEST_F(TCadIdentifierTest, ARunThatCannotIdentifyShowsItsPromptAndDoesNothing) {
  auto dialogs = std::make_shared<base::TAnsweringDialogService>();
  base::SetDialogService(dialogs);
  Layer("BORDER", cadlt::ColumnBorder);
  TMXTCADTextEDO* text = Text("BORDER", "KZ1", 0, 0);
  // A nonzero tag shows whether the refused runs cleared the marks: it must still be 7 afterwards,
  // so the permission check comes before any marking.
  text->SetTag(7);
  auto border = Border();
  border->CanIdentifyAnswer = false;
  EXPECT_FALSE(border->AutoIdentify(std::string(), 0));
  EXPECT_FALSE(border->RangeIdentify({0, 0}, {1, 1}, std::string(), 0));
  EXPECT_EQ(border->Identifies, 0);
  EXPECT_EQ(text->GetTag(), 7);
  // Each refused run shows the prompt of its own mode, in call order.
  EXPECT_EQ(dialogs->Texts(), (std::vector<std::string>{"auto prompt", "range prompt"}));
  // The checks above are EXPECTs, which carry on after a failure, so this reset is still reached
  // and later tests do not inherit the answering service.
  base::SetDialogService(nullptr);
}

TEST_F(TCadIdentifierTest, RemoveLayerLinesKeepsALineOfExactlyTheMinimum) {
  Layer("BORDER", cadlt::ColumnBorder);
  Layer("LABEL", cadlt::ColumnLabel);
  Line("BORDER", 0, 0, 100, 0);
  TMXTCADLineEDO* shortLine = Line("BORDER", 0, 10, 99.99, 10);
  Line("LABEL", 0, 0, 5, 0);
  Text("BORDER", "x", 0, 0);
  // The line about to be deleted is put in the selection on purpose, to show that deletion takes
  // it out of there too.
  View.Selection.Add(shortLine, false);

  auto border = Border();
  // With a minimum of 100, the line of length 100 stays and the one of 99.99 goes. The label line
  // is only 5 long but survives, since its layer is not one of the identifier's border layers.
  border->OnIdentify = [](TBorderIdentifier& self) { self.RemoveLayerLines(100); };
  border->RangeIdentify({0, 0}, {1, 1}, std::string(), 0);
  EXPECT_EQ(Drawing->GetLayers()->FindLayer("BORDER")->GetCount(), 2);  // the 100 line, the text
  EXPECT_EQ(Drawing->GetLayers()->FindLayer("LABEL")->GetCount(), 1);
  // The deleted line left the view's selection before it was freed.
  EXPECT_EQ(View.Selection.GetCount(), 0);
}

TEST_F(TCadIdentifierTest, PrepareClearRemovesOnlyDegenerateLines) {
  Layer("BORDER", cadlt::ColumnBorder);
  Line("BORDER", 0, 0, 0, 0);
  TMXTCADLineEDO* kept = Line("BORDER", 0, 0, 1, 0);
  kept->SetTag(1);
  auto border = Border();
  // The message starts out filled so that the check below shows it being emptied.
  std::string message = "old";
  border->PrepareClear(0, 0, 0, message);
  EXPECT_EQ(message, "");
  ASSERT_EQ(Drawing->GetLayers()->FindLayer("BORDER")->GetCount(), 1);
  // The surviving line, 1 unit long, also loses its old mark.
  EXPECT_EQ(kept->GetTag(), cadmark::Free);
}

// ---- leader lines ----

TEST_F(TCadIdentifierTest, LeaderLinesNeedOneEndInsideAndTheLeastLength) {
  struct TCase {
    const char* What;
    double X1, Y1, X2, Y2;
    // Extension is a distance in drawing units. With 10, a line starting at x = 1005 reaches 995
    // and so enters the square, which ends at 1000; one starting at 1050 only gets to 1040 and
    // stays outside.
    double Extend;
    bool Found;
  };
  // The first two rows pin the least length as inclusive: 900 to 1100 is exactly 200 and passes,
  // 900 to 1099.99 does not. A line crossing the whole square is refused despite its length,
  // because neither end lies inside.
  const std::vector<TCase> cases = {
      {"length 200 accepted", 900, 500, 1100, 500, 1.0, true},
      {"length 199.99 refused", 900, 500, 1099.99, 500, 1.0, false},
      {"both ends inside", 100, 500, 900, 500, 1.0, false},
      {"both ends outside, crossing", -100, 500, 1200, 500, 1.0, false},
      {"outside, reaches the border when extended", 1005, 500, 1300, 500, 10.0, true},
      {"outside, extend 1 tries no extension", 1005, 500, 1300, 500, 1.0, false},
      {"outside, extend 0.5 tries no extension", 1001.4, 500, 1300, 500, 0.5, false},
      {"outside, both extended ends outside", 1050, 500, 1300, 500, 10.0, false},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty drawing with new layers and a new identifier, so a leader
    // from an earlier row cannot be found again.
    Drawing->Clear();
    Layer("BORDER", cadlt::ColumnBorder);
    Layer("LABEL", cadlt::ColumnLabel);
    Line("LABEL", c.X1, c.Y1, c.X2, c.Y2);
    auto border = Border();
    EXPECT_EQ(border->FindLeaderLine(Square(), c.Extend) != nullptr, c.Found) << c.What;
  }
}

TEST_F(TCadIdentifierTest, TheLeaderCopyStartsAtTheBorderAndTheDrawingKeepsItsLine) {
  Layer("LABEL", cadlt::ColumnLabel);
  TMXTCADLineEDO* drawn = Line("LABEL", 1400, 500, 900, 500);  // drawn towards the border
  auto border = Border();
  auto leader = border->FindLeaderLine(Square(), 1.0);
  ASSERT_NE(leader, nullptr);
  // The copy is turned round to start at its inner end, x = 900, which lies inside the square; it
  // is not trimmed to the crossing at x = 1000. The drawn line keeps its own direction.
  EXPECT_TRUE(leader->StartPt().IsEqualTo({900, 500}));
  EXPECT_TRUE(leader->EndPt().IsEqualTo({1400, 500}));
  EXPECT_TRUE(drawn->GetLine()->StartPt().IsEqualTo({1400, 500}));
}

TEST_F(TCadIdentifierTest, ALeaderWhoseInnerEndTouchesAnotherLabelLineIsRefused) {
  Layer("LABEL", cadlt::ColumnLabel);
  Line("LABEL", 900, 500, 1300, 500);
  Line("LABEL", 900, 300, 900, 700);  // a hatch stroke through the leader's inner end
  // The same leader drawn towards the border, with a second leader meeting its inner end.
  Line("LABEL", 1300, 800, 900, 800);
  Line("LABEL", 900, 800, 700, 900);
  auto border = Border();
  // Null requires both leaders to be refused: the first because the stroke passes through (900,
  // 500), the second because another line ends at (900, 800). The stroke and that other line have
  // both ends inside the square, so neither is a leader itself.
  EXPECT_EQ(border->FindLeaderLine(Square(), 1.0), nullptr);

  // An arc there does not count, and the override may refuse a leader of its own.
  Drawing->Clear();
  // The layer and the identifier are made again after the clear, so nothing looked up in the
  // earlier drawing is used.
  Layer("LABEL", cadlt::ColumnLabel);
  Line("LABEL", 900, 500, 1300, 500);
  // Centre (900, 400) and radius 100 with a half-turn sweep put the top of the arc at (900, 500),
  // exactly on the leader's inner end.
  Arc("LABEL", 900, 400, 100, 0, geom::kPi);
  border = Border();
  EXPECT_NE(border->FindLeaderLine(Square(), 1.0), nullptr);
  // The leader just found is now turned down by the AcceptLeaderLine override alone; the drawing
  // has not changed.
  border->AcceptAnswer = false;
  EXPECT_EQ(border->FindLeaderLine(Square(), 1.0), nullptr);
}

TEST_F(TCadIdentifierTest, TheLabelPointIsTheEndOfTheLeaderChain) {
  Layer("LABEL", cadlt::ColumnLabel);
  Line("LABEL", 900, 500, 1300, 500);
  Line("LABEL", 1600, 900, 1300, 900);  // drawn backwards: followed from its end
  Line("LABEL", 1300, 500, 1300, 900);
  auto border = Border();
  // A point that no line touches makes it clear whether the search wrote a result.
  geom::THVNVector2d point{-1, -1};
  ASSERT_TRUE(border->FindLabelForBorder(Square(), point, 1.0));
  // The walk goes (900, 500), (1300, 500), (1300, 900), (1600, 900). The segments are drawn out of
  // chain order, so joining depends on shared end points and not on drawing order.
  EXPECT_TRUE(point.IsEqualTo({1600, 900})) << point.X << "," << point.Y;
}

TEST_F(TCadIdentifierTest, AChainClosingOnItselfLeavesTheLabelAtTheLeadersEnd) {
  Layer("LABEL", cadlt::ColumnLabel);
  Line("LABEL", 900, 500, 1300, 500);
  Line("LABEL", 1300, 500, 1300, 900);
  Line("LABEL", 1300, 900, 1600, 900);
  Line("LABEL", 1600, 900, 1600, 1200);
  Line("LABEL", 1600, 1200, 1300, 1200);
  Line("LABEL", 1300, 1200, 1300, 900);  // back at a corner the chain passed
  auto border = Border();
  geom::THVNVector2d point{-1, -1};
  ASSERT_TRUE(border->FindLabelForBorder(Square(), point, 1.0));
  // The walk runs round by (1600, 900), (1600, 1200) and (1300, 1200) back to (1300, 900). Such a
  // loop has no free end, so the label is still reported as found, but at the leader's outer end
  // (1300, 500).
  EXPECT_TRUE(point.IsEqualTo({1300, 500})) << point.X << "," << point.Y;
}

TEST_F(TCadIdentifierTest, NoLeaderLeavesThePointAlone) {
  Layer("LABEL", cadlt::ColumnLabel);
  // Both ends lie inside the square, so this line is no leader.
  Line("LABEL", 100, 500, 900, 500);
  auto border = Border();
  geom::THVNVector2d point{-1, -1};
  EXPECT_FALSE(border->FindLabelForBorder(Square(), point, 1.0));
  EXPECT_TRUE(point.IsEqualTo({-1, -1}));
  // Without a label layer nothing is ever found.
  EXPECT_FALSE(Base()->FindLabelForBorder(Square(), point, 1.0));
}

TEST_F(TCadIdentifierTest, TheWalkGoesOnThroughTheMiddleOfALineTheWayTheChainRuns) {
  Layer("LABEL", cadlt::ColumnLabel);
  Line("LABEL", 1800, 500, 1200, 500);  // passes through (1300, 500), drawn against the chain
  auto border = Border();
  geom::THVNVector2d point{1300, 500};
  // The walk arrives heading along +x and lands at x = 1300, inside the line. It must go on to
  // 1800, the line's start, although the other end at 1200 is nearer.
  EXPECT_TRUE(border->WalkLeaderChain(point, {1, 0}, geom::kPi));
  EXPECT_TRUE(point.IsEqualTo({1800, 500})) << point.X << "," << point.Y;
}

// ---- label texts ----

TEST_F(TCadIdentifierTest, TheNearestFreeLabelWinsAndTiesGoToTheEarlierText) {
  Layer("LABEL", cadlt::ColumnLabel);
  // Both texts sit at the same place, so the distances tie and drawing order decides.
  TMXTCADTextEDO* first = Text("LABEL", "KZ1", 0, 100);
  TMXTCADTextEDO* second = Text("LABEL", "KZ2", 0, 100);
  auto border = Border();
  EXPECT_EQ(border->FindNearestLabelText({0, 0}, 500), first);

  // A text marked used is skipped, which keeps one label from being given to two borders.
  first->SetTag(cadmark::Used);
  EXPECT_EQ(border->FindNearestLabelText({0, 0}, 500), second);
  first->SetTag(cadmark::Free);
  // Both texts are free again here, so it is the filter that removes the first one.
  TMXTCadTextFilter notKZ1 = [](TMXTCADTextEDO* text, void*) { return text->GetText() != "KZ1"; };
  EXPECT_EQ(border->FindNearestLabelText({0, 0}, 500, notKZ1), second);
}

TEST_F(TCadIdentifierTest, ATextExactlyMaxDistAwayIsNotFound) {
  Layer("LABEL", cadlt::ColumnLabel);
  TMXTCADTextEDO* text = Text("LABEL", "A", 0, 100);  // its insertion point is nearest
  auto border = Border();
  // The limit is exclusive: a distance of 100 fails against 100 and passes against 100.001.
  EXPECT_EQ(border->FindNearestLabelText({0, 0}, 100), nullptr);
  EXPECT_EQ(border->FindNearestLabelText({0, 0}, 100.001), text);
}

TEST_F(TCadIdentifierTest, TextsAtAnAngleMatchModuloAHalfTurnWithinTheTolerance) {
  Layer("LABEL", cadlt::ColumnLabel);
  // A text turned by 180 degrees reads along the same line as one at 0, so it matches the wanted
  // angle 0.
  TMXTCADTextEDO* upsideDown = TurnedText("LABEL", "KL1", 0, 100, geom::kPi);
  TurnedText("LABEL", "KL2", 0, 50, geom::Hvncommon2d::DegreeToRadian(11));
  auto border = Border();
  // The tolerance is in degrees. At 10 the nearer text, turned by 11, is out and the upside-down
  // one 100 away wins; at 12 the nearer one qualifies and wins by its distance of 50.
  EXPECT_EQ(border->FindNearestTextAtAngle({0, 0}, true, 0, 500, 10), upsideDown);
  EXPECT_EQ(border->FindNearestTextAtAngle({0, 0}, true, 0, 500, 12)->GetText(), "KL2");
}

TEST_F(TCadIdentifierTest, PositionOnlyIgnoresTheSideMiddlesOfTheText) {
  Layer("LABEL", cadlt::ColumnLabel);
  // A long text whose right end comes near the point while its insertion point is far.
  TMXTCADTextEDO* text = Text("LABEL", "KL1(2) 300x600", -400, 0, 30);
  const double toRight = text->GetBoxRightCenter().DistanceTo({10, 0});
  const double toStart = text->GetPosition().DistanceTo({10, 0});
  // The width of the text comes from its box, so these guards first confirm the layout the test
  // relies on: the right middle is within the limit of 150, the insertion point well beyond it.
  ASSERT_LT(toRight, 150);
  ASSERT_GT(toStart, 300);
  auto border = Border();
  // The flag set to true measures to the insertion point alone, so nothing is near enough; false
  // also considers the side middles and finds the text.
  EXPECT_EQ(border->FindNearestTextAtAngle({10, 0}, true, 0, 150, 10), nullptr);
  EXPECT_EQ(border->FindNearestTextAtAngle({10, 0}, false, 0, 150, 10), text);
}

TEST_F(TCadIdentifierTest, ProgressGoesThroughTheInstalledFeedback) {
  auto base = Base();
  base->BeginProgress(3, "正在识别");
  base->StepProgress(2, "柱");
  base->EndProgress();
  EXPECT_EQ(Feedback->Calls, (std::vector<std::string>{"begin 3 正在识别", "step 2 柱", "end"}));
  SetCadIdentifyFeedback(nullptr);
  base->BeginProgress(3, "x");  // nothing installed: nothing shown, no failure
}

// ---- on a project's drawing ----

TEST_F(TCADIdentifyTest, ABaseKindRunsOnTheProjectsDrawingMarksAndCreatesNothing) {
  // Kind 25 resolves to the base, so it must be made and run with nothing registered.
  MXTCadIdentifierClasses::UnregisterAll();
  Drawing->FindOrCreateLayer("IMPORT", cadlt::Imported);
  TMXTCADLineEDO* selected = Drawing->AddLine("IMPORT", 0, CADSegment(0, 0, 100, 0), 0xFF, 0);
  TMXTCADLineEDO* other = Drawing->AddLine("IMPORT", 0, CADSegment(0, 50, 100, 50), 0xFF, 0);
  TMXTCADTextEDO* text =
      Drawing->AddText("IMPORT", "M1", CADTextPlace(10, 10), 0xFF00, cadva::Bottom, cadha::Left, 3);
  // The digest is taken before either run, so the final comparison covers the automatic run and
  // the range run together.
  const std::string before = zeb::test::Digest(*Model);

  auto identifier = MXTCadIdentifierClasses::MakeIdentifier(25, &View, Project.get());
  ASSERT_NE(identifier, nullptr);
  EXPECT_EQ(identifier->GetDrawing(), Drawing);
  EXPECT_TRUE(identifier->AutoIdentify(std::string(), 0));
  EXPECT_EQ(selected->GetTag(), cadmark::Free);
  EXPECT_EQ(text->GetTag(), cadmark::Used);
  // Each completed run refreshes the view once, so the count is 1 here and 2 after the range run.
  EXPECT_EQ(Refreshes, 1);

  // The range is what the range command selected in the floor's element container.
  Project->GetEDOContainer()->GetSelSetService()->Add(selected, false);
  EXPECT_TRUE(identifier->RangeIdentify({0, 0}, {200, 200}, std::string(), 0));
  EXPECT_EQ(selected->GetTag(), cadmark::Free);
  EXPECT_EQ(other->GetTag(), cadmark::Used);
  EXPECT_EQ(Refreshes, 2);
  EXPECT_EQ(zeb::test::Digest(*Model), before);
}

}  // namespace
}  // namespace mxt::test
