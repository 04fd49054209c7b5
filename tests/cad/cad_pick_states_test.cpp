// Picking drawing lines and texts into a known layer, driven through a view without a
// window: what a click takes by palette mode and modifier keys, the layers shown while
// picking, which objects each state moves and where they remember they came from, a
// preselection moved at once, and the ways a command ends.

#include "cad/cad_pick_states.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cad/cad_pick_fixture.h"

namespace mxt::test {
namespace {

using TPickStatesSet = std::set<TMXTElementDrawObj*>;

class CADPickStates : public TCADPickTest {};

// What one click of the selection step takes, by the palette's mode and the keys held. The
// palette is made with the step, so from here on a plain click follows its mode.
TEST_F(CADPickStates, AClickTakesTheObjectItsLayerOrItsColour) {
  struct TClick {
    TMXTCADElementDrawObj* Object;
    TMXTShiftState Shift;
  };
  struct TCase {
    const char* Name;
    std::uint8_t Mode;
    std::vector<TClick> Clicks;
    TPickStatesSet After;
  };
  const TCase cases[] = {
      {"plain click, the object alone", cadsm::Single, {{Wall1, 0}}, {Wall1}},
      {"plain click by layer", cadsm::ByLayer, {{Wall1, 0}}, {Wall1, Wall2, WallText}},
      {"Ctrl+click takes the layer whatever the palette says",
       cadsm::ByColor,
       {{Col2, kCtrlKey}},
       {Col1, Col2}},
      {"Alt+click takes the shown objects of its colour on every layer",
       cadsm::Single,
       {{Wall1, kAltKey}},
       {Wall1, Col1, Note}},
      {"plain click by colour", cadsm::ByColor, {{Col2, 0}}, {Wall2, Col2, WallText}},
      {"a Ctrl deselect drops the whole layer and nothing else",
       cadsm::Single,
       {{Wall1, kCtrlKey}, {Col1, 0}, {Wall2, kCtrlKey}},
       {Col1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    PaletteMode = c.Mode;
    auto state = Start("TMXTPickCadEdoBorderCommandState", cadlt::ColumnBorder);
    ASSERT_TRUE(Running());
    ASSERT_TRUE(Current()->IsKindOf("TMXTPickCadMultiSelectCommandState"));
    for (const TClick& click : c.Clicks) Click(click.Object, click.Shift);
    EXPECT_EQ(Selected(), c.After);
    Esc();
    EXPECT_FALSE(Running()) << "Esc ends the command";
    EXPECT_TRUE(Selected().empty()) << "and drops the selection";
  }
  EXPECT_TRUE(MXTCadSelType::PaletteInUse());
}

// The border state moves lines only, the label state lines and texts; each moved object
// remembers its imported layer, the selection empties and the command ends. A hidden target
// leaves the view at once.
TEST_F(CADPickStates, ARightClickMovesWhatTheStateTakesIntoTheTargetLayer) {
  struct TCase {
    const char* State;
    std::uint8_t Type;
    TPickStatesSet Moved;
    TPickStatesSet Stayed;
  };
  const TCase cases[] = {
      {"TMXTPickCadEdoBorderCommandState", cadlt::ConcreteWallBorder, {Wall1, Wall2}, {WallText}},
      {"TMXTPickCadEdoLabelCommandState", cadlt::AxisLabel, {Wall1, Wall2, WallText}, {}},
  };
  TMXTCADLayer* wall = Layer("WALL");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.State);
    // Back to the start: everything on the imported layer.
    for (TMXTCADElementDrawObj* edo :
         {static_cast<TMXTCADElementDrawObj*>(Wall1), static_cast<TMXTCADElementDrawObj*>(Wall2),
          static_cast<TMXTCADElementDrawObj*>(WallText)})
      if (edo->GetCADLayer() != wall) edo->RestoreOriginalLayer();
    Show({"WALL", "COL"});
    PaletteMode = cadsm::ByLayer;
    const int refreshes = View.Refreshes;
    auto state = Start(c.State, c.Type);
    EXPECT_EQ(state->GetPromptText(), "按鼠标左键或按Ctrl / Alt+左键选择" +
                                          CADKnownLayerName(c.Type) +
                                          "，按右键确认选择或按ESC取消");
    Click(Wall1);
    ASSERT_EQ(Selected(), (TPickStatesSet{Wall1, Wall2, WallText}));
    RightClick();
    EXPECT_FALSE(Running()) << "the right click ends the command";
    EXPECT_TRUE(Selected().empty());
    TMXTCADLayer* target = Layer(c.Type);
    for (TMXTCADElementDrawObj* edo :
         {static_cast<TMXTCADElementDrawObj*>(Wall1), static_cast<TMXTCADElementDrawObj*>(Wall2),
          static_cast<TMXTCADElementDrawObj*>(WallText)}) {
      if (c.Moved.count(edo)) {
        EXPECT_EQ(edo->GetCADLayer(), target);
        EXPECT_EQ(edo->GetOriginLayer(), wall);
        EXPECT_FALSE(edo->GetSceneVisible()) << "the hidden target layer left the view";
      } else {
        EXPECT_EQ(edo->GetCADLayer(), wall) << "never moved";
      }
    }
    EXPECT_GT(View.Refreshes, refreshes);
  }
}

// Starting shows every imported layer and hides every known one, and takes what was already
// classified out of the selection; with nothing left selected the step waits for clicks.
TEST_F(CADPickStates, StartingShowsOnlyImportedLayersAndDropsClassifiedObjects) {
  const std::string known = Layer(cadlt::ColumnBorder)->GetLayerName();
  const std::string axes = Layer(cadlt::Axis)->GetLayerName();
  Show({"WALL", known, axes});
  Select({Known});
  Start("TMXTPickCadEdoBorderCommandState", cadlt::ColumnLabel);
  EXPECT_EQ(VisibleLayers(), (std::set<std::string>{"WALL", "COL", "NOTE"}));
  EXPECT_TRUE(Selected().empty());
  ASSERT_TRUE(Running()) << "nothing left to move: the step waits";
  EXPECT_FALSE(Known->GetSceneVisible());
  EXPECT_TRUE(Note->GetSceneVisible()) << "a hidden imported layer came into view";
  Esc();
  EXPECT_EQ(Known->GetCADLayer(), Layer(cadlt::ColumnBorder));
}

// Objects selected before the command starts are moved at once and the command ends
// without waiting; a text stays where it was in the border state.
TEST_F(CADPickStates, APreselectionIsMovedAtOnce) {
  Select({Col1, WallText, Col2});
  Start("TMXTPickCadEdoBorderCommandState", cadlt::ColumnBorder);
  EXPECT_FALSE(Running());
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(Col1->GetCADLayer(), Layer(cadlt::ColumnBorder));
  EXPECT_EQ(Col2->GetCADLayer(), Layer(cadlt::ColumnBorder));
  EXPECT_EQ(WallText->GetCADLayer(), Layer("WALL"));
  const auto& moved = Layer(cadlt::ColumnBorder)->GetEdoList();
  EXPECT_EQ(std::vector<TMXTCADElementDrawObj*>(moved.end() - 2, moved.end()),
            (std::vector<TMXTCADElementDrawObj*>{Col1, Col2}))
      << "in selection order";
}

// Esc pressed on the palette ends the command as the Esc key does: nothing moves.
TEST_F(CADPickStates, EscOnThePaletteEndsWithoutMoving) {
  Start("TMXTPickCadEdoBorderCommandState", cadlt::ColumnBorder);
  ASSERT_NE(LastPalette, nullptr);
  EXPECT_EQ(LastPalette->Shown, 1);
  Click(Col1);
  ASSERT_TRUE(LastPalette->OnEscape);
  LastPalette->OnEscape();
  EXPECT_FALSE(Running());
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(Col1->GetCADLayer(), Layer("COL"));
}

// A drawing made without its known layers gets them when picking starts; a type that names
// no known layer refuses the command with a message.
TEST_F(CADPickStates, TheTargetLayerIsMadeWhenMissingAndAnUnknownTypeIsRefused) {
  auto drawing = NewDrawing(false);
  EDOs->SetCADContainer(drawing.get());
  TMXTCADLineEDO* line = drawing->AddLine("A", 0, CADSegment(0, 0, 100, 0), kPickRed, 0);
  Select({line});
  Start("TMXTPickCadEdoBorderCommandState", cadlt::BeamBorder);
  ASSERT_NE(drawing->GetLayers()->FindLayerByType(cadlt::BeamBorder), nullptr);
  EXPECT_EQ(line->GetCADLayer(), drawing->GetLayers()->FindLayerByType(cadlt::BeamBorder));

  Select({Col1});
  EDOs->SetCADContainer(Drawing.get());
  Dialogs->ClearRecords();
  Start("TMXTPickCadEdoBorderCommandState", 0);
  EXPECT_FALSE(Running());
  EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"图纸中没有图层，无法选择。"});
  EXPECT_EQ(Col1->GetCADLayer(), Layer("COL")) << "nothing moved";
  EDOs->SetCADContainer(Drawing.get());
}

}  // namespace
}  // namespace mxt::test
