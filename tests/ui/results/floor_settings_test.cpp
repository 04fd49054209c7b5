/*
 * Checks how a region's floors are loaded, ordered, compared and turned into cell texts, and how
 * the grade rows and the condition reader behave. Most floor tests add rows to a TFloorModel, pass
 * its "Floor" table to SetTable and then call LoadRegion, which picks the rows a TVPQFloorSettings
 * holds. CompareFloors works on two loaded sides and leaves its result in the Matches flags of
 * both. The helpers flatten grid order and flags into string lists, so that a failed expectation
 * prints the floor codes.
 */
#include "ui/results/floor_settings.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/exception.h"
#include "ui/results/floor_fixture.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;
using test::TFloorRow;

// Both sides' floors of region 1, loaded and compared.
struct TPair {
  // Declared before the settings that take their tables, so the models are destroyed after them.
  test::TFloorModel A, B;
  TVPQFloorSettings FloorsA, FloorsB;
  void Compare() {
    FloorsA.SetTable(A.Table("Floor"));
    FloorsB.SetTable(B.Table("Floor"));
    FloorsA.LoadRegion(1);
    FloorsB.LoadRegion(1);
    CompareFloors(FloorsA, FloorsB);
  }
};

// The codes of the grid rows, top to bottom.
Strings GridCodes(const TVPQFloorSettings& floors) {
  Strings codes;
  // Grid rows count from 1. AtGridRow answers null for row 0 and for Count + 1, so the dereference
  // holds only within these bounds.
  for (int row = 1; row <= floors.Count(); ++row) codes.push_back(floors.AtGridRow(row)->Code());
  return codes;
}

// The fields that do not match, as "code:field index" per floor.
Strings Mismatches(const TVPQFloorSettings& floors) {
  // Goes through the floors in held order, with the floor zero first, not in the order of the
  // grid. "4~6:1" says that field 1 of floor "4~6" does not match.
  Strings out;
  for (int i = 0; i < floors.Count(); ++i)
    for (int f = 0; f < kFloorFieldCount; ++f)
      if (!floors.Item(i).Matches[static_cast<std::size_t>(f)])
        out.push_back(floors.Item(i).Code() + ":" + std::to_string(f));
  return out;
}

TEST(FloorSettings, CodeNumbersReadTheIntegerBeforeTheTilde) {
  EXPECT_EQ(FloorCodeNumber("4~6"), 4);
  EXPECT_EQ(FloorCodeNumber("-2"), -2);
  EXPECT_EQ(FloorCodeNumber("0"), 0);
  EXPECT_FALSE(FloorCodeNumber("B1"));
  EXPECT_FALSE(FloorCodeNumber(""));
  // Nothing stands before the tilde, so there is no integer to read, just as with the empty text.
  EXPECT_FALSE(FloorCodeNumber("~3"));
}

TEST(FloorSettings, DisplayOrderPutsTheFloorZeroFirstAndTheHighestAtTheTop) {
  test::TFloorModel m;
  for (const char* code : {"2", "-1", "0", "3", "-2", "1"}) m.AddFloor({code, code});
  // Repeats code "2" in another region. LoadRegion(1) must leave it out, so 6 of the 7 rows are
  // held.
  m.AddFloor({"2", "other region", 3, false, 0, 1, 120, 100, "", 2});
  TVPQFloorSettings floors;
  floors.SetTable(m.Table("Floor"));
  floors.LoadRegion(1);
  ASSERT_EQ(floors.Count(), 6);
  Strings held;
  for (int i = 0; i < floors.Count(); ++i) held.push_back(floors.Item(i).Code());
  EXPECT_EQ(held, (Strings{"0", "-2", "-1", "1", "2", "3"}));
  // The grid is the held list read backwards: row 1 shows Item(5), which is "3", and row 6 shows
  // Item(0), the floor zero.
  EXPECT_EQ(GridCodes(floors), (Strings{"3", "2", "1", "-1", "-2", "0"}));
  EXPECT_EQ(floors.AtGridRow(0), nullptr);
  EXPECT_EQ(floors.AtGridRow(7), nullptr);
}

TEST(FloorSettings, FloorsPairByCodeNumberAndMarkTheFieldsThatDiffer) {
  struct TCase {
    const char* Name;
    std::vector<TFloorRow> A, B;
    Strings GridA;
    Strings MismatchA, MismatchB;
  };
  // The field indexes follow the order of the values in a TFloorRow, so the counts 3 and 1 of the
  // range case differ at index 5. Index 0 marks a floor without a partner, not a different code
  // text: "4~6" and "4" pair by the number 4 and keep index 0 matched.
  const TCase cases[] = {
      {"a floor only A has",
       {{"3", "3层"}, {"2", "2层"}, {"1", "1层"}, {"-1", "-1层"}, {"0", "基础层"}},
       {{"3", "3层"}, {"2", "2层"}, {"1", "1层"}, {"0", "基础层"}},
       {"3", "2", "1", "-1", "0"},
       {"-1:0"},
       {}},
      {"codes with a range pair by their number",
       {{"0", "基础层"}, {"4~6", "4层", 3, false, 0, 3}},
       {{"0", "基础层"}, {"4", "四层", 3, false, 0, 1}},
       {"4~6", "0"},
       {"4~6:1", "4~6:5"},
       {"4:1", "4:5"}},
      {"heights within the tolerance agree",
       {{"0", "基础层"}, {"1", "1层", 3}, {"2", "2层", 3}},
       {{"0", "基础层"}, {"1", "1层", 3.0000000000001}, {"2", "2层", 3.001}},
       {"2", "1", "0"},
       {"2:2"},
       {"2:2"}},
      {"texts ignore ASCII case",
       {{"0", "基础层"}, {"1", "Floor1", 3, false, 0, 1, 120, 100, "Note"}},
       {{"0", "基础层"}, {"1", "FLOOR1", 3, false, 0, 1, 120, 100, "note"}},
       {"1", "0"},
       {},
       {}},
      {"every other field",
       {{"0", "基础层"}, {"1", "1层", 3, true, 0, 1, 120, 100}},
       {{"0", "基础层"}, {"1", "1层", 3, false, 0.5, 1, 150, 100.5}},
       {"1", "0"},
       {"1:3", "1:4", "1:6", "1:7"},
       {"1:3", "1:4", "1:6", "1:7"}},
      {"a code that is no integer stays unpaired, above the others",
       {{"0", "基础层"}, {"B1", "夹层"}, {"1", "1层"}},
       {{"0", "基础层"}, {"1", "1层"}},
       {"B1", "1", "0"},
       {"B1:0"},
       {}},
      {"one side without the floor zero still pairs the rest",
       {{"-1", "-1层"}, {"1", "1层"}},
       {{"0", "基础层"}, {"-1", "-1层"}, {"1", "1层"}},
       {"1", "-1"},
       {},
       {"0:0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new pair for each case, as AddFloor would otherwise pile the rows of all cases into the
    // same tables.
    TPair pair;
    for (const auto& f : c.A) pair.A.AddFloor(f);
    for (const auto& f : c.B) pair.B.AddFloor(f);
    pair.Compare();
    // The grid gets no filler row for a floor that only the other side has: in the last case A
    // shows two rows while B holds three floors.
    EXPECT_EQ(GridCodes(pair.FloorsA), c.GridA);
    EXPECT_EQ(Mismatches(pair.FloorsA), c.MismatchA);
    EXPECT_EQ(Mismatches(pair.FloorsB), c.MismatchB);
  }
}

TEST(FloorSettings, ComparingAgainRewritesEveryFlag) {
  TPair pair;
  pair.A.AddFloor({"0", "基础层"});
  pair.A.AddFloor({"1", "1层", 3});
  pair.B.AddFloor({"0", "基础层"});
  const std::int32_t b1 = pair.B.AddFloor({"1", "1层", 4});
  pair.Compare();
  EXPECT_EQ(Mismatches(pair.FloorsA), (Strings{"1:2"}));
  // Only CompareFloors runs after this edit, so the new height has to count without a reload, and
  // the flag cleared by the first run has to be set again.
  pair.B.Table("Floor")->ByID(b1)->SetAsFloat("Height", 3);
  CompareFloors(pair.FloorsA, pair.FloorsB);
  EXPECT_TRUE(Mismatches(pair.FloorsA).empty());
  // Order and pairing depend on the code, so side B is loaded again. Floors 1 and 2 then have no
  // partner, and each side reports index 0 alone.
  pair.B.Table("Floor")->ByID(b1)->SetAsString("Code", "2");
  pair.FloorsB.LoadRegion(1);
  CompareFloors(pair.FloorsA, pair.FloorsB);
  EXPECT_EQ(Mismatches(pair.FloorsA), (Strings{"1:0"}));
  EXPECT_EQ(Mismatches(pair.FloorsB), (Strings{"2:0"}));
}

TEST(FloorSettings, CellTextsFollowTheColumnFormats) {
  test::TFloorModel m;
  m.AddFloor({"1~2", "首层", 3.25, true, -0.0456, 2, 120, 1234.5678, "备注"});
  TVPQFloorSettings floors;
  floors.SetTable(m.Table("Floor"));
  floors.LoadRegion(1);
  ASSERT_EQ(floors.Count(), 1);
  Strings texts;
  for (int col = 0; col <= 10; ++col) texts.push_back(floors.Item(0).CellText(col));
  // Columns 1 to 9 hold the fields; 0 and 10 lie outside and give empty texts. Numbers are rounded
  // to three decimals without trailing zeros: -0.0456 becomes "-0.046" and 120 stays "120".
  EXPECT_EQ(texts, (Strings{"", "1~2", "首层", "3.25", "T", "-0.046", "2", "120", "1234.568",
                            "备注", ""}));
  EXPECT_EQ(floors.BadCodes(), Strings{});
}

TEST(FloorSettings, FloorBoxesFindCodesAndPairSideBsFloor) {
  const Strings b{"3", "2", "1", "-1", "0"};
  EXPECT_EQ(IndexOfFloorCode(b, "-1"), 3);
  EXPECT_EQ(IndexOfFloorCode(b, "4"), -1);
  // The lookup ignores ASCII case.
  EXPECT_EQ(IndexOfFloorCode({"B1", "1"}, "b1"), 0);
  EXPECT_EQ(PairedFloorIndex(b, "0"), 4);
  EXPECT_EQ(PairedFloorIndex({"2", "1"}, "0"), 1);  // "0" takes B's last floor
  // Pairs by the number 2, although no entry has this exact text.
  EXPECT_EQ(PairedFloorIndex(b, "2~3"), 1);
  EXPECT_EQ(PairedFloorIndex(b, "5"), -1);
  // An empty list has no last floor for "0" to fall back on.
  EXPECT_EQ(PairedFloorIndex({}, "0"), -1);
  EXPECT_EQ(PairedFloorIndex(b, "B1"), -1);
  EXPECT_TRUE(FloorBoxHasCode(b, "2~4"));
  EXPECT_FALSE(FloorBoxHasCode(b, "4"));
  // The text is in the list, but a code without a number is never matched here.
  EXPECT_FALSE(FloorBoxHasCode({"B1"}, "B1"));
}

TEST(FloorSettings, GradeRowsShowTheirDictionaryTextsInTableOrder) {
  test::TFloorModel m;
  const std::int32_t f1 = m.AddFloor({"1", "1层"});
  const std::int32_t f2 = m.AddFloor({"2", "2层"});
  m.AddGrade(f1, "墙", "C30", "现浇", "M5", "混合", "外墙");
  // Stands between the two rows of the first floor, to show that loading skips it and keeps the
  // table order of the rest.
  m.AddGrade(f2, "柱", "C35");
  m.AddGrade(f1, "梁", "C25");
  TVPQGradeSettings grades;
  grades.SetTable(m.Table("GradeSetting"));
  grades.LoadFloor(f1);
  ASSERT_EQ(grades.Count(), 2);
  Strings first, second;
  for (int col = 1; col <= 6; ++col) {
    first.push_back(grades.CellText(0, col));
    second.push_back(grades.CellText(1, col));
  }
  EXPECT_EQ(first, (Strings{"墙", "C30", "现浇", "M5", "混合", "外墙"}));
  EXPECT_EQ(second, (Strings{"梁", "C25", "", "", "", ""}));
  EXPECT_EQ(grades.CellText(2, 1), "");
  // Without a table, LoadFloor leaves the list empty instead of failing.
  TVPQGradeSettings none;
  none.LoadFloor(f1);
  EXPECT_EQ(none.Count(), 0);
}

TEST(FloorSettings, AConditionWithoutTheRowAnswersFalseAndIsToldOnce) {
  // "Height" gets a plain false, while "Remark" throws. The reader has to answer false to both but
  // record a failure only for the exception.
  TVPQFloorConditionReader reader([](std::string_view code) {
    if (code == "Remark") throw base::Exception("没有对应的对比项，检查输入参数。");
    return code == "Code";
  });
  EXPECT_TRUE(reader.NeedCompare("Code"));
  EXPECT_FALSE(reader.NeedCompare("Height"));
  EXPECT_FALSE(reader.NeedCompare("Remark"));
  EXPECT_FALSE(reader.NeedCompare("Remark"));
  const Strings told = reader.TakeNewFailures();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("Remark"), std::string::npos);
  // The first failure has already been taken, so the reader must remember which codes it has told,
  // not just drop duplicates from the waiting list.
  reader.NeedCompare("Remark");
  EXPECT_TRUE(reader.TakeNewFailures().empty());
}

}  // namespace
}  // namespace vpq
