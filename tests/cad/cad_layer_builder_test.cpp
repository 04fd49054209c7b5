// Known-layer names, the known layers of a drawing, and the layer display's check-box tree
// kept in step with the drawing's visible layer names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cad/cad_fixture.h"
#include "cad/cad_layer_builder.h"
#include "cad/cad_layer_names.h"
#include "cad/cad_layer_state.h"
#include "cad/cad_layers.h"

namespace mxt::test {
namespace {

using Names = std::vector<std::string>;

// A layer counts as known when the prefix and the whole rest of the name both match. The prefix is
// read in any letter case, so the first row still gives ColumnLabel, while a partial name, a bare
// name, an empty rest or the MXT-OL prefix gives 0.
TEST(CADLayerNamesTest, KnownLayerNamesAreBuiltAndReadAgain) {
  const struct {
    const char* Name;
    int Type;
  } kTypes[] = {{"mxt-kl|柱标识", cadlt::ColumnLabel},
                {"MXT-KL|柱", 0},
                {"柱标识", 0},
                {"MXT-KL|轴线", cadlt::Axis},
                {"MXT-KL|门窗线", cadlt::DoorWindowLine},
                {"MXT-KL|", 0},
                {"MXT-OL|柱标识", 0}};
  for (const auto& c : kTypes) EXPECT_EQ(GetKnownLayerType(c.Name), c.Type) << c.Name;

  // The prefix is added only when the marker is nowhere in the name. That makes a second call
  // harmless, and it is also why "A MXT-KL|B", with the marker in the middle, comes back
  // unchanged.
  const std::string beam = TMXTCADLayerBuilder::GetKnownLayerName("梁边线");
  EXPECT_EQ(beam, "MXT-KL|梁边线");
  EXPECT_EQ(TMXTCADLayerBuilder::GetKnownLayerName(beam), beam) << "applied twice";
  EXPECT_EQ(TMXTCADLayerBuilder::GetKnownLayerName("A MXT-KL|B"), "A MXT-KL|B");
  // HasKnownPrefix accepts the marker at a later position too, but matches letter case exactly.
  // GetKnownLayerType is looser on case, so the two can answer differently for one name.
  EXPECT_TRUE(TMXTCADLayerBuilder::HasKnownPrefix("xMXT-KL|y"));
  EXPECT_FALSE(TMXTCADLayerBuilder::HasKnownPrefix("mxt-kl|柱")) << "letter case counts here";

  EXPECT_EQ(StripKnownLayerPrefix("MXT-KL|梁边线"), "梁边线");
  EXPECT_EQ(StripOriginLayerPrefix("MXT-OL|WALL"), "WALL");
  EXPECT_EQ(StripKnownLayerPrefix("MXT-KL"), "");
}

class CADLayerBuilderTest : public TCADDrawingTest {
 protected:
  int LayerCount() const { return Drawing->GetLayers()->GetCount(); }
  TMXTCADLayer* Layer(const std::string& name) const {
    return Drawing->GetLayers()->FindLayer(name);
  }
  static Names Captions(const TMXTCADLayerTreeNode* node) {
    Names captions;
    for (int i = 0; i < node->GetChildCount(); ++i)
      captions.push_back(node->GetChild(i)->GetCaption());
    return captions;
  }
  TMXTCADLayerTreeNode* Root() { return Tree.GetRoot(0); }
  // Returns the first node with that caption, the root included, or null. The tests use the result
  // unchecked, so a caption asked for here must be in the tree.
  TMXTCADLayerTreeNode* Node(const std::string& caption) {
    for (TMXTCADLayerTreeNode* node : Tree.AllNodes())
      if (node->GetCaption() == caption) return node;
    return nullptr;
  }
  // Stands in for a mouse click in two steps: the node takes the state that follows its current
  // one, then UpdateCheckStates settles the parent and the children from it. The state has to be
  // set first.
  void Click(TMXTCADLayerTreeNode* node) {
    node->SetCheckState(TMXTCADLayerTree::NextClickState(node->GetCheckState()));
    TMXTCADLayerBuilder::UpdateCheckStates(node);
  }
  // ResetLayerTree makes the root and SyncLayerTree hangs the layers under it. Swapped, the sync
  // would find no root and add nothing.
  void MakeTree() {
    TMXTCADLayerBuilder::ResetLayerTree(&Tree, Drawing.get());
    TMXTCADLayerBuilder::SyncLayerTree(&Tree, Drawing.get());
  }

  TMXTCADLayerTree Tree;
};

TEST_F(CADLayerBuilderTest, KnownLayersAreMadeOnceAndKeepTheTypesTheyHave) {
  TMXTCADLayerBuilder::CreateKnownLayers(nullptr);
  Line("WALL", 0, 0, 10, 0);
  // Read from a drawing that named a known layer without its type.
  Drawing->FindOrCreateLayer("MXT-KL|柱边线", 0);
  TMXTCADLayerBuilder::CreateKnownLayers(Drawing.get());
  // Two layers exist before the call, and one of them is already a known one, so 17 of the 18
  // known layers are added: 19 in all.
  EXPECT_EQ(LayerCount(), 2 + 17);
  TMXTCADLayerBuilder::CreateKnownLayers(Drawing.get());
  EXPECT_EQ(LayerCount(), 2 + 17) << "a second call adds nothing";
  EXPECT_EQ(Layer("MXT-KL|柱边线")->GetLayerType(), 0);
  EXPECT_EQ(Layer("MXT-KL|轴线")->GetLayerType(), cadlt::Axis);
  EXPECT_EQ(Layer("MXT-KL|门窗线")->GetLayerType(), cadlt::DoorWindowLine);
}

TEST_F(CADLayerBuilderTest, TreeListsTheDrawingsOwnLayersCheckedAndNeverTheKnownOnes) {
  Line("A", 0, 0, 10, 0);
  Line("B", 0, 5, 10, 5);
  TMXTCADLayerBuilder::CreateKnownLayers(Drawing.get());
  // The axis layer holds objects and is still not listed.
  Line("MXT-KL|轴线", 0, 0, 0, 10);
  TMXTCADLayerBuilder::SyncLayerTree(&Tree, Drawing.get());
  EXPECT_TRUE(Tree.IsEmpty()) << "nothing to sync into before the root is made";
  MakeTree();
  ASSERT_EQ(Tree.GetRootCount(), 1);
  EXPECT_EQ(Root()->GetCaption(), "CAD原始图层");
  EXPECT_EQ(Captions(Root()), (Names{"A", "B"}));
  EXPECT_EQ(Root()->GetCheckState(), cadcs::Checked);
  EXPECT_EQ(TMXTCADLayerBuilder::GetCheckedLayerNames(&Tree), (Names{"A", "B"}));
  EXPECT_TRUE(TMXTCADLayerBuilder::GetCheckedLayerNames(nullptr).empty());

  // A second sync takes each box from the visible names and adds new layers checked.
  Drawing->SetVisibleLayerNames({"b"});
  Line("C", 0, 9, 10, 9);
  // A is missing from the visible names, so its box is cleared. B matches the stored "b" because
  // letter case is ignored. C has no node yet and starts checked. Two checked out of three leave
  // the root grey.
  TMXTCADLayerBuilder::SyncLayerTree(&Tree, Drawing.get());
  EXPECT_EQ(Captions(Root()), (Names{"A", "B", "C"}));
  EXPECT_EQ(Node("A")->GetCheckState(), cadcs::Unchecked);
  EXPECT_EQ(Node("B")->GetCheckState(), cadcs::Checked);
  EXPECT_EQ(Node("C")->GetCheckState(), cadcs::Checked);
  EXPECT_EQ(Root()->GetCheckState(), cadcs::Grey);
}

TEST_F(CADLayerBuilderTest, ClicksSettleTheRootAndTheChildren) {
  Line("A", 0, 0, 10, 0);
  Line("B", 0, 5, 10, 5);
  MakeTree();
  // Both boxes start checked. The first click leaves a mix and greys the root, the second leaves
  // nothing checked and clears it, and the third makes a mix again.
  Click(Node("A"));
  EXPECT_EQ(Node("A")->GetCheckState(), cadcs::Unchecked) << "a checked box goes unchecked";
  EXPECT_EQ(Root()->GetCheckState(), cadcs::Grey);
  Click(Node("B"));
  EXPECT_EQ(Root()->GetCheckState(), cadcs::Unchecked) << "the last checked box went";
  EXPECT_TRUE(TMXTCADLayerBuilder::GetCheckedLayerNames(&Tree).empty());
  Click(Node("A"));
  EXPECT_EQ(Root()->GetCheckState(), cadcs::Grey) << "one of two checked";
  // The grey root goes unchecked and takes its children with it; checked, it checks them.
  Click(Root());
  EXPECT_EQ(Root()->GetCheckState(), cadcs::Unchecked);
  EXPECT_EQ(Node("A")->GetCheckState(), cadcs::Unchecked);
  Click(Root());
  EXPECT_EQ(TMXTCADLayerBuilder::GetCheckedLayerNames(&Tree), (Names{"A", "B"}));

  // This node has no tree and no children. UpdateParentCheckState would set a childless node to
  // checked, so the grey that remains shows that rule was not applied to it.
  TMXTCADLayerTreeNode detached(nullptr, nullptr, "y");
  detached.SetCheckState(cadcs::Grey);
  TMXTCADLayerBuilder::UpdateCheckStates(&detached);
  TMXTCADLayerBuilder::UpdateCheckStates(nullptr);
  EXPECT_EQ(detached.GetCheckState(), cadcs::Grey) << "a node of no tree is left alone";
}

// A parent is grey when checked and unchecked children stand side by side. A grey child counts for
// neither side: grey with checked gives checked, grey with unchecked gives unchecked. With no
// children the parent is checked.
TEST_F(CADLayerBuilderTest, ParentStateFollowsItsChildren) {
  const struct {
    std::vector<std::uint8_t> Children;
    std::uint8_t Parent;
  } kCases[] = {
      {{}, cadcs::Checked},
      {{cadcs::Checked, cadcs::Checked}, cadcs::Checked},
      {{cadcs::Checked, cadcs::Unchecked}, cadcs::Grey},
      {{cadcs::Unchecked, cadcs::Unchecked}, cadcs::Unchecked},
      {{cadcs::Grey, cadcs::Checked}, cadcs::Checked},
      {{cadcs::Grey, cadcs::Unchecked}, cadcs::Unchecked},
  };
  for (const auto& c : kCases) {
    TMXTCADLayerTree tree;
    TMXTCADLayerTreeNode* root = tree.AddRoot("r");
    for (const std::uint8_t state : c.Children) root->AddChild("c")->SetCheckState(state);
    TMXTCADLayerBuilder::UpdateParentCheckState(root);
    EXPECT_EQ(root->GetCheckState(), c.Parent) << c.Children.size();
  }
}

// The tree outlives a drawing that is cleared and read again: its nodes find the new layers
// by name and never reach for the freed ones.
TEST_F(CADLayerBuilderTest, NodesFollowLayersMadeAgainUnderTheirNames) {
  Line("A", 0, 0, 10, 0);
  TMXTCADLayerStateLogic display(Drawing.get());
  display.FormShow();
  // Clear drops the layers while the tree keeps its node for A. The line drawn next makes a new
  // layer of that name, and the second FormShow has to tie the old node to the new handle.
  Drawing->Clear();
  Line("A", 0, 0, 20, 0);
  // With no visible names the sync clears A's box, so the ShowLayer below is a real change and its
  // event can be seen to check the box again.
  Drawing->SetVisibleLayerNames({});
  display.FormShow();
  TMXTCADLayerTreeNode* a = display.GetTree().GetRoot(0)->GetChild(0);
  EXPECT_EQ(a->GetLayerHandle(), Layer("A")->GetHandle());
  Drawing->GetLayers()->ShowLayer(nullptr, nullptr, false, Layer("A"));
  EXPECT_EQ(a->GetCheckState(), cadcs::Checked);
}

class CADLayerStateTest : public CADLayerBuilderTest {
 protected:
  TMXTCADLayers& Layers() { return *Drawing->GetLayers(); }
  Names Visible() const { return Drawing->GetVisibleLayerNames(); }
};

TEST_F(CADLayerStateTest, FirstShowMakesTheKnownLayersAndShowsTheDrawingsLayers) {
  Line("A", 0, 0, 10, 0);
  Text("B", "KZ1", 0, 0);
  TMXTCADLayerStateLogic display(Drawing.get());
  display.FormShow();
  EXPECT_EQ(LayerCount(), 2 + 18);
  EXPECT_EQ(Captions(display.GetTree().GetRoot(0)), (Names{"A", "B"}));
  EXPECT_EQ(Visible(), (Names{"A", "B"}));
  EXPECT_TRUE(Layers().OnLayerShownChanged);
  // Shown again: no second root, no more layers.
  display.FormShow();
  EXPECT_EQ(display.GetTree().GetRootCount(), 1);
  EXPECT_EQ(LayerCount(), 2 + 18);

  // Unchecking the root empties the visible names; checking it brings them back.
  display.ClickNode(display.GetTree().GetRoot(0));
  EXPECT_TRUE(Visible().empty());
  display.ClickNode(display.GetTree().GetRoot(0));
  EXPECT_EQ(Visible(), (Names{"A", "B"}));
}

TEST_F(CADLayerStateTest, LayersShownOrHiddenByCommandsFlipTheirBoxes) {
  Line("A", 0, 0, 10, 0);
  Line("B", 0, 5, 10, 5);
  TMXTCADLayerStateLogic display(Drawing.get());
  display.FormShow();
  TMXTCADLayerTreeNode* root = display.GetTree().GetRoot(0);
  TMXTCADLayerTreeNode* a = root->GetChild(0);
  // The null arguments are the editor service and the project, which serve the redisplay. The
  // layer event is raised without them, and it is what updates the box and the root.
  Layers().HideLayer(nullptr, nullptr, false, Layer("A"));
  EXPECT_EQ(a->GetCheckState(), cadcs::Unchecked);
  EXPECT_EQ(root->GetCheckState(), cadcs::Grey);
  Layers().HideLayer(nullptr, nullptr, false, Layer("A"));
  EXPECT_EQ(a->GetCheckState(), cadcs::Unchecked) << "already hidden: no event, no flip";
  Layers().ShowLayer(nullptr, nullptr, false, Layer("A"));
  EXPECT_EQ(a->GetCheckState(), cadcs::Checked);
  EXPECT_EQ(root->GetCheckState(), cadcs::Checked);

  // Names set behind the display's back: a command hiding A leaves A's box unchecked rather
  // than flipping it on.
  a->SetCheckState(cadcs::Unchecked);
  Layers().HideLayer(nullptr, nullptr, false, Layer("A"));
  EXPECT_EQ(a->GetCheckState(), cadcs::Unchecked);
}

TEST_F(CADLayerStateTest, DisplayLeavesTheDrawingWithoutItsHandler) {
  Line("A", 0, 0, 10, 0);
  bool othersHeard = false;
  {
    // The inner block ends the display's life before the handler is checked again, so its
    // destructor has to take the handler out.
    TMXTCADLayerStateLogic display(Drawing.get());
    display.FormShow();
    ASSERT_TRUE(Layers().OnLayerShownChanged);
  }
  EXPECT_FALSE(Layers().OnLayerShownChanged) << "freed with the display";
  // A handler someone else installed stays, and the display does not take its place.
  Layers().OnLayerShownChanged = [&](TMXTCADLayer*) { othersHeard = true; };
  {
    TMXTCADLayerStateLogic display(Drawing.get());
    display.FormShow();
    // Detaching, showing again and finally destroying the display must each leave the foreign
    // handler in place. Hiding A afterwards proves it, because that event must still reach the
    // lambda.
    display.DetachContainer();
    display.FormShow();
  }
  Layers().HideLayer(nullptr, nullptr, false, Layer("A"));
  EXPECT_TRUE(othersHeard);
}

}  // namespace
}  // namespace mxt::test
