/*
 * Checks body heights, elevation texts typed into element fields, and the turning of error codes
 * into listed messages. The height tests pass four elevations directly. The field tests run a text
 * through an expression evaluator whose one variable follows the current point, so that result and
 * message reveal where it was evaluated. The report tests build elements on a one-floor model,
 * feed them a set of codes and read texts and element data back from an error list that is cleared
 * before each report.
 */
#include "model/core/elevation_checks.h"

#include <gtest/gtest.h>

#include "model/core/check_error_list.h"
#include "model/core/prop_expr_parser.h"
#include "services_fixture.h"

namespace mxt::test {
namespace {

using namespace MXTEDOCommon;

TEST(ElevationCheckTest, BodyHeight) {
  struct TCase {
    double StartTop, StartBottom, EndTop, EndBottom;
    bool Ok;
    const char* Message;
  };
  // One good end is enough only while the other is not reversed. In the fifth row the start bottom
  // is 0.01 above its top, which is an error although the end is 3000 high; 0.0005 above still
  // counts as zero height. A height of 0.5 at both ends is zero height too.
  for (auto c :
       std::vector<TCase>{{3000, 0, 3000, 0, true, ""},
                          {0, 0, 5, 0, true, ""},  // one end suffices
                          {0.5, 0, 0.5, 0, false, kZeroHeight},
                          {1000, 1000.0005, 1000, 1000, false, kZeroHeight},  // within tolerance
                          {1000, 1000.01, 3000, 0, false, kElevError},
                          {3000, 0, 0, 10, false, kElevError}}) {
    // The message starts out non-empty, so a check that passes without clearing it fails the
    // comparison with "".
    std::string message = "old";
    EXPECT_EQ(CheckBodyHeight(message, c.StartTop, c.StartBottom, c.EndTop, c.EndBottom), c.Ok);
    EXPECT_EQ(message, c.Message) << c.StartTop << " " << c.StartBottom;
  }
}

TEST(ElevationCheckTest, BodyHeightReversed) {
  struct TCase {
    double A, B, C, D;
    bool Ok;
    const char* Message;
  };
  // The limit is wider here than in CheckBodyHeight: a first value 0.5 below the second is still
  // zero height, and 2 below is the elevation error.
  for (auto c : std::vector<TCase>{{10, 0, 0, 0, true, ""},
                                   {0, 0, 10, 0, true, ""},
                                   {99.5, 100, 7, 7, false, kZeroHeight},
                                   {98, 100, 7, 7, false, kElevError}}) {
    std::string message = "old";
    EXPECT_EQ(CheckBodyHeightRev(message, c.A, c.B, c.C, c.D), c.Ok);
    EXPECT_EQ(message, c.Message);
  }
}

// Evaluates "x" as the x of its point in metres, so the checks show which end they used.
class ElevFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Evaluator.SetTypeCallback(
        [](zeb::IXIRIdentifierNode&, int& type) { type = MXTPropExprParser::kFloatType; });
    // The point is read at each evaluation, not when the callback is set. Moving the evaluator
    // from X = 500 to X = 4000 therefore changes x from 0.5 to 4.
    Evaluator.SetValueCallback([this](zeb::IXIRIdentifierNode&, zeb::IXIRData& value) {
      value.SetAsFloat(Evaluator.GetPoint().X / 1000);
    });
  }
  TPropExprParserManager Evaluator{Engine()->GetExpressionEngine()};
};

TEST_F(ElevFieldTest, EndFieldsAreEvaluatedAtTheirEnd) {
  struct TCase {
    const char* Field;
    const char* Text;
    double EndTop;  // the body runs from 0 to 3000 at the start, from 0 to EndTop at the end
    bool Ok;
    const char* Message;  // nil: any message
  };
  // Start point x = 500, end point x = 4000.
  for (auto c : std::vector<TCase>{{"EndPtTopElev", "x-4.5", 3000, false, kTopBelowBottom},
                                   {"endpttopelev", "x", 3000, true, ""},
                                   {"StartPtBottomElev", "x+3", 3000, false, kBottomAboveTop},
                                   {"StartPtTopElev", "x", 3000, true, ""},
                                   {"StartPtBottomElev", "3", 0, false, "墙体高度不能为0"},
                                   {"EndPtBottomElev", "3", 3000, true, ""},
                                   {"Width", "nonsense(", 3000, true, ""},
                                   {"StartPtTopElev", "x+", 3000, false, nullptr}}) {
    std::string message = "old";
    // The text is in metres and replaces one of the four millimetre values. "x+3" at the start
    // gives 3500, above the top of 3000; "x-4.5" at the end gives -500, below the bottom of 0. A
    // bottom of "3" leaves no height at the start, which fails only when the end has none either.
    // Field names match in any case, and the broken text under "Width" passes because that is no
    // elevation field.
    const bool ok = CheckElevField(Evaluator, c.Field, c.Text, 3000, 0, c.EndTop, 0, "墙", {500, 0},
                                   {4000, 0}, message);
    EXPECT_EQ(ok, c.Ok) << c.Field << " " << c.Text;
    if (c.Message) {
      EXPECT_EQ(message, c.Message) << c.Field << " " << c.Text;
    }
    EXPECT_EQ(Evaluator.GetPoint().X, 500) << "the evaluator is left at the start point";
  }
}

TEST_F(ElevFieldTest, PointFields) {
  std::string message;
  EXPECT_FALSE(CheckPointElevValue(Evaluator, "TopElev", "-1", 3000, 0, "柱", message));
  EXPECT_EQ(message, kTopBelowBottom);
  // 2.9995 m is 2999.5 mm, only 0.5 below the top of 3000, so this is zero height and not a
  // reversed body. The message is built from the name passed in.
  EXPECT_FALSE(CheckPointElevValue(Evaluator, "bottomelev", "2.9995", 3000, 0, "柱", message));
  EXPECT_EQ(message, "柱体高度不能为0");
  EXPECT_TRUE(CheckPointElevValue(Evaluator, "BottomElev", "-0.5", 3000, 0, "柱", message));
  EXPECT_TRUE(CheckPointElevValue(Evaluator, "Height", "x", 3000, 0, "柱", message));
  // The variable is shared by all the calls, so an empty value here shows that the text of the
  // failed check was cleared.
  EXPECT_EQ(message, "");
}

class ReportTest : public ::testing::Test {
 protected:
  // Declared before Elements because members are initialised in declaration order and Elements is
  // built from it.
  std::shared_ptr<zeb::IZEBModel> Model = ServiceModel({{1, 0, 0, 3}}, false);
  TElements Elements{Model};
  TMXTCheckEDOErrList List;
  std::vector<std::string> Report(TServiceEDO& e, TMXTElementDrawObj* other,
                                  const TMXTEDOErrorSet& errors) {
    // The list outlives the call so that a test can still ask it for the infos. Without clearing,
    // a second report would return the first one's messages as well.
    List.Clear();
    ReportCheckErrors(e, other, &List, errors);
    return List.GetMessages();
  }
};

TEST_F(ReportTest, MessagesComeInTheirOrderWithTheElementsIdentity) {
  auto& wall = Elements.Add({.ID = 7, .Type = ett::Wall, .Floor = 1});
  // The codes are given out of order on purpose of the comparison below, and seven codes yield six
  // messages, so codes and messages do not pair one to one.
  auto messages = Report(wall, nullptr, {41, 2, 5, 1, 33, 6, 47});
  EXPECT_EQ(messages,
            (std::vector<std::string>{"E7位置非法，不能超出所在父图元的范围", "斜梁和山墙不能画弧",
                                      "基础层不能画山墙", "E7图形不合法", "标高非法",
                                      "该图元太小，属于碎图元, 请删除或者与相邻图元合并"}));
  TEDOInfo info;
  ASSERT_TRUE(List.GetInfo(0, info));
  EXPECT_EQ(info.FloorID, 1);
  EXPECT_EQ(info.Name, "E7");
  EXPECT_EQ(info.ElementTypeID, ett::Wall);
  EXPECT_EQ(info.ElementID, 7);
  EXPECT_EQ(info.EDOID, 7);
  auto& slab = Elements.Add({.ID = 8, .Type = ett::Slab, .Floor = 1});
  EXPECT_EQ(Report(slab, nullptr, {5, 4}), (std::vector<std::string>{"T19不能存在于基础层"}));
}

TEST_F(ReportTest, OverlapNamesTheOthersSubLayer) {
  auto& window = Elements.Add({.ID = 1, .Type = ett::Window, .Floor = 1});
  auto& other = Elements.Add({.ID = 2, .Type = ett::Window, .Floor = 1});
  auto& wall = Elements.Add({.ID = 3, .Type = ett::Wall, .Floor = 1});
  // Layers count from 0 but are shown from 1, so layer 2 appears as 3 in the text. Layer 0 leaves
  // the layer out altogether.
  other.SetLayer(2);
  EXPECT_EQ(Report(window, &other, {0}), (std::vector<std::string>{"E1不能与分层3中的T5重叠布置"}));
  other.SetLayer(0);
  EXPECT_EQ(Report(window, &other, {0}), (std::vector<std::string>{"E1不能与T5重叠布置"}));
  EXPECT_EQ(
      Report(window, &wall, {0, 35}),
      (std::vector<std::string>{"E1不能与T0重叠布置", "E1位置非法，不能超出所在T0的标高范围"}));
}

TEST(AddEDOErrorTest, ListsWithoutInfosGetTheTextAlone) {
  TMXTCheckEDOErrList borrowed(false);
  AddEDOError(&borrowed, "m", nullptr);
  // A null list is accepted and ignored: the count below stays at the one message added before.
  AddEDOError(nullptr, "m", nullptr);
  TEDOInfo info;
  EXPECT_EQ(borrowed.Count(), 1);
  EXPECT_FALSE(borrowed.GetInfo(0, info));
}

}  // namespace
}  // namespace mxt::test
