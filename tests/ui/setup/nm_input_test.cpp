/*
 * Reads table-input items of an in-memory takeoff model as display rows and checks their order,
 * texts, totals and remarks. The calculation rules in ProjInfo decide the mode, and the mode
 * decides whether bill or norm items are listed. Remarks live in a second model, the comparison,
 * and a row finds its remark there through its key text alone. A row must therefore be read from
 * the takeoff model before its remark can be read or saved.
 */
#include "ui/setup/nm_input.h"

#include <gtest/gtest.h>

#include "compare/results/result_store.h"
#include "engine/model.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/takeoff_fixture.h"

namespace setup {
namespace {

using namespace mxt::test;

// A takeoff model with table-input elements: rules, floors, types, trades and items.
class NMInputRows : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = Engine()->CreateModel(false);
    auto db = Model->CreateDatabase("Business");
    auto& info = *db->CreateTable("ProjInfo")->Schema();
    Key(info, "ID");
    Data(info, "BillCalcRule", kShort);
    Data(info, "NormCalcRule", kShort);
    auto& floor = *db->CreateTable("Floor")->Schema();
    Key(floor, "FloorID");
    Data(floor, "Description", kShort);
    auto& types = *db->CreateTable("ElementTypeDict")->Schema();
    Key(types, "ElementTypeID");
    Data(types, "Description", kShort);
    for (const char* name : {"BQTrade", "Trade"}) {
      auto& trade = *db->CreateTable(name)->Schema();
      Key(trade, "TradeID");
      // The two trade tables keep their text in different columns, so a bill row shows "建筑工程" from
      // Description and a norm row "建筑" from Abbr. Different texts let the tests tell which table
      // was used.
      Data(trade, std::string(name) == "Trade" ? "Abbr" : "Description", kShort);
    }
    auto& nm = *db->CreateTable("NMElement")->Schema();
    Key(nm, "ElementID");
    Data(nm, "ElementTypeID", kInt);
    Data(nm, "FloorID", kInt);
    Data(nm, "Amount", kFloat);
    Data(nm, "Description", kShort);
    for (const char* name : {"NMElementBQWorkQtyItem", "NMElementNormWorkQtyItem"}) {
      auto& item = *db->CreateTable(name)->Schema();
      Key(item, "ID");
      Data(item, "ElementID", kInt);
      Data(item, "Code", kShort);
      Data(item, std::string(name).find("BQ") != std::string::npos ? "BQItemType" : "NormItemType",
           kInt);
      Data(item, "Description", kShort);
      Data(item, "Unit", kShort);
      Data(item, "QtyExpr", kShort);
      Data(item, "TradeID", kInt);
    }
    // The tables are complete before the model becomes Ready; the rows are added after that.
    Model->SetState(zeb::TZEBState::Ready);
    // Kept in the fixture so that a test can switch the rules later. NormCalcRule is left unset,
    // which makes bills the starting mode.
    Info = AddRow(*Model->FindTable("Business", "ProjInfo"), {{"BillCalcRule", "规则"}});
    AddRow(*Model->FindTable("Business", "Floor"), {{"ID", 1}, {"Description", "首层"}});
    AddRow(*Model->FindTable("Business", "Floor"), {{"ID", 2}, {"Description", "第2层"}});
    AddRow(*Model->FindTable("Business", "ElementTypeDict"), {{"ID", 99}, {"Description", "其他"}});
    AddRow(*Model->FindTable("Business", "BQTrade"), {{"ID", 1}, {"Description", "建筑工程"}});
    AddRow(*Model->FindTable("Business", "Trade"), {{"ID", 1}, {"Abbr", "建筑"}});
    auto elements = Model->FindTable("Business", "NMElement");
    // Amount 2.0 multiplies the item's expression: 3.5 * 2 gives the expected total 7. This
    // element comes first in the table but stands on floor 2, so its item must move behind the one
    // on floor 1. The apostrophe in the description is there for the key's escaping.
    AddRow(*elements, {{"ID", 1},
                       {"ElementTypeID", 99},
                       {"FloorID", 2},
                       {"Amount", 2.0},
                       {"Description", "二层'零星"}});
    AddRow(*elements, {{"ID", 2},
                       {"ElementTypeID", 99},
                       {"FloorID", 1},
                       {"Amount", 1.0},
                       {"Description", "首层"}});
    auto bills = Model->FindTable("Business", "NMElementBQWorkQtyItem");
    AddRow(*bills, {{"ElementID", 1},
                    {"Code", "01"},
                    {"Description", "砌块, 墙"},
                    {"QtyExpr", "3.5"},
                    {"TradeID", 1}});
    // The empty expression tests that a quantity which was not entered stays blank instead of
    // turning into 0.
    AddRow(*bills, {{"ElementID", 2},
                    {"Code", "02"},
                    {"Description", "垂直运输"},
                    {"QtyExpr", ""},
                    {"TradeID", 1}});
    AddRow(*Model->FindTable("Business", "NMElementNormWorkQtyItem"), {{"ElementID", 2},
                                                                       {"Code", "17-1"},
                                                                       {"Description", "垂直运输"},
                                                                       {"QtyExpr", "1"},
                                                                       {"TradeID", 1}});
  }
  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBRecord> Info;
};

TEST_F(NMInputRows, ItemsByFloorWithTotalsAndKeys) {
  // 9 is none of the modes the tests expect (0, 1 and 2), so reading 0 afterwards proves that the
  // call wrote it.
  std::uint8_t mode = 9;
  ASSERT_TRUE(ReadNMInputMode(*Model, mode));
  EXPECT_EQ(mode, 0);
  const auto rows = ReadNMInputRecords(*Model, mode, true);
  ASSERT_EQ(rows.size(), 2u);
  // The ground floor first; an empty expression leaves expression, quantity and total empty.
  EXPECT_EQ(rows[0][nmFloor], "首层");
  EXPECT_EQ(rows[0][nmExpr], "");
  EXPECT_EQ(rows[0][nmQty], "");
  EXPECT_EQ(rows[0][nmTotal], "");
  EXPECT_EQ(rows[0][nmTrade], "建筑工程");
  EXPECT_EQ(rows[1][nmType], "其他");
  EXPECT_EQ(rows[1][nmExpr], "3.5");
  EXPECT_EQ(rows[1][nmTotal], "7");
  // The key quotes a text with a comma or blank and writes "'" as "^$".
  EXPECT_EQ(rows[1][nmKey], "\"砌块, 墙\",01,其他,第2层,二层^$零星,-1,-1");
  // With both flags false just the last two fields change, from -1 to 0; the escaped texts before
  // them are the same as in the row's own key.
  EXPECT_EQ(NMInputRemarkKey(rows[1], false, false), "\"砌块, 墙\",01,其他,第2层,二层^$零星,0,0");
}

TEST_F(NMInputRows, ModeFollowsTheRules) {
  std::uint8_t mode = 7;
  // With NormCalcRule never filled, clearing the bill rule leaves the project without either rule:
  // the read returns false and the 7 must survive.
  Info->SetAsString("BillCalcRule", "");
  EXPECT_FALSE(ReadNMInputMode(*Model, mode));
  EXPECT_EQ(mode, 7) << "no library keeps the mode";
  Info->SetAsString("NormCalcRule", "定额");
  ASSERT_TRUE(ReadNMInputMode(*Model, mode));
  EXPECT_EQ(mode, 1);
  const auto norms = ReadNMInputRecords(*Model, mode, false);
  // There is a single norm item, on element 2. Two rows here would mean that the bill table had
  // been read.
  ASSERT_EQ(norms.size(), 1u);
  EXPECT_EQ(norms[0][nmTrade], "建筑");
  // Both rules list the bill items.
  Info->SetAsString("BillCalcRule", "规则");
  ASSERT_TRUE(ReadNMInputMode(*Model, mode));
  EXPECT_EQ(mode, 2);
  // Two bill rows and one norm row exist, so 2 rather than 3 shows that mode 2 does not add the
  // norm item to the list.
  EXPECT_EQ(ReadNMInputRecords(*Model, mode, false).size(), 2u);
}

// Remarks of the comparison model: one row per key is read and written; a key that holds
// several rows is neither (its remark shows empty and a save leaves the rows alone).
TEST_F(NMInputRows, DuplicateRemarkRowsAreNeitherReadNorWritten) {
  auto comparison = Engine()->CreateModel(false);
  auto& remarks =
      *comparison->CreateDatabase(vpq::kResultDatabase)->CreateTable(kNMInputRemarkTable)->Schema();
  Key(remarks, "ID");
  Data(remarks, "RemarkKey", kShort);
  Data(remarks, "RemarkValue", kShort);
  comparison->SetState(zeb::TZEBState::Ready);
  auto rows = ReadNMInputRecords(*Model, 0, true);
  ASSERT_EQ(rows.size(), 2u);
  auto table = comparison->FindTable(vpq::kResultDatabase, kNMInputRemarkTable);
  AddRow(*table, {{"RemarkKey", rows[0][nmKey]}, {"RemarkValue", "复核"}});
  // Two remarks share the key of rows[1], which makes it ambiguous which one belongs to the row;
  // rows[0] has exactly one.
  AddRow(*table, {{"RemarkKey", rows[1][nmKey]}, {"RemarkValue", "甲"}});
  AddRow(*table, {{"RemarkKey", rows[1][nmKey]}, {"RemarkValue", "乙"}});
  ReadNMInputRemarks(*comparison, rows);
  EXPECT_EQ(rows[0][nmRemark], "复核");
  EXPECT_EQ(rows[1][nmRemark], "");

  std::vector<std::string> undo;
  // The first callback collects the caption of each undo step; the second has nothing to do in
  // this test.
  vpq::TVPQResultStore store(
      comparison, [&](const std::string& caption, const std::string&) { undo.push_back(caption); },
      [] {});
  // The ambiguous row is saved first and the unique one second, so the last undo caption checked
  // below belongs to the save that must change something.
  SaveNMInputRemark(store, rows[1], "丙");
  SaveNMInputRemark(store, rows[0], "按图复核");
  std::vector<std::string> stored;
  for (int i = 0; i < table->Count(); ++i)
    stored.push_back(table->Item(i)->GetAsString("RemarkValue"));
  // Compared in table order and by full content: "丙" was neither written over "甲" or "乙" nor
  // appended as a fourth row.
  EXPECT_EQ(stored, (std::vector<std::string>{"按图复核", "甲", "乙"}));
  // Fresh rows carry no remark from the earlier read, so what they show now must come from the
  // stored table.
  auto reread = ReadNMInputRecords(*Model, 0, true);
  ReadNMInputRemarks(*comparison, reread);
  EXPECT_EQ(reread[0][nmRemark], "按图复核");
  EXPECT_EQ(reread[1][nmRemark], "");
  // The caption names the old and the new remark, so the save has to take the old value before it
  // overwrites it.
  EXPECT_EQ(undo.back(), "撤销<对比结果>[单构件输入]值从[复核]到[按图复核]的修改");
}

}  // namespace
}  // namespace setup
