#include "model/core/prop_expr_parser.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/xir.h"
#include "model/core/model_exception.h"
#include "takeoff_fixture.h"

namespace mxt::test {
namespace {

// A manager whose names take their values from a table and whose compilations are counted
// (the type callback runs once per name per compilation).
class ParserManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Manager.SetTypeCallback([this](zeb::IXIRIdentifierNode&, int& type) {
      ++TypeQueries;
      type = MXTPropExprParser::kFloatType;
    });
    Manager.SetValueCallback([this](zeb::IXIRIdentifierNode& node, zeb::IXIRData& value) {
      auto found = Values.find(node.Name());
      if (found != Values.end()) value.SetAsFloat(found->second);
    });
    Manager.SetNames({"层底标高", "层顶标高"});
  }

  std::map<std::string, double> Values{{"层底标高", 3.0}, {"层顶标高", 6.0}};
  int TypeQueries = 0;
  TPropExprParserManager Manager{Engine()->GetExpressionEngine()};
};

TEST_F(ParserManagerTest, EvaluatesMetresToMillimetres) {
  struct TCase {
    const char* Text;
    double Expected;
  };
  for (auto c : std::vector<TCase>{{"1.5", 1500},
                                   {" -0.45 ", -450},
                                   {"层底标高+0.5", 3500},
                                   {"层顶标高-0.100", 5900},
                                   {"(层顶标高-层底标高)/2", 1500},
                                   {"3000/2/1000", 1500}}) {
    double value = -1;
    Manager.Evaluate(c.Text, value);
    EXPECT_DOUBLE_EQ(value, c.Expected) << c.Text;
  }
}

TEST_F(ParserManagerTest, NumbersAndBlankTextsCompileNothing) {
  double value = 7;
  Manager.Evaluate("", value);
  Manager.Evaluate("   ", value);
  EXPECT_EQ(value, 7);
  Manager.Evaluate("2.25", value);
  EXPECT_EQ(value, 2250);
  EXPECT_EQ(TypeQueries, 0);
}

TEST_F(ParserManagerTest, ATextIsCompiledOncePerTypeCallback) {
  double value = 0;
  for (int i = 0; i < 3; ++i) Manager.Evaluate("层底标高+1", value);
  EXPECT_EQ(TypeQueries, 1);
  Manager.SetTypeCallback([this](zeb::IXIRIdentifierNode&, int& type) {
    ++TypeQueries;
    type = MXTPropExprParser::kFloatType;
  });
  Manager.Evaluate("层底标高+1", value);
  EXPECT_EQ(TypeQueries, 2);
  EXPECT_EQ(value, 4000);
}

// A text is compiled once and evaluated again and again: each evaluation takes the values its
// names have at that moment for its own element, and a text that fails fails alike each time.
TEST_F(ParserManagerTest, ACompiledTextIsEvaluatedAfreshEachTime) {
  // Two elements, only handed to the value callback (never read through).
  char places[2];
  auto* first = reinterpret_cast<TMXTElementDrawObj*>(&places[0]);
  auto* second = reinterpret_cast<TMXTElementDrawObj*>(&places[1]);
  Manager.SetValueCallback([&](zeb::IXIRIdentifierNode& node, zeb::IXIRData& value) {
    auto found = Values.find(node.Name());
    if (found != Values.end())
      value.SetAsFloat(found->second + (Manager.GetCurrentEDO() == second ? 10 : 0));
  });
  struct TCase {
    TMXTElementDrawObj* EDO;
    const char* Text;
    double FloorBottom;  // 层底标高 meanwhile
    double Expected;     // the value, or the value left alone when Error is set
    const char* Error;
  };
  const char* const unset = "标高表达式[梁底标高+0.5]中的[梁底标高]无法取值";
  const std::vector<TCase> cases{{first, "层底标高+0.5", 3, 3500, nullptr},
                                 {second, "层底标高+0.5", 3, 13500, nullptr},
                                 {first, "层底标高+0.5", 4, 4500, nullptr},
                                 {first, "梁底标高+0.5", 4, -1, unset},
                                 {second, "梁底标高+0.5", 4, -1, unset},
                                 {second, "层底标高+0.5", 2.5, 13000, nullptr},
                                 {first, "(层底标高+层顶标高)/2", 0, 3000, nullptr},
                                 {second, "(层底标高+层顶标高)/2", 0, 13000, nullptr}};
  for (const auto& c : cases) {
    Values["层底标高"] = c.FloorBottom;
    Manager.SetCurrentEDO(c.EDO);
    double value = -1;
    std::string error;
    try {
      Manager.Evaluate(c.Text, value);
    } catch (const EMXTException& e) {
      error = e.what();
    }
    EXPECT_EQ(value, c.Expected) << c.Text;
    EXPECT_EQ(error, c.Error ? c.Error : "") << c.Text;
    EXPECT_EQ(Manager.GetCurrentEDO(), c.EDO) << c.Text;
  }
  // Three texts, each compiled once (a failed evaluation leaves its text's parser reusable).
  EXPECT_EQ(TypeQueries, 1 + 1 + 2);
  // A text that does not compile raises at every evaluation.
  std::string messages[2];
  for (auto& message : messages) {
    double value = 8;
    try {
      Manager.Evaluate("层底标高+", value);
    } catch (const base::Exception& e) {
      message = e.what();
    }
    EXPECT_EQ(value, 8);
  }
  EXPECT_FALSE(messages[0].empty());
  EXPECT_EQ(messages[0], messages[1]);
}

TEST_F(ParserManagerTest, ANameWithoutValueRaisesInsteadOfCountingZero) {
  double value = 5;
  EXPECT_THROW(Manager.Evaluate("梁底标高+0.5", value), EMXTException);
  EXPECT_EQ(value, 5);
  EXPECT_THROW(Manager.Evaluate("层底标高+", value), base::Exception);
}

TEST_F(ParserManagerTest, CheckingBeforeEvaluatingLeavesUnknownTextsAlone) {
  Manager.SetCheckBeforeEvaluate(true);
  Values["梁底标高"] = 1;
  double value = 5;
  Manager.Evaluate("梁底标高+0.5", value);
  EXPECT_EQ(value, 5);
  Manager.Evaluate("层底标高+0.5", value);
  EXPECT_EQ(value, 3500);
}

TEST_F(ParserManagerTest, NameChecksLookAtEveryName) {
  struct TCase {
    const char* Text;
    bool Valid;     // IsValidExpr
    bool AllKnown;  // CheckNames
    bool AnyKnown;  // UsesKnownName
  };
  for (auto c : std::vector<TCase>{{"2", true, false, false},
                                   {"3*2", true, true, false},
                                   {"层底标高+0.5", true, true, true},
                                   {"墙顶标高", false, false, false},
                                   {"墙顶标高+层底标高", false, false, true},
                                   {"层底标高+墙顶标高", false, false, true},
                                   {"层底标高+", false, false, false},
                                   {"层底标高 层顶标高", false, false, false}}) {
    EXPECT_EQ(Manager.IsValidExpr(c.Text), c.Valid) << c.Text;
    EXPECT_EQ(Manager.CheckNames(c.Text), c.AllKnown) << c.Text;
    EXPECT_EQ(Manager.UsesKnownName(c.Text), c.AnyKnown) << c.Text;
  }
  EXPECT_FALSE(Manager.IsKnownName("层底标高 "));
}

// The value of a name may come from another element's elevation, evaluated through the same
// manager meanwhile, even with the same text: the outer evaluation keeps its element and point.
TEST_F(ParserManagerTest, NestedEvaluationsKeepTheirOwnElementAndPoint) {
  std::vector<int> depths;
  Manager.SetValueCallback([&](zeb::IXIRIdentifierNode& node, zeb::IXIRData& value) {
    const int depth = static_cast<int>(Manager.GetPoint().X);
    depths.push_back(depth);
    if (node.Name() == "下层" && depth < 2) {
      Manager.SetPoint({depth + 1.0, 0});
      double below = 0;
      Manager.Evaluate("下层+下层", below);  // the same text, one level down
      value.SetAsFloat(below / 1000 + 1);
    } else {
      value.SetAsFloat(1);
    }
  });
  Manager.SetPoint({0, 0});
  double value = 0;
  Manager.Evaluate("下层+下层", value);
  // Level 2 gives 1 + 1; level 1 gives 2 x (2 + 1); level 0 gives 2 x (6 + 1).
  EXPECT_EQ(value, 14000);
  EXPECT_EQ(Manager.GetPoint().X, 0);
  EXPECT_EQ(depths, (std::vector<int>{0, 1, 2, 2, 1, 2, 2, 0, 1, 2, 2, 1, 2, 2}));
}

}  // namespace
}  // namespace mxt::test
