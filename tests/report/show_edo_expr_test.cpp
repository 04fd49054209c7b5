// The expression viewer's texts apart from any project: the conditional rewrite of rule
// expressions, notes, blank lines, the small calculator, the radio buttons by bid mode and the
// bottom panels.

#include "report/show_edo_expr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lur::test {
namespace {

TEST(ShowEDOExprTexts, ConditionalsTakeTheChosenPartAndAlwaysEnd) {
  struct TCase {
    const char* Text;
    bool Holds;
    const char* Result;
  };
  const std::vector<TCase> cases{
      // The chosen part keeps its own blanks and gets one on either side.
      {"IIF(a>1, x, y)", true, " ( x) "},
      {"IIF(a>1, x, y)", false, " ( y) "},
      {"2*iif(a, b, c)+1", true, "2* ( b) +1"},
      // Parts end at the first commas, whatever they hold; the closing parenthesis counts
      // nesting.
      {"IIF(a, IIF(b, c, d), e)+IIF(f, g, h)", false, " ( c, d), e) + ( h) "},
      {"IIF(a, (p+q), r)*L", true, " ( (p+q)) *L"},
      // A true part with a comma is cut at it.
      {"IIF(a, f(1,2), c)", true, " ( f(1) "},
      {"", true, "0"},
      {"L*H", true, "L*H"},
      // Malformed: the rewrite stops with the text as it stands.
      {"IIF(a", true, "IIF(a"},
      {"IIF(a, b", true, "IIF(a, b"},
      {"IIF(a, b, c", true, "IIF(a, b, c"},
      {"IIF(a, b) + c, d", true, "IIF(a, b) + c, d"},
      {"L+IIF(a, b, c)+IIF(x)", true, "L+ ( b) +IIF(x)"},
  };
  for (const auto& c : cases) {
    int asked = 0;
    const std::string result = ShowEDOExpr::ResolveConditionals(c.Text, [&](const std::string&) {
      ++asked;
      return c.Holds;
    });
    EXPECT_EQ(result, c.Result) << c.Text;
    EXPECT_LT(asked, 5) << c.Text;
  }
  // The condition is handed over as written.
  std::string condition;
  ShowEDOExpr::ResolveConditionals("IIF(Thickness > 200, V, S*0.2)", [&](const std::string& cond) {
    condition = cond;
    return true;
  });
  EXPECT_EQ(condition, "Thickness > 200");
}

TEST(ShowEDOExprTexts, NotesGoAndBlankLinesCollapse) {
  EXPECT_EQ(ShowEDOExpr::RemoveNotes("2*3<长度>+1"), "2*3+1");
  EXPECT_EQ(ShowEDOExpr::RemoveNotes("a<b<c>d>e"), "ae");
  EXPECT_EQ(ShowEDOExpr::RemoveNotes("a<open"), "a");
  EXPECT_EQ(ShowEDOExpr::RemoveNotes("a>b"), "a>b");

  std::vector<TShowEDOExprLine> lines{{"a"}, {""}, {"  "}, {"b"}, {""}, {""}, {""}, {"c"}, {""}};
  ShowEDOExpr::CollapseBlankLines(lines);
  std::vector<std::string> texts;
  for (const auto& line : lines) texts.push_back(line.Text);
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "", "b", "", "c", ""}));
}

TEST(ShowEDOExprTexts, CalculatorShowsFourDecimalsOrQuestionMarks) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {".5+pi", "3.6416"}, {"PI*2", "6.2832"}, {"(.25)*4", "1"}, {"2*3", "6"},
      {"1/3", "0.3333"},   {"", ""},           {"   ", ""},      {"2*", "???"},
      {"abc", "???"},      {"(1+2", "???"},
  };
  for (const auto& [text, result] : cases)
    EXPECT_EQ(ShowEDOExpr::ManualResult(text), result) << text;
  // The memo's note goes before the calculation.
  EXPECT_EQ(ShowEDOExpr::ManualResult(ShowEDOExpr::RemoveNotes("<墙长>2*3")), "6");
}

TEST(ShowEDOExprTexts, BidModeSetsTheRadioButtons) {
  using R = ShowEDOExpr::TKindRadios;
  struct TCase {
    int Mode;
    bool LastBill;
    R Radios;
  };
  const std::vector<TCase> cases{
      {0, true, {false, false, true}}, {1, false, {true, false, true}},
      {2, true, {false, true, false}}, {3, true, {true, true, true}},
      {3, false, {true, true, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShowEDOExpr::BidModeRadios(c.Mode, c.LastBill), c.Radios) << c.Mode;
}

TEST(ShowEDOExprTexts, PanelsSwitchOneAnother) {
  TShowEDOExprPanels panels;
  EXPECT_FALSE(panels.RulePanelShown());
  EXPECT_FALSE(panels.ManualPanelShown());
  panels.PressShowRules();
  EXPECT_TRUE(panels.RulePanelShown());
  panels.PressShowRules();
  EXPECT_FALSE(panels.RulePanelShown());
  panels.PressShowRules();
  // The calculator takes the rules' place, and the rules take it back.
  panels.PressShowManual();
  EXPECT_FALSE(panels.RulePanelShown());
  EXPECT_TRUE(panels.ManualPanelShown());
  EXPECT_EQ(panels.ManualCaption(), "隐藏手工算量");
  panels.PressShowManual();
  EXPECT_FALSE(panels.ManualPanelShown());
  EXPECT_EQ(panels.ManualCaption(), "显示手工算量");
  panels.PressShowManual();
  panels.PressShowRules();
  EXPECT_FALSE(panels.ManualPanelShown());
  EXPECT_TRUE(panels.RulePanelShown());
  panels.HideRulePanel();
  EXPECT_FALSE(panels.RulePanelShown());
}

}  // namespace
}  // namespace lur::test
