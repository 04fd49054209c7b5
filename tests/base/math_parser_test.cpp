/*
 * Checks the expression evaluator with a table of texts and expected values, a table of texts it
 * must refuse, nesting far past the depth limit, and reuse of one parser. The two tables build a
 * fresh parser per entry, so no case leans on state left by another. The last two tests keep one
 * parser across calls on purpose, because each parse has to start from a clean state.
 */
#include "base/math_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TValueCase {
  const char* Text;
  double Expected;
};

TEST(MathParser, EvaluatesExpressions) {
  const TValueCase cases[] = {
      {"2*(3+1.5)", 9},
      {"1+2*3", 7},
      {"(1+2)*3", 9},
      {"10-4-3", 3},  // left-associative minus
      {"48/4/2", 6},  // left-associative division
      {"10/4", 2.5},
      {"2^3^2", 512},  // right-associative power
      {"-2^2", -4},    // power binds tighter than unary minus
      {"(-2)^2", 4},
      {"2^-1", 0.5},
      {"2*-3", -6},
      {"--3", 3},
      {"+5", 5},
      {"7%3", 1},
      {"-7%3", -1},  // remainder keeps the sign of the dividend
      {"7.5%2", 1.5},
      {"2+7%3*2", 4},  // % binds like *
      {"1.5e3+.5", 1500.5},
      {"2E-2", 0.02},
      {"1.", 1},
      {" 1 +\t2 ", 3},
      {"Sqr(3)+Sqrt(16)", 13},
      {"sqrt(2)*SQRT(2)", 2},
      {"Abs(-2.5)", 2.5},
      {"Sind(30)", 0.5},
      {"Cosd(60)", 0.5},
      {"Tand(45)", 1},
      {"ArcSind(0.5)", 30},
      {"ArcCosd(0.5)", 60},
      {"ArcTand(1)", 45},
      {"Sin(0)+Cos(0)", 1},
      {"Tan(0)", 0},
      {"Sqr(Sqrt(Sqr(2)))^2", 16},
  };
  for (const TValueCase& c : cases) {
    base::TMathParser parser;
    ASSERT_TRUE(parser.Parse(c.Text)) << c.Text << ": " << parser.ErrorText();
    EXPECT_FALSE(parser.HasError()) << c.Text;
    // Roots and trigonometric functions give inexact doubles: sqrt(2)*sqrt(2) comes out near
    // 2.0000000000000004, so an exact comparison would fail.
    EXPECT_NEAR(parser.Value(), c.Expected, 1e-12) << c.Text;
  }
}

TEST(MathParser, ReportsErrorsWithoutRaising) {
  const char* const cases[] = {
      "",      "   ",        "abc",      "1+",         "2*(3+1",        "2)",     "1 2",
      "1.2.3", ".",          "1e",       "1e+",        "Sqrt 4",        "Foo(1)", "1/0",
      "5%0",   "1/(2-2)",    "Sqrt(-1)", "ArcSind(2)", "ArcCosd(-1.5)", "1e400",  "10^400",
      "0^-1",  "(-8)^(1/3)", "pi",       "2,5",        "3+*4",
  };
  for (const char* text : cases) {
    base::TMathParser parser;
    EXPECT_FALSE(parser.Parse(text)) << text;
    EXPECT_TRUE(parser.HasError()) << text;
    EXPECT_EQ(parser.Value(), 0) << text;
    EXPECT_FALSE(parser.ErrorText().empty()) << text;
  }
}

TEST(MathParser, NestingIsBoundedNotAStackOverflow) {
  const int deep = 100000;
  std::string calls;
  std::string powers = "1";
  for (int i = 0; i < deep; ++i) {
    calls += "Abs(";
    powers += "^1";
  }
  calls += "1" + std::string(deep, ')');
  // One text per way to nest: brackets, unary signs, function calls and powers. The power chain
  // needs no bracket, since 1^1^1 groups as 1^(1^1) and so deepens with every sign.
  const std::string cases[] = {
      std::string(deep, '(') + "1" + std::string(deep, ')'),
      std::string(deep, '-') + "1",
      calls,
      powers,
  };
  base::TMathParser parser;
  for (const std::string& text : cases) {
    EXPECT_FALSE(parser.Parse(text)) << text.substr(0, 20);
  }

  // Nesting within the bound still works.
  const int ok = base::TMathParser::kMaxDepth / 2;
  // The parser that has just refused four texts is used again, so a depth count left over from a
  // refusal would make this fail.
  EXPECT_TRUE(parser.Parse(std::string(ok, '(') + "4" + std::string(ok, ')')));
  EXPECT_EQ(parser.Value(), 4);
}

TEST(MathParser, ParseClearsThePreviousState) {
  base::TMathParser parser;
  EXPECT_FALSE(parser.Parse("1/0"));
  // The position is nonzero here, which gives the later check for 0 something to prove.
  EXPECT_EQ(parser.ErrorPos(), 2);
  parser.SetParseString("6*7");
  EXPECT_TRUE(parser.Parse());
  EXPECT_EQ(parser.Value(), 42);
  EXPECT_TRUE(parser.ErrorText().empty());
  EXPECT_EQ(parser.ErrorPos(), 0);
  // A failure after a success must take the value back to 0 and not leave the 42 standing.
  EXPECT_FALSE(parser.Parse("6*"));
  EXPECT_EQ(parser.Value(), 0);
}

}  // namespace
