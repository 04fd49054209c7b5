#include "compare/work_qty_merger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compare/shipped_models.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/framework_test_util.h"

namespace vpq {
namespace {

TVPQMergeMember Member(const std::string& key, const std::string& code,
                       const std::string& unit = "m3") {
  TVPQMergeMember member;
  member.Key = key;
  member.Code = code;
  member.Description = "挖土方";
  member.Unit = unit;
  return member;
}

TEST(WorkQtyMergerTexts, JoinMembersOnceInOrder) {
  auto a = Member("A", "010101");
  a.Features = " 1.深度2m ";
  a.TradeCode = "土建";
  auto b = Member("B", "010102");
  b.Features = "1.深度2m";
  b.TradeCode = "土建";
  b.MeasureItem = true;
  auto c = Member("C", "010101");
  const auto texts = TVPQWorkQtyMerger::PrepareMergedTexts({a, b, c});
  EXPECT_EQ(texts.Key, "A/B/C");
  EXPECT_EQ(texts.Code, "010101/010102");
  EXPECT_EQ(texts.Description, "挖土方");
  EXPECT_EQ(texts.Features, "1.深度2m/");
  EXPECT_TRUE(texts.MeasureItem);
  EXPECT_EQ(TVPQWorkQtyMerger::PrepareMergedTexts({a, b}, "given").Key, "given");
}

TEST(WorkQtyMergerTexts, UnitsMustAgreeLetterCaseAside) {
  struct {
    const char* Other;
    bool Allowed;
  } const cases[] = {{"M3", true}, {"m3", true}, {"m2", false}, {"", false}};
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(TVPQWorkQtyMerger::CanMerge({Member("A", "1"), Member("B", "1", c.Other)}, message),
              c.Allowed)
        << c.Other;
    EXPECT_EQ(message, c.Allowed ? "" : kMsgUnitsDiffer);
  }
}

class WorkQtyMergerStore : public ::testing::Test {
 protected:
  void SetUp() override { Model = test::LoadShippedModel("VPQ/ProjData.ZEB"); }
  void Put(const char* table, const char* keyField, const char* valueField, const std::string& key,
           const std::string& value) {
    auto t = Model->FindTable("VPQ", table);
    auto row = t->NewRecord();
    row->SetAsString(keyField, key);
    row->SetAsString(valueField, value);
    t->Append(row);
  }
  std::map<std::string, std::string> Rows(const char* table, const char* keyField,
                                          const char* valueField) {
    std::map<std::string, std::string> rows;
    auto t = Model->FindTable("VPQ", table);
    for (int i = 0; i < t->Count(); ++i)
      rows[t->Item(i)->GetAsString(keyField)] = t->Item(i)->GetAsString(valueField);
    return rows;
  }
  orva::test::TSandbox Box;
  std::shared_ptr<zeb::IZEBModel> Model;
};

TEST_F(WorkQtyMergerStore, AMergedRowMergedAgainHandsItsGroupOver) {
  for (bool isBill : {true, false}) {
    TVPQKeyRelations relations(*Model, isBill);
    EXPECT_TRUE(relations.IsEmpty());
    relations.WriteRelations({Member("A'", "1"), Member("B", "2")}, "A'/B");
    EXPECT_EQ(relations.MembersOf("A'/B"), (std::vector<std::string>{"A'", "B"}));
    relations.WriteRelations({Member("A'/B", "1/2"), Member("C", "3")}, "A'/B/C");
    EXPECT_EQ(relations.MergedKeys(), std::vector<std::string>{"A'/B/C"});
    EXPECT_EQ(relations.MembersOf("A'/B/C"), (std::vector<std::string>{"A'", "B", "C"}));
    relations.WriteRelations({Member("D", "4"), Member("E", "5")}, "D/E");
    relations.DeleteRelations({"A'/B/C"});
    EXPECT_EQ(relations.MergedKeys(), std::vector<std::string>{"D/E"});
  }
  EXPECT_EQ(Rows("NormKeyRelation", "ItemKey", "Code"),
            (std::map<std::string, std::string>{{"D", "4"}, {"E", "5"}}));
}

TEST_F(WorkQtyMergerStore, MembersRemarksValuesAndAttachmentsMoveToTheMergedKey) {
  Put("BillRemark", "RemarkKey", "RemarkValue", "A", "x");
  Put("BillRemark", "RemarkKey", "RemarkValue", "B", "y");
  Put("BillRemark", "RemarkKey", "RemarkValue", "B;floor;long key", "not carried");
  Put("BillConfirm", "ConfirmKey", "ConfirmValue", "A", "12.5");
  Put("BillAttach", "AttachKey", "AttachValue", "A", "1,2");
  Put("BillAttach", "AttachKey", "AttachValue", "B", "2,3");
  TVPQRemarkGeneraterForWorkMerger::Generate(*Model, true, "A/B",
                                             {Member("A", "010101"), Member("B", "010102")});
  const auto remarks = Rows("BillRemark", "RemarkKey", "RemarkValue");
  EXPECT_EQ(remarks.at("A/B"), "x;\r\ny\r\n审定值为: 010101(挖土方): 12.50");
  EXPECT_EQ(remarks.size(), 4U);
  EXPECT_EQ(Rows("BillAttach", "AttachKey", "AttachValue").at("A/B"), "2,3,1");
  // a second run adds nothing the remark already holds
  TVPQRemarkGeneraterForWorkMerger::Generate(*Model, true, "A/B",
                                             {Member("A", "010101"), Member("B", "010102")});
  EXPECT_EQ(Rows("BillRemark", "RemarkKey", "RemarkValue").at("A/B"), remarks.at("A/B"));
  EXPECT_EQ(Rows("BillAttach", "AttachKey", "AttachValue").at("A/B"), "2,3,1");
}

}  // namespace
}  // namespace vpq
