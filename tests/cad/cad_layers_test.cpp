/*
 * Tests the layer collection of a drawing: finding layers, showing and hiding them, joining their
 * lines and moving objects between them. The checks read three records that have to stay in step:
 * which layer holds an object, the drawing's visible names and the box index behind
 * FindEdosInRect. Callbacks are counted or recorded, so that an event too many fails as surely as
 * one missing.
 */
#include "cad/cad_layers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cad/cad_fixture.h"
#include "model/core/box_tree_service.h"
#include "projects/takeoff_project.h"

namespace mxt::test {
namespace {

using CADLayersTest = TCADDrawingTest;

TEST_F(CADLayersTest, FindOrCreateKeepsAnExistingLayersType) {
  TMXTCADLayers& layers = *Drawing->GetLayers();
  TMXTCADLayer* a = layers.FindOrCreateLayer("A", 0);
  // Asking again with type 3 returns the same layer, still of type 0: the type counts only when
  // the layer is made.
  EXPECT_EQ(layers.FindOrCreateLayer("A", 3), a);
  EXPECT_EQ(a->GetLayerType(), 0);
  EXPECT_EQ(layers.FindLayer("a"), a) << "names are found in any letter case";
  TMXTCADLayer* axis = layers.FindOrCreateLayer("轴线层", cadlt::Axis);
  EXPECT_EQ(layers.FindLayerByType(cadlt::Axis), axis);
  EXPECT_EQ(layers.FindLayerByType(cadlt::PileLabel), nullptr);
  EXPECT_EQ(layers.GetCount(), 2);
  EXPECT_EQ(CADKnownLayerName(cadlt::ColumnBorder), "柱边线");
  EXPECT_EQ(CADKnownLayerName(cadlt::DoorWindowLine), "门窗线");
}

TEST_F(CADLayersTest, ShowingAndHidingEditTheVisibleNames) {
  TMXTCADLayers& layers = *Drawing->GetLayers();
  TMXTCADLayer* a = layers.FindOrCreateLayer("A", 0);
  TMXTCADLayer* b = layers.FindOrCreateLayer("B", 0);
  TMXTCADLayer* c = layers.FindOrCreateLayer("C", 0);
  Line("A", 0, 0, 1, 0);
  std::vector<std::string> told;
  layers.OnLayerShownChanged = [&](TMXTCADLayer* layer) { told.push_back(layer->GetLayerName()); };

  EXPECT_TRUE(layers.ShowLayer(nullptr, nullptr, false, a)) << "a shown layer with objects";
  EXPECT_FALSE(layers.ShowLayer(nullptr, nullptr, false, a)) << "shown already";
  // ShowLayer's result says whether anything new can be seen, not whether the name was added. B is
  // empty, so the call gives false, yet B joins the visible names and its event is raised.
  EXPECT_FALSE(layers.ShowLayer(nullptr, nullptr, false, b)) << "shown, but empty";
  layers.ShowLayer(nullptr, nullptr, false, c);
  EXPECT_EQ(Drawing->GetVisibleLayerNames(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(told, (std::vector<std::string>{"A", "B", "C"}));

  // Hiding the first of three leaves third, second.
  layers.HideLayer(nullptr, nullptr, false, a);
  // The last name moves into the freed place: A, B, C without A becomes C, B. The order of the
  // visible names is therefore not kept after a hide.
  EXPECT_EQ(Drawing->GetVisibleLayerNames(), (std::vector<std::string>{"C", "B"}));
  EXPECT_FALSE(layers.HideLayer(nullptr, nullptr, false, a));

  // A name stored in lower case: visible to IsVisible, not found by HideLayer.
  Drawing->SetVisibleLayerNames({"a"});
  EXPECT_TRUE(a->IsVisible());
  EXPECT_FALSE(layers.HideLayer(nullptr, nullptr, false, a));
  EXPECT_EQ(Drawing->GetVisibleLayerNames(), (std::vector<std::string>{"a"}));
  EXPECT_FALSE(b->IsVisible());
}

TEST_F(CADLayersTest, ShowingByTypeRefreshesOnceAndOnlyWhenSomethingShows) {
  TMXTCADLayers& layers = *Drawing->GetLayers();
  layers.FindOrCreateLayer("柱1", cadlt::ColumnBorder);
  layers.FindOrCreateLayer("柱2", cadlt::ColumnBorder);
  Drawing->AddLine("柱2", 0, CADSegment(0, 0, 1, 0), 0, 0);
  int refreshes = 0;
  // The callback is static, so it outlives this drawing, and it captures the local counter. It has
  // to be cleared at the end of the test, or a later refresh would write to a dead variable.
  TMXTCADLayers::SetRefreshDisplay(
      [&](view::scene::IMXTEdoEditorService*, TMXT2008Project&) { ++refreshes; });
  TMXT2008Project closed;  // only handed through to the redisplay
  TMXT2008Project* project = &closed;
  EXPECT_FALSE(layers.ShowLayersOfType(nullptr, project, true, cadlt::PileBorder));
  EXPECT_EQ(refreshes, 0);
  // Only 柱2 holds an object, and that is enough for a true result. Two layers become visible, but
  // the redisplay runs once.
  EXPECT_TRUE(layers.ShowLayersOfType(nullptr, project, true, cadlt::ColumnBorder));
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(Drawing->GetVisibleLayerNames(), (std::vector<std::string>{"柱1", "柱2"}));
  EXPECT_TRUE(layers.HideLayersOfType(nullptr, nullptr, true, cadlt::ColumnBorder));
  EXPECT_EQ(refreshes, 1) << "no project: no redisplay";
  EXPECT_TRUE(Drawing->GetVisibleLayerNames().empty());
  TMXTCADLayers::SetRefreshDisplay(nullptr);
}

TEST_F(CADLayersTest, TouchingCollinearLinesJoinUnlessTaggedOnesSplitThem) {
  const struct {
    const char* Name;
    int TaggedIndex;  // -1: none
    bool OnlyUntagged;
    std::vector<std::pair<double, double>> Spans;  // the x ranges left, sorted
  } cases[] = {
      {"all four join", -1, true, {{0, 400}}},
      {"a tagged middle splits", 1, true, {{0, 100}, {100, 200}, {200, 400}}},
      {"tags ignored", 1, false, {{0, 400}}},
  };
  // With the second line tagged, 0-100 has only a tagged neighbour and stays alone, the tagged
  // 100-200 stays too, and 200-300 joins 300-400. Four lines leave three spans, so one was
  // absorbed; when all join, three are.
  for (const auto& c : cases) {
    Drawing->Clear();
    // Out of order and one reversed, as drawings come.
    std::vector<TMXTCADLineEDO*> lines = {Line("W", 0, 0, 100, 0), Line("W", 100, 0, 200, 0),
                                          Line("W", 300, 0, 200, 0), Line("W", 300, 0, 400, 0)};
    Line("W", 0, 50, 100, 50);  // parallel, apart: stays
    if (c.TaggedIndex >= 0) lines[c.TaggedIndex]->SetTag(1);
    std::vector<TMXTCADLineEDO*> absorbed;
    int identifier = 0;
    Drawing->GetLayers()->FindLayer("W")->JoinTouchingLines(
        c.OnlyUntagged,
        [&](void* id, TMXTCADLineEDO* line) {
          EXPECT_EQ(id, &identifier);
          absorbed.push_back(line);
        },
        &identifier);
    std::vector<std::pair<double, double>> spans;
    for (TMXTCADElementDrawObj* edo : *Drawing->GetLayerEdos("W")) {
      const auto* curve = static_cast<TMXTCADLineEDO*>(edo)->GetLine();
      if (curve->StartPt().Y != 0) continue;
      spans.emplace_back(std::min(curve->StartPt().X, curve->EndPt().X),
                         std::max(curve->StartPt().X, curve->EndPt().X));
    }
    std::sort(spans.begin(), spans.end());
    EXPECT_EQ(spans, c.Spans) << c.Name;
    EXPECT_EQ(absorbed.size(), 4 - c.Spans.size()) << c.Name;
    // The joined line is found over its whole length.
    EXPECT_EQ(Drawing->FindEdosInRect({390, -1, 395, 1}, 0, true).size(), 1u) << c.Name;
  }
}

TEST_F(CADLayersTest, ClearingFiresOneChangeAndEmptiesTheIndex) {
  for (int i = 0; i < 1000; ++i) Line(i % 2 ? "A" : "B", i, 0, i + 0.5, 0);
  int changes = 0;
  // Set after the 1000 lines are drawn, so the count starts with the next one. Clear then has to
  // raise a single change for 1001 objects on two layers.
  Drawing->GetLayers()->SetOnChange([&](bool) { ++changes; });
  Line("A", 0, 5, 1, 5);
  EXPECT_EQ(changes, 1) << "an added object";
  changes = 0;
  Drawing->Clear();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Drawing->GetEdoCount(), 0);
  EXPECT_EQ(Drawing->GetLayers()->GetCount(), 0);
  EXPECT_TRUE(Drawing->FindEdosInRect({-10, -10, 2000, 10}, 0, true).empty());
  EXPECT_EQ(Drawing->GetBoxTreeService()->Count(), 0);
}

TEST_F(CADLayersTest, ObjectsMoveBetweenLayersAndBack) {
  TMXTCADLineEDO* line = Line("A", 0, 0, 10, 0);
  TMXTCADLayer* a = line->GetCADLayer();
  TMXTCADLayer* b = Drawing->FindOrCreateLayer("B", cadlt::BeamBorder);
  // The move changes the layer type under which the search finds the line, but the line still
  // remembers A as its original layer, so RestoreOriginalLayer needs no target.
  a->RemoveEdo(line);
  b->AddEdo(line);
  EXPECT_EQ(
      Drawing->FindEdosInRect({0, -1, 10, 1}, CADLayerTypeBit(cadlt::BeamBorder), false).size(),
      1u);
  EXPECT_EQ(Drawing->FindEdosInRect({0, -1, 10, 1}, CADLayerTypeBit(0), false).size(), 0u);
  line->RestoreOriginalLayer();
  EXPECT_EQ(line->GetCADLayer(), a);
  EXPECT_EQ(b->GetCount(), 0);
  // A zero type set names no type and finds nothing here, while CADLayerTypeBit(0) asks for layers
  // of type 0.
  EXPECT_EQ(Drawing->FindEdosInRect({0, -1, 10, 1}, 0, false).size(), 0u) << "empty type set";
  EXPECT_EQ(Drawing->FindEdosInRect({0, -1, 10, 1}, CADLayerTypeBit(0), false).size(), 1u);
}

}  // namespace
}  // namespace mxt::test
