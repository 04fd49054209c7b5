/*
 * Tests the provider that sums quantities by element type and lays them out as cells with titles,
 * totals, merge ids, colours and flags. A test describes types with AddType, may store settings or
 * remarks in the model, then calls Build, which moves the tree into Source and lets Sum copy from
 * there. The structure table gives a type one row and a quantity a block of four columns; the
 * finishes table gives a quantity its own row under a type heading. Types added after the first
 * Build do not reach Source.
 */
#include "compare/results/sum_provider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "compare/results/element_provider.h"
#include "engine/record.h"
#include "engine/table.h"
#include "group_fixture.h"
#include "model/core/model_exception.h"
#include "results_fixture.h"

namespace vpq::results {
namespace {

using test::TEDOSpec;
using test::TQty;
using test::TTree;
using TRow = std::vector<std::string>;

// Codes for SetGroupCode, which decide both the layout and the element types let into the table.
constexpr std::int32_t kStructure = 8, kFinishes = 12;

class SumProvider : public ::testing::Test {
 protected:
  // One element-type group per spec (types must differ from their neighbours).
  void AddType(std::int32_t typeId, const std::string& name, std::vector<TQty> qtys) {
    Tree.Add({.EntTypeID = typeId, .EntTypeName = name, .Qtys = std::move(qtys)}, true);
  }
  // Works only before the first Build, while the tree still owns the groups; later changes have to
  // go through Source.FindGroup.
  TVPQEntTypeRecord* SourceRecord(const std::string& typeName, const std::string& code) {
    for (auto& type : Tree.Types)
      if (type->GetEntTypeName() == typeName) return type->Records.Find(code);
    return nullptr;
  }
  // Moves the tree into the element provider (once) and builds the summary table.
  void Build(std::int32_t code) {
    // Later calls reuse Source and Sum and merely switch the table. To load another tree, a test
    // must reset Sum and clear Source first.
    if (!Sum) {
      for (auto& type : Tree.Types) Source.AddGroup(std::move(type));
      Sum = std::make_unique<TVPQEntReportQtyGridSumDataProvider>(
          Model,
          [this](const std::string&, const std::string& qtyName, const std::string&, std::int32_t) {
            // A quantity with this name makes the build fail on purpose. Hidden is likewise
            // consulted when the filter runs, so a test may fill it at any time before Build.
            if (qtyName == "坏") throw std::runtime_error("broken settings");
            return !Hidden.count(qtyName);
          });
    }
    Sum->SetGroupCode(code);
    Sum->BuildData(Source, true, nullptr);
  }
  // Appends without looking for the key, so two calls with one key leave two rows, which the test
  // of stored remarks relies on.
  void Write(const std::string& table, const std::string& key, const std::string& value) {
    auto t = Model->FindTable(kResultDatabase, table);
    auto row = t->NewRecord();
    row->SetAsString("Key", key);
    row->SetAsString("Value", value);
    t->Append(row);
  }
  // A base quantity and the outside codes standing for it.
  void AddBaseQty(std::int32_t id, const std::string& code, const std::string& name,
                  const std::string& unit, std::vector<std::string> codes) {
    auto base = Model->FindTable(kResultDatabase, "BaseQtyDict");
    auto row = base->NewRecord();
    row->SetID(id);
    row->SetAsString("QtyCode", code);
    row->SetAsString("QtyName", name);
    row->SetAsString("Unit", unit);
    base->Append(row);
    // The outside codes point to the base quantity through BaseQtyID; this link is what lets TJ1
    // and TJ2 add up as 体积.
    auto external = Model->FindTable(kResultDatabase, "ExternalQty");
    for (const auto& c : codes) {
      auto e = external->NewRecord();
      e->SetAsString("QtyCode", c);
      e->Field("BaseQtyID")->SetAsInteger(id);
      external->Append(e);
    }
  }
  TRow Row(std::int32_t row) const {
    TRow out;
    for (std::int32_t c = 0; c < Sum->GetColCount(); ++c) out.push_back(Sum->GetCellText(row, c));
    return out;
  }

  std::shared_ptr<zeb::IZEBModel> Model = vpq::test::ComparisonModel();
  TTree Tree;
  TVPQEntReportQtyGridProvider Source{Model, nullptr};
  std::unique_ptr<TVPQEntReportQtyGridSumDataProvider> Sum;
  std::set<std::string> Hidden;
};

TEST_F(SumProvider, StructureTableWithoutItsTypesHasTitlesAndTheTotalRowOnly) {
  AddType(4, "门", {{"SL", "数量", 2, 1, 0, "樘"}});
  Build(kStructure);
  ASSERT_TRUE(Sum->IsBuilt());
  // Two title rows and the total remain. Doors are not a type of this table, so they bring neither
  // a row nor a block, and the four columns are the two leading and two trailing ones.
  EXPECT_EQ(Sum->GetRowCount(), 3);
  EXPECT_EQ(Sum->GetColCount(), 4);
  EXPECT_EQ(Sum->GetFixedRowCount(), 2);
  EXPECT_EQ(Sum->GetFixedColCount(), 2);
  EXPECT_EQ(Sum->GetGroupCount(), 0);
  EXPECT_EQ(Row(0), (TRow{"序号", "构件类型", "备注", "附件"}));
  EXPECT_EQ(Row(2), (TRow{"", "合计", "", ""}));
  EXPECT_EQ(Sum->GetRowObject(2), nullptr);
}

// Walls with 体积 and 模板面积, columns with 体积 only; the hidden 长度 takes no columns.
TEST_F(SumProvider, QuantityColumnsTotalsAndMissingQuantities) {
  AddType(1, "墙",
          {{"MB", "模板面积", 8, 8, 1, "m2"},
           {"TJ", "体积", 10, 5, 0, "m3"},
           {"CD", "长度", 3, 3, 2, "m"}});
  AddType(25, "柱", {{"TJ", "体积", 20, 15, 0, "m3"}});
  AddType(33, "楼地面", {{"MJ", "面积", 5, 5, 0, "m2"}});  // not a structure type
  Hidden = {"长度"};
  Build(kStructure);
  // Two leading columns, two blocks of four and two trailing columns make 12; the hidden 长度 would
  // have made it 16.
  ASSERT_EQ(Sum->GetColCount(), 12);
  ASSERT_EQ(Sum->GetRowCount(), 5);
  EXPECT_EQ(Row(0), (TRow{"序号", "构件类型", "体积(m3)", "", "", "", "模板面积(m2)", "", "", "",
                          "备注", "附件"}));
  EXPECT_EQ(Row(1), (TRow{"", "", "审核工程量", "送审工程量", "量差", "量差幅度", "审核工程量",
                          "送审工程量", "量差", "量差幅度", "", ""}));
  EXPECT_EQ(Row(2), (TRow{"", "墙", "10", "5", "5", "100%", "8", "8", "0", "0%", "", ""}));
  // A quantity the type lacks shows "-" instead of 0 and adds nothing below, so the total of 模板面积
  // is that of the walls alone.
  EXPECT_EQ(Row(3), (TRow{"", "柱", "20", "15", "5", "33.3333%", "-", "-", "-", "-", "", ""}));
  // The total's amplitude comes from the totals 30 and 20, not from the rows' amplitudes.
  EXPECT_EQ(Row(4), (TRow{"", "合计", "30", "20", "10", "50%", "8", "8", "0", "0%", "", ""}));
  EXPECT_EQ(Sum->GetTitleCount(), 2);
  // The title is looked up with its unit and gives the first column of the block; a hidden
  // quantity has no title, hence -1.
  EXPECT_EQ(Sum->GetQtyTitleColumn("模板面积(m2)"), 6);
  EXPECT_EQ(Sum->GetQtyTitleColumn("长度(m)"), -1);
  // The name is answered at the first column of a block, so column 7, inside the same block, gives
  // an empty string.
  EXPECT_EQ(Sum->GetQtyNameOfColumn(6), "模板面积");
  EXPECT_EQ(Sum->GetQtyNameOfColumn(7), "");
  EXPECT_EQ(Sum->GetRowGroup(2), Sum->Groups()[0].get());
  // A row of this layout spans several quantities, so it stands for a group and has no single
  // record.
  EXPECT_EQ(Sum->GetRowRecord(2), nullptr);
  EXPECT_EQ(Sum->GetRowObject(4), nullptr);
  // Header merge ids: 序号, 构件类型 over both title rows, one id per block in row 0.
  std::vector<std::int32_t> row0, row1;
  for (std::int32_t c = 0; c < 12; ++c) {
    row0.push_back(Sum->GetCellMergeID(0, c));
    row1.push_back(Sum->GetCellMergeID(1, c));
  }
  EXPECT_EQ(row0, (std::vector<std::int32_t>{100, 101, 102, 102, 102, 102, 103, 103, 103, 103, 104,
                                             105}));
  // Equal ids in both title rows join 备注 and 附件 vertically too, while 0 leaves the four subtitles
  // of a block as separate cells.
  EXPECT_EQ(row1, (std::vector<std::int32_t>{100, 101, 0, 0, 0, 0, 0, 0, 0, 0, 104, 105}));
}

// Two codes standing for one base quantity add up in one block and in one row.
TEST_F(SumProvider, CodesOfOneBaseQuantityShareTheirRowOrBlock) {
  AddBaseQty(1, "TJ", "体积", "m3", {"TJ1", "TJ2"});
  const std::vector<TQty> qtys = {{"TJ1", "砼体积", 4, 3, 0, "m3"},
                                  {"TJ2", "混凝土体积", 1.5, 1, 1, "m3"}};
  AddType(1, "墙", qtys);
  AddType(33, "楼地面", qtys);

  Build(kStructure);
  // One block instead of two: 2 + 4 + 2 columns. The sums are 4 + 1.5 = 5.5 and 3 + 1 = 4, and the
  // amplitude is 1.5/4 = 37.5 %.
  EXPECT_EQ(Sum->GetColCount(), 8);
  EXPECT_EQ(Row(2), (TRow{"", "墙", "5.5", "4", "1.5", "37.5%", "", ""}));

  Build(kFinishes);
  EXPECT_EQ(Sum->GetFixedRowCount(), 1);
  EXPECT_EQ(Sum->GetFixedColCount(), 1);
  // One title row, the type heading and one quantity row; this layout has no total row.
  ASSERT_EQ(Sum->GetRowCount(), 3);
  EXPECT_EQ(Row(0), (TRow{"序号", "工程量名称", "审核工程量", "送审工程量", "量差", "量差幅度",
                          "备注", "附件"}));
  EXPECT_EQ(Row(1), (TRow{"", "楼地面", "", "", "", "", "", ""}));
  EXPECT_EQ(Row(2), (TRow{"", "体积(m3)", "5.5", "4", "1.5", "37.5%", "", ""}));
  // One id across columns 1 to 7 makes the type heading a single wide cell.
  for (std::int32_t c = 1; c < 8; ++c) EXPECT_EQ(Sum->GetCellMergeID(1, c), 101);
  // The row stands for its first record, whose keys come from the source's own name.
  const auto* record = Sum->GetRowRecord(2);
  ASSERT_NE(record, nullptr);
  // The key keeps 砼体积, the name in the first source record, although the row is titled 体积; QtyKey2
  // holds the code of the base quantity.
  EXPECT_EQ(record->Rec.Key, "楼地面(砼体积)(-1)(Sum.Ent.Type)");
  EXPECT_EQ(record->Rec.QtyKey2, "TJ");
  EXPECT_EQ(Sum->GetRowObject(1), nullptr);
}

TEST_F(SumProvider, ConfirmedValueFlagUsesTheGeometricTolerance) {
  struct TCase {
    double Offset;
    std::uint8_t Flag;
  };
  // The offsets bracket the tolerance: 0.0005 counts as equal, 0.002 as changed, and the sign
  // makes no difference.
  for (const TCase& c : {TCase{0.002, 1}, TCase{0.0005, 0}, TCase{-0.002, 1}}) {
    SCOPED_TRACE(c.Offset);
    Tree = {};
    // Without this reset Build would skip the new tree, since it moves groups only while there is
    // no Sum.
    Sum.reset();
    Source.ClearGroups();
    AddType(1, "墙", {{"TJ", "体积", 10, 5, 0, "m3"}});
    // Set while the record is still in the tree, so that the build copies it.
    SourceRecord("墙", "TJ")->Rec.ConfirmedQty = 10 + c.Offset;
    Build(kStructure);
    // The flag belongs to column 2, the audited quantity, which a confirmed value replaces; the
    // submitted quantity in column 3 stays unflagged.
    EXPECT_EQ(Sum->GetCellFlag(2, 2), c.Flag);
    EXPECT_EQ(Sum->GetCellFlag(2, 3), 0);
  }
}

TEST_F(SumProvider, NamedQuantitiesKeepTheirBlocksOthersFollow) {
  // Listed with 体积 last, so its place in the first block below cannot come from the input order.
  const char* names[] = {"面积",     "投影面积",     "洞口面积", "数量",     "素土回填体积",
                         "土方体积", "超高模板面积", "模板体积", "模板面积", "体积"};
  std::vector<TQty> qtys;
  for (std::int32_t i = 0; i < 10; ++i)
    qtys.push_back({"Q" + std::to_string(i), names[i], 1, 1, i, "u"});
  AddType(1, "墙", qtys);
  Build(kStructure);
  ASSERT_EQ(Sum->GetTitleCount(), 10);
  EXPECT_EQ(Sum->GetCellText(0, 2), "体积(u)");
  // Block n starts at column 2 + 4n, so the ninth and tenth blocks start at columns 34 and 38.
  EXPECT_EQ(Sum->GetCellText(0, 2 + 4 * 8), "投影面积(u)");
  EXPECT_EQ(Sum->GetCellText(0, 2 + 4 * 9), "面积(u)");
}

// Summary remarks, attachments and marks come from their own tables: the table's first row of
// a key wins, and nothing reaches the element difference data.
TEST_F(SumProvider, StoredRemarksAttachmentsAndMarks) {
  AddType(1, "墙", {{"TJ", "体积", 10, 5, 0, "m3"}, {"MB", "模板面积", 8, 8, 1, "m2"}});
  AddType(33, "楼地面", {{"MJ", "面积", 5, 4, 0, "m2"}, {"TJ", "体积", 1, 1, 1, "m3"}});
  Write("SumEntTypeRemark", "墙(体积)(-1)(Sum.Ent.Type)", "先");
  Write("SumEntTypeRemark", "墙(体积)(-1)(Sum.Ent.Type)", "后");
  Write("SumEntTypeAttach", "墙(体积)(-1)(Sum.Ent.Type)", "7");
  Write("SumEntTypeMark", "墙(模板面积)(-1)(Sum.Ent.Type)", "2");
  Write("SumEntTypeMark", "墙(体积)(-1)(Sum.Ent.Type)", "1");
  Write("SumEntTypeRemark", "楼地面(体积)(-1)(Sum.Ent.Type)", "地面");
  Write("SumEntTypeMark", "楼地面(体积)(-1)(Sum.Ent.Type)", "3");

  Build(kStructure);
  EXPECT_EQ(Sum->GetCellText(2, 10), "先");
  // The cell shows a fixed text when an attachment is stored, not the stored value 7.
  EXPECT_EQ(Sum->GetCellText(2, 11), "附加文件");
  // The type's first record colours the type cells, each record its block.
  for (std::int32_t c : {1, 10, 11}) EXPECT_EQ(Sum->GetCellColor(2, c), 1);
  for (std::int32_t c = 2; c < 6; ++c) EXPECT_EQ(Sum->GetCellColor(2, c), 1);
  for (std::int32_t c = 6; c < 10; ++c) EXPECT_EQ(Sum->GetCellColor(2, c), 2);
  const auto* wall = Source.FindGroup("墙");
  // The summary fills its own copies, so the remark and colour read for it must not show up in the
  // source records.
  EXPECT_TRUE(wall->Records.Find("TJ")->Rec.Remark.empty());
  EXPECT_EQ(wall->Records.Find("TJ")->Rec.MarkColor, 0);

  // One row per quantity, in title order: each record keeps its own remark and colour.
  Build(kFinishes);
  ASSERT_EQ(Sum->GetRowCount(), 4);
  EXPECT_EQ(Row(2), (TRow{"", "体积(m3)", "1", "1", "0", "0%", "地面", ""}));
  EXPECT_EQ(Row(3), (TRow{"", "面积(m2)", "5", "4", "1", "25%", "", ""}));
  for (std::int32_t c = 1; c < 8; ++c) EXPECT_EQ(Sum->GetCellColor(2, c), 3);
  // A mark colours columns 1 to 7 of its row but leaves the number column plain; the unmarked 面积
  // row below stays at 0.
  EXPECT_EQ(Sum->GetCellColor(2, 0), 0);
  EXPECT_EQ(Sum->GetCellColor(3, 1), 0);
}

TEST_F(SumProvider, RebuildFromTheCopiesOrFromTheSource) {
  AddType(1, "墙", {{"TJ", "体积", 10, 5, 0, "m3"}});
  AddType(25, "柱", {{"TJ", "体积", 20, 15, 0, "m3"}});
  Build(kStructure);
  // Changed after the copies were made, so the next build, which passes false, must still show 10.
  Source.FindGroup("墙")->Records.Find("TJ")->Rec.ConfirmedQty = 12;
  // The order only: the copies stay, the frame's sort runs before the rows are filled.
  Sum->BuildData(Source, false, [&] { std::reverse(Sum->Groups().begin(), Sum->Groups().end()); });
  EXPECT_EQ(Row(2)[1], "柱");
  EXPECT_EQ(Row(3), (TRow{"", "墙", "10", "5", "5", "100%", "", ""}));
  // Fresh copies bring in the confirmed 12, so the difference is 12 - 5 = 7 and the amplitude 7/5
  // = 140 %. They also drop the reversed order, and 墙 is back in row 2.
  Sum->BuildData(Source, true, nullptr);
  EXPECT_EQ(Row(2), (TRow{"", "墙", "12", "5", "7", "140%", "", ""}));
  EXPECT_EQ(Sum->GetCellFlag(2, 2), 1);
}

// The summary's own display settings (mode 0: "Visible" and the "SumQty" details) decide;
// without them the defaults answer.
TEST_F(SumProvider, ShownQuantitiesFromTheSummarySettings) {
  auto details = Model->FindTable(kResultDatabase, "SumQty");
  for (const auto& [name, checked] : {std::pair{"体积", true}, std::pair{"长度", false}}) {
    auto row = details->NewRecord();
    // Both settings belong to type 25, the columns, which is why 体积 is shown for 柱 but not for 墙
    // below.
    row->Field("ElementTypeDictID")->SetAsInteger(25);
    row->SetAsString("Description", name);
    row->Field("Checked")->SetAsBoolean(checked);
    details->Append(row);
  }
  int asked = 0;
  // The second argument supplies the model with the defaults. It returns null here, so a quantity
  // without a setting is not shown, and the counter proves that the defaults were asked for.
  const auto shown = TVPQEntReportQtyGridSumDataProvider::ModelQtyShown(Model, [&] {
    ++asked;
    return std::shared_ptr<zeb::IZEBModel>();
  });
  EXPECT_TRUE(shown("柱", "体积", "TJ", kStructure));
  EXPECT_FALSE(shown("柱", "长度", "CD", kStructure));
  EXPECT_FALSE(shown("柱", "面积", "MJ", kStructure));  // no setting, no defaults
  EXPECT_FALSE(shown("墙", "体积", "TJ", kStructure));
  EXPECT_GT(asked, 0);
  // Hiding the type outweighs the checked 体积 detail. The filter made earlier sees the change, so
  // it reads the setting when called.
  Model->FindTable(kResultDatabase, "ElementTypeDict")->ByID(25)->Field("Visible")->SetAsBoolean(
      false);
  EXPECT_FALSE(shown("柱", "体积", "TJ", kStructure));
}

TEST_F(SumProvider, AFailedBuildRaisesAndShowsNothing) {
  AddType(1, "墙", {{"TJ", "体积", 10, 5, 0, "m3"}});
  Build(kStructure);
  ASSERT_TRUE(Sum->IsBuilt());
  // The first build succeeded, so the checks after the failure show that its rows are dropped and
  // not left on display.
  Source.FindGroup("墙")->Records.Find("TJ")->Rec.QtyName = "坏";
  try {
    Sum->BuildData(Source, true, nullptr);
    FAIL() << "no exception";
  } catch (const mxt::EMXTException& e) {
    EXPECT_STREQ(e.what(), "构件汇总表数据构造出错");
    EXPECT_EQ(e.ErrorNumber(), -1);
  }
  EXPECT_FALSE(Sum->IsBuilt());
  EXPECT_EQ(Sum->GetRowCount(), 0);
  EXPECT_EQ(Sum->GetCellText(0, 0), "");
}

}  // namespace
}  // namespace vpq::results
