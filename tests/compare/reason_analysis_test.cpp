// Reason flags and their texts, the reason strategy over element pairs, the element-level and
// room reason texts, and the matching of unmatched work items.

#include <gtest/gtest.h>

#include "compare/edo_analyzer.h"
#include "compare/reason_analysis.h"
#include "compare/reason_analyzers.h"
#include "compare/work_reason.h"
#include "reason_test_fakes.h"

namespace vpq {
namespace {

using test::MakeAdapter;
using TAnswer = test::TAnswerProps::TAnswer;

TEST(ReasonFlags, OneTextByPriority) {
  const struct {
    std::uint8_t Flags;
    const char* Text;
  } cases[] = {
      {0, ""},
      {kRfPosition, "位置不匹配"},
      {kRfProperty, "属性"},
      {kRfSketch, "示意图"},
      {kRfProperty | kRfSketch, "属性"},
      {kRfPosition | kRfSketch, "示意图"},
      {kRfPosition | kRfProperty | kRfSketch, "属性"},
      {kRfWork, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeReasonFlags(c.Flags), c.Text) << int(c.Flags);
}

std::shared_ptr<IORVAPQEDOCompareItem> ItemOf(std::shared_ptr<IORVAPQEdoAdapter> adapter) {
  return std::make_shared<TVPQEdoCompareItem>(std::move(adapter));
}

std::uint8_t Analyze(std::shared_ptr<IORVAPQEdoAdapter> a, std::shared_ptr<IORVAPQEdoAdapter> b) {
  TVPQExtReasonAnalyzeStrategy strategy(nullptr, {});
  TVPQReasonAnalyzeContext context(&strategy);
  std::uint8_t flags = 0;
  context.Analyze(*ItemOf(std::move(a)), *ItemOf(std::move(b)), flags);
  return flags;
}

TEST(ReasonStrategy, PositionPropertiesAndUnits) {
  // One side without an element: position, nothing else asked.
  EXPECT_EQ(Analyze(MakeAdapter(1, 25, TAnswer::MustNotAsk), nullptr), kRfPosition);
  EXPECT_EQ(Analyze(nullptr, MakeAdapter(2, 25, TAnswer::MustNotAsk)), kRfPosition);
  // Different properties; the same ones leave no flag (a quantity difference is then put down
  // to the expressions).
  EXPECT_EQ(Analyze(MakeAdapter(1, 25, TAnswer::Differ), MakeAdapter(2, 25)), kRfProperty);
  EXPECT_EQ(Analyze(MakeAdapter(1, 25), MakeAdapter(2, 25)), 0);

  // A unit-built element: other unit counts differ without asking the element's properties.
  auto a = MakeAdapter(1, 51, TAnswer::MustNotAsk), b = MakeAdapter(2, 51, TAnswer::MustNotAsk);
  a->Units = {MakeAdapter(11, 82), MakeAdapter(12, 82)};
  b->Units = {MakeAdapter(21, 82)};
  EXPECT_EQ(Analyze(a, b), kRfProperty);
  // Equal counts: units compared by position (the A unit answers).
  b->Units.push_back(MakeAdapter(22, 82));
  auto secondA = std::dynamic_pointer_cast<test::TAnalysisAdapter>(a->Units[1]);
  secondA->Props = TAnswer::Differ;
  a->Props = b->Props = TAnswer::Same;
  EXPECT_EQ(Analyze(a, b), kRfProperty);
  secondA->Props = TAnswer::Same;
  EXPECT_EQ(Analyze(a, b), 0);
}

TEST(ReasonStrategy, BestRunOfLineCandidates) {
  auto c = [](int id, double overlap) { return TIntersectEdo{MakeAdapter(id, 0), overlap}; };
  auto ids = [](const TIntersectEdoArray& run) {
    std::string text;
    for (const auto& e : run) text += std::to_string(e.Edo->GetEDOID()) + " ";
    return text;
  };
  // One B line along the whole A line: it alone.
  EXPECT_EQ(ids(TVPQExtReasonAnalyzeStrategy::BestRun({c(1, 6000)}, 6000, {6000})), "1 ");
  // Two lines continuing the A line: both (the full run scores 1 + 1).
  EXPECT_EQ(
      ids(TVPQExtReasonAnalyzeStrategy::BestRun({c(1, 3000), c(2, 3000)}, 6000, {3000, 3000})),
      "1 2 ");
  // Lines that only touch the ends (tiny overlap of long lines) fall away.
  EXPECT_EQ(ids(TVPQExtReasonAnalyzeStrategy::BestRun({c(1, 1), c(2, 6000), c(3, 1)}, 6000,
                                                      {5000, 6000, 5000})),
            "2 ");
  // Nothing overlapping: no run.
  EXPECT_EQ(ids(TVPQExtReasonAnalyzeStrategy::BestRun({c(1, 0)}, 6000, {3000})), "");
  EXPECT_EQ(ids(TVPQExtReasonAnalyzeStrategy::BestRun({}, 6000, {})), "");
}

TEST(ElementLevelReason, PositionWorkAndTheirOrder) {
  TVPQElementLevelReasonAnalyzer analyzer(nullptr, nullptr, nullptr);
  const struct {
    bool WorkSame;
    const char* A;
    const char* B;
    const char* Text;
  } cases[] = {
      {true, "-1", "7", "位置不匹配"},
      {false, "-1", "7", "位置不匹配"},  // the work flag does not
                                         // count without a partner
      {false, "5", "", "位置不匹配"},
      {false, "5", "7", "做法"},
      {true, "5", "7", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(analyzer.AnalyzeElement(c.WorkSame, c.A, c.B), c.Text) << c.A << "|" << c.B;
}

TEST(RoomReason, FinishTagsReachTheirRooms) {
  TVPQMultiIdHash edosA{257, true}, edosB{257, true}, elementsA{257, true}, elementsB{257, true};
  edosA.Add(101, 1);  // floor finish 101 and wall face 102 lie in room 1
  edosA.Add(102, 1);
  edosA.Add(103, -1);
  edosB.Add(201, 2);
  elementsA.Add(11, 100);
  TVPQRoomReasonAnalyzer rooms(edosA, elementsB, elementsA, edosB);
  rooms.CollectPropertyReason("101", "201", '!', "属性");
  rooms.CollectPropertyReason("101,0,-1", "", '!', "属性");  // the same tag once
  rooms.CollectPropertyReason("102", "", '$', "属性,做法");
  rooms.CollectPropertyReason("103", "", '$', "属性");    // a room id -1 is skipped
  rooms.CollectPropertyReason("102", "", '%', "计算式");  // not a property reason
  rooms.CollectWorkReason("11", "", '!', "做法");

  const struct {
    const char* Reason;
    const char* Text;
  } cases[] = {
      {"属性", "属性[房],属性[地],属性[墙]"},
      {"计算式", "属性[地],属性[墙]"},
      {"位置不匹配", "位置不匹配"},
      {"示意图", "示意图,属性[地],属性[墙]"},
  };
  for (const auto& c : cases) EXPECT_EQ(rooms.RoomReason("1", "2", c.Reason), c.Text) << c.Reason;
  // Room 2 of B got its tag too; a room without tags keeps a formula reason empty.
  EXPECT_EQ(rooms.RoomReason("-1", "2", "属性"), "属性[房],属性[地]");
  EXPECT_EQ(rooms.RoomReason("9", "9", "计算式"), "计算式");
  EXPECT_EQ(rooms.RoomWorkReason("100", "", "做法"), "做法,做法[地]");
  EXPECT_EQ(rooms.RoomWorkReason("100", "", "位置不匹配"), "位置不匹配");
  EXPECT_EQ(TVPQRoomReasonAnalyzer::Join({"a, b", "A", " ", "c"}), "a,b,c");
}

// ---- unmatched work items ----

TEST(WorkReason, OperandsTradesAndCodes) {
  EXPECT_EQ(TStringProcess::Join(TStringProcess::Operands("L*H+2*(B-0.24)/3")), "L,H,B");
  EXPECT_EQ(TStringProcess::Join(TStringProcess::Operands("10*2")), "");
  const struct {
    const char* A;
    const char* B;
    bool Same;
  } trades[] = {{"土建", "建筑工程", true}, {"安装", "市政", false}, {"装饰", "装饰装修工程", true},
                {"园林", "市政绿化", true}, {"abc", "ABC", true},    {"土建", "", false}};
  for (const auto& t : trades) EXPECT_EQ(SameTrade(t.A, t.B), t.Same) << t.A << "|" << t.B;
  EXPECT_EQ(CandidateCode("[3]010101001", true, 12), "[12]010101001");
  EXPECT_EQ(CandidateCode("010101001", true, -1), "[-1]010101001");
  EXPECT_EQ(CandidateCode("[3]010101001", false, 12), "[3]010101001");
}

TEST(WorkReason, CandidatesShareUnitTradeAndAnOperand) {
  const std::vector<TVPQWorkCandidate> rows = {
      {"A1", "", "m2", "土建", "L*B"},          // shares L
      {"A2", "", "m2", "建筑工程", "3"},        // no operand
      {"A3", "", "m3", "土建", "L*H"},          // other unit
      {"A4", "", "m2", "安装", "L*H"},          // other trade
      {"A1", "", "M2", "建筑", "H"},            // listed once
      {"A5", "", "m2", "土建工程", "(H+1)*2"},  // shares H
  };
  EXPECT_EQ(MatchCandidateCodes(rows, "土建", "m2", "L*H"), "A1,A5");
  EXPECT_EQ(MatchCandidateCodes(rows, "土建", "m2", "10*2"), "");
  EXPECT_EQ(MatchCandidateCodes(rows, "土建", "m2", ""), "");
}

TEST(WorkReason, MismatchDecision) {
  const struct {
    double A, B;
    bool AHas, BHas;
    bool Mismatch;
    int Side;  // -1: no rows to search
  } cases[] = {
      {0, 5, false, true, true, 1},  // only B books it, A's elements carry other items
      {0, 5, true, true, false, 1},  // A has the item too
      {5, 0, true, false, true, 0},
      {5, 5, false, false, false, -1},  // on both sides: never a
                                        // mismatch
      {0, 0, true, true, false, -1},
      {0, 0, true, false, true, 0},
      {0, 0, false, true, true, 1},
      {0, 0, false, false, true, -1},
  };
  for (const auto& c : cases) {
    const TVPQWorkDecision d = DecideWorkMismatch(c.A, c.B, c.AHas, c.BHas);
    EXPECT_EQ(d.Mismatch, c.Mismatch) << c.A << " " << c.B << " " << c.AHas << c.BHas;
    EXPECT_EQ(d.SideOfRows.value_or(-1), c.Side);
  }
}

}  // namespace
}  // namespace vpq

namespace vpq {
namespace {

TEST(WorkReason, UnreadableIdStopsOnlyThatRow) {
  test::TFakeSource none;
  TVPQEDOAnalyzer analyzer(&none, &none);
  auto a = std::make_shared<TVPQEdoCompareItem>(test::MakeAdapter(3, 25));
  auto b = std::make_shared<TVPQEdoCompareItem>(test::MakeAdapter(4, 25));
  TWorkReasonAnalyze work(a, analyzer, b);
  int side = -1;
  bool usesBaseUnit = false;
  std::vector<std::shared_ptr<zeb::IZEBRecord>> rows;
  std::string problem;
  EXPECT_FALSE(
      work.Analyze(true, "010101", "x", 0, 5, "3", "4,x", side, usesBaseUnit, rows, problem));
  EXPECT_NE(problem.find("x"), std::string::npos);
  EXPECT_NE(problem.find(b->GetNameText()), std::string::npos);
  problem.clear();
  EXPECT_FALSE(
      work.Analyze(true, "010101", "x", 0, 5, "3", "4", side, usesBaseUnit, rows, problem));
  EXPECT_TRUE(problem.empty());
}

}  // namespace
}  // namespace vpq

// ---- property comparison of element rows ----

#include "compare/need_compare.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/takeoff_fixture.h"

namespace vpq {
namespace {

// Two walls (concrete, by their _MXT material) whose _GEO rows carry the fields of the cases,
// each compared as a plain value; the condition lists every field.
class PropertyRows : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace mxt::test;
    Model = TakeoffModel();
    Model->SetState(zeb::TZEBState::Design);
    auto geo = Model->FindTable("Business", "Wall_GEO")->Schema();
    auto plain = [](const std::shared_ptr<zeb::IZEBFieldSchema>& field) {
      auto props = field->Props();
      props.ValueClass = 1;
      field->SetProps(props);
    };
    plain(geo->Fields().Find("Thickness"));
    for (const char* name : {"ConcGradeID", "MortarGradeID", "SectionTypeID"})
      plain(Data(*geo, name, kInt));
    plain(Data(*geo, "SectionInfo", kShort));
    plain(Data(*geo, "IsCADFlag", kBool));
    auto conditions =
        Model->DatabaseByName("Business")->CreateTable("ElementPropertyCompareCondition")->Schema();
    Key(*conditions, "ID");
    Data(*conditions, "ElementTypeID", kInt);
    Data(*conditions, "Code", kShort);
    Data(*conditions, "NeedCompare", kBool);
    Model->SetState(zeb::TZEBState::Ready);
    auto table = Model->FindTable("Business", "ElementPropertyCompareCondition");
    for (const char* name : {"Thickness", "ConcGradeID", "MortarGradeID", "SectionTypeID",
                             "SectionInfo", "IsCADFlag", "Width", "Note"})
      AddRow(*table, {{"ElementTypeID", 0}, {"Code", name}, {"NeedCompare", true}});
    A = AddElement(*Model, 1, 0, 1, "Q1");
    B = AddElement(*Model, 2, 0, 1, "Q1");
    for (auto* rows : {&A, &B}) {
      rows->Geo->SetAsInteger("SectionTypeID", 1);
      rows->Geo->SetAsString("SectionInfo", "240");
    }
  }

  std::shared_ptr<zeb::IZEBModel> Model;
  mxt::test::TElementRows A, B;
};

TEST_F(PropertyRows, FieldsComparedByTheirRules) {
  auto condition = std::make_shared<TVPQPropertyCompareCondition>(Model);
  const struct {
    const char* Field;
    base::Variant ValueA, ValueB;
    int SectionType;
    bool Same;
  } cases[] = {
      {"Thickness", 240.0, 370.0, 1, false},
      {"IsCADFlag", true, false, 1, true},     // listed, but never a property difference
      {"SectionInfo", "240", "370", 1, true},  // section type 1: no section to compare
      {"SectionInfo", "240", "370", 2, false},
      {"MortarGradeID", 5, 7, 1, true},  // a concrete wall has no mortar grade
      {"ConcGradeID", 5, 7, 1, false},
  };
  for (const auto& c : cases) {
    A.Geo->SetAsInteger("SectionTypeID", c.SectionType);
    B.Geo->SetAsInteger("SectionTypeID", c.SectionType);
    const base::Variant keepA = A.Geo->GetValue(c.Field), keepB = B.Geo->GetValue(c.Field);
    A.Geo->SetValue(c.Field, c.ValueA);
    B.Geo->SetValue(c.Field, c.ValueB);
    TVPQPropReasonAnalyzer analyzer(condition);
    EXPECT_EQ(analyzer.SameElementRows(A.Element, B.Element), c.Same) << c.Field;
    A.Geo->SetValue(c.Field, keepA);
    B.Geo->SetValue(c.Field, keepB);
  }
  // A mortar wall compares the mortar grade and not the concrete one.
  A.Mxt->SetAsString("Material", "水泥砂浆");
  B.Mxt->SetAsString("Material", "水泥砂浆");
  B.Geo->SetAsInteger("ConcGradeID", 9);
  TVPQPropReasonAnalyzer analyzer(condition);
  EXPECT_TRUE(analyzer.SameElementRows(A.Element, B.Element));
  B.Geo->SetAsInteger("MortarGradeID", 9);
  EXPECT_FALSE(analyzer.SameElementRows(A.Element, B.Element));
}

TEST_F(PropertyRows, AComparedFieldOnlyInBDiffers) {
  using namespace mxt::test;
  Model->SetState(zeb::TZEBState::Design);
  auto db = Model->DatabaseByName("Business");
  for (const char* name : {"X", "Y"}) {
    auto s = db->CreateTable(name)->Schema();
    Key(*s, "ID");
    Data(*s, "Width", kFloat);
    if (std::string(name) == "Y") Data(*s, "Note", kShort);
  }
  Model->SetState(zeb::TZEBState::Ready);
  auto x = AddRow(*Model->FindTable("Business", "X"), {{"Width", 1.0}});
  auto y = AddRow(*Model->FindTable("Business", "Y"), {{"Width", 1.0}, {"Note", "n"}});
  TVPQPropReasonAnalyzer analyzer(nullptr);
  EXPECT_FALSE(analyzer.SameRecords(x, y, 0, true, nullptr, nullptr));
  EXPECT_TRUE(analyzer.SameRecords(x, x, 0, true, nullptr, nullptr));
  EXPECT_FALSE(analyzer.SameRecords(x, nullptr, 0, true, nullptr, nullptr));
  EXPECT_TRUE(analyzer.SameRecords(nullptr, nullptr, 0, true, nullptr, nullptr));
}

}  // namespace
}  // namespace vpq
