/*
 * Checks how remarks, attachments and mark colours stored as rows of the result database reach the
 * records of a report tree. The fixture builds one wall type with two elements on one floor, and
 * Write adds rows to tables of kResultDatabase. A hash object first gathers the tree with Collect;
 * its Load methods then match stored keys against the gathered records, so Collect has to come
 * first.
 */
#include <gtest/gtest.h>

#include "engine/record.h"
#include "engine/table.h"
#include "group_fixture.h"
#include "results_fixture.h"
#include "compare/results/element_lookups.h"

namespace vpq::results {
namespace {

using test::TTree;

class ElementLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both elements carry the Key shared, so their drawn elements compete for the same stored
    // rows. The first element has two quantities, which gives it a Records[1] besides its first
    // record.
    Tree.Add({.IDA = 1, .EDOIDsA = "1", .Key = "shared",
              .Qtys = {{"TJ", "体积", 1, 1}, {"MJ", "面积", 2, 2}}},
             true);
    Tree.Add({.IDA = 2, .EDOIDsA = "2", .Key = "shared", .Qtys = {{"TJ", "体积", 1, 1}}}, true);
    Type = Tree.Types[0].get();
    Floor = Type->Children[0].get();
    First = Floor->Children[0].get();
    Second = Floor->Children[1].get();
  }
  void Write(const std::string& table, std::vector<std::pair<std::string, std::string>> fields) {
    // Fields are set as text, numbers too, and rows are appended in call order, which the cases
    // with duplicate keys rely on.
    auto t = Model->FindTable(kResultDatabase, table);
    auto row = t->NewRecord();
    for (const auto& [name, value] : fields) row->SetAsString(name, value);
    t->Append(row);
  }
  std::shared_ptr<zeb::IZEBModel> Model = vpq::test::ComparisonModel();
  TTree Tree;
  TVPQEntTypeCompareReportQtys* Type = nullptr;
  TVPQFloorCompareReportQtys* Floor = nullptr;
  TVPQElementCompareReportQtys* First = nullptr;
  TVPQElementCompareReportQtys* Second = nullptr;
};

// Of the two rows for the floor key the earlier, 楼层一, counts. A remark goes to the first record of
// its row only, so Floor->Records[1] stays empty, and the key nobody matches no record and is
// passed over.
TEST_F(ElementLookups, RemarksAndAttachmentsReachFirstRecordsFirstRowWins) {
  Write("EntTypeRemark", {{"RemarkKey", Type->GetFirstRecord()->Rec.Key}, {"RemarkValue", "类型"}});
  Write("EntTypeRemark", {{"RemarkKey", Floor->GetKey()}, {"RemarkValue", "楼层一"}});
  Write("EntTypeRemark", {{"RemarkKey", Floor->GetKey()}, {"RemarkValue", "楼层二"}});
  Write("EntTypeRemark", {{"RemarkKey", Second->GetKey()}, {"RemarkValue", "构件"}});
  Write("EntTypeRemark", {{"RemarkKey", "shared"}, {"RemarkValue", "图元"}});
  Write("EntTypeRemark", {{"RemarkKey", "nobody"}, {"RemarkValue", "x"}});
  Write("EntTypeAttach", {{"AttachKey", "shared"}, {"AttachValue", "3,4"}});
  TVPQRemarkHash remarks(Model);
  remarks.Collect(Type);
  remarks.LoadRemarks();
  remarks.LoadAttachments();
  EXPECT_EQ(Type->GetFirstRecord()->Rec.Remark, "类型");
  EXPECT_EQ(Floor->GetFirstRecord()->Rec.Remark, "楼层一");
  EXPECT_EQ(Floor->Records[1]->Rec.Remark, "");
  EXPECT_EQ(Second->GetFirstRecord()->Rec.Remark, "构件");
  EXPECT_EQ(First->GetFirstRecord()->Rec.Remark, "");
  // Two drawn elements share the key: only the first in tree order takes the values.
  EXPECT_EQ(Tree.EDOs[0]->GetFirstRecord()->Rec.Remark, "图元");
  EXPECT_EQ(Tree.EDOs[0]->GetFirstRecord()->Attachment, "3,4");
  EXPECT_EQ(Tree.EDOs[1]->GetFirstRecord()->Rec.Remark, "");
  EXPECT_EQ(Tree.EDOs[1]->GetFirstRecord()->Attachment, "");
}

TEST_F(ElementLookups, ColoursOfTheElementTypeOnly) {
  TVPQMarkHash marks(Model);
  marks.Collect(Type);
  Floor->Records[1]->Rec.MarkColor = 3;
  marks.LoadColors("墙");  // no rows at all: colours stay
  EXPECT_EQ(Floor->Records[1]->Rec.MarkColor, 3);

  // A mark is keyed by a record's RowKey, so it colours one quantity: Records[1] turns 2 while
  // Records[0] stays 0. Of the two rows with this key the first counts, giving 2 and not 1.
  const std::string elementKey = First->Records[1]->Rec.RowKey;
  Write("ElementMark", {{"ElementTypeName", "墙"}, {"QtyColorKey", elementKey}, {"QtyColor", "2"}});
  Write("ElementMark", {{"ElementTypeName", "墙"}, {"QtyColorKey", elementKey}, {"QtyColor", "1"}});
  // This key is in the collected tree, but the row belongs to 柱, so loading 墙 must leave the type
  // record at 0.
  Write("ElementMark", {{"ElementTypeName", "柱"},
                        {"QtyColorKey", Type->GetFirstRecord()->Rec.RowKey},
                        {"QtyColor", "1"}});
  Write("ElementMark", {{"ElementTypeName", "墙"}, {"QtyColorKey", "unknown"}, {"QtyColor", "1"}});
  Write("ElementMark", {{"ElementTypeName", "墙"},
                        {"QtyColorKey", Tree.EDOs[1]->GetFirstRecord()->Rec.RowKey},
                        {"QtyColor", "3"}});
  marks.LoadColors("墙");
  EXPECT_EQ(First->Records[1]->Rec.MarkColor, 2);
  EXPECT_EQ(First->Records[0]->Rec.MarkColor, 0);
  EXPECT_EQ(Type->GetFirstRecord()->Rec.MarkColor, 0);
  // The shared EDO mark key belongs to the first drawn element.
  EXPECT_EQ(Tree.EDOs[0]->GetFirstRecord()->Rec.MarkColor, 3);
  EXPECT_EQ(Tree.EDOs[1]->GetFirstRecord()->Rec.MarkColor, 0);
}

}  // namespace
}  // namespace vpq::results
