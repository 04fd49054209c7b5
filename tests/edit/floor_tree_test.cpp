// The floor check tree built from the regions and floors of a small takeoff model.

#include "edit/floor_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "engine/view.h"
#include "framework/framework_test_util.h"
#include "framework/system_model_source.h"
#include "model/core/model_exception.h"

namespace {

using mxt::TMXTFloorElementTree;

// Regions are elements of type 78; floors name their region in RegionID.
std::shared_ptr<zeb::IZEBModel> FloorTreeModel(const std::string& regions,
                                               const std::string& floors) {
  orva::TSystemModelSource source;
  // The pieces are joined in a fixed order: the region rows continue the values of Element and so
  // must stand before the Floor table, and the floor rows close the text. Element 1 has type 0, so
  // each model holds an element that is no region and must not show up as a branch.
  source.AddText(
      "database Business\n"
      "table Element\n"
      "field ElementID Key\n"
      "field ElementTypeID Integer\n"
      "field Description ShortString\n"
      "columns ElementID ElementTypeID Description\n"
      "values 1 0 Q1\n" +
          regions +
          "table Floor\n"
          "field FloorID Key\n"
          "field Description ShortString\n"
          "field RegionID Integer\n"
          "field StructuralElevation Float\n"
          "field Height Float\n"
          "field StdFloorCount Integer\n"
          "columns FloorID Description RegionID StructuralElevation Height StdFloorCount\n" +
          floors,
      "floors.txt");
  return source.Build(*orva::test::Engine());
}

// No floor names region 12, which makes it the empty branch.
constexpr char kTwoRegions[] = "values 10 78 主楼\nvalues 11 78 裙房\nvalues 12 78 车库\n";
// Two floors share a description and differ by region, and 2F counts as three storeys.
constexpr char kFloors[] =
    "values 1 首层 10 0 3 1\n"
    "values 2 2F 10 3 3 3\n"
    "values 3 首层 11 0 4.5 1\n";

std::vector<std::string> Captions(const TMXTFloorElementTree& tree) {
  std::vector<std::string> captions;
  for (const orva::TORVATreeNode* node : tree.Tree().Nodes()) {
    // One blank per level, so a caption list shows both the order and the depth: a floor under a
    // region under a root has two.
    captions.push_back(std::string(static_cast<std::size_t>(node->Level()), ' ') + node->Text);
  }
  return captions;
}

std::vector<std::string> Descriptions(const zeb::IZEBRecordList& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.Count(); ++i) texts.push_back(list.Item(i)->GetAsString("Description"));
  return texts;
}

TEST(FloorTree, RegionsHoldTheirFloorsAndEmptyRegionsGoUnlessKept) {
  auto model = FloorTreeModel(kTwoRegions, kFloors);
  TMXTFloorElementTree tree;
  tree.BuildFromModel(*model, true, "");
  EXPECT_EQ(Captions(tree), (std::vector<std::string>{"主楼", " 首层", " 2F", "裙房", " 首层"}));

  tree.SetKeepEmptyBranches(true);
  // Two things differ from the first build: the root text pushes each region and floor one level
  // down, and the region without floors stays.
  tree.BuildFromModel(*model, true, "工程");
  EXPECT_EQ(Captions(tree), (std::vector<std::string>{"工程", " 主楼", "  首层", "  2F", " 裙房",
                                                      "  首层", " 车库"}));
  EXPECT_TRUE(tree.HasRoot());
  // The root is a caption alone, with no record behind it, so callers must expect null here.
  EXPECT_EQ(tree.RecordOf(tree.Tree().Nodes().front()), nullptr);
}

TEST(FloorTree, ASingleRegionCollapsesOnlyWhenAsked) {
  auto model =
      FloorTreeModel("values 10 78 主楼\n", "values 1 首层 10 0 3 1\nvalues 2 2F 10 3 3 3\n");
  TMXTFloorElementTree tree;
  // True lets a lone region drop out and its floors move up to level 0. With several regions, as
  // in the test above, the same argument leaves them in place.
  tree.BuildFromModel(*model, true, "");
  EXPECT_EQ(Captions(tree), (std::vector<std::string>{"首层", "2F"}));
  tree.BuildFromModel(*model, false, "");
  EXPECT_EQ(Captions(tree), (std::vector<std::string>{"主楼", " 首层", " 2F"}));
}

TEST(FloorTree, FloorsShowTheirElevationRange) {
  auto model = FloorTreeModel("", kFloors);
  TMXTFloorElementTree tree;
  tree.SetShowElevations(true);
  // The upper end is the elevation plus height times storey count: 2F gives 3 + 3 * 3 = 12. The
  // model has no regions, so the floors stand at the top level although their RegionID is filled.
  tree.BuildFromModel(*model, true, "");
  EXPECT_EQ(Captions(tree), (std::vector<std::string>{"首层 (0.000 ~ 3.000)", "2F (3.000 ~ 12.000)",
                                                      "首层 (0.000 ~ 4.500)"}));
}

TEST(FloorTree, CheckedFloorsAreReadAtTheFloorsDepth) {
  auto model = FloorTreeModel(kTwoRegions, kFloors);
  TMXTFloorElementTree tree;
  tree.BuildFromModel(*model, true, "工程");
  // Tick the second floor of the first region and the whole second region.
  const auto nodes = tree.Tree().Nodes();
  // The nodes run 工程, 主楼, 首层, 2F, 裙房, 首层 from index 0. The states are set directly, so a parent is
  // ticked only if its own index is.
  nodes[3]->StateIndex = 1;
  nodes[4]->StateIndex = 1;
  nodes[5]->StateIndex = 1;
  EXPECT_EQ(Descriptions(*tree.GetCheckedFloors()), (std::vector<std::string>{"2F", "首层"}));
  // Depth 1 holds the regions under the root. 主楼 is left out although its floor 2F is ticked.
  EXPECT_EQ(Descriptions(*tree.GetCheckedRecords(1)), std::vector<std::string>{"裙房"});

  auto oneRegion = FloorTreeModel("values 10 78 主楼\n", "values 1 首层 10 0 3 1\n");
  // The lone region collapses, so the floors now lie at depth 1 instead of 2; GetCheckedFloors has
  // to follow the tree as built, not a fixed depth.
  tree.BuildFromModel(*oneRegion, true, "工程");
  tree.SetAllChecked(true);
  EXPECT_EQ(Descriptions(*tree.GetCheckedFloors()), std::vector<std::string>{"首层"});
  EXPECT_EQ(tree.Tree().Selected(), tree.Tree().Nodes().front());
  // Without check boxes nothing counts as checked, even after SetAllChecked.
  tree.SetCheckBoxes(false);
  EXPECT_EQ(tree.GetCheckedFloors()->Count(), 0);

  // No level on the floors: nothing to report.
  auto elements = model->FindTable("Business", "Element");
  tree.SetCheckBoxes(true);
  // The one level holds Element records, so ticking each node still yields no floor.
  tree.SetLevels({{elements->View({}), nullptr, "Description", {}, {}}}, "");
  tree.SetAllChecked(true);
  EXPECT_EQ(tree.GetCheckedFloors()->Count(), 0);
}

TEST(FloorTree, AMissingDisplayFieldIsNamedAndIconsArePackedPerNode) {
  auto model = FloorTreeModel("", kFloors);
  TMXTFloorElementTree tree;
  // A null record means the root, so the root gets 1 and 2 and the floors 5 and 6.
  tree.OnGetNodeImages = [](const TMXTFloorElementTree::TRecordPtr& record, int& image,
                            int& selected) {
    image = record == nullptr ? 1 : 5;
    selected = record == nullptr ? 2 : 6;
  };
  auto floors = model->FindTable("Business", "Floor")->View({});
  // Caught by hand because both the text and the number of the exception are checked; the failure
  // line is reached if nothing is thrown.
  try {
    tree.SetLevels({{floors, nullptr, "Name", {}, {}}}, "");
    ADD_FAILURE() << "a missing field was not told";
  } catch (const mxt::EMXTException& error) {
    EXPECT_STREQ(error.what(), "没有这个字段[Name]");
    EXPECT_EQ(error.ErrorNumber(), -1);
  }
  // Once the callback supplies the text and returns true, the level with the missing field is
  // accepted.
  tree.OnGetNodeText = [](const TMXTFloorElementTree::TRecordPtr& record, std::string& text) {
    text = "#" + record->GetAsString("FloorID");
    return true;
  };
  tree.SetLevels({{floors, nullptr, "Name", {}, {}}}, "全部");
  const auto nodes = tree.Tree().Nodes();
  EXPECT_EQ(nodes[1]->Text, "#1");
  // The image is in the upper 16 bits and the selected image in the lower: 1 and 2 pack to
  // 0x00010002.
  EXPECT_EQ(tree.OverlayOf(nodes[0]), 0x00010002u);
  EXPECT_EQ(tree.ImageIndexOf(nodes[1]), 5);
  EXPECT_EQ(tree.SelectedIndexOf(nodes[1]), 6);
}

}  // namespace
