/*
 * Checks the logic behind the difference filter form as plain data. Load builds a form state from
 * stored filter values, the Check functions judge single texts and the state to be committed, and
 * WriteBack carries the state back into the values. The values hold two conditions, a difference
 * and an amplitude, of which one is checked; the last test makes the round trip for both and sees
 * that the unchecked one survives.
 */
#include "ui/results/diff_filter_form.h"

#include <gtest/gtest.h>

namespace vpq {
namespace {

using namespace VPQFilterForm;

// Level texts of the form's list.
std::vector<std::string> LevelTexts(const TVPQFilterFormState& s) {
  std::vector<std::string> texts;
  for (const auto& [text, code] : s.Levels) texts.push_back(text);
  return texts;
}

TEST(DiffFilterForm, LoadsTitlesControlsAndTheLevelOfTheCheckedCondition) {
  TVPQDiffFilterValues amplitude;
  amplitude.FilterKind = 1;
  // Stored as a fraction but shown as a percentage, so 0.1 must appear as "10".
  amplitude.AmpValue = 0.1;
  amplitude.AmpLevel = 3;
  amplitude.AmpAbsolute = false;
  amplitude.AmpOperator = 4;
  const TVPQFilterFormState s = Load(0, "体积", amplitude);
  EXPECT_EQ(s.FilterQtyCaption, "本次过滤的工程量：");
  EXPECT_EQ(s.QtyName, "体积");
  EXPECT_FALSE(s.DiffEnabled);
  EXPECT_TRUE(s.AmpEnabled);
  EXPECT_FALSE(s.DiffChecked);
  EXPECT_EQ(s.PercentText, "10");
  EXPECT_FALSE(s.Absolute);
  EXPECT_EQ(s.AmpOperatorIndex, 4);
  EXPECT_EQ(LevelTexts(s), (std::vector<std::string>{"楼层", "构件", "图元"}));
  EXPECT_EQ(s.Levels[s.LevelIndex].first, "图元");

  // Level code 0 depends on the table: it selects 楼层 for TableKind 0, just as code 1 does, but 子目
  // for TableKind 1.
  const struct {
    int TableKind;
    std::uint8_t FilterKind, Level;
    bool DiffMode;
    const char* Table;
    const char* Level_;
  } cases[] = {
      {0, 1, 0, true, "体积", "楼层"},        {0, 1, 1, true, "体积", "楼层"},
      {0, 0, 2, true, "体积", "构件"},        {1, 0, 0, true, "清单差异表", "子目"},
      {2, 2, 3, false, "定额差异表", "图元"}, {2, 2, 1, true, "定额差异表", "楼层"},
  };
  for (const auto& c : cases) {
    TVPQDiffFilterValues v;
    v.FilterKind = c.FilterKind;
    v.DiffMode = c.DiffMode;
    // The other condition gets 0, so in the rows with codes 2 and 3 reading the wrong field would
    // select a different level.
    v.DiffLevel = c.DiffMode ? c.Level : 0;
    v.AmpLevel = c.DiffMode ? 0 : c.Level;
    const TVPQFilterFormState state = Load(c.TableKind, "体积", v);
    EXPECT_EQ(state.QtyName, c.Table);
    EXPECT_EQ(state.Levels[state.LevelIndex].first, c.Level_) << c.TableKind << int(c.Level);
    EXPECT_EQ(state.DiffEnabled, c.FilterKind != 1);
    EXPECT_EQ(state.AmpEnabled, c.FilterKind != 0);
  }
}

TEST(DiffFilterForm, ChecksEditsAndTheCommit) {
  const struct {
    const char* Text;
    const char* Diff;
    const char* Percent;
  } cases[] = {
      {"", "", ""},
      {"-5", "", kFilterNegativePercent},
      {"12.5", "", ""},
      {"1e2", "", ""},
      {"abc", kFilterEnterNumber, kFilterEnterNumber},
      {"5%", kFilterEnterNumber, kFilterEnterNumber},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckDiffText(c.Text), c.Diff) << c.Text;
    EXPECT_EQ(CheckPercentText(c.Text), c.Percent) << c.Text;
  }
  TVPQFilterFormState s;
  s.DiffChecked = true;
  s.PercentText = "5";
  // Empty text passes the field checks, but the checked condition needs a value; the filled
  // percentage belongs to the other one.
  EXPECT_EQ(CheckCommit(s), kFilterEnterCondition);
  s.DiffText = "-5";
  EXPECT_EQ(CheckCommit(s), "");
}

TEST(DiffFilterForm, WritesTheChosenConditionOnlyAndTheAmplitudeAsAFraction) {
  TVPQDiffFilterValues v;
  v.FilterKind = 2;
  v.DiffValue = 3;
  v.DiffLevel = 1;
  TVPQFilterFormState s = Load(1, "", v);
  s.DiffChecked = false;
  s.PercentText = "10";
  s.AmpOperatorIndex = 3;
  // Index 2 means code 2 here but code 3 for TableKind 0 below, because the level lists differ.
  s.LevelIndex = 2;
  s.Absolute = false;
  WriteBack(s, v);
  EXPECT_TRUE(v.Active);
  EXPECT_FALSE(v.DiffMode);
  EXPECT_DOUBLE_EQ(v.AmpValue, 0.1);
  EXPECT_EQ(v.AmpOperator, 3);
  EXPECT_EQ(v.AmpLevel, 2);
  EXPECT_FALSE(v.AmpAbsolute);
  EXPECT_EQ(v.DiffValue, 3);  // the other condition keeps its values
  EXPECT_EQ(v.DiffLevel, 1);
  EXPECT_TRUE(v.DiffAbsolute);
  // Shown again as 10.
  EXPECT_EQ(Load(1, "", v).PercentText, "10");

  s = Load(0, "体积", v);
  s.DiffChecked = true;
  s.DiffText = "-5";
  s.LevelIndex = 2;
  WriteBack(s, v);
  EXPECT_TRUE(v.DiffMode);
  EXPECT_EQ(v.DiffValue, -5);
  EXPECT_EQ(v.DiffLevel, 3);
  EXPECT_DOUBLE_EQ(v.AmpValue, 0.1);
}

}  // namespace
}  // namespace vpq
