#include "ui/results/select_qty.h"

#include <gtest/gtest.h>

#include "base/file_utils.h"
#include "engine/engine_fixture.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "ui/results/results_fixture.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;
using orva::TORVATreeNode;

// The tree as "text state" lines indented by level.
Strings Picture(orva::TORVATreeView& tree) {
  Strings lines;
  for (TORVATreeNode* node : tree.Nodes())
    lines.push_back(std::string(2 * node->Level(), ' ') + node->Text + " " +
                    std::to_string(node->StateIndex));
  return lines;
}

// Stored choices of a nested table as "type/quantity=checked".
Strings Choices(zeb::IZEBModel& model, const char* table) {
  Strings rows;
  auto nested = model.FindTable("VPQ", table);
  for (int i = 0; i < nested->Count(); ++i) {
    auto row = nested->Item(i);
    rows.push_back(row->Field("ElementTypeDictID")->RefRecord()->GetAsString("Description") + "/" +
                   row->GetAsString("Description") + "=" + row->GetAsString("Checked"));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

void Store(zeb::IZEBModel& model, const char* table, int typeId, const std::string& qty,
           bool checked) {
  auto nested = model.FindTable("VPQ", table);
  auto row = nested->NewRecord();
  row->Field("ElementTypeDictID")->SetAsInteger(typeId);
  row->Field("Description")->SetAsString(qty);
  row->Field("Checked")->SetAsBoolean(checked);
  nested->Append(row);
}

class SelectQty : public ::testing::Test {
 protected:
  // Types of the comparison; 门 and the finishes are in the dictionary but not here.
  TVPQEntTypeQtyList Types = {
      {"墙", {{"数量", "SL"}, {"长度", "CD"}, {"面积", "MJ"}}},
      {"柱", {{"数量", "SL"}, {"面积", "MJ"}}},
      {"梁", {{"单梁抹灰面积", "DLMH"}, {"长度", "CD"}}},
      {"房间", {{"面积", "MJ"}}},
  };
  std::shared_ptr<zeb::IZEBModel> Model = test::ComparisonModel();
  std::shared_ptr<zeb::IZEBModel> Defaults = test::SysInfoWithTestDefaults();
};

TEST_F(SelectQty, BuildsGroupsTypesAndQuantitiesFromStoredChoicesThenDefaults) {
  Store(*Model, "Qty", 0, "面积", false);  // beats the default, found without case
  Store(*Model, "Qty", 15, "单梁抹灰面积", true);
  TVPQSelectQty form(Model, Defaults, Types, 1, false, -1, "柱");
  EXPECT_EQ(
      Picture(form.Tree()),
      (Strings{"墙 2", "  墙 2", "    数量 0", "    长度 1", "    面积 0", "梁 1", "  梁 1",
               "    单梁抹灰面积 1", "    长度 1", "柱 1", "  柱 1", "    数量 1", "    面积 1"}));
  EXPECT_EQ(form.Tree().Selected()->Text, "柱");
  EXPECT_EQ(form.Data(form.Tree().Selected()).Id, 25);
  // Every quantity had a choice: nothing to write back.
  EXPECT_FALSE(form.Changed());
  EXPECT_FALSE(form.Submit({}));

  // A type the takeoff program does not use is not offered.
  Model->FindTable("VPQ", "ElementTypeDict")->ByID(25)->Field("MXTUsedFlag")->SetAsBoolean(false);
  TVPQSelectQty unused(Model, Defaults, Types, 1, false, -1, "");
  for (TORVATreeNode* node : unused.Tree().Nodes()) EXPECT_NE(node->Text, "柱");
  EXPECT_EQ(unused.Tree().Count(), 9);
}

TEST_F(SelectQty, ModesPickTheirTypesThroughTheReportIdAndFirstEntryChecksAFirstQuantity) {
  const struct {
    int Mode;
    bool FirstEntry;
    std::int32_t QtyID;
    Strings Tree;
  } cases[] = {
      // Report id 8 groups walls, beams, slabs and columns; a beam leaves out its finish
      // areas there. 墙 SL has default False, CD True, MJ True; 柱 SL and MJ True.
      {0,
       false,
       8,
       {"墙 2", "  墙 2", "    数量 0", "    长度 1", "    面积 1", "梁 1", "  梁 1",
        "    长度 1", "柱 1", "  柱 1", "    数量 1", "    面积 1"}},
      {2,
       false,
       8,
       {"墙 2", "  墙 2", "    数量 0", "    长度 1", "    面积 1", "梁 1", "  梁 1",
        "    长度 1", "柱 1", "  柱 1", "    数量 1", "    面积 1"}},
      // No report id: modes 0 and 2 offer nothing.
      {0, false, -1, {}},
      // Report id 12 (finishes and beams) keeps only the beams' finish areas.
      {2, true, 12, {"梁 2", "  梁 2", "    单梁抹灰面积 1"}},
  };
  for (const auto& c : cases) {
    TVPQSelectQty form(Model, Defaults, Types, c.Mode, c.FirstEntry, c.QtyID, "");
    EXPECT_EQ(Picture(form.Tree()), c.Tree) << c.Mode << " " << c.QtyID;
  }
  // 梁 has no defaults: unchecked quantities, and they are written back although nothing changed.
  TVPQSelectQty plain(Model, Defaults, Types, 2, false, 12, "");
  EXPECT_EQ(Picture(plain.Tree()), (Strings{"梁 0", "  梁 0", "    单梁抹灰面积 0"}));
  EXPECT_TRUE(plain.Changed());
}

TEST_F(SelectQty, CommandsCheckSameNamesAllOrTheDefaults) {
  TVPQSelectQty form(Model, Defaults, Types, 1, false, -1, "");
  auto qtyNode = [&](const std::string& type, int index) {
    for (TORVATreeNode* node : form.Tree().Nodes())
      if (node->Text == type && node->Level() == 1) return node->Item(index);
    return static_cast<TORVATreeNode*>(nullptr);
  };
  form.Tree().Select(qtyNode("墙", 0)->Parent());
  EXPECT_FALSE(form.CanSelSameName());
  form.Tree().Select(qtyNode("墙", 0));  // 数量
  ASSERT_TRUE(form.CanSelSameName());
  form.SelSameName(false);
  EXPECT_EQ(qtyNode("柱", 0)->StateIndex, 0);
  EXPECT_EQ(qtyNode("柱", 0)->Parent()->StateIndex, 2);
  EXPECT_EQ(form.Tree().Nodes()[0]->StateIndex, 2);
  EXPECT_TRUE(form.Changed());

  form.UnSelectAll();
  for (TORVATreeNode* node : form.Tree().Nodes()) EXPECT_EQ(node->StateIndex, 0);
  form.SetDefault();
  EXPECT_EQ(Picture(form.Tree())[1], "  墙 2");
  EXPECT_EQ(qtyNode("墙", 1)->StateIndex, 1);
  EXPECT_EQ(qtyNode("梁", 0)->StateIndex, 0);
  form.SelectAll();
  for (TORVATreeNode* node : form.Tree().Nodes()) EXPECT_EQ(node->StateIndex, 1);
}

TEST_F(SelectQty, OkWritesTheShownTypesOnlyAfterAChangeAndKeepsChoicesOfAbsentTypes) {
  Store(*Model, "Qty", 4, "数量", true);     // 门: not in this comparison
  Store(*Model, "SumQty", 0, "长度", true);  // another mode
  int modified = 0;
  {
    TVPQSelectQty form(Model, Defaults, Types, 1, false, -1, "");
    ASSERT_TRUE(form.Changed());  // 梁's quantities have no choice yet
    // What the tree control does when the user unticks 柱's area and both of 梁's.
    for (TORVATreeNode* node : form.Tree().Nodes()) {
      if (node->Text == "柱" && node->Level() == 1) {
        node->Item(1)->StateIndex = 0;
        node->StateIndex = 2;
      }
      if (node->Text == "梁" && node->Level() == 1) {
        node->Item(1)->StateIndex = 0;
        node->StateIndex = 0;
      }
    }
    form.SetChanged();
    ASSERT_TRUE(form.Submit([&] { ++modified; }));
  }
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(Choices(*Model, "Qty"),
            (Strings{"墙/数量=False", "墙/长度=True", "墙/面积=True", "柱/数量=True",
                     "柱/面积=False", "梁/单梁抹灰面积=False", "梁/长度=False", "门/数量=True"}));
  EXPECT_EQ(Choices(*Model, "SumQty"), (Strings{"墙/长度=True"}));
  auto dict = Model->FindTable("VPQ", "ElementTypeDict");
  EXPECT_FALSE(dict->ByID(15)->GetAsBoolean("Checked"));
  EXPECT_TRUE(dict->ByID(25)->GetAsBoolean("Checked"));

  // Read back: the stored choices, nothing left to write.
  TVPQSelectQty again(Model, Defaults, Types, 1, false, -1, "");
  EXPECT_FALSE(again.Changed());
  EXPECT_EQ(Picture(again.Tree())[10], "  柱 2");
  EXPECT_FALSE(again.Submit([&] { ++modified; }));
  EXPECT_EQ(modified, 1);

  TVPQSelectQty::ResetChoices(*Model, 1);
  EXPECT_TRUE(Choices(*Model, "Qty").empty());
  EXPECT_EQ(Choices(*Model, "SumQty").size(), 1u);
}

}  // namespace
}  // namespace vpq
