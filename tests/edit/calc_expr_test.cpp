/*
 * Feeds tables of typed text to the calculator and compares the text it shows, then checks
 * separately which inputs the decimals test lets through.
 */
#include "edit/calc_expr.h"

#include <gtest/gtest.h>

namespace {

TEST(CalcExpr, EvaluateShowsIntegersOrFourDecimals) {
  struct TCase {
    const char* Text;
    const char* Shown;
  };
  for (const TCase& c :
       {TCase{"", "0"}, TCase{"1+2", "3"}, TCase{"10/4", "2.5"}, TCase{"2/3", "0.6667"},
        TCase{"1.99995", "2"}, TCase{"-3.00001", "-3"}, TCase{"-2/3", "-0.6667"},
        TCase{"0.00004", "0"}, TCase{"1.23445", "1.2345"}}) {
    mxt::TEditExtCalc calc;
    EXPECT_EQ(calc.Evaluate(c.Text), c.Shown) << c.Text;
  }
}

TEST(CalcExpr, TextTheParserRejectsIsShownUnchanged) {
  mxt::TEditExtCalc calc;
  for (const char* text : {"12+", "abc", "3*(2"}) EXPECT_EQ(calc.Evaluate(text), text);
  EXPECT_EQ(calc.Evaluate("12+3"), "15") << "a failed parse leaves nothing behind";
}

TEST(CalcExpr, HasAtMostFourDecimals) {
  struct TCase {
    const char* Text;
    bool Passes;
  };
  // A fifth decimal is let through where the text ends with it (0.12345) and refused where more
  // follows, as in 0.123456 and 1.23456+1. In 1.2+3.456789 it is the second number that fails.
  for (const TCase& c :
       {TCase{"0.1234", true}, TCase{"0.12345", true}, TCase{"0.123456", false},
        TCase{"1.23456+1", false}, TCase{"1.2345+1.2345", true}, TCase{"1.2+3.456789", false},
        TCase{"", true}, TCase{".", true}, TCase{"12.", true}, TCase{"1.x23456", true}}) {
    EXPECT_EQ(mxt::HasAtMostFourDecimals(c.Text), c.Passes) << c.Text;
  }
}

}  // namespace
